/*
 * Checks the beat-tracking HMM decoder in three ways: bit-for-bit against a state-by-state
 * reference of its sorted pass, against a double-precision brute-force Viterbi built from
 * bar-pointer motion, and on synthetic peak activations whose beats and downbeats are known. Each
 * Decoder fixture bundles a state space, its transition and observation models and the decoder;
 * tests read the path from decode and the final rescaled forward values from getForwardValues.
 * Further cases cover degenerate activations, the caller's MXCSR flush modes, the tempo grid and a
 * stop callback asked before every frame.
 */
#include "analysis/AnalysisCore.h"
#include "analysis/decoder/AnchorConstrainedModel.h"
#include "analysis/decoder/HmmDecoder.h"
#include "analysis/decoder/ObservationModel.h"
#include "analysis/decoder/TransitionModel.h"

#include "support/DecoderFixtures.h"

#include <gtest/gtest.h>

#include <xmmintrin.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

using namespace tarvo;
using namespace decoder_fixtures;

namespace
{
// Starts at frame 1, since the first state has no predecessor to check.
void expectEveryStepIsATransition (const TransitionModel& model, const std::vector<int>& path)
{
    for (std::size_t frame = 1; frame < path.size(); ++frame)
        ASSERT_TRUE (isTransition (model, path[frame - 1], path[frame])) << "frame " << frame;
}

// After a decode the forward values are rescaled per frame, so they must be finite, non-negative
// and sum to 1 within float rounding.
void expectForwardValuesSumToOne (const HmmDecoder& decoder)
{
    double total = 0.0;
    for (const float value : decoder.getForwardValues())
    {
        ASSERT_TRUE (std::isfinite (value));
        ASSERT_GE (value, 0.0f);
        total += value;
    }
    EXPECT_NEAR (total, 1.0, 1e-4);
}

// Copies the first numFrames rows of the three activation columns; numFrames must not exceed the
// output's rows.
NetworkTensor firstFrames (const NetworkTensor& output, std::size_t numFrames)
{
    return { numFrames, 3, std::vector<float> (output.getData(), output.getData() + numFrames * 3) };
}

/** A Viterbi search in the log domain, in double precision, over every pair of
    states: the transitions come from the motion of the bar pointer, not from
    TransitionModel. Returns the path as states. */
std::vector<BarPointerState> bruteForceViterbi (const std::vector<BarPointerState>& states, const NetworkTensor& output,
                                                double transitionLambda, double metreStayProbability,
                                                double observationLambda)
{
    struct Incoming { std::size_t source; double logWeight; };
    const std::size_t numStates = states.size();
    std::vector<std::vector<Incoming>> incoming (numStates);

    // Every ordered pair is tried, so the small space of 335 states costs 335 x 335 = 112,225
    // checks.
    for (std::size_t to = 0; to < numStates; ++to)
        for (std::size_t from = 0; from < numStates; ++from)
        {
            const auto& a = states[from];
            const auto& b = states[to];
            const double landing = static_cast<double> (a.position) + a.tempo;
            // A tempo change is penalised by the ratio of the tempi: with lambda 5 and a ratio of
            // 1.1, exp (-0.5) is about 0.61.
            const double tempoWeight = std::exp (-transitionLambda * std::fabs (static_cast<double> (a.tempo) / b.tempo - 1.0));
            double weight = 0.0;
            if (b.isDownbeat)
            {
                // A downbeat is reached only when the pointer lands exactly on the bar length;
                // keeping the metre weighs 0.8 with a stay probability of 0.8, switching weighs
                // 0.2.
                if (std::fabs (landing - a.beatsPerBar) < 1e-4)
                    weight = tempoWeight * (a.beatsPerBar == b.beatsPerBar ? metreStayProbability : 1.0 - metreStayProbability);
            }
            else if (a.beatsPerBar == b.beatsPerBar && std::fabs (landing - b.position) < 1e-4)
            {
                // Beat states may change tempo; other states only move on at the same tempo, with
                // weight 1.
                if (b.isBeat)
                    weight = tempoWeight;
                else if (a.tempo == b.tempo)
                    weight = 1.0;
            }
            // Impossible transitions are left out rather than stored as log (0).
            if (weight > 0.0)
                incoming[to].push_back ({ from, std::log (weight) });
        }

    const std::size_t numFrames = output.getNumRows();
    // Every state starts at log score 0, a uniform prior.
    std::vector<double> score (numStates, 0.0), next (numStates);
    std::vector<std::vector<std::size_t>> best (numFrames, std::vector<std::size_t> (numStates));

    for (std::size_t frame = 0; frame < numFrames; ++frame)
    {
        for (std::size_t to = 0; to < numStates; ++to)
        {
            // A state with no incoming transition keeps minus infinity and can never win.
            double bestScore = -std::numeric_limits<double>::infinity();
            for (const auto& in : incoming[to])
                if (score[in.source] + in.logWeight > bestScore)
                {
                    bestScore = score[in.source] + in.logWeight;
                    best[frame][to] = in.source;
                }
            const auto& state = states[to];
            // Non-beat states share the no-beat activation spread over observationLambda - 1
            // states: with 40, column 2 is divided by 39.
            const double observation = state.isDownbeat ? output.get (frame, 1)
                                     : state.isBeat     ? output.get (frame, 0)
                                                        : output.get (frame, 2) / (observationLambda - 1.0);
            next[to] = bestScore + std::log (observation);
        }
        score.swap (next);
    }

    std::vector<BarPointerState> path (numFrames);
    // max_element returns the first of tied maxima, so ties go to the lowest state index.
    auto state = static_cast<std::size_t> (std::max_element (score.begin(), score.end()) - score.begin());
    // Back-pointers of frame f give the state at f - 1, so the walk fills the path from the last
    // frame down.
    for (std::size_t frame = numFrames; frame-- > 0;)
    {
        path[frame] = states[state];
        state = best[frame][state];
    }
    return path;
}
/** The sorted pass written out state by state, with the same vector
    operations in the same order: the forward values after every frame and the
    path must equal the decoder's bit for bit, whatever the decoder's layout. */
struct SortedPassReference
{
    explicit SortedPassReference (const Decoder& d) : decoder (d) {}

