// The norm kernels: 128-bit SSE2 code in every variant (VEX-encoded in the Avx
// one). A target header (see simd/Sse2Ops.h).

/** A value of T at any address (a plain dereference would assume alignment). */
template <class T>
T normLoadOne (const T* p)
{
    T value;
    std::memcpy (&value, p, sizeof value);
    return value;
}

inline std::uintptr_t normAddressOf (const void* p)
{
    return reinterpret_cast<std::uintptr_t> (p);
}

enum class NormKind
{
    Inf, ///< the largest magnitude
    L1,  ///< the sum of magnitudes
    L2,  ///< the sum of squares
};

//==============================================================================
// Floats and 64-bit floats

/** The 128-bit operations of a float element type. */
template <class T>
struct NormLanes;

template <>
struct NormLanes<float>
{
    using Vec = __m128;
    static constexpr int lanes = 4;
    static Vec zero() { return _mm_setzero_ps(); }
    static Vec load (const float* p) { return _mm_load_ps (p); }
    static Vec loadu (const float* p) { return _mm_loadu_ps (p); }
    /** Two elements into lanes 0 and 1, the others +0. */
    static Vec loadPair (const float* p) { return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p))); }
    /** One element into lane 0, the others +0. */
    static Vec loadSingle (const float* p) { return _mm_set_ss (normLoadOne (p)); }
    static Vec sub (Vec a, Vec b) { return _mm_sub_ps (a, b); }
    static Vec add (Vec a, Vec b) { return _mm_add_ps (a, b); }
    static Vec mul (Vec a, Vec b) { return _mm_mul_ps (a, b); }
    /** a > b ? a : b, lane by lane (b when either is NaN). */
    static Vec max (Vec a, Vec b) { return _mm_max_ps (a, b); }
    static Vec magnitude (Vec v) { return _mm_and_ps (v, _mm_castsi128_ps (_mm_set1_epi32 (0x7FFFFFFF))); }
    static float low (Vec v) { return _mm_cvtss_f32 (v); }
};

template <>
struct NormLanes<double>
{
    using Vec = __m128d;
    static constexpr int lanes = 2;
    static Vec zero() { return _mm_setzero_pd(); }
    static Vec load (const double* p) { return _mm_load_pd (p); }
    static Vec loadu (const double* p) { return _mm_loadu_pd (p); }
    static Vec loadSingle (const double* p) { return _mm_set_sd (normLoadOne (p)); }
    static Vec sub (Vec a, Vec b) { return _mm_sub_pd (a, b); }
    static Vec add (Vec a, Vec b) { return _mm_add_pd (a, b); }
    static Vec mul (Vec a, Vec b) { return _mm_mul_pd (a, b); }
    static Vec max (Vec a, Vec b) { return _mm_max_pd (a, b); }
    static Vec magnitude (Vec v) { return _mm_and_pd (v, _mm_castsi128_pd (_mm_set1_epi64x (0x7FFFFFFFFFFFFFFF))); }
    static double low (Vec v) { return _mm_cvtsd_f64 (v); }
};

/** The arrays of a norm: one, or two whose difference src1 - src2 counts. */
template <class T, bool difference>
struct NormSource
{
    using Lanes = NormLanes<T>;
    using Vec = typename Lanes::Vec;
    const T* src1;
    const T* src2;

    template <class Load>
    Vec values (std::int64_t i, Load load) const
    {
        if constexpr (difference)
            return Lanes::sub (load (src1 + i), load (src2 + i));
        else
            return load (src1 + i);
    }
    Vec aligned (std::int64_t i, bool bothAligned) const
    {
        if constexpr (difference)
            if (! bothAligned)
                return Lanes::sub (Lanes::load (src1 + i), Lanes::loadu (src2 + i));
        return values (i, [] (const T* p) { return Lanes::load (p); });
    }
    Vec unaligned (std::int64_t i) const
    {
        return values (i, [] (const T* p) { return Lanes::loadu (p); });
    }
};

