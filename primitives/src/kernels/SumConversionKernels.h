// Sums of doubles, 16-bit integers and complex values, and the scaled
// conversion of doubles to 32-bit integers: SSE2 code, the same in every block
// that holds it. A target header (see simd/Sse2Ops.h), after kernels/ScalarAccess.h.

namespace sums
{
// Every vector load is unaligned: on an aligned address it costs what the
// aligned load does, and a choice between the two made at run time may be
// compiled into the aligned one for both (see simd/LoopShape.h).

inline bool on16ByteBoundary (const void* p)
{
    return addressMod16 (p) == 0;
}

/** Lane 1 + lane 0. */
inline double laneSum (__m128d v)
{
    return _mm_cvtsd_f64 (_mm_add_sd (_mm_unpackhi_pd (v, v), v));
}

inline void sumFloat64 (const double* src, int n, double* out)
{
    __m128d a0 = _mm_setzero_pd(), a1 = a0, a2 = a0, a3 = a0;
    std::int64_t i = 0;
    std::int64_t remaining = n;
    if (n >= 1 && reinterpret_cast<std::uintptr_t> (src) % 16 == 8)
    {
        a0 = _mm_set_sd (loadScalar (src));
        i = 1;
        --remaining;
    }
    for (; remaining >= 8; remaining -= 8, i += 8)
    {
        a0 = _mm_add_pd (a0, _mm_loadu_pd (src + i));
        a1 = _mm_add_pd (a1, _mm_loadu_pd (src + i + 2));
        a2 = _mm_add_pd (a2, _mm_loadu_pd (src + i + 4));
        a3 = _mm_add_pd (a3, _mm_loadu_pd (src + i + 6));
    }
    a0 = _mm_add_pd (_mm_add_pd (a0, a1), _mm_add_pd (a2, a3));
    if (remaining >= 4)
    {
        a0 = _mm_add_pd (a0, _mm_loadu_pd (src + i));
        a0 = _mm_add_pd (a0, _mm_loadu_pd (src + i + 2));
        i += 4;
        remaining -= 4;
    }
    if (remaining >= 2)
    {
        a0 = _mm_add_pd (a0, _mm_loadu_pd (src + i));
        i += 2;
        remaining -= 2;
    }
    if (remaining == 1)
        a0 = _mm_add_sd (a0, _mm_set_sd (loadScalar (src + i)));
    storeScalar (out, laneSum (a0));
}

/** 16-bit integer sums keep 32-bit lanes for this many values, then fold them
    into the double sum: no lane can overflow within a block. */
constexpr std::int64_t int16Block = 65536;

inline __m128i loadEightWords (const std::int16_t* p)
{
    return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
}

/** The four 32-bit lanes of two accumulators folded to two (lanes 0 + 2 and
    1 + 3), converted to double. */
inline __m128d foldedToDoubles (__m128i first, __m128i second)
{
    const __m128i four = _mm_add_epi32 (first, second);
    return _mm_cvtepi32_pd (_mm_add_epi32 (four, _mm_unpackhi_epi64 (four, four)));
}

/** The sums of `count` values in 32-bit lanes: steps of 32 (pairs summed by a
    multiply-add with ones), then 16, 8, 4, 2 and 1. */
inline __m128d sumInt16Run (const std::int16_t* src, std::int64_t count)
{
    const __m128i ones = _mm_set1_epi16 (1);
    __m128i first = _mm_setzero_si128(), second = first;
    std::int64_t i = 0;
    for (; count - i >= 32; i += 32)
    {
        first = _mm_add_epi32 (first, _mm_madd_epi16 (loadEightWords (src + i), ones));
        second = _mm_add_epi32 (second, _mm_madd_epi16 (loadEightWords (src + i + 8), ones));
        first = _mm_add_epi32 (first, _mm_madd_epi16 (loadEightWords (src + i + 16), ones));
        second = _mm_add_epi32 (second, _mm_madd_epi16 (loadEightWords (src + i + 24), ones));
    }
    if (count - i >= 16)
    {
        first = _mm_add_epi32 (first, _mm_madd_epi16 (loadEightWords (src + i), ones));
        second = _mm_add_epi32 (second, _mm_madd_epi16 (loadEightWords (src + i + 8), ones));
        i += 16;
    }
    if (count - i >= 8)
    {
        first = _mm_add_epi32 (first, _mm_madd_epi16 (loadEightWords (src + i), ones));
        i += 8;
    }
    if (count - i >= 4)
    {
        first = _mm_add_epi32 (first, _mm_madd_epi16 (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (src + i)), ones));
        i += 4;
    }
    if (count - i >= 2)
    {
        first = _mm_add_epi32 (first, _mm_madd_epi16 (_mm_cvtsi32_si128 (loadScalar (reinterpret_cast<const std::int32_t*> (src + i))), ones));
        i += 2;
    }
    if (count - i == 1)
        first = _mm_add_epi32 (first, _mm_cvtsi32_si128 (loadScalar (src + i)));
    return foldedToDoubles (first, second);
}

