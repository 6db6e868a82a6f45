// The magnitude kernels for integer, split and double complex data, written once
// over a 128-bit operations struct. Every block runs the same arithmetic; the
// blocks differ only in how their loops read a source that is not 16-byte
// aligned (UnalignedLoad). A target header (see simd/Sse2Ops.h): needs
// <immintrin.h>, <cfloat>, <cmath>, <cstdint>, <cstring>, <type_traits> and
// <utility>.

namespace magnitudeKernels
{
/** How a loop reads a source that is not 16-byte aligned: movdqu, or lddqu
    (SSE3), which the processors of its time serve without the cost of a
    cache-line split. */
enum class UnalignedLoad
{
    Ordinary,
    LineSplitTolerant,
};

/** The load a loop copy uses for one source. */
enum class LoadKind
{
    Aligned,
    Unaligned,
    LineSplit,
};

template <LoadKind kind>
inline __m128i load16 (const void* p)
{
    if constexpr (kind == LoadKind::Aligned)
        return _mm_load_si128 (static_cast<const __m128i*> (p));
    else if constexpr (kind == LoadKind::Unaligned)
        return _mm_loadu_si128 (static_cast<const __m128i*> (p));
    else
        return _mm_lddqu_si128 (static_cast<const __m128i*> (p));
}

// The load kinds as types, for the loop copies (generic lambdas) that take them.
using Aligned = std::integral_constant<LoadKind, LoadKind::Aligned>;
using Unaligned = std::integral_constant<LoadKind, LoadKind::Unaligned>;

template <bool aligned>
inline void store16 (void* p, __m128i v)
{
    if constexpr (aligned)
        _mm_store_si128 (static_cast<__m128i*> (p), v);
    else
        _mm_storeu_si128 (static_cast<__m128i*> (p), v);
}

/** The load kind of a source off its boundary, in a block whose unaligned loads are `unaligned`. */
template <UnalignedLoad unaligned>
constexpr LoadKind unalignedKind()
{
    return unaligned == UnalignedLoad::LineSplitTolerant ? LoadKind::LineSplit : LoadKind::Unaligned;
}

inline std::uintptr_t addressOf (const void* p)
{
    return reinterpret_cast<std::uintptr_t> (p);
}

/** The head of a loop: one (i) for each value while the address of
    walked + stride i has a bit of mask set. False when no value is left for
    the loop. The count is asked before the first value, so that a count below
    1 touches nothing. */
template <class Element, class One>
inline bool peelWhile (const Element* walked, int stride, std::uintptr_t mask, int& i, int n, One&& one)
{
    for (; i < n && (addressOf (walked + stride * i) & mask) != 0; ++i)
        one (i);
    return i < n;
}

// Small loads and stores at any address (arrays may start on any byte).
inline __m128i loadBytes2 (const void* p)
{
    std::uint16_t value;
    std::memcpy (&value, p, sizeof value);
    return _mm_cvtsi32_si128 (value);
}
inline __m128i loadBytes4 (const void* p)
{
    std::int32_t value;
    std::memcpy (&value, p, sizeof value);
    return _mm_cvtsi32_si128 (value);
}
inline __m128i loadBytes8 (const void* p)
{
    return _mm_loadl_epi64 (static_cast<const __m128i*> (p));
}
inline void storeBytes2 (void* p, __m128i v)
{
    const auto value = static_cast<std::uint16_t> (_mm_cvtsi128_si32 (v));
    std::memcpy (p, &value, sizeof value);
}
inline void storeBytes4 (void* p, __m128i v)
{
    const std::int32_t value = _mm_cvtsi128_si32 (v);
    std::memcpy (p, &value, sizeof value);
}
inline void storeBytes8 (void* p, __m128i v)
{
    _mm_storel_epi64 (static_cast<__m128i*> (p), v);
}

//==============================================================================
// The Newton estimate shared by the single-precision members.

/** About 2c sqrt (s): y is the reciprocal-square-root estimate of `estimated`
    (s itself, or a non-zero substitute where s is zero, so that no infinity
    enters), t = s y, u = y t, and the result t ((3 - u) c), each operation
    rounded on its own. A zero s gives +0 whatever the substitute. */
template <class Ops>
inline typename Ops::Vec newtonEstimate (typename Ops::Vec s, typename Ops::Vec estimated, typename Ops::Vec factor)
{
    const auto y = Ops::rsqrt (estimated);
    const auto t = Ops::mul (s, y);
    const auto u = Ops::mul (y, t);
    return Ops::mul (t, Ops::mul (Ops::sub (Ops::set1 (3.0f), u), factor));
}

/** Where s is zero, substitute in its place (the value handed to the estimate). */
template <class Ops>
inline typename Ops::Vec zeroReplaced (typename Ops::Vec s, float substitute)
{
    return Ops::blend (Ops::equal (s, Ops::zero()), s, Ops::set1 (substitute));
}

//==============================================================================
// 16-bit magnitudes with a scale factor k: round-half-even (sqrt (s) 2^-k),
// capped at 32767, from the estimate and one exact integer check.

enum class ScaleSign
{
    Zero,
    Positive,
    Negative,
};

/** The per-call constants of the 16-bit scaled kernels. */
struct Int16Scale
{
    __m128 factor; ///< c = 0.5 2^-k, formed by halving or doubling 0.5 |k| times
    __m128i bias;  ///< k > 0: 4^(k - 1), which moves the check to the midpoint r + 1/2
    __m128i shift; ///< 2 |k|, as the count of the register shifts
};

/** The constants for any scale factor. From -15 down every non-zero value
    saturates and from 17 up every value rounds to 0, so k is held to
    -15 .. 17 first: the results stay, and the estimate stays inside the 32-bit
    conversion and the shifts inside their types. At 16 and 17 the estimate is
    below 1, so r = 0 and the check is s - b > 0 (the shifted terms are 0):
    b = 2^30 at 16 (1 exactly for s > 2^30, the wrapped 2^31 included); at 17
    no sum may pass, and b = -2^31 turns s - b into at most 0 for every s from
    -2^31 (the wrapped value) to 2^31 - 1. */
inline Int16Scale int16ScaleFor (int scaleFactor)
{
    const int k = std::clamp (scaleFactor, -15, 17);
    float factor = 0.5f;
    for (int j = 0; j < k; ++j)
        factor *= 0.5f;
    for (int j = 0; j > k; --j)
        factor *= 2.0f;
    const int shift = 2 * (k < 0 ? -k : k);
    std::int32_t bias = 0;
    if (k == 17)
        bias = INT32_MIN;
    else if (k > 0)
        bias = std::int32_t { 1 } << (shift - 2);
    return { _mm_set1_ps (factor), _mm_set1_epi32 (bias), _mm_cvtsi32_si128 (shift) };
}

/** s = re^2 + im^2 of four (re, im) pairs, exact in 32-bit lanes except for
    (-32768, -32768), whose 2^31 wraps to -2^31. */
inline __m128i sumOfSquares (__m128i pairs)
{
    return _mm_madd_epi16 (pairs, pairs);
}

/** Whether a lane of a or b holds s <= 0: a zero value or the wrapped one. */
inline bool anyNotPositive (__m128i a, __m128i b)
{
    const __m128i one = _mm_set1_epi32 (1);
    return _mm_movemask_epi8 (_mm_or_si128 (_mm_cmpgt_epi32 (one, a), _mm_cmpgt_epi32 (one, b))) != 0;
}

/** f = float (s); in a guarded group |float (s)|, which restores 2^31 for the
    wrapped value, with `substitute` in the estimate where f is zero. */
template <class Ops, bool guarded>
inline __m128 int16Estimate (__m128i s, __m128 factor, float substitute)
{
    __m128 f = _mm_cvtepi32_ps (s);
    if constexpr (guarded)
    {
        f = Ops::abs (f);
        return newtonEstimate<Ops> (f, zeroReplaced<Ops> (f, substitute), factor);
    }
    else
    {
        return newtonEstimate<Ops> (f, f, factor);
    }
}

/** The squares of 32-bit lanes that hold 0 .. 32767. */
inline __m128i squareSmall (__m128i v)
{
    return _mm_madd_epi16 (v, v);
}

/** Eight results from the sums and estimates of two groups of four: r, the
    estimate truncated, then the one exact increment, in wrapping 32-bit
    arithmetic, that turns the truncation into the rounded value. */
template <ScaleSign sign>
inline __m128i int16Rounded (__m128i s0, __m128 estimate0, __m128i s1, __m128 estimate1, const Int16Scale& scale)
{
    const __m128i r0 = _mm_cvttps_epi32 (estimate0);
    const __m128i r1 = _mm_cvttps_epi32 (estimate1);
    const __m128i q = _mm_packs_epi32 (r0, r1);
    __m128i raise;
    if constexpr (sign == ScaleSign::Zero)
    {
        // sqrt (s) >= q + 1/2 exactly when s - q > q^2.
        const __m128i q0 = _mm_unpacklo_epi16 (q, _mm_setzero_si128());
        const __m128i q1 = _mm_unpackhi_epi16 (q, _mm_setzero_si128());
        raise = _mm_packs_epi32 (_mm_cmpgt_epi32 (_mm_sub_epi32 (s0, q0), squareSmall (q0)),
                                 _mm_cmpgt_epi32 (_mm_sub_epi32 (s1, q1), squareSmall (q1)));
    }
    else if constexpr (sign == ScaleSign::Positive)
    {
        // s > (r + 1/2)^2 4^k, or equal to it with r odd (ties to even):
        // s - b - r 4^k + (r & 1) > r^2 4^k, r below 32768 for k >= 1.
        const __m128i one = _mm_set1_epi32 (1);
        const auto exceeds = [&] (__m128i s, __m128i r) {
            const __m128i left = _mm_add_epi32 (_mm_sub_epi32 (_mm_sub_epi32 (s, scale.bias), _mm_sll_epi32 (r, scale.shift)),
                                                _mm_and_si128 (r, one));
            return _mm_cmpgt_epi32 (left, _mm_sll_epi32 (squareSmall (r), scale.shift));
        };
        raise = _mm_packs_epi32 (exceeds (s0, r0), exceeds (s1, r1));
    }
    else
    {
        // s 4^|k| >= q^2 + q + 1: d = s 4^|k| - q^2, saturated to 16 bits, above q.
        const __m128i q0 = _mm_unpacklo_epi16 (q, _mm_setzero_si128());
        const __m128i q1 = _mm_unpackhi_epi16 (q, _mm_setzero_si128());
        const __m128i d = _mm_packs_epi32 (_mm_sub_epi32 (_mm_sll_epi32 (s0, scale.shift), squareSmall (q0)),
                                           _mm_sub_epi32 (_mm_sll_epi32 (s1, scale.shift), squareSmall (q1)));
        raise = _mm_cmpgt_epi16 (d, q);
    }
    return _mm_subs_epi16 (q, raise); // + 1 where raised, 32767 staying 32767
}

/** The four-lane step: four (re, im) pairs to four results in the low half. */
template <class Ops, ScaleSign sign>
inline __m128i int16ScaledStep (__m128i pairs, const Int16Scale& scale)
{
    const __m128i s = sumOfSquares (pairs);
    const __m128 estimate = anyNotPositive (s, s) ? int16Estimate<Ops, true> (s, scale.factor, 3.0f)
                                                  : int16Estimate<Ops, false> (s, scale.factor, 3.0f);
    return int16Rounded<sign> (s, estimate, s, estimate, scale);
}

/** Eight results from two vectors of four pairs, the guard taken over all eight lanes. */
template <class Ops, ScaleSign sign>
inline __m128i int16ScaledEight (__m128i pairs0, __m128i pairs1, const Int16Scale& scale)
{
    const __m128i s0 = sumOfSquares (pairs0);
    const __m128i s1 = sumOfSquares (pairs1);
    if (anyNotPositive (s0, s1))
        return int16Rounded<sign> (s0, int16Estimate<Ops, true> (s0, scale.factor, 3.0f), s1,
                                   int16Estimate<Ops, true> (s1, scale.factor, 3.0f), scale);
    return int16Rounded<sign> (s0, int16Estimate<Ops, false> (s0, scale.factor, 3.0f), s1,
                               int16Estimate<Ops, false> (s1, scale.factor, 3.0f), scale);
}

/** A single pair in all four lanes, or two pairs repeated in the upper lanes. */
inline __m128i broadcastPair (__m128i pair)
{
    return _mm_shuffle_epi32 (pair, _MM_SHUFFLE (0, 0, 0, 0));
}
inline __m128i repeatTwoPairs (__m128i pairs)
{
    return _mm_unpacklo_epi64 (pairs, pairs);
}

template <class Ops, ScaleSign sign>
void int16ComplexScaledBySign (const std::int16_t* src, std::int16_t* dst, int n, const Int16Scale& scale)
{
    // One value at a time while bit 2 or 3 of the source address is set; a
    // source that is not 4-byte aligned stays unaligned and the loop copes.
    int i = 0;
    const auto one = [&] (int at) {
        storeBytes2 (dst + at, int16ScaledStep<Ops, sign> (broadcastPair (loadBytes4 (src + 2 * at)), scale));
    };
    if (! peelWhile (src, 2, 12, i, n, one))
        return;

    const auto loop = [&] (auto sourceKind, auto alignedStore) {
        constexpr LoadKind kind = decltype (sourceKind)::value;
        constexpr bool aligned = decltype (alignedStore)::value;
        for (; n - i >= 8; i += 8)
        {
            const __m128i pairs0 = load16<kind> (src + 2 * i);
            const __m128i pairs1 = load16<kind> (src + 2 * i + 8);
            store16<aligned> (dst + i, int16ScaledEight<Ops, sign> (pairs0, pairs1, scale));
        }
    };
    if ((addressOf (src + 2 * i) & 15) != 0)
        loop (Unaligned(), std::false_type());
    else if ((addressOf (dst + i) & 15) != 0)
        loop (Aligned(), std::false_type());
    else
        loop (Aligned(), std::true_type());

    if (n - i >= 4)
    {
        storeBytes8 (dst + i, int16ScaledStep<Ops, sign> (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + 2 * i)), scale));
        i += 4;
    }
    if (n - i >= 2)
    {
        storeBytes4 (dst + i, int16ScaledStep<Ops, sign> (repeatTwoPairs (loadBytes8 (src + 2 * i)), scale));
        i += 2;
    }
    if (n - i == 1)
        one (i);
}

