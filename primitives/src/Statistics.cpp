// What the mean and the standard deviation do with their sums, the same in
// every variant.

#include "primitives/Statistics.h"

#include <emmintrin.h>

#include <cmath>

float primMeanFromSum (double sum, int n)
{
    const auto rounded = static_cast<float> (sum);
    // A finite sum beyond the float range would round to infinity although the
    // mean is finite (four elements of 3e38): divide the double sum instead.
    if (std::isinf (rounded) && std::isfinite (sum))
        return static_cast<float> (sum / static_cast<double> (n));
    return static_cast<float> (static_cast<double> (rounded) / static_cast<double> (n));
}

float primDeviationFromSums (PrimSums sums, int n)
{
    const auto count = static_cast<double> (n);
    const double numerator = count * sums.squares - sums.sum * sums.sum;
    // Rounding can leave a numerator of 0 or below for equal values, and NaN or
    // infinite elements leave NaN: all of them give 0.
    if (! (numerator > 0.0))
        return 0.0f;
    const double variance = numerator / ((count - 1.0) * count);
    return static_cast<float> (_mm_cvtsd_f64 (_mm_sqrt_sd (_mm_setzero_pd(), _mm_set_sd (variance))));
}
