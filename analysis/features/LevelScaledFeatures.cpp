#include "analysis/features/LevelScaledFeatures.h"

#include "analysis/features/FeatureExtractor.h"

#include <algorithm>
#include <cmath>

namespace tarvo
{
namespace
{
constexpr double ln10 = 2.302585092994045684;

/** Where each spectrum's bands start in a frame; its changes follow them. */
constexpr std::array<std::size_t, 3> bandStarts {
    0,
    2 * FeatureExtractor::resolutions[0].numBands,
    2 * (FeatureExtractor::resolutions[0].numBands + FeatureExtractor::resolutions[1].numBands)
};

/** The band sum b of a feature log10 (1 + b). */
double bandSumOf (float feature)
{
    return std::expm1 (static_cast<double> (feature) * ln10);
}

float scaledBand (float feature, double gain)
{
    return static_cast<float> (std::log1p (gain * bandSumOf (feature)) / ln10);
}
} // namespace

double LevelScaledFeatures::levelOf (const FrameAt& frameAt, std::size_t numFrames)
{
    const auto& spectrum = FeatureExtractor::resolutions[1];
    double loudest = 0.0;
    for (std::size_t frame = 0; frame < numFrames; ++frame)
    {
        const float* bands = frameAt (frame) + bandStarts[1];
        double sum = 0.0;
        for (std::size_t band = 0; band < spectrum.numBands; ++band)
            sum += bandSumOf (bands[band]);
        loudest = std::max (loudest, sum);
    }
    return loudest;
}

void LevelScaledFeatures::write (const FrameAt& frameAt, std::size_t first, std::size_t count, double gain, float* destination)
{
    constexpr auto valuesPerFrame = FeatureExtractor::valuesPerFrame;
    for (std::size_t frame = first; frame < first + count; ++frame)
    {
        const float* source = frameAt (frame);
        float* scaled = destination + (frame - first) * valuesPerFrame;
        for (std::size_t r = 0; r < FeatureExtractor::resolutions.size(); ++r)
        {
            const auto& spectrum = FeatureExtractor::resolutions[r];
            const std::size_t start = bandStarts[r];
            // The earlier frame's scaled bands: already written when it lies in this block.
            const bool hasEarlier = frame >= spectrum.lag;
            const bool earlierWritten = hasEarlier && frame - spectrum.lag >= first;
            const float* earlier = earlierWritten ? scaled - spectrum.lag * valuesPerFrame + start
                                   : hasEarlier   ? frameAt (frame - spectrum.lag) + start
                                                  : nullptr;
            for (std::size_t band = 0; band < spectrum.numBands; ++band)
            {
                const float now = scaledBand (source[start + band], gain);
                scaled[start + band] = now;
                // The change from the earlier frame's scaled band; none before the first lag frames.
                float change = 0.0f;
                if (earlier != nullptr)
                    change = now - (earlierWritten ? earlier[band] : scaledBand (earlier[band], gain));
                scaled[start + spectrum.numBands + band] = std::max (change, 0.0f);
            }
        }
    }
}
} // namespace tarvo
