#pragma once

#include <xmmintrin.h>

/** The four-lane step of the SSE division kernels, for the other division
    kernels of the library: quotients dividend / divisor of four lanes. When no
    lane needs the exact path (see primitives/DivSqrt.h) all four come from the
    refined estimate; otherwise all four are taken lane by lane: the exact
    quotient, 0x7FC00000 for a NaN divisor, the zero-divisor values for a zero
    divisor, which also sets *zeroDivisor to 1 (it is never cleared). */
__m128 primDivGroupSse42 (__m128 divisor, __m128 dividend, int* zeroDivisor);
/** The Sse3 set's copy of primDivGroupSse42. */
__m128 primDivGroupSse3 (__m128 divisor, __m128 dividend, int* zeroDivisor);