inline void sumInt16 (const std::int16_t* src, double* out, int n)
{
    std::int32_t peeled = 0;
    std::int64_t i = 0;
    for (; i < n && reinterpret_cast<std::uintptr_t> (src + i) % 16 > 1; ++i)
        peeled += loadScalar (src + i);
    if (i >= n)
    {
        storeScalar (out, static_cast<double> (peeled));
        return;
    }
    __m128d total = _mm_set_sd (static_cast<double> (peeled));
    for (; n - i >= int16Block; i += int16Block)
        total = _mm_add_pd (total, sumInt16Run (src + i, int16Block));
    total = _mm_add_pd (total, sumInt16Run (src + i, n - i));
    storeScalar (out, laneSum (total));
}

/** Pairwise sums of four interleaved 16-bit values per 64-bit half, reordered
    to (re, re, im, im) first: 32-bit lanes (re, im, re, im). */
inline __m128i complexPairSums (__m128i values)
{
    constexpr int reRe = _MM_SHUFFLE (3, 1, 2, 0);
    const __m128i regrouped = _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (values, reRe), reRe);
    return _mm_madd_epi16 (regrouped, _mm_set1_epi16 (1));
}

/** The (re, im) sums of `count` values in 32-bit lanes: steps of 16, then 8, 4,
    2 and 1. */
inline __m128d sumInt16ComplexRun (const std::int16_t* src, std::int64_t count)
{
    __m128i first = _mm_setzero_si128(), second = first;
    std::int64_t k = 0;
    for (; count - k >= 16; k += 16)
    {
        first = _mm_add_epi32 (first, complexPairSums (loadEightWords (src + 2 * k)));
        second = _mm_add_epi32 (second, complexPairSums (loadEightWords (src + 2 * k + 8)));
        first = _mm_add_epi32 (first, complexPairSums (loadEightWords (src + 2 * k + 16)));
        second = _mm_add_epi32 (second, complexPairSums (loadEightWords (src + 2 * k + 24)));
    }
    if (count - k >= 8)
    {
        first = _mm_add_epi32 (first, complexPairSums (loadEightWords (src + 2 * k)));
        second = _mm_add_epi32 (second, complexPairSums (loadEightWords (src + 2 * k + 8)));
        k += 8;
    }
    if (count - k >= 4)
    {
        first = _mm_add_epi32 (first, complexPairSums (loadEightWords (src + 2 * k)));
        k += 4;
    }
    if (count - k >= 2)
    {
        first = _mm_add_epi32 (first, complexPairSums (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (src + 2 * k))));
        k += 2;
    }
    if (count - k == 1)
    {
        const __m128i one = _mm_setr_epi32 (loadScalar (src + 2 * k), loadScalar (src + 2 * k + 1), 0, 0);
        first = _mm_add_epi32 (first, one);
    }
    return foldedToDoubles (first, second);
}

/** Lane 0 the sum of the even 16-bit words of n 32-bit units, lane 1 that of
    the odd ones. */
inline __m128d sumInt16Pairs (const std::int16_t* src, std::int64_t n)
{
    __m128d total = _mm_setzero_pd();
    std::int64_t k = 0;
    for (; k < n && ! on16ByteBoundary (src + 2 * k); ++k)
        total = _mm_add_pd (total, _mm_setr_pd (loadScalar (src + 2 * k), loadScalar (src + 2 * k + 1)));
    for (; n - k >= int16Block; k += int16Block)
        total = _mm_add_pd (total, sumInt16ComplexRun (src + 2 * k, int16Block));
    if (k < n)
        total = _mm_add_pd (total, sumInt16ComplexRun (src + 2 * k, n - k));
    return total;
}

