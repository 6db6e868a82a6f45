#pragma once

#include "primitives/PrimStatus.h"

//==============================================================================
// Thresholds: elements beyond a level become a given value, in place. Elements
// equal to the level stay. The comparisons are IEEE ones, which decide NaNs:
//
//   below   x replaced when not (level <= x): a NaN element, and every element
//           when the level is NaN, becomes value
//   above   x replaced when x > level: a NaN element stays, and a NaN level
//           replaces nothing
//
// Each entry returns primErrNullPointer for a null srcDst, primErrBadLength for
// n <= 0, else primOk.

PrimStatus primThresholdBelowAvx (float* srcDst, int n, float level, float value);
PrimStatus primThresholdBelowSse42 (float* srcDst, int n, float level, float value);
PrimStatus primThresholdBelowSse3 (float* srcDst, int n, float level, float value);

PrimStatus primThresholdAboveAvx (float* srcDst, int n, float level, float value);
PrimStatus primThresholdAboveSse42 (float* srcDst, int n, float level, float value);
PrimStatus primThresholdAboveSse3 (float* srcDst, int n, float level, float value);

//==============================================================================
// The kernels beneath the entries (src may equal dst), one copy per variant set.

void primThresholdBelowKernelAvx (const float* src, float* dst, int n, const float* level, const float* value);
void primThresholdBelowKernelSse42 (const float* src, float* dst, int n, const float* level, const float* value);
void primThresholdBelowKernelSse3 (const float* src, float* dst, int n, const float* level, const float* value);
void primThresholdAboveKernelSse42 (const float* src, float* dst, int n, const float* level, const float* value);
void primThresholdAboveKernelSse3 (const float* src, float* dst, int n, const float* level, const float* value);

/** Clamping without a replacement value: mode 1 writes min (x, level), so
    elements above the level become the level; any other mode max (x, level).
    A NaN element becomes the level (the processor's minimum and maximum). */
void primThresholdClampKernelSse42 (const float* level, float* srcDst, int n, int mode);
void primThresholdClampKernelSse3 (const float* level, float* srcDst, int n, int mode);
void primThresholdClampCopyKernelSse42 (const float* level, const float* src, float* dst, int n, int mode);
void primThresholdClampCopyKernelSse3 (const float* level, const float* src, float* dst, int n, int mode);

/** The clamp kernels' mode that writes min (x, level); any other mode writes max (x, level). */
constexpr int primClampModeMinimum = 1;
