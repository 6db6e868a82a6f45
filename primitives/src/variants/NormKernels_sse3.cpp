// The Sse3 norm kernels.

#include "primitives/NormKernels.h"

#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse3
{
#include "primitives/src/kernels/NormKernels.h"
} // namespace prim::sse3

using prim::sse3::NormKind;

// These wrappers assign straight to out. The region targets SSE3 only, so there is no upper
// register state to clear as in the Avx wrappers. Single-source forms pass src twice with the flag
// false.
void primNormInfKernelSse3 (const float* src, std::uint32_t n, float* out)
{
    *out = prim::sse3::floatNorm<NormKind::Inf, false> (src, src, n);
}

void primNormL1KernelSse3 (const float* src, std::uint32_t n, float* out)
{
    *out = prim::sse3::floatNorm<NormKind::L1, false> (src, src, n);
}

void primNormDiffInfKernelSse3 (const float* src1, const float* src2, std::uint32_t n, float* out)
{
    *out = prim::sse3::floatNorm<NormKind::Inf, true> (src1, src2, n);
}

void primNormDiffL1KernelSse3 (const float* src1, const float* src2, std::uint32_t n, float* out)
{
    *out = prim::sse3::floatNorm<NormKind::L1, true> (src1, src2, n);
}

// Difference L2 over floats. Like the other L2 members, it stores the kernel's result with no
// square root taken here.
void primNormDiffL2KernelSse3 (const float* src1, const float* src2, std::uint32_t n, float* out)
{
    *out = prim::sse3::floatNorm<NormKind::L2, true> (src1, src2, n);
}

void primNormInfFloat64KernelSse3 (const double* src, std::uint32_t n, double* out)
{
    *out = prim::sse3::doubleNorm<NormKind::Inf, false> (src, src, n);
}

void primNormL1Float64KernelSse3 (const double* src, std::uint32_t n, double* out)
{
    *out = prim::sse3::doubleNorm<NormKind::L1, false> (src, src, n);
}

void primNormL2Float64KernelSse3 (const double* src, std::uint32_t n, double* out)
{
    *out = prim::sse3::doubleNorm<NormKind::L2, false> (src, src, n);
}

void primNormDiffInfFloat64KernelSse3 (const double* src1, const double* src2, std::uint32_t n, double* out)
{
    *out = prim::sse3::doubleNorm<NormKind::Inf, true> (src1, src2, n);
}

void primNormDiffL1Float64KernelSse3 (const double* src1, const double* src2, std::uint32_t n, double* out)
{
    *out = prim::sse3::doubleNorm<NormKind::L1, true> (src1, src2, n);
}

void primNormDiffL2Float64KernelSse3 (const double* src1, const double* src2, std::uint32_t n, double* out)
{
    *out = prim::sse3::doubleNorm<NormKind::L2, true> (src1, src2, n);
}

// The int32 out is wide enough for 32768, the magnitude of -32768, which int16 could not hold.
void primNormInfInt16KernelSse3 (const std::int16_t* src, std::uint32_t n, std::int32_t* out)
{
    *out = prim::sse3::int16InfNorm (src, n);
}

void primNormL1Int16KernelSse3 (const std::int16_t* src, std::uint32_t n, std::int32_t* out)
{
    *out = prim::sse3::int16L1Norm (src, n);
}

// The int64 out is needed because one square of -32768 is 1073741824, and two of them already pass
// the int32 maximum 2147483647.
void primNormL2Int16KernelSse3 (const std::int16_t* src, std::uint32_t n, std::int64_t* out)
{
    *out = prim::sse3::int16SumOfSquares (src, n);
}

// The result of int16DiffInfNorm is cast to int64 for out. The largest difference, 32767 -
// (-32768) = 65535, fits either way.
void primNormDiffInfInt16KernelSse3 (const std::int16_t* src1, const std::int16_t* src2, std::uint32_t n, std::int64_t* out)
{
    *out = static_cast<std::int64_t> (prim::sse3::int16DiffInfNorm (src1, src2, n));
}

// Each term is at most 65535, so even n = 4294967295 gives about 2.8e14, well inside the int64
// out.
void primNormDiffL1Int16KernelSse3 (const std::int16_t* src1, const std::int16_t* src2, std::uint32_t n, std::int64_t* out)
{
    *out = prim::sse3::int16DiffL1Norm (src1, src2, n);
}

void primNormDiffL2Int16KernelSse3 (const std::int16_t* src1, const std::int16_t* src2, std::uint32_t n, std::int64_t* out)
{
    *out = prim::sse3::int16DiffSumOfSquares (src1, src2, n);
}

#pragma GCC pop_options
