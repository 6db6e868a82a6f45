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

void trvfDivAvx (float* dst, const float* src, int n);
void trvfDivSse4 (float* dst, const float* src, int n);
void trvfDivSse3 (float* dst, const float* src, int n);

void trvfSqrtAvx (float* x, int n);
void trvfSqrtSse4 (float* x, int n);
void trvfSqrtSse3 (float* x, int n);

void trvfExpAvx (float* x, int n);
void trvfExpSse4 (float* x, int n);
void trvfExpSse3 (float* x, int n);

/** The level's threshold below (values below floor become replacement), then its logarithm. */
void trvfLogFloorAvx (float* x, float floor, float replacement, int n);
void trvfLogFloorSse4 (float* x, float floor, float replacement, int n);
void trvfLogFloorSse3 (float* x, float floor, float replacement, int n);

/** The magnitude of n packed bins: src[1] (the Nyquist value, in bin 0's
    imaginary place) is set to 0 for the call, so that dst[0] = |src[0]|, and
    restored afterwards unless dst is src. */
void trvfMagnitudePackedAvx (float* dst, float* src, int n);
void trvfMagnitudePackedSse4 (float* dst, float* src, int n);
void trvfMagnitudePackedSse3 (float* dst, float* src, int n);

//==============================================================================
// Statistics, dot product and packed product. The statistics run in the fast
// mode (hint 1); the rms is the L2 norm over the single-precision root of n;
// the packed product takes the float count 2n.

void trvfMaxIndexAvx (const float* src, float* max, int* index, int n);
void trvfMaxIndexSse4 (const float* src, float* max, int* index, int n);
void trvfMaxIndexSse3 (const float* src, float* max, int* index, int n);
void trvfMinIndexAvx (const float* src, float* min, int* index, int n);
void trvfMinIndexSse4 (const float* src, float* min, int* index, int n);
void trvfMinIndexSse3 (const float* src, float* min, int* index, int n);

void trvfMeanAvx (const float* src, float* out, int n);
void trvfMeanSse4 (const float* src, float* out, int n);
void trvfMeanSse3 (const float* src, float* out, int n);
void trvfStdDevAvx (const float* src, float* out, int n);
void trvfStdDevSse4 (const float* src, float* out, int n);
void trvfStdDevSse3 (const float* src, float* out, int n);
void trvfRmsAvx (const float* src, float* out, int n);
void trvfRmsSse4 (const float* src, float* out, int n);
void trvfRmsSse3 (const float* src, float* out, int n);

void trvfDotProductAvx (const float* a, const float* b, float* out, int n);
void trvfDotProductSse4 (const float* a, const float* b, float* out, int n);
void trvfDotProductSse3 (const float* a, const float* b, float* out, int n);
void trvfMulPackedAvx (float* dst, const float* src, int n);
void trvfMulPackedSse4 (float* dst, const float* src, int n);
void trvfMulPackedSse3 (float* dst, const float* src, int n);

//==============================================================================
// Phase, sine and cosine.

/** The phase of n packed bins: src[1] (the Nyquist value, in bin 0's
    imaginary place) is set to 1 for the call, dst[0] becomes pi as in the
    generic slot, and src[1] is restored unless dst is src. */
void trvfPhasePackedAvx (float* dst, float* src, int n);
void trvfPhasePackedSse4 (float* dst, float* src, int n);
void trvfPhasePackedSse3 (float* dst, float* src, int n);

void trvfSinCosAvx (float* sinOut, float* cosOut, const float* src, int n);
void trvfSinCosSse4 (float* sinOut, float* cosOut, const float* src, int n);
void trvfSinCosSse3 (float* sinOut, float* cosOut, const float* src, int n);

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
