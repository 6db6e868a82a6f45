// Division and square root on the estimates (see primitives/DivSqrt.h for which
// elements take which path). A target header (see simd/Sse2Ops.h): needs <cmath>.

inline std::uintptr_t addressOf (const void* p)
{
    return reinterpret_cast<std::uintptr_t> (p);
}

/** count (0 to 4) floats from p in the low lanes and 1.0 in the others, built
    in registers (a round trip through memory would stall the load); nothing
    past the count is read. */
template <class Ops>
typename Ops::Vec loadPaddedWithOnes (const float* p, int count)
{
    const auto one = Ops::set1 (1.0f);
    switch (count)
    {
        case 0: return one;
        case 1: return Ops::lowPairs (Ops::interleaveLow (Ops::set1 (Ops::loadOne (p)), one), one);
        case 2: return Ops::lowPairs (Ops::loadPair (p), one);
        case 3: return Ops::lowPairs (Ops::loadPair (p), Ops::interleaveLow (Ops::set1 (Ops::loadOne (p + 2)), one));
        default: return Ops::loadu (p);
    }
}

/** Lanes 0 .. count - 1 (count 0 to 4) of v to p. */
template <class Ops>
void storeFirstLanes (float* p, typename Ops::Vec v, int count)
{
    if (count == 4)
        Ops::storeu (p, v);
    else if (count == 1)
        Ops::storeOne (p, Ops::low (v));
    else if (count >= 2)
    {
        Ops::storePair (p, v);
        if (count == 3)
            Ops::storeOne (p + 2, Ops::low (Ops::highPair (v)));
    }
}

//==============================================================================
// Division

/** The quotient from the reciprocal estimate r of the divisor d, refined once:
    e = 1 - d r; q0 = x r; q = q0 + ((e q0) + q0) e, each step rounded. untrusted
    marks the lanes where that goes wrong: an estimate of 0 or infinity (for a
    zero, subnormal, infinite or huge divisor) gives NaN or 0, and so does an
    infinite x r (an infinite dividend, or a quotient that overflows) whenever the
    estimate is not below 1/d. */
template <class Ops>
typename Ops::Vec estimatedQuotient (typename Ops::Vec divisor, typename Ops::Vec dividend, typename Ops::Vec& untrusted)
{
    using Vec = typename Ops::Vec;
    const Vec r = Ops::rcp (divisor);
    const Vec e = Ops::sub (Ops::set1 (1.0f), Ops::mul (divisor, r));
    const Vec q0 = Ops::mul (dividend, r);

    const Vec infinity = Ops::set1 (INFINITY);
    const Vec absR = Ops::abs (r);
    untrusted = Ops::bitOr (Ops::bitOr (Ops::equal (absR, Ops::zero()), Ops::equal (absR, infinity)),
                            Ops::equal (Ops::abs (q0), infinity));
    return Ops::add (q0, Ops::mul (Ops::add (Ops::mul (e, q0), q0), e));
}

/** The quotient of a zero divisor (either sign): an infinity with the dividend's
    sign; the default NaN 0x7FC00000 for a zero or NaN dividend. */
inline float zeroDivisorQuotient (float dividend)
{
    if (dividend > 0.0f)
        return INFINITY;
    if (dividend < 0.0f)
        return -INFINITY;
    return __builtin_nanf ("");
}

/** One lane of the exact path of the SSE groups. */
inline float exactQuotient (float divisor, float dividend, int& zeroDivisor)
{
    if (divisor == 0.0f)
    {
        zeroDivisor = 1;
        return zeroDivisorQuotient (dividend);
    }
    if (divisor != divisor)
        return __builtin_nanf ("");
    return dividend / divisor;
}

/** count lanes by the exact path, one after the other; out of line, so that
    the estimate loops keep their registers. In place, each lane is read before
    it is written. */
template <class Ops>
__attribute__ ((noinline)) void divideLaneByLane (const float* divisor, const float* dividend, float* dst, int count, int& zeroDivisor)
{
    for (int k = 0; k < count; ++k)
        Ops::storeOne (dst + k, exactQuotient (Ops::loadOne (divisor + k), Ops::loadOne (dividend + k), zeroDivisor));
}

/** The SSE four-lane routine: all four lanes from the estimate, or, when one
    lane cannot take it, all four exactly, lane by lane. */
template <class Ops>
typename Ops::Vec divideFourLanes (typename Ops::Vec divisor, typename Ops::Vec dividend, int& zeroDivisor)
{
    typename Ops::Vec untrusted;
    const auto quotient = estimatedQuotient<Ops> (divisor, dividend, untrusted);
    if (Ops::movemask (untrusted) == 0)
        return quotient;

    alignas (16) float d[4], x[4], out[4];
    Ops::store (d, divisor);
    Ops::store (x, dividend);
    divideLaneByLane<Ops> (d, x, out, 4, zeroDivisor);
    return Ops::load (out);
}

