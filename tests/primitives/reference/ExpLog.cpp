/*
 * Scalar models of a float exponential and of a chunked natural logarithm that repeat a kernel's
 * arithmetic step by step, with the same roundings in the same order. The logarithm splits each
 * input into exponent k and mantissa m with reduce, forms s from m either by one division or by a
 * division shared with the element four places away, and evaluates the same polynomial plus the k
 * term in polynomial. ln walks the input in chunks of 256 and hands each chunk's own address to
 * lnKernel, which places the eight-wide run there and records the first zero or negative input.
 */
#include "primitives/reference/ExpLog.h"

#include "primitives/kit/Arrays.h"

#include <xmmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace reference
{
namespace
{
using kit::bitsOf;
using kit::fromBits;

/** x = m 2^k, m in [0.7071068, 1.4142134), for a positive normal x; for other
    inputs the same bit fields (the Part's reduction on any pattern). */
void reduce (float x, int& k, float& m)
{
    const std::uint32_t bits = bitsOf (x);
    const std::uint32_t mantissa = bits & 0x007FFFFF;
    // The threshold picks the exponent written into m, so m lands either at or above 1 or just
    // below 1; x = 1.0 gives below, k = 0, m = 1.0, while x = 1.5 gives k = 1, m = 0.75.
    const bool below = mantissa < 0x003504F2;
    // Subtracting the bits of 0.5 before the arithmetic shift gives k = biased exponent - 126, and
    // the sign bit kept by the mask makes a negative pattern give a negative k.
    k = static_cast<std::int32_t> ((bits & 0xFF800000u) - 0x3F000000u) >> 23;
    k -= below ? 1 : 0;
    m = fromBits (mantissa | (below ? 0x3F800000 : 0x3F000000));
}

// Horner in z = s*s with constant term 2, so s*p begins 2s; the k term is added only after s*p has
// been rounded.
float polynomial (float s, int k)
{
    const float z = s * s;
    float p = fromBits (0x3E7353DA) * z + fromBits (0x3E920CCA);
    p = p * z + fromBits (0x3ECCCD95);
    p = p * z + fromBits (0x3F2AAAAA);
    p = p * z + 2.0f;
    const float sp = s * p;
    const float kLn2 = static_cast<float> (k) * fromBits (0x3F317218);
    return sp + kLn2;
}

/** The value for the inputs the logarithm treats apart; false for the others. */
bool specialLogarithm (float x, float& value)
{
    const std::uint32_t bits = bitsOf (x);
    // -0 (bits 0x80000000) does not match here and takes the sign branch below, giving NaN rather
    // than -inf.
    if (bits == 0)
        value = -INFINITY;
    else if ((bits >> 31) != 0)
        value = fromBits (0xFFC00000);
    else if (std::isnan (x))
        value = fromBits (bits | 0x00400000);
    else if (std::isinf (x))
        value = INFINITY;
    else if (x < FLT_MIN)
    {
        // the true logarithm: normalised by 2^24 (exactly), then 24 ln 2 less
        int k;
        float m;
        // For example, x = 2^-130 becomes 2^-106, reduce gives k = -106 and m = 1, and k - 24
        // restores -130.
        reduce (x * 16777216.0f, k, m);
        value = polynomial ((m - 1.0f) / (m + 1.0f), k - 24);
    }
    else
        return false;
    return true;
}

struct KernelResult
{
    std::vector<float> values;
    // 0 while no special input has been seen, then 2 for a zero or 4 for a set sign bit, whichever
    // index comes first.
    int firstSpecial = 0;
};

KernelResult lnKernel (const float* x, int count, std::uintptr_t address)
{
    KernelResult out;
    out.values.resize (static_cast<std::size_t> (count));
    int runBegin = 0, runEnd = 0;
    if (count >= 32 && address % 4 == 0)
    {
        // Elements before the next 16-byte boundary run four-wide, and runEnd stops after the last
        // whole group of eight; address 0x1008 and count 40 give runBegin 2 and runEnd 34. Below
        // 32 elements or off 4-byte alignment, the run stays empty.
        runBegin = static_cast<int> ((16 - address % 16) % 16 / 4);
        runEnd = runBegin + (count - runBegin) / 8 * 8;
    }
    for (int i = 0; i < count; ++i)
    {
        const std::uint32_t bits = bitsOf (x[i]);
        if (out.firstSpecial == 0 && bits == 0)
            out.firstSpecial = 2;
        // A set sign bit includes -0 and NaNs with the sign set, so those report 4.
        if (out.firstSpecial == 0 && (bits >> 31) != 0)
            out.firstSpecial = 4;

        float value;
        if (! specialLogarithm (x[i], value))
        {
            if (i >= runBegin && i < runEnd)
            {
                // The run is a whole number of groups counted from runBegin, so the partner four
                // places away always lies inside the run and inside x.
                const bool low = (i - runBegin) % 8 < 4;
                value = lnEightWide (x[i], x[low ? i + 4 : i - 4], low);
            }
            else
                value = lnFourWide (x[i]);
        }
        out.values[static_cast<std::size_t> (i)] = value;
    }
    return out;
}
} // namespace

float exponential (float x)
{
    const std::uint32_t bits = bitsOf (x);
    // -inf and large negative inputs give +0 here; a NaN fails this comparison and falls through.
    if (x <= fromBits (0xC2AEAC4A))
        return 0.0f;
    // As signed integers, only positive NaN patterns exceed the bits of +inf; +inf itself is
    // caught by the next test.
    if (static_cast<std::int32_t> (bits) > 0x7F800000)
        return fromBits (0x7FC00000);
    if (static_cast<std::int32_t> (bits) > 0x42B17217)
        return INFINITY;

    // Adding and then subtracting 1.5 * 2^23 rounds the scaled value to an integer in the current
    // rounding mode.
    const float t = x * fromBits (0x3FB8AA3B) + 12582912.0f;
    const float k = t - 12582912.0f;
    // The short constant keeps k times it exact for the k this range allows, and the small second
    // term corrects it, so r keeps the low bits of x.
    const float r = (x + k * -0.693359375f) + k * fromBits (0x395E8083);
    const float u = r * r + 10.0f;
    const float odd = (u + 50.0f) * r;
    const float even = 12.0f * u;
    // With u = r*r + 10, p = 120 + 60r + 12r^2 + r^3 and q is the same with the odd terms negated,
    // so p/q is the [3/3] Pade quotient.
    const float p = odd + even;
    const float q = even - odd;
    const float e0 = _mm_cvtss_f32 (_mm_rcp_ss (_mm_set_ss (q)));
    // One Newton step, e1 = e0 (2 - q e0), roughly doubles the correct bits of the reciprocal
    // estimate.
    const float e1 = e0 * (2.0f - q * e0);
    const float quotient = e1 * p;
    // times 2^k: exact in double, then one rounding (to a subnormal near the bottom)
    return static_cast<float> (std::ldexp (static_cast<double> (quotient), static_cast<int> (k)));
}

float lnFourWide (float x)
{
    int k;
    float m;
    reduce (x, k, m);
    return polynomial ((m - 1.0f) / (m + 1.0f), k);
}

float lnEightWide (float x, float partner, bool lowHalf)
{
    int k, partnerK;
    float m, partnerM;
    reduce (x, k, m);
    reduce (partner, partnerK, partnerM);
    const float low = lowHalf ? m : partnerM;
    const float high = lowHalf ? partnerM : m;
    // Both partners multiply in low-then-high order, so each gets the same q bit for bit; (m -
    // 1)(partnerM + 1) q then stands for (m - 1)/(m + 1).
    const float q = 1.0f / ((low + 1.0f) * (high + 1.0f));
    const float s = ((m - 1.0f) * (partnerM + 1.0f)) * q;
    return polynomial (s, k);
}

Logarithms ln (const std::vector<float>& x, std::uintptr_t address)
{
    Logarithms out;
    out.values.reserve (x.size());
    int first = 0;
    const int n = static_cast<int> (x.size());
    for (int i = 0; i < n; i += 256)
    {
        const int count = n - i < 256 ? n - i : 256;
        // Each element is 4 bytes, so every chunk is passed the real address of its own first
        // element, which sets where its aligned run falls.
        const auto chunk = lnKernel (x.data() + i, count, address + 4 * static_cast<std::uintptr_t> (i));
        out.values.insert (out.values.end(), chunk.values.begin(), chunk.values.end());
        first = first != 0 ? first : chunk.firstSpecial;
    }
    // An empty x runs no chunk and yields primOk.
    out.status = first == 2 ? primWarnLogOfZero : first == 4 ? primWarnLogOfNegative : primOk;
    return out;
}

double ulpError (float value, double exact)
{
    const double magnitude = std::fabs (exact);
    // Below FLT_MIN the spacing is fixed at 2^-149, which also keeps ilogb away from 0; exact =
    // 1.0 gives an ulp of 2^-23.
    const double ulp = magnitude < FLT_MIN ? std::ldexp (1.0, -149) : std::ldexp (1.0, std::ilogb (magnitude) - 23);
    return std::fabs (static_cast<double> (value) - exact) / ulp;
}
} // namespace reference
