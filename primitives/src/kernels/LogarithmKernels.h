// The logarithm kernels for 64-bit floats and for scaled integers: 128-bit
// SSE2 code in every variant (VEX-encoded in the Avx one). A target header (see
// simd/Sse2Ops.h); needs simd/Sse3Ops.h, kernels/ExpLog.h (the float
// logarithm's reduction and constants, which the integer kernels share),
// kernels/LogarithmTables.h and primitives/LogarithmKernels.h.

/** A value of T at any address (a plain dereference would assume alignment). */
template <class T>
T loadValue (const T* p)
{
    T value;
    std::memcpy (&value, p, sizeof value);
    return value;
}

template <class T>
void storeValue (T* p, T value)
{
    std::memcpy (p, &value, sizeof value);
}

/** Keeps the kind of the first special input: later ones do not change it. */
inline void noteSpecial (int& flag, int kind)
{
    if (flag == 0)
        flag = kind;
}

//==============================================================================
// 64-bit float input

namespace lnFloat64Bits
{
constexpr std::uint64_t fraction = 0x000FFFFFFFFFFFFF;
constexpr std::uint64_t one = 0x3FF0000000000000;
constexpr std::uint64_t highPart = 0x7FFFFFFFFFE00000; // clears the 21 low fraction bits
constexpr std::uint64_t ln2High = 0x3FE62E42FEFA37FD;  // 0.69314718055989
constexpr std::uint64_t ln2Low = 0x3D2EF35793C7672E;   // 5.49792301870837e-14
constexpr std::uint64_t c2 = 0xBFE000000000001B;       // -0.500000000000003
constexpr std::uint64_t c3 = 0x3FD55555555555A9;       // 0.333333333333338
constexpr std::uint64_t c4 = 0xBFCFFFFFFF201E11;       // -0.24999999959276
constexpr std::uint64_t c5 = 0x3FC9999998867A5E;       // 0.199999999499556
constexpr std::uint64_t c6 = 0xBFC555C54DD57D7C;       // -0.166680014614922
constexpr std::uint64_t c7 = 0x3FC24998090DC54A;       // 0.142870907231137
constexpr std::int32_t firstNonFinite = 0x7FF00000;    // upper word of +inf
constexpr std::uint64_t negativeNan = 0xFFF8000000000000;
constexpr std::uint64_t negativeInfinity = 0xFFF0000000000000;
constexpr std::uint64_t infinity = 0x7FF0000000000000;
constexpr std::uint32_t negativeNanFloat = 0xFFC00000;
constexpr std::uint32_t negativeInfinityFloat = 0xFF800000;
constexpr std::uint32_t infinityFloat = 0x7F800000;
} // namespace lnFloat64Bits

inline __m128d doublesWithBits (std::uint64_t bits)
{
    return _mm_castsi128_pd (_mm_set1_epi64x (static_cast<long long> (bits)));
}

/** The special result of an element whose upper word is hi (0 when it is
    ordinary), noting its kind. */
template <class Out>
bool specialFloat64Result (std::int32_t hi, Out& result, int& flag)
{
    using namespace lnFloat64Bits;
    const bool isDouble = sizeof (Out) == 8;
    std::uint64_t bits;
    if (hi < 0)
    {
        noteSpecial (flag, primLnFlagNegative);
        bits = isDouble ? negativeNan : negativeNanFloat;
    }
    else if (hi == 0)
    {
        noteSpecial (flag, primLnFlagZero);
        bits = isDouble ? negativeInfinity : negativeInfinityFloat;
    }
    else if (hi >= firstNonFinite)
        bits = isDouble ? infinity : infinityFloat;
    else
        return false;
    if constexpr (sizeof (Out) == 8)
        std::memcpy (&result, &bits, 8);
    else
    {
        const auto low = static_cast<std::uint32_t> (bits);
        std::memcpy (&result, &low, 4);
    }
    return true;
}

/** ln of the two lanes of x (ordinary values; a special lane is computed on
    1.0). With x = m 2^e, j the upper 11 fraction bits rounded to 6 and
    (r, a, b) row j: P = mHigh r - 1 and Q = mLow r are exact parts of m r - 1;
    H = a + e ln2High, L = b + e ln2Low; u = Q + P, z = u^2,
    poly = z (u ((c7 z + c5) z + c3) + ((c6 z + c4) z + c2)); the result is
    ((poly + L) + small) + big with big = (H + P) + 0 and small = Q, except near
    1 (H exactly 0), where Q joins big and small is 0. Every step rounded, in
    this order. */
