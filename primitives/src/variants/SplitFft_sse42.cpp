/*
 * Builds the Sse42 block's split-complex FFT steps from the same kernel headers as the SSE3 build,
 * with Sse3Ops for every operation set. Besides the four whole transforms, it exposes separate
 * steps: polyphase passes over interleaved or split input, final radix-8 passes that write through
 * an interleaved or a split sink, and row packing between two strided arrays and a buffer. The
 * polyphase and row entries pick their path at run time from pointer alignment.
 */
#include "primitives/SplitFft.h"
#include "primitives/src/RealFftTables.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

// The Sse42 block of these kernels uses SSE, SSE2 and SSE3 only.
#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse42
{
#include "primitives/src/simd/Sse3Ops.h"
#include "primitives/src/kernels/RealFftMidOrder.h"
#include "primitives/src/kernels/SplitFft.h"

namespace
{
const splitfft::Shape splitShape { &primRealFftPassPlanSse42, 0, true };

// Last template argument of the bit-reversed transforms only; the AVX build uses 512 and the SSE3
// build uses 0.
constexpr int prefetchBytes = 256;

bool aligned16 (const void* p)
{
    // Tests the address modulo 16: a pointer 24 bytes past a 16-byte boundary leaves 8 and fails.
    return reinterpret_cast<std::uintptr_t> (p) % 16 == 0;
}

template <bool inverse>
void polyphaseInterleaved (const float* src, float* dst, std::int64_t c, const float* twiddles,
                           const std::int32_t* indexTable, float* work)
{
    // The result goes straight into dst only when dst is a different array from src and is 16-byte
    // aligned. An in-place call or a misaligned dst routes through work instead, so work must be a
    // valid array in those cases.
    float* buffer = dst != src && aligned16 (dst) ? dst : work;
    const auto load = [src] (std::int64_t p) { return splitfft::loadInterleaved<Sse3Ops> (src, p); };
    // buffer and dst are passed separately, so when work was chosen the kernel gets both the
    // scratch array and the final destination.
    splitfft::polyphase<Sse3Ops, inverse> (load, buffer, dst, c, twiddles, indexTable);
}

template <bool inverse>
void polyphaseSplit (const float* srcRe, const float* srcIm, float* dst, std::int64_t c, const float* twiddles,
                     const std::int32_t* indexTable)
{
    // Loads real and imaginary parts with unaligned loads from their own arrays, so srcRe and
    // srcIm need no 16-byte alignment.
    const auto load = [srcRe, srcIm] (std::int64_t p) {
        return midorder::Parts<Sse3Ops> { Sse3Ops::loadu (srcRe + p), Sse3Ops::loadu (srcIm + p) };
    };
    // No work array exists on this path: dst serves as both the buffer and the destination.
    splitfft::polyphase<Sse3Ops, inverse> (load, dst, dst, c, twiddles, indexTable);
}

/** Aligned row moves only when every row of both arrays is 16-byte aligned:
    the first rows, and a stride of whole vectors. */
bool rowsAligned (const float* a, const float* b, std::int64_t stride)
{
    // stride counts floats, so stride % 4 == 0 means rows lie a multiple of 16 bytes apart. With
    // stride 6, row 1 starts 24 bytes after row 0 and is misaligned even when a and b are aligned.
    return aligned16 (a) && aligned16 (b) && stride % 4 == 0;
}
} // namespace
} // namespace prim::sse42

void primComplexFftSplitForwardSse42 (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int n,
                                      const float* twiddles, const std::int32_t* bitReversalTable, float* work)
{
    using namespace prim::sse42;
    splitfft::transform<Sse3Ops, Sse3Ops, false> (srcRe, srcIm, dstRe, dstIm, n, twiddles, bitReversalTable, work,
                                                   splitShape);
}

void primComplexFftSplitInverseSse42 (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int n,
                                      const float* twiddles, const std::int32_t* bitReversalTable, float* work)
{
    using namespace prim::sse42;
    splitfft::transform<Sse3Ops, Sse3Ops, true> (srcRe, srcIm, dstRe, dstIm, n, twiddles, bitReversalTable, work,
                                                  splitShape);
}

void primComplexFftSplitBitReversedForwardSse42 (float* re, float* im, std::int64_t n, const float* twiddles,
                                                 float* work)
{
    using namespace prim::sse42;
    splitfft::transformBitReversed<Sse3Ops, Sse3Ops, false, prefetchBytes> (re, im, n, twiddles, work, splitShape);
}

