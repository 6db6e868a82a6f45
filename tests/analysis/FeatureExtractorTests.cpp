/*
 * Tests for the feature extractor, which turns audio blocks of one or more channels into frames of
 * 320 values: three spectral resolutions, each with its bands followed by the positive part of
 * their change from an earlier frame. Frames come at 100 a second, 441 samples a hop at 44.1 kHz,
 * and other rates are resampled. The block size, channel duplication, provisional flushes and
 * reset must not change the output, and a failure injected into the logarithm through its function
 * pointer must leave only whole frames and an unchanged stream.
 */
#include "analysis/features/FeatureExtractor.h"

#include "vectorops/OperationTable.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using namespace tarvo;

namespace
{
// 2 × (22 + 46 + 92) = 320: the band values and difference values of three resolutions.
constexpr std::size_t valuesPerFrame = 320;

/** Noise in [-0.5, 0.5). */
std::vector<float> noise (std::size_t numSamples, unsigned seed)
{
    return testsupport::noise (numSamples, seed, 0.5f);
}

/** Feeds mono samples in blocks of blockSize and returns the feature buffer. */
std::vector<float> featuresOf (FeatureExtractor& extractor, const std::vector<float>& samples, std::size_t blockSize)
{
    std::vector<float> features;
    for (std::size_t start = 0; start < samples.size(); start += blockSize)
    {
        // The last block may be shorter than blockSize.
        const std::size_t n = std::min (blockSize, samples.size() - start);
        extractor.process (AudioBlockView<const float> (samples.data() + start, n), features);
    }
    return features;
}

std::vector<float> featuresOf (const std::vector<float>& samples, std::size_t blockSize, float sampleRate = 44100.0f)
{
    FeatureExtractor extractor;
    // A sample rate and a block size; the blocks fed here never exceed it.
    extractor.prepare ({ sampleRate, 4096 });
    return featuresOf (extractor, samples, blockSize);
}

std::size_t framesIn (const std::vector<float>& features)
{
    return features.size() / valuesPerFrame;
}

/** Band b of resolution r in frame f; difference values with isDifference. */
float featureAt (const std::vector<float>& features, std::size_t frame, int resolution, std::size_t band, bool isDifference = false)
{
    // Group starts: 0, then 44 = 2 × 22, then 136 = 44 + 2 × 46. Inside a group the differences
    // follow the bands.
    const std::size_t groupStart[] = { 0, 44, 136 };
    const std::size_t groupBands[] = { 22, 46, 92 };
    return features[frame * valuesPerFrame + groupStart[resolution] + (isDifference ? groupBands[resolution] : 0) + band];
}
} // namespace

TEST (FeatureExtractor, FrameNAppearsOnce441TimesNPlus5Minus157SamplesAreIn)
{
    FeatureExtractor extractor;
    extractor.prepare ({ 44100.0f, 4096 });
    const auto samples = noise (441 * 12, 1);
    std::vector<float> features;
    // One sample at a time, to find the exact sample at which each frame is emitted.
    for (std::size_t processed = 1; processed <= samples.size(); ++processed)
    {
        extractor.process (AudioBlockView<const float> (samples.data() + processed - 1, 1), features);
        // Frames appear once processed + 157 reaches 441 × 5. For example, 2048 samples give (2048
        // + 157) / 441 - 4 = 1 frame, and each further 441 samples give another.
        const std::size_t expectedFrames = processed + 157 >= 441 * 5 ? (processed + 157) / 441 - 4 : 0;
        ASSERT_EQ (framesIn (features), expectedFrames) << processed << " samples in";
        // The buffer only ever grows by whole frames.
        ASSERT_EQ (features.size() % valuesPerFrame, 0u);
    }
    EXPECT_EQ (framesIn (featuresOf (noise (2047, 1), 4096)), 0u);
    // 2047 and 2048 samples straddle the first frame.
    EXPECT_EQ (framesIn (featuresOf (noise (2048, 1), 4096)), 1u);
}

TEST (FeatureExtractor, BlockSizeDoesNotChangeTheFeatures)
{
    const auto samples = noise (44100, 2);
    const auto reference = featuresOf (samples, 4096);
    // (44100 + 157) / 441 - 4 = 96 frames from one second.
    ASSERT_EQ (framesIn (reference), 96u);
    // Feeding one sample, 1024, 333 or 4096 at a time must give bit-identical features.
    EXPECT_EQ (featuresOf (samples, 1), reference);
    EXPECT_EQ (featuresOf (samples, 1024), reference);
    EXPECT_EQ (featuresOf (samples, 333), reference);
}

