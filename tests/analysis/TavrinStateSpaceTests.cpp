/*
 * Tests the Tavrin state space, which turns a frame length, a bpm range, a tempo count and bar
 * lengths into integer beat intervals in frames and one state per bar length, beat, interval and
 * step. Most tests build the default fixture and check counts, region bounds, state order, index
 * lookups, flags and tempo queries against numbers worked out by hand. Sorted and unsorted spaces
 * are compared to show that sorting only regroups states into downbeat, beat and other regions.
 * One test switches the vector operation level globally and restores it on exit, because the tempo
 * list goes through that table's exp.
 */
#include "analysis/decoder/TavrinStateSpace.h"
#include "vectorops/OperationTable.h"

#include "support/DecoderFixtures.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tarvo;
using decoder_fixtures::makeDefaultSpace;

namespace
{
// Compares with exact float equality, so the tempo passed in must be the same float the space
// stores, such as 1.0f / 97.0f.
void expectState (const BarPointerState& state, int beatsPerBar, float tempo, float position)
{
    EXPECT_EQ (state.beatsPerBar, beatsPerBar);
    EXPECT_EQ (state.tempo, tempo);
    EXPECT_EQ (state.position, position);
}

// Keeps the states whose flag pair matches exactly, in their original order; downbeats carry
// isBeat false, so each state falls into one of the three kinds.
std::vector<BarPointerState> statesOfKind (const std::vector<BarPointerState>& states, bool downbeat, bool beat)
{
    std::vector<BarPointerState> kind;
    for (const auto& state : states)
        if (state.isDownbeat == downbeat && state.isBeat == beat)
            kind.push_back (state);
    return kind;
}
} // namespace

TEST (TavrinStateSpace, DefaultSpaceHasItsIntervalsRegionsAndFirstStates)
{
    const auto space = makeDefaultSpace();

    // At 10 ms frames an interval of 100 frames is 60 bpm and 25 frames is 240 bpm; the list runs
    // from slow to fast.
    const std::vector<int> expectedIntervals { 100, 97, 94, 92, 89, 87, 84, 82, 80, 78, 75, 73, 71, 69, 67, 65,
                                               64, 62, 60, 58, 57, 55, 54, 52, 51, 49, 48, 47, 45, 44, 43, 42,
                                               40, 39, 38, 37, 36, 35, 34, 33, 32, 31, 30, 29, 28, 27, 26, 25 };
    EXPECT_EQ (space.getTempoIntervals(), expectedIntervals);
    EXPECT_EQ (space.getNumTempi(), 48);
    EXPECT_EQ (space.getNumMetres(), 2);
    // Every interval contributes one state per frame step per beat, so the 48 intervals summing to
    // 2654 give 2654 x (3 + 4) = 18578 states; downbeats are 48 x 2 = 96 and beats 48 x (2 + 3) =
    // 240.
    EXPECT_EQ (space.getNumStates(), 18578);
    EXPECT_EQ (space.getNumDownbeatStates(), 96);
    EXPECT_EQ (space.getNumBeatStates(), 240);
    EXPECT_EQ (space.getNumOtherStates(), 18242);
    EXPECT_EQ (space.getBeatStatesBegin(), 96);
    EXPECT_EQ (space.getOtherStatesBegin(), 336);

    expectState (space.getState (0), 3, 0.01f, 0.0f);
    EXPECT_TRUE (space.getState (0).isDownbeat);
    expectState (space.getState (96), 3, 0.01f, 1.0f);
    EXPECT_TRUE (space.getState (96).isBeat);
    // The first other state is one step past the downbeat at the slowest interval, 1 / 100 of a
    // beat.
    expectState (space.getState (336), 3, 0.01f, 0.01f);
    EXPECT_FALSE (space.getState (336).isBeat || space.getState (336).isDownbeat);
}

TEST (TavrinStateSpace, TempoIntervalsAreTheSameAtEveryProcessorLevel)
{
    // The tempo list goes through the operation table's exp, whose processor
    // levels may differ from the generic one in the last bits.
    struct Range
    {
        float minBpm, maxBpm;
        int numTempi;
    };
    std::vector<Range> ranges;
    // This gives 5 minimums times 4 maximums times 3 tempo counts, 60 ranges, the third count
    // asking for one tempo per bpm.
    for (float minBpm = 50.0f; minBpm <= 110.0f; minBpm += 15.0f)
        for (float maxBpm = 160.0f; maxBpm <= 250.0f; maxBpm += 30.0f)
            for (const int numTempi : { 30, 50, static_cast<int> (maxBpm - minBpm) })
                ranges.push_back ({ minBpm, maxBpm, numTempi });
    const auto intervalsAtThisLevel = [&] {
        std::vector<std::vector<int>> all;
        for (const Range& range : ranges)
            all.push_back (TavrinStateSpace (10, range.minBpm, range.maxBpm, range.numTempi, { 1 }, false).getTempoIntervals());
        return all;
    };

    struct BestLevelAgain
    {
        // Runs on scope exit, so the level is reset even when the ASSERT below returns early.
        ~BestLevelAgain() { trvfInit (-2); }
    } restorer;
    const TrvfCpuLevel best = trvfSelectLevel (trvfQueryProcessor(), trvfLevelAvx);
    std::vector<std::pair<TrvfCpuLevel, std::vector<std::vector<int>>>> byLevel;
    for (const TrvfCpuLevel level : { trvfLevelAvx, trvfLevelSse4, trvfLevelSse3, trvfLevelSse2, trvfLevelGeneric }) // trvfInit only lowers
        if (level <= best)
        {
            trvfInit (level);
            ASSERT_EQ (trvfCurrentLevel, level);
            byLevel.emplace_back (level, intervalsAtThisLevel());
        }

    // Entries follow the list order, so the last one comes from the generic level whenever it
    // passed the filter, and every level is compared with it.
    const auto& generic = byLevel.back().second;
    for (const auto& [level, intervals] : byLevel)
        for (std::size_t r = 0; r < ranges.size(); ++r)
            EXPECT_EQ (intervals[r], generic[r]) << "level " << level << ", " << ranges[r].minBpm << " to " << ranges[r].maxBpm
                                                 << " bpm in " << ranges[r].numTempi << " tempi";
}