    std::vector<int> decode (const NetworkTensor& output)
    {
        const auto& space = decoder.space;
        const auto& model = decoder.transitions;
        const auto numStates = static_cast<std::size_t> (space.getNumStates());
        const int otherBegin = space.getOtherStatesBegin();
        const auto rows = decoder.observations.getObservations (output);

        // The forward values start at 1 for every state.
        Vector<float> previous (numStates), current (numStates), values (numStates);
        fill (previous, 1.0f);
        std::vector<std::vector<int>> best (rows.size(), std::vector<int> (numStates));

        const auto computeFrame = [&] (std::size_t frame, const ObservationModel::Row& row)
        {
            for (std::size_t s = 0; s < numStates; ++s)
            {
                const auto sources = model.getPredecessors (static_cast<int> (s));
                const auto weights = model.getProbabilities (static_cast<int> (s));
                // States from otherBegin on take the value of their first predecessor unweighted,
                // and that predecessor becomes their back-pointer.
                if (static_cast<int> (s) >= otherBegin)
                {
                    current[s] = previous[static_cast<std::size_t> (sources[0])];
                    best[frame][s] = sources[0];
                    continue;
                }
                // values serves as scratch: the predecessors' values are gathered into its front,
                // weighted, and maxWithIndex gives the best and its position.
                const VectorView<float> weighted (values.data, sources.size());
                for (std::size_t k = 0; k < sources.size(); ++k)
                    weighted[k] = previous[static_cast<std::size_t> (sources[k])];
                multiply (weighted, weights);
                int position = 0;
                current[s] = maxWithIndex (weighted, position);
                best[frame][s] = sources[static_cast<std::size_t> (position)];
            }
            // Downbeat states lie at the front, beat states from beatBegin and other states from
            // otherBegin to the end; each range is weighted by its class's activation.
            const int downbeats = space.getNumDownbeatStates(), beats = space.getNumBeatStates();
            const int beatBegin = space.getBeatStatesBegin();
            multiply (VectorView<float> (current.data, static_cast<std::size_t> (downbeats)), row[ObservationModel::downbeatClass]);
            multiply (VectorView<float> (current.data + beatBegin, static_cast<std::size_t> (beats)), row[ObservationModel::beatClass]);
            multiply (VectorView<float> (current.data + otherBegin, numStates - static_cast<std::size_t> (otherBegin)),
                      row[ObservationModel::noBeatClass]);
            // numStates times the mean is the sum, so this scale makes the frame's values sum to
            // 1.
            return 1.0f / (static_cast<float> (numStates) * mean (current));
        };

        const unsigned savedMode = _mm_getcsr();
        // Sets the flush-to-zero (0x8000) and denormals-are-zero (0x0040) bits of MXCSR for the
        // search, then restores the caller's mode.
        _mm_setcsr (savedMode | 0x8040u);
        for (std::size_t frame = 0; frame < rows.size(); ++frame)
        {
            float scale = computeFrame (frame, rows[frame]);
            // The negated test also catches NaN: a zero sum gives an infinite scale and NaN
            // activations a NaN one; such frames are recomputed with every activation 1, from the
            // transitions alone.
            if (! (scale > 0.0f && scale <= std::numeric_limits<float>::max()))
                scale = computeFrame (frame, { 1.0f, 1.0f, 1.0f });
            multiply (current, scale);
            copy (previous, current);
        }
        _mm_setcsr (savedMode);

        std::vector<int> path (rows.size());
        // The path ends in the first best state of the last frame.
        auto state = static_cast<int> (argMax (current));
        for (std::size_t frame = rows.size(); frame-- > 0;)
        {
            path[frame] = state;
            state = best[frame][static_cast<std::size_t> (state)];
        }
        // Kept so the test can compare the decoder's final forward values against these.
        forwardValues.assign (current.begin(), current.end());
        return path;
    }

