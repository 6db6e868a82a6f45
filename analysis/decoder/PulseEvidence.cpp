#include "analysis/decoder/PulseEvidence.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional> // std::greater
#include <vector>

namespace tarvo
{
namespace
{
/** Column 0 plus column 1 of every frame; a frame without a usable activation shows nothing. */
std::vector<float> beatOrDownbeat (const NetworkTensor& activations)
{
    std::vector<float> values (activations.getNumRows());
    for (std::size_t frame = 0; frame < values.size(); ++frame)
    {
        const float value = activations.get (frame, 0) + activations.get (frame, 1);
        values[frame] = std::isfinite (value) ? value : 0.0f;
    }
    return values;
}

/** The middle value (the upper one of an even count); the values must not be empty. */
float typicalLevelOf (std::vector<float> values)
{
    const auto middle = values.begin() + static_cast<std::ptrdiff_t> (values.size() / 2);
    std::nth_element (values.begin(), middle, values.end());
    return *middle;
}

/** The number of moments, up to minimumBeatMoments: each starts at a frame that counts and
    takes in the frames closer than shortestBeatInterval after it. */
template <class Counts>
int countMoments (const std::vector<float>& values, int shortestBeatInterval, Counts&& counts)
{
    int moments = 0;
    std::size_t momentStart = 0;
    for (std::size_t frame = 0; frame < values.size() && moments < PulseEvidence::minimumBeatMoments; ++frame)
    {
        if (! counts (values[frame]))
            continue;
        if (moments > 0 && frame - momentStart < static_cast<std::size_t> (shortestBeatInterval))
            continue;
        momentStart = frame;
        ++moments;
    }
    return moments;
}

/** The highest level that minimumBeatMoments moments reach. The moments that reach a level
    can only grow in number as the level falls, so a search over the stream's values finds it. */
float momentLevelOf (const std::vector<float>& values, int shortestBeatInterval)
{
    const auto reachedBy = [&] (float level)
    {
        return countMoments (values, shortestBeatInterval, [level] (float value) { return value >= level; })
               >= PulseEvidence::minimumBeatMoments;
    };

    auto levels = values;
    std::sort (levels.begin(), levels.end(), std::greater<float>());
    levels.erase (std::unique (levels.begin(), levels.end()), levels.end());
    if (levels.empty() || ! reachedBy (levels.back()))
        return 0.0f;

    // The first (highest) level that is reached.
    std::size_t low = 0, high = levels.size() - 1;
    while (low < high)
    {
        const auto middle = low + (high - low) / 2;
        if (reachedBy (levels[middle]))
            high = middle;
        else
            low = middle + 1;
    }
    return levels[low];
}
} // namespace

bool PulseEvidence::isPresent (const NetworkTensor& activations, int shortestBeatInterval)
{
    const auto values = beatOrDownbeat (activations);
    if (values.empty())
        return false;

    const float level = typicalLevelOf (values) + beatMomentMargin;
    return countMoments (values, shortestBeatInterval, [level] (float value) { return value > level; })
           >= minimumBeatMoments;
}

PulseEvidence::Measures PulseEvidence::measure (const NetworkTensor& activations, int shortestBeatInterval,
                                                const std::vector<std::size_t>& beatFrames)
{
    Measures measures;
    const auto values = beatOrDownbeat (activations);
    if (values.empty())
        return measures;

    measures.typicalLevel = typicalLevelOf (values);
    measures.momentLevel = momentLevelOf (values, shortestBeatInterval);

    double sum = 0.0;
    std::size_t count = 0;
    for (const auto frame : beatFrames)
    {
        if (frame < values.size())
        {
            sum += values[frame];
            ++count;
        }
    }
    if (count > 0)
        measures.beatContrast = static_cast<float> (sum / static_cast<double> (count)) - measures.typicalLevel;
    return measures;
}

bool PulseEvidence::isConfirmed (const Measures& measures, std::size_t numFrames)
{
    if (numFrames < shortestConfirmedStream)
        return true;
    if (! (measures.momentLevel >= clearMomentLevel + clearTypicalWeight * measures.typicalLevel))
        return false;
    return measures.beatContrast >= beatContrastFloor
           || measures.momentLevel >= quietMomentLevel + quietTypicalWeight * measures.typicalLevel;
}
} // namespace tarvo
