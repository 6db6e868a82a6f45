#pragma once

#include "primitives/ComplexMagnitude.h"
#include "primitives/ComplexPhase.h"
#include "primitives/PrimStatus.h"

#include <cstdint>

//==============================================================================
// The library's own level dispatch: for complex add, subtract, magnitude and
// phase of interleaved (re, im) float vectors, one entry that passes its
// arguments unchanged to the function its six-entry table holds at
// primDispatchLevel (ComplexMagnitude.h), and returns that function's status.
// The level is not range-checked. Nothing sets it, so level 0 runs on every
// processor: the Sse2 add and subtract and the Sse3 magnitude and phase.
//
//     level   add                  subtract               magnitude                     phase
//     0, 1    primComplexAddSse2   primComplexSubSse2     primComplexMagnitudeSse3      primComplexPhaseSse3
//     2, 3    primComplexAddSse2   primComplexSubLevel23  primComplexMagnitudeLevel23   primComplexPhaseLevel23
//     4       primComplexAddSse2   primComplexSubSse2     primComplexMagnitudeSse42     primComplexPhaseSse42
//     5       primComplexAddAvx    primComplexSubAvx      primComplexMagnitudeAvx       primComplexPhaseAvx
//
// Sse2 and Level23 code uses SSE and SSE2 only; the Avx add and subtract use
// VEX-encoded 128-bit instructions only. Subtraction always takes the first
// operand from the second.

using PrimComplexBinaryFn = PrimStatus (*) (const float* src1, const float* src2, float* dst, int n);
using PrimComplexPhaseFn = PrimStatus (*) (const float* src, float* dst, int n);

extern const PrimComplexBinaryFn primComplexAddDispatchTable[6];
extern const PrimComplexBinaryFn primComplexSubDispatchTable[6];
extern const PrimComplexPhaseFn primComplexPhaseDispatchTable[6];

/** dst = src1 + src2 over n complex values, through the table's entry at the level. */
PrimStatus primComplexAddDispatched (const float* src1, const float* src2, float* dst, int n);
/** dst = src2 - src1 over n complex values, through the table's entry at the level. */
PrimStatus primComplexSubDispatched (const float* src1, const float* src2, float* dst, int n);
/** dst[k] = atan2 (im_k, re_k), through the table's entry at the level. */
PrimStatus primComplexPhaseDispatched (const float* src, float* dst, int n);

//==============================================================================
// Complex add and subtract over n complex values. n <= 0 gives primErrBadLength
// before any pointer is looked at; otherwise the float function below runs on
// the 2n floats and its status is returned. A count of 2^30 or more does not
// fit as a float count: the float function sees a non-positive count and
// returns primErrBadLength after its pointer checks, writing nothing.

PrimStatus primComplexAddSse2 (const float* src1, const float* src2, float* dst, int n);
PrimStatus primComplexAddAvx (const float* src1, const float* src2, float* dst, int n);
PrimStatus primComplexSubSse2 (const float* src1, const float* src2, float* dst, int n);
PrimStatus primComplexSubLevel23 (const float* src1, const float* src2, float* dst, int n);
PrimStatus primComplexSubAvx (const float* src1, const float* src2, float* dst, int n);

//==============================================================================
// Float add (dst[i] = src1[i] + src2[i]) and subtract (dst[i] = src2[i] -
// src1[i]) over n floats: primErrNullPointer for a null pointer, then
// primErrBadLength for n <= 0, else primOk. dst may be src1 or src2. Every
// element is one single-precision operation, so every path gives the same bits.
//
// The Sse2 kernels: below 11 floats one at a time; a dst that is not a multiple
// of 4 bytes runs unaligned blocks of 8 from the start; otherwise single floats
// up to dst's 16-byte boundary, then blocks of 8 with aligned stores (streaming
// stores, followed by a store fence, from 10,923 blocks on: the three arrays
// then span more than 1 MiB), the rest one at a time. The Avx functions peel dst to 32 bytes and
// run blocks of 8 with unaligned accesses when at least 8 floats follow.

PrimStatus primAddOutOfPlaceSse2 (const float* src1, const float* src2, float* dst, int n);
PrimStatus primAddOutOfPlaceAvx (const float* src1, const float* src2, float* dst, int n);
PrimStatus primSubOutOfPlaceSse2 (const float* src1, const float* src2, float* dst, int n);
PrimStatus primSubOutOfPlaceLevel23 (const float* src1, const float* src2, float* dst, int n);
PrimStatus primSubOutOfPlaceAvx (const float* src1, const float* src2, float* dst, int n);

/** The kernels beneath the Sse2 and Level23 float functions: n >= 1, no checks. */
void primAddOutOfPlaceKernelSse2 (const float* src1, const float* src2, float* dst, int n);
void primSubOutOfPlaceKernelSse2 (const float* src1, const float* src2, float* dst, int n);

//==============================================================================
// The magnitude and phase of levels 2 and 3: the algorithms of the members in
// ComplexMagnitude.h and ComplexPhase.h (same results for the same element and
// loop phase), built for SSE2. The magnitude kernel steps dst one value at a
// time while its address modulo 16 is 4 or more, then runs groups of eight
// (aligned stores when dst has reached a 16-byte boundary, else unaligned) and
// one padded group for the last 1 to 7 values.

/** dst[k] = |src_k|. primErrNullPointer, then primErrBadLength for n <= 0. */
PrimStatus primComplexMagnitudeLevel23 (const float* src, float* dst, int n);
/** dst[k] = atan2 (im_k, re_k). primErrNullPointer, then primErrBadLength for n <= 0. */
PrimStatus primComplexPhaseLevel23 (const float* src, float* dst, int n);

/** The kernels: n >= 1, no checks. The phase kernels clear the invalid and
    underflow flags they raise, as the members' kernels do. */
void primComplexMagnitudeKernelLevel23 (const float* src, float* dst, int n);
void primComplexPhaseKernelLevel23 (const float* src, float* dst, int n);
/** The phase of values whose real and imaginary parts lie in two arrays of n floats. */
void primPhaseSplitKernelLevel23 (const float* re, const float* im, float* dst, std::int64_t n);
