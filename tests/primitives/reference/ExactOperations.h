#pragma once

#include <cstdint>

// Scalar models of the exact element-wise operations, one element at a time,
// from their definitions. x is the element of the written array, level and
// value (or c, or src) the other operands. Where both operands of an
// arithmetic step are NaN, the result is the NaN of the one written first
// (c + x, src * x, x - src, a * b + x), quieted, as x86 arithmetic gives it
// when that operand is its first source.
namespace reference
{
/** x replaced by value unless level <= x (so a NaN element or level is replaced). */
float thresholdBelow (float x, float level, float value);
/** x replaced by value where x > level (a NaN element stays). */
float thresholdAbove (float x, float level, float value);
/** minps (x, level) and maxps (x, level): the level where either is NaN. */
float clampMinimum (float x, float level);
float clampMaximum (float x, float level);

/** c + x; untouched when c == 0 of either sign. */
float addConst (float c, float x);
/** c * x; untouched when c == 1; +0.0 when c == 0 of either sign. */
float mulConst (float c, float x);
float add (float src, float x);      ///< src + x
float subtract (float src, float x); ///< x - src
float multiply (float src, float x); ///< src * x
/** The product rounded to float, then the sum. */
float addProduct (float a, float b, float x);

/** The sign bit cleared. */
float absolute (float x);
double absolute (double x);
/** |x|, saturating: the most negative value gives the most positive one. */
std::int16_t absolute (std::int16_t x);
std::int32_t absolute (std::int32_t x);

/** src where it compares greater (less) than x, else x. */
float maximum (float src, float x);
float minimum (float src, float x);
} // namespace reference
