#pragma once

#include "primitives/PrimStatus.h"

//==============================================================================
// Element-wise maximum, in place: srcDst[i] becomes src[i] only when src[i]
// compares greater, so a NaN on either side and a tie (+0 against -0 too)
// leave srcDst[i]. primErrNullPointer when src or srcDst is null,
// primErrBadLength for n <= 0, else primOk.

PrimStatus primMaxEveryAvx (const float* src, float* srcDst, int n);
PrimStatus primMaxEverySse42 (const float* src, float* srcDst, int n);
PrimStatus primMaxEverySse3 (const float* src, float* srcDst, int n);

// The kernels, 128-bit code in all three sets (n >= 1). The Avx one clears the
// upper register halves on return.
void primMaxEveryKernelAvx (const float* src, float* srcDst, int n);
void primMaxEveryKernelSse42 (const float* src, float* srcDst, int n);
void primMaxEveryKernelSse3 (const float* src, float* srcDst, int n);

/** The element-wise minimum: srcDst[i] becomes src[i] only when src[i] compares less. */
void primMinEveryKernelAvx (const float* src, float* srcDst, int n);
void primMinEveryKernelSse42 (const float* src, float* srcDst, int n);
void primMinEveryKernelSse3 (const float* src, float* srcDst, int n);
