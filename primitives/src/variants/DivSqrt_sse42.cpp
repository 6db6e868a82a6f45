// The Sse42 kernels of division and square root.

#include "primitives/DivSqrt.h"
#include "primitives/src/DivisionGroup.h"

#include <immintrin.h>

#include <cmath>
#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse4.2")

namespace prim::sse42
{
#include "primitives/src/simd/Sse42Ops.h"
#include "primitives/src/simd/LoopShape.h"
#include "primitives/src/kernels/DivSqrt.h"
} // namespace prim::sse42

using prim::sse42::Sse42Ops;

// zeroDivisor is dereferenced and bound to divideFourLanes, so it must not be null. This handles
// one vector of four lanes.
__m128 primDivGroupSse42 (__m128 divisor, __m128 dividend, int* zeroDivisor)
{
    return prim::sse42::divideFourLanes<Sse42Ops> (divisor, dividend, *zeroDivisor);
}

int primDivKernelSse42 (const float* divisor, const float* dividend, float* dst, int n)
{
    // This is the array form; divideSse's int result is returned unchanged.
    return prim::sse42::divideSse<Sse42Ops> (divisor, dividend, dst, n);
}

int primSqrtKernelSse42 (const float* src, float* dst, int n)
{
    // Passes false here, where the Sse3 kernel passes true.
    return prim::sse42::squareRoot<Sse42Ops, false> (src, dst, n);
}

#pragma GCC pop_options