/** Interleaved 16-bit pairs to 16-bit magnitudes scaled by 2^-scaleFactor (any). */
template <class Ops>
void int16ComplexScaled (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor)
{
    const Int16Scale scale = int16ScaleFor (scaleFactor);
    if (scaleFactor == 0)
        int16ComplexScaledBySign<Ops, ScaleSign::Zero> (src, dst, n, scale);
    else if (scaleFactor > 0)
        int16ComplexScaledBySign<Ops, ScaleSign::Positive> (src, dst, n, scale);
    else
        int16ComplexScaledBySign<Ops, ScaleSign::Negative> (src, dst, n, scale);
}

template <class Ops, ScaleSign sign>
void int16SplitScaledBySign (const std::int16_t* first, const std::int16_t* second, std::int16_t* dst, int n,
                             const Int16Scale& scale)
{
    // The magnitude is symmetric in the two arrays: either may be the first.
    const auto pairOf = [&] (int at) { return _mm_unpacklo_epi16 (loadBytes2 (first + at), loadBytes2 (second + at)); };

    int i = 0;
    const auto one = [&] (int at) { storeBytes2 (dst + at, int16ScaledStep<Ops, sign> (broadcastPair (pairOf (at)), scale)); };
    if (! peelWhile (first, 1, 14, i, n, one))
        return;

    const auto loop = [&] (auto firstKind, auto secondKind, auto alignedStore) {
        constexpr LoadKind kind1 = decltype (firstKind)::value;
        constexpr LoadKind kind2 = decltype (secondKind)::value;
        constexpr bool aligned = decltype (alignedStore)::value;
        for (; n - i >= 8; i += 8)
        {
            const __m128i a = load16<kind1> (first + i);
            const __m128i b = load16<kind2> (second + i);
            store16<aligned> (dst + i, int16ScaledEight<Ops, sign> (_mm_unpacklo_epi16 (a, b), _mm_unpackhi_epi16 (a, b), scale));
        }
    };
    if ((addressOf (first + i) & 15) != 0)
        loop (Unaligned(), Unaligned(), std::false_type());
    else if ((addressOf (second + i) & 15) != 0)
        loop (Aligned(), Unaligned(), std::false_type());
    else if ((addressOf (dst + i) & 15) != 0)
        loop (Aligned(), Aligned(), std::false_type());
    else
        loop (Aligned(), Aligned(), std::true_type());

    if (n - i >= 4)
    {
        const __m128i pairs = _mm_unpacklo_epi16 (loadBytes8 (first + i), loadBytes8 (second + i));
        storeBytes8 (dst + i, int16ScaledStep<Ops, sign> (pairs, scale));
        i += 4;
    }
    if (n - i >= 2)
    {
        const __m128i pairs = _mm_unpacklo_epi16 (loadBytes4 (first + i), loadBytes4 (second + i));
        storeBytes4 (dst + i, int16ScaledStep<Ops, sign> (repeatTwoPairs (pairs), scale));
        i += 2;
    }
    if (n - i == 1)
        one (i);
}

