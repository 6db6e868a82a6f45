// The complex-phase kernel, the same 128-bit code in every member. A target
// header (see simd/Sse2Ops.h); needs <cfloat>, <cstdint>, <cstring>, <limits>
// and primitives/src/ComplexPhaseLanes.h before the region.

namespace phase
{
/** The rational arctangent on [0, 1]: z (P3 w^3 + P2 w^2 + P1 w + 1) / (Q3 w^3 + Q2 w^2 + Q1 w + 1), w = z^2. */
constexpr float p3 = 0x1.188876p-7f, p2 = 0x1.1f3c96p-2f, p1 = 0x1.1ec7a8p+0f;
constexpr float q3 = 0x1.918d56p-5f, q2 = 0x1.214bbep-1f, q1 = 0x1.741cfap+0f;
constexpr float halfPi = 0x1.921fb6p+0f;
constexpr float pi = 0x1.921fb6p+1f;

/** The arithmetic of a group of four, with its constants made once per call. */
template <class Ops>
struct PhaseOfGroup
{
    using Vec = typename Ops::Vec;

    const Vec signMask = Ops::set1 (-0.0f);
    const Vec one = Ops::set1 (1.0f);
    const Vec two = Ops::set1 (2.0f);
    const Vec infinity = Ops::set1 (std::numeric_limits<float>::infinity());
    const Vec numerator3 = Ops::set1 (p3), numerator2 = Ops::set1 (p2), numerator1 = Ops::set1 (p1);
    const Vec denominator3 = Ops::set1 (q3), denominator2 = Ops::set1 (q2), denominator1 = Ops::set1 (q1);
    const Vec halfPiVector = Ops::set1 (halfPi);
    const Vec piVector = Ops::set1 (pi);
    // Bit patterns of |re| and |im|, compared as signed integers. A real part is
    // zero, subnormal, infinite or NaN unless its pattern less that of 2^-126 is
    // below 0x7F000000 as an unsigned number (moved by 2^31 to compare signed).
    const __m128i smallestNormalBits = _mm_set1_epi32 (0x00800000);
    const __m128i unsignedBias = _mm_set1_epi32 (static_cast<std::int32_t> (0x80000000u));
    const __m128i lastNormalBits = _mm_set1_epi32 (static_cast<std::int32_t> ((0x7F000000u - 1) ^ 0x80000000u));
    const __m128i largestFiniteBits = _mm_set1_epi32 (0x7F7FFFFF);
    const __m128i belowLargeRealPart = _mm_set1_epi32 (0x7B4097CD);

    /** 1 / v from the reciprocal estimate e and one Newton step: e (2 - v e). */
    Vec refinedReciprocal (Vec v) const
    {
        const Vec estimate = Ops::rcp (v);
        return Ops::mul (estimate, Ops::sub (two, Ops::mul (v, estimate)));
    }

