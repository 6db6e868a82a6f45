// The Avx kernels of division and square root.

#include "primitives/DivSqrt.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/simd/AvxOps.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/DivSqrt.h"
} // namespace prim::avx

using prim::avx::AvxOps;

// The kernel's int result is passed back to the caller unchanged.
int primDivKernelAvx (const float* divisor, const float* dividend, float* dst, int n)
{
    return prim::avx::divideAvx<AvxOps> (divisor, dividend, dst, n);
}

int primSqrtKernelAvx (const float* src, float* dst, int n)
{
    // Passes false as the second argument, as the Sse42 member does. The Sse3 member, which
    // prefetches in every square-root body, passes true.
    return prim::avx::squareRoot<AvxOps, false> (src, dst, n);
}

#pragma GCC pop_options
