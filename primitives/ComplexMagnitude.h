#pragma once

#include "primitives/PrimStatus.h"

#include <cstdint>

/** Magnitudes of n complex values stored as interleaved (real, imaginary) pairs.

    Groups of ordinary values use the reciprocal-square-root estimate refined by
    one Newton step; a group holding a value whose squared magnitude is below
    FLT_MIN, not finite, or NaN is computed with the exact square root instead.
    Returns primErrNullPointer when src or dst is null, primErrBadLength for
    n <= 0, else primOk. The three members run the same SSE code and give the
    same bits.
*/
PrimStatus primComplexMagnitudeSse3 (const float* src, float* dst, int n);
PrimStatus primComplexMagnitudeSse42 (const float* src, float* dst, int n);
PrimStatus primComplexMagnitudeAvx (const float* src, float* dst, int n);

/** The kernels beneath the members (n >= 1, no checks); the Sse3 one needs only SSE2. */
void primComplexMagnitudeKernelSse3 (const float* src, float* dst, int n);
void primComplexMagnitudeKernelSse42 (const float* src, float* dst, int n);
void primComplexMagnitudeKernelAvx (const float* src, float* dst, int n);

using PrimComplexMagnitudeFn = PrimStatus (*) (const float* src, float* dst, int n);

/** The library's own dispatch level: 0 at start, and nothing in the system changes it. */
extern std::int32_t primDispatchLevel;

/** The complex magnitude by dispatch level: Sse3 at 0 and 1, the Level23
    function (LevelDispatch.h) at 2 and 3, Sse42 at 4, Avx at 5. */
extern const PrimComplexMagnitudeFn primComplexMagnitudeDispatchTable[6];

/** The library's own entry for the complex magnitude: the table's entry at
    primDispatchLevel (not range-checked), so the Sse3 member, which needs only
    SSE2, on every processor. */
PrimStatus primComplexMagnitudeDispatched (const float* src, float* dst, int n);