/** count (1, 2 or 4) elements through the four-lane routine; the lanes beyond
    them divide 1.0 by 1.0, which always takes the estimate. */
template <class Ops>
void divideFew (const float* divisor, const float* dividend, float* dst, int count, int& zeroDivisor)
{
    const auto quotient = divideFourLanes<Ops> (loadPaddedWithOnes<Ops> (divisor, count), loadPaddedWithOnes<Ops> (dividend, count), zeroDivisor);
    storeFirstLanes<Ops> (dst, quotient, count);
}

/** The SSE body's group of eight, one rule over all eight lanes; dst is 16-byte aligned. */
template <class Ops>
void divideEightLanes (const float* divisor, const float* dividend, float* dst, int& zeroDivisor)
{
    using Vec = typename Ops::Vec;
    Vec untrustedLow, untrustedHigh;
    const Vec low = estimatedQuotient<Ops> (Ops::loadu (divisor), Ops::loadu (dividend), untrustedLow);
    const Vec high = estimatedQuotient<Ops> (Ops::loadu (divisor + 4), Ops::loadu (dividend + 4), untrustedHigh);
    if (Ops::movemask (Ops::bitOr (untrustedLow, untrustedHigh)) != 0)
    {
        divideLaneByLane<Ops> (divisor, dividend, dst, 8, zeroDivisor);
        return;
    }
    Ops::store (dst, low);
    Ops::store (dst + 4, high);
}

/** The SSE division. When all three arrays are 4-byte aligned: one element when
    dst is 4 modulo 8, then two when it is 8 modulo 16, groups of 8 with aligned
    stores, then 4, 2 and 1. Otherwise groups of 4, then 2, then 1. Returns 1
    when some divisor was zero. */
template <class Ops>
int divideSse (const float* divisor, const float* dividend, float* dst, int n)
{
    int zeroDivisor = 0;
    int i = 0;
    const auto few = [&] (int count) {
        divideFew<Ops> (divisor + i, dividend + i, dst + i, count, zeroDivisor);
        i += count;
    };

    if (((addressOf (divisor) | addressOf (dividend) | addressOf (dst)) & 3) == 0)
    {
        if ((addressOf (dst) & 4) != 0)
            few (1);
        if ((addressOf (dst + i) & 8) != 0 && n - i >= 2)
            few (2);
        for (; n - i >= 8; i += 8)
            divideEightLanes<Ops> (divisor + i, dividend + i, dst + i, zeroDivisor);
    }
    while (n - i >= 4)
        few (4);
    if (n - i >= 2)
        few (2);
    if (n - i >= 1)
        few (1);
    return zeroDivisor;
}

/** ifTrue where mask is all ones, ifFalse where it is zero, by bit operations:
    GCC takes a 256-bit blend of a comparison apart lane by lane without AVX2. */
template <class Ops>
typename Ops::Vec selectLanes (typename Ops::Vec mask, typename Ops::Vec ifFalse, typename Ops::Vec ifTrue)
{
    return Ops::bitOr (Ops::bitAndNot (mask, ifFalse), Ops::bitAnd (mask, ifTrue));
}

/** The Avx group of eight that holds a zero divisor or an untrusted lane: the
    estimate in every lane (1.0 standing in for zero divisors), the exact
    quotient patched into the untrusted lanes, then the zero-divisor values.
    Out of line: rare. */
template <class Ops>
__attribute__ ((noinline)) void divideEightLanesPatched (const float* divisor, const float* dividend, float* dst, int& zeroDivisor)
{
    using Vec = typename Ops::Vec;
    const Vec x = Ops::loadu (dividend);
    const Vec zero = Ops::zero();
    const Vec d = Ops::loadu (divisor);
    const Vec isZero = Ops::equal (d, zero);
    const Vec safeDivisor = Ops::add (d, Ops::bitAnd (isZero, Ops::set1 (1.0f)));
    Vec untrusted;
    Vec quotient = estimatedQuotient<Ops> (safeDivisor, x, untrusted);
    quotient = selectLanes<Ops> (untrusted, quotient, Ops::div (x, safeDivisor));
    if (Ops::movemask (isZero) != 0)
    {
        zeroDivisor = 1;
        const Vec signedInfinity = selectLanes<Ops> (Ops::lessThan (x, zero), Ops::set1 (__builtin_nanf ("")), Ops::set1 (-INFINITY));
        const Vec value = selectLanes<Ops> (Ops::greaterThan (x, zero), signedInfinity, Ops::set1 (INFINITY));
        quotient = selectLanes<Ops> (isZero, quotient, value);
    }
    Ops::storeu (dst, quotient);
}

