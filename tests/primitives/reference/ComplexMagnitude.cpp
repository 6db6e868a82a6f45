/*
 * Models the complex-magnitude kernel. Each element's squared magnitude goes either through a
 * refined reciprocal-square-root estimate or through an exact root. The choice is made element by
 * element until dst reaches a 16-byte boundary, then once for each group of eight.
 */
#include "primitives/reference/ComplexMagnitude.h"

#include "primitives/kit/Arrays.h"

#include <xmmintrin.h>

#include <cfloat>
#include <cmath>

namespace reference
{
namespace
{
float squared (float re, float im)
{
    const float reSquared = re * re;
    const float imSquared = im * im;
    return reSquared + imSquared;
}

bool ordinary (float r)
{
    return r > FLT_MIN && r < INFINITY;
}
} // namespace

float magnitudeFromEstimate (float r)
{
    const float y = _mm_cvtss_f32 (_mm_rsqrt_ss (_mm_set_ss (r)));
    const float t = r * y;
    const float u = y * t;
    // v (u - 3) equals r y (3 - r y y) / 2, one Newton step from the estimate towards the root of
    // r.
    const float v = t * -0.5f;
    return v * (u - 3.0f);
}

float exactMagnitude (float re, float im)
{
    const float r = squared (re, im);
    // Only a square that underflowed or overflowed from finite parts is redone in double; an
    // infinite or NaN part keeps the float root.
    if ((r < FLT_MIN || r == INFINITY) && std::isfinite (re) && std::isfinite (im))
        return static_cast<float> (std::sqrt (static_cast<double> (re) * re + static_cast<double> (im) * im));
    return std::sqrt (r);
}

std::vector<float> complexMagnitude (const float* src, std::uintptr_t dstAddress, int n)
{
    std::vector<float> out (static_cast<std::size_t> (n));
    const auto re = [&] (int k) { return kit::get (src, 2 * k); };
    const auto im = [&] (int k) { return kit::get (src, 2 * k + 1); };

    int head = n;
    if (dstAddress % 4 == 0)
        head = std::min (n, static_cast<int> ((16 - dstAddress % 16) % 16 / 4));
    for (int k = 0; k < head; ++k)
    {
        const float r = squared (re (k), im (k));
        out[static_cast<std::size_t> (k)] = r >= FLT_MIN && r < INFINITY ? magnitudeFromEstimate (r) : exactMagnitude (re (k), im (k));
    }

    for (int first = head; first < n; first += 8)
    {
        const int last = std::min (n, first + 8);
        bool allOrdinary = true;
        for (int k = first; k < last; ++k)
            allOrdinary = allOrdinary && ordinary (squared (re (k), im (k)));
        for (int k = first; k < last; ++k)
            out[static_cast<std::size_t> (k)] = allOrdinary ? magnitudeFromEstimate (squared (re (k), im (k))) : exactMagnitude (re (k), im (k));
    }
    return out;
}
} // namespace reference