/** An element's contribution and its fold into an accumulator lane. */
template <NormKind kind, class Lanes>
struct NormFold
{
    using Vec = typename Lanes::Vec;
    static Vec value (Vec x) { return kind == NormKind::L2 ? Lanes::mul (x, x) : Lanes::magnitude (x); }
    static Vec fold (Vec accumulator, Vec v) { return kind == NormKind::Inf ? Lanes::max (accumulator, v) : Lanes::add (accumulator, v); }
    static void into (Vec& accumulator, Vec x) { accumulator = fold (accumulator, value (x)); }
};

/** A float norm (4 lanes): the peel to src1's 16-byte boundary, blocks of
    eight into A and B, the tail of 4, 2 and 1 into A, then
    (A1 B1 . A3 B3) . (A0 B0 . A2 B2). */
template <NormKind kind, bool difference>
float floatNorm (const float* src1, const float* src2, std::uint32_t count)
{
    using Lanes = NormLanes<float>;
    using Fold = NormFold<kind, Lanes>;
    using Vec = Lanes::Vec;
    const NormSource<float, difference> source { src1, src2 };
    const auto n = static_cast<std::int64_t> (count);
    Vec a = Lanes::zero(), b = Lanes::zero();
    std::int64_t i = 0;

    const auto address = normAddressOf (src1);
    bool aligned = address % 16 == 0;
    if (address % 4 == 0 && ! aligned)
    {
        const auto peel = static_cast<std::int64_t> ((16 - address % 16) / 4);
        if (n > peel)
        {
            if (peel >= 2)
            {
                Fold::into (a, source.values (i, Lanes::loadPair));
                i += 2;
            }
            if (peel % 2 == 1)
            {
                Fold::into (a, source.values (i, Lanes::loadSingle));
                i += 1;
            }
            aligned = true;
        }
    }
    if (aligned)
    {
        const bool bothAligned = ! difference || normAddressOf (src2 + i) % 16 == 0;
        for (; n - i >= 8; i += 8)
        {
            Fold::into (a, source.aligned (i, bothAligned));
            Fold::into (b, source.aligned (i + 4, bothAligned));
        }
    }
    else
        for (; n - i >= 8; i += 8)
        {
            Fold::into (a, source.unaligned (i));
            Fold::into (b, source.unaligned (i + 4));
        }
    if (n - i >= 4)
    {
        Fold::into (a, source.unaligned (i));
        i += 4;
    }
    if (n - i >= 2)
    {
        Fold::into (a, source.values (i, Lanes::loadPair));
        i += 2;
    }
    if (n - i >= 1)
        Fold::into (a, source.values (i, Lanes::loadSingle));

    const Vec t = Fold::fold (a, b);
    const Vec u = Fold::fold (t, _mm_movehl_ps (t, t));                          // lane 0: T0 . T2, lane 1: T1 . T3
    return Lanes::low (Fold::fold (_mm_shuffle_ps (u, u, _MM_SHUFFLE (1, 1, 1, 1)), u)); // (T1 . T3) . (T0 . T2)
}

/** A 64-bit float norm (2 lanes): element 0 into A0 when src1 is 8 modulo
    16, blocks of four into A and B, a pair and one into A, then
    (A0 . B0) . (A1 . B1). An empty array gives +0 and reads nothing. */
