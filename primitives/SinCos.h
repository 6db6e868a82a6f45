#pragma once

#include "primitives/PrimStatus.h"

//==============================================================================
// Sine and cosine of every element of a float array, evaluated in double
// precision (or, for large arguments of the Avx member, in single precision
// with float pairs) and rounded once to float.
//
// Elements go in groups of eight from index 0 (no alignment head; any address
// will do); the remaining n mod 8 go one at a time. A group holding a large
// argument takes the slow path as a whole, so an element's last bit may depend
// on its neighbours in its group. Ordinary results are within 0.6 units in the
// last place; the slow paths nearly always give the float nearest the exact
// value, up to the largest float.
//
// An infinite argument gives NaN (0xFFC00000) for both outputs, raises the
// invalid-operation flag and makes the call return primWarnDomain (19); every
// other element is still computed. A NaN argument gives NaN outputs, status 0.

/** 256-bit member. The group takes the large-argument path when any |x| > 10000
    (an ordered test: NaN does not count, infinity does). Runs in the caller's
    rounding and denormal modes and never writes MXCSR.
    Checks n first: n <= 0 gives primErrBadLength before the pointers are looked
    at, then a null pointer gives primErrNullPointer. The vector path gives
    sin (-0) = +0. */
PrimStatus primSinCosAvx (const float* src, float* sinOut, float* cosOut, int n);

/** 128-bit member (two halves of four per group). A group takes the double
    scalar path when the bit pattern of any |x| exceeds that of 10000 (so also
    for infinities and NaN). Checks the pointers first (primErrNullPointer), then
    n (primErrBadLength). When the caller runs with flush to zero, denormals are
    zero or a rounding mode other than nearest, the call runs in the default
    modes and restores the caller's modes at return; the exception flags the
    call raised stay raised either way. sin (-0) is +0 in a group and -0 among
    the last n mod 8 elements. */
PrimStatus primSinCosSse42 (const float* src, float* sinOut, float* cosOut, int n);
/** The Sse3 set's copy of primSinCosSse42: the same instructions, its own tables. */
PrimStatus primSinCosSse3 (const float* src, float* sinOut, float* cosOut, int n);

/** The double-precision path for element `index`: a 64-entry table of angles
    j pi / 32 with the argument reduced by Cody-Waite below 2^30 and by
    Payne-Hanek above. For an infinite argument it stores primWarnDomain into
    *status and calls the fault routine with primSinCosFaultInvalid. */
void primSinCosScalarPathSse42 (int index, const float* src, float* sinOut, float* cosOut, int* status);
void primSinCosScalarPathSse3 (int index, const float* src, float* sinOut, float* cosOut, int* status);
/** The same method for one element at any address; returns
    primSinCosFaultInvalid for an infinite argument (outputs NaN), else 0. The
    Avx entry sends it only infinities and NaN. */
int primSinCosScalarPathAvx (const float* x, float* sinOut, float* cosOut);

/** For a finite |x| >= 2^17: x = quadrant pi/2 + remainder[0] + remainder[1]
    with |remainder[0]| <= pi/4 (a renormalised double-double); returns the
    quadrant 0..3. For negative x the remainder is negated and the quadrant is
    the negated count modulo 4. Any double will do, not only a float: the
    remainder keeps at least 58 bits (75 from 2^30 on, where 2/pi is read to
    the end of the double range). */
int primSinCosLargeReductionSse42 (double x, double* remainder);
int primSinCosLargeReductionSse3 (double x, double* remainder);

/** Codes of the fault routine: each raises one floating-point exception. */
enum PrimSinCosFault
{
    primSinCosFaultOverflow = 12,   ///< the largest double squared
    primSinCosFaultUnderflow = 17,  ///< the double with bits 0x0010000000000001 squared
    primSinCosFaultDivideByZero = 18, ///< 1.0 / 0.0
    primSinCosFaultInvalid = 19,    ///< 0.0 / 0.0
};

/** Raises the exception of `code` (PrimSinCosFault; any other code does nothing)
    with operands the compiler cannot fold away. The other arguments say where
    the fault arose and are not used. */
void primRaiseFpFaultAvx (int code, int index, const float* src, float* sinOut, float* cosOut, const char* name);
void primRaiseFpFaultSse42 (int code, int index, const float* src, float* sinOut, float* cosOut, const char* name);
void primRaiseFpFaultSse3 (int code, int index, const float* src, float* sinOut, float* cosOut, const char* name);
