/*
 * Measures how loud a stream is from its features alone, and rewrites its frames as if the audio
 * had been scaled by a gain. Frames are reached only through the FrameAt callback. A frame's level
 * is the sum of its expanded 2048-point bands; levelOf takes the 0.99 quantile and the maximum of
 * these levels, and gainToReference turns the quantile into a gain. write then expands, scales and
 * compresses each band group with the extractor's own functions and takes its changes again from
 * the scaled values.
 */
#include "analysis/features/LevelScaledFeatures.h"

#include "analysis/features/FeatureExtractor.h"

#include "Algorithms/VectorOperations.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace tarvo
{
namespace
{
constexpr const auto& resolutions = FeatureExtractor::resolutions;
constexpr auto valuesPerFrame = FeatureExtractor::valuesPerFrame;

/** Where each spectrum's bands start in a frame; its changes follow them. */
constexpr std::array<std::size_t, 3> bandStarts {
    0,
    2 * resolutions[0].numBands,
    2 * (resolutions[0].numBands + resolutions[1].numBands)
};

/** Room for the bands of any one spectrum. */
using BandArray = std::array<float, resolutions[2].numBands>;

/** Bands as they would be at gain, in place: undone, scaled and compressed again as
    the feature extractor compresses them. */
void scaleBands (VectorView<float> bands, float gain)
{
    // A band of 1 (sum 9) at gain 2 becomes a sum of 18 and log10 (19), about 1.279.
    FeatureExtractor::expandBands (bands);
    multiply (bands, gain);
    FeatureExtractor::compressBands (bands);
}
} // namespace

std::vector<double> LevelScaledFeatures::frameLevelsOf (const FrameAt& frameAt, std::size_t numFrames)
{
    const auto numBands = resolutions[1].numBands;
    std::vector<double> frameLevels (numFrames);
    // Sized for the 92 bands of the largest spectrum and reused for the 46 read here.
    BandArray bands;
    for (std::size_t frame = 0; frame < numFrames; ++frame)
    {
        const VectorView<float> sums (bands.data(), numBands);
        // The 2048-point bands start at value 44 of a frame.
        copy (sums, VectorView<const float> (frameAt (frame) + bandStarts[1], numBands));
        FeatureExtractor::expandBands (sums);
        frameLevels[frame] = sum (sums);
    }
    return frameLevels;
}

LevelScaledFeatures::StreamLevel LevelScaledFeatures::levelOf (std::vector<double> frameLevels)
{
    // frameLevels is taken by value because nth_element reorders it.
    const auto numFrames = frameLevels.size();
    if (numFrames == 0)
        return {};

    StreamLevel level;
    level.loudest = *std::max_element (frameLevels.begin(), frameLevels.end());
    // For 250 frames the rank is ceil (247.5) = 248, so index 247; for a single frame it is 1, and
    // the clamp keeps the index within the frames.
    const auto rank = static_cast<std::size_t> (std::ceil (levelQuantile * static_cast<double> (numFrames)));
    const auto at = frameLevels.begin() + static_cast<std::ptrdiff_t> (std::clamp<std::size_t> (rank, 1, numFrames) - 1);
    std::nth_element (frameLevels.begin(), at, frameLevels.end());
    level.typical = *at;
    return level;
}

LevelScaledFeatures::StreamLevel LevelScaledFeatures::levelOf (const FrameAt& frameAt, std::size_t numFrames)
{
    return levelOf (frameLevelsOf (frameAt, numFrames));
}

double LevelScaledFeatures::gainToReference (const StreamLevel& level)
{
    // The floor at silenceLevel caps the gain at about 2896; a typical level of 97.5 gives a gain
    // of 2.
    return referenceLevel / std::max (level.typical, silenceLevel);
}

void LevelScaledFeatures::write (const FrameAt& frameAt, std::size_t first, std::size_t count, double gain, float* destination)
{
    const auto bandGain = static_cast<float> (gain);
    BandArray earlierBands;
    for (std::size_t frame = first; frame < first + count; ++frame)
    {
        const float* source = frameAt (frame);
        // destination holds count frames back to back, the first of them being frame first.
        float* scaled = destination + (frame - first) * valuesPerFrame;
        for (std::size_t r = 0; r < resolutions.size(); ++r)
        {
            const auto& spectrum = resolutions[r];
            const std::size_t start = bandStarts[r];
            const VectorView<float> bands (scaled + start, spectrum.numBands);
            const VectorView<float> changes (scaled + start + spectrum.numBands, spectrum.numBands);
            copy (bands, VectorView<const float> (source + start, spectrum.numBands));
            scaleBands (bands, bandGain);

            // The change from the earlier frame's scaled bands, taken as the feature extractor
            // takes it; none before the first lag frames.
            if (frame < spectrum.lag)
            {
                // These match the zero changes the extractor writes for its first lag frames.
                clear (changes);
                continue;
            }
            const float* earlier = scaled - spectrum.lag * valuesPerFrame + start;
            // With first 10 and lag 2, frames 10 and 11 take their earlier bands from frames 8 and
            // 9 of the source, scaled again, and frame 12 reads frame 10's scaled bands from
            // destination.
            if (frame - spectrum.lag < first)
            {
                // Not in this block: scaled again.
                const VectorView<float> earlierScaled (earlierBands.data(), spectrum.numBands);
                copy (earlierScaled, VectorView<const float> (frameAt (frame - spectrum.lag) + start, spectrum.numBands));
                scaleBands (earlierScaled, bandGain);
                earlier = earlierBands.data();
            }
            // The change is the scaled bands minus the earlier scaled bands, with only rises kept.
            copy (changes, bands);
            subtract (changes, VectorView<const float> (earlier, spectrum.numBands));
            thresholdBelow (changes, 0.0f, 0.0f);
        }
    }
}
} // namespace tarvo
