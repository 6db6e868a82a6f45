/*
 * Models the complex-phase kernel. Each angle comes from a rational polynomial in |im| / |re| or
 * its reciprocal, whichever is at most 1, and is then reflected by quadrant. Reciprocals come from
 * the processor estimate refined once, and each group of four decides together whether its
 * quotients are true divisions.
 */
#include "primitives/reference/ComplexPhase.h"

#include "primitives/kit/Arrays.h"

#include <xmmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstring>

namespace reference
{
namespace
{
float withBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

/** e (2 - v e) with e the processor's reciprocal estimate of v. */
float refinedReciprocal (float v)
{
    const float estimate = _mm_cvtss_f32 (_mm_rcp_ss (_mm_set_ss (v)));
    // This roughly doubles the estimate's correct bits, but the result need not be the correctly
    // rounded reciprocal.
    return estimate * (2.0f - v * estimate);
}

std::optional<float> phaseOf (float re, float im, bool groupDivides)
{
    const float a = std::fabs (re), b = std::fabs (im);
    if (a == 0.0f || a < FLT_MIN || ! std::isfinite (a) || ! std::isfinite (b))
        return std::nullopt;
    // A dividing group takes the correctly rounded b / a; otherwise b times the refined
    // reciprocal, which can differ in the last bits.
    const float q = groupDivides ? b / a : b * refinedReciprocal (a);
    if (q == INFINITY)
        return std::nullopt;

    const float p3 = withBits (0x3C0C443B), p2 = withBits (0x3E8F9E4B), p1 = withBits (0x3F8F63D4);
    const float q3 = withBits (0x3D48C6AB), q2 = withBits (0x3F10A5DF), q1 = withBits (0x3FBA0E7D);
    // A quotient above 1 is folded to its reciprocal so the polynomial only sees z in [0, 1]; the
    // angle is reflected back just below.
    const float z = q > 1.0f ? refinedReciprocal (q) : q;
    const float w = z * z;
    const float numerator = ((p3 * w + p2) * w + p1) * w + 1.0f;
    const float denominator = ((q3 * w + q2) * w + q1) * w + 1.0f;
    float angle = z * numerator * refinedReciprocal (denominator);
    if (q > 1.0f)
        angle = withBits (0x3FC90FDB) - angle;
    if (re < 0.0f)
        angle = withBits (0x40490FDB) - angle;
    // The sign of im, a negative zero included, sets the sign of the result.
    return std::copysign (angle, im);
}
} // namespace

std::vector<std::optional<float>> complexPhase (const float* src, int n)
{
    std::vector<std::optional<float>> phases;
    for (int first = 0; first < n; first += 4)
    {
        const int last = std::min (n, first + 4);
        bool divides = false;
        for (int k = first; k < last; ++k)
        {
            const float re = kit::get (src, 2 * k);
            // One qualifying real part anywhere in the group makes all its lanes divide.
            divides = divides || std::isnan (re) || std::fabs (re) >= withBits (0x7B4097CE);
        }
        for (int k = first; k < last; ++k)
            phases.push_back (phaseOf (kit::get (src, 2 * k), kit::get (src, 2 * k + 1), divides));
    }
    return phases;
}
} // namespace reference
