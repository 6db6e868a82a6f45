/*
 * Holds the Viterbi back pointers in a compact table. A state with exactly one predecessor needs
 * no stored pointer, because the transition model fixes its source. Only multi-source states get a
 * slot in each frame's row, and anchor frames carry one explicit pointer instead. prepare sizes
 * and clears the table for a decode, the decoder fills the rows, and traceBack walks them from the
 * last frame.
 */
#include "analysis/ViterbiWorkspace.h"

#include <algorithm>

namespace tarvo
{
ViterbiWorkspace::ViterbiWorkspace (const TransitionModel& model)
    : transitionModel (&model)
{
    const auto numStates = static_cast<std::size_t> (model.getNumStates());
    singleSource.resize (numStates);
    compactIndex.resize (numStates);

    for (std::size_t state = 0; state < numStates; ++state)
    {
        singleSource[state] = model.getPredecessors (static_cast<int> (state)).size() == 1;
        // Dense indices in state order: flags single, multi, single, multi for states 0 to 3 give
        // -1, 0, -1, 1.
        compactIndex[state] = singleSource[state] ? -1 : numMultiSourceStates++;
    }

    firstSources.resize (static_cast<std::size_t> (numMultiSourceStates));
    for (std::size_t state = 0; state < numStates; ++state)
        if (! singleSource[state])
            firstSources[static_cast<std::size_t> (compactIndex[state])] = model.getPredecessors (static_cast<int> (state))[0];
}

void ViterbiWorkspace::prepare (std::size_t frames)
{
    numFrames = frames;
    backPointers.resize (numFrames * static_cast<std::size_t> (numMultiSourceStates));
    isAnchorFrame.resize (numFrames);
    // resize keeps the flags of an earlier decode, so all of them are cleared here.
    std::fill (isAnchorFrame.begin(), isAnchorFrame.end(), false);
    anchorBackPointers.clear();
}

void ViterbiWorkspace::pointToFirstSources (std::size_t frame) noexcept
{
    // Sets every multi-source state of the frame to its first predecessor, a default the decoder
    // can overwrite.
    std::copy (firstSources.begin(), firstSources.end(),
               backPointers.begin() + frame * static_cast<std::size_t> (numMultiSourceStates));
}

void ViterbiWorkspace::setAnchorBackPointer (std::size_t frame, int previousState)
{
    isAnchorFrame[frame] = true;
    anchorBackPointers.emplace (frame, previousState);
}

void ViterbiWorkspace::traceBack (int lastState, Vector<int>& path) const
{
    path.resize (numFrames);

    int state = lastState;
    // Each step stores the state of this frame, then moves to its source in the frame before. An
    // anchor pointer overrides both other sources, and the source computed at frame 0 goes unused.
    for (std::size_t frame = numFrames; frame-- > 0;)
    {
        path[frame] = state;

        if (isAnchorFrame[frame])
            state = anchorBackPointers.at (frame);
        else if (singleSource[static_cast<std::size_t> (state)])
            state = transitionModel->getPredecessors (state)[0];
        else
            state = backPointers[frame * static_cast<std::size_t> (numMultiSourceStates)
                                 + static_cast<std::size_t> (compactIndex[static_cast<std::size_t> (state)])];
    }
}
} // namespace tarvo
