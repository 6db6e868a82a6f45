#pragma once

// Scalar models of the threshold kernels for integers, doubles and complex
// values (primitives/ThresholdKernels.h), one value at a time, written from
// the rules the kernels follow: IEEE comparisons with the operands in the
// stated order, signed integer comparisons.

#include <cstdint>

namespace reference
{
//==============================================================================
// Clamping to the level.

/** above: the smaller of x and level; below: the larger. */
std::int16_t clampInt16 (std::int16_t x, std::int16_t level, bool above);
/** above: x if x < level, else level; below: x if x > level, else level.
    levelFirst (the out-of-place kernel's last single step): above level if
    level < x, else x; below level if level > x, else x. */
double clampDouble (double x, double level, bool above, bool levelFirst);
/** above: level if x > level, else x; below: level if x < level, else x. */
std::int32_t clampInt32 (std::int32_t x, std::int32_t level, bool above);

//==============================================================================
// Thresholds with a replacement value.

/** below: x if level <= x, else value; above: value if level < x, else x. */
double thresholdDouble (double x, double level, double value, bool below);
/** below: value if x < level, else x; above: value if x > level, else x. */
std::int16_t thresholdInt16 (std::int16_t x, std::int16_t level, std::int16_t value, bool below);

//==============================================================================
// Below and above in one pass: the masked terms or-ed bit by bit.

/** keepLow = levelBelow <= x, keepHigh = not (levelAbove < x); valueBelow where
    not keepLow, or valueAbove where not keepHigh, or x where both keep. */
float belowAbove (float x, float levelBelow, float valueBelow, float levelAbove, float valueAbove);
double belowAbove (double x, double levelBelow, double valueBelow, double levelAbove, double valueAbove);
/** below = levelBelow > x, above = x > levelAbove; valueBelow where below, or
    valueAbove where above, or x where neither. */
std::int16_t belowAbove (std::int16_t x, std::int16_t levelBelow, std::int16_t valueBelow, std::int16_t levelAbove, std::int16_t valueAbove);
std::int32_t belowAbove (std::int32_t x, std::int32_t levelBelow, std::int32_t valueBelow, std::int32_t levelAbove, std::int32_t valueAbove);

//==============================================================================
// Clamping the absolute value of real data.

/** m = x if x < level, else level; then m if m > 0 - level, else 0 - level
    (floating point: 0 - level from +0; integers: wrapping). */
float aboveAbs (float x, float level);
double aboveAbs (double x, double level);
std::int16_t aboveAbs (std::int16_t x, std::int16_t level);
std::int32_t aboveAbs (std::int32_t x, std::int32_t level);
/** The larger of |x| and level (|x| if |x| > level), with x's sign bit. */
float belowAbs (float x, float level);
double belowAbs (double x, double level);
/** level >= 0: x < 0 gives the smaller of -level and x, any other x the larger
    of level and x (the 16-bit model for levels up to 32767). */
std::int16_t belowAbs (std::int16_t x, std::int16_t level);
std::int32_t belowAbs (std::int32_t x, std::int32_t level);

//==============================================================================
// Complex values (re, im), m = re * re + im * im in the element's precision.

template <class T>
struct ComplexValue
{
    T re, im;
};

/** Flagged where level * level < m (above) or not (level * level <= m) (below).
    A flagged value below with m == 0 gets the level added to its real part;
    any other flagged value is multiplied by f = p * (3 - (m * r) * r), with
    p = r * (level * 0.5) and r the processor's reciprocal-square-root estimate
    of m, asked at run time. Where m is not a normal float, p is below the
    smallest normal float (at a level other than 0) or f is infinite, a value
    with finite components is scaled in double instead: each component c
    becomes float (c * (level / sqrt (re * re + im * im))). */
ComplexValue<float> clampMagnitude (ComplexValue<float> x, float level, bool above);
/** As the float model in the pairs, scaled by sqrt (level * level / m), and
    below with m == 0 the real part set to the level. lastSingle: the condition
    of the last single value, not (m <= level * level) above, m < level * level below.
    Where m, level * level or their quotient is not a normal double (at a level
    other than 0), a value with finite components is scaled by exponents
    instead: with e the exponent of its larger component (frexp) and re, im
    scaled by 2^-e, each component c becomes
    ldexp (frexp (c) * (frexp (|level|) / sqrt (re * re + im * im)), e(c) + e(level) - e). */
ComplexValue<double> clampMagnitude (ComplexValue<double> x, double level, bool above, bool lastSingle);

/** m = re * re + im * im exact; flagged where m > level * level (above) or
    m < level * level (below). Below, m == 0 gives (level, 0); any other flagged
    value has each component c become trunc (|c| * sqrt (level * level / m) + bias),
    at most 32767, with c's sign; bias 1.25e-11 above, 0.9999999999582077 below
    (the doubles of bits 0x3DAB7CDFD9D7BDBB and 0x3FEFFFFFFFFA4190). */
ComplexValue<std::int16_t> clampMagnitude (ComplexValue<std::int16_t> x, std::int16_t level, bool above);

/** Complex thresholds with a replacement value: m compared with level * level,
    exactly for 16-bit values; below replaces where m < level * level, above
    where m > level * level (floating point: where not (m <= level * level)). */
ComplexValue<std::int16_t> thresholdComplex (ComplexValue<std::int16_t> x, std::int16_t level, ComplexValue<std::int16_t> value, bool below);
ComplexValue<float> thresholdComplex (ComplexValue<float> x, float level, ComplexValue<float> value, bool below);
ComplexValue<double> thresholdComplex (ComplexValue<double> x, double level, ComplexValue<double> value, bool below);
} // namespace reference