/** Split 16-bit arrays to 16-bit magnitudes scaled by 2^-scaleFactor (any).
    The arrays are exchanged when srcRe is not 4-byte aligned. */
template <class Ops>
void int16SplitScaled (const std::int16_t* srcRe, const std::int16_t* srcIm, std::int16_t* dst, int n, int scaleFactor)
{
    if ((addressOf (srcRe) & 3) != 0)
        std::swap (srcRe, srcIm);
    const Int16Scale scale = int16ScaleFor (scaleFactor);
    if (scaleFactor == 0)
        int16SplitScaledBySign<Ops, ScaleSign::Zero> (srcRe, srcIm, dst, n, scale);
    else if (scaleFactor > 0)
        int16SplitScaledBySign<Ops, ScaleSign::Positive> (srcRe, srcIm, dst, n, scale);
    else
        int16SplitScaledBySign<Ops, ScaleSign::Negative> (srcRe, srcIm, dst, n, scale);
}

//==============================================================================
// 16-bit pairs to float magnitudes: the Newton estimate with c = 0.5.

/** Four magnitudes; guarded: |float (s)| and the substitute 0.5 where it is zero. */
template <class Ops, bool guarded>
inline __m128 int16ToFloatFour (__m128i pairs)
{
    return int16Estimate<Ops, guarded> (sumOfSquares (pairs), _mm_set1_ps (0.5f), 0.5f);
}

