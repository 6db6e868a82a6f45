#pragma once

#include <cstdint>

//==============================================================================
// Complex FFTs of split data: the real parts and the imaginary parts of n = 2^e
// complex values in two float arrays. Unscaled: the forward members compute
// X_k = sum of x_j e^(-2 pi i j k / n), the inverse members the same with
// e^(+...), so forward then inverse multiplies by n.
//
// Kernels: they check nothing and report nothing. Their tables are the real
// FFT's (primitives/src/RealFftTables.h), built for the same complex length and
// variant: the bit-reversal table (primRealFftBitReversalTable (e, ...)) and the
// variant's mid-order twiddle table (primRealFftComplexTwiddleTableAvx,
// primRealFftBuildMidOrderTwiddlesSse42 / Sse3 (e, ...)), 32-byte aligned. The
// work buffer holds 8n bytes, 32-byte aligned (Avx) or 16-byte aligned (Sse42,
// Sse3), and is overwritten. Data arrays need only float alignment.
//
// The Sse42 and Sse3 members use SSE, SSE2 and SSE3 only.

//==============================================================================
/** Natural order in, natural order out. dstRe and dstIm may be srcRe and srcIm.
    n: Avx 2^e with e >= 6; Sse42 8 or 2^e with 4 <= e <= 17; Sse3 8 or 2^e with
    e >= 4. For n = 8 the Sse members read neither table nor work buffer. A
    smaller n that the first pass cannot take (Avx below 32, Sse below 16 but
    8), a count below 1 among them, touches nothing. */
void primComplexFftSplitForwardAvx (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int n,
                                    const float* twiddles, const std::int32_t* bitReversalTable, float* work);
void primComplexFftSplitInverseAvx (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int n,
                                    const float* twiddles, const std::int32_t* bitReversalTable, float* work);
void primComplexFftSplitForwardSse42 (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int n,
                                      const float* twiddles, const std::int32_t* bitReversalTable, float* work);
void primComplexFftSplitInverseSse42 (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int n,
                                      const float* twiddles, const std::int32_t* bitReversalTable, float* work);
void primComplexFftSplitForwardSse3 (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int n,
                                     const float* twiddles, const std::int32_t* bitReversalTable, float* work);
void primComplexFftSplitInverseSse3 (const float* srcRe, const float* srcIm, float* dstRe, float* dstIm, int n,
                                     const float* twiddles, const std::int32_t* bitReversalTable, float* work);

//==============================================================================
/** Bit-reversed order in (re[p] + i im[p] = x_rev(p)), natural order out, in
    place; no bit-reversal table. n: Avx 2^e with e >= 12 (run in blocks of
    2048 points); Sse42 2^e with 6 <= e <= 17; Sse3 2^e with e >= 6. Fewer
    than 16 points (a count below 1 among them) touch nothing. */
void primComplexFftSplitBitReversedForwardAvx (float* re, float* im, std::int64_t n, const float* twiddles, float* work);
void primComplexFftSplitBitReversedInverseAvx (float* re, float* im, std::int64_t n, const float* twiddles, float* work);
void primComplexFftSplitBitReversedForwardSse42 (float* re, float* im, std::int64_t n, const float* twiddles,
                                                 float* work);
void primComplexFftSplitBitReversedInverseSse42 (float* re, float* im, std::int64_t n, const float* twiddles,
                                                 float* work);
void primComplexFftSplitBitReversedForwardSse3 (float* re, float* im, std::int64_t n, const float* twiddles,
                                                float* work);
void primComplexFftSplitBitReversedInverseSse3 (float* re, float* im, std::int64_t n, const float* twiddles,
                                                float* work);

