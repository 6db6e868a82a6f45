#pragma once

#include "primitives/PrimStatus.h"

//==============================================================================
// Division and square root on the processor's reciprocal and
// reciprocal-square-root estimates, refined by one correction step, with the
// exact instructions for the groups where an estimate would go wrong. Which
// elements take which path is part of the contract, since the two may differ in
// the last bit:
//
// - Division, SSE (Sse42, Sse3): groups of 4 (1, 2 or 4 elements padded with
//   1.0) and, in the aligned body, of 8. A group takes the estimate unless one
//   of its lanes has a zero divisor, a divisor whose estimate is 0 or infinite
//   (subnormal, infinite, or of magnitude about 2^126 and up), or an infinite
//   dividend times estimate (an infinite dividend, a quotient that overflows);
//   then every lane takes the exact quotient, a NaN divisor gives 0x7FC00000.
// - Division, Avx: every lane takes the estimate except those same lanes, which
//   get the exact quotient, and zero divisors.
// - Zero divisors (either sign): an infinity with the dividend's sign, the NaN
//   0x7FC00000 for a zero or NaN dividend; the kernel reports them.
// - Square root: single exact steps up to the destination's 16-byte (Avx:
//   32-byte) boundary, then groups of 16 (Avx: 32) that take the estimate unless
//   one of them is zero, negative, subnormal, infinite or NaN (then the group is
//   exact), then an exact tail. A destination that is not 4-byte aligned has no
//   head. The square root of a negative number is the default NaN 0xFFC00000.
//   The square root runs with every exception masked; the caller's MXCSR comes
//   back with the denormal, overflow, underflow and precision flags the call
//   raised added.

/** srcDst[i] = srcDst[i] / src[i]. primErrNullPointer, primErrBadLength for
    n <= 0, primWarnZeroDivisor when some src[i] is zero, else primOk. */
PrimStatus primDivAvx (const float* src, float* srcDst, int n);
PrimStatus primDivSse42 (const float* src, float* srcDst, int n);
PrimStatus primDivSse3 (const float* src, float* srcDst, int n);

/** dst[i] = dividend[i] / divisor[i]; the statuses of primDiv. dst may be the
    dividend or the divisor array, but not overlap them partly. */
PrimStatus primDivOutOfPlaceAvx (const float* divisor, const float* dividend, float* dst, int n);
PrimStatus primDivOutOfPlaceSse42 (const float* divisor, const float* dividend, float* dst, int n);
PrimStatus primDivOutOfPlaceSse3 (const float* divisor, const float* dividend, float* dst, int n);

/** The division kernels (n >= 1, no checks): 1 when some divisor was zero, else 0. */
int primDivKernelAvx (const float* divisor, const float* dividend, float* dst, int n);
int primDivKernelSse42 (const float* divisor, const float* dividend, float* dst, int n);
int primDivKernelSse3 (const float* divisor, const float* dividend, float* dst, int n);

/** srcDst[i] = sqrt (srcDst[i]). primErrNullPointer, primErrBadLength for
    n <= 0, primWarnNegativeSqrt when some element is below 0 (-0 and NaNs are
    not), else primOk. */
PrimStatus primSqrtAvx (float* srcDst, int n);
PrimStatus primSqrtSse42 (float* srcDst, int n);
PrimStatus primSqrtSse3 (float* srcDst, int n);

/** The square-root kernels (n >= 1, no checks): 1 when some element was below 0, else 0. */
int primSqrtKernelAvx (const float* src, float* dst, int n);
int primSqrtKernelSse42 (const float* src, float* dst, int n);
int primSqrtKernelSse3 (const float* src, float* dst, int n);
