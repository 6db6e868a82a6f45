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
/** From this real part on (or NaN) the group divides: the estimate of 1/re would be subnormal. */
constexpr float largeRealPart = 0x1.812f9cp+119f; // 1.0e36

/** 1 / v from the reciprocal estimate e and one Newton step: e (2 - v e). */
template <class Ops>
typename Ops::Vec refinedReciprocal (typename Ops::Vec v)
{
    const auto estimate = Ops::rcp (v);
    return Ops::mul (estimate, Ops::sub (Ops::set1 (2.0f), Ops::mul (v, estimate)));
}

/** v >= limit, or v NaN. */
template <class Ops>
typename Ops::Vec notBelow (typename Ops::Vec v, typename Ops::Vec limit)
{
    return Ops::bitOr (Ops::greaterEqual (v, limit), Ops::unordered (v, v));
}

/** The phases of four values into dst (any address). */
template <class Ops>
void phaseOfGroup (typename Ops::Vec re, typename Ops::Vec im, float* dst)
{
    using Vec = typename Ops::Vec;
    const Vec signMask = Ops::set1 (-0.0f);
    const Vec one = Ops::set1 (1.0f);
    const Vec infinity = Ops::set1 (std::numeric_limits<float>::infinity());
    const Vec placeholder = Ops::repeat64 (0x7FC000007FC00000ull); // a NaN

    Vec a = Ops::bitAndNot (signMask, re);
    Vec b = Ops::bitAndNot (signMask, im);
    const Vec negativeRe = Ops::lessThan (re, Ops::zero());
    const Vec zeroRe = Ops::equal (a, Ops::zero());
    const Vec subnormalRe = Ops::bitAndNot (zeroRe, Ops::lessThan (a, Ops::set1 (FLT_MIN)));
    const Vec nonFiniteRe = notBelow<Ops> (a, infinity);
    const Vec nonFiniteIm = notBelow<Ops> (b, infinity);
    const bool anyLargeRe = Ops::movemask (notBelow<Ops> (a, Ops::set1 (largeRealPart))) != 0;
    a = Ops::blend (zeroRe, a, one);
    a = Ops::blend (nonFiniteRe, a, placeholder);
    b = Ops::blend (nonFiniteIm, b, placeholder);

    const Vec q = anyLargeRe ? Ops::div (b, a) : Ops::mul (b, refinedReciprocal<Ops> (a));

    // Fold q > 1 onto 1/q: atan q = pi/2 - atan (1/q).
    const Vec above = Ops::greaterThan (q, one);
    const bool anyAbove = Ops::movemask (above) != 0;
    const Vec z = anyAbove ? Ops::blend (above, q, refinedReciprocal<Ops> (q)) : q;

    const Vec w = Ops::mul (z, z);
    const Vec numerator = Ops::add (Ops::mul (Ops::add (Ops::mul (Ops::add (Ops::mul (Ops::set1 (p3), w), Ops::set1 (p2)), w),
                                                        Ops::set1 (p1)),
                                               w),
                                    one);
    const Vec denominator = Ops::add (Ops::mul (Ops::add (Ops::mul (Ops::add (Ops::mul (Ops::set1 (q3), w), Ops::set1 (q2)), w),
                                                          Ops::set1 (q1)),
                                                 w),
                                      one);
    Vec angle = Ops::mul (Ops::mul (z, numerator), refinedReciprocal<Ops> (denominator));
    if (anyAbove)
        angle = Ops::blend (above, angle, Ops::sub (Ops::set1 (halfPi), angle));
    angle = Ops::blend (negativeRe, angle, Ops::sub (Ops::set1 (pi), angle));
    angle = Ops::bitOr (Ops::bitAndNot (signMask, angle), Ops::bitAnd (signMask, im));

    // A quotient beyond the float range (or a subnormal real part, whose
    // estimate is infinite) leaves the arithmetic above with no angle.
    const Vec unusual = Ops::bitOr (Ops::bitOr (zeroRe, subnormalRe),
                                    Ops::bitOr (Ops::bitOr (nonFiniteRe, nonFiniteIm), notBelow<Ops> (q, infinity)));
    if (Ops::movemask (unusual) == 0) // the common case: all four at once
    {
        Ops::storeu (dst, angle);
        return;
    }
    const int unusualLanes = Ops::movemask (unusual);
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

/** n values: groups of four from index 0, then the last 1 to 3 padded with
    (1, 1) to a group of their own. Reads parts through the two loaders. */
template <class Ops, class LoadGroup, class LoadOne>
void phaseOfValues (int n, float* dst, LoadGroup&& loadGroup, LoadOne&& loadOne)
{
    typename Ops::Vec re, im;
    int i = 0;
    for (; n - i >= 4; i += 4)
    {
        loadGroup (i, re, im);
        phaseOfGroup<Ops> (re, im, dst + i);
    }
    if (i == n)
        return;
    alignas (16) float reParts[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    alignas (16) float imParts[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
    for (int k = 0; i + k < n; ++k)
        loadOne (i + k, reParts[k], imParts[k]);
    float angles[4];
    phaseOfGroup<Ops> (Ops::load (reParts), Ops::load (imParts), angles);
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
