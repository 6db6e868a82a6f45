/*
 * Finds the extreme float by a linear scan; src[0] is read even when n is 0.
 */
#include "primitives/reference/Extremum.h"

#include "primitives/kit/Arrays.h"

namespace reference
{
Extreme extreme (const float* src, int n, bool greatest)
{
    Extreme best { kit::get (src, 0), 0 };
    for (int i = 1; i < n; ++i)
    {
        const float x = kit::get (src, i);
        // Strict comparison keeps the earliest of equal values; a NaN is never taken, and one held
        // at index 0 is never replaced.
        if (greatest ? x > best.value : x < best.value)
            best = { x, i };
    }
    return best;
}
} // namespace reference
