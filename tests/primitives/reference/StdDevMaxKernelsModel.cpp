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
    double p1[2] = {}, p2[2] = {}, r1[2] = {}, r2[2] = {};
    std::size_t i = 0;
    if ((srcAddress & 8) != 0)
    {
        p1[0] = x[0];
        r1[0] = x[0] * x[0];
        i = 1;
    }
    for (; n - i >= 8; i += 8)
        for (int lane = 0; lane < 2; ++lane)
        {
            const double a = x[i + lane], b = x[i + 2 + lane], c = x[i + 4 + lane], d = x[i + 6 + lane];
            p1[lane] = (p1[lane] + a) + c;
            p2[lane] = (p2[lane] + b) + d;
            r1[lane] += a * a + b * b;
            r2[lane] += c * c + d * d;
        }
    if (n - i >= 4)
    {
        for (int lane = 0; lane < 2; ++lane)
        {
            p1[lane] += x[i + lane];
            p2[lane] += x[i + 2 + lane];
            r1[lane] += x[i + lane] * x[i + lane];
            r2[lane] += x[i + 2 + lane] * x[i + 2 + lane];
        }
        i += 4;
    }
    if (n - i >= 2)
    {
        for (int lane = 0; lane < 2; ++lane)
        {
            p1[lane] += x[i + lane];
            r1[lane] += x[i + lane] * x[i + lane];
        }
        i += 2;
    }
    if (n - i == 1)
    {
        p1[0] += x[i];
        r1[0] += x[i] * x[i];
    }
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
    double numerator = static_cast<double> (squares) * n - static_cast<double> (sum) * static_cast<double> (sum);
    if (! (0.0 <= numerator))
        numerator = 0.0;
    const std::uint64_t biased = static_cast<std::uint64_t> (std::clamp (1023ll - s, 0ll, 2047ll));
    double factor;
    const std::uint64_t bits = biased << 52;
    std::memcpy (&factor, &bits, sizeof factor);
    double scaled = std::sqrt (numerator / (n * static_cast<double> (x.size() - 1))) * factor;
    if (! (scaled <= 2147483647.0))
        scaled = 2147483647.0;
    return _mm_cvtsd_si32 (_mm_set_sd (scaled));
}
} // namespace reference
