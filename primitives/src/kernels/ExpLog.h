// The exponential and natural logarithm kernels. Every lane takes the same
// sequence of single-precision operations in every variant, so the variants give
// the same bits: the SSE ones four lanes at a time; the Avx ones take their
// ordinary lanes eight at a time (AVX has no 256-bit integer instructions, so
// the integer steps become exact conversions there) and the rest through the
// four-lane code, VEX-encoded. Constants are given by bit pattern. A target
// header (see simd/Sse2Ops.h).

/** The last 1 to 3 elements of an array as four lanes, built in registers (a
    round trip through memory would stall the load): 1 broadcast, 2 twice, 3
    with the third repeated. Nothing past the end is read. */
template <class Ops>
typename Ops::Vec loadPartial (const float* p, int count)
{
    if (count == 1)
        return Ops::set1 (Ops::loadOne (p));
    const auto pair = Ops::loadPair (p);
    return Ops::lowPairs (pair, count == 2 ? pair : Ops::set1 (Ops::loadOne (p + 2)));
}

/** Lanes 0 .. count - 1 (count 1 to 3) of v to p. */
template <class Ops>
void storePartial (float* p, typename Ops::Vec v, int count)
{
    if (count == 1)
    {
        Ops::storeOne (p, Ops::low (v));
        return;
    }
    Ops::storePair (p, v);
    if (count == 3)
        Ops::storeOne (p + 2, Ops::low (Ops::highPair (v)));
}

//==============================================================================
// Exponential

namespace expBits
{
constexpr std::uint32_t log2e = 0x3FB8AA3B;            // 1.44269502
constexpr std::uint32_t roundingConstant = 0x4B400000; // 1.5 * 2^23
constexpr std::uint32_t minusLn2High = 0xBF318000;     // -0.693359375
constexpr std::uint32_t ln2Low = 0x395E8083;           // 0.000212194442
constexpr std::uint32_t ten = 0x41200000, fifty = 0x42480000, twelve = 0x41400000, two = 0x40000000;
constexpr std::uint32_t one = 0x3F800000;
constexpr std::uint32_t exponentStep = 0x00800000;     // 2^k to 2^(k - 1)
constexpr std::uint32_t underflowBound = 0xC2AEAC4A;   // -87.336502: this and below give +0
constexpr std::uint32_t scaleBound = 0x42AE3333;       // 87.1: above it 2^k may not be a float
constexpr std::uint32_t largestFinite = 0x42B17217;    // 88.7228317: above it +inf
constexpr std::uint32_t infinity = 0x7F800000;
constexpr std::uint32_t defaultNan = 0x7FC00000;
} // namespace expBits

/** MXCSR's five exception flags besides precision, kept as they were on entry:
    the arithmetic on special inputs raises them. */
class ExceptionFlagsKept
{
public:
    ExceptionFlagsKept() : saved (_mm_getcsr()) {}
    ~ExceptionFlagsKept()
    {
        const unsigned current = _mm_getcsr();
        if (((current ^ saved) & raisableFlags) != 0)
            _mm_setcsr ((current & ~raisableFlags) | (saved & raisableFlags));
    }
    ExceptionFlagsKept (const ExceptionFlagsKept&) = delete;
    ExceptionFlagsKept& operator= (const ExceptionFlagsKept&) = delete;

private:
    static constexpr unsigned raisableFlags = 0x1F;
    const unsigned saved;
};

/** The quotient of exp's Pade form for any number of lanes. t = x log2e +
    1.5 * 2^23 rounds x log2e to the integer k = t - 1.5 * 2^23 (whose low bits
    t's pattern holds); r = (x - k 0.693359375) + k 0.000212194442; with
    u = r^2 + 10, P = (u + 50) r + 12 u and Q = 12 u - (u + 50) r, the quotient is
    P times the reciprocal estimate of Q after one Newton step. exp x is the
    quotient times 2^k. Every step is rounded to float, in this order. */
