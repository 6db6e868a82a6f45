#pragma once

#include "primitives/PrimStatus.h"

//==============================================================================
// Mean and sample standard deviation of float arrays, in three variants.
//
// hint 1 selects the fast mode: single-precision partial sums over fixed blocks
// (8192 elements in the Avx members; 32768 for the Sse mean, 1024 for the Sse
// deviation), each block folded and added in double. Any other hint selects the
// accurate mode, in which every element is added in double. The block lengths,
// lanes and fold orders fix the result bits of each variant; they differ
// between variants in the last bits.

/** The mean, float (double (float (S1)) / n) for the double sum S1 of the
    elements: the sum is rounded to single precision before the division. When
    that rounding overflows a finite S1, the double sum is divided instead.
    primErrNullPointer for a null src or pMean, primErrBadLength for n <= 0. */
PrimStatus primMeanAvx (const float* src, int n, float* pMean, int hint);
PrimStatus primMeanSse42 (const float* src, int n, float* pMean, int hint);
PrimStatus primMeanSse3 (const float* src, int n, float* pMean, int hint);

/** The sample standard deviation, sqrt ((n S2 - S1 S1) / ((n - 1) n)) from the
    double sums S1 and S2 of the elements and their squares, rounded to single
    precision; 0 when the numerator is not above 0 (NaN and infinite elements
    included). The fast mode sums each element's distance from src[0] instead of
    the element, so values far from zero do not cancel in their single-precision
    squares. primErrNullPointer for a null src or pStdDev, primErrBadLength for n < 2. */
PrimStatus primStdDevAvx (const float* src, int n, float* pStdDev, int hint);
PrimStatus primStdDevSse42 (const float* src, int n, float* pStdDev, int hint);
PrimStatus primStdDevSse3 (const float* src, int n, float* pStdDev, int hint);

//==============================================================================
// The kernels beneath the entries. They check nothing: n >= 1 (n >= 2 for a
// deviation) and src valid for n floats.

/** The two sums of a deviation: of the terms and of their squares. */
struct PrimSums
{
    double sum = 0.0;
    double squares = 0.0;
};

/** The mean from the double sum of n elements (the rule of primMeanAvx). */
float primMeanFromSum (double sum, int n);
/** The deviation from the sums of n terms (the rule of primStdDevAvx); the
    terms may be the elements less any common shift. */
float primDeviationFromSums (PrimSums sums, int n);

/** Sums of n floats in double: the fast scheme for hint 1, else the accurate one. */
double primSumKernelAvx (const float* src, int n, int hint);
double primSumKernelSse42 (const float* src, int n, int hint);
double primSumKernelSse3 (const float* src, int n, int hint);

/** The accurate sums. Avx: elements up to the 32-byte boundary into lane 0, then
    eight per step into two accumulators of four doubles (lower and upper four),
    folded (lane 0 + lane 2) + (lane 1 + lane 3), then the rest one by one.
    Sse: one element first when src lies 4 bytes past a multiple of 8, then four
    pairs per step into four accumulators of two doubles, (0 + 2) and (1 + 3),
    then 4, 2 and 1 more, lane 0 + lane 1. An address that is not a multiple of 4
    bytes (Avx) or too short an array (Avx: before the boundary and 8 more) adds
    every element in order. */
double primSumAccurateKernelAvx (const float* src, int n);
double primSumAccurateKernelSse42 (const float* src, int n);
double primSumAccurateKernelSse3 (const float* src, int n);

/** The fast sums. Avx: the elements before the 32-byte boundary in single
    precision into lane 0, then blocks of 8192 as 32 single-precision lanes (four
    accumulators of eight), each block folded (0 + 2) + (1 + 3), widened and added
    into four double lanes, the last block's rest by 16, 8, 4, 2 and 1; result
    (lane 0 + lane 1) + (lane 2 + lane 3). Sse: single elements in double until
    the address has bits 2 and 3 clear, then primBlockSumKernel over blocks of
    32768 added into two double lanes; result lane 0 + lane 1. */
double primSumFastKernelAvx (const float* src, int n);
double primSumFastKernelSse42 (const float* src, int n);
double primSumFastKernelSse3 (const float* src, int n);

/** Sums of n >= 0 floats in four accumulators of four lanes (16 per step), folded
    (0 + 2) + (1 + 3), then 4 per step, 2 (lanes 0 and 1) and 1 (lane 0): writes
    lanes 0 + 2 and 1 + 3 to sums. Aligned loads when src is on a 16-byte boundary. */
void primBlockSumKernelSse42 (const float* src, int n, float sums[2]);
void primBlockSumKernelSse3 (const float* src, int n, float sums[2]);

/** The mean of n >= 1 floats for the hint. */
float primMeanKernelAvx (const float* src, int n, int hint);
float primMeanKernelSse42 (const float* src, int n, int hint);
float primMeanKernelSse3 (const float* src, int n, int hint);

/** The deviation of n >= 2 floats for the hint. */
float primStdDevKernelAvx (const float* src, int n, int hint);
float primStdDevKernelSse42 (const float* src, int n, int hint);
float primStdDevKernelSse3 (const float* src, int n, int hint);

/** The Sse deviation's sums. Fast: the distances from src[0], single elements in
    double until the address has bits 2 and 3 clear (the whole array when it then
    still is not on a 16-byte boundary), then blocks of 1024 as eight per step
    into two single-precision accumulators of four lanes each for the distances
    and their squares, each block folded by horizontal adds into two values per
    sum and added into two double lanes. Accurate: the elements, one first when
    src lies 4 bytes past a multiple of 8, then two pairs per step in double, 2
    and 1 more. */
PrimSums primStdDevFastKernelSse42 (const float* src, int n);
PrimSums primStdDevFastKernelSse3 (const float* src, int n);
PrimSums primStdDevAccurateKernelSse42 (const float* src, int n);
PrimSums primStdDevAccurateKernelSse3 (const float* src, int n);

//==============================================================================
// Sums of interleaved complex values that no code of the system calls. sum
// receives the real and the imaginary sum of n complex values; a count below 1
// reads nothing and gives (0, 0).

/** The 2n floats through the fast-sum scheme (blocks of 32768 floats); floats
    taken singly before the 16-byte boundary go to the lane of their part. */
void primComplexSumFastKernelSse42 (const float* src, int n, double sum[2]);
void primComplexSumFastKernelSse3 (const float* src, int n, double sum[2]);
/** n complex doubles: four accumulators, 4 values per step, then 2 and 1. A
    source 8 bytes past a 16-byte boundary is read with aligned loads from its
    second double, its parts swapped back at the end. */
void primComplexF64SumKernelSse42 (const double* src, int n, double sum[2]);
void primComplexF64SumKernelSse3 (const double* src, int n, double sum[2]);
/** Each complex float widened to double: four accumulators, 4 values per step, then 2 and 1. */
void primComplexSumAccurateKernelSse3 (const float* src, int n, double sum[2]);
