#include "analysis/decoder/PulseEvidence.h"

#include "Algorithms/VectorOperations.h"

#include <algorithm>
#include <array>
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

/** The share of the activation above the typical level that lies near the decoded beats. */
float beatShareOf (const std::vector<float>& values, float typicalLevel, const std::vector<std::size_t>& beatFrames)
{
    std::vector<bool> nearBeat (values.size(), false);
    for (const auto frame : beatFrames)
    {
        if (frame >= values.size())
            continue;
        const auto first = frame >= PulseEvidence::beatReach ? frame - PulseEvidence::beatReach : 0;
        const auto last = std::min (values.size() - 1, frame + PulseEvidence::beatReach);
        std::fill (nearBeat.begin() + static_cast<std::ptrdiff_t> (first), nearBeat.begin() + static_cast<std::ptrdiff_t> (last) + 1, true);
    }

    double total = 0.0, atBeats = 0.0;
    for (std::size_t frame = 0; frame < values.size(); ++frame)
    {
        const double above = std::max (0.0f, values[frame] - typicalLevel);
        total += above;
        if (nearBeat[frame])
            atBeats += above;
    }
    return total > 0.0 ? static_cast<float> (atBeats / total) : 0.0f;
}

/** The largest correlation of the activation, smoothed over a few frames so that a moment
    met a frame early or late still meets itself, with itself 2 to 20 s (200 to 2000 frames)
    later, relative to its whole variance. */
float repetitionOf (const std::vector<float>& values)
{
    constexpr std::size_t shortestLag = 200, longestLag = 2000;
    if (values.size() <= shortestLag)
        return 0.0f;

    // A Gaussian of two frames' deviation, over six frames on either side.
    constexpr int reach = 6;
    std::array<double, 2 * reach + 1> kernel {};
    double kernelSum = 0.0;
    for (int i = -reach; i <= reach; ++i)
        kernelSum += kernel[static_cast<std::size_t> (i + reach)] = std::exp (-0.125 * i * i);

    const auto n = values.size();
    std::vector<float> smoothed (n);
    double mean = 0.0;
    for (std::size_t frame = 0; frame < n; ++frame)
    {
        double sum = 0.0;
        for (int i = -reach; i <= reach; ++i)
        {
            const auto at = static_cast<std::ptrdiff_t> (frame) + i;
            if (at >= 0 && at < static_cast<std::ptrdiff_t> (n))
                sum += kernel[static_cast<std::size_t> (i + reach)] * values[static_cast<std::size_t> (at)];
        }
        smoothed[frame] = static_cast<float> (sum / kernelSum);
        mean += smoothed[frame];
    }
    mean /= static_cast<double> (n);
    for (auto& value : smoothed)
        value -= static_cast<float> (mean);

    const VectorView<const float> all (smoothed.data(), n);
    const float variance = dotProduct (all, all);
    if (! (variance > 0.0f))
        return 0.0f;

    float largest = 0.0f;
    for (std::size_t lag = shortestLag; lag <= std::min (longestLag, n - 1); ++lag)
    {
        const VectorView<const float> earlier (smoothed.data(), n - lag);
        const VectorView<const float> later (smoothed.data() + lag, n - lag);
        largest = std::max (largest, dotProduct (earlier, later) / variance);
    }
    return largest;
}

/** The share of the strong moments near which the onset strength rises to onsetFactor
    times its median. */
float onsetShareOf (const std::vector<float>& values, int shortestBeatInterval, float typicalLevel, float momentLevel,
                    const std::vector<float>& onsetStrength)
{
    const auto n = std::min (values.size(), onsetStrength.size());
    if (n == 0)
        return 1.0f;

    auto sortedStrength = std::vector<float> (onsetStrength.begin(), onsetStrength.begin() + static_cast<std::ptrdiff_t> (n));
    const float onsetLevel = PulseEvidence::onsetFactor * typicalLevelOf (std::move (sortedStrength));
    const float strongLevel = typicalLevel + 0.5f * (momentLevel - typicalLevel);
    const auto reach = static_cast<std::size_t> (std::max (1, shortestBeatInterval / 2));

    const auto maximumAround = [n] (const std::vector<float>& series, std::size_t frame, std::size_t around)
    {
        const auto first = frame >= around ? frame - around : 0;
        const auto last = std::min (n - 1, frame + around);
        return *std::max_element (series.begin() + static_cast<std::ptrdiff_t> (first), series.begin() + static_cast<std::ptrdiff_t> (last) + 1);
    };

    int strong = 0, onsets = 0;
    for (std::size_t frame = 0; frame < n; ++frame)
    {
        if (values[frame] < strongLevel || values[frame] < maximumAround (values, frame, reach))
            continue;
        ++strong;
        if (maximumAround (onsetStrength, frame, PulseEvidence::onsetReach) >= onsetLevel)
            ++onsets;
    }
    return strong > 0 ? static_cast<float> (onsets) / static_cast<float> (strong) : 1.0f;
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
                                                const std::vector<std::size_t>& beatFrames, const std::vector<float>& onsetStrength)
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

    measures.beatShare = beatShareOf (values, measures.typicalLevel, beatFrames);
    measures.repetition = repetitionOf (values);
    measures.onsetShare = onsetShareOf (values, shortestBeatInterval, measures.typicalLevel, measures.momentLevel, onsetStrength);
    return measures;
}

bool PulseEvidence::isConfirmed (const Measures& measures, std::size_t numFrames)
{
    if (numFrames < shortestConfirmedStream)
        return true;

    // The share of the evidence that a stream of this length must show.
    const float asked = std::min (1.0f, static_cast<float> (numFrames - shortestConfirmedStream)
                                            / static_cast<float> (fullyJudgedStream - shortestConfirmedStream));
    const float typical = measures.typicalLevel;

    if (! (measures.momentLevel >= asked * (clearMomentLevel + clearTypicalWeight * typical)))
        return false;
    if (! (measures.beatContrast >= asked * beatContrastFloor
           || measures.momentLevel >= asked * (quietMomentLevel + quietTypicalWeight * typical)))
        return false;

    const bool repeats = measures.repetition >= repeatingPatternLevel;
    return ! (repeats && (measures.beatShare < asked * minimumBeatShare || measures.onsetShare < asked * minimumOnsetShare));
}
} // namespace tarvo