template <class Ops>
typename Ops::Vec exponentialQuotient (typename Ops::Vec x, typename Ops::Vec& t, typename Ops::Vec& k)
{
    using Vec = typename Ops::Vec;
    using namespace expBits;
    t = Ops::add (Ops::mul (x, Ops::fromBits (log2e)), Ops::fromBits (roundingConstant));
    k = Ops::sub (t, Ops::fromBits (roundingConstant));
    const Vec r = Ops::add (Ops::add (x, Ops::mul (k, Ops::fromBits (minusLn2High))), Ops::mul (k, Ops::fromBits (ln2Low)));

    const Vec u = Ops::add (Ops::mul (r, r), Ops::fromBits (ten));
    const Vec odd = Ops::mul (Ops::add (u, Ops::fromBits (fifty)), r);
    const Vec even = Ops::mul (Ops::fromBits (twelve), u);
    const Vec p = Ops::add (odd, even);
    const Vec q = Ops::sub (even, odd);
    const Vec e0 = Ops::rcp (q);
    const Vec e1 = Ops::mul (e0, Ops::sub (Ops::fromBits (two), Ops::mul (q, e0)));
    return Ops::mul (e1, p);
}

/** 2^k from t: its low bits moved into the exponent field of 1.0 (32-bit
    wrap-around), a normal float for k in -126 .. 127. */
template <class Ops>
typename Ops::Vec scaleFromRounded (typename Ops::Vec t)
{
    return Ops::addInts (Ops::template shiftLeftInts<23> (t), Ops::fromBits (expBits::one));
}

/** exp of four lanes of any value: the ordinary result, then the saturated
    values by the input's bits (signed integer compares: negative inputs are
    never above a bound). Out of line, so that the ordinary loops keep their
    registers. */
template <class Ops>
__attribute__ ((noinline)) typename Ops::Vec exponentialOfAnyValue (typename Ops::Vec x)
{
    using Vec = typename Ops::Vec;
    using namespace expBits;
    Vec t, k;
    const Vec quotient = exponentialQuotient<Ops> (x, t, k);
    const Vec scale = scaleFromRounded<Ops> (t);
    const Vec result = Ops::mul (quotient, scale);

    // Up to 88.7228317 the result is finite, but k reaches 128, whose scale is no
    // float: there scale by 2^(k - 1), then by 2 (both exact).
    const Vec large = Ops::mul (Ops::mul (quotient, Ops::subInts (scale, Ops::fromBits (exponentStep))), Ops::fromBits (two));
    const Vec aboveScaleBound = Ops::greaterThanInts (x, Ops::fromBits (scaleBound));
    const Vec overflow = Ops::greaterThanInts (x, Ops::fromBits (largestFinite));
    const Vec positiveNan = Ops::greaterThanInts (x, Ops::fromBits (infinity));
    const Vec saturated = Ops::blend (positiveNan, Ops::fromBits (infinity), Ops::fromBits (defaultNan));
    const Vec aboveBound = Ops::blend (overflow, large, saturated);
    const Vec underflow = Ops::lessEqual (x, Ops::fromBits (underflowBound));
    return Ops::blend (underflow, Ops::blend (aboveScaleBound, result, aboveBound), Ops::zero());
}

/** Lanes that may need more than the ordinary arithmetic: |x| above 87.1 or NaN.
    That covers every special input, and the ordinary ones from -87.336502 to
    -87.1, which exponentialOfAnyValue gives the same bits. */
template <class Ops>
bool mayBeSpecial (typename Ops::Vec x)
{
    return Ops::movemask (Ops::notLessEqual (Ops::abs (x), Ops::fromBits (expBits::scaleBound))) != 0;
}

/** exp of four lanes. */
template <class Ops>
typename Ops::Vec exponential (typename Ops::Vec x)
{
    if (mayBeSpecial<Ops> (x))
        return exponentialOfAnyValue<Ops> (x);
    typename Ops::Vec t, k;
    const auto quotient = exponentialQuotient<Ops> (x, t, k);
    return Ops::mul (quotient, scaleFromRounded<Ops> (t));
}

/** exp of the elements from i on, four at a time; the last 1 to 3 as one group
    that repeats the last of them, so that nothing past the end is touched. */
template <class Ops>
void exponentialGroups (const float* src, float* dst, int i, int n)
{
    for (; n - i >= 4; i += 4)
        Ops::storeu (dst + i, exponential<Ops> (Ops::loadu (src + i)));
    if (i < n)
        storePartial<Ops> (dst + i, exponential<Ops> (loadPartial<Ops> (src + i, n - i)), n - i);
}

template <class Ops>
void exponentialArray (const float* src, float* dst, int n)
{
    ExceptionFlagsKept flagsKept;
    exponentialGroups<Ops> (src, dst, 0, n);
}

