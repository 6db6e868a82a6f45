/*
 * Scalar models of logarithm kernels. lnFloat64 repeats a table-driven double logarithm, choosing
 * a primLnFloat64Table row from the mantissa's top bits. lnIntegers converts each int32 to float,
 * splits it into exponent and mantissa with reduce, and forms s by a division or, inside the
 * eight-wide run, by a division shared with the partner four places away. scaled then applies the
 * multiplier from scaleMultiplier, clamps and rounds, and saturate16 narrows the results.
 */
#include "primitives/reference/LogarithmKernelsModel.h"

#include <cmath>
#include <cstring>

namespace reference
{
namespace
{
#include "primitives/src/kernels/LogarithmTables.h"

template <class To, class From>
To bitCast (From value)
{
    // memcpy copies the bytes, so each bit pattern is reinterpreted unchanged between equally
    // sized types.
    static_assert (sizeof (To) == sizeof (From));
    To result;
    std::memcpy (&result, &value, sizeof result);
    return result;
}

double doubleWithBits (std::uint64_t bits)
{
    return bitCast<double> (bits);
}

float floatWithBits (std::uint32_t bits)
{
    return bitCast<float> (bits);
}
} // namespace

double lnFloat64 (double x, int& kind)
{
    kind = 0;
    const auto bits = bitCast<std::uint64_t> (x);
    const auto hi = static_cast<std::int32_t> (bits >> 32);
    // A set sign bit, including -0 and negative NaNs, gives NaN with kind 4.
    if (hi < 0)
    {
        kind = 4;
        return doubleWithBits (0xFFF8000000000000);
    }
    // Only the high word is tested, so +0 and any positive double whose high 32 bits are zero
    // count as zero.
    if (hi == 0)
    {
        kind = 2;
        return doubleWithBits (0xFFF0000000000000);
    }
    // Infinity and every positive NaN pattern return +infinity.
    if (hi >= 0x7FF00000)
        return doubleWithBits (0x7FF0000000000000);

    const double ln2hi = doubleWithBits (0x3FE62E42FEFA37FD), ln2lo = doubleWithBits (0x3D2EF35793C7672E);
    const double c2 = doubleWithBits (0xBFE000000000001B), c3 = doubleWithBits (0x3FD55555555555A9);
    const double c4 = doubleWithBits (0xBFCFFFFFFF201E11), c5 = doubleWithBits (0x3FC9999998867A5E);
    const double c6 = doubleWithBits (0xBFC555C54DD57D7C), c7 = doubleWithBits (0x3FC24998090DC54A);

    const double e = static_cast<double> ((hi >> 20) - 1023);
    const double m = doubleWithBits ((bits & 0x000FFFFFFFFFFFFF) | 0x3FF0000000000000);
    // These are the top 11 fraction bits; adding 16 and shifting by 5 rounds them to 6 bits, so j
    // runs from 0 (m = 1.0) to 64 (all ones: (2047 + 16) >> 5).
    const int j = ((((hi >> 9) & 0x7FF) + 16) >> 5);
    const auto& row = primLnFloat64Table[j];
    // Clearing the low 21 fraction bits gives mhi, and mlo is the exact remainder.
    const double mhi = doubleWithBits (bitCast<std::uint64_t> (m) & 0x7FFFFFFFFFE00000);
    const double mlo = m - mhi;
    const double p = mhi * row.r - 1.0;
    const double q = mlo * row.r;
    const double h = row.a + e * ln2hi;
    const double l = row.b + e * ln2lo;
    double big, small;
    if (h == 0.0)
    {
        big = (h + p) + q;
        small = 0.0;
    }
    else
    {
        big = (h + p) + 0.0;
        small = q;
    }
    const double u = q + p;
    const double z = u * u;
    // Expanded, this is c2 u^2 + c3 u^3 + ... + c7 u^7.
    const double poly = z * (u * ((c7 * z + c5) * z + c3) + ((c6 * z + c4) * z + c2));
    // The sum runs from the smallest terms to big, so the small terms are rounded together before
    // the large one.
    return ((poly + l) + small) + big;
}

LnFloat64Row lnFloat64TableRow (int j)
{
    const auto& row = primLnFloat64Table[j];
    return { row.r, row.a, row.b };
}

float scaleMultiplier (std::int32_t scaleFactor)
{
    if (scaleFactor >= 127)
        return 0.0f;
    if (scaleFactor <= -128)
        return INFINITY;
    // Subtracting scaleFactor from the exponent field of 1.0 gives 2^-scaleFactor: 3 gives 0.125,
    // and 126 gives 2^-126. Unsigned wrap-around makes a negative scaleFactor add to the exponent
    // instead.
    return floatWithBits (0x3F800000u - static_cast<std::uint32_t> (scaleFactor) * 0x800000u);
}

namespace
{
struct Reduced
{
    std::int32_t e;
    float y;
};

Reduced reduce (std::int32_t integer)
{
    // The conversion to float rounds integers above 2^24 before the split.
    const auto bits = bitCast<std::uint32_t> (static_cast<float> (integer));
    std::int32_t e = static_cast<std::int32_t> ((bits & 0xFF800000u) - 0x3F000000u) >> 23;
    const std::uint32_t f = bits & 0x007FFFFFu;
    if (f < 0x003504F2u)
    {
        --e;
        return { e, floatWithBits (f | 0x3F800000u) };
    }
    return { e, floatWithBits (f | 0x3F000000u) };
}

std::int32_t scaled (float s, std::int32_t e, float m)
{
    const float c1 = 2.0f, c3 = floatWithBits (0x3F2AAAAA), c5 = floatWithBits (0x3ECCCD95);
    const float c7 = floatWithBits (0x3E920CCA), c9 = floatWithBits (0x3E7353DA);
    const float ml = m * floatWithBits (0x3F317218);
    const float z = s * s;
    const float p = (((c9 * z + c7) * z + c5) * z + c3) * z + c1;
    float v = p * (s * m) + static_cast<float> (e) * ml;
    const float clamp = floatWithBits (0x4EFFFFFF);
    // The clamp keeps lrint inside int32; lrint rounds in the current mode, which is nearest-even
    // by default.
    v = v < -clamp ? -clamp : v > clamp ? clamp : v;
    return static_cast<std::int32_t> (std::lrint (v));
}
} // namespace

IntegerLogarithms lnIntegers (const std::vector<std::int32_t>& x, float m, EightWideRun run)
{
    IntegerLogarithms result;
    const auto n = static_cast<std::int64_t> (x.size());
    result.values.resize (x.size());
    for (std::int64_t i = 0; i < n; ++i)
    {
        const Reduced r = reduce (x[i]);
        // Zero gives e = -127 and any negative input a far lower e through the sign bit, while 1
        // gives e = 0, so this test catches exactly the zero and negative inputs.
        if (r.e < -62)
        {
            result.values[i] = INT32_MIN;
            if (result.flag == 0)
                result.flag = x[i] == 0 ? 2 : 4;
            continue;
        }
        float s;
        if (i >= run.first && i < run.first + run.count)
        {
            const std::int64_t inGroup = (i - run.first) % 8;
            // partnerIndex stays inside x only when the run lies within x and run.count is a
            // multiple of eight.
            const std::int64_t partnerIndex = inGroup < 4 ? i + 4 : i - 4;
            const float partner = reduce (x[partnerIndex]).y;
            // The product order follows the half, so both partners compute the same reciprocal.
            s = ((r.y - 1.0f) * (partner + 1.0f)) * (1.0f / ((inGroup < 4 ? (r.y + 1.0f) * (partner + 1.0f)
                                                                           : (partner + 1.0f) * (r.y + 1.0f))));
        }
        else
            s = (r.y - 1.0f) / (r.y + 1.0f);
        result.values[i] = scaled (s, r.e, m);
    }
    return result;
}

std::int16_t saturate16 (std::int32_t value)
{
    return static_cast<std::int16_t> (value < -32768 ? -32768 : value > 32767 ? 32767 : value);
}
} // namespace reference
