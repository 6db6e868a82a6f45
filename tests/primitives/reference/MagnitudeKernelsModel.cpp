#include "primitives/reference/MagnitudeKernelsModel.h"

#include <xmmintrin.h>

#include <cfloat>
#include <cmath>

namespace reference
{
namespace
{
/** floor (sqrt (x)) for x below 2^62. */
std::uint64_t integerSquareRoot (std::uint64_t x)
{
    auto root = static_cast<std::uint64_t> (std::sqrt (static_cast<double> (x)));
    while (root * root > x)
        --root;
    while ((root + 1) * (root + 1) <= x)
        ++root;
    return root;
}
} // namespace

std::int16_t int16ScaledMagnitude (int re, int im, int scaleFactor)
{
    // From -15 down every non-zero value saturates (sqrt (s) 2^15 >= 32768),
    // from 17 up every value rounds to 0 (sqrt (s) <= 2^15.5): the ends stand
    // for what lies beyond, and keep the integers below in range.
    scaleFactor = scaleFactor < -15 ? -15 : scaleFactor > 17 ? 17 : scaleFactor;
    const std::uint64_t s = static_cast<std::uint64_t> (static_cast<std::int64_t> (re) * re + static_cast<std::int64_t> (im) * im);
    // The magnitude is sqrt (scaled) / 2^shift; its nearest integer q satisfies
    // (2q - 1)^2 4^shift <= 4 scaled <= (2q + 1)^2 4^shift.
    const std::uint64_t scaled = scaleFactor < 0 ? s << (-2 * scaleFactor) : s;
    const int shift = scaleFactor > 0 ? scaleFactor : 0;
    std::uint64_t q = integerSquareRoot (scaled) >> shift;
    const std::uint64_t midpointSquared = (2 * q + 1) * (2 * q + 1) << (2 * shift);
    if (4 * scaled > midpointSquared || (4 * scaled == midpointSquared && q % 2 == 1))
        ++q;
    return static_cast<std::int16_t> (q > 32767 ? 32767 : q);
}

std::int32_t int32ScaledMagnitude (std::int32_t re, std::int32_t im, int scaleFactor)
{
    const double x = re, y = im;
    const double xx = x * x;
    const double yy = y * y;
    double v = std::sqrt (xx + yy);
    // ldexp scales exactly; beyond +-2000 nothing changes any more.
    v = std::ldexp (v, scaleFactor > 2000 ? -2000 : scaleFactor < -2000 ? 2000 : -scaleFactor);
    if (scaleFactor <= 0 && v > 2147483647.0)
        v = 2147483647.0;
    return static_cast<std::int32_t> (std::nearbyint (v));
}

float newtonEstimate (float s)
{
    const float y = _mm_cvtss_f32 (_mm_rsqrt_ss (_mm_set_ss (s)));
    const float t = s * y;
    const float u = y * t;
    const float step = (3.0f - u) * 0.5f;
    return t * step;
}

float int16ToFloatMagnitude (int re, int im)
{
    const std::int64_t s = static_cast<std::int64_t> (re) * re + static_cast<std::int64_t> (im) * im;
    return s == 0 ? 0.0f : newtonEstimate (static_cast<float> (s));
}

float splitFloatMagnitude (float re, float im)
{
    const float reSquared = re * re;
    const float imSquared = im * im;
    const float s = reSquared + imSquared;
    if (s >= FLT_MIN && s < INFINITY)
        return newtonEstimate (s);
    return std::sqrt (s);
}

double doubleMagnitude (double re, double im)
{
    const double reSquared = re * re;
    const double imSquared = im * im;
    return std::sqrt (reSquared + imSquared);
}
} // namespace reference