/** The Avx form: eight ordinary lanes at a time with the same operations; the
    scale 2^k is (k + 127) 2^23 converted to an integer, the same bits as
    scaleFromRounded for every ordinary k. Groups that may hold a special lane,
    and the last 1 to 7 elements, go through the four-lane code. */
template <class Wide>
void exponentialArrayEightWide (const float* src, float* dst, int n)
{
    using Half = typename Wide::Half;
    using Vec = typename Wide::Vec;
    ExceptionFlagsKept flagsKept;
    int i = 0;
    for (; n - i >= 8; i += 8)
    {
        const Vec x = Wide::loadu (src + i);
        if (mayBeSpecial<Wide> (x))
        {
            Half::storeu (dst + i, exponentialOfAnyValue<Half> (Wide::lowHalf (x)));
            Half::storeu (dst + i + 4, exponentialOfAnyValue<Half> (Wide::highHalf (x)));
            continue;
        }
        Vec t, k;
        const Vec quotient = exponentialQuotient<Wide> (x, t, k);
        const Vec biasedExponent = Wide::mul (Wide::add (k, Wide::set1 (127.0f)), Wide::set1 (8388608.0f));
        Wide::storeu (dst + i, Wide::mul (quotient, Wide::truncateToInts (biasedExponent)));
    }
    exponentialGroups<Half> (src, dst, i, n);
}

//==============================================================================
// Natural logarithm

namespace lnBits
{
constexpr std::uint32_t signAndExponent = 0xFF800000;
constexpr std::uint32_t mantissa = 0x007FFFFF;
constexpr std::uint32_t biasStep = 0x3F000000;   // 0.5
constexpr std::uint32_t splitPoint = 0x003504F2; // mantissa field of sqrt (2), less one
constexpr std::uint32_t hiddenStep = 0x00800000;
constexpr std::uint32_t one = 0x3F800000;
constexpr std::uint32_t ln2 = 0x3F317218; // 0.693147182
constexpr std::uint32_t a4 = 0x3E7353DA;  // 0.237624556
constexpr std::uint32_t a3 = 0x3E920CCA;  // 0.285253823
constexpr std::uint32_t a2 = 0x3ECCCD95;  // 0.400005966
constexpr std::uint32_t a1 = 0x3F2AAAAA;  // 0.666666627
constexpr std::uint32_t a0 = 0x40000000;  // 2.0
constexpr std::int32_t lowestOrdinaryK = -62, highestOrdinaryK = 63;
constexpr std::uint32_t negativeInfinity = 0xFF800000;
constexpr std::uint32_t defaultNan = 0xFFC00000;
constexpr std::uint32_t infinity = 0x7F800000;
constexpr std::uint32_t quietBit = 0x00400000;
} // namespace lnBits

/** x = m 2^k with m in [0.7071068, 1.4142134), from the bit patterns c of four
    lanes: k = (c >> 23) - 126 (arithmetic shift), less one when the mantissa
    lies below the split point, where m takes the exponent of 1.0 instead of
    that of 0.5. For a positive c that is ((c & 0xFF800000) - 0x3F000000) >> 23;
    a set sign bit makes k exceptional either way. k is returned as integer lanes. */
template <class Ops>
void reduceForLogarithm (typename Ops::Vec c, typename Ops::Vec& k, typename Ops::Vec& m)
{
    using Vec = typename Ops::Vec;
    using namespace lnBits;
    const Vec fraction = Ops::bitAnd (c, Ops::fromBits (mantissa));
    const Vec belowSplit = Ops::greaterThanInts (Ops::fromBits (splitPoint), fraction);
    k = Ops::addInts (Ops::addInts (Ops::template shiftRightInts<23> (c), Ops::fromBits (static_cast<std::uint32_t> (-126))), belowSplit);
    m = Ops::bitOr (Ops::bitOr (fraction, Ops::fromBits (biasStep)), Ops::bitAnd (belowSplit, Ops::fromBits (hiddenStep)));
}

/** (((a4 z + a3) z + a2) z + a1) z + a0, every step rounded: ln m is s times
    this, z = s^2. */
