/*
 * Tests the three static checks of PulseEvidence on synthetic network output. isPresent looks at
 * activations alone and asks whether three separate moments stand far enough above the typical
 * level. measure turns activations, decoded beat frames and onset strengths into a Measures
 * record. isConfirmed judges such a record against thresholds that grow with the stream's length.
 * activationsWith builds the activations every table uses, and each case carries a reason string
 * that gtest prints when the case fails.
 */
#include "analysis/decoder/PulseEvidence.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

using tarvo::NetworkTensor;
using tarvo::PulseEvidence;

namespace
{
// A frame whose beat and downbeat activations replace the quiet ones. activationsWith gives the
// third column what the two leave over.
struct Peak
{
    std::size_t frame;
    float beat, downbeat;
};

/** 600 frames whose beat and downbeat activations add up to quiet (0.02 and 0.03, about
    what the network gives silence, or a higher steady level), with the given peaks. */
NetworkTensor activationsWith (const std::vector<Peak>& peaks, float quiet = 0.05f)
{
    // Three columns per frame: beat, downbeat and the rest, so that every row sums to one.
    NetworkTensor output (600, 3);
    for (std::size_t frame = 0; frame < 600; ++frame)
    {
        // With the default quiet of 0.05 this gives 0.02 and 0.03, whose sum of 0.05 is the level
        // every measure below is compared with.
        output.at (frame, 0) = 0.4f * quiet;
        output.at (frame, 1) = 0.6f * quiet;
        output.at (frame, 2) = 1.0f - quiet;
    }
    for (const auto& peak : peaks)
    {
        output.at (peak.frame, 0) = peak.beat;
        output.at (peak.frame, 1) = peak.downbeat;
        // A NaN beat makes all three values of the row NaN, because 1 - NaN is NaN.
        output.at (peak.frame, 2) = 1.0f - peak.beat - peak.downbeat;
    }
    return output;
}
} // namespace

