#pragma once

// Baseline helpers of the complex-phase kernels: the rare lanes that leave the
// vector arithmetic, and the flags the kernels clear at return.

namespace prim
{
/** The phase of a value the vector arithmetic cannot give: a zero real part,
    an infinite or NaN part (the table of primitives/ComplexPhase.h), a
    subnormal real part or a quotient beyond the float range (the
    double-precision atan2, rounded to float). */
float phaseOfUnusualValue (float re, float im);

/** Clears the invalid-operation and underflow flags that are set in MXCSR now
    but were clear in mxcsrAtEntry; everything else stays. */
void clearPhaseFlagsRaisedSince (int mxcsrAtEntry);
} // namespace prim
