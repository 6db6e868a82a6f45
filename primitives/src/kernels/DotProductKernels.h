// Dot products of further element types: SSE2 and SSE3 code of the Sse3 block.
// A target header (see simd/Sse2Ops.h), after kernels/ScalarAccess.h.

namespace dot
{
// The arrays' alignment chooses each kernel's path, which fixes the order of
// its float additions; every vector load is unaligned all the same: on an
// aligned address it costs what the aligned load does, and a choice between
// the two made at run time may be compiled into the aligned one for both (see
// simd/LoopShape.h).

//==============================================================================
// Floats.

/** Two floats at any address, the upper lanes zero. */
inline __m128 loadTwoFloats (const float* p)
{
    return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)));
}

/** acc + v in lanes 0 and 1; lanes 2 and 3 keep their bits. */
inline __m128 addToFirstComplexLane (__m128 acc, __m128 v)
{
    return _mm_castpd_ps (_mm_move_sd (_mm_castps_pd (acc), _mm_castps_pd (_mm_add_ps (acc, v))));
}

/** (a0 b0re, a0 b0im, a1 b1re, a1 b1im) from two reals and two complex values. */
inline __m128 realTimesComplexPair (const float* a, const float* b)
{
    const __m128 reals = loadTwoFloats (a);
    return _mm_mul_ps (_mm_unpacklo_ps (reals, reals), _mm_loadu_ps (b));
}

inline __m128 realTimesComplexOne (const float* a, const float* b)
{
    return _mm_mul_ps (_mm_set1_ps (loadScalar (a)), loadTwoFloats (b));
}

/** (S0 + S2, S1 + S3) to out. */
inline void storeComplexLaneSum (__m128 s, float* out)
{
    const __m128 folded = _mm_add_ps (s, _mm_movehl_ps (s, s));
    _mm_storel_epi64 (reinterpret_cast<__m128i*> (out), _mm_castps_si128 (folded));
}

inline void dotRealComplex (const float* a, const float* b, std::int64_t n, float* out)
{
    __m128 first = _mm_setzero_ps(), second = first;
    std::int64_t i = 0;
    // Blocks of 12 once b is on a 16-byte boundary (with a on the float grid),
    // else blocks of 6.
    bool twelve = addressMod16 (b) == 0;
    if (n >= 1 && addressMod16 (b) == 8)
    {
        first = addToFirstComplexLane (first, realTimesComplexOne (a, b));
        i = 1;
        twelve = reinterpret_cast<std::uintptr_t> (a) % 4 == 0;
    }
    if (twelve)
    {
        for (; n - i >= 12; i += 12)
            for (int p = 0; p < 6; ++p)
            {
                __m128& acc = p % 2 == 0 ? first : second;
                acc = _mm_add_ps (acc, realTimesComplexPair (a + i + 2 * p, b + 2 * (i + 2 * p)));
            }
    }
    else
    {
        for (; n - i >= 6; i += 6)
        {
            first = _mm_add_ps (first, realTimesComplexPair (a + i, b + 2 * i));
            second = _mm_add_ps (second, realTimesComplexPair (a + i + 2, b + 2 * (i + 2)));
            first = _mm_add_ps (first, realTimesComplexPair (a + i + 4, b + 2 * (i + 4)));
        }
    }
    for (; i < n; ++i)
        first = addToFirstComplexLane (first, realTimesComplexOne (a + i, b + 2 * i));
    storeComplexLaneSum (_mm_add_ps (first, second), out);
}

/** The complex float sums: x's real and imaginary parts duplicated against y. */
struct ComplexFloatSums
{
    __m128 p = _mm_setzero_ps(); ///< (xr yr, xr yi) per complex lane
    __m128 q = _mm_setzero_ps(); ///< (xi yr, xi yi) per complex lane

    void addPair (__m128 x, __m128 y)
    {
        p = _mm_add_ps (p, _mm_mul_ps (_mm_moveldup_ps (x), y));
        q = _mm_add_ps (q, _mm_mul_ps (_mm_movehdup_ps (x), y));
    }

    void addOne (const float* x, const float* y)
    {
        const __m128 xv = loadTwoFloats (x), yv = loadTwoFloats (y);
        p = addToFirstComplexLane (p, _mm_mul_ps (_mm_moveldup_ps (xv), yv));
        q = addToFirstComplexLane (q, _mm_mul_ps (_mm_movehdup_ps (xv), yv));
    }