template <NormKind kind, bool difference>
double doubleNorm (const double* src1, const double* src2, std::uint32_t count)
{
    using Lanes = NormLanes<double>;
    using Fold = NormFold<kind, Lanes>;
    using Vec = Lanes::Vec;
    const NormSource<double, difference> source { src1, src2 };
    const auto n = static_cast<std::int64_t> (count);
    Vec a = Lanes::zero(), b = Lanes::zero();
    std::int64_t i = 0;

    const auto address = normAddressOf (src1);
    bool aligned = address % 16 == 0;
    if (address % 16 == 8 && n >= 1)
    {
        Fold::into (a, source.values (0, Lanes::loadSingle));
        i = 1;
        aligned = true;
    }
    if (aligned)
    {
        const bool bothAligned = ! difference || normAddressOf (src2 + i) % 16 == 0;
        for (; n - i >= 4; i += 4)
        {
            Fold::into (a, source.aligned (i, bothAligned));
            Fold::into (b, source.aligned (i + 2, bothAligned));
        }
    }
    else
        for (; n - i >= 4; i += 4)
        {
            Fold::into (a, source.unaligned (i));
            Fold::into (b, source.unaligned (i + 2));
        }
    if (n - i >= 2)
    {
        Fold::into (a, source.unaligned (i));
        i += 2;
    }
    if (n - i >= 1)
        Fold::into (a, source.values (i, Lanes::loadSingle));

    const Vec t = Fold::fold (a, b);
    return Lanes::low (Fold::fold (t, _mm_unpackhi_pd (t, t)));
}

//==============================================================================
// 16-bit integers

/** The elements before p's 16-byte boundary when p is even, not on it, and n
    exceeds them; else 0. */
inline std::int64_t int16Peel (const std::int16_t* p, std::int64_t n)
{
    const auto address = normAddressOf (p);
    if (address % 2 != 0 || address % 16 == 0)
        return 0;
    const auto peel = static_cast<std::int64_t> ((16 - address % 16) / 2);
    return n > peel ? peel : 0;
}

inline __m128i loadInt16s (const std::int16_t* p, bool aligned)
{
    const auto* v = reinterpret_cast<const __m128i*> (p);
    return aligned ? _mm_load_si128 (v) : _mm_loadu_si128 (v);
}

/** The eight 16-bit lanes reduced to lane 0 by halving with step. */
template <class Step>
__m128i reduceInt16Lanes (__m128i v, Step step)
{
    v = step (v, _mm_srli_si128 (v, 8));
    v = step (v, _mm_srli_si128 (v, 4));
    return step (v, _mm_srli_si128 (v, 2));
}

/** max |x|: a running minimum and maximum; the larger magnitude of the two. */
inline std::int32_t int16InfNorm (const std::int16_t* src, std::uint32_t count)
{
    const auto n = static_cast<std::int64_t> (count);
    // The largest magnitude of no elements is 0, as every other norm
    // of no elements; the starting minimum and maximum alone would give 32768.
    if (n == 0)
        return 0;
    std::int32_t smallest = 32767, largest = -32768;
    const auto scalar = [&] (std::int64_t i) {
        const std::int32_t x = normLoadOne (src + i);
        smallest = x < smallest ? x : smallest;
        largest = x > largest ? x : largest;
    };
    std::int64_t i = 0;
    const std::int64_t peel = int16Peel (src, n);
    for (; i < peel; ++i)
        scalar (i);
    const bool aligned = normAddressOf (src + i) % 16 == 0;
    __m128i low = _mm_set1_epi16 (32767), high = _mm_set1_epi16 (-32768);
    for (; n - i >= 16; i += 16)
    {
        const __m128i x0 = loadInt16s (src + i, aligned), x1 = loadInt16s (src + i + 8, aligned);
        low = _mm_min_epi16 (low, _mm_min_epi16 (x0, x1));
        high = _mm_max_epi16 (high, _mm_max_epi16 (x0, x1));
    }
    if (n - i >= 8)
    {
        const __m128i x = loadInt16s (src + i, aligned);
        low = _mm_min_epi16 (low, x);
        high = _mm_max_epi16 (high, x);
        i += 8;
    }
    for (; i < n; ++i)
        scalar (i);
    const auto vectorLow = static_cast<std::int16_t> (_mm_cvtsi128_si32 (reduceInt16Lanes (low, [] (__m128i p, __m128i q) { return _mm_min_epi16 (p, q); })));
    const auto vectorHigh = static_cast<std::int16_t> (_mm_cvtsi128_si32 (reduceInt16Lanes (high, [] (__m128i p, __m128i q) { return _mm_max_epi16 (p, q); })));
    smallest = vectorLow < smallest ? vectorLow : smallest;
    largest = vectorHigh > largest ? vectorHigh : largest;
    const std::int32_t lowMagnitude = smallest <= 0 ? -smallest : smallest;
    const std::int32_t highMagnitude = largest <= 0 ? -largest : largest;
    return lowMagnitude > highMagnitude ? lowMagnitude : highMagnitude;
}

