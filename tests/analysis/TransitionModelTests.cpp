/*
 * Builds the transition and observation models over the default decoder state space and checks
 * them against the states they describe. The transition model keeps, for each target state, a row
 * of predecessor indices and a matching row of probabilities. The tests check the row lengths,
 * that every transition moves the pointer by the source's tempo, and the order and weights of a
 * downbeat's sources. The observation model maps each state to a network output column and turns
 * rows of network output into observation rows.
 */
#include "analysis/decoder/ObservationModel.h"
#include "analysis/decoder/TransitionModel.h"

#include "support/DecoderFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

using namespace tarvo;
using decoder_fixtures::makeDefaultSpace;

namespace
{
// The weight of a tempo change is exp(-transitionLambda × |source tempo / target tempo - 1|), as
// the expected weights below compute, so a larger value makes tempo changes less likely.
constexpr float transitionLambda = 180.0f;
// The chance that a downbeat keeps its source's bar length; switching to the other bar length gets
// 1 - 0.95.
constexpr float metreStayProbability = 0.95f;
} // namespace

TEST (TransitionModel, DefaultSpaceRowLengthsAndCount)
{
    const auto space = makeDefaultSpace();
    const TransitionModel model (space, transitionLambda, metreStayProbability);

    EXPECT_EQ (model.getNumStates(), 18578);
    EXPECT_EQ (model.getNumTransitions(), 38978);
    for (int index = 0; index < space.getNumStates(); ++index)
    {
        const auto& state = space.getState (index);
        // A downbeat can be reached from every tempo of both bar lengths (2 × 48 sources), a beat
        // from every tempo of its own bar length, and any other state only from the step before
        // it.
        const std::size_t expected = state.isDownbeat ? 96u : (state.isBeat ? 48u : 1u);
        ASSERT_EQ (model.getPredecessors (index).size(), expected) << index;
        ASSERT_EQ (model.getProbabilities (index).size(), expected) << index;
    }
}

// Checks every transition of both layouts against the motion of the pointer:
// one step of the source's tempo forward, tempo changes only onto a beat, bar
// length changes only onto a downbeat.
TEST (TransitionModel, EveryTransitionAdvancesThePointerByOneStep)
{
    for (const bool sorted : { true, false })
    {
        const auto space = makeDefaultSpace (sorted);
        const TransitionModel model (space, transitionLambda, metreStayProbability);

        for (int index = 0; index < space.getNumStates(); ++index)
        {
            const auto& target = space.getState (index);
            for (const int sourceIndex : model.getPredecessors (index))
            {
                const auto& source = space.getState (sourceIndex);
                // A downbeat's position is 0, so a source reaches it by running to the end of its
                // own bar: with bar length 3 and tempo 0.01, 2.99 + 0.01 = 3.
                const float landing = target.isDownbeat ? static_cast<float> (source.beatsPerBar) : target.position;
                ASSERT_NEAR (source.position + source.tempo, landing, 1e-4f) << index << " from " << sourceIndex;
                if (! target.isDownbeat)
                {
                    ASSERT_EQ (source.beatsPerBar, target.beatsPerBar);
                }
                if (! target.isDownbeat && ! target.isBeat)
                {
                    ASSERT_EQ (source.tempo, target.tempo);
                }
            }
        }
    }
}

TEST (TransitionModel, DownbeatSourcesAreOrderedByBarLengthThenTempoWithTheirWeights)
{
    const auto space = makeDefaultSpace();
    const TransitionModel model (space, transitionLambda, metreStayProbability);
    const auto intervals = space.getTempoIntervals();

    // The fields are bar length, tempo and position: this is the downbeat of a 3-beat bar at tempo
    // 0.01, one beat per 100 frames.
    const int downbeat = space.getStateIndex ({ 3, 0.01f, 0.0f });
    const auto sources = model.getPredecessors (downbeat);
    const auto weights = model.getProbabilities (downbeat);

    for (std::size_t k = 0; k < sources.size(); ++k)
    {
        const auto& source = space.getState (sources[k]);
        // The first intervals.size() sources have bar length 3 and the rest bar length 4, and each
        // half runs through the tempo intervals in the same order.
        const int barLength = k < intervals.size() ? 3 : 4;
        const int interval = intervals[k % intervals.size()];
        EXPECT_EQ (source.beatsPerBar, barLength) << k;
        EXPECT_EQ (source.tempo, 1.0f / static_cast<float> (interval)) << k;
    }

    // Same bar length and tempo; the other bar length; three frames slower.
    EXPECT_EQ (weights[0], 0.95f);
    // weights[48] is the first bar-length-4 source, so it gets 1 - 0.95, which float arithmetic
    // gives as 0.050000012; that is why the comparison can be exact.
    EXPECT_EQ (weights[48], 0.050000012f);
    // The tempo weight uses the ratio of source tempo to target tempo: (1/97)/0.01 ≈ 1.031,
    // exp(-180 × 0.031) ≈ 0.0038, and the factor 0.95 for keeping the bar length brings it to
    // about 0.0036.
    const float ratio = (1.0f / 97.0f) / 0.01f;
    EXPECT_EQ (weights[1], std::exp (-180.0f * std::fabs (ratio - 1.0f)) * 0.95f);
    EXPECT_NEAR (weights[1], 3.6e-3f, 1e-4f);
}

