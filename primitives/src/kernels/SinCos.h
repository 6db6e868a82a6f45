// The sine and cosine kernels shared by every member: the double-precision
// table path with its argument reduction, the vector path of the Sse members
// and the fault routine. The Avx members' own paths are in SinCosAvx.h.
//
// A target header (see simd/Sse2Ops.h), included after an ops struct and
// SinCosTables.h; needs <cfloat>, <cstdint>, PrimStatus.h,
// FloatingPointControl.h, EntryChecks.h and FloatBits.h before the region.
//
// Lane arithmetic in double precision is written once over V, a double or a
// GCC vector of doubles (__m128d, __m256d), so an element alone computes
// exactly as a lane of a group does.

namespace sincos
{
constexpr std::uint32_t signBit = 0x80000000u;
constexpr std::uint32_t infinityBits = 0x7F800000u;
/** Both outputs of an infinite argument: the default NaN. */
constexpr std::uint32_t defaultNanBits = 0xFFC00000u;
constexpr int faultInvalid = 19;

/** Adding it to a float below 2^22 in magnitude rounds that float to an
    integer, which then sits in the low bits of the sum's pattern. */
constexpr float floatRoundingShift = 0x1.8p+23f; // 12582912.0

//==============================================================================
// Double-double arithmetic.

struct Pair
{
    double hi, lo;
};

/** a + b exactly, as the rounded sum and its error (any magnitudes). */
template <class T>
inline void twoSum (T a, T b, T& sum, T& error)
{
    sum = a + b;
    const T bPart = sum - a;
    const T aPart = sum - bPart;
    error = (a - aPart) + (b - bPart);
}

inline Pair twoSum (double a, double b)
{
    Pair pair;
    twoSum (a, b, pair.hi, pair.lo);
    return pair;
}

/** hi + lo as a renormalised pair; needs |hi| >= |lo| or hi = 0. */
inline Pair renormalise (double hi, double lo)
{
    const double sum = hi + lo;
    return { sum, (hi - sum) + lo };
}

/** The factor of Veltkamp's splitting (2^s + 1, s half the significand). */
inline double splitFactor (double) { return 134217729.0; }
inline float splitFactor (float) { return 4097.0f; }
inline float splitFactor (__m128) { return 4097.0f; }

/** a * b as its rounded product and the error of that product (Dekker). */
template <class T>
inline void twoProduct (T a, T b, T& product, T& error)
{
    const auto factor = splitFactor (a);
    const T aScaled = a * factor, bScaled = b * factor;
    const T aHigh = aScaled - (aScaled - a), bHigh = bScaled - (bScaled - b);
    const T aLow = a - aHigh, bLow = b - bHigh;
    product = a * b;
    error = ((aHigh * bHigh - product) + aHigh * bLow + aLow * bHigh) + aLow * bLow;
}

//==============================================================================
// Argument reduction for |x| >= 2^17: x = q pi/2 + y with |y| <= pi/4, for
// every finite double (the table path only ever passes floats).

constexpr double fourOverPi = 1.2732395447351628;
// pi/4 in parts short enough that an even multiple e < 2^24 (four parts) or
// e < 2^31 (five parts) of each but the last is exact.
constexpr double quarterPiFourParts[4] = { 0x1.921fb54p-1, 0x1.10b4612p-31, -0x1.676733cp-61,
                                           0x1.1701b839a2520p-89 };
constexpr double quarterPiFiveParts[5] = { 0x1.921fap-1, 0x1.54443p-21, -0x1.73dcap-44, -0x1.3b39ap-64,
                                           0x1.45c06e0e68948p-87 };
constexpr double halfPiHigh = 0x1.921fb54442d18p+0;
constexpr double halfPiLow = 0x1.1a62633145c07p-54;

/** ax - e (parts): the first product cancels exactly, the others are taken
    away with their errors kept. */
template <int count>
inline Pair subtractMultiple (double ax, double e, const double (&parts)[count])
{
    double head = ax - e * parts[0];
    double tail = 0.0;
    for (int k = 1; k < count; ++k)
    {
        const Pair step = twoSum (head, -(e * parts[k]));
        head = step.hi;
        tail += step.lo;
    }
    return renormalise (head, tail);
}

/** 64 bits of the expansion of 2/pi from the bit of weight 2^-start on
    (-63 <= start <= 1152), most significant first; bits before the point are 0. */
inline std::uint64_t twoOverPiBitsFrom (int start)
{
    const int position = start + 63;
    const std::uint64_t high = twoOverPiWords[position / 64];
    const int shift = position % 64;
    return shift == 0 ? high : (high << shift) | (twoOverPiWords[position / 64 + 1] >> (64 - shift));
}

/** Payne-Hanek for ax >= 2^30, in integer arithmetic, for every finite double.
    ax = m 2^e with a 53-bit integer m. The bits of 2/pi above 2^(1-e) only add
    whole turns (multiples of 4 quarter turns) to ax (2/pi), so m times the 192
    bits from there on, modulo 2^192, is ax (2/pi) modulo 4 with the point 190
    bits up. The bits of 2/pi left out weigh less than 2^-137 quarter turns;
    no double lies nearer than 2^-61.5 quarter turns to a multiple of pi/2, so
    the remainder keeps at least 75 exact bits. */
inline int payneHanek (double ax, Pair& y)
{
    using Wide = unsigned __int128;
    const std::uint64_t bits = bitsOf (ax);
    const int e = static_cast<int> (bits >> 52) - 1075;
    const std::uint64_t m = (bits & 0x000FFFFFFFFFFFFFull) | 0x0010000000000000ull;
    const int start = e - 1;

    const Wide low = static_cast<Wide> (m) * twoOverPiBitsFrom (start + 128);
    const Wide middle = static_cast<Wide> (m) * twoOverPiBitsFrom (start + 64);
    const std::uint64_t high = m * twoOverPiBitsFrom (start); // only its low word stays below 2^192
    const Wide carried = (low >> 64) + static_cast<std::uint64_t> (middle);
    const std::uint64_t word0 = static_cast<std::uint64_t> (low);
    const std::uint64_t word1 = static_cast<std::uint64_t> (carried);
    const std::uint64_t word2 = static_cast<std::uint64_t> (middle >> 64) + static_cast<std::uint64_t> (carried >> 64) + high;

    // Two bits of quarter turns, then the fraction; read as a signed number,
    // the fraction is the distance to the nearest whole quarter turn.
    Wide lead = (static_cast<Wide> (word2) << 66) | (static_cast<Wide> (word1) << 2) | (word0 >> 62);
    std::uint64_t tail = word0 << 2;
    const bool negative = (lead >> 127) != 0;
    const int quadrant = static_cast<int> ((word2 >> 62) + (negative ? 1 : 0)) & 3;
    if (negative)
    {
        tail = 0 - tail;
        lead = ~lead + (tail == 0 ? 1 : 0);
    }

    // |fraction| = (lead + tail 2^-64) 2^-128 quarter turns. Normalised, its
    // first 53 bits are exact in a double and the next 64 go into the low part.
    int scale = 128;
    if ((lead >> 64) == 0) // never for a double (see above); keeps the count below defined
    {
        lead = (lead << 64) | tail;
        tail = 0;
        scale += 64;
    }
    const int shift = __builtin_clzll (static_cast<std::uint64_t> (lead >> 64));
    if (shift != 0)
        lead = (lead << shift) | (tail >> (64 - shift));
    const auto first = static_cast<std::uint64_t> (lead >> 64);
    const auto next = static_cast<std::uint64_t> (lead);
    const double unit = doubleWithBits (static_cast<std::uint64_t> (1023 + 64 - scale - shift) << 52);
    const double sign = negative ? -unit : unit;
    const Pair fraction = renormalise (static_cast<double> (first & ~0x7FFull) * sign,
                                       static_cast<double> (((first & 0x7FF) << 53) | (next >> 11)) * 0x1p-53 * sign);

    Pair product;
    twoProduct (fraction.hi, halfPiHigh, product.hi, product.lo);
    y = renormalise (product.hi, product.lo + (fraction.hi * halfPiLow + fraction.lo * halfPiHigh));
    return quadrant;
}

/** The quadrant (0..3) and remainder of x modulo pi/2, for |x| >= 2^17. Below
    2^30 the products e * part are exact for any double, but pi/4 in parts is
    only so long: the doubles nearest a multiple of pi/2 there keep about 59
    bits of their remainder (every float far more). */
inline int reduceLarge (double x, Pair& remainder)
{
    const double ax = doubleWithBits (bitsOf (x) & 0x7FFFFFFFFFFFFFFFull);
    int quadrant = 0;
    if (ax < 0x1p30)
    {
        // The octant count raised to the next even number e = 2q.
        const auto octant = static_cast<std::int64_t> (ax * fourOverPi);
        const std::int64_t q = (octant + 1) / 2;
        const double e = static_cast<double> (2 * q);
        remainder = ax < 0x1p23 ? subtractMultiple (ax, e, quarterPiFourParts) : subtractMultiple (ax, e, quarterPiFiveParts);
        quadrant = static_cast<int> (q & 3);
    }
    else
    {
        quadrant = payneHanek (ax, remainder);
    }
    if (x < 0.0)
    {
        remainder = { -remainder.hi, -remainder.lo };
        quadrant = (4 - quadrant) & 3;
    }
    return quadrant;
}

//==============================================================================
// The table path: sin (t_j + r) with t_j = j pi / 32 (or 2 pi j / 256 in the
// Avx large-argument path) and |r| <= half a table step.

/** sin (t + r + rLow) from the entry of t, for T = double, float or a vector of
    floats: the head S + C r + D r is summed with its errors kept (C r is exact,
    C being a power of two; D r comes with the error of its rounding), then the
    small terms are added. */
template <class T>
inline T tableSine (T d, T s, T sLow, T c, T r, T rLow, T sinRest, T cosRest)
{
    T dr, drError, head, headError, body, bodyError;
    twoProduct (d, r, dr, drError);
    twoSum (s, c * r, head, headError);
    twoSum (head, dr, body, bodyError);
    const T cosT = c + d;
    const T small = s * cosRest + cosT * sinRest + rLow * (cosT - s * r) + sLow;
    return body + (((headError + bodyError) + drError) + small);
}

constexpr double thirtyTwoOverPi = 10.185916357881302;
/** 1.5 * 2^52: adding it rounds a double below 2^51 to an integer. */
constexpr double doubleRoundingShift = 6755399441055744.0;
/** pi / 32 in three parts; m times either of the first two is exact for |m| < 2^21. */
constexpr double piOver32[3] = { 0x1.921fb544p-4, 0x1.0b4611a6p-38, 0x1.3198a2e037073p-73 };

/** sin and cos of one float in double precision, rounded once; returns
    faultInvalid for an infinity (both outputs the default NaN). */
inline int tablePath (float x, float& sine, float& cosine)
{
    const std::uint32_t magnitude = bitsOf (x) & ~signBit;
    if (magnitude == infinityBits)
    {
        sine = cosine = floatWithBits (defaultNanBits);
        return faultInvalid;
    }
    if (magnitude > infinityBits)
    {
        sine = cosine = x * x;
        return 0;
    }
    // Every nonzero float lies far above 2^-252, where the method below would
    // start to lose bits; a zero keeps its sign in the sine.
    if (magnitude == 0)
    {
        sine = x;
        cosine = 1.0f;
        return 0;
    }

    Pair y { x, 0.0 };
    int quadrant = 0;
    if (magnitude >= 0x48000000u) // 2^17
        quadrant = reduceLarge (x, y);

    const double shifted = y.hi * thirtyTwoOverPi + doubleRoundingShift;
    const auto m = static_cast<std::int32_t> (static_cast<std::uint32_t> (bitsOf (shifted)));
    const double md = shifted - doubleRoundingShift;
    const double nearM = y.hi - md * piOver32[0];
    const Pair second = twoSum (nearM, -(md * piOver32[1]));
    const Pair third = twoSum (second.hi, -(md * piOver32[2]));
    const Pair r = renormalise (third.hi, (second.lo + third.lo) + y.lo);

    const double z = r.hi * r.hi;
    const double sinRest = (r.hi * z) * (-1.0 / 6.0 + z * (1.0 / 120.0 + z * (-1.0 / 5040.0 + z * (1.0 / 362880.0))));
    const double cosRest = z * (-0.5 + z * (1.0 / 24.0 + z * (-1.0 / 720.0 + z * (1.0 / 40320.0))));

    const auto& sinEntry = sinCosTable64[(m + 16 * quadrant) & 63];
    const auto& cosEntry = sinCosTable64[(m + 16 * quadrant + 16) & 63];
    sine = static_cast<float> (tableSine (sinEntry.d, sinEntry.s, sinEntry.sLow, sinEntry.c, r.hi, r.lo, sinRest, cosRest));
    cosine = static_cast<float> (tableSine (cosEntry.d, cosEntry.s, cosEntry.sLow, cosEntry.c, r.hi, r.lo, sinRest, cosRest));
    return 0;
}

//==============================================================================
// The fault routine.

inline void raiseFault (int code)
{
    // Volatile operands and result: the operation must run, and raise.
    volatile double a = 0.0;
    volatile double b = 0.0;
    volatile double result = 0.0;
    switch (code)
    {
        case 19: result = a / b; break;
        case 18: a = 1.0; result = a / b; break;
        case 12: a = DBL_MAX; result = a * a; break;
        case 17: a = doubleWithBits (0x0010000000000001ull); result = a * a; break;
        default: break;
    }
    (void) result;
}

//==============================================================================
// The vector path of the Sse members: k = round (x 2/pi), r = x - k pi/2,
// polynomials for sin r and cos r, then the quadrant k mod 4 picks and signs them.

/** 10000.0: a group holding an |x| whose pattern exceeds it takes the table path. */
constexpr std::int32_t sseSlowPathBits = 0x461C4000;
constexpr float twoOverPiFloat = 0x1.45f306p-1f;
constexpr double sseHalfPiHigh = 0x1.921fb5444p+0; // the product with k (|k| < 2^13) is exact
constexpr double sseHalfPiLow = 0x1.68c234c4c6629p-39;

template <class V>
inline void sseLane (V x, V k, V& sine, V& cosine)
{
    const V r = (x - k * sseHalfPiHigh) - k * sseHalfPiLow;
    const V z = r * r;
    sine = r + (r * z) * (-0.16666654612881793 + z * (0.008332160761521766 + z * -0.00019515283190447318));
    cosine = 1.0 + z * (-0.5 + z * (0.04166664568297557 + z * (-0.0013887316254360454 + z * 2.443315705834904e-05)));
}

/** Four lanes; Ops is the 128-bit float ops struct. */
template <class Ops>
inline void sseHalf (__m128 x, __m128& sine, __m128& cosine)
{
    const __m128 shifted = Ops::add (Ops::mul (x, Ops::set1 (twoOverPiFloat)), Ops::set1 (floatRoundingShift));
    const __m128 k = Ops::sub (shifted, Ops::set1 (floatRoundingShift));

    __m128d sinLow, cosLow, sinHigh, cosHigh;
    sseLane (_mm_cvtps_pd (x), _mm_cvtps_pd (k), sinLow, cosLow);
    sseLane (_mm_cvtps_pd (_mm_movehl_ps (x, x)), _mm_cvtps_pd (_mm_movehl_ps (k, k)), sinHigh, cosHigh);
    const __m128 sinR = _mm_movelh_ps (_mm_cvtpd_ps (sinLow), _mm_cvtpd_ps (sinHigh));
    const __m128 cosR = _mm_movelh_ps (_mm_cvtpd_ps (cosLow), _mm_cvtpd_ps (cosHigh));

    // k mod 4 sits in the low bits of the shifted pattern: an odd k swaps the
    // two, bit 1 of k negates the sine and bit 1 of k + 1 the cosine.
    const __m128i kBits = _mm_castps_si128 (shifted);
    const __m128i one = _mm_set1_epi32 (1);
    const __m128i sign = _mm_set1_epi32 (static_cast<std::int32_t> (signBit));
    const __m128 odd = _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_and_si128 (kBits, one), one));
    const __m128 sinSign = _mm_castsi128_ps (_mm_and_si128 (_mm_slli_epi32 (kBits, 30), sign));
    const __m128 cosSign = _mm_castsi128_ps (_mm_and_si128 (_mm_slli_epi32 (_mm_add_epi32 (kBits, one), 30), sign));
    sine = Ops::bitXor (Ops::blend (odd, sinR, cosR), sinSign);
    cosine = Ops::bitXor (Ops::blend (odd, cosR, sinR), cosSign);
}

