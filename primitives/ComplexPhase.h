#pragma once

#include "primitives/PrimStatus.h"

//==============================================================================
// The phase angle atan2 (im, re) of complex values stored as interleaved
// (re, im) float pairs, in [-pi, pi].
//
// Values go in groups of four from index 0 (any address will do); the last 1
// to 3 values are padded to a group with (1, 1). The quotient |im| / |re| and
// the rational arctangent take the reciprocal estimate with one Newton step, so
// results lie within about 5e-7 rad of the exact angle and their last bits
// follow the processor's estimate; a group holding a real part of 1.0e36 or
// more (or NaN) divides instead. The three members give identical bits.
//
// Zero, infinite and NaN parts follow this table (checked on the input bits):
//
//     re           im               result
//     +-0          +-0              +0
//     +-0          NaN              im with its sign bit cleared
//     +-0          other            pi/2 with the sign of im
//     NaN          anything         re with its sign bit cleared
//     -inf         finite           pi with the sign of im
//     -inf         +-inf            3pi/4 with the sign of im
//     +inf         finite           +0
//     +inf         +-inf            pi/4 with the sign of im
//     +-inf        NaN              im with its sign bit cleared
//     finite       NaN              im with its sign bit cleared
//     finite       +-inf            pi/2 with the sign of im
//
// Finite values whose real part is subnormal or whose quotient exceeds the
// float range get the double-precision atan2 rounded to float (pi/2 with the
// sign of im when the quotient overflows). Otherwise im = -0 gives -0 (re > 0)
// or -pi (re < 0).
//
// The invalid-operation and underflow flags the call raises (a NaN raises
// invalid in the comparisons) are cleared at return; those the caller had set
// stay, as do the other flags and every control bit.

/** dst[k] = phase of (src[2k], src[2k + 1]) for k < n. primErrNullPointer when
    src or dst is null, then primErrBadLength for n <= 0, else primOk. The Avx
    member runs the Sse members' 128-bit instructions (VEX-encoded) and clears
    the upper register halves before it returns. */
PrimStatus primComplexPhaseAvx (const float* src, float* dst, int n);
PrimStatus primComplexPhaseSse42 (const float* src, float* dst, int n);
PrimStatus primComplexPhaseSse3 (const float* src, float* dst, int n);

/** The kernels beneath the entries: n >= 1 interleaved values, no checks. */
void primComplexPhaseKernelAvx (const float* src, float* dst, int n);
void primComplexPhaseKernelSse42 (const float* src, float* dst, int n);
void primComplexPhaseKernelSse3 (const float* src, float* dst, int n);

/** As the kernels, with the real and imaginary parts in two arrays of n floats. */
void primSplitPhaseKernelAvx (const float* re, const float* im, float* dst, int n);
void primSplitPhaseKernelSse42 (const float* re, const float* im, float* dst, int n);
void primSplitPhaseKernelSse3 (const float* re, const float* im, float* dst, int n);
