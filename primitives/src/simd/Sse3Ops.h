// The 128-bit vector operations of the Sse3 variants: SSE2 and what SSE3 adds.
// A target header (see Sse2Ops.h).

#include "primitives/src/simd/Sse2Ops.h"

struct Sse3Ops : Sse2Ops
{
    /** Lanes 1, 1, 3, 3 (movshdup): each imaginary part twice. */
    static Vec duplicateOdd (Vec v) { return _mm_movehdup_ps (v); }
    /** Lanes 0, 0, 2, 2 (movsldup): each real part twice. */
    static Vec duplicateEven (Vec v) { return _mm_moveldup_ps (v); }
    /** a0 + a1, a2 + a3, b0 + b1, b2 + b3. */
    static Vec pairSums (Vec a, Vec b) { return _mm_hadd_ps (a, b); }
    /** a0 - b0, a1 + b1, a2 - b2, a3 + b3: the two halves of a complex product. */
    static Vec subAdd (Vec a, Vec b) { return _mm_addsub_ps (a, b); }
};
