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
    if (n > 1)
        packed[1] = bins[n / 2].real();
    for (std::size_t k = 1; k < n / 2; ++k)
    {
        packed[2 * k] = bins[k].real();
        packed[2 * k + 1] = bins[k].imag();
    }
    return packed;
}

/** The complex DFT of z (size a power of two), in double precision by radix 2;
    sign -1 for e^(-2 pi i k n / N), +1 for e^(+...), unnormalised. */
inline std::vector<std::complex<double>> complexFft (std::vector<std::complex<double>> z, int sign)
{
    const std::size_t n = z.size();
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
            std::swap (z[i], z[j]);
    }

    const double twoPi = 2.0 * std::acos (-1.0);
    std::vector<std::complex<double>> roots (n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
        roots[k] = std::polar (1.0, sign * twoPi * static_cast<double> (k) / static_cast<double> (n));

    for (std::size_t length = 2; length <= n; length *= 2)
        for (std::size_t start = 0; start < n; start += length)
            for (std::size_t k = 0; k < length / 2; ++k)
            {
                // The product written out: std::complex's operator* also handles
                // infinities and NaNs, at many times the cost.
                const auto w = roots[k * (n / length)];
                const auto a = z[start + k];
                const auto v = z[start + k + length / 2];
                const std::complex<double> b { v.real() * w.real() - v.imag() * w.imag(),
                                               v.real() * w.imag() + v.imag() * w.real() };
                z[start + k] = a + b;
                z[start + k + length / 2] = a - b;
            }
    return z;
}

/** The complex DFT (inverse: with e^+) of interleaved values in double
    precision, interleaved, unnormalised. */
inline std::vector<double> interleavedFft (const std::vector<float>& interleaved, bool inverse)
{
    std::vector<std::complex<double>> z (interleaved.size() / 2);
    for (std::size_t i = 0; i < z.size(); ++i)
        z[i] = { interleaved[2 * i], interleaved[2 * i + 1] };
    const auto bins = complexFft (z, inverse ? +1 : -1);
    std::vector<double> out (interleaved.size());
    for (std::size_t i = 0; i < bins.size(); ++i)
    {
        out[2 * i] = bins[i].real();
        out[2 * i + 1] = bins[i].imag();
    }
    return out;
}

/** packedDft by the double-precision FFT, for sizes where the direct sum is too
    slow: the n/2-point FFT of z[i] = x[2i] + i x[2i+1], then X[k] = E + W^k O
    with E, O the spectra of the even and odd samples (W = e^(-2 pi i / n)). */
inline std::vector<double> packedFft (const std::vector<float>& x)
{
    const auto n = x.size();
    if (n == 1)
        return { x[0] };
    const std::size_t half = n / 2;
    std::vector<std::complex<double>> z (half);
    for (std::size_t i = 0; i < half; ++i)
        z[i] = { x[2 * i], x[2 * i + 1] };
    const auto bins = complexFft (z, -1);

    const double twoPi = 2.0 * std::acos (-1.0);
    std::vector<double> packed (n, 0.0);
    packed[0] = bins[0].real() + bins[0].imag();
    packed[1] = bins[0].real() - bins[0].imag();
    for (std::size_t k = 1; k < half; ++k)
    {
        const auto mirror = std::conj (bins[half - k]);
        const auto even = (bins[k] + mirror) * 0.5;
        const auto odd = (bins[k] - mirror) * std::complex<double> (0.0, -0.5);
        const auto value = even + std::polar (1.0, -twoPi * static_cast<double> (k) / static_cast<double> (n)) * odd;
        packed[2 * k] = value.real();
        packed[2 * k + 1] = value.imag();
    }
    return packed;
}

/** The unnormalised inverse of a packed spectrum (N times the signal), in double
    precision: E and O of the even and odd samples from X[k] and conj (X[n/2 - k]),
    the n/2-point inverse FFT of E + i O, twice its parts interleaved. */
inline std::vector<double> packedInverseFft (const std::vector<float>& packed)
{
    const auto n = packed.size();
    if (n == 1)
        return { packed[0] };
    const std::size_t half = n / 2;
    const auto bin = [&] (std::size_t k) -> std::complex<double> {
        if (k == 0)
            return packed[0];
        if (k == half)
            return packed[1];
        return { packed[2 * k], packed[2 * k + 1] };
    };
    const double twoPi = 2.0 * std::acos (-1.0);
    std::vector<std::complex<double>> z (half);
    for (std::size_t k = 0; k < half; ++k)
    {
        const auto mirror = std::conj (bin (half - k));
        const auto even = (bin (k) + mirror) * 0.5;
        const auto odd = (bin (k) - mirror) * 0.5 * std::polar (1.0, twoPi * static_cast<double> (k) / static_cast<double> (n));
        z[k] = even + std::complex<double> (0.0, 1.0) * odd;
    }
    const auto signal = complexFft (z, +1);
    std::vector<double> real (n);
    for (std::size_t i = 0; i < half; ++i)
    {
        real[2 * i] = 2.0 * signal[i].real();
        real[2 * i + 1] = 2.0 * signal[i].imag();
    }
    return real;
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
