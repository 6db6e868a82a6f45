// The adapters of the statistics, the extremum searches, the dot product and
// the packed product: one forwarding call each, sources first for the
// primitive; the rms adds one division.

#include "vectorops/ProcessorAdapters.h"

#include "primitives/Extremum.h"
#include "primitives/Products.h"
#include "primitives/Statistics.h"

#include <cmath>

namespace
{
/** The statistics' fast mode, the one the table always asks for. */
constexpr int fastMode = 1;

/** The L2 norm over the single-precision square root of n. A count the norm
    refuses leaves the output untouched, as every primitive's error does. */
template <PrimStatus (*norm) (const float*, int, float*)>
void rmsFromNorm (const float* src, float* out, int n)
{
    if (norm (src, n, out) == primOk)
        *out /= std::sqrt (static_cast<float> (n));
}
} // namespace

//==============================================================================
// AVX.

void trvfMaxIndexAvx (const float* src, float* max, int* index, int n) { primMaxIndexAvx (src, n, max, index); }
void trvfMinIndexAvx (const float* src, float* min, int* index, int n) { primMinIndexAvx (src, n, min, index); }
void trvfMeanAvx (const float* src, float* out, int n) { primMeanAvx (src, n, out, fastMode); }
void trvfStdDevAvx (const float* src, float* out, int n) { primStdDevAvx (src, n, out, fastMode); }
void trvfRmsAvx (const float* src, float* out, int n) { rmsFromNorm<&primNormL2Avx> (src, out, n); }
void trvfDotProductAvx (const float* a, const float* b, float* out, int n) { primDotProductAvx (a, b, n, out); }
void trvfMulPackedAvx (float* dst, const float* src, int n) { primMulPackedAvx (src, dst, 2 * n); }

//==============================================================================
// SSE4.

void trvfMaxIndexSse4 (const float* src, float* max, int* index, int n) { primMaxIndexSse42 (src, n, max, index); }
void trvfMinIndexSse4 (const float* src, float* min, int* index, int n) { primMinIndexSse42 (src, n, min, index); }
void trvfMeanSse4 (const float* src, float* out, int n) { primMeanSse42 (src, n, out, fastMode); }
void trvfStdDevSse4 (const float* src, float* out, int n) { primStdDevSse42 (src, n, out, fastMode); }
void trvfRmsSse4 (const float* src, float* out, int n) { rmsFromNorm<&primNormL2Sse42> (src, out, n); }
void trvfDotProductSse4 (const float* a, const float* b, float* out, int n) { primDotProductSse42 (a, b, n, out); }
void trvfMulPackedSse4 (float* dst, const float* src, int n) { primMulPackedSse42 (src, dst, 2 * n); }

//==============================================================================
// SSE3, and SSE2.

void trvfMaxIndexSse3 (const float* src, float* max, int* index, int n) { primMaxIndexSse3 (src, n, max, index); }
void trvfMinIndexSse3 (const float* src, float* min, int* index, int n) { primMinIndexSse3 (src, n, min, index); }
void trvfMeanSse3 (const float* src, float* out, int n) { primMeanSse3 (src, n, out, fastMode); }
void trvfStdDevSse3 (const float* src, float* out, int n) { primStdDevSse3 (src, n, out, fastMode); }
void trvfRmsSse3 (const float* src, float* out, int n) { rmsFromNorm<&primNormL2Sse3> (src, out, n); }
void trvfDotProductSse3 (const float* a, const float* b, float* out, int n) { primDotProductSse3 (a, b, n, out); }
void trvfMulPackedSse3 (float* dst, const float* src, int n) { primMulPackedSse3 (src, dst, 2 * n); }
