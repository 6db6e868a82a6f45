// The Avx norm kernels: the SSE2 code of the other variants VEX-encoded, the
// upper register halves cleared on return.

#include "primitives/NormKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/kernels/NormKernels.h"

/** Writes the result to out, then clears the upper register halves. */
template <class Result, class Out>
Result storeResult (Result result, Out* out)
{
    *out = static_cast<Out> (result);
    // Runs after the store so that the caller, which may run non-VEX SSE code, does not pay the
    // AVX-to-SSE transition cost.
    _mm256_zeroupper();
    // Returns the kernel's value before the cast to Out. A wrapper's return value and *out can
    // therefore differ in type.
    return result;
}
} // namespace prim::avx

using prim::avx::NormKind;

// Every single-source wrapper passes src as both pointers with the second template flag false. The
// Diff wrappers pass src1 and src2 with the flag true.
void primNormInfFloatAvx (const float* src, std::uint32_t n, float* out)
{
    prim::avx::storeResult (prim::avx::floatNorm<NormKind::Inf, false> (src, src, n), out);
}

void primNormL1FloatAvx (const float* src, std::uint32_t n, float* out)
{
    prim::avx::storeResult (prim::avx::floatNorm<NormKind::L1, false> (src, src, n), out);
}

void primNormDiffInfFloatAvx (const float* src1, const float* src2, std::uint32_t n, float* out)
{
    prim::avx::storeResult (prim::avx::floatNorm<NormKind::Inf, true> (src1, src2, n), out);
}

void primNormDiffL1FloatAvx (const float* src1, const float* src2, std::uint32_t n, float* out)
{
    prim::avx::storeResult (prim::avx::floatNorm<NormKind::L1, true> (src1, src2, n), out);
}

// Stores the NormKind::L2 result as the kernel gives it; no square root is taken in this wrapper.
void primNormDiffL2SqrFloatAvx (const float* src1, const float* src2, std::uint32_t n, float* out)
{
    prim::avx::storeResult (prim::avx::floatNorm<NormKind::L2, true> (src1, src2, n), out);
}

void primNormInfDoubleAvx (const double* src, std::uint32_t n, double* out)
{
    prim::avx::storeResult (prim::avx::doubleNorm<NormKind::Inf, false> (src, src, n), out);
}

void primNormL1DoubleAvx (const double* src, std::uint32_t n, double* out)
{
    prim::avx::storeResult (prim::avx::doubleNorm<NormKind::L1, false> (src, src, n), out);
}

void primNormL2SqrDoubleAvx (const double* src, std::uint32_t n, double* out)
{
    prim::avx::storeResult (prim::avx::doubleNorm<NormKind::L2, false> (src, src, n), out);
}

void primNormDiffInfDoubleAvx (const double* src1, const double* src2, std::uint32_t n, double* out)
{
    prim::avx::storeResult (prim::avx::doubleNorm<NormKind::Inf, true> (src1, src2, n), out);
}

void primNormDiffL1DoubleAvx (const double* src1, const double* src2, std::uint32_t n, double* out)
{
    prim::avx::storeResult (prim::avx::doubleNorm<NormKind::L1, true> (src1, src2, n), out);
}

void primNormDiffL2SqrDoubleAvx (const double* src1, const double* src2, std::uint32_t n, double* out)
{
    prim::avx::storeResult (prim::avx::doubleNorm<NormKind::L2, true> (src1, src2, n), out);
}

// Returns what it stores. The int32 out can hold 32768, the magnitude of -32768, which int16
// cannot.
std::int32_t primNormInfInt16Avx (const std::int16_t* src, std::uint32_t n, std::int32_t* out)
{
    return prim::avx::storeResult (prim::avx::int16InfNorm (src, n), out);
}

void primNormL1Int16Avx (const std::int16_t* src, std::uint32_t n, std::int32_t* out)
{
    prim::avx::storeResult (prim::avx::int16L1Norm (src, n), out);
}

// The int64 out holds sums that int32 cannot: one square of -32768 is 1073741824, so two of them
// (2147483648) already exceed 2147483647.
void primNormL2SqrInt16Avx (const std::int16_t* src, std::uint32_t n, std::int64_t* out)
{
    prim::avx::storeResult (prim::avx::int16SumOfSquares (src, n), out);
}

// A difference of two int16 values can reach 32767 - (-32768) = 65535, which is beyond int16. Here
// out is uint64, and the same value is also returned.
std::uint64_t primNormDiffInfInt16Avx (const std::int16_t* src1, const std::int16_t* src2, std::uint32_t n, std::uint64_t* out)
{
    return prim::avx::storeResult (prim::avx::int16DiffInfNorm (src1, src2, n), out);
}

std::int64_t primNormDiffL1Int16Avx (const std::int16_t* src1, const std::int16_t* src2, std::uint32_t n, std::int64_t* out)
{
    return prim::avx::storeResult (prim::avx::int16DiffL1Norm (src1, src2, n), out);
}

std::int64_t primNormDiffL2SqrInt16Avx (const std::int16_t* src1, const std::int16_t* src2, std::uint32_t n, std::int64_t* out)
{
    return prim::avx::storeResult (prim::avx::int16DiffSumOfSquares (src1, src2, n), out);
}

#pragma GCC pop_options