/** The Avx quotients of eight lanes from the estimate (1.0 standing in for
    zero divisors); needsPatch when a divisor is zero or a lane untrusted. */
template <class Ops>
__attribute__ ((always_inline)) inline typename Ops::Vec estimatedQuotientsAvx (typename Ops::Vec d, typename Ops::Vec x, bool& needsPatch)
{
    using Vec = typename Ops::Vec;
    const Vec isZero = Ops::equal (d, Ops::zero());
    // d + 1 for the zero lanes, d + 0 (the same value) for the others
    const Vec safeDivisor = Ops::add (d, Ops::bitAnd (isZero, Ops::set1 (1.0f)));
    Vec untrusted;
    const Vec quotient = estimatedQuotient<Ops> (safeDivisor, x, untrusted);
    needsPatch = Ops::movemask (Ops::bitOr (untrusted, isZero)) != 0;
    return quotient;
}

/** The Avx group of eight from divisor and dividend into dst. */
template <class Ops, bool alignedStore>
void divideEightLanesAvx (const float* divisor, const float* dividend, float* dst, int& zeroDivisor)
{
    bool needsPatch;
    const auto quotient = estimatedQuotientsAvx<Ops> (Ops::loadu (divisor), Ops::loadu (dividend), needsPatch);
    if (needsPatch)
        divideEightLanesPatched<Ops> (divisor, dividend, dst, zeroDivisor);
    else if constexpr (alignedStore)
        Ops::store (dst, quotient);
    else
        Ops::storeu (dst, quotient);
}

/** count (1 to 7) elements as one group of eight whose other lanes divide 1.0
    by 1.0, built and stored in registers, half by half. */
template <class Ops>
void divideStagedAvx (const float* divisor, const float* dividend, float* dst, int count, int& zeroDivisor)
{
    using Half = typename Ops::Half;
    const int low = count < 4 ? count : 4;
    const auto d = Ops::combine (loadPaddedWithOnes<Half> (divisor, low), loadPaddedWithOnes<Half> (divisor + 4, count - low));
    const auto x = Ops::combine (loadPaddedWithOnes<Half> (dividend, low), loadPaddedWithOnes<Half> (dividend + 4, count - low));
    bool needsPatch;
    auto quotient = estimatedQuotientsAvx<Ops> (d, x, needsPatch);
    if (needsPatch)
    {
        float staged[3][8];
        Ops::storeu (staged[0], d);
        Ops::storeu (staged[1], x);
        divideEightLanesPatched<Ops> (staged[0], staged[1], staged[2], zeroDivisor);
        quotient = Ops::loadu (staged[2]);
    }
    storeFirstLanes<Half> (dst, Ops::lowHalf (quotient), low);
    storeFirstLanes<Half> (dst + 4, Ops::highHalf (quotient), count - low);
}

/** The Avx division: the elements up to dst's 32-byte boundary as one staged
    group, steps of 16 with aligned stores (or of 8 with unaligned stores when dst
    cannot reach the boundary), then the last 1 to 7 as one staged group. Every
    lane's result depends on its own operands only. */
template <class Ops>
int divideAvx (const float* divisor, const float* dividend, float* dst, int n)
{
    int zeroDivisor = 0;
    const auto staged = [&] (int i, int count) { divideStagedAvx<Ops> (divisor + i, dividend + i, dst + i, count, zeroDivisor); };

    int i = 0;
    if ((addressOf (dst) & 0x1C) != 0)
    {
        const int head = 8 - static_cast<int> ((addressOf (dst) / 4) % 8);
        i = head < n ? head : n;
        staged (0, i);
    }
    if (addressOf (dst + i) % 32 == 0)
    {
        for (; n - i >= 16; i += 16)
        {
            divideEightLanesAvx<Ops, true> (divisor + i, dividend + i, dst + i, zeroDivisor);
            divideEightLanesAvx<Ops, true> (divisor + i + 8, dividend + i + 8, dst + i + 8, zeroDivisor);
        }
        if (n - i >= 8)
        {
            divideEightLanesAvx<Ops, true> (divisor + i, dividend + i, dst + i, zeroDivisor);
            i += 8;
        }
    }
    else
    {
        for (; n - i >= 8; i += 8)
            divideEightLanesAvx<Ops, false> (divisor + i, dividend + i, dst + i, zeroDivisor);
    }
    if (i < n)
        staged (i, n - i);
    return zeroDivisor;
}

//==============================================================================
// Square root

