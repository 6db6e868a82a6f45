/*
 * Reproduces the addition order of the float64 and complex float sum kernels, plus their scaled
 * int32 conversion. Loads go through memcpy, so src may lie at any address. Each sum fills the
 * same accumulators and folds them in a fixed order, because reordering floating point additions
 * changes the low bits.
 */
#include "primitives/reference/SumConversionModel.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace reference
{
namespace
{
double at (const double* src, std::int64_t i)
{
    double value;
    std::memcpy (&value, src + i, sizeof value);
    return value;
}

float floatAt (const float* src, std::int64_t i)
{
    float value;
    std::memcpy (&value, src + i, sizeof value);
    return value;
}

struct Lanes
{
    double lane[2] = { 0.0, 0.0 };
    void addPair (const double* src, std::int64_t i)
    {
        lane[0] += at (src, i);
        lane[1] += at (src, i + 1);
    }
};
} // namespace

double sumFloat64 (const double* src, int n)
{
    Lanes a[4];
    std::int64_t i = 0, remaining = n;
    // Example: n = 11, 8 past a 16-byte boundary. src[0] goes to A0 lane 0, one block spreads 1..8
    // over A0..A3 in pairs, the fold runs, and the pair 9, 10 goes to A0.
    if (reinterpret_cast<std::uintptr_t> (src) % 16 == 8)
    {
        a[0].lane[0] = at (src, 0);
        i = 1;
        --remaining;
    }
    for (; remaining >= 8; remaining -= 8, i += 8)
        for (int k = 0; k < 4; ++k)
            a[k].addPair (src, i + 2 * k);
    // The fold must come before the tail, because the tail adds into A0 alone.
    for (int lane = 0; lane < 2; ++lane)
        a[0].lane[lane] = (a[0].lane[lane] + a[1].lane[lane]) + (a[2].lane[lane] + a[3].lane[lane]);
    for (; remaining >= 2; remaining -= 2, i += 2)
        a[0].addPair (src, i);
    if (remaining == 1)
        a[0].lane[0] += at (src, i);
    return a[0].lane[1] + a[0].lane[0];
}

ComplexSum sumComplex (const float* src, std::int64_t n)
{
    ComplexSum c[4] = {};
    const auto add = [&] (int accumulator, std::int64_t k) {
        c[accumulator].re += static_cast<double> (floatAt (src, 2 * k));
        c[accumulator].im += static_cast<double> (floatAt (src, 2 * k + 1));
    };
    std::int64_t k = 0;
    for (; n - k >= 4; k += 4)
        for (int j = 0; j < 4; ++j)
            add (j, k + j);
    // Accumulators 2 and 3 are folded only after a block. For n = 6, items 0..3 fill c0..c3, the
    // fold runs, then item 4 goes to c0 and item 5 to c1.
    if (n >= 4)
        for (int j = 0; j < 2; ++j)
        {
            c[j].re += c[j + 2].re;
            c[j].im += c[j + 2].im;
        }
    if (n - k >= 2)
    {
        add (0, k);
        add (1, k + 1);
        k += 2;
    }
    if (n - k == 1)
        add (0, k);
    return { c[0].re + c[1].re, c[0].im + c[1].im };
}

std::int32_t convertScaled (double x, int sf)
{
    // ldexp rounds x 2^-sf once; beyond +-3000 nothing changes any more (every
    // finite x gives 0 or saturates, 0 stays 0).
    const int exponent = sf > 3000 ? -3000 : sf < -3000 ? 3000 : -sf;
    const double y = std::ldexp (x, exponent);
    // NaN saturates to INT_MIN. nearbyint uses the current mode, so x = 5 with sf = 1 gives 2.5,
    // which becomes 2 under round-to-nearest-even.
    if (std::isnan (y) || y < -2147483648.0)
        return INT_MIN;
    if (y > 2147483647.0)
        return INT_MAX;
    return static_cast<std::int32_t> (std::nearbyint (y));
}
} // namespace reference
