#include "analysis/features/FeatureExtractor.h"
#include "analysis/features/LevelScaledFeatures.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tarvo;

namespace
{
constexpr auto valuesPerFrame = FeatureExtractor::valuesPerFrame;

/** The features of a drum pattern times gain, to its zero-extended end. */
std::vector<float> drumFeatures (double gain)
{
    auto samples = testsupport::drumPattern (44100.0, 4.0, 110.0);
    for (auto& value : samples)
        value = static_cast<float> (value * gain);

    FeatureExtractor extractor;
    extractor.prepare ({ 44100.0f, 1024 });
    std::vector<float> features;
    for (std::size_t start = 0; start < samples.size(); start += 1024)
        extractor.process (AudioBlockView<const float> (samples.data() + start, std::min<std::size_t> (1024, samples.size() - start)), features);
    extractor.flush (features, true);
    return features;
}

LevelScaledFeatures::FrameAt framesOf (const std::vector<float>& features)
{
    return [&features] (std::size_t frame) { return features.data() + frame * valuesPerFrame; };
}
} // namespace

TEST (LevelScaledFeatures, QuietFeaturesMadeLouderAreTheFeaturesOfTheLouderAudio)
{
    const auto loud = drumFeatures (1.0);
    const auto numFrames = loud.size() / valuesPerFrame;
    ASSERT_GT (numFrames, 400u);

    // -30 and -60 dB: where log10 (1 + band) is nearly a straight line, and where most bands
    // of the quietest frames round to nothing.
    for (const double decibels : { 30.0, 60.0 })
    {
        SCOPED_TRACE (decibels);
        const double gain = std::pow (10.0, decibels / 20.0);
        const auto quiet = drumFeatures (1.0 / gain);
        ASSERT_EQ (quiet.size(), loud.size());

        EXPECT_NEAR (LevelScaledFeatures::levelOf (framesOf (loud), numFrames) / LevelScaledFeatures::levelOf (framesOf (quiet), numFrames),
                     gain, gain * 1.0e-4);

        // Written in blocks that do not line up with the changes' lags.
        std::vector<float> louder (loud.size());
        for (std::size_t first = 0; first < numFrames; first += 77)
            LevelScaledFeatures::write (framesOf (quiet), first, std::min<std::size_t> (77, numFrames - first), gain,
                                        louder.data() + first * valuesPerFrame);

        float largestDifference = 0.0f;
        for (std::size_t i = 0; i < loud.size(); ++i)
            largestDifference = std::max (largestDifference, std::abs (louder[i] - loud[i]));
        EXPECT_LT (largestDifference, decibels < 50.0 ? 1.0e-5f : 1.0e-4f);

        // No change before the first frames its lag reaches back to.
        for (std::size_t r = 0, start = 0; r < FeatureExtractor::resolutions.size(); ++r)
        {
            const auto& spectrum = FeatureExtractor::resolutions[r];
            for (std::size_t frame = 0; frame < spectrum.lag; ++frame)
                for (std::size_t band = 0; band < spectrum.numBands; ++band)
                    EXPECT_EQ (louder[frame * valuesPerFrame + start + spectrum.numBands + band], 0.0f);
            start += 2 * spectrum.numBands;
        }
    }

    EXPECT_EQ (LevelScaledFeatures::levelOf (framesOf (loud), 0), 0.0);
}
