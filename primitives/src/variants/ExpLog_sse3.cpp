// The Sse3 kernels of the exponential and the natural logarithm, the same code as the
// Sse42 ones built for SSE3.

#include "primitives/ExpLog.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse3
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/kernels/ExpLog.h"
} // namespace prim::sse3

using prim::sse3::Sse3Ops;

void primExpKernelSse3 (const float* src, float* dst, int n)
{
    prim::sse3::exponentialArray<Sse3Ops> (src, dst, n);
}

int primLnKernelSse3 (float* srcDst, int count, void* workspace)
{
    return prim::sse3::logarithmArray<Sse3Ops, Sse3Ops> (srcDst, srcDst, count, workspace);
}

int primLnOutOfPlaceKernelSse3 (const float* src, float* dst, int count, void* workspace)
{
    return prim::sse3::logarithmArray<Sse3Ops, Sse3Ops> (src, dst, count, workspace);
}

#pragma GCC pop_options