void primComplexFftSplitBitReversedInverseSse42 (float* re, float* im, std::int64_t n, const float* twiddles,
                                                 float* work)
{
    using namespace prim::sse42;
    splitfft::transformBitReversed<Sse3Ops, Sse3Ops, true, prefetchBytes> (re, im, n, twiddles, work, splitShape);
}

void primComplexFftPolyphaseForwardSse42 (const float* src, float* dst, std::int64_t c, const float* twiddles,
                                          const std::int32_t* indexTable, float* work)
{
    // The public polyphase entries only fix the inverse flag; c, the index table and work pass
    // through unchanged.
    prim::sse42::polyphaseInterleaved<false> (src, dst, c, twiddles, indexTable, work);
}

void primComplexFftPolyphaseInverseSse42 (const float* src, float* dst, std::int64_t c, const float* twiddles,
                                          const std::int32_t* indexTable, float* work)
{
    prim::sse42::polyphaseInterleaved<true> (src, dst, c, twiddles, indexTable, work);
}

void primComplexFftSplitPolyphaseForwardSse42 (const float* srcRe, const float* srcIm, float* dst, std::int64_t c,
                                               const float* twiddles, const std::int32_t* indexTable)
{
    prim::sse42::polyphaseSplit<false> (srcRe, srcIm, dst, c, twiddles, indexTable);
}

void primComplexFftSplitPolyphaseInverseSse42 (const float* srcRe, const float* srcIm, float* dst, std::int64_t c,
                                               const float* twiddles, const std::int32_t* indexTable)
{
    prim::sse42::polyphaseSplit<true> (srcRe, srcIm, dst, c, twiddles, indexTable);
}

// count is 64-bit for the interleaved-output entries but 32-bit for the split-output ones below.
void primComplexFftFinalRadix8ForwardSse42 (const float* src, float* dst, std::int64_t a, std::int64_t count,
                                            const float* twiddles)
{
    using namespace prim::sse42;
    splitfft::finalRadix8<Sse3Ops, false> (src, a, count, twiddles, splitfft::InterleavedSink { dst });
}

void primComplexFftFinalRadix8InverseSse42 (const float* src, float* dst, std::int64_t a, std::int64_t count,
                                            const float* twiddles)
{
    using namespace prim::sse42;
    splitfft::finalRadix8<Sse3Ops, true> (src, a, count, twiddles, splitfft::InterleavedSink { dst });
}

void primComplexFftFinalRadix8SplitForwardSse42 (const float* src, float* dstRe, float* dstIm, std::int64_t a,
                                                 std::int32_t count, const float* twiddles)
{
    using namespace prim::sse42;
    // The sink holds both destination arrays; otherwise the finalRadix8 call is the same as the
    // interleaved one.
    splitfft::finalRadix8<Sse3Ops, false> (src, a, count, twiddles, splitfft::SplitSink { dstRe, dstIm });
}

void primComplexFftFinalRadix8SplitInverseSse42 (const float* src, float* dstRe, float* dstIm, std::int64_t a,
                                                 std::int32_t count, const float* twiddles)
{
    using namespace prim::sse42;
    splitfft::finalRadix8<Sse3Ops, true> (src, a, count, twiddles, splitfft::SplitSink { dstRe, dstIm });
}

void primPackSplitRowsSse42 (const float* a, const float* b, float* buffer, std::int64_t stride, int rows, int width)
{
    using namespace prim::sse42;
    // Only a, b and stride are checked; the buffer's alignment plays no part in choosing aligned
    // moves.
    if (rowsAligned (a, b, stride))
        splitfft::packRows<Sse3Ops, true> (a, b, buffer, stride, rows, width);
    else
        splitfft::packRows<Sse3Ops, false> (a, b, buffer, stride, rows, width);
}

void primUnpackSplitRowsSse42 (float* a, float* b, const float* buffer, std::int64_t stride, int rows, int width)
{
    using namespace prim::sse42;
    // Unpacking makes the same alignment test on its destination arrays a and b.
    if (rowsAligned (a, b, stride))
        splitfft::unpackRows<Sse3Ops, true> (a, b, buffer, stride, rows, width);
    else
        splitfft::unpackRows<Sse3Ops, false> (a, b, buffer, stride, rows, width);
}

#pragma GCC pop_options