/** One value in scalar form: +0 for a zero value, else the estimate. */
template <class Ops>
inline float int16ToFloatOne (const std::int16_t* pair)
{
    const __m128i value = loadBytes4 (pair);
    if (_mm_cvtsi128_si32 (value) == 0)
        return 0.0f;
    return _mm_cvtss_f32 (int16ToFloatFour<Ops, true> (broadcastPair (value)));
}

template <class Ops, UnalignedLoad unaligned>
void int16ComplexToFloat (const std::int16_t* src, float* dst, int n)
{
    int i = 0;
    const auto one = [&] (int at) { Ops::storeOne (dst + at, int16ToFloatOne<Ops> (src + 2 * at)); };
    if (! peelWhile (dst, 1, 12, i, n, one))
        return;

    const auto loop = [&] (auto sourceKind, auto alignedStore) {
        constexpr LoadKind kind = decltype (sourceKind)::value;
        constexpr bool aligned = decltype (alignedStore)::value;
        for (; n - i >= 8; i += 8)
        {
            const __m128i pairs0 = load16<kind> (src + 2 * i);
            const __m128i pairs1 = load16<kind> (src + 2 * i + 8);
            __m128 low, high;
            if (anyNotPositive (sumOfSquares (pairs0), sumOfSquares (pairs1)))
            {
                low = int16ToFloatFour<Ops, true> (pairs0);
                high = int16ToFloatFour<Ops, true> (pairs1);
            }
            else
            {
                low = int16ToFloatFour<Ops, false> (pairs0);
                high = int16ToFloatFour<Ops, false> (pairs1);
            }
            store16<aligned> (dst + i, _mm_castps_si128 (low));
            store16<aligned> (dst + i + 4, _mm_castps_si128 (high));
        }
    };
    using SplitTolerant = std::integral_constant<LoadKind, unalignedKind<unaligned>()>;
    if ((addressOf (dst + i) & 15) != 0)
        loop (Unaligned(), std::false_type());
    else if ((addressOf (src + 2 * i) & 15) != 0)
        loop (SplitTolerant(), std::true_type());
    else
        loop (Aligned(), std::true_type());

    if (n - i >= 4)
    {
        const __m128 four = int16ToFloatFour<Ops, true> (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + 2 * i)));
        store16<false> (dst + i, _mm_castps_si128 (four));
        i += 4;
    }
    if (n - i >= 2)
    {
        const __m128 two = int16ToFloatFour<Ops, true> (repeatTwoPairs (loadBytes8 (src + 2 * i)));
        storeBytes8 (dst + i, _mm_castps_si128 (two));
        i += 2;
    }
    if (n - i == 1)
        one (i);
}

