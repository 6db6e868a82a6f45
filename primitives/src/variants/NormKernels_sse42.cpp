// The Sse42 norm kernels: the same SSE2 code as the Sse3 ones.

#include "primitives/NormKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse42
{
#include "primitives/src/kernels/NormKernels.h"
} // namespace prim::sse42

using prim::sse42::NormKind;

// Built in prim::sse42 under an SSE3 target, so these are separate instances of the same kernel
// code the Sse3 norms use. The flag is false for single-source forms (src passed twice) and true
// for Diff forms.
void primNormInfKernelSse42 (const float* src, std::uint32_t n, float* out)
{
    *out = prim::sse42::floatNorm<NormKind::Inf, false> (src, src, n);
}

// Sum of magnitudes of one float array, written directly to out.
void primNormL1KernelSse42 (const float* src, std::uint32_t n, float* out)
{
    *out = prim::sse42::floatNorm<NormKind::L1, false> (src, src, n);
}

void primNormDiffInfKernelSse42 (const float* src1, const float* src2, std::uint32_t n, float* out)
{
    *out = prim::sse42::floatNorm<NormKind::Inf, true> (src1, src2, n);
}

void primNormDiffL1KernelSse42 (const float* src1, const float* src2, std::uint32_t n, float* out)
{
    *out = prim::sse42::floatNorm<NormKind::L1, true> (src1, src2, n);
}

// Float difference in the L2 form. The kernel's result goes to out unchanged, with no square root
// taken in this wrapper.
void primNormDiffL2KernelSse42 (const float* src1, const float* src2, std::uint32_t n, float* out)
{
    *out = prim::sse42::floatNorm<NormKind::L2, true> (src1, src2, n);
}

void primNormInfFloat64KernelSse42 (const double* src, std::uint32_t n, double* out)
{
    *out = prim::sse42::doubleNorm<NormKind::Inf, false> (src, src, n);
}

void primNormL1Float64KernelSse42 (const double* src, std::uint32_t n, double* out)
{
    *out = prim::sse42::doubleNorm<NormKind::L1, false> (src, src, n);
}

// Double L2 form over one array. As with the other L2 wrappers, no square root is applied here.
void primNormL2Float64KernelSse42 (const double* src, std::uint32_t n, double* out)
{
    *out = prim::sse42::doubleNorm<NormKind::L2, false> (src, src, n);
}

void primNormDiffInfFloat64KernelSse42 (const double* src1, const double* src2, std::uint32_t n, double* out)
{
    *out = prim::sse42::doubleNorm<NormKind::Inf, true> (src1, src2, n);
}

void primNormDiffL1Float64KernelSse42 (const double* src1, const double* src2, std::uint32_t n, double* out)
{
    *out = prim::sse42::doubleNorm<NormKind::L1, true> (src1, src2, n);
}

void primNormDiffL2Float64KernelSse42 (const double* src1, const double* src2, std::uint32_t n, double* out)
{
    *out = prim::sse42::doubleNorm<NormKind::L2, true> (src1, src2, n);
}

// The int32 out holds 32768, the magnitude of -32768, which would overflow int16.
void primNormInfInt16KernelSse42 (const std::int16_t* src, std::uint32_t n, std::int32_t* out)
{
    *out = prim::sse42::int16InfNorm (src, n);
}

void primNormL1Int16KernelSse42 (const std::int16_t* src, std::uint32_t n, std::int32_t* out)
{
    *out = prim::sse42::int16L1Norm (src, n);
}

// Even the largest uint32 n times the largest square, 4294967295 x 1073741824 (about 4.6e18),
// stays below the int64 maximum of about 9.2e18.
void primNormL2Int16KernelSse42 (const std::int16_t* src, std::uint32_t n, std::int64_t* out)
{
    *out = prim::sse42::int16SumOfSquares (src, n);
}

// The cast to int64 keeps the value: the largest int16 difference is 65535.
void primNormDiffInfInt16KernelSse42 (const std::int16_t* src1, const std::int16_t* src2, std::uint32_t n, std::int64_t* out)
{
    *out = static_cast<std::int64_t> (prim::sse42::int16DiffInfNorm (src1, src2, n));
}

void primNormDiffL1Int16KernelSse42 (const std::int16_t* src1, const std::int16_t* src2, std::uint32_t n, std::int64_t* out)
{
    *out = prim::sse42::int16DiffL1Norm (src1, src2, n);
}

// Each squared difference can reach 65535 x 65535 = 4294836225, which is already beyond int32, so
// out is int64.
void primNormDiffL2Int16KernelSse42 (const std::int16_t* src1, const std::int16_t* src2, std::uint32_t n, std::int64_t* out)
{
    *out = prim::sse42::int16DiffSumOfSquares (src1, src2, n);
}

#pragma GCC pop_options
