#pragma once

#include <cstdint>

namespace reference
{
enum class Norm
{
    Inf, ///< max |v|, by the fold acc > v ? acc : v
    L1,  ///< sum of |v|
    L2,  ///< sum of v^2
};

/** A float norm by the stated lane scheme, over src1 (or src1 - src2 when
    src2 is not null), whose lanes follow src1's address. */
float floatNorm (Norm norm, const float* src1, const float* src2, std::uint32_t n);

/** The same for 64-bit floats. */
double doubleNorm (Norm norm, const double* src1, const double* src2, std::uint32_t n);

/** The exact 16-bit integer norms (the difference forms when src2 is not null):
    Inf and L2 exactly, L1 of one array modulo 2^32, L1 of a difference with its
    four wrapping partial sums as src1's address places them. */
std::int64_t int16Norm (Norm norm, const std::int16_t* src1, const std::int16_t* src2, std::uint32_t n);
} // namespace reference