    /** R = P -+ Q with Q's pairs exchanged; (R0 + R2, R1 + R3). */
    void store (float* out) const
    {
        const __m128 exchanged = _mm_shuffle_ps (q, q, _MM_SHUFFLE (2, 3, 0, 1));
        storeComplexLaneSum (_mm_addsub_ps (p, exchanged), out);
    }
};

inline void dotComplex (const float* a, const float* b, std::int64_t n, float* out)
{
    // The operand on a 16-byte boundary is x, whose parts are duplicated; a
    // lone first value brings one 8 bytes past a boundary there. Exchanging
    // the operands leaves every product and sum the same.
    const float* x = a;
    const float* y = b;
    ComplexFloatSums sums;
    std::int64_t k = 0;
    if (addressMod16 (a) != 0 && addressMod16 (b) == 0)
    {
        x = b;
        y = a;
    }
    else if (n >= 1 && addressMod16 (a) != 0 && (addressMod16 (a) == 8 || addressMod16 (b) == 8))
    {
        if (addressMod16 (a) != 8)
        {
            x = b;
            y = a;
        }
        sums.addOne (x, y);
        k = 1;
    }
    for (; n - k >= 8; k += 4)
    {
        sums.addPair (_mm_loadu_ps (x + 2 * k), _mm_loadu_ps (y + 2 * k));
        sums.addPair (_mm_loadu_ps (x + 2 * k + 4), _mm_loadu_ps (y + 2 * k + 4));
    }
    for (; n - k >= 2; k += 2)
        sums.addPair (_mm_loadu_ps (x + 2 * k), _mm_loadu_ps (y + 2 * k));
    if (k < n)
        sums.addOne (x + 2 * k, y + 2 * k);
    sums.store (out);
}

//==============================================================================
// Doubles.

inline __m128d loadOneDouble (const double* p)
{
    return _mm_set_sd (loadScalar (p));
}

/** Lane 0 + lane 1. */
inline double lanesAdded (__m128d v)
{
    return _mm_cvtsd_f64 (_mm_add_sd (v, _mm_unpackhi_pd (v, v)));
}

inline void dotFloat64 (const double* a, const double* b, std::int64_t n, double* out)
{
    __m128d acc[4] = { _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd() };
    std::int64_t i = 0;
    const auto addOne = [&] {
        acc[0] = _mm_add_sd (acc[0], _mm_mul_sd (loadOneDouble (a + i), loadOneDouble (b + i)));
        ++i;
    };
    const auto product = [&] (std::int64_t at) {
        return _mm_mul_pd (_mm_loadu_pd (a + at), _mm_loadu_pd (b + at));
    };
    const auto stepsOfEight = [&] {
        for (; n - i >= 8; i += 8)
            for (int k = 0; k < 4; ++k)
                acc[k] = _mm_add_pd (acc[k], product (i + 2 * k));
        for (; n - i >= 2; i += 2)
            acc[0] = _mm_add_pd (acc[0], product (i));
        if (i < n)
            addOne();
    };

    if (addressMod16 (a) == 0 && addressMod16 (b) == 0)
        stepsOfEight();
    else
    {
        // b is the better aligned one: the products do not care which is which.
        if (reinterpret_cast<std::uintptr_t> (b) % 8 != 0 && reinterpret_cast<std::uintptr_t> (a) % 8 == 0)
            std::swap (a, b);
        while (i < n && addressMod16 (b + i) != 0)
            addOne();
        if (addressMod16 (a + i) == 0)
            stepsOfEight();
        else
        {
            for (; n - i >= 6; i += 6)
                for (int k = 0; k < 3; ++k)
                    acc[k] = _mm_add_pd (acc[k], product (i + 2 * k));
            while (i < n)
                addOne();
        }
    }
    storeScalar (out, lanesAdded (_mm_add_pd (_mm_add_pd (acc[0], acc[1]), _mm_add_pd (acc[2], acc[3]))));
}