template <class Ops>
typename Ops::Vec logarithmSeries (typename Ops::Vec z)
{
    using Vec = typename Ops::Vec;
    using namespace lnBits;
    Vec p = Ops::add (Ops::mul (Ops::fromBits (a4), z), Ops::fromBits (a3));
    p = Ops::add (Ops::mul (p, z), Ops::fromBits (a2));
    p = Ops::add (Ops::mul (p, z), Ops::fromBits (a1));
    return Ops::add (Ops::mul (p, z), Ops::fromBits (a0));
}

/** s ((((a4 z + a3) z + a2) z + a1) z + a0) + k ln 2 with z = s^2 and k as a
    float, every step rounded, the product k ln 2 added last. */
template <class Ops>
typename Ops::Vec logarithmFrom (typename Ops::Vec s, typename Ops::Vec kAsFloat)
{
    return Ops::add (Ops::mul (s, logarithmSeries<Ops> (Ops::mul (s, s))), Ops::mul (kAsFloat, Ops::fromBits (lnBits::ln2)));
}

/** The four-wide form: s = (m - 1) / (m + 1) by one division. */
template <class Ops>
typename Ops::Vec logarithmDirect (typename Ops::Vec c, typename Ops::Vec& k, int kOffset = 0)
{
    using Vec = typename Ops::Vec;
    Vec m;
    reduceForLogarithm<Ops> (c, k, m);
    if (kOffset != 0)
        k = Ops::addInts (k, Ops::fromBits (static_cast<std::uint32_t> (kOffset)));
    const Vec one = Ops::fromBits (lnBits::one);
    return logarithmFrom<Ops> (Ops::div (Ops::sub (m, one), Ops::add (m, one)), Ops::intsToFloats (k));
}

/** Some k outside -62 .. 63: +0, a set sign bit, infinities, NaNs, subnormals
    and positive normals below about 2^-63 or above about 2^63. */
template <class Ops>
bool hasExceptionalExponent (typename Ops::Vec k)
{
    // k - lowest above highest - lowest as unsigned numbers: with the sign bit
    // flipped, a signed compare
    using namespace lnBits;
    constexpr std::uint32_t flip = 0x80000000u;
    const auto shifted = Ops::addInts (k, Ops::fromBits (flip - static_cast<std::uint32_t> (lowestOrdinaryK)));
    const auto span = Ops::fromBits (flip + static_cast<std::uint32_t> (highestOrdinaryK - lowestOrdinaryK));
    return Ops::movemask (Ops::greaterThanInts (shifted, span)) != 0;
}

/** The true logarithm of a positive subnormal f 2^-149: f as a float is exact,
    and f 2^-125 (its exponent field lowered by 125) is x 2^24, a normal float;
    its logarithm less 24 ln 2. Integer work only, so no denormal flag. */
template <class Ops>
float subnormalLogarithm (std::uint32_t bits)
{
    const auto fraction = Ops::intsToFloats (Ops::fromBits (bits));
    const auto scaled = Ops::subInts (fraction, Ops::fromBits (125u << 23));
    typename Ops::Vec k;
    return Ops::low (logarithmDirect<Ops> (scaled, k, -24));
}

/** The value stored for an element of an exceptional group, decided by its
    input bits; result keeps the kind of the first +0 or sign-set input. */
template <class Ops>
float exceptionalLogarithm (std::uint32_t bits, float computed, int& result)
{
    using namespace lnBits;
    std::uint32_t out = bits;
    if (bits == 0)
    {
        result = result == 0 ? 2 : result;
        out = negativeInfinity;
    }
    else if ((bits >> 31) != 0)
    {
        result = result == 0 ? 4 : result;
        out = defaultNan;
    }
    else if (bits > infinity)
        out = bits | quietBit;
    else if (bits == infinity)
        out = infinity;
    else if (bits < hiddenStep)
        return subnormalLogarithm<Ops> (bits);
    else
        return computed;
    float value;
    std::memcpy (&value, &out, sizeof value);
    return value;
}

/** The elements of an exceptional group, one at a time in array order by their
    input bits (which in place are read before their own element is written).
    Out of line, so that the ordinary loops keep their registers. */
template <class Ops>
__attribute__ ((noinline)) void storeExceptionalLogarithms (const float* src, float* dst, int count, typename Ops::Vec values, int& result)
{
    alignas (16) float computed[4];
    Ops::store (computed, values);
    for (int k = 0; k < count; ++k)
    {
        std::uint32_t bits;
        const float input = Ops::loadOne (src + k);
        std::memcpy (&bits, &input, sizeof bits);
        Ops::storeOne (dst + k, exceptionalLogarithm<Ops> (bits, computed[k], result));
    }
}