//==============================================================================
// Interleaved 32-bit pairs to 32-bit magnitudes scaled by 2^-scaleFactor, in
// double precision under round-to-nearest.

/** Two magnitudes from four 32-bit integers (re0, im0, re1, im1), in the low half. */
template <int sign>
inline __m128i int32ScaledTwo (__m128i values, __m128d factor)
{
    const __m128i reFirst = _mm_shuffle_epi32 (values, _MM_SHUFFLE (3, 1, 2, 0));
    const __m128d re = _mm_cvtepi32_pd (reFirst);
    const __m128d im = _mm_cvtepi32_pd (_mm_unpackhi_epi64 (reFirst, reFirst));
    __m128d v = _mm_sqrt_pd (_mm_add_pd (_mm_mul_pd (re, re), _mm_mul_pd (im, im)));
    if constexpr (sign != 0)
        v = _mm_mul_pd (v, factor);
    // Above 2^31 only for k <= 0: the largest magnitude, about 3.04e9, halved stays below.
    if constexpr (sign <= 0)
        v = _mm_min_pd (v, _mm_set1_pd (2147483647.0));
    return _mm_cvtpd_epi32 (v);
}

template <int sign>
void int32ComplexScaledBySign (const std::int32_t* src, std::int32_t* dst, int n, __m128d factor)
{
    int i = 0;
    for (; n - i >= 2; i += 2)
        storeBytes8 (dst + i, int32ScaledTwo<sign> (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + 2 * i)), factor));
    if (i < n)
        storeBytes4 (dst + i, int32ScaledTwo<sign> (loadBytes8 (src + 2 * i), factor));
}

