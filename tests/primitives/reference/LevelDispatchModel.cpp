/*
 * Models the level-2/3 complex magnitude: single elements until the destination reaches a 16-byte
 * boundary, then groups of eight that make one choice between magnitudeFromEstimate and
 * exactMagnitude for the whole group.
 */
#include "primitives/reference/LevelDispatchModel.h"
#include "primitives/reference/ComplexMagnitude.h"

#include "primitives/kit/Arrays.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace reference
{
std::vector<float> complexMagnitudeLevel23 (const float* src, std::uintptr_t dstAddress, int n)
{
    std::vector<float> out (static_cast<std::size_t> (n));
    const auto re = [&] (int k) { return kit::get (src, 2 * k); };
    const auto im = [&] (int k) { return kit::get (src, 2 * k + 1); };
    const auto squared = [&] (int k) {
        const float reSquared = re (k) * re (k);
        const float imSquared = im (k) * im (k);
        return reSquared + imSquared;
    };

    int head = 0;
    // For dstAddress 0x1008, addresses 8 and 12 count, so head = 2; an address that is already on
    // the boundary, or is 0 to 3 past it, gives head 0.
    for (auto address = dstAddress; address % 16 >= 4 && head < n; address += 4)
        ++head;
    for (int k = 0; k < head; ++k)
    {
        const float r = squared (k);
        out[static_cast<std::size_t> (k)] = r >= FLT_MIN && r < INFINITY ? magnitudeFromEstimate (r) : exactMagnitude (re (k), im (k));
    }
    for (int first = head; first < n; first += 8)
    {
        const int last = std::min (n, first + 8);
        bool allOrdinary = true;
        for (int k = first; k < last; ++k)
            allOrdinary = allOrdinary && squared (k) > FLT_MIN && squared (k) < INFINITY;
        for (int k = first; k < last; ++k)
            out[static_cast<std::size_t> (k)] = allOrdinary ? magnitudeFromEstimate (squared (k)) : exactMagnitude (re (k), im (k));
    }
    return out;
}
} // namespace reference