/** Stores count (1 to 4) values computed from src at dst. */
template <class Ops>
void storeLogarithms (const float* src, float* dst, int count, typename Ops::Vec values, bool isExceptional, int& result)
{
    if (isExceptional)
        storeExceptionalLogarithms<Ops> (src, dst, count, values, result);
    else if (count == 4)
        Ops::storeu (dst, values);
    else
        storePartial<Ops> (dst, values, count);
}

/** Four-wide path: count (1 to 4) elements; a short group repeats its last
    element, so that nothing past the end is read. */
template <class Ops>
void logarithmFourWide (const float* src, float* dst, int count, int& result)
{
    const auto c = count == 4 ? Ops::loadu (src) : loadPartial<Ops> (src, count);
    typename Ops::Vec k;
    const auto values = logarithmDirect<Ops> (c, k);
    storeLogarithms<Ops> (src, dst, count, values, hasExceptionalExponent<Ops> (k), result);
}

/** Eight-wide path over count (a multiple of 8, at most 256) elements from a
    16-byte-aligned src, in two passes through the workspace. Pass 1: k and s of
    each group of eight, one division serving both halves:
    q = 1 / ((m_lo + 1) (m_hi + 1)), s_lo = (m_lo - 1) (m_hi + 1) q,
    s_hi = (m_hi - 1) (m_lo + 1) q. Pass 2: the polynomial, the test, the stores. */
template <class Ops>
void logarithmEightWide (const float* src, float* dst, int count, float* workspace, int& result)
{
    using Vec = typename Ops::Vec;
    const Vec one = Ops::fromBits (lnBits::one);
    for (int g = 0; g < count; g += 8)
    {
        Vec kLow, mLow, kHigh, mHigh;
        reduceForLogarithm<Ops> (Ops::load (src + g), kLow, mLow);
        reduceForLogarithm<Ops> (Ops::load (src + g + 4), kHigh, mHigh);
        const Vec aboveLow = Ops::add (mLow, one);
        const Vec aboveHigh = Ops::add (mHigh, one);
        const Vec q = Ops::div (one, Ops::mul (aboveLow, aboveHigh));
        float* slot = workspace + 2 * g;
        Ops::store (slot, kLow);
        Ops::store (slot + 4, kHigh);
        Ops::store (slot + 8, Ops::mul (Ops::mul (Ops::sub (mLow, one), aboveHigh), q));
        Ops::store (slot + 12, Ops::mul (Ops::mul (Ops::sub (mHigh, one), aboveLow), q));
    }
    for (int g = 0; g < count; g += 8)
    {
        const float* slot = workspace + 2 * g;
        const Vec kLow = Ops::load (slot), kHigh = Ops::load (slot + 4);
        const Vec low = logarithmFrom<Ops> (Ops::load (slot + 8), Ops::intsToFloats (kLow));
        const Vec high = logarithmFrom<Ops> (Ops::load (slot + 12), Ops::intsToFloats (kHigh));
        const bool isExceptional = hasExceptionalExponent<Ops> (kLow) || hasExceptionalExponent<Ops> (kHigh);
        storeLogarithms<Ops> (src + g, dst + g, 4, low, isExceptional, result);
        storeLogarithms<Ops> (src + g + 4, dst + g + 4, 4, high, isExceptional, result);
    }
}

/** The Avx form of the reduction, eight lanes: m = 1.mantissa, halved when it
    is not below 1.41421342 (mantissa 0x003504F2: integer and float order agree
    there); k from the sign-and-exponent field converted to float (exactly),
    times 2^-23, less 126 and, below the split, 1. The same m and k (as a float)
    as reduceForLogarithm for every ordinary input. */
