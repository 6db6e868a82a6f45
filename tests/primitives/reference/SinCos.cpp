/*
 * Models the vector sine/cosine paths for one float lane, plus their slow-path tests, so that
 * tests can compare kernels with them bit for bit. Each vector model rounds a scaled x to an
 * integer k with a float shift trick. It subtracts k times a two-part constant from x in double,
 * evaluates polynomials on the remainder, rounds each result to float, then places and signs them
 * by k's low bits.
 */
#include "primitives/reference/SinCos.h"

#include "primitives/kit/Arrays.h"

#include <cmath>
#include <cstring>

namespace reference
{
namespace
{
constexpr float roundingShift = 12582912.0f; // 0x4B400000

// memcpy copies the exact pattern into a float without breaking aliasing rules.
float withBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

double avxPolynomial (double u)
{
    const double a1 = -0.1666665955042783, a2 = 0.00833306624608569, a3 = -0.00019809602902257352,
                 a4 = 2.605780638722852e-06;
    const double u2 = u * u;
    return u + u * u2 * (a1 + u2 * (a2 + u2 * (a3 + u2 * a4)));
}
} // namespace

SinCos sseVectorLane (float x)
{
    // Adding and then subtracting roundingShift rounds the float product to an integer, and
    // shifted's low mantissa bits then hold k's low bits.
    const float shifted = x * withBits (0x3F22F983) + roundingShift;
    const double k = shifted - roundingShift;
    const double r = (static_cast<double> (x) - k * 1.5707963267923333) - k * 2.563344151594519e-12;
    const double z = r * r;
    const double s1 = -0.16666654612881793, s2 = 0.008332160761521766, s3 = -0.00019515283190447318;
    const double c1 = -0.5, c2 = 0.04166664568297557, c3 = -0.0013887316254360454, c4 = 2.443315705834904e-05;
    const auto sinR = static_cast<float> (r + r * z * (s1 + z * (s2 + z * s3)));
    const auto cosR = static_cast<float> (1.0 + z * (c1 + z * (c2 + z * (c3 + z * c4))));
    // For example, k = 1 gives (cos r, -sin r).
    switch (kit::bitsOf (shifted) & 3u)
    {
        case 0: return { sinR, cosR };
        case 1: return { cosR, -sinR };
        case 2: return { -sinR, -cosR };
        default: return { -cosR, sinR };
    }
}

SinCos sseTailElement (float x)
{
    SinCos result = sseVectorLane (std::fabs (x));
    if (std::signbit (x))
        result.sine = -result.sine;
    return result;
}

SinCos avxVectorLane (float x)
{
    const float shifted = x * withBits (0x3EA2F983) + roundingShift;
    const double k = shifted - roundingShift;
    const double r = (static_cast<double> (x) - k * 3.1415926535846666) - k * 5.126688303189038e-12;
    const double halfPi = 1.5707963267948966;
    const auto sinR = static_cast<float> (avxPolynomial (r));
    // The cosine comes from the sine polynomial moved by half pi, and r's sign bit picks the
    // direction.
    const auto cosR = static_cast<float> (std::signbit (r) ? avxPolynomial (r + halfPi) : -avxPolynomial (r - halfPi));
    if ((kit::bitsOf (shifted) & 1u) != 0)
        return { -sinR, -cosR };
    return { sinR, cosR };
}

bool sseTakesSlowPath (float x)
{
    // Masking clears the sign, so NaN and infinity patterns compare above the limit.
    return static_cast<std::int32_t> (kit::bitsOf (x) & 0x7FFFFFFFu) > 0x461C4000;
}

bool avxTakesSlowPath (float x)
{
    return std::fabs (x) > 10000.0f;
}
} // namespace reference