    const Decoder& decoder;
    std::vector<float> forwardValues;
};
} // namespace

TEST (HmmDecoder, TheSortedPassEqualsItsStateByStateFormBitForBit)
{
    // The analyser's space, the one of at most 50 tempi, and one whose
    // downbeats have more sources (291) than 8-bit back-pointers can tell
    // apart; activations with tempo and bar changes, a stretch of zeros that
    // no frame can be rescaled from, and a frame of tiny values that underflow.
    struct Case { float minBpm, maxBpm; int numTempi; std::vector<int> beatsPerBar; std::size_t numFrames; };
    const Case cases[] = { { 60.0f, 240.0f, AnalysisCore::numTempiFor (60.0f, 240.0f), { 3, 4 }, 700 },
                           { 60.0f, 240.0f, 50, { 3, 4 }, 700 },
                           { 50.0f, 250.0f, AnalysisCore::numTempiFor (50.0f, 250.0f), { 3, 4, 5 }, 360 } };
    for (const auto& c : cases)
    {
        Decoder d (TavrinStateSpace (10, c.minBpm, c.maxBpm, c.numTempi, c.beatsPerBar, true));
        auto output = makeRandomPeakActivations (c.numFrames, 11, 4);
        // Frames 300 to 319 are zero except 310, whose 1e-30 values underflow once multiplied into
        // the forward values.
        for (std::size_t frame = 300; frame < 320; ++frame)
            for (std::size_t j = 0; j < 3; ++j)
                output.at (frame, j) = frame == 310 ? 1e-30f : 0.0f;

        SortedPassReference reference (d);
        const auto expected = reference.decode (output);
        Vector<int> path;
        ASSERT_TRUE (d.decoder.decode (output, path));
        EXPECT_EQ (std::vector<int> (path.begin(), path.end()), expected) << d.space.getNumStates() << " states";
        const auto values = d.decoder.getForwardValues();
        ASSERT_EQ (values.size(), reference.forwardValues.size());
        // memcmp compares the bits, which EXPECT_EQ on floats would not: it treats -0 and +0 as
        // equal and NaN as unequal to itself.
        EXPECT_EQ (std::memcmp (values.data, reference.forwardValues.data(), values.size() * sizeof (float)), 0)
            << d.space.getNumStates() << " states";
    }
}