TEST (TavrinStateSpace, SortedLayoutKeepsGenerationOrderWithinEachRegion)
{
    const auto sorted = makeDefaultSpace (true);
    const auto unsorted = makeDefaultSpace (false);
    const auto generated = unsorted.getStates();
    const auto states = sorted.getStates();

    // The expected sorted layout is a stable partition of generation order: downbeats, then beats,
    // then others.
    auto expected = statesOfKind (generated, true, false);
    const auto beats = statesOfKind (generated, false, true);
    const auto others = statesOfKind (generated, false, false);
    expected.insert (expected.end(), beats.begin(), beats.end());
    expected.insert (expected.end(), others.begin(), others.end());
    ASSERT_EQ (states.size(), expected.size());

    for (std::size_t index = 0; index < states.size(); ++index)
    {
        ASSERT_EQ (states[index], expected[index]) << index;
        // Index lookup must invert position in both layouts, so the sorted space cannot reuse
        // generation indices.
        ASSERT_EQ (sorted.getStateIndex (states[index]), static_cast<int> (index));
        ASSERT_EQ (unsorted.getStateIndex (generated[index]), static_cast<int> (index));
    }

    // Generation order: bar length, beat, interval from slow to fast, step.
    expectState (generated[1], 3, 0.01f, 0.01f);
    // Bar 3, beat 0 at interval 100 takes indices 0 to 99, so index 100 is step 0 of the next
    // interval, 97.
    expectState (generated[100], 3, 1.0f / 97.0f, 0.0f);
}

TEST (TavrinStateSpace, BarLengthOrderAndRepeatsDoNotChangeTheSpace)
{
    const auto reference = makeDefaultSpace().getStates();
    const std::vector<std::vector<int>> lists { { 4, 3 }, { 3, 4, 4 }, { 4, 3, 3, 4 } };
    for (const auto& barLengths : lists)
    {
        const TavrinStateSpace space (10, 60.0f, 240.0f, 50, barLengths, true);
        // Bar lengths come back sorted with repeats removed, and the states match the default
        // fixture.
        EXPECT_EQ (space.getBeatsPerBar(), (std::vector<int> { 3, 4 }));
        EXPECT_EQ (space.getStates(), reference);
    }
}

TEST (TavrinStateSpace, NarrowRangeKeepsEachRoundedIntervalOnce)
{
    const TavrinStateSpace space (10, 100.0f, 120.0f, 20, { 4 }, true);
    // 100 bpm is 60 frames and 120 bpm is 50 frames; 20 tempi round to only 11 distinct intervals,
    // and repeats are dropped.
    EXPECT_EQ (space.getTempoIntervals(), (std::vector<int> { 60, 59, 58, 57, 56, 55, 54, 53, 52, 51, 50 }));
    EXPECT_EQ (space.getNumTempi(), 11);
}

TEST (TavrinStateSpace, FlagsFollowThePosition)
{
    const auto space = makeDefaultSpace();
    struct Case { float position; bool isDownbeat; bool isBeat; };
    // Integer positions other than 0 are beats, position 0 is a downbeat only, and fractional
    // positions are neither.
    const Case cases[] = { { 0.0f, true, false }, { 1.0f, false, true }, { 2.0f, false, true }, { 0.5f, false, false } };
    for (const auto& c : cases)
    {
        const auto& state = space.getState (space.getStateIndex ({ 3, 0.01f, c.position }));
        EXPECT_EQ (state.isDownbeat, c.isDownbeat) << c.position;
        EXPECT_EQ (state.isBeat, c.isBeat) << c.position;
    }
}

