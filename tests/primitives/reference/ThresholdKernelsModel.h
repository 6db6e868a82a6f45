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
} // namespace reference
