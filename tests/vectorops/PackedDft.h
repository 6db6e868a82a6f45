#pragma once

#include <cmath>
#include <vector>

// Reference spectra for the FFT tests, written from the definition
// X[k] = sum of x[n] e^(-2 pi i k n / N) in double precision.
namespace testing_fft
{
/** The double-precision DFT of x in the packed layout
    [X0, X(N/2), Re X1, Im X1, ..., Re X(N/2-1), Im X(N/2-1)]. */
inline std::vector<double> packedDft (const std::vector<float>& x)
{
    const auto n = x.size();
    const double twoPi = 2.0 * std::acos (-1.0);
    std::vector<double> packed (n, 0.0);
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        double re = 0.0;
        double im = 0.0;
        for (std::size_t j = 0; j < n; ++j)
        {
            const double angle = twoPi * static_cast<double> ((k * j) % n) / static_cast<double> (n);
            re += x[j] * std::cos (angle);
            im -= x[j] * std::sin (angle);
        }
        if (k == 0)
            packed[0] = re;
        else if (k == n / 2)
            packed[1] = re;
        else
        {
            packed[2 * k] = re;
            packed[2 * k + 1] = im;
        }
    }
    return packed;
}

/** sqrt (sum of (a - b)^2 / sum of b^2). */
template <typename A, typename B>
double relativeRmsError (const std::vector<A>& actual, const std::vector<B>& expected)
{
    double error = 0.0;
    double energy = 0.0;
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const double difference = static_cast<double> (actual[i]) - static_cast<double> (expected[i]);
        error += difference * difference;
        energy += static_cast<double> (expected[i]) * static_cast<double> (expected[i]);
    }
    return std::sqrt (error / energy);
}

/** Deterministic noise in [-1, 1). */
inline std::vector<float> noise (std::size_t n, unsigned seed)
{
    std::vector<float> x (n);
    unsigned state = seed * 2654435761u + 1u;
    for (auto& value : x)
    {
        state = state * 1664525u + 1013904223u;
        value = static_cast<float> (state >> 8) / static_cast<float> (1u << 23) - 1.0f;
    }
    return x;
}
} // namespace testing_fft
