#pragma once

#include "primitives/PrimStatus.h"

//==============================================================================
// Element-wise arithmetic, in place: exact IEEE single-precision operations,
// each element rounded once per arithmetic step whatever loop path it takes.
//
//   primAddConst (c, srcDst, n)        srcDst[i] = c + srcDst[i]; c == 0 (either sign) touches nothing
//   primMulConst (c, srcDst, n)        srcDst[i] = c * srcDst[i]; c == 1 touches nothing; c == 0
//                                      (either sign) writes +0.0 everywhere through primZero
//   primAdd (src, srcDst, n)           srcDst[i] = src[i] + srcDst[i]
//   primSub (src, srcDst, n)           srcDst[i] = srcDst[i] - src[i]
//   primMul (src, srcDst, n)           srcDst[i] = src[i] * srcDst[i]
//   primAddProduct (a, b, srcDst, n)   srcDst[i] = (a[i] * b[i]) + srcDst[i]: the product is
//                                      rounded, then the sum (never a fused multiply-add)
//
// The constants are tested with IEEE equality: a NaN constant goes through the
// arithmetic. Where both operands of a step are NaN, the result is the NaN of
// the one written first above (c, src, srcDst in the subtraction, the product
// before srcDst, a before b), quieted, as x86 arithmetic keeps its first
// source's: the same on every path of every member, and in the operation
// table's generic loops. Every entry returns primErrNullPointer when a pointer
// is null, then primErrBadLength for n <= 0, else primOk.
//
// The Sse3 set has only the multiplication by a constant: at the SSE3 level the
// Sse42 entries of the others serve, and they use nothing beyond SSE2.

PrimStatus primAddConstAvx (float c, float* srcDst, int n);
PrimStatus primAddConstSse42 (float c, float* srcDst, int n);

PrimStatus primMulConstAvx (float c, float* srcDst, int n);
PrimStatus primMulConstSse42 (float c, float* srcDst, int n);
PrimStatus primMulConstSse3 (float c, float* srcDst, int n);

PrimStatus primAddAvx (const float* src, float* srcDst, int n);
PrimStatus primAddSse42 (const float* src, float* srcDst, int n);
PrimStatus primSubAvx (const float* src, float* srcDst, int n);
PrimStatus primSubSse42 (const float* src, float* srcDst, int n);
PrimStatus primMulAvx (const float* src, float* srcDst, int n);
PrimStatus primMulSse42 (const float* src, float* srcDst, int n);

PrimStatus primAddProductAvx (const float* a, const float* b, float* srcDst, int n);
PrimStatus primAddProductSse42 (const float* a, const float* b, float* srcDst, int n);

//==============================================================================
// The SSE kernels beneath the Sse42 and Sse3 entries (SSE2 code) and the AVX
// add-product kernel. They check nothing: n >= 1 and valid pointers.

void primAddConstKernel (float c, float* srcDst, int n);
void primMulConstKernel (float c, float* srcDst, int n);
void primAddKernel (const float* src, float* srcDst, int n);
void primSubKernel (const float* src, float* srcDst, int n);
void primMulKernel (const float* src, float* srcDst, int n);

/** Chooses the prefetch distances for n elements (256 bytes when the three
    arrays hold more than 32 KB, else none) and runs primAddProductKernelAvx. */
void primAddProductPrefetchAvx (const float* a, const float* b, float* srcDst, int n);
/** dist* are prefetch distances in bytes, 0 for none. */
void primAddProductKernelAvx (const float* a, const float* b, float* srcDst, int n, int distA, int distB, int distDst);