/** |x| as unsigned 16-bit lanes: (x xor s) - s with s the sign mask. */
inline __m128i int16Magnitudes (__m128i x)
{
    const __m128i sign = _mm_srai_epi16 (x, 15);
    return _mm_sub_epi16 (_mm_xor_si128 (x, sign), sign);
}

/** The sum of the four 32-bit lanes, each read as unsigned. */
inline std::uint64_t sumOfUnsignedLanes (__m128i v)
{
    alignas (16) std::uint32_t lanes[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (lanes), v);
    return static_cast<std::uint64_t> (lanes[0]) + lanes[1] + lanes[2] + lanes[3];
}

/** The sum of |x| modulo 2^32. */
inline std::int32_t int16L1Norm (const std::int16_t* src, std::uint32_t count)
{
    const auto n = static_cast<std::int64_t> (count);
    std::uint64_t sum = 0;
    const auto scalar = [&] (std::int64_t i) {
        const std::int32_t x = normLoadOne (src + i);
        sum += static_cast<std::uint64_t> (x < 0 ? -x : x);
    };
    std::int64_t i = 0;
    const std::int64_t peel = int16Peel (src, n);
    for (; i < peel; ++i)
        scalar (i);
    const bool aligned = normAddressOf (src + i) % 16 == 0;
    const __m128i zero = _mm_setzero_si128();
    __m128i first = zero, second = zero;
    for (; n - i >= 16; i += 16)
    {
        const __m128i m0 = int16Magnitudes (loadInt16s (src + i, aligned));
        const __m128i m1 = int16Magnitudes (loadInt16s (src + i + 8, aligned));
        first = _mm_add_epi32 (first, _mm_add_epi32 (_mm_unpacklo_epi16 (m0, zero), _mm_unpackhi_epi16 (m0, zero)));
        second = _mm_add_epi32 (second, _mm_add_epi32 (_mm_unpacklo_epi16 (m1, zero), _mm_unpackhi_epi16 (m1, zero)));
    }
    for (; i < n; ++i)
        scalar (i);
    sum += sumOfUnsignedLanes (first) + sumOfUnsignedLanes (second);
    return static_cast<std::int32_t> (static_cast<std::uint32_t> (sum));
}

/** The sum of x^2: pairs of squares by multiply-add (at most 2^31, read as
    unsigned), widened into two 64-bit sums. */
inline std::int64_t int16SumOfSquares (const std::int16_t* src, std::uint32_t count)
{
    const auto n = static_cast<std::int64_t> (count);
    std::int64_t sum = 0;
    std::int64_t i = 0;
    const __m128i zero = _mm_setzero_si128();
    __m128i wide = zero;
    for (; n - i >= 8; i += 8)
    {
        const __m128i x = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (src + i));
        const __m128i pairs = _mm_madd_epi16 (x, x);
        wide = _mm_add_epi64 (wide, _mm_add_epi64 (_mm_unpacklo_epi32 (pairs, zero), _mm_unpackhi_epi32 (pairs, zero)));
    }
    for (; i < n; ++i)
    {
        const std::int64_t x = normLoadOne (src + i);
        sum += x * x;
    }
    alignas (16) std::int64_t lanes[2];
    _mm_store_si128 (reinterpret_cast<__m128i*> (lanes), wide);
    return sum + lanes[0] + lanes[1];
}

/** |a - b| as unsigned 16-bit lanes, exactly: both biased into unsigned order,
    the two saturating differences or-ed. */
inline __m128i int16DifferenceMagnitudes (__m128i a, __m128i b)
{
    const __m128i bias = _mm_set1_epi16 (-32768);
    a = _mm_xor_si128 (a, bias);
    b = _mm_xor_si128 (b, bias);
    return _mm_or_si128 (_mm_subs_epu16 (a, b), _mm_subs_epu16 (b, a));
}

