// The adapters of division, square root, exponential and logarithm with floor:
// one forwarding call each (two for the logarithm), sources first for the
// primitive. The primitives' warnings are not looked at.

#include "vectorops/ProcessorAdapters.h"

#include "primitives/DivSqrt.h"
#include "primitives/ExpLog.h"
#include "primitives/Thresholds.h"

//==============================================================================
// AVX.

void trvfDivAvx (float* dst, const float* src, int n) { primDivAvx (src, dst, n); }
void trvfSqrtAvx (float* x, int n) { primSqrtAvx (x, n); }
void trvfExpAvx (float* x, int n) { primExpAvx (x, n); }
void trvfLogFloorAvx (float* x, float floor, float replacement, int n)
{
    primThresholdBelowAvx (x, n, floor, replacement);
    primLnAvx (x, n);
}

//==============================================================================
// SSE4.

void trvfDivSse4 (float* dst, const float* src, int n) { primDivSse42 (src, dst, n); }
void trvfSqrtSse4 (float* x, int n) { primSqrtSse42 (x, n); }
void trvfExpSse4 (float* x, int n) { primExpSse42 (x, n); }
void trvfLogFloorSse4 (float* x, float floor, float replacement, int n)
{
    primThresholdBelowSse42 (x, n, floor, replacement);
    primLnSse42 (x, n);
}

//==============================================================================
// SSE3 (and SSE2).

void trvfDivSse3 (float* dst, const float* src, int n) { primDivSse3 (src, dst, n); }
void trvfSqrtSse3 (float* x, int n) { primSqrtSse3 (x, n); }
void trvfExpSse3 (float* x, int n) { primExpSse3 (x, n); }
void trvfLogFloorSse3 (float* x, float floor, float replacement, int n)
{
    primThresholdBelowSse3 (x, n, floor, replacement);
    primLnSse3 (x, n);
}
