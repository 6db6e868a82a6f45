/*
 * Tests for the analyser's beat numbering and tempo measurement. numberBeats gives each beat its
 * place in the bar and the bar's length from the downbeat times. Beats before the first downbeat
 * count back from it, and the last bar repeats the length of the bar before it. tempoOf returns
 * the mean beat rate over the spans between first and last beat, optionally split into parts so
 * that the gaps between parts add no interval, and returns nothing when there is no interval to
 * measure.
 */
#include "analysis/TavrinAnalyser.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using tarvo::TavrinAnalyser;

namespace
{
// One expected numbering: the place of each beat in its bar and the length of that bar.
struct NumberingCase
{
    const char* why;
    std::vector<float> beats;
    std::vector<float> downbeats;
    std::vector<int> beatInBar;
    std::vector<int> beatsInBar;
};

// Beats from 1.0 s onward at a fixed interval; nine beats at 0.5 s end at 5.0 s.
std::vector<float> beatsEvery (float interval, int count)
{
    std::vector<float> times;
    for (int i = 0; i < count; ++i)
        times.push_back (1.0f + interval * static_cast<float> (i));
    return times;
}

class BeatNumbering : public ::testing::TestWithParam<NumberingCase>
{
};
} // namespace

TEST_P (BeatNumbering, PlaceInBarAndBarLength)
{
    const auto& c = GetParam();
    // Numbering keeps every beat and its time; only the two counters are added.
    const auto numbered = TavrinAnalyser::numberBeats (c.beats, c.downbeats);
    ASSERT_EQ (numbered.size(), c.beats.size()) << c.why;
    for (std::size_t i = 0; i < numbered.size(); ++i)
    {
        EXPECT_EQ (numbered[i].time, c.beats[i]) << c.why << ", beat " << i;
        EXPECT_EQ (numbered[i].beatInBar, c.beatInBar[i]) << c.why << ", beat " << i;
        EXPECT_EQ (numbered[i].beatsInBar, c.beatsInBar[i]) << c.why << ", beat " << i;
    }
}

// Shared beat grids, so downbeats can be named by index into them.
const auto nine = beatsEvery (0.5f, 9);
const auto seven = beatsEvery (0.5f, 7);
const auto eight = beatsEvery (0.5f, 8);

INSTANTIATE_TEST_SUITE_P (
    Cases, BeatNumbering,
    ::testing::Values (
        NumberingCase { "bars of 4, the last one cut to one beat", nine, { nine[0], nine[4], nine[8] },
                        { 1, 2, 3, 4, 1, 2, 3, 4, 1 }, { 4, 4, 4, 4, 4, 4, 4, 4, 4 } },
        NumberingCase { "bars of 3", seven, { seven[0], seven[3], seven[6] },
                        { 1, 2, 3, 1, 2, 3, 1 }, { 3, 3, 3, 3, 3, 3, 3 } },
        NumberingCase { "two leading beats before a bar of 3", seven, { seven[2], seven[5] },
                        { 2, 3, 1, 2, 3, 1, 2 }, { 3, 3, 3, 3, 3, 3, 3 } },
        NumberingCase { "five leading beats before a bar of 3", eight, { eight[5] },
                        { -1, 0, 1, 2, 3, 1, 2, 3 }, { 3, 3, 3, 3, 3, 3, 3, 3 } },
        NumberingCase { "a short clip: the only bar is cut to two beats, and the leading beats follow it",
                        beatsEvery (0.5f, 4), { 2.0f }, { 1, 2, 1, 2 }, { 2, 2, 2, 2 } },
        NumberingCase { "no downbeat at all", beatsEvery (0.5f, 4), {},
                        { -3, -2, -1, 0 }, { 0, 0, 0, 0 } },
        NumberingCase { "the last bar, however long, reports the length of the bar before it", nine, { nine[0], nine[3] },
                        { 1, 2, 3, 1, 2, 3, 4, 5, 6 }, { 3, 3, 3, 3, 3, 3, 3, 3, 3 } },
        NumberingCase { "bars of 4 then 3 then a last one", nine, { nine[0], nine[4], nine[7] },
                        { 1, 2, 3, 4, 1, 2, 3, 1, 2 }, { 4, 4, 4, 4, 3, 3, 3, 3, 3 } },
        NumberingCase { "a downbeat time within 1e-5 s counts", { 1.0f, 1.5f, 2.0f }, { 1.000008f },
                        { 1, 2, 3 }, { 3, 3, 3 } },
        NumberingCase { "twice the tolerance away does not", { 1.0f, 1.5f, 2.0f }, { 1.00002f },
                        { -2, -1, 0 }, { 0, 0, 0 } }));

TEST (Tempo, MeanBeatRateBetweenTheFirstAndTheLastBeat)
{
    // 1000 frames of 10 ms, which is 10 s.
    const float thousandFrames = 1000.0f * (10.0f * 0.001f);
    struct Case
    {
        const char* why;
        std::vector<float> beats;
        std::optional<float> expected;
    };
    const Case cases[] = {
        { "five beats half a second apart, in single precision", { 1.0f, 1.5f, 2.0f, 2.5f, 3.0f }, 119.999992f },
        // No interval to measure: the formula gives 0, or NaN when the beat lies at 0 s.
        { "one beat has no tempo", { 1.0f }, std::nullopt },
        { "one beat at the start has no tempo", { 0.0f }, std::nullopt },
        { "no beat", {}, std::nullopt },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TavrinAnalyser::tempoOf (c.beats, thousandFrames), c.expected) << c.why;
}

TEST (Tempo, TheSilenceBetweenPartsHoldsNoBeatInterval)
{
    const float thousandFrames = 1000.0f * (10.0f * 0.001f);
    struct Case
    {
        const char* why;
        std::vector<float> beats;
        std::vector<std::size_t> partStarts;
        std::optional<float> expected;
    };
    const Case cases[] = {
        { "one part: as without parts", { 1.0f, 1.5f, 2.0f, 2.5f, 3.0f }, { 0 }, 119.999992f },
        { "two parts at 120 bpm, 30 s apart", { 1.0f, 1.5f, 2.0f, 32.0f, 32.5f, 33.0f }, { 0, 3 }, 120.0f },
        { "two parts at 120 and 60 bpm: four intervals over three seconds", { 1.0f, 1.5f, 2.0f, 40.0f, 41.0f, 42.0f }, { 0, 3 }, 80.0f },
        { "a part with one beat adds nothing", { 1.0f, 1.5f, 2.0f, 20.0f }, { 0, 3 }, 120.0f },
        { "parts of one beat each have no tempo", { 1.0f, 20.0f }, { 0, 1 }, std::nullopt },
        { "no part", {}, {}, std::nullopt },
    };
    for (const auto& c : cases)
    {
        const auto tempo = TavrinAnalyser::tempoOf (c.beats, c.partStarts, thousandFrames);
        // The presence of a result must match before its value is compared.
        ASSERT_EQ (tempo.has_value(), c.expected.has_value()) << c.why;
        if (c.expected)
        {
            // A tolerance of 1e-3 bpm allows for summing intervals across parts in another order.
            EXPECT_NEAR (*tempo, *c.expected, 1.0e-3f) << c.why;
        }
    }
}
