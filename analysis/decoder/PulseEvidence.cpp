#include "analysis/decoder/PulseEvidence.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace tarvo
{
bool PulseEvidence::isPresent (const NetworkTensor& activations, int shortestBeatInterval)
{
    const auto numFrames = activations.getNumRows();
    std::vector<float> beatOrDownbeat (numFrames);
    for (std::size_t frame = 0; frame < numFrames; ++frame)
    {
        // A frame without a usable activation shows nothing.
        const float value = activations.get (frame, 0) + activations.get (frame, 1);
        beatOrDownbeat[frame] = std::isfinite (value) ? value : 0.0f;
    }
    if (numFrames == 0)
        return false;

    // The middle value (the upper one of an even count).
    auto sorted = beatOrDownbeat;
    const auto middle = sorted.begin() + static_cast<std::ptrdiff_t> (numFrames / 2);
    std::nth_element (sorted.begin(), middle, sorted.end());
    const float level = *middle + beatMomentMargin;

    int moments = 0;
    std::size_t momentStart = 0;
    for (std::size_t frame = 0; frame < numFrames; ++frame)
    {
        if (! (beatOrDownbeat[frame] > level))
            continue;
        if (moments > 0 && frame - momentStart < static_cast<std::size_t> (shortestBeatInterval))
            continue;

        momentStart = frame;
        if (++moments >= minimumBeatMoments)
            return true;
    }
    return false;
}
} // namespace tarvo