inline __m128d lnFloat64Lanes (__m128d x)
{
    using namespace lnFloat64Bits;
    const __m128i hi = _mm_shuffle_epi32 (_mm_castpd_si128 (x), _MM_SHUFFLE (3, 1, 3, 1));
    const __m128d e = _mm_cvtepi32_pd (_mm_sub_epi32 (_mm_srai_epi32 (hi, 20), _mm_set1_epi32 (1023)));
    const __m128i rows = _mm_srli_epi32 (_mm_add_epi32 (_mm_and_si128 (_mm_srai_epi32 (hi, 9), _mm_set1_epi32 (0x7FF)),
                                                        _mm_set1_epi32 (16)),
                                         5);
    const auto& row0 = primLnFloat64Table[_mm_cvtsi128_si32 (rows)];
    const auto& row1 = primLnFloat64Table[_mm_cvtsi128_si32 (_mm_shuffle_epi32 (rows, _MM_SHUFFLE (1, 1, 1, 1)))];
    const __m128d r = _mm_setr_pd (row0.r, row1.rAgain);
    const __m128d a = _mm_setr_pd (row0.a, row1.a);
    const __m128d b = _mm_setr_pd (row0.b, row1.b);

    const __m128d one1 = doublesWithBits (one);
    const __m128d m = _mm_or_pd (_mm_and_pd (x, doublesWithBits (fraction)), one1);
    const __m128d mHigh = _mm_and_pd (m, doublesWithBits (highPart));
    const __m128d mLow = _mm_sub_pd (m, mHigh);
    const __m128d p = _mm_sub_pd (_mm_mul_pd (mHigh, r), one1);
    const __m128d q = _mm_mul_pd (mLow, r);
    const __m128d high = _mm_add_pd (a, _mm_mul_pd (e, doublesWithBits (ln2High)));
    const __m128d low = _mm_add_pd (b, _mm_mul_pd (e, doublesWithBits (ln2Low)));

    const __m128d nearOne = _mm_cmpeq_pd (high, _mm_setzero_pd());
    const __m128d big = _mm_add_pd (_mm_add_pd (high, p), _mm_and_pd (nearOne, q));
    const __m128d small = _mm_andnot_pd (nearOne, q);

    const __m128d u = _mm_add_pd (q, p);
    const __m128d z = _mm_mul_pd (u, u);
    const __m128d odd = _mm_add_pd (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (doublesWithBits (c7), z), doublesWithBits (c5)), z),
                                    doublesWithBits (c3));
    const __m128d even = _mm_add_pd (_mm_mul_pd (_mm_add_pd (_mm_mul_pd (doublesWithBits (c6), z), doublesWithBits (c4)), z),
                                     doublesWithBits (c2));
    const __m128d poly = _mm_mul_pd (z, _mm_add_pd (_mm_mul_pd (u, odd), even));
    return _mm_add_pd (_mm_add_pd (_mm_add_pd (poly, low), small), big);
}

/** count (1 or 2) results of the pair x to dst: a whole pair as one store (16
    bytes when dst is on its boundary, else two of 8; a float pair as one of 8),
    a pair with a special lane element by element. */
template <class Out>
void lnFloat64Pair (__m128d x, Out* dst, int count, int& flag)
{
    using namespace lnFloat64Bits;
    const __m128i hi = _mm_shuffle_epi32 (_mm_castpd_si128 (x), _MM_SHUFFLE (3, 1, 3, 1));
    const __m128i special = _mm_or_si128 (_mm_cmpgt_epi32 (_mm_set1_epi32 (1), hi),
                                          _mm_cmpgt_epi32 (hi, _mm_set1_epi32 (firstNonFinite - 1)));
    const int specialLanes = _mm_movemask_ps (_mm_castsi128_ps (special)) & 3;
    if (specialLanes != 0)
    {
        const __m128d specialMask = _mm_castsi128_pd (_mm_unpacklo_epi32 (special, special));
        x = _mm_or_pd (_mm_andnot_pd (specialMask, x), _mm_and_pd (specialMask, doublesWithBits (one)));
    }
    const __m128d values = lnFloat64Lanes (x);

    alignas (16) Out computed[16 / sizeof (Out)];
    if constexpr (sizeof (Out) == 8)
    {
        if (specialLanes == 0 && count == 2)
        {
            if (reinterpret_cast<std::uintptr_t> (dst) % 16 == 0)
                _mm_store_pd (reinterpret_cast<double*> (dst), values);
            else
            {
                storeValue (dst, _mm_cvtsd_f64 (values));
                storeValue (dst + 1, _mm_cvtsd_f64 (_mm_unpackhi_pd (values, values)));
            }
            return;
        }
        _mm_store_pd (reinterpret_cast<double*> (computed), values);
    }
    else
    {
        const __m128 rounded = _mm_cvtpd_ps (values);
        if (specialLanes == 0 && count == 2)
        {
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (dst), _mm_castps_si128 (rounded));
            return;
        }
        _mm_store_ps (reinterpret_cast<float*> (computed), rounded);
    }
    alignas (16) std::int32_t his[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (his), hi);
    for (int lane = 0; lane < count; ++lane)
    {
        Out result = computed[lane];
        specialFloat64Result (his[lane], result, flag);
        storeValue (dst + lane, result);
    }
}

