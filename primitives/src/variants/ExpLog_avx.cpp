// The Avx kernels of the exponential and the natural logarithm: the SSE code,
// VEX-encoded, with the upper register halves cleared on return.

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

using Vex128Ops = prim::avx::AvxOps::Half;

void primExpKernelAvx (const float* src, float* dst, int n)
{
    prim::avx::exponentialArray<Vex128Ops> (src, dst, n);
    _mm256_zeroupper();
}

int primLnKernelAvx (float* srcDst, int count, void* workspace)
{
    const int result = prim::avx::logarithmArray<Vex128Ops> (srcDst, srcDst, count, workspace);
    _mm256_zeroupper();
    return result;
}

#pragma GCC pop_options
