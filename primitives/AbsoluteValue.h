#pragma once

#include "primitives/PrimStatus.h"

#include <cstdint>

//==============================================================================
// Absolute value, in place: the sign bit of every element is cleared, so -0.0
// becomes +0.0, -inf +inf, and a NaN keeps its payload without its sign.
// primErrNullPointer for a null srcDst, primErrBadLength for n <= 0, else primOk.

PrimStatus primAbsAvx (float* srcDst, int n);
PrimStatus primAbsSse42 (float* srcDst, int n);
PrimStatus primAbsSse3 (float* srcDst, int n);

//==============================================================================
// Kernels (src may equal dst; n >= 1). The float kernel works on the bit
// patterns. The integer kernels saturate: the most negative value becomes the
// most positive one (-32768 gives 32767). The Sse42 copies of the integer
// kernels use the SSSE3 absolute-value instructions, the Sse3 copies SSE2
// arithmetic; both give the same results.

void primAbsKernelSse42 (const unsigned* src, unsigned* dst, int n);
void primAbsKernelSse3 (const unsigned* src, unsigned* dst, int n);
void primAbsDoubleKernelSse42 (const double* src, double* dst, int n);
void primAbsDoubleKernelSse3 (const double* src, double* dst, int n);
void primAbsInt16SatKernelSse42 (const std::int16_t* src, std::int16_t* dst, int n);
void primAbsInt16SatKernelSse3 (const std::int16_t* src, std::int16_t* dst, int n);
void primAbsInt32SatKernelSse42 (const std::int32_t* src, std::int32_t* dst, int n);
void primAbsInt32SatKernelSse3 (const std::int32_t* src, std::int32_t* dst, int n);