/** Whether a group of eight takes the table path. */
inline bool sseGroupIsSlow (__m128 low, __m128 high)
{
    const __m128i magnitudeMask = _mm_set1_epi32 (0x7FFFFFFF);
    const __m128i limit = _mm_set1_epi32 (sseSlowPathBits);
    const __m128i lowAbove = _mm_cmpgt_epi32 (_mm_and_si128 (_mm_castps_si128 (low), magnitudeMask), limit);
    const __m128i highAbove = _mm_cmpgt_epi32 (_mm_and_si128 (_mm_castps_si128 (high), magnitudeMask), limit);
    return _mm_movemask_epi8 (_mm_or_si128 (lowAbove, highAbove)) != 0;
}

/** One of the last n mod 8 elements: the vector arithmetic on |x|, with the
    sign of x folded into the sine (so sin (-0) = -0 here). */
inline void sseTailElement (float x, float& sine, float& cosine)
{
    const std::uint32_t xSign = bitsOf (x) & signBit;
    const float a = floatWithBits (bitsOf (x) & ~signBit);
    const float shifted = a * twoOverPiFloat + floatRoundingShift;
    const float k = shifted - floatRoundingShift;
    double sinR, cosR;
    sseLane<double> (a, k, sinR, cosR);

    const std::uint32_t kBits = bitsOf (shifted);
    const bool odd = (kBits & 1u) != 0;
    const float s = static_cast<float> (odd ? cosR : sinR);
    const float c = static_cast<float> (odd ? sinR : cosR);
    sine = floatWithBits (bitsOf (s) ^ ((kBits << 30) & signBit) ^ xSign);
    cosine = floatWithBits (bitsOf (c) ^ (((kBits + 1u) << 30) & signBit));
}

