// The Avx kernels of the exponential and the natural logarithm: ordinary lanes
// eight at a time, the rest by the SSE code VEX-encoded; the upper register
// halves cleared on return.

#include "primitives/ExpLog.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/simd/AvxOps.h"
#include "primitives/src/kernels/ExpLog.h"
} // namespace prim::avx

using prim::avx::AvxOps;

void primExpKernelAvx (const float* src, float* dst, int n)
{
    prim::avx::exponentialArrayEightWide<AvxOps> (src, dst, n);
    _mm256_zeroupper();
}

int primLnKernelAvx (float* srcDst, int count, void* workspace)
{
    const int result = prim::avx::logarithmArray<AvxOps::Half, AvxOps> (srcDst, srcDst, count, workspace);
    _mm256_zeroupper();
    return result;
}

#pragma GCC pop_options