//==============================================================================
// A complex FFT of N = 8c points from two calls of a polyphase kernel and one
// final radix-8 pass (c = 2^f, 64 <= c <= 131072):
//   1. polyphase (src, dst, c, ...), which transforms the components x_(8t + r),
//      r = 0 .. 3, into sub-arrays r of dst;
//   2. polyphase (src + 4 values, dst + 4c positions, c, ...) for r = 4 .. 7;
//   3. final radix-8 (dst, result, a = c, count = c, the last 56c bytes before
//      the closing 32 zero bytes of the Sse42 twiddle table built for N).
// Sub-arrays (PrimQuadBlockLayout): position k of sub-array r lies in the 32
// bytes at 32 (r c / 4 + k / 4): four real parts, then their imaginary parts.
// An in-place N-point transform needs the first call's destination apart from
// the source. A c below 16 (a count below 1 among them) touches nothing; a
// count below 4 of the final pass likewise.

/** Sub-transforms of interleaved (re, im) values, read at positions 8t + r,
    r = 0 .. 3. twiddles and indexTable: the Sse42 twiddle table and the
    bit-reversal table built for c. dst: 32c bytes, any float alignment; it may
    be src. work: 32c bytes, 16-byte aligned, used only when dst is not 16-byte
    aligned or is src. */
void primComplexFftPolyphaseForwardSse42 (const float* src, float* dst, std::int64_t c, const float* twiddles,
                                          const std::int32_t* indexTable, float* work);
void primComplexFftPolyphaseInverseSse42 (const float* src, float* dst, std::int64_t c, const float* twiddles,
                                          const std::int32_t* indexTable, float* work);
/** The same from two float arrays; dst 16-byte aligned, apart from the sources. */
void primComplexFftSplitPolyphaseForwardSse42 (const float* srcRe, const float* srcIm, float* dst, std::int64_t c,
                                               const float* twiddles, const std::int32_t* indexTable);
void primComplexFftSplitPolyphaseInverseSse42 (const float* srcRe, const float* srcIm, float* dst, std::int64_t c,
                                               const float* twiddles, const std::int32_t* indexTable);

/** The last pass of an N = 8a point FFT over the butterfly positions
    j = 0 .. count - 1 (count a multiple of 4, at most a): the eight a-point
    sub-transforms at src (16-byte aligned quad blocks, sub-array m at position
    m a) times their twiddles, merged by radix-8 butterflies into positions
    j + k a of the result. twiddles: 224 bytes per four positions, 16-byte
    aligned. To run positions j0 .. j0 + count - 1, advance src by j0 positions,
    the destination by j0 positions and twiddles by 56 j0 floats. */
void primComplexFftFinalRadix8ForwardSse42 (const float* src, float* dst, std::int64_t a, std::int64_t count,
                                            const float* twiddles);
void primComplexFftFinalRadix8InverseSse42 (const float* src, float* dst, std::int64_t a, std::int64_t count,
                                            const float* twiddles);
/** The same into two float arrays. */
void primComplexFftFinalRadix8SplitForwardSse42 (const float* src, float* dstRe, float* dstIm, std::int64_t a,
                                                 std::int32_t count, const float* twiddles);
void primComplexFftFinalRadix8SplitInverseSse42 (const float* src, float* dstRe, float* dstIm, std::int64_t a,
                                                 std::int32_t count, const float* twiddles);

//==============================================================================
/** Copies `rows` rows of `width` floats of a and b (row r at a + r stride and
    b + r stride) into buffer (16-byte aligned): per row, per group of 8 floats,
    a[0..3], b[0..3], a[4..7], b[4..7], rows after each other without gaps. A
    row takes ceil (width / 8) groups of the buffer; when width is not a
    multiple of 8 its last group copies only the floats the row has, and the
    rest of that group's buffer slots keep what they held. Nothing is copied
    for rows or width below 1. The rows need only float alignment. */
void primPackSplitRowsSse42 (const float* a, const float* b, float* buffer, std::int64_t stride, int rows, int width);
/** The inverse copy, from buffer into exactly `width` floats of each row of a
    and b. */
void primUnpackSplitRowsSse42 (float* a, float* b, const float* buffer, std::int64_t stride, int rows, int width);
