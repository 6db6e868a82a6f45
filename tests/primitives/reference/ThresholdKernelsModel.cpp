/*
 * Gives one-element reference results for the threshold, clamp and magnitude kernels. Comparisons
 * keep a fixed operand order, because with NaN or equal signed zeros a swap changes which value
 * comes out. The bit helpers let the floating models or results together and move sign bits. The
 * complex models compare squared magnitudes. clampMagnitude also reproduces the
 * estimate-and-refine scaling and the wider fallback used where products leave the normal range.
 */
#include "primitives/reference/ThresholdKernelsModel.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace reference
{
namespace
{
template <class Bits, class T>
Bits bitsOf (T x)
{
    Bits bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

template <class T, class Bits>
T withBits (Bits bits)
{
    T x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

template <class T, class Bits>
T belowAboveFloating (T x, T levelBelow, T valueBelow, T levelAbove, T valueAbove)
{
    // A NaN x fails the first test and passes the second, so it yields valueBelow.
    const bool keepLow = levelBelow <= x;
    const bool keepHigh = ! (levelAbove < x);
    Bits result = 0;
    if (! keepLow)
        result |= bitsOf<Bits> (valueBelow);
    if (! keepHigh)
        result |= bitsOf<Bits> (valueAbove);
    // If levelBelow exceeds levelAbove, an x can fail both tests, and then both values are or-ed.
    // The integer model does the same.
    if (keepLow && keepHigh)
        result |= bitsOf<Bits> (x);
    return withBits<T> (result);
}

template <class T>
T belowAboveInteger (T x, T levelBelow, T valueBelow, T levelAbove, T valueAbove)
{
    const bool below = levelBelow > x;
    const bool above = x > levelAbove;
    T result = 0;
    if (below)
        result = static_cast<T> (result | valueBelow);
    if (above)
        result = static_cast<T> (result | valueAbove);
    if (! below && ! above)
        result = x;
    return result;
}
template <class T>
T aboveAbsAny (T x, T level, T negatedLevel)
{
    // x = 5, level 3 gives 3; x = -5 gives -3. A NaN x becomes level.
    const T atMost = x < level ? x : level;
    return atMost > negatedLevel ? atMost : negatedLevel;
}

template <class T, class Bits>
T belowAbsFloating (T x, T level)
{
    // Clearing the sign bit gives |x|. A NaN magnitude takes level. Example: x = -0.5, level 1
    // gives -1.
    const Bits signBit = Bits (1) << (8 * sizeof (Bits) - 1);
    const T magnitude = withBits<T> (bitsOf<Bits> (x) & ~signBit);
    const T larger = magnitude > level ? magnitude : level;
    return withBits<T> (bitsOf<Bits> (larger) | (bitsOf<Bits> (x) & signBit));
}

template <class T, class Unsigned>
T belowAbsInteger (T x, T level)
{
    // Negating in the unsigned type wraps the most negative level to itself instead of
    // overflowing.
    const auto negatedLevel = static_cast<T> (Unsigned (0) - static_cast<Unsigned> (level));
    if (x < 0)
        return negatedLevel < x ? negatedLevel : x;
    // Zero counts as non-negative, so level 3 maps 0 to 3 and -1 to -3.
    return level > x ? level : x;
}
template <class T>
ComplexValue<T> thresholdComplexFloating (ComplexValue<T> x, T level, ComplexValue<T> value, bool below)
{
    const T m = x.re * x.re + x.im * x.im;
    const T squared = level * level;
    // A NaN m is never replaced below, but is always replaced above.
    const bool replaced = below ? m < squared : ! (m <= squared);
    return replaced ? value : x;
}
} // namespace

std::int16_t clampInt16 (std::int16_t x, std::int16_t level, bool above)
{
    if (above)
        return x < level ? x : level;
    return x > level ? x : level;
}

// A NaN x gives x under levelFirst and level otherwise. Equal operands, such as +0 and -0, give x
// and level respectively.
double clampDouble (double x, double level, bool above, bool levelFirst)
{
    if (levelFirst)
    {
        if (above)
            return level < x ? level : x;
        return level > x ? level : x;
    }
    if (above)
        return x < level ? x : level;
    return x > level ? x : level;
}

std::int32_t clampInt32 (std::int32_t x, std::int32_t level, bool above)
{
    if (above)
        return x > level ? level : x;
    return x < level ? level : x;
}

// A NaN x gets value below and is kept above.
double thresholdDouble (double x, double level, double value, bool below)
{
    if (below)
        return level <= x ? x : value;
    return level < x ? value : x;
}

std::int16_t thresholdInt16 (std::int16_t x, std::int16_t level, std::int16_t value, bool below)
{
    if (below)
        return x < level ? value : x;
    return x > level ? value : x;
}

float belowAbove (float x, float levelBelow, float valueBelow, float levelAbove, float valueAbove)
{
    return belowAboveFloating<float, std::uint32_t> (x, levelBelow, valueBelow, levelAbove, valueAbove);
}

double belowAbove (double x, double levelBelow, double valueBelow, double levelAbove, double valueAbove)
{
    return belowAboveFloating<double, std::uint64_t> (x, levelBelow, valueBelow, levelAbove, valueAbove);
}

std::int16_t belowAbove (std::int16_t x, std::int16_t levelBelow, std::int16_t valueBelow, std::int16_t levelAbove, std::int16_t valueAbove)
{
    return belowAboveInteger (x, levelBelow, valueBelow, levelAbove, valueAbove);
}

std::int32_t belowAbove (std::int32_t x, std::int32_t levelBelow, std::int32_t valueBelow, std::int32_t levelAbove, std::int32_t valueAbove)
{
    return belowAboveInteger (x, levelBelow, valueBelow, levelAbove, valueAbove);
}

float aboveAbs (float x, float level)
{
    return aboveAbsAny (x, level, 0.0f - level);
}

double aboveAbs (double x, double level)
{
    return aboveAbsAny (x, level, 0.0 - level);
}

std::int16_t aboveAbs (std::int16_t x, std::int16_t level)
{
    return aboveAbsAny (x, level, static_cast<std::int16_t> (std::uint16_t (0) - static_cast<std::uint16_t> (level)));
}

std::int32_t aboveAbs (std::int32_t x, std::int32_t level)
{
    return aboveAbsAny (x, level, static_cast<std::int32_t> (0u - static_cast<std::uint32_t> (level)));
}

float belowAbs (float x, float level)
{
    return belowAbsFloating<float, std::uint32_t> (x, level);
}

double belowAbs (double x, double level)
{
    return belowAbsFloating<double, std::uint64_t> (x, level);
}

std::int16_t belowAbs (std::int16_t x, std::int16_t level)
{
    return belowAbsInteger<std::int16_t, std::uint16_t> (x, level);
}

std::int32_t belowAbs (std::int32_t x, std::int32_t level)
{
    return belowAbsInteger<std::int32_t, std::uint32_t> (x, level);
}

ComplexValue<float> clampMagnitude (ComplexValue<float> x, float level, bool above)
{
    // Example: below, x = (3, 4), level 10. Then m = 25 and squared = 100, so it is flagged, and
    // the factor approximates 10 / 5 = 2, giving about (6, 8). A NaN m is flagged only below.
    const float m = x.re * x.re + x.im * x.im;
    const float squared = level * level;
    const bool flagged = above ? squared < m : ! (squared <= m);
    if (! flagged)
        return x;
    // A zero vector cannot be scaled, so (0, 0) with level 2 becomes (2, 0).
    if (! above && m == 0.0f)
        return { x.re + level, x.im };
    // r is the hardware estimate, and one Newton step times the level gives factor ≈ level / sqrt
    // (m).
    const float r = _mm_cvtss_f32 (_mm_rsqrt_ps (_mm_set1_ps (m)));
    const float product = r * (level * 0.5f);
    const float factor = product * (3.0f - (m * r) * r);
    // Finite inputs take the double path when the estimate is unusable. Infinite or NaN components
    // keep the product.
    const bool outOfRange = m < FLT_MIN || m > FLT_MAX || (level != 0.0f && std::fabs (product) < FLT_MIN) || std::fabs (factor) > FLT_MAX;
    if (outOfRange && std::isfinite (x.re) && std::isfinite (x.im))
    {
        const double re = x.re, im = x.im;
        const double inDouble = static_cast<double> (level) / std::sqrt (re * re + im * im);
        return { static_cast<float> (re * inDouble), static_cast<float> (im * inDouble) };
    }
    return { x.re * factor, x.im * factor };
}

ComplexValue<double> clampMagnitude (ComplexValue<double> x, double level, bool above, bool lastSingle)
{
    const double m = x.re * x.re + x.im * x.im;
    const double squared = level * level;
    bool flagged;
    // lastSingle reverses the operand order, which matters only for a NaN m. With lastSingle it is
    // flagged above and not below; without it, the reverse.
    if (lastSingle)
        flagged = above ? ! (m <= squared) : m < squared;
    else
        flagged = above ? squared < m : ! (squared <= m);
    if (! flagged)
        return x;
    // Unlike the float model, the real part is set to the level, not added to it.
    if (! above && m == 0.0)
        return { level, x.im };
    const auto outsideNormalRange = [] (double v) { return v < DBL_MIN || v > DBL_MAX; };
    if (level != 0.0 && (outsideNormalRange (m) || outsideNormalRange (squared) || outsideNormalRange (squared / m))
        && std::isfinite (x.re) && std::isfinite (x.im))
    {
        int valueExponent, levelExponent;
        // Example: x = (2^700, 0), level 1. Here e = 701 and re scales to 0.5, and frexp (1) gives
        // 0.5 with exponent 1, so ratio = 1. The result is ldexp (0.5, 701 + 1 - 701) = 1.
        std::frexp (std::fmax (std::fabs (x.re), std::fabs (x.im)), &valueExponent);
        const double re = std::ldexp (x.re, -valueExponent), im = std::ldexp (x.im, -valueExponent);
        const double ratio = std::frexp (std::fabs (level), &levelExponent) / std::sqrt (re * re + im * im);
        const auto component = [&] (double c) {
            int exponent;
            const double fraction = std::frexp (c, &exponent);
            return std::ldexp (fraction * ratio, exponent + levelExponent - valueExponent);
        };
        return { component (x.re), component (x.im) };
    }
    const double ratio = std::sqrt (squared / m);
    return { x.re * ratio, x.im * ratio };
}

ComplexValue<std::int16_t> clampMagnitude (ComplexValue<std::int16_t> x, std::int16_t level, bool above)
{
    // The 64-bit products are exact, so equal magnitudes are never flagged.
    const std::int64_t m = std::int64_t (x.re) * x.re + std::int64_t (x.im) * x.im;
    const std::int64_t squared = std::int64_t (level) * level;
    const bool flagged = above ? m > squared : m < squared;
    if (! flagged)
        return x;
    if (! above && m == 0)
        return { level, 0 };
    const double ratio = std::sqrt (static_cast<double> (squared) / static_cast<double> (m));
    const double bias = withBits<double> (above ? std::uint64_t (0x3DAB7CDFD9D7BDBB) : std::uint64_t (0x3FEFFFFFFFFA4190));
    const auto component = [&] (std::int16_t c) {
        // Each magnitude is capped at 32767 before its sign returns, so a component always fits in
        // int16.
        auto v = static_cast<std::int64_t> (std::trunc (std::fabs (static_cast<double> (c)) * ratio + bias));
        if (v > 32767)
            v = 32767;
        return static_cast<std::int16_t> (c < 0 ? -v : v);
    };
    return { component (x.re), component (x.im) };
}

ComplexValue<std::int16_t> thresholdComplex (ComplexValue<std::int16_t> x, std::int16_t level, ComplexValue<std::int16_t> value, bool below)
{
    const std::int64_t m = std::int64_t (x.re) * x.re + std::int64_t (x.im) * x.im;
    const std::int64_t squared = std::int64_t (level) * level;
    return (below ? m < squared : m > squared) ? value : x;
}

ComplexValue<float> thresholdComplex (ComplexValue<float> x, float level, ComplexValue<float> value, bool below)
{
    return thresholdComplexFloating (x, level, value, below);
}

ComplexValue<double> thresholdComplex (ComplexValue<double> x, double level, ComplexValue<double> value, bool below)
{
    return thresholdComplexFloating (x, level, value, below);
}
} // namespace reference