inline void dotFloat64RealComplex (const double* a, const double* b, std::int64_t n, double* out)
{
    __m128d acc[4] = { _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd() };
    const auto product = [&] (std::int64_t i) {
        return _mm_mul_pd (_mm_set1_pd (loadScalar (a + i)), _mm_loadu_pd (b + 2 * i));
    };
    std::int64_t i = 0;
    if (addressMod16 (b) == 0)
    {
        for (; n - i >= 4; i += 4)
            for (int k = 0; k < 4; ++k)
                acc[k] = _mm_add_pd (acc[k], product (i + k));
    }
    else
    {
        for (; n - i >= 3; i += 3)
        {
            acc[2] = _mm_add_pd (acc[2], product (i));
            acc[3] = _mm_add_pd (acc[3], product (i + 1));
            acc[2] = _mm_add_pd (acc[2], product (i + 2));
        }
    }
    for (; i < n; ++i)
        acc[0] = _mm_add_pd (acc[0], product (i));
    _mm_storeu_pd (out, _mm_add_pd (_mm_add_pd (acc[0], acc[1]), _mm_add_pd (acc[2], acc[3])));
}

inline void dotFloat64Complex (const double* a, const double* b, std::int64_t n, double* out)
{
    if (addressMod16 (b) != 0 && addressMod16 (a) == 0)
        std::swap (a, b);
    __m128d p = _mm_setzero_pd(), q = p;
    for (std::int64_t k = 0; k < n; ++k)
    {
        const __m128d y = _mm_loadu_pd (b + 2 * k);
        p = _mm_add_pd (p, _mm_mul_pd (_mm_set1_pd (loadScalar (a + 2 * k)), y));
        q = _mm_add_pd (q, _mm_mul_pd (_mm_set1_pd (loadScalar (a + 2 * k + 1)), y));
    }
    // (P0 - Q1, P1 + Q0)
    _mm_storeu_pd (out, _mm_addsub_pd (p, _mm_shuffle_pd (q, q, 1)));
}

//==============================================================================
// 32-bit integers with a scale.

/** Nearest rounding for the length of a call: a caller's other mode is put
    back, with the whole register as the caller left it. */
class NearestRounding
{
public:
    NearestRounding() : saved (_mm_getcsr())
    {
        if ((saved & roundingControl) != 0)
            _mm_setcsr (saved & ~roundingControl);
    }
    ~NearestRounding()
    {
        if ((saved & roundingControl) != 0)
            _mm_setcsr (saved);
    }
    NearestRounding (const NearestRounding&) = delete;
    NearestRounding& operator= (const NearestRounding&) = delete;

private:
    static constexpr unsigned roundingControl = 0x6000;
    unsigned saved;
};

/** v saturated to int32 (minsd and maxsd return their second operand for a
    NaN, so a NaN ends at the lower bound) and rounded in the current mode. */
inline std::int32_t saturatedInt32 (double v)
{
    const __m128d belowTop = _mm_min_sd (_mm_set_sd (2147483647.0), _mm_set_sd (v));
    return _mm_cvtsd_si32 (_mm_max_sd (belowTop, _mm_set_sd (-2147483648.0)));
}

inline __m128d int32PairToDoubles (const std::int32_t* p)
{
    return _mm_cvtepi32_pd (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p)));
}

inline __m128d int32ToDouble (const std::int32_t* p)
{
    return _mm_set_sd (static_cast<double> (loadScalar (p)));
}

inline void storeScaled (__m128d sums, const double* multiplier, std::int32_t* out)
{
    const __m128d scaled = _mm_mul_pd (sums, _mm_set1_pd (loadScalar (multiplier)));
    storeScalar (out, saturatedInt32 (_mm_cvtsd_f64 (scaled)));
    storeScalar (out + 1, saturatedInt32 (_mm_cvtsd_f64 (_mm_unpackhi_pd (scaled, scaled))));
}

inline void dotInt32Scaled (const std::int32_t* a, const std::int32_t* b, std::int64_t n, std::int32_t* out, const double* multiplier)
{
    const NearestRounding nearest;
    __m128d first = _mm_setzero_pd(), second = first;
    const auto product = [&] (std::int64_t i) { return _mm_mul_pd (int32PairToDoubles (a + i), int32PairToDoubles (b + i)); };
    std::int64_t i = 0;
    for (; n - i >= 12; i += 6)
    {
        first = _mm_add_pd (first, product (i));
        second = _mm_add_pd (second, product (i + 2));
        first = _mm_add_pd (first, product (i + 4));
    }
    for (; i < n; ++i)
        first = _mm_add_sd (first, _mm_mul_sd (int32ToDouble (a + i), int32ToDouble (b + i)));
    const double sum = lanesAdded (_mm_add_pd (first, second));
    storeScalar (out, saturatedInt32 (sum * loadScalar (multiplier)));
}

