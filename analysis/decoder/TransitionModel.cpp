/*
 * Fills the compressed-row transition table: row i lists the source states of target state i and
 * their weights, between rowPointers[i] and rowPointers[i + 1]. States are first grouped by bar
 * length and tempo and ordered by position, so a source can be found by arithmetic on its
 * position. An ordinary state has one source, the state one step earlier at its own tempo. A beat
 * takes the state one step before it at every tempo of its bar length, and a downbeat takes the
 * last state of every group. Rows are written in state order, so the entries stay contiguous.
 */
#include "analysis/decoder/TransitionModel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

namespace tarvo
{
namespace
{
// The states of one bar at one tempo, ordered by position: the k-th sits at
// position k / T.
using StateGroup = std::vector<int>;

// Keyed by bar length, then tempo (ascending as floats, so from slow to fast).
using StateGroups = std::map<int, std::map<float, StateGroup>>;

// The outer map has one entry per bar length and the inner map one per tempo. Sorting each group
// by position makes group[k] the state at k / T, and group.back() the last step of the bar, at B -
// 1/T.
StateGroups groupStates (const TavrinStateSpace& space)
{
    StateGroups groups;
    for (int index = 0; index < space.getNumStates(); ++index)
    {
        const auto& state = space.getState (index);
        groups[state.beatsPerBar][state.tempo].push_back (index);
    }

    for (auto& [barLength, groupsOfBar] : groups)
        for (auto& [tempo, group] : groupsOfBar)
            std::sort (group.begin(), group.end(), [&space] (int a, int b)
                       { return space.getState (a).position < space.getState (b).position; });

    return groups;
}

// The state one step of sourceTempo before position, within its group.
int stepBefore (const StateGroup& group, float position, float sourceTempo)
{
    // position / sourceTempo is the position counted in steps of that tempo. A beat at position 1
    // with a source interval of 4 gives 1 / 0.25 = 4, so the source is index 3, at position 0.75.
    // at() throws when the index falls outside the group.
    return group.at (static_cast<std::size_t> (std::round (position / sourceTempo) - 1.0f));
}

float tempoChangeWeight (float sourceTempo, float targetTempo, float transitionLambda)
{
    // The weight is 1 when the tempo is unchanged. Intervals 50 and 40 give tempi 0.02 and 0.025,
    // a ratio of 0.8, so with lambda 100 the weight is exp (-20).
    return std::exp (-transitionLambda * std::fabs (sourceTempo / targetTempo - 1.0f));
}
} // namespace

TransitionModel::TransitionModel (const TavrinStateSpace& space, float lambda, float stayProbability)
    : stateSpace (&space), transitionLambda (lambda), metreStayProbability (stayProbability)
{
    const auto groups = groupStates (space);
    const int numStates = space.getNumStates();
    const int numTempi = space.getNumTempi();
    const int downbeatRowLength = space.getNumMetres() * numTempi;
    // One source for each other state, numTempi sources for each beat and every group for each
    // downbeat. The arrays are sized from this count, and addSource writes without checking
    // bounds, so the loop below must add exactly this many entries.
    const int numTransitions = space.getNumOtherStates()
                             + space.getNumBeatStates() * numTempi
                             + space.getNumDownbeatStates() * downbeatRowLength;

    predecessors.resize (static_cast<std::size_t> (numTransitions));
    probabilities.resize (static_cast<std::size_t> (numTransitions));
    rowPointers.resize (static_cast<std::size_t> (numStates) + 1);

    std::size_t entry = 0;
    auto addSource = [this, &entry] (int source, float weight)
    {
        predecessors[entry] = source;
        probabilities[entry] = weight;
        ++entry;
    };

    rowPointers[0] = 0;
    for (int index = 0; index < numStates; ++index)
    {
        const auto& state = space.getState (index);

        if (state.isDownbeat)
        {
            for (const auto& [sourceBarLength, groupsOfBar] : groups)
            {
                // The metre weight scales every source group of a bar length alike, so it does not
                // change which tempo wins within that bar length.
                const float metreWeight = sourceBarLength == state.beatsPerBar ? metreStayProbability
                                                                               : 1.0f - metreStayProbability;
                for (const auto& [sourceTempo, group] : groupsOfBar)
                    addSource (group.back(), tempoChangeWeight (sourceTempo, state.tempo, transitionLambda) * metreWeight);
            }
        }
        else if (state.isBeat)
        {
            for (const auto& [sourceTempo, group] : groups.at (state.beatsPerBar))
                addSource (stepBefore (group, state.position, sourceTempo),
                           tempoChangeWeight (sourceTempo, state.tempo, transitionLambda));
        }
        else
        {
            const auto& group = groups.at (state.beatsPerBar).at (state.tempo);
            addSource (stepBefore (group, state.position, state.tempo), 1.0f);
        }

        // The row of a state ends where the next one starts, which gives rowPointers numStates + 1
        // entries.
        rowPointers[static_cast<std::size_t> (index) + 1] = static_cast<int> (entry);
    }
}
} // namespace tarvo
