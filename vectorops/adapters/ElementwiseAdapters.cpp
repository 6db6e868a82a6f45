// The adapters of allocation, zero and the exact element-wise operations: one
// forwarding call each, sources first for the primitive.

#include "vectorops/ProcessorAdapters.h"

#include "primitives/AbsoluteValue.h"
#include "primitives/Arithmetic.h"
#include "primitives/ElementwiseMaximum.h"
#include "primitives/Thresholds.h"
#include "primitives/Zero.h"

#include <cstddef>

namespace
{
// Turns a float count into a byte count for trvfAllocateBytes. n is widened to std::size_t before
// the multiply, so the product is formed in size_t rather than int. Example: n = 1000 asks for
// 4000 bytes, aligned to 32 at the AVX level and to 16 at the others.
float* allocateFloats (int n, std::size_t alignment)
{
    return static_cast<float*> (trvfAllocateBytes (sizeof (float) * static_cast<std::size_t> (n), alignment));
}
} // namespace

//==============================================================================
// AVX.

float* trvfAllocateAvx (int n) { return allocateFloats (n, 32); }
// Each adapter forwards once. Only the argument order changes between the table's signature and
// the primitive's.
void trvfZeroAvx (float* x, int n) { primZeroAvx (x, n); }
// The table puts the destination first and the primitive takes the source first, so src and dst
// swap places here. Passing them in the table's order would make the primitive read dst and write
// src.
void trvfMaxEveryAvx (float* dst, const float* src, int n) { primMaxEveryAvx (src, dst, n); }
void trvfAddAvx (float* dst, const float* src, int n) { primAddAvx (src, dst, n); }
// The primitive takes the constant first, before the array it changes in place.
void trvfAddConstAvx (float* x, float c, int n) { primAddConstAvx (c, x, n); }
void trvfSubAvx (float* dst, const float* src, int n) { primSubAvx (src, dst, n); }
void trvfMulAvx (float* dst, const float* src, int n) { primMulAvx (src, dst, n); }
void trvfMulConstAvx (float* x, float c, int n) { primMulConstAvx (c, x, n); }
// Both sources, a and b, go before the destination and keep their order.
void trvfAddProductAvx (float* dst, const float* a, const float* b, int n) { primAddProductAvx (a, b, dst, n); }
void trvfAbsAvx (float* x, int n) { primAbsAvx (x, n); }
// The threshold primitives take the count right after the array, then level and value, while the
// table puts n last.
void trvfThresholdBelowAvx (float* x, float level, float value, int n) { primThresholdBelowAvx (x, n, level, value); }
void trvfThresholdAboveAvx (float* x, float level, float value, int n) { primThresholdAboveAvx (x, n, level, value); }

//==============================================================================
// SSE4.

float* trvfAllocateSse4 (int n) { return allocateFloats (n, 16); }
// The SSE4 level binds the Sse42 primitives throughout, one to one with the AVX adapters above.
void trvfZeroSse4 (float* x, int n) { primZeroSse42 (x, n); }
void trvfMaxEverySse4 (float* dst, const float* src, int n) { primMaxEverySse42 (src, dst, n); }
void trvfAddSse4 (float* dst, const float* src, int n) { primAddSse42 (src, dst, n); }
void trvfAddConstSse4 (float* x, float c, int n) { primAddConstSse42 (c, x, n); }
void trvfSubSse4 (float* dst, const float* src, int n) { primSubSse42 (src, dst, n); }
void trvfMulSse4 (float* dst, const float* src, int n) { primMulSse42 (src, dst, n); }
void trvfMulConstSse4 (float* x, float c, int n) { primMulConstSse42 (c, x, n); }
void trvfAddProductSse4 (float* dst, const float* a, const float* b, int n) { primAddProductSse42 (a, b, dst, n); }
void trvfAbsSse4 (float* x, int n) { primAbsSse42 (x, n); }
void trvfThresholdBelowSse4 (float* x, float level, float value, int n) { primThresholdBelowSse42 (x, n, level, value); }
void trvfThresholdAboveSse4 (float* x, float level, float value, int n) { primThresholdAboveSse42 (x, n, level, value); }

//==============================================================================
// SSE3, and SSE2. The Sse3 set has no add, add constant, subtract, multiply or
// add product: their Sse42 entries, built for SSE2, serve here.

float* trvfAllocateSse3 (int n) { return allocateFloats (n, 16); }
// Zero and maximum have Sse3 entries of their own.
void trvfZeroSse3 (float* x, int n) { primZeroSse3 (x, n); }
void trvfMaxEverySse3 (float* dst, const float* src, int n) { primMaxEverySse3 (src, dst, n); }
void trvfAddSse3 (float* dst, const float* src, int n) { primAddSse42 (src, dst, n); }
void trvfAddConstSse3 (float* x, float c, int n) { primAddConstSse42 (c, x, n); }
void trvfSubSse3 (float* dst, const float* src, int n) { primSubSse42 (src, dst, n); }
void trvfMulSse3 (float* dst, const float* src, int n) { primMulSse42 (src, dst, n); }
// Unlike multiply, multiply by a constant has an Sse3 entry, so the two call different sets.
void trvfMulConstSse3 (float* x, float c, int n) { primMulConstSse3 (c, x, n); }
void trvfAddProductSse3 (float* dst, const float* a, const float* b, int n) { primAddProductSse42 (a, b, dst, n); }
// Absolute value and both thresholds use the Sse3 set, with the same argument order as the other
// levels.
void trvfAbsSse3 (float* x, int n) { primAbsSse3 (x, n); }
void trvfThresholdBelowSse3 (float* x, float level, float value, int n) { primThresholdBelowSse3 (x, n, level, value); }
void trvfThresholdAboveSse3 (float* x, float level, float value, int n) { primThresholdAboveSse3 (x, n, level, value); }