inline void dotInt32RealComplexScaled (const std::int32_t* a, const std::int32_t* b, std::int64_t n, std::int32_t* out,
                                       const double* multiplier)
{
    const NearestRounding nearest;
    __m128d first = _mm_setzero_pd(), second = first;
    const auto product = [&] (std::int64_t i) {
        return _mm_mul_pd (_mm_set1_pd (static_cast<double> (loadScalar (a + i))), int32PairToDoubles (b + 2 * i));
    };
    std::int64_t i = 0;
    for (; n - i >= 8; i += 4)
    {
        first = _mm_add_pd (first, product (i));
        second = _mm_add_pd (second, product (i + 1));
        first = _mm_add_pd (first, product (i + 2));
        second = _mm_add_pd (second, product (i + 3));
    }
    for (; i < n; ++i)
        first = _mm_add_pd (first, product (i));
    storeScaled (_mm_add_pd (first, second), multiplier, out);
}

inline void dotInt32ComplexScaled (const std::int32_t* a, const std::int32_t* b, std::int64_t n, std::int32_t* out,
                                   const double* multiplier)
{
    const NearestRounding nearest;
    __m128d p = _mm_setzero_pd(), q = p;
    for (std::int64_t k = 0; k < n; ++k)
    {
        const __m128d y = int32PairToDoubles (b + 2 * k);
        p = _mm_add_pd (p, _mm_mul_pd (_mm_set1_pd (static_cast<double> (loadScalar (a + 2 * k))), y));
        q = _mm_add_pd (q, _mm_mul_pd (_mm_set1_pd (static_cast<double> (loadScalar (a + 2 * k + 1))), y));
    }
    storeScaled (_mm_addsub_pd (p, _mm_shuffle_pd (q, q, 1)), multiplier, out);
}

inline void dotInt16Int32Scaled (const std::int16_t* a, const std::int32_t* b, std::int64_t n, std::int32_t* out,
                                 const double* multiplier)
{
    const NearestRounding nearest;
    __m128d first = _mm_setzero_pd(), second = first;
    std::int64_t i = 0;
    const auto addOne = [&] {
        first = _mm_add_sd (first, _mm_mul_sd (_mm_set_sd (static_cast<double> (loadScalar (a + i))), int32ToDouble (b + i)));
        ++i;
    };
    while (i < n && addressMod16 (a + i) != 0)
        addOne();
    for (; n - i >= 8; i += 8)
    {
        const __m128i words = _mm_load_si128 (reinterpret_cast<const __m128i*> (a + i));
        const __m128i low = _mm_srai_epi32 (_mm_unpacklo_epi16 (words, words), 16);
        const __m128i high = _mm_srai_epi32 (_mm_unpackhi_epi16 (words, words), 16);
        first = _mm_add_pd (first, _mm_mul_pd (_mm_cvtepi32_pd (low), int32PairToDoubles (b + i)));
        second = _mm_add_pd (second, _mm_mul_pd (_mm_cvtepi32_pd (_mm_unpackhi_epi64 (low, low)), int32PairToDoubles (b + i + 2)));
        first = _mm_add_pd (first, _mm_mul_pd (_mm_cvtepi32_pd (high), int32PairToDoubles (b + i + 4)));
        second = _mm_add_pd (second, _mm_mul_pd (_mm_cvtepi32_pd (_mm_unpackhi_epi64 (high, high)), int32PairToDoubles (b + i + 6)));
    }
    while (i < n)
        addOne();
    const double sum = lanesAdded (_mm_add_pd (first, second));
    storeScalar (out, saturatedInt32 (sum * loadScalar (multiplier)));
}

//==============================================================================
// 16-bit integers with 64-bit sums.

inline __m128i loadWords (const std::int16_t* p)
{
    return _mm_loadu_si128 (reinterpret_cast<const __m128i*> (p));
}

inline __m128i loadFourWords (const std::int16_t* p)
{
    return _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p));
}