TEST (HmmDecoder, SortedAndGeneralPassesAgreeWithABruteForceSearch)
{
    // A gentle tempo penalty and metre stay let the irregular peaks move the
    // path through tempo and bar changes.
    constexpr float transitionLambda = 5.0f;
    constexpr float metreStayProbability = 0.8f;
    Decoder sorted (makeSmallSpace (true), transitionLambda, metreStayProbability);
    Decoder general (makeSmallSpace (false), transitionLambda, metreStayProbability);
    // The brute force below is quadratic in this count.
    ASSERT_EQ (sorted.space.getNumStates(), 335);

    for (const unsigned seed : { 1u, 2u, 3u, 4u })
    {
        const auto output = makeRandomPeakActivations (200, seed);
        // The observation lambda of 40 gives the same 0.98 / 39 split of no-beat activation as the
        // one-frame test below.
        const auto expected = bruteForceViterbi (sorted.space.getStates(), output, transitionLambda,
                                                 metreStayProbability, 40.0);
        EXPECT_EQ (sorted.decodeStates (output), expected) << "seed " << seed;
        EXPECT_EQ (general.decodeStates (output), expected) << "seed " << seed;
    }
}

TEST (HmmDecoder, SortedAndGeneralPassesAgreeOnTheDefaultSpace)
{
    Decoder sorted (makeDefaultSpace (true));
    Decoder general (makeDefaultSpace (false));
    const auto output = makeRandomPeakActivations (1000, 7, 4);
    EXPECT_EQ (sorted.decodeStates (output), general.decodeStates (output));
}

TEST (HmmDecoder, SearchesLeaveTheCallersFloatingPointModeAsItWas)
{
    // The search flushes subnormal values to zero while it runs, and only then.
    Decoder decoder (makeDefaultSpace (true));
    const auto output = makeRandomPeakActivations (300, 3, 4);
    const unsigned saved = _mm_getcsr();
    // Runs once with flush-to-zero and denormals-are-zero both cleared and once with both set.
    for (const unsigned mode : { saved & ~0x8040u, saved | 0x8040u })
    {
        _mm_setcsr (mode);
        const auto path = decoder.decode (output);
        const unsigned after = _mm_getcsr();
        // The caller's mode is restored before any assertion, so a failure does not leave a
        // changed mode for later tests.
        _mm_setcsr (saved);
        EXPECT_EQ (after, mode);
        EXPECT_EQ (path.size(), 300u);
    }
}

// The intervals fit 100 frames per second: 60 bpm is 100 frames a beat and 240 bpm is 25, so the
// grid holds 76 intervals from 100 down to 25.
TEST (HmmDecoder, TheAnalysersTempoGridHoldsEveryWholeBeatInterval)
{
    struct Case { float minBpm, maxBpm; int longest, shortest; };
    const Case cases[] = { { 60.0f, 240.0f, 100, 25 }, { 50.0f, 250.0f, 120, 24 }, { 100.0f, 120.0f, 60, 50 } };
    for (const auto& c : cases)
    {
        const TavrinStateSpace space (10, c.minBpm, c.maxBpm, AnalysisCore::numTempiFor (c.minBpm, c.maxBpm), { 3, 4 }, true);
        std::vector<int> expected;
        for (int interval = c.longest; interval >= c.shortest; --interval)
            expected.push_back (interval);
        EXPECT_EQ (space.getTempoIntervals(), expected) << c.minBpm << " to " << c.maxBpm << " bpm";
    }
}