/** sqrt x from the reciprocal-square-root estimate: y = rsqrt x; t = x y;
    u = y t; v = t (-0.5); (u - 3) v. finite marks the lanes whose v is finite,
    which it is not for x <= 0 and for subnormal, infinite and NaN x. */
template <class Ops>
typename Ops::Vec estimatedRoot (typename Ops::Vec x, typename Ops::Vec& finite)
{
    using Vec = typename Ops::Vec;
    const Vec y = Ops::rsqrt (x);
    const Vec t = Ops::mul (x, y);
    const Vec u = Ops::mul (y, t);
    const Vec v = Ops::mul (t, Ops::set1 (-0.5f));
    finite = Ops::lessThan (Ops::abs (v), Ops::set1 (INFINITY));
    return Ops::mul (Ops::sub (u, Ops::set1 (3.0f)), v);
}

/** The square root's loop shape: a head of exact single steps to the vector
    boundary (none when dst is not 4-byte aligned), bodies of four vectors, an
    exact tail of halving groups. The Sse3 kernel prefetches its source in every
    body, the others only where the source is not aligned. */
template <class Ops, bool prefetchAlignedSource>
struct SquareRootShape
{
    static constexpr int alignBytes = Ops::vectorBytes;
    static constexpr int blockElements = 4 * Ops::lanes;
    static constexpr int minimumCount = 0;
    static constexpr int minimumAfterHead = 0;
    static constexpr Misaligned misaligned = Misaligned::UnalignedBlocks;
    static constexpr Tail tail = Tail::HalvingGroups;
    static constexpr bool prefetchEveryBody = prefetchAlignedSource;
};

template <class Ops, class Shape>
struct SquareRootStep
{
    using Vec = typename Ops::Vec;

    const float* src;
    float* dst;
    bool negative = false;

    void one (int i)
    {
        const float x = Ops::loadOne (src + i);
        negative = negative || x < 0.0f;
        Ops::storeOne (dst + i, Ops::sqrtOne (x));
    }

    Vec exactRoots (Vec x)
    {
        negative = negative || Ops::movemask (Ops::lessThan (x, Ops::zero())) != 0;
        return Ops::sqrt (x);
    }

    template <bool aligned>
    void block (int i)
    {
        const float* from = src + i;
        const bool sourceAligned = addressOf (from) % Ops::vectorBytes == 0;
        if (! sourceAligned || Shape::prefetchEveryBody)
            Ops::prefetch (from + 24);

        Vec x[4], root[4];
        int finiteLanes = (1 << Ops::lanes) - 1;
        for (int k = 0; k < 4; ++k)
        {
            x[k] = sourceAligned ? Ops::load (from + k * Ops::lanes) : Ops::loadu (from + k * Ops::lanes);
            Vec finite;
            root[k] = estimatedRoot<Ops> (x[k], finite);
            finiteLanes &= Ops::movemask (finite);
        }
        if (finiteLanes != (1 << Ops::lanes) - 1)
            for (int k = 0; k < 4; ++k)
                root[k] = exactRoots (x[k]);

        for (int k = 0; k < 4; ++k)
        {
            if constexpr (aligned)
                Ops::store (dst + i + k * Ops::lanes, root[k]);
            else
                Ops::storeu (dst + i + k * Ops::lanes, root[k]);
        }
    }

    template <int count>
    void group (int i)
    {
        if constexpr (count >= Ops::lanes)
        {
            for (int k = 0; k < count; k += Ops::lanes)
                Ops::storeu (dst + i + k, exactRoots (Ops::loadu (src + i + k)));
        }
        else
        {
            for (int k = 0; k < count; ++k)
                one (i + k);
        }
    }
};

/** The square root with every exception masked. On return MXCSR is the
    caller's, plus the denormal, overflow, underflow and precision flags the
    call raised (the invalid flag of a negative element does not stay). */
template <class Ops, bool prefetchEveryBody>
int squareRoot (const float* src, float* dst, int n)
{
    constexpr unsigned allMasks = 0x1F80, flagsBesidesPrecision = 0x1F, raisedToKeep = 0x3A;
    const unsigned saved = _mm_getcsr();
    if ((saved & allMasks) != allMasks)
        _mm_setcsr ((saved | allMasks) & ~flagsBesidesPrecision);

    using Shape = SquareRootShape<Ops, prefetchEveryBody>;
    SquareRootStep<Ops, Shape> step { src, dst };
    walkArray<Shape> (dst, n, step);

    const unsigned current = _mm_getcsr();
    const unsigned restored = saved | (current & raisedToKeep);
    if (current != restored)
        _mm_setcsr (restored);
    return step.negative ? 1 : 0;
}
