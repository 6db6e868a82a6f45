#pragma once

#include "vectorops/OperationTable.h"

//==============================================================================
// The processor levels' implementations of the slots: adapters that reorder
// the arguments for a primitive of the level's variant (the table passes the
// destination first, the primitives take their sources first), and the two
// slots with SIMD loops of their own. Each is named after its slot and level;
// level 3 (SSE2) installs the Sse3 ones. Slots a level leaves generic have no
// entry here. Like every slot, none checks its pointers or its count.
//
// One section per family of primitives, in the order of ProcessorLevels.cpp.

//==============================================================================
// Allocation, zero and the exact element-wise operations: thresholds,
// arithmetic, absolute value, element-wise maximum.

float* trvfAllocateAvx (int n);  ///< n floats, 32-byte aligned
float* trvfAllocateSse4 (int n); ///< n floats, 16-byte aligned
float* trvfAllocateSse3 (int n); ///< n floats, 16-byte aligned

void trvfZeroAvx (float* x, int n);
void trvfZeroSse4 (float* x, int n);
void trvfZeroSse3 (float* x, int n);

void trvfMaxEveryAvx (float* dst, const float* src, int n);
void trvfMaxEverySse4 (float* dst, const float* src, int n);
void trvfMaxEverySse3 (float* dst, const float* src, int n);

void trvfAddAvx (float* dst, const float* src, int n);
void trvfAddSse4 (float* dst, const float* src, int n);
void trvfAddSse3 (float* dst, const float* src, int n);
void trvfAddConstAvx (float* x, float c, int n);
void trvfAddConstSse4 (float* x, float c, int n);
void trvfAddConstSse3 (float* x, float c, int n);
void trvfSubAvx (float* dst, const float* src, int n);
void trvfSubSse4 (float* dst, const float* src, int n);
void trvfSubSse3 (float* dst, const float* src, int n);
void trvfMulAvx (float* dst, const float* src, int n);
void trvfMulSse4 (float* dst, const float* src, int n);
void trvfMulSse3 (float* dst, const float* src, int n);
void trvfMulConstAvx (float* x, float c, int n);
void trvfMulConstSse4 (float* x, float c, int n);
void trvfMulConstSse3 (float* x, float c, int n);
void trvfAddProductAvx (float* dst, const float* a, const float* b, int n);
void trvfAddProductSse4 (float* dst, const float* a, const float* b, int n);
void trvfAddProductSse3 (float* dst, const float* a, const float* b, int n);

void trvfAbsAvx (float* x, int n);
void trvfAbsSse4 (float* x, int n);
void trvfAbsSse3 (float* x, int n);

void trvfThresholdBelowAvx (float* x, float level, float value, int n);
void trvfThresholdBelowSse4 (float* x, float level, float value, int n);
void trvfThresholdBelowSse3 (float* x, float level, float value, int n);
void trvfThresholdAboveAvx (float* x, float level, float value, int n);
void trvfThresholdAboveSse4 (float* x, float level, float value, int n);
void trvfThresholdAboveSse3 (float* x, float level, float value, int n);

//==============================================================================
// Division, square root, exponential, logarithm with floor, magnitude.

/** The magnitude of n packed bins: src[1] (the Nyquist value, in bin 0's
    imaginary place) is set to 0 for the call, so that dst[0] = |src[0]|, and
    restored afterwards unless dst is src. */
void trvfMagnitudePackedSse3 (float* dst, float* src, int n);

//==============================================================================
// Statistics, dot product and packed product.

//==============================================================================
// Phase, sine and cosine.

//==============================================================================
// The own SIMD loops. Mul-add packed: bins 0 and 1 one at a time, then two
// bins per four-float step, an odd last bin alone; the same 128-bit code at
// every level. Wrap phase: eight (AVX) or four floats per step, then single
// ones, with the generic formula and an exact floor, so every level gives the
// generic bits.

void trvfMulAddPackedAvx (float* acc, const float* a, const float* b, int n);
void trvfMulAddPackedSse4 (float* acc, const float* a, const float* b, int n);
void trvfMulAddPackedSse3 (float* acc, const float* a, const float* b, int n);

void trvfWrapPhaseAvx (float* dst, const float* src, int n);
void trvfWrapPhaseSse4 (float* dst, const float* src, int n);
void trvfWrapPhaseSse3 (float* dst, const float* src, int n);