TEST (FeatureExtractor, DifferencesStartAtZeroAndArePositiveParts)
{
    const auto features = featuresOf (noise (44100 / 2, 3), 1024);
    ASSERT_GE (framesIn (features), 3u);

    for (int r = 0; r < 3; ++r)
        for (std::size_t b = 0; b < (r == 0 ? 22u : r == 1 ? 46u : 92u); ++b)
        {
            // The first frame has no earlier frame, so all its differences are zero.
            EXPECT_EQ (featureAt (features, 0, r, b, true), 0.0f);
            if (r == 2)
            {
                EXPECT_EQ (featureAt (features, 1, r, b, true), 0.0f) << "lag 2: the second frame has no earlier frame";
            }
            // Resolution 2 compares with two frames back; the others compare with the frame
            // before.
            const int lag = r == 2 ? 2 : 1;
            const float change = featureAt (features, 2, r, b) - featureAt (features, 2 - lag, r, b);
            // Positive part of the change: a fall gives 0, not a negative value.
            EXPECT_EQ (featureAt (features, 2, r, b, true), change > 0.0f ? change : 0.0f);
        }
}

TEST (FeatureExtractor, IdenticalStereoChannelsGiveTheMonoFeatures)
{
    const auto samples = noise (20000, 4);
    const auto mono = featuresOf (samples, 1000);

    FeatureExtractor extractor;
    extractor.prepare ({ 44100.0f, 1000 });
    std::vector<float> stereo;
    for (std::size_t start = 0; start < samples.size(); start += 1000)
    {
        const float* channels[] = { samples.data() + start, samples.data() + start };
        // Two channel pointers at the same samples; the result must equal the mono features
        // exactly.
        extractor.process (AudioBlockView<const float> (channels, 2, 1000), stereo);
    }
    EXPECT_EQ (stereo, mono);
}

TEST (FeatureExtractor, AToneLightsTheBandThatHoldsItAtEveryInputRate)
{
    // 861.3 Hz is bin 20 of the 1024-point spectrum: the centre of band 10 of group 0 (bins 17 to 25).
    for (const float rate : { 44100.0f, 48000.0f, 22050.0f })
    {
        // One second of sine at 861.3 Hz, given as a fraction of the sample rate.
        const auto features = featuresOf (testsupport::sine (static_cast<std::size_t> (rate), 861.3 / rate, 0.5), 512, rate);
        ASSERT_GT (framesIn (features), 50u) << rate;
        std::size_t loudest = 0;
        // Finds the loudest of the 22 bands of group 0 at frame 50.
        for (std::size_t b = 1; b < 22; ++b)
            if (featureAt (features, 50, 0, b) > featureAt (features, 50, 0, loudest))
                loudest = b;
        EXPECT_EQ (loudest, 10u) << rate;
    }
}

TEST (FeatureExtractor, OtherRatesAreResampledTo100FramesPerSecond)
{
    const auto at48k = featuresOf (noise (48000 * 2, 5), 1024, 48000.0f);
    // Two seconds should give about 200 frames at any rate; ±6 frames allows for resampler and
    // framing latency.
    EXPECT_NEAR (static_cast<double> (framesIn (at48k)), 200.0, 6.0);
    const auto at22k = featuresOf (noise (22050 * 2, 5), 1024, 22050.0f);
    EXPECT_NEAR (static_cast<double> (framesIn (at22k)), 200.0, 6.0);
}

TEST (FeatureExtractor, FlushWithNothingPendingPushesFourHops)
{
    // 441 x 5 - 157 = 2048 samples make one frame and leave nothing queued.
    FeatureExtractor extractor;
    extractor.prepare ({ 44100.0f, 4096 });
    auto features = featuresOf (extractor, noise (441 * 5 - 157, 6), 4096);
    ASSERT_EQ (framesIn (features), 1u);
    // Flushing with true appends frames that end the stream.
    extractor.flush (features, true);
    EXPECT_EQ (framesIn (features), 5u) << "2048 zeros make four more hops";
}

namespace
{
int logCallsBeforeFailure = 0;
TrvfLogFloorFn realLogFloor = nullptr;

void failingLogFloor (float* x, float floor, float replacement, int n)
{
    // The counter is tested before it is decremented, so callsBefore calls succeed and the next
    // one throws.
    if (logCallsBeforeFailure-- == 0)
        throw std::runtime_error ("injected failure");
    // Other calls go through to the real function saved by LogFailure.
    realLogFloor (x, floor, replacement, n);
}

/** Makes the n-th following logarithm throw, for as long as it lives. */
struct LogFailure
{
    explicit LogFailure (int callsBefore)
    {
        logCallsBeforeFailure = callsBefore;
        realLogFloor = trvfLogFloor;
        // Swaps the global function pointer so that every logarithm in the extractor goes through
        // the counter.
        trvfLogFloor = &failingLogFloor;
    }
    // Restores the real function even when the test throws.
    ~LogFailure() { trvfLogFloor = realLogFloor; }
};
} // namespace

