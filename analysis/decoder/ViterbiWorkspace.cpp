/*
 * Holds the back-pointer storage that Viterbi decoding over a TransitionModel fills and then reads
 * back to recover a path. A state with a single source needs no stored choice. Every other state
 * gets a compact index, and each frame stores one row over those states, holding the position of
 * the chosen source in the state's predecessor list. The row is kept as uint8 or uint16, depending
 * on the longest predecessor list. prepare sizes the storage for a stream before its frames are
 * filled; anchor frames record an explicit previous state, which traceBack then follows instead of
 * the stored choice.
 */
#include "analysis/decoder/ViterbiWorkspace.h"

#include "analysis/LargePages.h"

#include "Algorithms/Check.h"

#include <algorithm>
#include <limits>

namespace tarvo
{
ViterbiWorkspace::ViterbiWorkspace (const TransitionModel& model)
    : transitionModel (&model)
{
    const auto numStates = static_cast<std::size_t> (model.getNumStates());
    singleSource.resize (numStates);
    compactIndex.resize (numStates);

    std::size_t mostSources = 0;
    for (std::size_t state = 0; state < numStates; ++state)
    {
        const auto numSources = model.getPredecessors (static_cast<int> (state)).size();
        mostSources = std::max (mostSources, numSources);
        singleSource[state] = numSources == 1;
        // States with 1, 5, 1 and 3 sources get compact indices -1, 0, -1 and 1.
        compactIndex[state] = singleSource[state] ? -1 : numMultiSourceStates++;
    }
    // A stored choice indexes the predecessor list, so its largest value is mostSources - 1 and
    // must fit in uint16.
    TRV_PREPARE_CHECK (mostSources <= std::numeric_limits<std::uint16_t>::max() + std::size_t { 1 });
    narrow = mostSources <= std::numeric_limits<std::uint8_t>::max() + std::size_t { 1 };
}

void ViterbiWorkspace::prepare (std::size_t frames)
{
    numFrames = frames;
    // Storage holds one row of compact states per frame: 1000 frames over 500 multi-source states
    // take 500000 entries.
    const auto size = numFrames * static_cast<std::size_t> (numMultiSourceStates);
    if (narrow)
    {
        narrowBackPointers.resize (size);
        adviseLargePages (narrowBackPointers.data, size);
    }
    else
    {
        wideBackPointers.resize (size);
        // The advice is given in bytes, so the wide store multiplies by the entry size while the
        // narrow entry is already one byte.
        adviseLargePages (wideBackPointers.data, size * sizeof (std::uint16_t));
    }
    isAnchorFrame.resize (numFrames);
    // The flags and anchors are cleared on each call so that nothing from an earlier stream takes
    // part in the next trace.
    std::fill (isAnchorFrame.begin(), isAnchorFrame.end(), false);
    anchorBackPointers.clear();
}

void ViterbiWorkspace::pointToFirstSources (std::size_t frame) noexcept
{
    // Choice 0 is the first listed source, the one the decoder favours on ties.
    const auto rowLength = static_cast<std::size_t> (numMultiSourceStates);
    if (narrow)
        std::fill_n (narrowBackPointers.begin() + frame * rowLength, rowLength, std::uint8_t { 0 });
    else
        std::fill_n (wideBackPointers.begin() + frame * rowLength, rowLength, std::uint16_t { 0 });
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
    // The loop visits the frames from numFrames - 1 down to 0. Each frame's state is written
    // before the step back, so the predecessor found at frame 0 is not used.
    for (std::size_t frame = numFrames; frame-- > 0;)
    {
        path[frame] = state;

        // An anchor's recorded state takes precedence over both the single source and the stored
        // choice.
        if (isAnchorFrame[frame])
            state = anchorBackPointers.at (frame);
        else if (singleSource[static_cast<std::size_t> (state)])
            state = transitionModel->getPredecessors (state)[0];
        else
        {
            const auto index = getBackPointerIndex (frame, state);
            state = transitionModel->getPredecessors (state)[narrow ? narrowBackPointers[index] : wideBackPointers[index]];
        }
    }
}
} // namespace tarvo