TEST (TavrinStateSpace, PathFramesBecomeSingleStepTimes)
{
    const auto space = makeDefaultSpace();
    // Frame 0 a downbeat, frame 50 a beat, frame 100 a downbeat, everything else in between.
    std::vector<int> path (101, 336);
    path[0] = 0;
    path[50] = 96;
    // In the sorted default space index 1 is still a downbeat: step 0 of bar 3 at interval 97.
    path[100] = 1;

    const auto downbeats = space.getDownbeatTimes (VectorView<const int> (path.data(), path.size()));
    const auto beats = space.getBeatTimes (VectorView<const int> (path.data(), path.size()));

    // 10 x 0.001f is 0.010000001f, one step above the float nearest 0.01.
    EXPECT_EQ (downbeats, (std::vector<float> { 0.0f, 1.0000001f }));
    // Beat times include the downbeat frames 0 and 100 as well as the beat at frame 50.
    EXPECT_EQ (beats, (std::vector<float> { 0.0f, 0.50000006f, 1.0000001f }));
}

TEST (TavrinStateSpace, UnsortedSpaceRefusesRegionQueriesAndUnknownStatesAreRejected)
{
    const auto space = makeDefaultSpace (false);
    EXPECT_FALSE (space.isSorted());

    // Both region queries rely on the sorted layout, so each must throw with the same message on
    // an unsorted space.
    for (auto query : { &TavrinStateSpace::getBeatStatesBegin, &TavrinStateSpace::getOtherStatesBegin })
    {
        try
        {
            (space.*query)();
            FAIL() << "expected StateSpaceNotSortedForEfficiencyException";
        }
        catch (const TavrinStateSpace::StateSpaceNotSortedForEfficiencyException& e)
        {
            EXPECT_STREQ (e.what(), "StateSpace is not sorted for efficiency, but methods assuming this have been called!");
        }
    }

    // A bar of 3 has positions below 3 only, and no state has a bar of 5.
    EXPECT_THROW (space.getStateIndex ({ 3, 0.01f, 3.0f }), std::out_of_range);
    EXPECT_THROW (space.getStateIndex ({ 5, 0.01f, 0.0f }), std::out_of_range);
}

TEST (TavrinStateSpace, ParametersWithoutAUsableIntervalAreRejected)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case { const char* why; int frameLengthMs; float minBpm; float maxBpm; int numTempi; std::vector<int> bars; };
    const Case cases[] = {
        { "no frame length", 0, 60.0f, 240.0f, 50, { 3, 4 } },
        { "no tempo", 10, 0.0f, 240.0f, 50, { 3, 4 } },
        { "range upside down", 10, 240.0f, 60.0f, 50, { 3, 4 } },
        { "tempo not a number", 10, nan, 240.0f, 50, { 3, 4 } },
        { "infinite tempo", 10, 60.0f, infinity, 50, { 3, 4 } },
        { "beat shorter than a frame", 10, 60.0f, 10000.0f, 50, { 3, 4 } },
        { "one tempo divides by zero", 10, 60.0f, 240.0f, 1, { 3, 4 } },
        { "no tempo asked for", 10, 60.0f, 240.0f, 0, { 3, 4 } },
        { "no bar length", 10, 60.0f, 240.0f, 50, {} },
        { "empty bar", 10, 60.0f, 240.0f, 50, { 0, 4 } },
    };
    for (const auto& c : cases)
    {
        const auto message = testsupport::messageOf (
            [&c] { TavrinStateSpace (c.frameLengthMs, c.minBpm, c.maxBpm, c.numTempi, c.bars, true); });
        // rfind starting at 0 matches only at the start, so this checks that the message begins
        // with the prefix.
        EXPECT_EQ (message.rfind ("Cannot prepare, condition violated", 0), 0u) << c.why << ": " << message;
    }
}

TEST (TavrinStateSpace, TempoQueriesForAnchors)
{
    const auto space = makeDefaultSpace();

    // 120 bpm is 50 frames a beat, between the intervals 51 (117.6 bpm) and 49 (122.4 bpm).
    const auto near120 = space.getDownbeatStateNearTempo (120.0f, 4);
    ASSERT_TRUE (near120.has_value());
    const auto& state = space.getState (*near120);
    EXPECT_TRUE (state.isDownbeat);
    EXPECT_EQ (state.beatsPerBar, 4);
    // 50 frames is one frame from both 51 and 49, and the test expects the slower interval, 51.
    EXPECT_EQ (state.tempo, 1.0f / 51.0f);

    EXPECT_FALSE (space.getDownbeatStateNearTempo (120.0f, 5).has_value());
    EXPECT_FALSE (space.getDownbeatStateNearTempo (std::numeric_limits<float>::quiet_NaN(), 4).has_value());

    // 115 to 125 bpm holds the intervals 52, 51, 49 and 48: bar of 3, 3 x (52 + 51 + 49 + 48) states.
    const auto inRange = space.getStatesInTempoRange (3, 115.0f, 125.0f);
    // Interval 48 gives exactly 125 bpm and is kept, so both bounds are inclusive; 53 (113.2 bpm)
    // and 47 (127.7 bpm) fall outside.
    EXPECT_EQ (inRange.size(), 600u);
    EXPECT_TRUE (std::is_sorted (inRange.begin(), inRange.end()));
    for (const int index : inRange)
    {
        const auto& s = space.getState (index);
        EXPECT_EQ (s.beatsPerBar, 3);
        EXPECT_GE (space.getBpm (s), 115.0f);
        EXPECT_LE (space.getBpm (s), 125.0f);
    }
}
