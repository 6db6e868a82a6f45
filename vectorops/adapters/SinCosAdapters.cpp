// The adapters of sine and cosine: the table passes the outputs first.

#include "vectorops/ProcessorAdapters.h"

#include "primitives/SinCos.h"

void trvfSinCosAvx (float* sinOut, float* cosOut, const float* src, int n) { primSinCosAvx (src, sinOut, cosOut, n); }
void trvfSinCosSse4 (float* sinOut, float* cosOut, const float* src, int n) { primSinCosSse42 (src, sinOut, cosOut, n); }
void trvfSinCosSse3 (float* sinOut, float* cosOut, const float* src, int n) { primSinCosSse3 (src, sinOut, cosOut, n); }