/** ln of n doubles, two at a time in index order; an odd last element is paired
    with 1.0. Out is double or float. */
template <class Out>
int lnFloat64Array (const double* src, Out* dst, std::int64_t n)
{
    int flag = 0;
    std::int64_t i = 0;
    for (; n - i >= 2; i += 2)
        lnFloat64Pair (_mm_loadu_pd (src + i), dst + i, 2, flag);
    if (i < n)
        lnFloat64Pair (_mm_setr_pd (loadValue (src + i), 1.0), dst + i, 1, flag);
    return flag;
}

//==============================================================================
// Integer input with a scale factor

namespace lnIntegerBits
{
constexpr float clamp = 2147483520.0f; // 0x4EFFFFFF, the largest float below 2^31
constexpr std::int32_t lowestOrdinaryExponent = -62;
} // namespace lnIntegerBits

/** 2^-scaleFactor for scaleFactor in -127 .. 126, by its bits; +0 at 127 and
    +infinity at -128. Beyond those the bits wrap into other values, so the
    scale factor is held to -128 .. 127 first: +0 and +infinity go on. */
inline float multiplierOfScaleFactor (std::int32_t scaleFactor)
{
    const std::int32_t held = std::clamp (scaleFactor, -128, 127);
    const std::uint32_t bits = 0x3F800000u - (static_cast<std::uint32_t> (held) << 23);
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

/** The multiplier of the kernels that take a scale factor: its power of two,
    the scale factor held to -127 .. 126. Beyond those the results no longer
    change (every logarithm of a 32-bit integer, below 22, rounds to 0 from 126
    on; from -127 down ln 1 stays 0 and every other one saturates), where +0 or
    +infinity would make ln 1 NaN. */
inline float kernelMultiplierOfScaleFactor (std::int32_t scaleFactor)
{
    return multiplierOfScaleFactor (std::clamp (scaleFactor, -127, 126));
}

/** The multiplier M and M ln 2 (rounded once), written to the head of scratch. */
struct LnScale
{
    __m128 multiplier, multiplierLn2;

    LnScale (float m, float* scratch)
        : multiplier (_mm_set1_ps (m)),
          multiplierLn2 (_mm_mul_ps (multiplier, _mm_castsi128_ps (_mm_set1_epi32 (static_cast<int> (lnBits::ln2)))))
    {
        _mm_store_ps (scratch, multiplier);
        _mm_store_ps (scratch + 4, multiplierLn2);
    }
};

/** How integers of type T move in and out of four 32-bit lanes. */
template <class T>
struct IntegerLanes;

template <>
struct IntegerLanes<std::int32_t>
{
    static __m128i loadAligned (const std::int32_t* p) { return _mm_load_si128 (reinterpret_cast<const __m128i*> (p)); }
    static __m128i loadFour (const std::int32_t* p) { return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p)); }
    /** Four at p on its 16-byte boundary, then four more. */
    static void loadEight (const std::int32_t* p, __m128i& low, __m128i& high)
    {
        low = loadAligned (p);
        high = loadAligned (p + 4);
    }
    static void storeFour (std::int32_t* p, __m128i v) { _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), v); }
    static void storeEight (std::int32_t* p, __m128i low, __m128i high)
    {
        storeFour (p, low);
        storeFour (p + 4, high);
    }
    static constexpr std::int32_t smallest = -2147483647 - 1;
};