/** max (m, d) of unsigned 16-bit lanes without a comparison. */
inline __m128i unsignedMax16 (__m128i m, __m128i d)
{
    return _mm_adds_epu16 (_mm_subs_epu16 (m, d), d);
}

inline std::int64_t scalarDifferenceMagnitude (const std::int16_t* a, const std::int16_t* b, std::int64_t i)
{
    const std::int64_t d = static_cast<std::int64_t> (normLoadOne (a + i)) - normLoadOne (b + i);
    return d < 0 ? -d : d;
}

inline std::uint64_t int16DiffInfNorm (const std::int16_t* a, const std::int16_t* b, std::uint32_t count)
{
    const auto n = static_cast<std::int64_t> (count);
    std::int64_t largest = 0;
    std::int64_t i = 0;
    const std::int64_t peel = int16Peel (a, n);
    for (; i < peel; ++i)
        largest = std::max (largest, scalarDifferenceMagnitude (a, b, i));
    const bool aAligned = normAddressOf (a + i) % 16 == 0, bAligned = normAddressOf (b + i) % 16 == 0;
    __m128i m = _mm_setzero_si128();
    for (; n - i >= 8; i += 8)
        m = unsignedMax16 (m, int16DifferenceMagnitudes (loadInt16s (a + i, aAligned), loadInt16s (b + i, bAligned)));
    for (; i < n; ++i)
        largest = std::max (largest, scalarDifferenceMagnitude (a, b, i));
    const auto vector = static_cast<std::int64_t> (_mm_cvtsi128_si32 (reduceInt16Lanes (m, unsignedMax16)) & 0xFFFF);
    return static_cast<std::uint64_t> (std::max (largest, vector));
}

/** The sum of |a - b|: the peel and the last n mod 8 into a 64-bit sum, the
    blocks of eight into four wrapping 32-bit partial sums, sum j taking
    differences j and j + 4 of each block. */
inline std::int64_t int16DiffL1Norm (const std::int16_t* a, const std::int16_t* b, std::uint32_t count)
{
    const auto n = static_cast<std::int64_t> (count);
    std::int64_t sum = 0;
    std::int64_t i = 0;
    const std::int64_t peel = int16Peel (a, n);
    for (; i < peel; ++i)
        sum += scalarDifferenceMagnitude (a, b, i);
    const bool aAligned = normAddressOf (a + i) % 16 == 0, bAligned = normAddressOf (b + i) % 16 == 0;
    const __m128i zero = _mm_setzero_si128();
    __m128i partial = zero;
    for (; n - i >= 8; i += 8)
    {
        const __m128i d = int16DifferenceMagnitudes (loadInt16s (a + i, aAligned), loadInt16s (b + i, bAligned));
        partial = _mm_add_epi32 (_mm_add_epi32 (partial, _mm_unpacklo_epi16 (d, zero)), _mm_unpackhi_epi16 (d, zero));
    }
    sum += static_cast<std::int64_t> (sumOfUnsignedLanes (partial));
    for (std::int64_t k = n - 1; k >= i; --k)
        sum += scalarDifferenceMagnitude (a, b, k);
    return sum;
}

/** The sum of (a - b)^2 in 64 bits, pairs from the end, a leftover element 0 last. */
inline std::int64_t int16DiffSumOfSquares (const std::int16_t* a, const std::int16_t* b, std::uint32_t count)
{
    const auto n = static_cast<std::int64_t> (count);
    std::int64_t sum = 0;
    const auto square = [&] (std::int64_t i) {
        const std::int64_t d = static_cast<std::int64_t> (normLoadOne (a + i)) - normLoadOne (b + i);
        return d * d;
    };
    std::int64_t k = n;
    for (; k >= 2; k -= 2)
        sum += square (k - 2) + square (k - 1);
    if (k == 1)
        sum += square (0);
    return sum;
}