TEST (HmmDecoder, PeaksBecomeBeatsAndBars)
{
    // Beat periods of 50, 46 and 41 frames fall between the intervals of a
    // space of 50 tempi over 60 to 240 bpm.
    struct Case { const char* why; std::size_t period; std::size_t beatsPerBar; };
    // At 100 frames per second, 130 bpm is 46.15 frames and 146 bpm 41.1, so the peaks fall
    // between whole intervals of the grid.
    const Case cases[] = {
        { "120 bpm, bars of 4", 50, 4 },
        { "130 bpm, bars of 4", 46, 4 },
        { "146 bpm, bars of 3", 41, 3 },
        { "125 bpm, bars of 4", 48, 4 },
        { "100 bpm, bars of 3", 60, 3 },
    };
    Decoder decoder (TavrinStateSpace (10, 60.0f, 240.0f, AnalysisCore::numTempiFor (60.0f, 240.0f), { 3, 4 }, true));
    for (const auto& c : cases)
    {
        const std::size_t firstPeak = 30, numFrames = 2000;
        const auto output = makePeakActivations (numFrames, firstPeak, c.period, c.beatsPerBar);
        const auto path = decoder.decode (output);
        ASSERT_EQ (path.size(), numFrames);

        std::vector<std::size_t> expectedBeats, expectedDownbeats;
        for (std::size_t frame = firstPeak; frame < numFrames; frame += c.period)
        {
            expectedBeats.push_back (frame);
            // A downbeat every period times beatsPerBar frames: for a period of 50 and bars of 4,
            // at 30, 230, 430 and so on.
            if ((frame - firstPeak) % (c.period * c.beatsPerBar) == 0)
                expectedDownbeats.push_back (frame);
        }
        EXPECT_EQ (beatFrames (decoder.space, path), expectedBeats) << c.why;
        EXPECT_EQ (beatFrames (decoder.space, path, true), expectedDownbeats) << c.why;
        for (const auto frame : expectedBeats)
            EXPECT_EQ (decoder.space.getState (path[frame]).beatsPerBar, static_cast<int> (c.beatsPerBar)) << c.why;

        expectEveryStepIsATransition (decoder.transitions, path);
        expectForwardValuesSumToOne (decoder.decoder);
    }
}

TEST (HmmDecoder, RandomPathsAreTransitionsAndForwardValuesSumToOneAfterEveryFrame)
{
    for (const bool sorted : { true, false })
    {
        Decoder decoder (makeSmallSpace (sorted), 5.0f, 0.8f);
        const auto output = makeRandomPeakActivations (60, 11);

        // Decoding the first n frames leaves the forward values of frame n - 1.
        for (std::size_t numFrames = 1; numFrames <= output.getNumRows(); ++numFrames)
        {
            // Decoding each prefix checks the forward values after every frame, since each decode
            // leaves those of its last frame.
            const auto path = decoder.decode (firstFrames (output, numFrames));
            ASSERT_EQ (path.size(), numFrames);
            expectEveryStepIsATransition (decoder.transitions, path);
            expectForwardValuesSumToOne (decoder.decoder);
        }
    }
}

