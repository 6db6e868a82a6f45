#pragma once

#include "primitives/PrimStatus.h"

/** Magnitudes of n complex values stored as interleaved (real, imaginary) pairs.

    Groups of ordinary values use the reciprocal-square-root estimate refined by
    one Newton step; a group holding a value whose squared magnitude is below
    FLT_MIN, not finite, or NaN is computed with the exact square root instead.
    Returns primErrNullPointer when src or dst is null, primErrBadLength for
    n <= 0, else primOk.
*/
PrimStatus primComplexMagnitudeSse3 (const float* src, float* dst, int n);

/** The library's own entry for the complex magnitude; always runs the SSE3 member. */
PrimStatus primComplexMagnitudeDispatched (const float* src, float* dst, int n);