TEST (PulseEvidence, ThreeSeparateMomentsAboveTheTypicalLevelMakeAPulse)
{
    // Frames fewer than 25 frames apart fall into one moment. Frames exactly 25 apart start
    // separate moments, as the fastest-tempo and closer-than-a-beat cases show.
    constexpr int shortestBeatInterval = 25;
    // Just above and just below what counts over the quiet frames (0.05).
    constexpr float over = 0.05f + PulseEvidence::beatMomentMargin + 0.01f;
    // The two values sit 0.01 on either side of the threshold, so any change to beatMomentMargin
    // moves both with it.
    constexpr float under = 0.05f + PulseEvidence::beatMomentMargin - 0.01f;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        const char* why;
        std::vector<Peak> peaks;
        float quiet;
        bool expected;
    };
    // The steady-level case has no peaks at 0.6: every frame sits at the typical level, so nothing
    // stands above it however high it is. Two moments are never enough. The sudden end (frames 594
    // to 599) and the start at 100 and 101 each collapse into a single moment.
    const Case cases[] = {
        { "nothing but quiet frames (silence)", {}, 0.05f, false },
        { "a steady level, however high (a held chord)", {}, 0.6f, false },
        { "three beats", { { 100, over, 0.0f }, { 200, over, 0.0f }, { 300, over, 0.0f } }, 0.05f, true },
        { "three downbeats", { { 100, 0.0f, over }, { 200, 0.0f, over }, { 300, 0.0f, over } }, 0.05f, true },
        { "beat and downbeat add up", { { 100, over / 2, over / 2 }, { 200, over / 2, over / 2 }, { 300, over / 2, over / 2 } }, 0.05f, true },
        { "too little above the quiet frames", { { 100, under, 0.0f }, { 200, under, 0.0f }, { 300, under, 0.0f } }, 0.05f, false },
        { "beats over a steady level", { { 100, 0.3f, 0.2f }, { 200, 0.3f, 0.2f }, { 300, 0.3f, 0.2f } }, 0.4f, true },
        { "a sudden end of sound: several frames, one moment",
          { { 594, 0.0f, 0.6f }, { 596, 0.0f, 0.8f }, { 597, 0.1f, 0.85f }, { 599, 0.1f, 0.8f } }, 0.05f, false },
        { "a sound that starts, and ends", { { 100, 0.0f, 0.9f }, { 101, 0.0f, 0.8f }, { 599, 0.0f, 0.8f } }, 0.05f, false },
        { "two hits", { { 100, 0.6f, 0.3f }, { 400, 0.6f, 0.3f } }, 0.05f, false },
        { "three moments at the fastest tempo", { { 100, over, 0.0f }, { 125, over, 0.0f }, { 150, over, 0.0f } }, 0.05f, true },
        // 124 lies within the moment that starts at 100, 149 within the one at 125.
        { "frames closer than a beat belong to one moment",
          { { 100, over, 0.0f }, { 124, over, 0.0f }, { 125, over, 0.0f }, { 149, over, 0.0f } }, 0.05f, false },
        { "not a number is no beat", { { 100, nan, 0.0f }, { 200, nan, 0.0f }, { 300, nan, 0.0f } }, 0.05f, false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (PulseEvidence::isPresent (activationsWith (c.peaks, c.quiet), shortestBeatInterval), c.expected) << c.why;

    // A tensor with no rows must give false rather than read any frame.
    EXPECT_FALSE (PulseEvidence::isPresent (NetworkTensor (0, 3), shortestBeatInterval)) << "no frames";
}

TEST (PulseEvidence, MeasuresTheMomentsAndTheDecodedBeats)
{
    constexpr int shortestBeatInterval = 25;
    // Over quiet frames (0.05): three moments reach 0.7; frame 310 belongs to the moment at 300.
    const auto activations = activationsWith ({ { 100, 0.9f, 0.0f }, { 200, 0.3f, 0.4f }, { 300, 0.6f, 0.0f }, { 310, 0.0f, 0.95f } });
    // Only two peaked moments remain, so the third strongest moment is a quiet frame at 0.05.
    const auto oneMomentLess = activationsWith ({ { 100, 0.9f, 0.0f }, { 300, 0.6f, 0.0f }, { 310, 0.0f, 0.95f } });
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto notNumbers = activationsWith ({ { 100, nan, 0.0f }, { 200, nan, 0.0f }, { 300, nan, 0.0f } });
    struct Case
    {
        const char* why;
        NetworkTensor activations;
        std::vector<std::size_t> beatFrames;
        float typical, moments, contrast;
    };
    // Beat contrast is the mean level at the beat frames minus the typical level. Beats at 100 and
    // 200 give (0.9 + 0.7) / 2 - 0.05 = 0.75. Frame 600 lies past the last row and is left out of
    // the mean, not counted as zero, so beats at 100 and 600 give 0.9 - 0.05 = 0.85. NaN rows
    // count as zero, giving 0 - 0.05 = -0.05. With no beats the contrast is 0. With 50 frames or
    // none, all three measures come out as 0.
    const Case cases[] = {
        { "beats on two peaks", activations, { 100, 200 }, 0.05f, 0.7f, 0.75f },
        { "beats between the peaks", activations, { 50, 150, 250 }, 0.05f, 0.7f, 0.0f },
        { "a beat past the end counts for nothing", activations, { 100, 600 }, 0.05f, 0.7f, 0.85f },
        { "no beats", activations, {}, 0.05f, 0.7f, 0.0f },
        { "two peaks: the quiet frames make the third moment", oneMomentLess, { 100 }, 0.05f, 0.05f, 0.85f },
        { "not a number is no activation", notNumbers, { 100, 200 }, 0.05f, 0.05f, -0.05f },
        { "too few frames for three moments", NetworkTensor (50, 3), { 0 }, 0.0f, 0.0f, 0.0f },
        { "no frames", NetworkTensor (0, 3), { 0 }, 0.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        // No onset strengths are given; beat share, repetition and onset share are not checked in
        // this test.
        const auto measures = PulseEvidence::measure (c.activations, shortestBeatInterval, c.beatFrames, {});
        EXPECT_FLOAT_EQ (measures.typicalLevel, c.typical);
        EXPECT_FLOAT_EQ (measures.momentLevel, c.moments);
        EXPECT_NEAR (measures.beatContrast, c.contrast, 1.0e-6f);
    }
}

TEST (PulseEvidence, MeasuresTheShareAtTheBeatsTheRepetitionAndTheOnsets)
{
    constexpr int shortestBeatInterval = 25;
    // Peaks 0.85, 0.65 and 0.6 above quiet frames (0.05).
    const auto threePeaks = activationsWith ({ { 100, 0.9f, 0.0f }, { 200, 0.7f, 0.0f }, { 300, 0.65f, 0.0f } });
    // Onsets stand above a baseline of 1.0. Frame 94 lies 6 frames before the peak at 100 and
    // frame 306 lies 6 after the one at 300. Frames 93 and 207 lie 7 frames away, which the table
    // shows is too far.
    std::vector<float> onsetsAtTwo (600, 1.0f); // rises of the sound near 100 and 300, not near 200
    onsetsAtTwo[94] = 2.0f;
    onsetsAtTwo[306] = 5.0f;
    std::vector<float> onsetsTooFar (600, 1.0f);
    onsetsTooFar[93] = 5.0f;
    onsetsTooFar[207] = 5.0f;

    // The same pattern every 300 frames, and moments at random frames.
    NetworkTensor repeating (1800, 3), irregular (1800, 3);
    // A fixed seed keeps the irregular moments at the same frames on every run.
    std::mt19937 random (5);
    for (std::size_t frame = 0; frame < 1800; ++frame)
    {
        // Frames 0, 70 and 110 of each 300-frame cycle, six cycles in 1800 frames. Column 1 is
        // left as constructed; only columns 0 and 2 are set.
        const bool inPattern = frame % 300 == 0 || frame % 300 == 70 || frame % 300 == 110;
        const bool atRandom = random() % 60u == 0u;
        repeating.at (frame, 0) = inPattern ? 0.8f : 0.01f;
        irregular.at (frame, 0) = atRandom ? 0.8f : 0.01f;
        repeating.at (frame, 2) = 1.0f - repeating.at (frame, 0);
        irregular.at (frame, 2) = 1.0f - irregular.at (frame, 0);
    }
    struct Case
    {
        const char* why;
        NetworkTensor activations;
        std::vector<std::size_t> beatFrames;
        std::vector<float> onsetStrength;
        float beatShare, onsetShare;
        float leastRepetition, mostRepetition; // -1: not looked at
    };
    // Beats at 97 and 203 hold the peaks at 100 and 200, being 3 frames away, but 304 lies 4
    // frames from 300 and holds nothing: (0.85 + 0.65) / 2.1. Onset share counts moments, not
    // levels: onsets near 2 of 3 moments give 2/3, where weighting by level would give 1.45 / 2.1.
    // Without onset strengths the share is 1.
    const Case cases[] = {
        { "beats on two of three peaks", threePeaks, { 100, 200 }, {}, 1.5f / 2.1f, 1.0f, -1.0f, -1.0f },
        { "a beat three frames from a peak holds it", threePeaks, { 97, 203, 304 }, {}, 1.5f / 2.1f, 1.0f, -1.0f, -1.0f },
        { "beats between the peaks hold nothing", threePeaks, { 50, 150, 250 }, {}, 0.0f, 1.0f, -1.0f, -1.0f },
        { "the sound begins near two of the three strong moments", threePeaks, { 100 }, onsetsAtTwo, 0.85f / 2.1f, 2.0f / 3.0f, -1.0f, -1.0f },
        { "rises seven frames away begin nothing there", threePeaks, { 100 }, onsetsTooFar, 0.85f / 2.1f, 0.0f, -1.0f, -1.0f },
        // Measured against the whole stream's variation: a pattern that repeats from its
        // first to its last frame reaches the share of the stream it overlaps after the lag.
        { "a pattern that recurs every 3 s", repeating, { 0 }, {}, -1.0f, 1.0f, 0.8f, 1500.0f / 1800.0f + 0.01f },
        { "moments that never recur", irregular, { 0 }, {}, -1.0f, 1.0f, 0.0f, 0.3f },
        { "nothing above the typical level", NetworkTensor (600, 3), { 100 }, {}, 0.0f, 1.0f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        const auto measures = PulseEvidence::measure (c.activations, shortestBeatInterval, c.beatFrames, c.onsetStrength);
        // A negative expectation marks a measure the case does not check.
        if (c.beatShare >= 0.0f)
        {
            EXPECT_NEAR (measures.beatShare, c.beatShare, 1.0e-5f);
        }
        EXPECT_NEAR (measures.onsetShare, c.onsetShare, 1.0e-6f);
        if (c.leastRepetition >= 0.0f)
        {
            EXPECT_GE (measures.repetition, c.leastRepetition);
            EXPECT_LE (measures.repetition, c.mostRepetition);
        }
    }
}

TEST (PulseEvidence, ConfirmsBeatsThatStandOutOrStrongMomentsInAQuietStream)
{
    // The levels that three moments must reach over a typical level.
    const auto clear = [] (float typical) { return PulseEvidence::clearMomentLevel + PulseEvidence::clearTypicalWeight * typical; };
    const auto quiet = [] (float typical) { return PulseEvidence::quietMomentLevel + PulseEvidence::quietTypicalWeight * typical; };
    constexpr auto contrast = PulseEvidence::beatContrastFloor;
    constexpr auto repeats = PulseEvidence::repeatingPatternLevel;
    constexpr auto share = PulseEvidence::minimumBeatShare;
    constexpr auto onsets = PulseEvidence::minimumOnsetShare;
    constexpr std::size_t judged = PulseEvidence::shortestConfirmedStream;
    constexpr std::size_t full = PulseEvidence::fullyJudgedStream;
    // The point midway between the shortest judged stream and the fully judged length. There the
    // halfway cases show half of each threshold is asked.
    constexpr std::size_t halfway = (judged + full) / 2;
    // Typical, moments and contrast; then beat share, repetition and onset share.
    const auto measures = [] (float typical, float moments, float beatContrast, float beatShare = 0.6f, float repetition = 0.3f,
                              float onsetShare = 0.9f) {
        // Aggregate initialisation follows the member order of Measures, so this argument order
        // must match it.
        return PulseEvidence::Measures { typical, moments, beatContrast, beatShare, repetition, onsetShare };
    };
    struct Case
    {
        const char* why;
        PulseEvidence::Measures measures;
        std::size_t numFrames;
        bool expected;
    };
    // Two routes confirm: clear moments with beats at least beatContrastFloor above the typical
    // level, or moments reaching the quiet threshold in a stream whose typical level is low. When
    // repetition reaches repeatingPatternLevel, the beat share and onset share must also meet
    // their minimums. Below that level a low share still passes. Streams shorter than
    // shortestConfirmedStream are confirmed whatever their measures. At that length nothing is
    // asked yet, and the demands grow in proportion up to fullyJudgedStream.
    const Case cases[] = {
        { "music: clear moments, beats on them", measures (0.02f, 0.9f, 0.6f), 6000, true },
        { "a click track: moments just clear, beats on them", measures (0.01f, clear (0.01f), contrast), full, true },
        { "beats not far enough above the typical level (noise with clicks)", measures (0.04f, 0.6f, contrast - 0.01f), 4000, false },
        { "beats on moments that are not clear (a tone's flicker)", measures (0.02f, clear (0.02f) - 0.01f, 0.5f), 4000, false },
        { "moments as high, over a flickering stream", measures (0.2f, 0.5f, 0.2f), 4000, false },
        { "strong moments in a quiet stream, a grid that misses them", measures (0.01f, quiet (0.01f), 0.05f), 6000, true },
        { "the same moments over flickering noise", measures (0.04f, quiet (0.01f), 0.05f), 6000, false },
        { "nothing stands out", measures (0.1f, 0.2f, 0.02f), 4000, false },

        // Slowly repeating sounds.
        { "music that repeats, its beats on its moments", measures (0.01f, 0.9f, 0.3f, share, repeats, onsets), 6000, true },
        { "a sweep starting again: a grid that holds little of it", measures (0.01f, 0.9f, 0.2f, share - 0.01f, repeats, 0.5f), 6000, false },
        { "a siren: its moments begin no sound", measures (0.01f, 0.9f, 0.3f, 0.5f, repeats, onsets - 0.01f), 6000, false },
        { "a grid that holds little of a stream that does not repeat", measures (0.01f, 0.9f, 0.2f, 0.2f, repeats - 0.01f, 0.0f), 6000, true },

        // Short streams are asked for less evidence, in proportion to their length.
        { "too short a stream to judge", measures (0.1f, 0.2f, 0.02f, 0.0f, 1.0f, 0.0f), judged - 1, true },
        { "2 s: nothing asked yet", measures (0.1f, 0.0f, -0.1f, 0.0f, 1.0f, 0.0f), judged, true },
        { "halfway: half the clear moments are enough", measures (0.0f, 0.5f * clear (0.0f), 0.5f * contrast), halfway, true },
        { "halfway: less than half is not", measures (0.0f, 0.5f * clear (0.0f) - 0.01f, 0.5f * contrast), halfway, false },
        { "halfway: half the share at the beats of a repeating stream", measures (0.0f, 0.9f, 0.5f, 0.5f * share, 1.0f), halfway, true },
        { "the same measures in a longer stream", measures (0.0f, 0.5f * clear (0.0f), 0.5f * contrast), full, false },
    };

    // isConfirmed takes the length in frames, so the same measures can pass at halfway and fail at
    // full.
    for (const auto& c : cases)
        EXPECT_EQ (PulseEvidence::isConfirmed (c.measures, c.numFrames), c.expected) << c.why;
}
