#include "primitives/SplitFft.h"
#include "primitives/src/RealFftTables.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#pragma GCC push_options
#pragma GCC target ("avx")

namespace prim::avx
{
#include "primitives/src/simd/AvxOps.h"
#include "primitives/src/kernels/RealFftMidOrder.h"
#include "primitives/src/kernels/SplitFft.h"

namespace
{
using Narrow = AvxOps::Half;

/** Above 2048 points the early passes run block by block. */
const splitfft::Shape splitShape { &primRealFftPassPlanAvx, splitfft::cacheBlockPositions, false };

// Used only as the last template argument of the bit-reversed transforms; the SSE3 build passes 0
// there and the Sse42 build passes 256.
constexpr int prefetchBytes = 512;
} // namespace
} // namespace prim::avx

void primComplexFftSplitForwardAvx (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int n,
                                    const float* twiddles, const std::int32_t* bitReversalTable, float* work)
{
    using namespace prim::avx;
    splitfft::transform<AvxOps, Narrow, false> (srcRe, srcIm, dstRe, dstIm, n, twiddles, bitReversalTable, work,
                                                splitShape);
}

void primComplexFftSplitInverseAvx (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int n,
                                    const float* twiddles, const std::int32_t* bitReversalTable, float* work)
{
    using namespace prim::avx;
    splitfft::transform<AvxOps, Narrow, true> (srcRe, srcIm, dstRe, dstIm, n, twiddles, bitReversalTable, work,
                                               splitShape);
}

// Works in place on re and im and takes no bit-reversal table, unlike the split-source entries
// above; n is 64-bit here but int there.
void primComplexFftSplitBitReversedForwardAvx (float* re, float* im, std::int64_t n, const float* twiddles, float* work)
{
    using namespace prim::avx;
    splitfft::transformBitReversed<AvxOps, Narrow, false, prefetchBytes> (re, im, n, twiddles, work, splitShape);
}

void primComplexFftSplitBitReversedInverseAvx (float* re, float* im, std::int64_t n, const float* twiddles, float* work)
{
    using namespace prim::avx;
    splitfft::transformBitReversed<AvxOps, Narrow, true, prefetchBytes> (re, im, n, twiddles, work, splitShape);
}

#pragma GCC pop_options