namespace
{
/** The features of a stream fed in blocks of 1024 with a provisional flush after
    flushAfter samples, whose frames are taken out again as the network stage does. */
std::vector<float> featuresAroundAProvisionalFlush (const std::vector<float>& samples, float sampleRate,
                                                    std::size_t flushAfter, bool flushFails)
{
    FeatureExtractor extractor;
    extractor.prepare ({ sampleRate, 1024 });
    std::vector<float> features;
    for (std::size_t start = 0; start < samples.size(); start += 1024)
    {
        const std::size_t n = std::min<std::size_t> (1024, samples.size() - start);
        extractor.process (AudioBlockView<const float> (samples.data() + start, n), features);
        // The flush happens only after the block that ends exactly at flushAfter samples.
        if (start + n != flushAfter)
            continue;

        const std::size_t before = features.size();
        if (flushFails)
        {
            // The first logarithm of the flush succeeds and the second throws, so the flush fails
            // partway through.
            const LogFailure failure (1);
            EXPECT_THROW (extractor.flush (features, false), std::runtime_error);
        }
        else
        {
            extractor.flush (features, false);
            EXPECT_GT (features.size(), before);
        }
        // Removes whatever the flush appended, so the stream can go on as if it had not been
        // flushed.
        features.resize (before);
    }
    return features;
}
} // namespace

TEST (FeatureExtractor, AProvisionalFlushLeavesTheStreamAsItWas)
{
    struct Case
    {
        const char* why;
        float sampleRate;
        std::size_t flushAfter;
        bool flushFails;
    };
    const Case cases[] = {
        { "before the skipped hops are used up", 44100.0f, 1024, false },
        { "later in the stream", 44100.0f, 20 * 1024, false },
        { "with the resampler, which must not move", 48000.0f, 11 * 1024, false },
        { "a flush that fails must not leave zeros in place of later audio", 44100.0f, 11 * 1024, true },
    };
    for (const auto& c : cases)
    {
        // One second of noise at each case's rate.
        const auto samples = noise (static_cast<std::size_t> (c.sampleRate), 7);
        // The flushed stream must be bit-identical to a stream that was never flushed.
        EXPECT_EQ (featuresAroundAProvisionalFlush (samples, c.sampleRate, c.flushAfter, c.flushFails),
                   featuresOf (samples, 1024, c.sampleRate))
            << c.why;
    }
}

TEST (FeatureExtractor, AFailureInsideAFrameLeavesOnlyWholeFrames)
{
    FeatureExtractor extractor;
    extractor.prepare ({ 44100.0f, 4096 });
    std::vector<float> features;
    const auto samples = noise (4096, 9);
    {
        // Four logarithms succeed and the fifth throws.
        const LogFailure failure (4); // second resolution of the second frame
        EXPECT_THROW (extractor.process (AudioBlockView<const float> (samples.data(), samples.size()), features),
                      std::runtime_error);
    }
    // Only the first, complete frame is kept; the partly computed second frame is dropped.
    EXPECT_EQ (features.size(), valuesPerFrame);
}

TEST (FeatureExtractor, ResetStartsTheStreamAgain)
{
    const auto samples = noise (20000, 11);
    FeatureExtractor extractor;
    extractor.prepare ({ 48000.0f, 1024 });
    const auto first = featuresOf (extractor, samples, 1024);
    extractor.reset();
    // After reset the same input yields the same features, so no history carries over.
    EXPECT_EQ (featuresOf (extractor, samples, 1024), first);

    std::vector<float> features;
    // Even a provisional flush left pending must be cleared by reset.
    extractor.flush (features, false);
    extractor.reset();
    EXPECT_EQ (featuresOf (extractor, samples, 1024), first);
}

TEST (FeatureExtractor, FrameCount)
{
    FeatureExtractor extractor;
    const std::vector<float> features (valuesPerFrame * 3 + 100);
    // The result is whole frames and values a frame: 1060 values is 3 frames of 320, and the 100
    // left over are not counted.
    const auto count = extractor.getFrameCount (features);
    EXPECT_EQ (count.first, 3);
    EXPECT_EQ (count.second, 320);
}