inline void int32ComplexScaled (const std::int32_t* src, std::int32_t* dst, int n, int scaleFactor)
{
    constexpr unsigned rounding = 0x6000;
    const unsigned saved = _mm_getcsr();
    if ((saved & rounding) != 0)
        _mm_setcsr (saved & ~rounding);

    // 2^-k from its exponent field, exact for -1023 <= k <= 1022. Beyond, the
    // field would overflow into the sign; the results do not change there
    // (every magnitude, at most about 2^31.5, rounds to 0 from k = 33 up and
    // every non-zero one saturates from k = -31 down), so k is held to that range.
    const int k = std::clamp (scaleFactor, -1023, 1022);
    const std::uint64_t bits = static_cast<std::uint64_t> (1023 - k) << 52;
    double factor;
    std::memcpy (&factor, &bits, sizeof factor);
    const __m128d factors = _mm_set1_pd (factor);
    if (k == 0)
        int32ComplexScaledBySign<0> (src, dst, n, factors);
    else if (k > 0)
        int32ComplexScaledBySign<1> (src, dst, n, factors);
    else
        int32ComplexScaledBySign<-1> (src, dst, n, factors);

    // The caller's rounding back; flags raised during the call stay raised.
    if ((saved & rounding) != 0)
        _mm_setcsr (_mm_getcsr() | (saved & rounding));
}

//==============================================================================
// Split float arrays to float magnitudes: the Newton estimate with c = 0.5.
//
// Decision: the estimate has no square root to give for a sum of squares below
// the smallest normal float (the estimate takes it as zero and the result is
// -infinity) or for an infinite sum (the result is NaN). Such lanes take the
// correctly rounded square root of the sum instead, as the double kernels do:
// a zero sum still gives +0, an overflowing one +infinity, a subnormal one its
// root. NaN stays NaN.

/** Lanes whose sum of squares is below FLT_MIN (zero included) or infinite. */
template <class Ops>
inline typename Ops::Vec splitFloatSpecial (typename Ops::Vec s)
{
    return Ops::bitOr (Ops::lessThan (s, Ops::set1 (FLT_MIN)), Ops::equal (s, Ops::set1 (INFINITY)));
}

template <class Ops>
inline typename Ops::Vec squareSum (typename Ops::Vec re, typename Ops::Vec im)
{
    return Ops::add (Ops::mul (re, re), Ops::mul (im, im));
}

/** The eight-lane step: eight real and eight imaginary parts to eight magnitudes. */
template <class Ops>
inline void splitFloatStep (__m128 re0, __m128 re1, __m128 im0, __m128 im1, __m128& out0, __m128& out1)
{
    const __m128 s0 = squareSum<Ops> (re0, im0);
    const __m128 s1 = squareSum<Ops> (re1, im1);
    const __m128 half = Ops::set1 (0.5f);
    out0 = newtonEstimate<Ops> (s0, s0, half);
    out1 = newtonEstimate<Ops> (s1, s1, half);
    const __m128 special0 = splitFloatSpecial<Ops> (s0);
    const __m128 special1 = splitFloatSpecial<Ops> (s1);
    if (Ops::movemask (Ops::bitOr (special0, special1)) != 0)
    {
        out0 = Ops::blend (special0, out0, Ops::sqrt (s0));
        out1 = Ops::blend (special1, out1, Ops::sqrt (s1));
    }
}

