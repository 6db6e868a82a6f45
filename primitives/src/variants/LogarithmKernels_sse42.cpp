// The Sse42 logarithm kernels for 64-bit floats and scaled integers: the
// same SSE2 code as the Sse3 ones, with the block's own table and constants.

#include "primitives/LogarithmKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse42
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/kernels/ExpLog.h"
#include "primitives/src/kernels/LogarithmTables.h"
#include "primitives/src/kernels/LogarithmKernels.h"
} // namespace prim::sse42

using IntegerKernelsSse42 = prim::sse42::IntegerLogarithmKernels<prim::sse42::Sse3Ops>;

// The 64-bit float form calls lnFloat64Array with a double destination.
int primLnFloat64KernelSse42 (const double* src, double* dst, std::int64_t n)
{
    return prim::sse42::lnFloat64Array (src, dst, n);
}

// The float destination picks the narrowing overload of the same name.
int primLnFloat64ToFloat32KernelSse42 (const double* src, float* dst, std::int64_t n)
{
    return prim::sse42::lnFloat64Array (src, dst, n);
}

// Writes the float from multiplierOfScaleFactor. No upper-half clearing is needed, since this
// block is built without AVX.
void primScaleMultiplierSse42 (std::int32_t scaleFactor, float* out)
{
    *out = prim::sse42::multiplierOfScaleFactor (scaleFactor);
}

// Takes the multiplier as a float pointer, the type primScaleMultiplierSse42 produces, along with
// a scratch buffer.
int primLnInt32ScaledKernelSse42 (const std::int32_t* src, std::int32_t* dst, std::int64_t n, const float* multiplier, float* scratch)
{
    return IntegerKernelsSse42::int32Scaled (src, dst, n, multiplier, scratch);
}

// Computes in place through srcDst, using the same multiplier and scratch.
int primLnInt32InPlaceScaledKernelSse42 (std::int32_t* srcDst, std::int64_t n, const float* multiplier, float* scratch)
{
    return IntegerKernelsSse42::int32InPlace (srcDst, n, multiplier, scratch);
}

// Takes the raw scaleFactor rather than a multiplier, and writes int16.
int primLnInt32ToInt16ScaledKernelSse42 (const std::int32_t* src, std::int16_t* dst, std::int64_t n, std::int32_t scaleFactor, float* scratch)
{
    return IntegerKernelsSse42::int32ToInt16 (src, dst, n, scaleFactor, scratch);
}

// Runs the int16 scaled form, also given a scale factor.
int primLnInt16ScaledKernelSse42 (const std::int16_t* src, std::int16_t* dst, std::int64_t n, std::int32_t scaleFactor, float* scratch)
{
    return IntegerKernelsSse42::int16Scaled (src, dst, n, scaleFactor, scratch);
}

// Runs the int16 in-place form.
int primLnInt16InPlaceScaledKernelSse42 (std::int16_t* srcDst, std::int64_t n, std::int32_t scaleFactor, float* scratch)
{
    return IntegerKernelsSse42::int16InPlace (srcDst, n, scaleFactor, scratch);
}

#pragma GCC pop_options
