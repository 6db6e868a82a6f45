// The Avx members' sine and cosine: the vector path for |x| <= 10000 and the
// single-precision large-argument path, each for a group of eight and for one
// element. A target header for AVX regions, included after AvxOps.h and
// SinCos.h. Integer work runs in 128-bit halves: AVX has no 256-bit integer
// instructions.

namespace sincos
{
//==============================================================================
// The vector path: k = round (x / pi), r = x - k pi, sin r = P (r) and
// cos r = P (r -/+ pi/2) with one odd polynomial, both negated for odd k.

constexpr float oneOverPiFloat = 0x1.45f306p-2f;
constexpr double piHigh = 0x1.921fb5444p+1; // the product with k (|k| < 2^12) is exact
constexpr double piLow = 0x1.68c234c4c6629p-38;
constexpr float avxSlowPathLimit = 10000.0f;

template <class V>
inline V oddPolynomial (V u)
{
    const V u2 = u * u;
    return u + (u * u2) * (-0.1666665955042783 + u2 * (0.00833306624608569 + u2 * (-0.00019809602902257352 + u2 * 2.605780638722852e-06)));
}

inline double magnitudeOf (double v)
{
    return doubleWithBits (bitsOf (v) & 0x7FFFFFFFFFFFFFFFull);
}
inline __m256d magnitudeOf (__m256d v)
{
    return _mm256_andnot_pd (_mm256_set1_pd (-0.0), v);
}

template <class V>
inline void avxLane (V x, V k, V& sine, V& cosine)
{
    const V r = (x - k * piHigh) - k * piLow;
    // cos r is -P (r - pi/2) for r >= +0 and P (r + pi/2) for r <= -0: both are
    // P (pi/2 - |r|) to the bit, P being odd and r - pi/2 = -(pi/2 - r) exactly.
    sine = oddPolynomial (r);
    cosine = oddPolynomial (halfPiHigh - magnitudeOf (r));
}

inline void avxGroup (__m256 x, __m256& sine, __m256& cosine)
{
    const __m256 shifted = AvxOps::add (AvxOps::mul (x, AvxOps::set1 (oneOverPiFloat)), AvxOps::set1 (floatRoundingShift));
    const __m256 k = AvxOps::sub (shifted, AvxOps::set1 (floatRoundingShift));

    __m256d sinLow, cosLow, sinHigh, cosHigh;
    avxLane (_mm256_cvtps_pd (AvxOps::lowHalf (x)), _mm256_cvtps_pd (AvxOps::lowHalf (k)), sinLow, cosLow);
    avxLane (_mm256_cvtps_pd (AvxOps::highHalf (x)), _mm256_cvtps_pd (AvxOps::highHalf (k)), sinHigh, cosHigh);

    // An odd k (bit 0 of the shifted pattern) negates both.
    const __m256i kBits = _mm256_castps_si256 (shifted);
    const __m128i lowSign = _mm_slli_epi32 (_mm256_castsi256_si128 (kBits), 31);
    const __m128i highSign = _mm_slli_epi32 (_mm256_extractf128_si256 (kBits, 1), 31);
    const __m256 sign = AvxOps::combine (_mm_castsi128_ps (lowSign), _mm_castsi128_ps (highSign));
    sine = AvxOps::bitXor (AvxOps::combine (_mm256_cvtpd_ps (sinLow), _mm256_cvtpd_ps (sinHigh)), sign);
    cosine = AvxOps::bitXor (AvxOps::combine (_mm256_cvtpd_ps (cosLow), _mm256_cvtpd_ps (cosHigh)), sign);
}

inline void avxElement (float x, float& sine, float& cosine)
{
    const float shifted = x * oneOverPiFloat + floatRoundingShift;
    const float k = shifted - floatRoundingShift;
    double sinR, cosR;
    avxLane<double> (x, k, sinR, cosR);
    const std::uint32_t sign = bitsOf (shifted) << 31;
    sine = floatWithBits (bitsOf (static_cast<float> (sinR)) ^ sign);
    cosine = floatWithBits (bitsOf (static_cast<float> (cosR)) ^ sign);
}

//==============================================================================
// The large-argument path, four lanes at a time in single precision.
//
// |x| / (2 pi) less whole turns is m W 2^-96, with m the 24-bit significand and
// W the 96-bit window of 1/(2 pi) for the exponent: the product modulo 2^96,
// formed from 16-bit pieces in 32-bit lanes, gives the first 64 bits of the
// fraction of a turn. Rounded to 1/256 turn it picks the table entry j; the
// rest, times 2 pi, is r as a high and a low float.

constexpr float turnRoundingShift = 49152.0f; // 1.5 * 2^15: its unit in the last place is 1/256
constexpr float twoPiHigh = 0x1.922p+2f;       // 6.28320312, twelve bits
constexpr float twoPiLow = -0x1.2aeef4p-16f;  // -1.78178198e-05
constexpr float twoPi = 0x1.921fb6p+2f;
constexpr float tinyArgument = 0x1p-20f;

inline __m128i lowHalves (__m128i v)
{
    return _mm_and_si128 (v, _mm_set1_epi32 (0xFFFF));
}

/** The low and the high 16 bits of the products of 16-bit lane values. */
inline __m128i productLow (__m128i a, __m128i b)
{
    return _mm_mullo_epi16 (a, b);
}
inline __m128i productHigh (__m128i a, __m128i b)
{
    return _mm_mulhi_epu16 (a, b);
}

inline void largeHalf (__m128 x, __m128& sine, __m128& cosine)
{
    using Half = AvxOps::Half;
    const __m128i bits = _mm_castps_si128 (x);

    alignas (16) std::uint32_t laneBits[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (laneBits), bits);
    alignas (16) std::uint32_t windowWords[3][4];
    for (int lane = 0; lane < 4; ++lane)
        for (int word = 0; word < 3; ++word)
            windowWords[word][lane] = reciprocalTwoPiWindows[(laneBits[lane] >> 23) & 0xFF][word];
    const __m128i w0 = _mm_load_si128 (reinterpret_cast<const __m128i*> (windowWords[0]));
    const __m128i w1 = _mm_load_si128 (reinterpret_cast<const __m128i*> (windowWords[1]));
    const __m128i w2 = _mm_load_si128 (reinterpret_cast<const __m128i*> (windowWords[2]));

    // m = mHigh 2^16 + mLow; the window's 16-bit pieces h0 (lowest) .. h5.
    const __m128i m = _mm_or_si128 (_mm_and_si128 (bits, _mm_set1_epi32 (0x7FFFFF)), _mm_set1_epi32 (0x800000));
    const __m128i mLow = lowHalves (m);
    const __m128i mHigh = _mm_srli_epi32 (m, 16);
    const __m128i h[6] = { lowHalves (w2), _mm_srli_epi32 (w2, 16), lowHalves (w1),
                           _mm_srli_epi32 (w1, 16), lowHalves (w0), _mm_srli_epi32 (w0, 16) };

    // Column c holds the 16-bit pieces of weight 2^(16 c): mLow h_c and mHigh
    // h_(c-1) land there with their low halves, mLow h_(c-1) and mHigh h_(c-2)
    // with their high halves. Columns from 6 on are whole turns.
    __m128i column[6];
    for (int c = 0; c < 6; ++c)
    {
        __m128i sum = productLow (mLow, h[c]);
        if (c >= 1)
            sum = _mm_add_epi32 (_mm_add_epi32 (sum, productLow (mHigh, h[c - 1])), productHigh (mLow, h[c - 1]));
        if (c >= 2)
            sum = _mm_add_epi32 (sum, productHigh (mHigh, h[c - 2]));
        column[c] = sum;
    }
    for (int c = 1; c < 6; ++c)
        column[c] = _mm_add_epi32 (column[c], _mm_srli_epi32 (column[c - 1], 16));
    const __m128i top = _mm_or_si128 (_mm_slli_epi32 (column[5], 16), lowHalves (column[4]));    // fraction bits 1-32
    const __m128i bottom = _mm_or_si128 (_mm_slli_epi32 (column[3], 16), lowHalves (column[2])); // bits 33-64

    // The top 23 bits as the significand of +-(1 + f); adding 49152 rounds f to
    // 1/256 turn and leaves j in the low 8 bits of the sum.
    const __m128i sign = _mm_and_si128 (bits, _mm_set1_epi32 (static_cast<std::int32_t> (signBit)));
    const __m128 turn = _mm_castsi128_ps (
        _mm_or_si128 (_mm_or_si128 (_mm_srli_epi32 (top, 9), _mm_set1_epi32 (0x3F800000)), sign));
    const __m128 rounded = Half::add (turn, Half::set1 (turnRoundingShift));
    const __m128i j = _mm_and_si128 (_mm_castps_si128 (rounded), _mm_set1_epi32 (0xFF));
    const __m128 d = Half::sub (turn, Half::sub (rounded, Half::set1 (turnRoundingShift)));

    // The next 41 fraction bits: 23 of them scaled by 2^-46, 18 by 2^-64.
    const __m128i middle = _mm_or_si128 (_mm_slli_epi32 (_mm_and_si128 (top, _mm_set1_epi32 (0x1FF)), 14),
                                         _mm_srli_epi32 (bottom, 18));
    const __m128i last = _mm_and_si128 (bottom, _mm_set1_epi32 (0x3FFFF));
    const __m128 signFloat = _mm_castsi128_ps (sign);
    const __m128 t2 = Half::bitXor (Half::mul (_mm_cvtepi32_ps (middle), Half::set1 (0x1p-46f)), signFloat);
    const __m128 t3 = Half::bitXor (Half::mul (_mm_cvtepi32_ps (last), Half::set1 (0x1p-64f)), signFloat);

    // The remainder in turns as a twelve-bit head and the rest, times 2 pi.
    const __m128 twelveBits = _mm_castsi128_ps (_mm_set1_epi32 (static_cast<std::int32_t> (0xFFFFF000u)));
    const __m128 remHigh = Half::bitAnd (Half::add (d, t2), twelveBits);
    const __m128 remLow = (Half::sub (d, remHigh) + t2) + t3;
    const __m128 exactPart = remHigh * twoPiHigh;
    const __m128 rest = remHigh * twoPiLow + remLow * twoPi;
    __m128 r = exactPart + rest;
    __m128 rLow = (exactPart - r) + rest;

    const __m128 magnitude = Half::bitAnd (x, _mm_castsi128_ps (_mm_set1_epi32 (0x7FFFFFFF)));
    const __m128 tiny = Half::lessEqual (magnitude, Half::set1 (tinyArgument));
    r = Half::blend (tiny, r, x);
    rLow = Half::bitAndNot (tiny, rLow);

    const __m128 z = r * r;
    const __m128 sinRest = (r * z) * (-0x1.555556p-3f + 0x1.1110b8p-7f * z);
    const __m128 cosRest = z * (-0.5f + 0x1.5554f8p-5f * z);

    alignas (16) std::int32_t index[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (index), j);
    __m128 sinD = _mm_load_ps (&sinCosTable256[index[0]].d);
    __m128 sinS = _mm_load_ps (&sinCosTable256[index[1]].d);
    __m128 sinSLow = _mm_load_ps (&sinCosTable256[index[2]].d);
    __m128 sinC = _mm_load_ps (&sinCosTable256[index[3]].d);
    _MM_TRANSPOSE4_PS (sinD, sinS, sinSLow, sinC);
    __m128 cosD = _mm_load_ps (&sinCosTable256[(index[0] + 64) & 255].d);
    __m128 cosS = _mm_load_ps (&sinCosTable256[(index[1] + 64) & 255].d);
    __m128 cosSLow = _mm_load_ps (&sinCosTable256[(index[2] + 64) & 255].d);
    __m128 cosC = _mm_load_ps (&sinCosTable256[(index[3] + 64) & 255].d);
    _MM_TRANSPOSE4_PS (cosD, cosS, cosSLow, cosC);

    sine = tableSine (sinD, sinS, sinSLow, sinC, r, rLow, sinRest, cosRest);
    cosine = tableSine (cosD, cosS, cosSLow, cosC, r, rLow, sinRest, cosRest);
}

/** The large-argument path for one element: the four-lane form on copies of it. */
inline void largeElement (float x, float& sine, float& cosine)
{
    __m128 s, c;
    largeHalf (_mm_set1_ps (x), s, c);
    sine = _mm_cvtss_f32 (s);
    cosine = _mm_cvtss_f32 (c);
}

//==============================================================================

using ElementPath = int (*) (const float* x, float* sinOut, float* cosOut);

/** The Avx members' loop: groups of eight from index 0, then one at a time.
    Elements with an infinite or NaN argument that took the large-argument path
    are redone by the element path (which reports an infinity). Returns 19 when
    an argument was infinite, else 0. */
template <ElementPath elementPath, FaultRoutine raiseFault>
int avxSinCos (const float* src, float* sinOut, float* cosOut, int n)
{
    int status = 0;
    const auto redo = [&] (int i) {
        const int code = elementPath (src + i, sinOut + i, cosOut + i);
        if (code != 0)
        {
            raiseFault (code, i, src, sinOut, cosOut, "primSinCosAvx");
            status = code;
        }
    };
    const __m256 magnitudeMask = _mm256_castsi256_ps (_mm256_set1_epi32 (0x7FFFFFFF));
    const __m256 limit = AvxOps::set1 (avxSlowPathLimit);
    const __m256 infinity = _mm256_castsi256_ps (_mm256_set1_epi32 (static_cast<std::int32_t> (infinityBits)));

    const int groups = n & ~7;
    for (int i = 0; i < groups;)
    {
        // A run of vector groups (its constants stay in registers), then at most
        // one large group.
        for (; i < groups; i += 8)
        {
            const __m256 x = AvxOps::loadu (src + i);
            if (AvxOps::movemask (_mm256_cmp_ps (AvxOps::bitAnd (x, magnitudeMask), limit, _CMP_GT_OQ)) != 0)
                break;
            __m256 sine, cosine;
            avxGroup (x, sine, cosine);
            AvxOps::storeu (sinOut + i, sine);
            AvxOps::storeu (cosOut + i, cosine);
        }
        if (i == groups)
            break;

        const __m256 x = AvxOps::loadu (src + i);
        __m128 sinLow, cosLow, sinHigh, cosHigh;
        largeHalf (AvxOps::lowHalf (x), sinLow, cosLow);
        largeHalf (AvxOps::highHalf (x), sinHigh, cosHigh);
        AvxOps::storeu (sinOut + i, AvxOps::combine (sinLow, sinHigh));
        AvxOps::storeu (cosOut + i, AvxOps::combine (cosLow, cosHigh));
        const int notFinite = AvxOps::movemask (_mm256_cmp_ps (AvxOps::bitAnd (x, magnitudeMask), infinity, _CMP_NLT_UQ));
        for (int k = 0; k < 8; ++k)
            if ((notFinite >> k) & 1)
                redo (i + k);
        i += 8;
    }
    for (int i = groups; i < n; ++i)
    {
        const float x = AvxOps::loadOne (src + i);
        const float magnitude = floatWithBits (bitsOf (x) & ~signBit);
        float sine, cosine;
        if (magnitude > avxSlowPathLimit)
            largeElement (x, sine, cosine);
        else
            avxElement (x, sine, cosine);
        AvxOps::storeOne (sinOut + i, sine);
        AvxOps::storeOne (cosOut + i, cosine);
        if (bitsOf (magnitude) == infinityBits)
            redo (i);
    }
    return status;
}
} // namespace sincos