using ScalarPath = void (*) (int index, const float* src, float* sinOut, float* cosOut, int* status);
using FaultRoutine = void (*) (int code, int index, const float* src, float* sinOut, float* cosOut, const char* name);

/** The Sse members' scalar path for element index (any address). */
template <class Ops, FaultRoutine raiseFault>
void sseScalarPath (int index, const float* src, float* sinOut, float* cosOut, int* status)
{
    float sine, cosine;
    const int fault = tablePath (Ops::loadOne (src + index), sine, cosine);
    Ops::storeOne (sinOut + index, sine);
    Ops::storeOne (cosOut + index, cosine);
    if (fault != 0)
    {
        *status = primWarnDomain;
        raiseFault (fault, index, src, sinOut, cosOut, "sSinCos_HA");
    }
}

/** The large reduction into a pair of doubles. */
inline int largeReduction (double x, double* remainder)
{
    Pair y;
    const int quadrant = reduceLarge (x, y);
    remainder[0] = y.hi;
    remainder[1] = y.lo;
    return quadrant;
}

/** The Sse members' loop: groups of eight from index 0, then one at a time.
    Returns 19 when an argument was infinite, else 0. */
template <class Ops, ScalarPath scalarPath>
int sseSinCos (const float* src, float* sinOut, float* cosOut, int n)
{
    int status = 0;
    const int groups = n & ~7;
    for (int i = 0; i < groups; i += 8)
    {
        const __m128 low = Ops::loadu (src + i);
        const __m128 high = Ops::loadu (src + i + 4);
        if (sseGroupIsSlow (low, high))
        {
            for (int k = 0; k < 8; ++k)
                scalarPath (i + k, src, sinOut, cosOut, &status);
            continue;
        }
        __m128 sine, cosine;
        sseHalf<Ops> (low, sine, cosine);
        Ops::storeu (sinOut + i, sine);
        Ops::storeu (cosOut + i, cosine);
        sseHalf<Ops> (high, sine, cosine);
        Ops::storeu (sinOut + i + 4, sine);
        Ops::storeu (cosOut + i + 4, cosine);
    }
    for (int i = groups; i < n; ++i)
    {
        const float x = Ops::loadOne (src + i);
        if (static_cast<std::int32_t> (bitsOf (x) & ~signBit) > sseSlowPathBits)
        {
            scalarPath (i, src, sinOut, cosOut, &status);
            continue;
        }
        float sine, cosine;
        sseTailElement (x, sine, cosine);
        Ops::storeOne (sinOut + i, sine);
        Ops::storeOne (cosOut + i, cosine);
    }
    return status;
}

/** An Sse member's entry. With flush to zero, denormals are zero or a directed
    rounding set (0xE040), the call runs in the default modes; the caller gets
    its modes back with the flags of the call added to its own. */
template <class Ops, ScalarPath scalarPath>
PrimStatus sseEntry (const float* src, float* sinOut, float* cosOut, int n)
{
    if (const PrimStatus status = primCheckEntry (n, cosOut, sinOut, src); status != primOk)
        return status;
    const int caller = cpuGetMxcsr();
    const bool ownModes = (caller & 0xE040) != 0;
    if (ownModes)
        cpuSetMxcsr (caller & 0xFFFF1FBF);
    const PrimStatus status = sseSinCos<Ops, scalarPath> (src, sinOut, cosOut, n);
    if (ownModes)
        cpuSetMxcsr (caller | (cpuGetMxcsr() & cpuMxcsrFlags));
    return status;
}
} // namespace sincos
