/*
 * Builds the SSE3 forward and inverse split-complex FFT entry points from the shared kernel
 * headers under an SSE3 target. Unlike the AVX build, Sse3Ops serves as both the wide and the
 * narrow operation set, splitShape carries 0 and true after the SSE3 pass plan, and the
 * bit-reversed transforms take 0 as their last template argument.
 */
#include "primitives/SplitFft.h"
#include "primitives/src/RealFftTables.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse3
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/kernels/RealFftMidOrder.h"
#include "primitives/src/kernels/SplitFft.h"

namespace
{
// Differs from the AVX shape in its last two fields: 0 where AVX passes
// splitfft::cacheBlockPositions, and true where AVX passes false.
const splitfft::Shape splitShape { &primRealFftPassPlanSse3, 0, true };
} // namespace
} // namespace prim::sse3

void primComplexFftSplitForwardSse3 (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int n,
                                     const float* twiddles, const std::int32_t* bitReversalTable, float* work)
{
    using namespace prim::sse3;
    splitfft::transform<Sse3Ops, Sse3Ops, false> (srcRe, srcIm, dstRe, dstIm, n, twiddles, bitReversalTable, work,
                                                   splitShape);
}

// Identical to the forward entry apart from the inverse flag, which is true here.
void primComplexFftSplitInverseSse3 (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int n,
                                     const float* twiddles, const std::int32_t* bitReversalTable, float* work)
{
    using namespace prim::sse3;
    splitfft::transform<Sse3Ops, Sse3Ops, true> (srcRe, srcIm, dstRe, dstIm, n, twiddles, bitReversalTable, work,
                                                  splitShape);
}

void primComplexFftSplitBitReversedForwardSse3 (float* re, float* im, std::int64_t n, const float* twiddles, float* work)
{
    using namespace prim::sse3;
    splitfft::transformBitReversed<Sse3Ops, Sse3Ops, false, 0> (re, im, n, twiddles, work, splitShape);
}

void primComplexFftSplitBitReversedInverseSse3 (float* re, float* im, std::int64_t n, const float* twiddles, float* work)
{
    using namespace prim::sse3;
    splitfft::transformBitReversed<Sse3Ops, Sse3Ops, true, 0> (re, im, n, twiddles, work, splitShape);
}

#pragma GCC pop_options