template <>
struct IntegerLanes<std::int16_t>
{
    static __m128i widen (__m128i v) { return _mm_srai_epi32 (_mm_unpacklo_epi16 (v, v), 16); }
    static __m128i loadFour (const std::int16_t* p) { return widen (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p))); }
    static void loadEight (const std::int16_t* p, __m128i& low, __m128i& high)
    {
        const __m128i v = _mm_load_si128 (reinterpret_cast<const __m128i*> (p));
        low = widen (v);
        high = _mm_srai_epi32 (_mm_unpackhi_epi16 (v, v), 16);
    }
    /** Saturated to -32768 .. 32767. */
    static void storeFour (std::int16_t* p, __m128i v)
    {
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (p), _mm_packs_epi32 (v, v));
    }
    static void storeEight (std::int16_t* p, __m128i low, __m128i high)
    {
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (p), _mm_packs_epi32 (low, high));
    }
    static constexpr std::int16_t smallest = -32768;
};

/** count (1 to 3) integers at p widened to 32-bit lanes, the rest zero; nothing
    past them is read. */
template <class T>
__m128i loadIntegerPart (const T* p, int count)
{
    alignas (16) std::int32_t lanes[4] = {};
    for (int k = 0; k < count; ++k)
        lanes[k] = loadValue (p + k);
    return _mm_load_si128 (reinterpret_cast<const __m128i*> (lanes));
}

/** v = P (s M) + k (M ln 2) with z = s^2 and
    P = (((c9 z + c7) z + c5) z + c3) z + c1 (the float logarithm's polynomial),
    clamped to +-2147483520 and converted in the current rounding mode. */
template <class Ops>
__m128i scaledLogarithm (typename Ops::Vec s, typename Ops::Vec k, const LnScale& scale)
{
    using Vec = typename Ops::Vec;
    const Vec p = logarithmSeries<Ops> (Ops::mul (s, s));
    const Vec v = Ops::add (Ops::mul (p, Ops::mul (s, scale.multiplier)), Ops::mul (Ops::intsToFloats (k), scale.multiplierLn2));
    const Vec clamped = Ops::min (Ops::max (v, Ops::set1 (-lnIntegerBits::clamp)), Ops::set1 (lnIntegerBits::clamp));
    return _mm_cvtps_epi32 (clamped);
}

/** Lanes (of the first count) whose exponent marks a zero or negative input. */
inline int specialIntegerLanes (__m128i k, int count)
{
    const __m128i below = _mm_cmplt_epi32 (k, _mm_set1_epi32 (lnIntegerBits::lowestOrdinaryExponent));
    return _mm_movemask_ps (_mm_castsi128_ps (below)) & ((1 << count) - 1);
}

/** Stores count (1 to 4) results; a group with a special lane element by
    element, each special one by its source (read before its own output is
    written, so that in place works): the smallest output value and its kind. */
template <class In, class Out>
void storeIntegerLogarithms (const In* src, Out* dst, int count, __m128i results, int specialLanes, int& flag)
{
    if (specialLanes == 0 && count == 4)
    {
        IntegerLanes<Out>::storeFour (dst, results);
        return;
    }
    alignas (16) std::int32_t computed[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (computed), results);
    for (int lane = 0; lane < count; ++lane)
    {
        std::int32_t value = computed[lane];
        if ((specialLanes >> lane & 1) != 0)
        {
            noteSpecial (flag, loadValue (src + lane) == 0 ? primLnFlagZero : primLnFlagNegative);
            value = IntegerLanes<Out>::smallest;
        }
        else if constexpr (sizeof (Out) == 2)
            value = value < -32768 ? -32768 : value > 32767 ? 32767 : value;
        storeValue (dst + lane, static_cast<Out> (value));
    }
}

/** The short path: count (1 to 4) elements, s = (m - 1) / (m + 1) by division. */
template <class Ops, class In, class Out>
void integerLogarithmGroup (const In* src, Out* dst, int count, const LnScale& scale, int& flag)
{
    using Vec = typename Ops::Vec;
    const __m128i x = count == 4 ? IntegerLanes<In>::loadFour (src) : loadIntegerPart (src, count);
    Vec k, m;
    reduceForLogarithm<Ops> (_mm_cvtepi32_ps (x), k, m);
    const Vec one = Ops::fromBits (lnBits::one);
    const __m128i results = scaledLogarithm<Ops> (Ops::div (Ops::sub (m, one), Ops::add (m, one)), k, scale);
    storeIntegerLogarithms (src, dst, count, results, specialIntegerLanes (_mm_castps_si128 (k), count), flag);
}

/** Where the eight-wide passes keep each element's exponent k and quotient s
    between them (scratch means after its 32-byte head). */