template <class Ops>
inline float splitFloatOne (float re, float im)
{
    const float reSquared = re * re;
    const float imSquared = im * im;
    const float s = reSquared + imSquared;
    if (! (s >= FLT_MIN && s < INFINITY))
        return Ops::sqrtOne (s); // +0 for zero, NaN stays NaN
    const __m128 all = Ops::set1 (s);
    return Ops::low (newtonEstimate<Ops> (all, all, Ops::set1 (0.5f)));
}

template <LoadKind kind>
inline __m128 loadFloats (const float* p)
{
    return _mm_castsi128_ps (load16<kind> (p));
}

/** How aligned a source at p is: 2 on 16 bytes (aligned loads), 1 on 8
    (ordinary unaligned loads), else 0 (the block's unaligned load). */
inline int alignmentRank (const float* p)
{
    if ((addressOf (p) & 15) == 0)
        return 2;
    return (addressOf (p) & 7) == 0 ? 1 : 0;
}

template <class Ops, UnalignedLoad unaligned>
void splitFloat (const float* first, const float* second, float* dst, int n)
{
    int i = 0;
    const auto one = [&] (int at) { Ops::storeOne (dst + at, splitFloatOne<Ops> (Ops::loadOne (first + at), Ops::loadOne (second + at))); };
    if (! peelWhile (dst, 1, 12, i, n, one))
        return;

    const auto loop = [&] (const float* a, const float* b, auto firstKind, auto secondKind, auto alignedStore) {
        constexpr LoadKind kind1 = decltype (firstKind)::value;
        constexpr LoadKind kind2 = decltype (secondKind)::value;
        constexpr bool aligned = decltype (alignedStore)::value;
        for (; n - i >= 8; i += 8)
        {
            __m128 out0, out1;
            splitFloatStep<Ops> (loadFloats<kind1> (a + i), loadFloats<kind1> (a + i + 4), loadFloats<kind2> (b + i),
                                 loadFloats<kind2> (b + i + 4), out0, out1);
            store16<aligned> (dst + i, _mm_castps_si128 (out0));
            store16<aligned> (dst + i + 4, _mm_castps_si128 (out1));
        }
    };
    using SplitTolerant = std::integral_constant<LoadKind, unalignedKind<unaligned>()>;
    if ((addressOf (dst + i) & 15) != 0)
    {
        loop (first, second, Unaligned(), Unaligned(), std::false_type());
    }
    else
    {
        // The more aligned source leads, so each pairing of load kinds has one loop.
        const float* a = first;
        const float* b = second;
        if (alignmentRank (b + i) > alignmentRank (a + i))
            std::swap (a, b);
        const int rankA = alignmentRank (a + i);
        const int rankB = alignmentRank (b + i);
        if (rankA == 2 && rankB == 2)
            loop (a, b, Aligned(), Aligned(), std::true_type());
        else if (rankA == 2 && rankB == 1)
            loop (a, b, Aligned(), Unaligned(), std::true_type());
        else if (rankA == 2)
            loop (a, b, Aligned(), SplitTolerant(), std::true_type());
        else if (rankA == 1 && rankB == 1)
            loop (a, b, Unaligned(), Unaligned(), std::true_type());
        else if (rankA == 1)
            loop (a, b, Unaligned(), SplitTolerant(), std::true_type());
        else
            loop (a, b, SplitTolerant(), SplitTolerant(), std::true_type());
    }

    // The tails fill the spare lanes with copies of their values and store only their own results.
    if (n - i >= 4)
    {
        const __m128 re = Ops::loadu (first + i);
        const __m128 im = Ops::loadu (second + i);
        __m128 out0, out1;
        splitFloatStep<Ops> (re, re, im, im, out0, out1);
        Ops::storeu (dst + i, out0);
        i += 4;
    }
    if (n - i >= 2)
    {
        const __m128 re = Ops::loadPair (first + i);
        const __m128 im = Ops::loadPair (second + i);
        const __m128 reTwice = Ops::lowPairs (re, re);
        const __m128 imTwice = Ops::lowPairs (im, im);
        __m128 out0, out1;
        splitFloatStep<Ops> (reTwice, reTwice, imTwice, imTwice, out0, out1);
        Ops::storePair (dst + i, out0);
        i += 2;
    }
    if (n - i == 1)
    {
        const __m128 re = Ops::set1 (Ops::loadOne (first + i));
        const __m128 im = Ops::set1 (Ops::loadOne (second + i));
        __m128 out0, out1;
        splitFloatStep<Ops> (re, re, im, im, out0, out1);
        Ops::storeOne (dst + i, Ops::low (out0));
    }
}