/** The four 32-bit pair sums, each decreased by 1 (2^31 becomes 2^31 - 1),
    widened to 64 bits: lanes 0 and 1 into `lower`, 2 and 3 into `upper`. */
inline void widenDecreased (__m128i pairSums, __m128i& lower, __m128i& upper)
{
    const __m128i decreased = _mm_sub_epi32 (pairSums, _mm_set1_epi32 (1));
    const __m128i sign = _mm_srai_epi32 (decreased, 31);
    lower = _mm_add_epi64 (lower, _mm_unpacklo_epi32 (decreased, sign));
    upper = _mm_add_epi64 (upper, _mm_unpackhi_epi32 (decreased, sign));
}

inline std::int64_t product16 (const std::int16_t* a, const std::int16_t* b)
{
    return static_cast<std::int64_t> (std::int32_t { loadScalar (a) } * std::int32_t { loadScalar (b) });
}

inline std::int64_t lanesAdded (__m128i v)
{
    return _mm_cvtsi128_si64 (v) + _mm_cvtsi128_si64 (_mm_unpackhi_epi64 (v, v));
}

/** Steps of 16 from i while 16 remain: two multiply-adds, eight pair sums. */
inline void stepsOfSixteen (const std::int16_t* a, const std::int16_t* b, std::int64_t n, std::int64_t& i, __m128i& acc,
                            std::int64_t& correction)
{
    for (; n - i >= 16; i += 16)
    {
        widenDecreased (_mm_madd_epi16 (loadWords (a + i), loadWords (b + i)), acc, acc);
        widenDecreased (_mm_madd_epi16 (loadWords (a + i + 8), loadWords (b + i + 8)), acc, acc);
        correction += 8;
    }
}

inline void dotInt16ToInt64 (const std::int16_t* a, const std::int16_t* b, std::int64_t n, std::int64_t* out)
{
    std::int64_t i = 0, singles = 0, correction = 0;
    for (; i < n && addressMod16 (a + i) != 0; ++i)
        singles += product16 (a + i, b + i);
    __m128i acc = _mm_setzero_si128();
    stepsOfSixteen (a, b, n, i, acc, correction);
    for (; i < n; ++i)
        singles += product16 (a + i, b + i);
    storeScalar (out, lanesAdded (acc) + singles + correction);
}

inline void dotInt16ToInt64NoPeel (const std::int16_t* a, const std::int16_t* b, std::int64_t n, std::int64_t* out)
{
    std::int64_t i = 0, singles = 0, correction = 0;
    __m128i acc = _mm_setzero_si128();
    stepsOfSixteen (a, b, n, i, acc, correction);
    if (n - i >= 8)
    {
        widenDecreased (_mm_madd_epi16 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (a + i)),
                                        _mm_loadu_si128 (reinterpret_cast<const __m128i*> (b + i))),
                        acc, acc);
        correction += 4;
        i += 8;
    }
    if (n - i >= 4)
    {
        __m128i unused = _mm_setzero_si128();
        widenDecreased (_mm_madd_epi16 (loadFourWords (a + i), loadFourWords (b + i)), acc, unused);
        correction += 2;
        i += 4;
    }
    for (; i < n; ++i)
        singles += product16 (a + i, b + i);
    storeScalar (out, lanesAdded (acc) + singles + correction);
}

/** (re0, re1, im0, im1) in each 64-bit half of interleaved complex words. */
inline __m128i regrouped (__m128i words)
{
    constexpr int order = _MM_SHUFFLE (3, 1, 2, 0);
    return _mm_shufflehi_epi16 (_mm_shufflelo_epi16 (words, order), order);
}