enum class LnStaging
{
    QuotientsInDestination, ///< s in dst (32-bit outputs), k in scratch
    ExponentsInDestination, ///< k as int16 in dst, s in scratch
    BothInScratch,          ///< k and s in scratch, 8 bytes per element (in place)
};

/** The eight-wide passes over count (a multiple of 8) elements whose source
    lies on its 16-byte boundary. Pass 1: k and s of each eight, one division
    for both halves, w = 1 / ((m_lo + 1) (m_hi + 1)),
    s_lo = ((m_lo - 1) (m_hi + 1)) w, s_hi = ((m_hi - 1) (m_lo + 1)) w.
    Pass 2: the polynomial, the special test (eight at once), the stores. */
template <class Ops, LnStaging staging, class In, class Out>
void integerLogarithmEightWide (const In* src, Out* dst, std::int64_t count, float* stage, const LnScale& scale, int& flag)
{
    using Vec = typename Ops::Vec;
    const Vec one = Ops::fromBits (lnBits::one);
    auto* stagedInts = reinterpret_cast<__m128i*> (stage);
    for (std::int64_t g = 0; g < count; g += 8)
    {
        __m128i xLow, xHigh;
        IntegerLanes<In>::loadEight (src + g, xLow, xHigh);
        Vec kLow, mLow, kHigh, mHigh;
        reduceForLogarithm<Ops> (_mm_cvtepi32_ps (xLow), kLow, mLow);
        reduceForLogarithm<Ops> (_mm_cvtepi32_ps (xHigh), kHigh, mHigh);
        const Vec aboveLow = Ops::add (mLow, one);
        const Vec aboveHigh = Ops::add (mHigh, one);
        const Vec w = Ops::div (one, Ops::mul (aboveLow, aboveHigh));
        const Vec sLow = Ops::mul (Ops::mul (Ops::sub (mLow, one), aboveHigh), w);
        const Vec sHigh = Ops::mul (Ops::mul (Ops::sub (mHigh, one), aboveLow), w);
        const __m128i kLowInts = _mm_castps_si128 (kLow), kHighInts = _mm_castps_si128 (kHigh);
        if constexpr (staging == LnStaging::QuotientsInDestination)
        {
            auto* quotients = reinterpret_cast<float*> (dst + g);
            Ops::store (quotients, sLow);
            Ops::store (quotients + 4, sHigh);
            _mm_store_si128 (stagedInts + g / 4, kLowInts);
            _mm_store_si128 (stagedInts + g / 4 + 1, kHighInts);
        }
        else if constexpr (staging == LnStaging::ExponentsInDestination)
        {
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (dst + g), _mm_packs_epi32 (kLowInts, kHighInts));
            Ops::store (stage + g, sLow);
            Ops::store (stage + g + 4, sHigh);
        }
        else
        {
            _mm_store_si128 (stagedInts + g / 2, kLowInts);
            _mm_store_si128 (stagedInts + g / 2 + 1, kHighInts);
            Ops::store (stage + 2 * g + 8, sLow);
            Ops::store (stage + 2 * g + 12, sHigh);
        }
    }

    for (std::int64_t g = 0; g < count; g += 8)
    {
        __m128i kLow, kHigh;
        Vec sLow, sHigh;
        if constexpr (staging == LnStaging::QuotientsInDestination)
        {
            const auto* quotients = reinterpret_cast<const float*> (dst + g);
            sLow = Ops::load (quotients);
            sHigh = Ops::load (quotients + 4);
            kLow = _mm_load_si128 (stagedInts + g / 4);
            kHigh = _mm_load_si128 (stagedInts + g / 4 + 1);
        }
        else if constexpr (staging == LnStaging::ExponentsInDestination)
        {
            const __m128i packed = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (dst + g));
            kLow = _mm_srai_epi32 (_mm_unpacklo_epi16 (packed, packed), 16);
            kHigh = _mm_srai_epi32 (_mm_unpackhi_epi16 (packed, packed), 16);
            sLow = Ops::load (stage + g);
            sHigh = Ops::load (stage + g + 4);
        }
        else
        {
            kLow = _mm_load_si128 (stagedInts + g / 2);
            kHigh = _mm_load_si128 (stagedInts + g / 2 + 1);
            sLow = Ops::load (stage + 2 * g + 8);
            sHigh = Ops::load (stage + 2 * g + 12);
        }
        const __m128i low = scaledLogarithm<Ops> (sLow, _mm_castsi128_ps (kLow), scale);
        const __m128i high = scaledLogarithm<Ops> (sHigh, _mm_castsi128_ps (kHigh), scale);
        const int specialLow = specialIntegerLanes (kLow, 4), specialHigh = specialIntegerLanes (kHigh, 4);
        if ((specialLow | specialHigh) == 0)
        {
            IntegerLanes<Out>::storeEight (dst + g, low, high);
            continue;
        }
        storeIntegerLogarithms (src + g, dst + g, 4, low, specialLow, flag);
        storeIntegerLogarithms (src + g + 4, dst + g + 4, 4, high, specialHigh, flag);
    }
}

