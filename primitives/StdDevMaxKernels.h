#pragma once

#include <cstdint>

//==============================================================================
// Standard deviation and maximum for 64-bit floats and 16-bit integers, beside
// the float statistics (Statistics.h, Extremum.h). Kernels: no pointer checks;
// a count below 1 reads and writes nothing. The Sse42 and Sse3 members are the
// same code, built for SSE3.

/** *out = the sample standard deviation sqrt ((Q n - S^2) / (n (n - 1))) of
    n >= 2 doubles, from the sum S and the sum of squares Q of their distances
    from the first element (so that a large mean cancels nothing), accumulated
    in two pairs of two-lane sums (the order fixes the result's last bits). A
    negative Q n - S^2 from rounding counts as 0; a NaN stays NaN. */
void primStdDevFloat64KernelSse42 (const double* src, int n, double* out);
void primStdDevFloat64KernelSse3 (const double* src, int n, double* out);

/** *out = round (sample standard deviation * 2^-scaleFactor) of n >= 2 16-bit
    integers, in the current rounding mode, saturated at 2147483647; the sum,
    the sum of squares and n Q - S^2 are exact. */
void primStdDevInt16ToInt32ScaledKernelSse42 (const std::int16_t* src, int n, std::int32_t* out, int scaleFactor);
void primStdDevInt16ToInt32ScaledKernelSse3 (const std::int16_t* src, int n, std::int32_t* out, int scaleFactor);

/** *out = the largest of n >= 1 doubles. A NaN's effect depends on where it
    stands; which zero a +0 and -0 tie gives is not fixed. */
void primMaxFloat64KernelSse42 (const double* src, std::int64_t n, double* out);
void primMaxFloat64KernelSse3 (const double* src, std::int64_t n, double* out);

/** *out = the largest of n >= 1 16-bit integers; reads nothing outside the array. */
void primMaxInt16KernelSse42 (const std::int16_t* src, std::int64_t n, std::int16_t* out);
void primMaxInt16KernelSse3 (const std::int16_t* src, std::int64_t n, std::int16_t* out);
