#pragma once

#include "primitives/PrimStatus.h"

//==============================================================================
// Exponential and natural logarithm. The three variants of each give the same
// bits on a given processor: every element takes the same operations.

/** srcDst[i] = exp (srcDst[i]), within about 5 units in the last place; the
    quotient of its Pade form rests on the processor's reciprocal estimate, so
    the last bits may differ between processor models (exp 0 is 1 or just below).
    Saturates instead of warning: x <= -87.336502 (and -inf) gives +0, x above
    88.7228317 (the largest with a finite exp) and +inf give +inf, a positive
    NaN gives 0x7FC00000; a negative NaN stays a NaN. The MXCSR flags come
    back as they were, except for the precision flag. primErrNullPointer,
    primErrBadLength for n <= 0, else primOk. */
PrimStatus primExpAvx (float* srcDst, int n);
PrimStatus primExpSse42 (float* srcDst, int n);
PrimStatus primExpSse3 (float* srcDst, int n);

/** The exponential kernels (n >= 1, no checks), four elements at a time with
    unaligned loads and stores; src may be dst. */
void primExpKernelAvx (const float* src, float* dst, int n);
void primExpKernelSse42 (const float* src, float* dst, int n);
void primExpKernelSse3 (const float* src, float* dst, int n);

/** srcDst[i] = ln (srcDst[i]), within 3 units in the last place for elements
    taken four at a time, 5 for those of the eight-wide path (the aligned run of
    a chunk of 32 or more), whose shared division can round differently; so the
    last bit may depend on where an element lies. +0 gives -inf, an element with
    its sign bit set (-0 and negative NaNs too) the default NaN 0xFFC00000,
    +inf gives +inf, a positive NaN stays (quieted), a subnormal gets its true
    logarithm. Works in chunks of 256; returns primWarnLogOfZero or
    primWarnLogOfNegative after the whole array for the lowest-indexed element
    that is +0 or has its sign bit set, primErrNullPointer, primErrBadLength for
    n <= 0, else primOk. */
PrimStatus primLnAvx (float* srcDst, int n);
PrimStatus primLnSse42 (float* srcDst, int n);
PrimStatus primLnSse3 (float* srcDst, int n);

/** Bytes of the logarithm kernels' workspace (16-byte aligned). */
constexpr int primLnWorkspaceBytes = 2048;

/** The logarithm kernels (count >= 1, no checks) over one chunk in place:
    0 when no element was +0 or had its sign bit set, else 2 when the first such
    element was +0, 4 when it had its sign bit set. */
int primLnKernelAvx (float* srcDst, int count, void* workspace);
int primLnKernelSse42 (float* srcDst, int count, void* workspace);
int primLnKernelSse3 (float* srcDst, int count, void* workspace);

/** The logarithm kernels from src into dst (which do not overlap unless they are
    the same array); the four-wide peel and the eight-wide run follow src. */
int primLnOutOfPlaceKernelSse42 (const float* src, float* dst, int count, void* workspace);
int primLnOutOfPlaceKernelSse3 (const float* src, float* dst, int count, void* workspace);
