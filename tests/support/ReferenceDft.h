#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

// Reference spectra for the FFT tests, written from the definition
// X[k] = sum of x[j] e^(-2 pi i k j / N) in double precision.
namespace testsupport
{
/** Bins 0 ... n/2 of the n-point DFT of x, zero-extended to n values. */
inline std::vector<std::complex<double>> dftBins (const std::vector<double>& x, std::size_t n)
{
    const double twoPi = 2.0 * std::acos (-1.0);
    std::vector<std::complex<double>> bins (n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k)
    {
        double re = 0.0;
        double im = 0.0;
        for (std::size_t j = 0; j < x.size(); ++j)
        {
            const double angle = twoPi * static_cast<double> ((k * j) % n) / static_cast<double> (n);
            re += x[j] * std::cos (angle);
            im -= x[j] * std::sin (angle);
        }
        bins[k] = { re, im };
    }
    return bins;
}

/** The DFT of x in the packed layout
    [X0, X(N/2), Re X1, Im X1, ..., Re X(N/2-1), Im X(N/2-1)]. */
inline std::vector<double> packedDft (const std::vector<float>& x)
{
    const auto n = x.size();
    const auto bins = dftBins (std::vector<double> (x.begin(), x.end()), n);
    std::vector<double> packed (n, 0.0);
    packed[0] = bins[0].real();
    packed[1] = bins[n / 2].real();
    for (std::size_t k = 1; k < n / 2; ++k)
    {
        packed[2 * k] = bins[k].real();
        packed[2 * k + 1] = bins[k].imag();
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
} // namespace testsupport