TEST (TransitionModel, BeatAndOtherStatesComeFromTheStepBefore)
{
    const auto space = makeDefaultSpace();
    const TransitionModel model (space, transitionLambda, metreStayProbability);
    const auto intervals = space.getTempoIntervals();

    const auto other = model.getPredecessors (space.getStateIndex ({ 3, 0.01f, 0.01f }));
    ASSERT_EQ (other.size(), 1u);
    EXPECT_EQ (other[0], space.getStateIndex ({ 3, 0.01f, 0.0f }));
    // 0.0 + 0.01 lands on 0.01, and the only source carries the whole probability.
    EXPECT_EQ (model.getProbabilities (space.getStateIndex ({ 3, 0.01f, 0.01f }))[0], 1.0f);

    // One source per interval T of bar length 3, slow to fast, at position 1 - 1/T.
    const int beat = space.getStateIndex ({ 3, 0.01f, 1.0f });
    const auto sources = model.getPredecessors (beat);
    const auto weights = model.getProbabilities (beat);
    ASSERT_EQ (sources.size(), intervals.size());
    for (std::size_t k = 0; k < sources.size(); ++k)
    {
        const auto interval = static_cast<float> (intervals[k]);
        const auto& source = space.getState (sources[k]);
        EXPECT_EQ (source.beatsPerBar, 3);
        EXPECT_EQ (source.tempo, 1.0f / interval);
        // (T - 1)/T plus the tempo 1/T lands on 1.0, the first beat after the downbeat.
        EXPECT_EQ (source.position, (interval - 1.0f) / interval);
        // There is no 0.95 factor here because a beat cannot change the bar length, so its weights
        // are the tempo weights alone.
        EXPECT_EQ (weights[k], std::exp (-180.0f * std::fabs ((1.0f / interval) / 0.01f - 1.0f)));
    }
}

TEST (ObservationModel, ClassesAndRowsFollowTheNetworkColumns)
{
    const auto space = makeDefaultSpace();
    const ObservationModel model (space, 40.0f);

    const auto& classes = model.getClasses();
    ASSERT_EQ (classes.size(), 18578u);
    for (int index = 0; index < space.getNumStates(); ++index)
    {
        const auto& state = space.getState (index);
        // Class values index the network output's columns: 1 for downbeats, 0 for beats and 2 for
        // all other states.
        ASSERT_EQ (classes[static_cast<std::size_t> (index)], state.isDownbeat ? 1 : (state.isBeat ? 0 : 2));
    }

    // Two frames, each with three columns.
    const NetworkTensor output (2, 3, { 0.2f, 0.7f, 0.1f, 0.0f, 0.0f, 1.0f });
    const auto rows = model.getObservations (output);
    ASSERT_EQ (rows.size(), 2u);
    // The first two columns pass through unchanged; the third is divided by 39, one less than the
    // 40 given to the constructor.
    EXPECT_EQ (rows[0], (ObservationModel::Row { 0.2f, 0.7f, 0.1f * (1.0f / 39.0f) }));
    EXPECT_EQ (rows[1], (ObservationModel::Row { 0.0f, 0.0f, 1.0f / 39.0f }));

    EXPECT_TRUE (model.getObservations (NetworkTensor()).empty());
    // A tensor that does not have three columns is refused with an exception.
    EXPECT_THROW (model.getObservations (NetworkTensor (4, 2)), std::runtime_error);
}
