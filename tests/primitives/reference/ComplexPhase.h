#pragma once

#include <optional>
#include <vector>

namespace reference
{
/** The complex phase of n interleaved values as the vector arithmetic gives
    it, with the processor's reciprocal estimate asked at run time: groups of
    four from index 0 (the last one padded with (1, 1)); a group holding a real
    part of 1.0e36 or more, or NaN, divides for the quotient. Empty for the
    values the arithmetic does not decide: a zero, subnormal, infinite or NaN
    real part, an infinite or NaN imaginary part, a quotient beyond the float range. */
std::vector<std::optional<float>> complexPhase (const float* src, int n);
} // namespace reference
