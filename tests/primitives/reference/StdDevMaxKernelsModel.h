#pragma once

#include <cstdint>
#include <vector>

// Scalar models of the standard deviation kernels (primitives/StdDevMaxKernels.h),
// written from their stated arithmetic.
namespace reference
{
/** The 64-bit float kernel's result for values read from srcAddress: the
    same two pairs of two-lane sums of the distances from x[0], in the same
    order, then sqrt (max (Q n - S^2, 0) / (n (n - 1))). */
double stdDevFloat64 (const std::vector<double>& x, std::uintptr_t srcAddress);

/** The 16-bit kernel's result from the exact sum and sum of squares: n Q - S^2
    exact, rounded to double, the rest of the formula in double, times 2^-s
    built in the exponent field, capped at 2147483647 (NaN too), converted in
    the current rounding mode. */
std::int32_t stdDevInt16ToInt32Scaled (const std::vector<std::int16_t>& x, int s);
} // namespace reference