inline void dotInt16RealComplexToInt64 (const std::int16_t* a, const std::int16_t* b, std::int64_t n, std::int64_t* out)
{
    // first and second hold (real, imaginary) 64-bit sums.
    __m128i first = _mm_setzero_si128(), second = first;
    std::int64_t i = 0, correction = 0;
    /** Four reals (a0, a1 | a2, a3) against four complex values: each pair of
        reals repeated against its two values' regrouped parts. */
    const auto fourValues = [&] (__m128i reals, __m128i values, __m128i& lowerInto, __m128i& upperInto) {
        const __m128i pairs = _mm_shuffle_epi32 (reals, _MM_SHUFFLE (1, 1, 0, 0));
        widenDecreased (_mm_madd_epi16 (pairs, regrouped (values)), lowerInto, upperInto);
    };
    for (; n - i >= 8; i += 8)
    {
        const __m128i reals = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (a + i));
        fourValues (reals, loadWords (b + 2 * i), first, second);
        fourValues (_mm_unpackhi_epi64 (reals, reals), loadWords (b + 2 * i + 8), first, second);
        correction += 4;
    }
    if (n - i >= 4)
    {
        fourValues (loadFourWords (a + i), _mm_loadu_si128 (reinterpret_cast<const __m128i*> (b + 2 * i)), first, second);
        correction += 2;
        i += 4;
    }
    if (n - i >= 2)
    {
        __m128i unused = _mm_setzero_si128();
        const __m128i reals = _mm_cvtsi32_si128 (loadScalar (reinterpret_cast<const std::int32_t*> (a + i)));
        fourValues (reals, loadFourWords (b + 2 * i), first, unused);
        correction += 1;
        i += 2;
    }
    std::int64_t sums[2];
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (sums), _mm_add_epi64 (first, second));
    sums[0] += correction;
    sums[1] += correction;
    if (i < n)
    {
        sums[0] += product16 (a + i, b + 2 * i);
        sums[1] += product16 (a + i, b + 2 * i + 1);
    }
    storeScalar (out, sums[0]);
    storeScalar (out + 1, sums[1]);
}

inline void dotInt16ComplexToInt64 (const std::int16_t* a, const std::int16_t* b, std::int64_t n, std::int64_t* out)
{
    // x = (sum ar br, sum ai bi), y = (sum ai br, sum ar bi), single values exact.
    __m128i x = _mm_setzero_si128(), y = x;
    std::int64_t k = 0, correction = 0;
    std::int64_t exact[4] = { 0, 0, 0, 0 }; // ar br, ai bi, ai br, ar bi
    const auto addOne = [&] {
        const std::int16_t* p = a + 2 * k;
        const std::int16_t* q = b + 2 * k;
        exact[0] += product16 (p, q);
        exact[1] += product16 (p + 1, q + 1);
        exact[2] += product16 (p + 1, q);
        exact[3] += product16 (p, q + 1);
        ++k;
    };
    /** Two or four values: the pair sums of ar br and ai bi into x, then, with
        a's halves exchanged, those of ai br and ar bi into y; the pair sums of
        the unused upper half of a two-value block go to `upper`. */
    const auto addPairSums = [&] (__m128i aWords, __m128i bWords, bool fourValues) {
        const __m128i aRegrouped = regrouped (aWords), bRegrouped = regrouped (bWords);
        const __m128i exchanged = _mm_shuffle_epi32 (aRegrouped, _MM_SHUFFLE (2, 3, 0, 1));
        __m128i unused = _mm_setzero_si128();
        widenDecreased (_mm_madd_epi16 (aRegrouped, bRegrouped), x, fourValues ? x : unused);
        widenDecreased (_mm_madd_epi16 (exchanged, bRegrouped), y, fourValues ? y : unused);
    };

    if (reinterpret_cast<std::uintptr_t> (a) % 4 != 0 && reinterpret_cast<std::uintptr_t> (b) % 4 == 0)
        std::swap (a, b);
    if (reinterpret_cast<std::uintptr_t> (a) % 4 == 0)
        while (k < n && addressMod16 (a + 2 * k) != 0)
            addOne();
    for (; n - k >= 4; k += 4)
    {
        addPairSums (loadWords (a + 2 * k), loadWords (b + 2 * k), true);
        correction += 4;
    }
    if (n - k >= 2)
    {
        addPairSums (loadFourWords (a + 2 * k), loadFourWords (b + 2 * k), false);
        correction += 2;
        k += 2;
    }
    if (k < n)
        addOne();
    std::int64_t xs[2], ys[2];
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (xs), x);
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (ys), y);
    // The decreases of x's lanes cancel in the difference; y's come back with the correction.
    storeScalar (out, (xs[0] - xs[1]) + (exact[0] - exact[1]));
    storeScalar (out + 1, (ys[0] + ys[1] + correction) + (exact[2] + exact[3]));
}
} // namespace dot
