/*
 * Implements each element-wise operation as a plain scalar expression, with withFirstNan after
 * every arithmetic step to fix which NaN comes out. Comparisons are written so that a NaN operand
 * makes them false, which selects the replacement operand. absolute clears the sign bit directly
 * for floating types and saturates for integers.
 */
#include "primitives/reference/ExactOperations.h"

#include <cstring>
#include <limits>

namespace reference
{
namespace
{
/** x86 arithmetic: when both sources are NaN, the first one's NaN, quieted.
    Spelled out, since the compiler orders the sources of + and * as it likes. */
float withFirstNan (float first, float result)
{
    // Self-comparison fails only for NaN. A non-NaN first operand keeps the computed result, even
    // when the other operand was NaN.
    if (first == first)
        return result;
    std::uint32_t bits;
    std::memcpy (&bits, &first, sizeof bits);
    // Setting the top mantissa bit quiets a signalling NaN and leaves a quiet one as it is.
    bits |= 0x00400000u;
    std::memcpy (&first, &bits, sizeof bits);
    return first;
}
} // namespace

float thresholdBelow (float x, float level, float value)
{
    return level <= x ? x : value;
}

float thresholdAbove (float x, float level, float value)
{
    return x > level ? value : x;
}

float clampMinimum (float x, float level)
{
    return x < level ? x : level;
}

float clampMaximum (float x, float level)
{
    return x > level ? x : level;
}

float addConst (float c, float x)
{
    // Returning x keeps, for example, x = -0.0 as -0.0, where +0.0 + x would give +0.0.
    return c == 0.0f ? x : withFirstNan (c, c + x);
}

float mulConst (float c, float x)
{
    // The result is +0.0 even for a NaN or infinite x.
    if (c == 0.0f)
        return 0.0f;
    return c == 1.0f ? x : withFirstNan (c, c * x);
}

float add (float src, float x)
{
    return withFirstNan (src, src + x);
}

float subtract (float src, float x)
{
    // x is the first operand here, so its NaN wins.
    return withFirstNan (x, x - src);
}

float multiply (float src, float x)
{
    return withFirstNan (src, src * x);
}

float addProduct (float a, float b, float x)
{
    const float product = withFirstNan (a, a * b);
    return withFirstNan (product, product + x);
}

float absolute (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    bits &= 0x7FFFFFFFu;
    std::memcpy (&x, &bits, sizeof bits);
    return x;
}

double absolute (double x)
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    bits &= 0x7FFFFFFFFFFFFFFFull;
    std::memcpy (&x, &bits, sizeof bits);
    return x;
}

template <class Integer>
Integer saturating (Integer x)
{
    // The most negative value has no positive counterpart, so it maps to the maximum; for example,
    // -32768 gives 32767.
    if (x == std::numeric_limits<Integer>::min())
        return std::numeric_limits<Integer>::max();
    return static_cast<Integer> (x < 0 ? -x : x);
}

std::int16_t absolute (std::int16_t x)
{
    return saturating (x);
}

std::int32_t absolute (std::int32_t x)
{
    return saturating (x);
}

float maximum (float src, float x)
{
    return src > x ? src : x;
}

float minimum (float src, float x)
{
    return src < x ? src : x;
}
} // namespace reference
