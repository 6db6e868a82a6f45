/*
 * Reproduces two standard deviation kernels in scalar code. The 64-bit float model keeps the
 * kernel's two-lane accumulators and addition order over distances from x[0]. The 16-bit model
 * forms exact integer sums and rounds only at the end.
 */
#include "primitives/reference/StdDevMaxKernelsModel.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace reference
{
double stdDevFloat64 (const std::vector<double>& x, std::uintptr_t srcAddress)
{
    const std::size_t n = x.size();
    const auto term = [&] (std::size_t i) { return x[i] - x[0]; };
    double p1[2] = {}, p2[2] = {}, r1[2] = {}, r2[2] = {};
    std::size_t i = 0;
    // An address 8 bytes past a 16-byte boundary has its first term peeled into lane 0. That term
    // is x[0] - x[0], which is 0 unless x[0] is infinite or NaN.
    if ((srcAddress & 8) != 0)
    {
        p1[0] = term (0);
        r1[0] = term (0) * term (0);
        i = 1;
    }
    // In each block of eight, lane l reads i+l, i+2+l, i+4+l and i+6+l. p1 takes the first and
    // third, p2 the second and fourth. r1 adds the first two squares as one sum, r2 the last two.
    for (; n - i >= 8; i += 8)
        for (int lane = 0; lane < 2; ++lane)
        {
            const double a = term (i + lane), b = term (i + 2 + lane), c = term (i + 4 + lane), d = term (i + 6 + lane);
            p1[lane] = (p1[lane] + a) + c;
            p2[lane] = (p2[lane] + b) + d;
            r1[lane] += a * a + b * b;
            r2[lane] += c * c + d * d;
        }
    if (n - i >= 4)
    {
        for (int lane = 0; lane < 2; ++lane)
        {
            p1[lane] += term (i + lane);
            p2[lane] += term (i + 2 + lane);
            r1[lane] += term (i + lane) * term (i + lane);
            r2[lane] += term (i + 2 + lane) * term (i + 2 + lane);
        }
        i += 4;
    }
    if (n - i >= 2)
    {
        for (int lane = 0; lane < 2; ++lane)
        {
            p1[lane] += term (i + lane);
            r1[lane] += term (i + lane) * term (i + lane);
        }
        i += 2;
    }
    if (n - i == 1)
    {
        p1[0] += term (i);
        r1[0] += term (i) * term (i);
    }
    // Example, aligned, x = {1, 2, 4}: the terms 0 and 1 go in as a pair and 3 as a single, so s =
    // 4, q = 10, and sqrt ((30 - 16) / 6) ≈ 1.5275.
    const double s = (p1[0] + p2[0]) + (p1[1] + p2[1]);
    const double q = (r1[0] + r2[0]) + (r1[1] + r2[1]);
    const double numerator = q * static_cast<double> (n) - s * s;
    const double clamped = std::isnan (numerator) ? numerator : std::max (numerator, 0.0);
    return std::sqrt (clamped / (static_cast<double> (n) * static_cast<double> (n - 1)));
}

std::int32_t stdDevInt16ToInt32Scaled (const std::vector<std::int16_t>& x, int s)
{
    std::int64_t sum = 0, squares = 0;
    for (const std::int16_t value : x)
    {
        sum += value;
        squares += std::int64_t { value } * value;
    }
    const auto n = static_cast<double> (x.size());
    // n Q - S^2 is exact in 128 bits and rounded to double once.
    const __int128 exactNumerator = static_cast<__int128> (squares) * static_cast<__int128> (x.size()) - static_cast<__int128> (sum) * sum;
    const auto numerator = static_cast<double> (exactNumerator);
    // 1023 - s is the biased exponent of 2^-s, so s = 3 gives 0.125. s >= 1023 empties the field
    // (factor 0), and s <= -1024 fills it (infinity).
    const std::uint64_t biased = static_cast<std::uint64_t> (std::clamp (1023ll - s, 0ll, 2047ll));
    double factor;
    const std::uint64_t bits = biased << 52;
    std::memcpy (&factor, &bits, sizeof factor);
    double scaled = std::sqrt (numerator / (n * static_cast<double> (x.size() - 1))) * factor;
    // The negated test also caps NaN, such as n = 1 giving 0 / 0.
    if (! (scaled <= 2147483647.0))
        scaled = 2147483647.0;
    return _mm_cvtsd_si32 (_mm_set_sd (scaled));
}
} // namespace reference
