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

/** The features of 44.1 kHz mono samples, to the zero-extended end of the stream when flushed. */
std::vector<float> featuresOf (const std::vector<float>& samples, bool flushed = true)
{
    FeatureExtractor extractor;
    extractor.prepare ({ 44100.0f, 1024 });
    std::vector<float> features;
    for (std::size_t start = 0; start < samples.size(); start += 1024)
        extractor.process (AudioBlockView<const float> (samples.data() + start, std::min<std::size_t> (1024, samples.size() - start)), features);
    if (flushed)
        extractor.flush (features, true);
    return features;
}

/** The features of a drum pattern times gain. */
std::vector<float> drumFeatures (double gain)
{
    auto samples = testsupport::drumPattern (44100.0, 4.0, 110.0);
    for (auto& value : samples)
        value = static_cast<float> (value * gain);
    return featuresOf (samples);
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

        const auto loudLevel = LevelScaledFeatures::levelOf (framesOf (loud), numFrames);
        const auto quietLevel = LevelScaledFeatures::levelOf (framesOf (quiet), numFrames);
        EXPECT_NEAR (loudLevel.typical / quietLevel.typical, gain, gain * 1.0e-4);
        EXPECT_NEAR (loudLevel.loudest / quietLevel.loudest, gain, gain * 1.0e-4);

        // Written in blocks that do not line up with the changes' lags.
        std::vector<float> louder (loud.size());
        for (std::size_t first = 0; first < numFrames; first += 77)
            LevelScaledFeatures::write (framesOf (quiet), first, std::min<std::size_t> (77, numFrames - first), gain,
                                        louder.data() + first * valuesPerFrame);

        float largestDifference = 0.0f;
        for (std::size_t i = 0; i < loud.size(); ++i)
            largestDifference = std::max (largestDifference, std::abs (louder[i] - loud[i]));
        // At -60 dB a quiet band is known to a few parts in a thousand: log10 (1 + b) in float
        // resolves b to 1.2e-7.
        EXPECT_LT (largestDifference, decibels < 50.0 ? 1.0e-5f : 2.0e-4f);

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

    EXPECT_EQ (LevelScaledFeatures::levelOf (framesOf (loud), 0).typical, 0.0);
    EXPECT_EQ (LevelScaledFeatures::levelOf (framesOf (loud), 0).loudest, 0.0);
}

TEST (LevelScaledFeatures, SilenceStaysSilenceAtAnyGain)
{
    const std::vector<float> silence (3 * valuesPerFrame, 0.0f);
    for (const double gain : { 1.0e-3, 1.0, 3162.0 })
    {
        std::vector<float> scaled (silence.size(), -1.0f);
        LevelScaledFeatures::write (framesOf (silence), 0, 3, gain, scaled.data());
        EXPECT_EQ (scaled, silence) << gain;
    }
}

TEST (LevelScaledFeatures, AClickDoesNotDecideHowLoudAStreamIs)
{
    // 40 dB down, then a click at full level: the loudest frame is the click's, the typical
    // level still that of the drums.
    const auto drums = drumFeatures (1.0);
    const auto numFrames = drums.size() / valuesPerFrame;
    auto samples = testsupport::drumPattern (44100.0, 4.0, 110.0);
    for (auto& value : samples)
        value *= 0.01f;
    samples[2 * 44100] = 1.0f;
    const auto clicked = featuresOf (samples);

    const auto level = LevelScaledFeatures::levelOf (framesOf (drums), numFrames);
    const auto clickedLevel = LevelScaledFeatures::levelOf (framesOf (clicked), numFrames);
    // The click's few frames move the typical level by a rank or two, not by 40 dB.
    EXPECT_NEAR (20.0 * std::log10 (clickedLevel.typical / level.typical), -40.0, 1.5);
    EXPECT_GT (clickedLevel.loudest, 5.0 * 0.01 * level.loudest) << "the loudest frame is the click's";
}

TEST (LevelScaledFeatures, GainToTheReferenceLevel)
{
    constexpr auto reference = LevelScaledFeatures::referenceLevel;
    constexpr auto silence = LevelScaledFeatures::silenceLevel;
    const struct
    {
        const char* why;
        double typical, gain;
    } cases[] = {
        { "at the reference", reference, 1.0 },
        { "20 dB below", reference / 10.0, 10.0 },
        { "20 dB above: made quieter", 10.0 * reference, 0.1 },
        { "just above silence", 2.0 * silence, reference / silence / 2.0 },
        { "below silence: no louder than silence would be", silence / 10.0, reference / silence },
        { "nothing at all", 0.0, reference / silence },
    };

    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ (LevelScaledFeatures::gainToReference ({ c.typical, 2.0 * c.typical }), c.gain) << c.why;
}

TEST (LevelScaledFeatures, SilenceIsTheLevelOfAToneAtMinus70Decibels)
{
    // A steady 1 kHz sine at full scale and at -70 dBFS, as the analysis measures them.
    for (const double decibels : { 0.0, -70.0 })
    {
        SCOPED_TRACE (decibels);
        const auto features = featuresOf (testsupport::sine (44100, 1000.0 / 44100.0, std::pow (10.0, decibels / 20.0)), false);

        // The frames of the steady tone, after its first block.
        const auto numFrames = features.size() / valuesPerFrame;
        const LevelScaledFeatures::FrameAt steady = [&] (std::size_t frame) { return features.data() + (frame + 10) * valuesPerFrame; };
        const auto level = LevelScaledFeatures::levelOf (steady, numFrames - 10);
        const auto expected = decibels == 0.0 ? LevelScaledFeatures::fullScaleToneLevel : LevelScaledFeatures::silenceLevel;
        EXPECT_NEAR (level.typical, expected, 0.002 * expected);
        EXPECT_NEAR (level.loudest, expected, 0.002 * expected);
    }
}