/** A src 2 bytes past a 4-byte boundary is read shifted by one word: its
    32-bit units hold (im of value k, re of value k + 1), so that they reach
    the 16-byte boundary; the first real and the last imaginary part are added
    alone. */
inline void sumInt16Complex (const std::int16_t* src, double* out, std::int64_t n)
{
    __m128d sums;
    if (n >= 1 && reinterpret_cast<std::uintptr_t> (src) % 4 == 2)
    {
        const __m128d shifted = sumInt16Pairs (src + 1, n - 1);
        const __m128d ends = _mm_setr_pd (loadScalar (src + 2 * n - 1), loadScalar (src));
        sums = _mm_shuffle_pd (_mm_add_pd (shifted, ends), _mm_add_pd (shifted, ends), 1);
    }
    else
    {
        sums = sumInt16Pairs (src, n);
    }
    _mm_storeu_pd (out, sums);
}

inline __m128d widenedComplex (const float* p)
{
    return _mm_cvtps_pd (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p))));
}

inline void sumComplex (const float* src, std::int64_t n, double* out)
{
    __m128d c0 = _mm_setzero_pd(), c1 = c0, c2 = c0, c3 = c0;
    std::int64_t k = 0;
    if (n >= 4)
    {
        for (; n - k >= 4; k += 4)
        {
            c0 = _mm_add_pd (c0, widenedComplex (src + 2 * k));
            c1 = _mm_add_pd (c1, widenedComplex (src + 2 * k + 2));
            c2 = _mm_add_pd (c2, widenedComplex (src + 2 * k + 4));
            c3 = _mm_add_pd (c3, widenedComplex (src + 2 * k + 6));
        }
        c0 = _mm_add_pd (c0, c2);
        c1 = _mm_add_pd (c1, c3);
    }
    if (n - k >= 2)
    {
        c0 = _mm_add_pd (c0, widenedComplex (src + 2 * k));
        c1 = _mm_add_pd (c1, widenedComplex (src + 2 * k + 2));
        k += 2;
    }
    if (n - k == 1)
        c0 = _mm_add_pd (c0, widenedComplex (src + 2 * k));
    _mm_storeu_pd (out, _mm_add_pd (c0, c1));
}

//==============================================================================

/** 2^-k as a double built from its exponent field, for k in -1023 .. 1022. */
inline __m128d scaleOf (std::int64_t k)
{
    return _mm_castsi128_pd (_mm_set1_epi64x ((1023 - k) << 52));
}

/** The scaled values clamped to the int32 range; minpd and maxpd return their
    second operand when a lane is NaN, so a NaN ends at the lower bound.

    One factor 2^-sf exists only for sf in -1023 .. 1022; beyond, a
    factor of +0 or +infinity lost the values near the ends of the double range
    (1.5 2^1023 at sf 1023 gave 0, not 2) and turned 0 into NaN (-2^31) and
    every tiny value into the saturated one from sf -1024 down. The scale is
    therefore two such factors, sf held to the range for the first and the
    rest (held again) for the second. The first product is exact, or overflows
    where the true value saturates too, or is inexact only below 2^-1022 where
    the result is 0 anyway; the second rounds once. So every sf gives x 2^-sf
    rounded and saturated. Inside the range the second factor is 1 and
    the result that of the one factor. Beyond -2046 every non-zero value
    saturates, beyond 2044 every value rounds to 0, as at those ends. */
inline __m128d scaledAndClamped (__m128d x, int sf)
{
    const std::int64_t first = std::clamp<std::int64_t> (sf, -1023, 1022);
    const std::int64_t rest = std::clamp<std::int64_t> (sf - first, -1023, 1022);
    const __m128d y = _mm_mul_pd (_mm_mul_pd (scaleOf (first), x), scaleOf (rest));
    const __m128d belowTop = _mm_min_pd (_mm_set1_pd (2147483647.0), y);
    return _mm_max_pd (belowTop, _mm_set1_pd (-2147483648.0));
}

inline std::int32_t convertScaled (const double* x, int sf)
{
    return _mm_cvtsd_si32 (scaledAndClamped (_mm_set_sd (loadScalar (x)), sf));
}

inline void convertComplexScaled (const double* x, std::int32_t* dst, int sf)
{
    _mm_storel_epi64 (reinterpret_cast<__m128i*> (dst), _mm_cvtpd_epi32 (scaledAndClamped (_mm_loadu_pd (x), sf)));
}
} // namespace sums