TEST (HmmDecoder, OneFrameGivesTheFirstBestStateAfterThatFrame)
{
    Decoder decoder (makeDefaultSpace());
    struct Case { float beat, downbeat, none; int expected; const char* why; };
    const Case cases[] = {
        { 0.2f, 0.7f, 0.1f, 0, "every downbeat state ties at 0.95 x 0.7: the first" },
        { 0.7f, 0.2f, 0.1f, 96, "every beat state ties at 0.7: the first beat state" },
        { 0.01f, 0.01f, 0.98f, 336, "0.98 / 39 beats 0.01: the first other state" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (decoder.decode (NetworkTensor (1, 3, { c.beat, c.downbeat, c.none })), std::vector<int> { c.expected }) << c.why;

    // An empty tensor and one with no rows both give an empty path.
    EXPECT_TRUE (decoder.decode (NetworkTensor()).empty());
    EXPECT_TRUE (decoder.decode (NetworkTensor (0, 3)).empty());
}

// Activations that wipe out every forward value of a frame must not turn the
// rescaling into NaN: those frames are decoded from the transitions alone.
TEST (HmmDecoder, FramesWithoutUsableActivationsKeepThePathOnTheBeat)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case { const char* why; float beat, downbeat, none; };
    const Case cases[] = {
        { "all zero", 0.0f, 0.0f, 0.0f },
        { "underflow", 1e-44f, 1e-44f, 1e-44f },
        { "not a number", nan, nan, nan },
        { "one value not a number", 0.01f, 0.01f, nan },
        { "infinite", infinity, 0.0f, 0.0f },
    };
    for (const bool sorted : { true, false })
        for (const auto& c : cases)
        {
            Decoder decoder (makeDefaultSpace (sorted));
            const std::size_t firstPeak = 30, period = 48, numFrames = 600;
            // Peaks fall at 30 + 48k, so the overwritten frames 320 to 349 lie between the peaks
            // at 318 and 366.
            auto output = makePeakActivations (numFrames, firstPeak, period, 4);
            // Frames 320 to 349 lie between the peaks at 318 and 366.
            for (std::size_t frame = 320; frame < 350; ++frame)
            {
                output.at (frame, 0) = c.beat;
                output.at (frame, 1) = c.downbeat;
                output.at (frame, 2) = c.none;
            }

            const auto path = decoder.decode (output);
            std::vector<std::size_t> expectedBeats;
            for (std::size_t frame = firstPeak; frame < numFrames; frame += period)
                expectedBeats.push_back (frame);

            // The expected beats are the unaltered peaks; the altered frames must neither add nor
            // drop one.
            EXPECT_EQ (beatFrames (decoder.space, path), expectedBeats) << c.why << (sorted ? " sorted" : " general");
            expectEveryStepIsATransition (decoder.transitions, path);
            expectForwardValuesSumToOne (decoder.decoder);
        }
}

TEST (HmmDecoder, AnOutputWithoutAnyUsableFrameStillGivesAPathOfTransitions)
{
    for (const bool sorted : { true, false })
    {
        Decoder decoder (makeSmallSpace (sorted));
        // Every activation is zero, so each frame falls back to the transitions alone.
        const auto path = decoder.decode (NetworkTensor (300, 3));
        ASSERT_EQ (path.size(), 300u);
        expectEveryStepIsATransition (decoder.transitions, path);
        expectForwardValuesSumToOne (decoder.decoder);
    }
}

TEST (HmmDecoder, EverySearchStopsAtTheFrameItIsAskedTo)
{
    Decoder sorted (makeSmallSpace (true));
    Decoder general (makeSmallSpace (false));
    const auto output = makeRandomPeakActivations (200, 5);
    // A constrained search with no anchors, to check that its stop callback behaves as the
    // unconstrained passes do.
    const AnchorConstrainedModel noAnchors ({}, sorted.space, output);

    struct Case
    {
        const char* why;
        std::function<bool (Vector<int>&, const std::function<bool()>&)> search;
    };
    const Case cases[] = {
        { "sorted pass", [&] (Vector<int>& path, const auto& stop) { return sorted.decoder.decode (output, path, stop); } },
        { "general pass", [&] (Vector<int>& path, const auto& stop) { return general.decoder.decode (output, path, stop); } },
        { "constrained pass",
          [&] (Vector<int>& path, const auto& stop) { return sorted.decoder.decodeConstrained (output, path, noAnchors, stop); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        Vector<int> unasked, neverStopped, stopped;
        // An empty std::function means no stop is asked for; this run gives the reference path.
        ASSERT_TRUE (c.search (unasked, {}));
        int calls = 0;
        EXPECT_TRUE (c.search (neverStopped, [&] { ++calls; return false; }));
        // The callback is asked once per frame, 200 times, and returning false leaves the path
        // unchanged.
        EXPECT_EQ (calls, 200) << "asked before every frame";
        EXPECT_EQ (std::vector<int> (neverStopped.begin(), neverStopped.end()), std::vector<int> (unasked.begin(), unasked.end()));

        calls = 0;
        // Given a non-empty path beforehand, so the check below shows that a stopped search
        // empties it.
        stopped.resize (3);
        // Returning true on the 40th call stops the search, which then reports false.
        EXPECT_FALSE (c.search (stopped, [&] { return ++calls == 40; }));
        EXPECT_EQ (calls, 40) << "nothing is asked after the stop";
        EXPECT_EQ (stopped.size(), 0u);
    }
}
