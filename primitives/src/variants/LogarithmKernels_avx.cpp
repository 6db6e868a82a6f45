// The Avx logarithm kernels for 64-bit floats and scaled integers: the SSE2
// code of the other variants VEX-encoded, the upper register halves cleared on
// return.

#include "primitives/LogarithmKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/kernels/ExpLog.h"
#include "primitives/src/kernels/LogarithmTables.h"
#include "primitives/src/kernels/LogarithmKernels.h"

/** The upper register halves cleared after the 128-bit code. */
template <class Result>
Result withUpperHalvesCleared (Result result)
{
    // The kernel producing result has already run when it is evaluated as the argument. That order
    // puts zeroupper after the 128-bit code, and result is returned unchanged.
    _mm256_zeroupper();
    return result;
}
} // namespace prim::avx

using IntegerKernelsAvx = prim::avx::IntegerLogarithmKernels<prim::avx::Sse3Ops>;

// Wrapped in withUpperHalvesCleared, which returns the kernel's result after clearing the upper
// halves.
std::int64_t primLnDoubleAvx (const double* src, double* dst, std::int64_t n)
{
    return prim::avx::withUpperHalvesCleared (prim::avx::lnFloat64Array (src, dst, n));
}

// Uses the same name as the entry above; the float destination selects the overload that narrows
// to float.
std::int64_t primLnDoubleToFloatAvx (const double* src, float* dst, std::int64_t n)
{
    return prim::avx::withUpperHalvesCleared (prim::avx::lnFloat64Array (src, dst, n));
}

// Has no result to wrap, so zeroupper follows the store directly.
void primLnScaleFromFactorAvx (std::int32_t scaleFactor, float* out)
{
    *out = prim::avx::multiplierOfScaleFactor (scaleFactor);
    _mm256_zeroupper();
}

// IntegerKernelsAvx uses Sse3Ops inside the avx namespace, so this SSE3 code is built under the
// avx target. Multiplier and scratch are passed through as given.
std::int64_t primLnInt32ScaledAvx (const std::int32_t* src, std::int32_t* dst, std::int64_t n, const float* multiplier, float* scratch)
{
    return prim::avx::withUpperHalvesCleared (IntegerKernelsAvx::int32Scaled (src, dst, n, multiplier, scratch));
}

// Computes in place, with one buffer as source and destination.
std::int64_t primLnInt32ScaledInPlaceAvx (std::int32_t* srcDst, std::int64_t n, const float* multiplier, float* scratch)
{
    return prim::avx::withUpperHalvesCleared (IntegerKernelsAvx::int32InPlace (srcDst, n, multiplier, scratch));
}

// Takes a scale factor instead of a multiplier pointer, and narrows to int16.
std::int64_t primLnInt32ToInt16ScaledAvx (const std::int32_t* src, std::int16_t* dst, std::int64_t n, std::int32_t scaleFactor, float* scratch)
{
    return prim::avx::withUpperHalvesCleared (IntegerKernelsAvx::int32ToInt16 (src, dst, n, scaleFactor, scratch));
}

// Converts int16 to int16, also given by scale factor.
std::int64_t primLnInt16ScaledAvx (const std::int16_t* src, std::int16_t* dst, std::int64_t n, std::int32_t scaleFactor, float* scratch)
{
    return prim::avx::withUpperHalvesCleared (IntegerKernelsAvx::int16Scaled (src, dst, n, scaleFactor, scratch));
}

// Runs the int16 in-place form.
std::int64_t primLnInt16ScaledInPlaceAvx (std::int16_t* srcDst, std::int64_t n, std::int32_t scaleFactor, float* scratch)
{
    return prim::avx::withUpperHalvesCleared (IntegerKernelsAvx::int16InPlace (srcDst, n, scaleFactor, scratch));
}

#pragma GCC pop_options
