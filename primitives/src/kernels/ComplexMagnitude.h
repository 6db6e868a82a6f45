// The complex-magnitude kernel, the same SSE code in every variant set. A
// target header (see simd/Sse2Ops.h): needs <cfloat> and <cmath>.

/** sqrt (r) from the estimate: y = rsqrt (r); t = r y; |z| = (-0.5 t) (y t - 3). */
template <class Ops>
typename Ops::Vec magnitudeFromEstimate (typename Ops::Vec r)
{
    const auto y = Ops::rsqrt (r);
    const auto t = Ops::mul (r, y);
    const auto u = Ops::mul (y, t);
    const auto v = Ops::mul (t, Ops::set1 (-0.5f));
    return Ops::mul (v, Ops::sub (u, Ops::set1 (3.0f)));
}

/** The exact path. A squared magnitude that overflowed, or underflowed into the
    subnormal range (or to zero) where it keeps few or no significant bits, is
    recomputed in double precision so that the result is the true magnitude. */
template <class Ops>
float exactMagnitude (float re, float im, float r)
{
    const bool squareIsNormal = r >= FLT_MIN && r < INFINITY;
    if (! squareIsNormal && std::isfinite (re) && std::isfinite (im))
    {
        const double x = re, y = im;
        return static_cast<float> (Ops::sqrtOne (x * x + y * y));
    }
    return Ops::sqrtOne (r);
}

inline float squaredMagnitude (float re, float im)
{
    const float reSquared = re * re;
    const float imSquared = im * im;
    return reSquared + imSquared;
}

/** Eight magnitudes from sixteen interleaved floats: all eight take the estimate
    when every squared magnitude lies in (FLT_MIN, +inf), else all eight the exact path. */
template <class Ops, bool alignedStore>
void magnitudeGroup (const float* src, float* out8)
{
    using Vec = typename Ops::Vec;
    const Vec a = Ops::loadu (src);
    const Vec b = Ops::loadu (src + 4);
    const Vec c = Ops::loadu (src + 8);
    const Vec d = Ops::loadu (src + 12);

    const Vec re0 = Ops::evenLanes (a, b), im0 = Ops::oddLanes (a, b);
    const Vec re1 = Ops::evenLanes (c, d), im1 = Ops::oddLanes (c, d);
    const Vec r0 = Ops::add (Ops::mul (re0, re0), Ops::mul (im0, im0));
    const Vec r1 = Ops::add (Ops::mul (re1, re1), Ops::mul (im1, im1));

    const Vec smallest = Ops::set1 (FLT_MIN);
    const Vec infinity = Ops::set1 (INFINITY);
    const Vec ordinary0 = Ops::bitAnd (Ops::greaterThan (r0, smallest), Ops::lessThan (r0, infinity));
    const Vec ordinary1 = Ops::bitAnd (Ops::greaterThan (r1, smallest), Ops::lessThan (r1, infinity));
    if (Ops::movemask (Ops::bitAnd (ordinary0, ordinary1)) == 0xF)
    {
        if constexpr (alignedStore)
        {
            Ops::store (out8, magnitudeFromEstimate<Ops> (r0));
            Ops::store (out8 + 4, magnitudeFromEstimate<Ops> (r1));
        }
        else
        {
            Ops::storeu (out8, magnitudeFromEstimate<Ops> (r0));
            Ops::storeu (out8 + 4, magnitudeFromEstimate<Ops> (r1));
        }
        return;
    }

    alignas (16) float r[8];
    Ops::store (r, r0);
    Ops::store (r + 4, r1);
    for (int k = 0; k < 8; ++k)
        Ops::storeOne (out8 + k, exactMagnitude<Ops> (Ops::loadOne (src + 2 * k), Ops::loadOne (src + 2 * k + 1), r[k]));
}

struct ComplexMagnitudeShape
{
    static constexpr int alignBytes = 16;
    static constexpr int blockElements = 8;
    static constexpr int minimumCount = 0;
    static constexpr int minimumAfterHead = 0;
    static constexpr Misaligned misaligned = Misaligned::SingleSteps;
    static constexpr Tail tail = Tail::OnePartialStep;
};

template <class Ops>
struct ComplexMagnitudeStep
{
    const float* src;
    float* dst;

    void one (int i)
    {
        const float re = Ops::loadOne (src + 2 * i);
        const float im = Ops::loadOne (src + 2 * i + 1);
        const float r = squaredMagnitude (re, im);
        if (r >= FLT_MIN && r < INFINITY)
            Ops::storeOne (dst + i, Ops::low (magnitudeFromEstimate<Ops> (Ops::setLow (r))));
        else
            Ops::storeOne (dst + i, exactMagnitude<Ops> (re, im, r));
    }

    template <bool aligned>
    void block (int i)
    {
        magnitudeGroup<Ops, aligned> (src + 2 * i, dst + i);
    }

    /** The tail is one group whose unused lanes repeat the first remaining value,
        so the group's path depends only on values that are really there. */
    void partial (int i, int count)
    {
        float padded[16];
        for (int k = 0; k < 8; ++k)
        {
            const int source = i + (k < count ? k : 0);
            padded[2 * k] = Ops::loadOne (src + 2 * source);
            padded[2 * k + 1] = Ops::loadOne (src + 2 * source + 1);
        }
        float out[8];
        magnitudeGroup<Ops, false> (padded, out);
        for (int k = 0; k < count; ++k)
            Ops::storeOne (dst + i + k, out[k]);
    }
};

template <class Ops>
void complexMagnitude (const float* src, float* dst, int n)
{
    ComplexMagnitudeStep<Ops> step { src, dst };
    walkArray<ComplexMagnitudeShape> (dst, n, step);
}
