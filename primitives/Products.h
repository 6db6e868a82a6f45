#pragma once

#include "primitives/PrimStatus.h"

//==============================================================================
// Dot product, L2 norm and the product of packed spectra, in three variants.
// All single precision; the order of the additions (fixed per path below) sets
// the low bits.

/** The sum of src1[i] * src2[i]. Up to 15 elements: the even and the odd
    products in two sums, odd + even. From 16: four accumulators of four lanes,
    16 products per step when both arrays lie on 16-byte boundaries; otherwise
    single products until src2 (or, for an Sse3 src2 not a multiple of 4 bytes,
    src1) reaches its boundary, then the other array read with shifted aligned
    blocks, 12 per step (Avx, Sse42), or with unaligned loads, 16 per step
    (Sse3); an Avx or Sse42 array not a multiple of 4 bytes goes by pairs. The
    rest by pairs into lanes 0 and 1, then one into lane 0; the accumulators
    folded (0 + 1) + (2 + 3) and the lanes (1 + 3) + (0 + 2).
    primErrNullPointer for a null src1, src2 or pDot; primErrBadLength for n <= 0. */
PrimStatus primDotProductAvx (const float* src1, const float* src2, int n, float* pDot);
PrimStatus primDotProductSse42 (const float* src1, const float* src2, int n, float* pDot);
PrimStatus primDotProductSse3 (const float* src1, const float* src2, int n, float* pDot);

/** The square root of the sum of src[i] squared: two accumulators of four
    lanes, the elements before the 16-byte boundary first (a pair, then one),
    eight per step, then 4, 2 and 1; folded 0 + 1, then (0 + 2) + (1 + 3). A sum
    that overflows gives infinity. The same code in every variant.
    primErrNullPointer for a null src or pNorm; primErrBadLength for n <= 0. */
PrimStatus primNormL2Avx (const float* src, int n, float* pNorm);
PrimStatus primNormL2Sse42 (const float* src, int n, float* pNorm);
PrimStatus primNormL2Sse3 (const float* src, int n, float* pNorm);

/** srcDst becomes the product of the packed spectra src and srcDst of n floats:
    position 0 (and, for even n, 1) real, then (real, imaginary) pairs, each
    re = a.re b.re - a.im b.im, im = a.im b.re + a.re b.im with a from src. src
    may be srcDst. primErrNullPointer for a null src or srcDst; primErrBadLength for n <= 0. */
PrimStatus primMulPackedAvx (const float* src, float* srcDst, int n);
PrimStatus primMulPackedSse42 (const float* src, float* srcDst, int n);
PrimStatus primMulPackedSse3 (const float* src, float* srcDst, int n);

//==============================================================================
// The kernels beneath the entries. They check nothing; n >= 1.

float primDotProductKernelAvx (const float* src1, const float* src2, int n);
float primDotProductKernelSse42 (const float* src1, const float* src2, int n);
float primDotProductKernelSse3 (const float* src1, const float* src2, int n);

/** The sum of squares, before the square root. */
float primNormL2KernelAvx (const float* src, int n);
float primNormL2KernelSse42 (const float* src, int n);
float primNormL2KernelSse3 (const float* src, int n);

/** pairs >= 0 complex products in place: b = a b, four pairs per step, the last
    ones singly with the same arithmetic. */
void primMulPackedKernelAvx (const float* a, float* b, int pairs);
void primMulPackedKernelSse42 (const float* a, float* b, int pairs);
void primMulPackedKernelSse3 (const float* a, float* b, int pairs);

//==============================================================================
// Dot products in double precision that no code of the system calls. A count
// below 1 reads nothing and gives the empty sum 0.

/** The sum of a[i] b[i] with every element widened to double: three pairs per
    step (the first and third into one accumulator, the second into another),
    the rest singly into the second. */
void primDotProductWideKernelSse3 (const float* a, const float* b, int n, double* result);
/** The complex sum over k of a[k] (real) times b[k] (interleaved complex), in
    double: one value alone when a lies 4 bytes past a multiple of 8, then four
    per step into two accumulators, the rest singly; result receives (re, im). */
void primDotProductRealComplexWideKernelSse3 (const float* a, const float* b, int n, double* result);
/** The sum of the complex products a[k] b[k] (no conjugation) of interleaved
    complex arrays, in double: two values per step, the rest singly. */
void primDotProductComplexWideKernelSse3 (const float* a, const float* b, int n, double* result);
