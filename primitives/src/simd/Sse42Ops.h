// The 128-bit vector operations of the Sse42 variants: SSE3 and what SSSE3,
// SSE4.1 and SSE4.2 add. A target header (see Sse2Ops.h).

#include "primitives/src/simd/Sse3Ops.h"

struct Sse42Ops : Sse3Ops
{
    /** blendvps: ifTrue where the sign bit of mask's lane is set. */
    static Vec blend (Vec mask, Vec ifFalse, Vec ifTrue) { return _mm_blendv_ps (ifFalse, ifTrue, mask); }
    static Vec floor (Vec v) { return _mm_floor_ps (v); }
    /** Round to the nearest integer, ties to even, whatever the MXCSR rounding mode. */
    static Vec roundNearest (Vec v) { return _mm_round_ps (v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }
    /** The four lanes that start `bytes` bytes into low, running on into high
        (palignr): an unaligned vector from two aligned ones. */
    template <int bytes>
    static Vec shiftedIn (Vec low, Vec high)
    {
        return _mm_castsi128_ps (_mm_alignr_epi8 (_mm_castps_si128 (high), _mm_castps_si128 (low), bytes));
    }
};
