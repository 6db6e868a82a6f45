// The Sse3 kernels of division and square root: the Sse42 ones without SSE4.1
// (move-mask tests, and-or blends) and with a prefetch in every square-root body.

#include "primitives/DivSqrt.h"
#include "primitives/src/DivisionGroup.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse3
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/DivSqrt.h"
} // namespace prim::sse3

using prim::sse3::Sse3Ops;

__m128 primDivGroupSse3 (__m128 divisor, __m128 dividend, int* zeroDivisor)
{
    return prim::sse3::divideFourLanes<Sse3Ops> (divisor, dividend, *zeroDivisor);
}

int primDivKernelSse3 (const float* divisor, const float* dividend, float* dst, int n)
{
    return prim::sse3::divideSse<Sse3Ops> (divisor, dividend, dst, n);
}

int primSqrtKernelSse3 (const float* src, float* dst, int n)
{
    return prim::sse3::squareRoot<Sse3Ops, true> (src, dst, n);
}

#pragma GCC pop_options