    /** The phases of four values into dst (any address). */
    void operator() (Vec re, Vec im, float* dst) const
    {
        const Vec a = Ops::bitAndNot (signMask, re);
        const Vec b = Ops::bitAndNot (signMask, im);
        const __m128i aBits = _mm_castps_si128 (a), bBits = _mm_castps_si128 (b);
        const Vec negativeRe = Ops::lessThan (re, Ops::zero());
        const Vec zeroRe = _mm_castsi128_ps (_mm_cmpeq_epi32 (aBits, _mm_setzero_si128()));
        const __m128i unusualRe = _mm_cmpgt_epi32 (_mm_xor_si128 (_mm_sub_epi32 (aBits, smallestNormalBits), unsignedBias), lastNormalBits);
        const __m128i nonFiniteIm = _mm_cmpgt_epi32 (bBits, largestFiniteBits);
        const bool anyLargeRe = _mm_movemask_epi8 (_mm_cmpgt_epi32 (aBits, belowLargeRealPart)) != 0;

        // A zero real part becomes 1 (no division by zero); the other unusual
        // lanes compute what they compute and are replaced below.
        const Vec divisor = Ops::bitOr (a, Ops::bitAnd (zeroRe, one));
        const Vec q = anyLargeRe ? Ops::div (b, divisor) : Ops::mul (b, refinedReciprocal (divisor));

        // Fold q > 1 onto 1/q: atan q = pi/2 - atan (1/q).
        const Vec above = Ops::greaterThan (q, one);
        const bool anyAbove = Ops::movemask (above) != 0;
        const Vec z = anyAbove ? Ops::blend (above, q, refinedReciprocal (q)) : q;

        const Vec w = Ops::mul (z, z);
        const Vec numerator = Ops::add (Ops::mul (Ops::add (Ops::mul (Ops::add (Ops::mul (numerator3, w), numerator2), w), numerator1), w), one);
        const Vec denominator = Ops::add (Ops::mul (Ops::add (Ops::mul (Ops::add (Ops::mul (denominator3, w), denominator2), w), denominator1), w), one);
        Vec angle = Ops::mul (Ops::mul (z, numerator), refinedReciprocal (denominator));
        if (anyAbove)
            angle = Ops::blend (above, angle, Ops::sub (halfPiVector, angle));
        angle = Ops::blend (negativeRe, angle, Ops::sub (piVector, angle));
        angle = Ops::bitOr (angle, Ops::bitAnd (signMask, im)); // the angle is >= +0 here

        // A quotient beyond the float range leaves the arithmetic with no angle, as
        // does a subnormal real part (its estimate is infinite).
        const Vec unusual = Ops::bitOr (_mm_castsi128_ps (_mm_or_si128 (unusualRe, nonFiniteIm)), Ops::equal (q, infinity));
        const int unusualLanes = Ops::movemask (unusual);
        if (unusualLanes == 0) // the common case: all four at once
        {
            Ops::storeu (dst, angle);
            return;
        }
        alignas (16) float angles[4], reParts[4], imParts[4];
        Ops::store (angles, angle);
        Ops::store (reParts, re);
        Ops::store (imParts, im);
        for (int k = 0; k < 4; ++k)
        {
            const bool fixUp = ((unusualLanes >> k) & 1) != 0;
            Ops::storeOne (dst + k, fixUp ? prim::phaseOfUnusualValue (reParts[k], imParts[k]) : angles[k]);
        }
    }
};

/** n values: groups of four from index 0, then the last 1 to 3 padded with
    (1, 1) to a group of their own. Reads parts through the two loaders. */
template <class Ops, class LoadGroup, class LoadOne>
void phaseOfValues (int n, float* dst, LoadGroup&& loadGroup, LoadOne&& loadOne)
{
    const PhaseOfGroup<Ops> phaseOfGroup;
    typename Ops::Vec re, im;
    int i = 0;
    for (; n - i >= 4; i += 4)
    {
        loadGroup (i, re, im);
        phaseOfGroup (re, im, dst + i);
    }
    if (i == n)
        return;
    alignas (16) float reParts[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    alignas (16) float imParts[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    for (int k = 0; i + k < n; ++k)
        loadOne (i + k, reParts[k], imParts[k]);
    float angles[4];
    phaseOfGroup (Ops::load (reParts), Ops::load (imParts), angles);
    for (int k = 0; i + k < n; ++k)
        Ops::storeOne (dst + i + k, angles[k]);
}

template <class Ops>
void complexPhase (const float* src, float* dst, int n)
{
    phaseOfValues<Ops> (
        n, dst,
        [src] (int i, typename Ops::Vec& re, typename Ops::Vec& im) {
            const auto first = Ops::loadu (src + 2 * i);
            const auto second = Ops::loadu (src + 2 * i + 4);
            re = Ops::evenLanes (first, second);
            im = Ops::oddLanes (first, second);
        },
        [src] (int i, float& re, float& im) {
            re = Ops::loadOne (src + 2 * i);
            im = Ops::loadOne (src + 2 * i + 1);
        });
}

template <class Ops>
void splitPhase (const float* reIn, const float* imIn, float* dst, int n)
{
    phaseOfValues<Ops> (
        n, dst,
        [reIn, imIn] (int i, typename Ops::Vec& re, typename Ops::Vec& im) {
            re = Ops::loadu (reIn + i);
            im = Ops::loadu (imIn + i);
        },
        [reIn, imIn] (int i, float& re, float& im) {
            re = Ops::loadOne (reIn + i);
            im = Ops::loadOne (imIn + i);
        });
}
} // namespace phase
