#pragma once

#include "vectorops/OperationTable.h"

/** The constants of the phase slots, shared by the generic implementations and
    the processor levels' own loops so that both compute with the same bits. */
constexpr float trvfPi = 3.1415927f; // 0x40490FDB
constexpr float trvfTwoPi = 6.2831855f;
constexpr float trvfMinusOneOverTwoPi = -0.15915494f;

/** Writes the generic implementations into every slot from trvfAllocate to
    trvfSinCos and the two FFT slots; returns level 0. */
TrvfCpuLevel trvfInstallGeneric();

// The generic implementations: plain single-precision loops that run on any
// x86-64 processor and define what every slot computes. Element-wise loops go
// in increasing index order (in-place use is allowed); sums run in single
// precision in index order.
float* trvfAllocateGeneric (int n);
void trvfFreeGeneric (float** buffer);
void trvfZeroGeneric (float* x, int n);
void trvfMaxIndexGeneric (const float* src, float* max, int* index, int n);
void trvfMinIndexGeneric (const float* src, float* min, int* index, int n);
void trvfMeanGeneric (const float* src, float* out, int n);
void trvfStdDevGeneric (const float* src, float* out, int n);
void trvfRmsGeneric (const float* src, float* out, int n);
void trvfMaxEveryGeneric (float* dst, const float* src, int n);
void trvfAddGeneric (float* dst, const float* src, int n);
void trvfAddConstGeneric (float* x, float c, int n);
void trvfSubGeneric (float* dst, const float* src, int n);
void trvfMulGeneric (float* dst, const float* src, int n);
void trvfMulConstGeneric (float* x, float c, int n);
void trvfDivGeneric (float* dst, const float* src, int n);
void trvfAddProductGeneric (float* dst, const float* a, const float* b, int n);
void trvfAbsGeneric (float* x, int n);
void trvfExpGeneric (float* x, int n);
void trvfSqrtGeneric (float* x, int n);
void trvfLogFloorGeneric (float* x, float floor, float replacement, int n);
void trvfDotProductGeneric (const float* a, const float* b, float* out, int n);
void trvfThresholdBelowGeneric (float* x, float level, float value, int n);
void trvfThresholdAboveGeneric (float* x, float level, float value, int n);
void trvfSplitToPackedGeneric (float* packed, const float* re, const float* im, int n);
void trvfPackedToSplitGeneric (float* re, float* im, const float* packed, int n);
void trvfComplexAddGeneric (float* dst, const float* src, int n);
void trvfMulPackedGeneric (float* dst, const float* src, int n);
void trvfReservedGeneric();
void trvfPhasePackedGeneric (float* dst, float* src, int n);
void trvfMulAddPackedGeneric (float* acc, const float* a, const float* b, int n);
void trvfMagnitudePackedGeneric (float* dst, float* src, int n);
void trvfConjugatePackedGeneric (float* packed, int n);
void trvfWrapPhaseGeneric (float* dst, const float* src, int n);
void trvfSinCosGeneric (float* sinOut, float* cosOut, const float* src, int n);