/** ln of n integers scaled by the multiplier. When n >= 32 and eightWide (the
    kernel's alignment condition) holds: the elements before `aligning` reaches
    its 16-byte boundary four at a time, the largest multiple of 8 after them
    eight-wide, the rest four at a time; otherwise all four at a time. */
template <class Ops, LnStaging staging, class In, class Out>
int integerLogarithmArray (const In* src, Out* dst, std::int64_t n, float multiplier, float* scratch, bool eightWide,
                           const void* aligning, int aligningElementBytes)
{
    if (n < 1)
        return 0; // touches nothing, not even the head of scratch
    const LnScale scale (multiplier, scratch);
    int flag = 0;
    std::int64_t i = 0;
    const auto fourAtATimeUpTo = [&] (std::int64_t end) {
        while (i < end)
        {
            const int group = end - i < 4 ? static_cast<int> (end - i) : 4;
            integerLogarithmGroup<Ops> (src + i, dst + i, group, scale, flag);
            i += group;
        }
    };
    if (n >= 32 && eightWide)
    {
        const auto address = reinterpret_cast<std::uintptr_t> (aligning);
        fourAtATimeUpTo (static_cast<std::int64_t> ((16 - address % 16) % 16) / aligningElementBytes);
        const std::int64_t run = (n - i) / 8 * 8;
        integerLogarithmEightWide<Ops, staging> (src + i, dst + i, run, scratch + 8, scale, flag);
        i += run;
    }
    fourAtATimeUpTo (n);
    return flag;
}

inline bool sameBoundaryOffset (const void* a, const void* b)
{
    return (reinterpret_cast<std::uintptr_t> (a) - reinterpret_cast<std::uintptr_t> (b)) % 16 == 0;
}

inline bool isMultipleOf (const void* p, std::uintptr_t bytes)
{
    return reinterpret_cast<std::uintptr_t> (p) % bytes == 0;
}

/** The five integer kernels, as every variant binds them. */
template <class Ops>
struct IntegerLogarithmKernels
{
    static int int32Scaled (const std::int32_t* src, std::int32_t* dst, std::int64_t n, const float* multiplier, float* scratch)
    {
        const bool eightWide = isMultipleOf (dst, 4) && sameBoundaryOffset (src, dst);
        return integerLogarithmArray<Ops, LnStaging::QuotientsInDestination> (src, dst, n, *multiplier, scratch, eightWide, dst, 4);
    }
    static int int32InPlace (std::int32_t* srcDst, std::int64_t n, const float* multiplier, float* scratch)
    {
        return integerLogarithmArray<Ops, LnStaging::BothInScratch> (srcDst, srcDst, n, *multiplier, scratch,
                                                                      isMultipleOf (srcDst, 4), srcDst, 4);
    }
    static int int32ToInt16 (const std::int32_t* src, std::int16_t* dst, std::int64_t n, std::int32_t scaleFactor, float* scratch)
    {
        return integerLogarithmArray<Ops, LnStaging::ExponentsInDestination> (
            src, dst, n, kernelMultiplierOfScaleFactor (scaleFactor), scratch, isMultipleOf (src, 4), src, 4);
    }
    static int int16Scaled (const std::int16_t* src, std::int16_t* dst, std::int64_t n, std::int32_t scaleFactor, float* scratch)
    {
        const bool eightWide = isMultipleOf (src, 2) && isMultipleOf (dst, 2) && sameBoundaryOffset (src, dst);
        return integerLogarithmArray<Ops, LnStaging::ExponentsInDestination> (
            src, dst, n, kernelMultiplierOfScaleFactor (scaleFactor), scratch, eightWide, dst, 2);
    }
    static int int16InPlace (std::int16_t* srcDst, std::int64_t n, std::int32_t scaleFactor, float* scratch)
    {
        return integerLogarithmArray<Ops, LnStaging::BothInScratch> (
            srcDst, srcDst, n, kernelMultiplierOfScaleFactor (scaleFactor), scratch, isMultipleOf (srcDst, 2), srcDst, 2);
    }
};