template <class Wide>
void reduceForLogarithmEightLanes (typename Wide::Vec c, typename Wide::Vec& kAsFloat, typename Wide::Vec& m)
{
    using Vec = typename Wide::Vec;
    using namespace lnBits;
    const Vec mantissaAboveOne = Wide::bitOr (Wide::bitAnd (c, Wide::fromBits (mantissa)), Wide::fromBits (one));
    const Vec belowSplit = Wide::lessThan (mantissaAboveOne, Wide::fromBits (one | splitPoint));
    // (a factor of 1 or 0.5, not a blend, which GCC takes apart lane by lane here)
    m = Wide::mul (mantissaAboveOne, Wide::add (Wide::set1 (0.5f), Wide::bitAnd (belowSplit, Wide::set1 (0.5f))));
    const Vec exponentField = Wide::mul (Wide::intsToFloats (Wide::bitAnd (c, Wide::fromBits (signAndExponent))),
                                         Wide::set1 (1.0f / 8388608.0f));
    kAsFloat = Wide::sub (Wide::sub (exponentField, Wide::set1 (126.0f)), Wide::bitAnd (belowSplit, Wide::set1 (1.0f)));
}

/** The Avx eight-wide path over count (a multiple of 8, at most 256) elements:
    one group of eight per 256-bit vector, elements 0-3 in the low half, 4-7 in
    the high one, so that each lane's partner is the same lane of the other half
    (the products are the same either way round). */
template <class Wide>
void logarithmEightWideByAvx (const float* src, float* dst, int count, float* workspace, int& result)
{
    using Vec = typename Wide::Vec;
    using Half = typename Wide::Half;
    const Vec one = Wide::fromBits (lnBits::one);
    for (int g = 0; g < count; g += 8)
    {
        Vec k, m;
        reduceForLogarithmEightLanes<Wide> (Wide::loadu (src + g), k, m);
        const Vec above = Wide::add (m, one);
        const Vec partnerAbove = Wide::swapHalves (above);
        const Vec q = Wide::div (one, Wide::mul (above, partnerAbove));
        Wide::storeu (workspace + 2 * g, k);
        Wide::storeu (workspace + 2 * g + 8, Wide::mul (Wide::mul (Wide::sub (m, one), partnerAbove), q));
    }
    const Vec highestOrdinary = Wide::set1 (static_cast<float> (lnBits::highestOrdinaryK));
    const Vec lowestOrdinary = Wide::set1 (static_cast<float> (lnBits::lowestOrdinaryK));
    for (int g = 0; g < count; g += 8)
    {
        const Vec k = Wide::loadu (workspace + 2 * g);
        const Vec values = logarithmFrom<Wide> (Wide::loadu (workspace + 2 * g + 8), k);
        if (Wide::movemask (Wide::bitOr (Wide::greaterThan (k, highestOrdinary), Wide::lessThan (k, lowestOrdinary))) == 0)
        {
            Wide::storeu (dst + g, values);
            continue;
        }
        storeExceptionalLogarithms<Half> (src + g, dst + g, 4, Wide::lowHalf (values), result);
        storeExceptionalLogarithms<Half> (src + g + 4, dst + g + 4, 4, Wide::highHalf (values), result);
    }
}

/** ln over count elements: when count >= 32 and src is 4-byte aligned, the
    elements before src's 16-byte boundary four-wide, the aligned run of the
    largest multiple of 8 eight-wide (by Wide when it has eight lanes), the rest
    four-wide; otherwise all four-wide. Elements are stored in array order. */
template <class Ops, class Wide>
int logarithmArray (const float* src, float* dst, int count, void* workspace)
{
    constexpr int workspaceElements = 256;
    int result = 0;
    int i = 0;
    const auto fourWideUpTo = [&] (int end) {
        while (i < end)
        {
            const int group = end - i < 4 ? end - i : 4;
            logarithmFourWide<Ops> (src + i, dst + i, group, result);
            i += group;
        }
    };

    const auto address = reinterpret_cast<std::uintptr_t> (src);
    if (count >= 32 && address % 4 == 0)
    {
        const int peel = static_cast<int> ((16 - address % 16) % 16 / 4);
        fourWideUpTo (peel);
        const int runEnd = peel + (count - peel) / 8 * 8;
        while (i < runEnd)
        {
            const int piece = runEnd - i < workspaceElements ? runEnd - i : workspaceElements;
            if constexpr (Wide::lanes == 8)
                logarithmEightWideByAvx<Wide> (src + i, dst + i, piece, static_cast<float*> (workspace), result);
            else
                logarithmEightWide<Ops> (src + i, dst + i, piece, static_cast<float*> (workspace), result);
            i += piece;
        }
    }
    fourWideUpTo (count);
    return result;
}