//==============================================================================
// Double magnitudes: sqrt (re re + im im), every operation an IEEE double
// operation rounded to nearest, no fused multiply-add, no guard against
// overflow or underflow of the squares.

inline __m128d loadDouble (const double* p)
{
    return _mm_castsi128_pd (loadBytes8 (p));
}

inline __m128d magnitudesOfDoubles (__m128d re, __m128d im)
{
    return _mm_sqrt_pd (_mm_add_pd (_mm_mul_pd (re, re), _mm_mul_pd (im, im)));
}

inline void storeTwoDoubles (double* p, __m128d v)
{
    storeBytes8 (p, _mm_castpd_si128 (v));
    storeBytes8 (p + 1, _mm_castpd_si128 (_mm_unpackhi_pd (v, v)));
}

inline void complexDoubleOne (const double* src, double* dst)
{
    storeBytes8 (dst, _mm_castpd_si128 (magnitudesOfDoubles (loadDouble (src), loadDouble (src + 1))));
}

inline void complexDouble (const double* src, double* dst, int n)
{
    if (n < 1)
        return; // the head below handles a value before it looks at n
    int i = 0;
    if ((addressOf (dst) & 15) == 8)
    {
        complexDoubleOne (src, dst);
        if (++i == n)
            return;
    }
    const auto loop = [&] (auto alignedSource, auto alignedStore) {
        for (; n - i >= 2; i += 2)
        {
            const double* p = src + 2 * i;
            __m128d re, im;
            if constexpr (decltype (alignedSource)::value)
            {
                const __m128d first = _mm_load_pd (p);
                const __m128d second = _mm_load_pd (p + 2);
                re = _mm_unpacklo_pd (first, second);
                im = _mm_unpackhi_pd (first, second);
            }
            else
            {
                re = _mm_unpacklo_pd (loadDouble (p), loadDouble (p + 2));
                im = _mm_unpacklo_pd (loadDouble (p + 1), loadDouble (p + 3));
            }
            const __m128d v = magnitudesOfDoubles (re, im);
            if constexpr (decltype (alignedStore)::value)
                _mm_store_pd (dst + i, v);
            else
                storeTwoDoubles (dst + i, v);
        }
    };
    if ((addressOf (src + 2 * i) & 15) != 0)
        loop (std::false_type(), std::false_type());
    else if ((addressOf (dst + i) & 15) != 0)
        loop (std::true_type(), std::false_type());
    else
        loop (std::true_type(), std::true_type());
    if (i < n)
        complexDoubleOne (src + 2 * i, dst + i);
}

inline void splitDouble (const double* first, const double* second, double* dst, int n)
{
    if (n < 1)
        return; // the head below handles a value before it looks at n
    // Symmetric in the two arrays: the first must be 8-byte aligned to lead.
    if ((addressOf (first) & 7) != 0)
        std::swap (first, second);
    const auto one = [&] (int at) {
        storeBytes8 (dst + at, _mm_castpd_si128 (magnitudesOfDoubles (loadDouble (first + at), loadDouble (second + at))));
    };
    int i = 0;
    if ((addressOf (first) & 15) == 8)
    {
        one (0);
        if (++i == n)
            return;
    }

    const auto loop = [&] (auto firstKind, auto secondKind, auto alignedStore) {
        constexpr LoadKind kind1 = decltype (firstKind)::value;
        constexpr LoadKind kind2 = decltype (secondKind)::value;
        for (; n - i >= 2; i += 2)
        {
            const __m128d v = magnitudesOfDoubles (_mm_castsi128_pd (load16<kind1> (first + i)),
                                                   _mm_castsi128_pd (load16<kind2> (second + i)));
            if constexpr (decltype (alignedStore)::value)
                _mm_store_pd (dst + i, v);
            else
                storeTwoDoubles (dst + i, v);
        }
    };
    if ((addressOf (first + i) & 15) != 0)
        loop (Unaligned(), Unaligned(), std::false_type());
    else if ((addressOf (second + i) & 15) != 0)
        loop (Aligned(), Unaligned(), std::false_type());
    else if ((addressOf (dst + i) & 15) != 0)
        loop (Aligned(), Aligned(), std::false_type());
    else
        loop (Aligned(), Aligned(), std::true_type());

    if (i < n)
        one (i);
}
} // namespace magnitudeKernels
