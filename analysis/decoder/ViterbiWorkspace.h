#pragma once

#include "analysis/decoder/TransitionModel.h"

#include "Algorithms/Vector.h"

#include <cstddef>
#include <cstdint>
#include <map>

namespace tarvo
{
/** The back-pointers of one Viterbi search and the tracing back of its path.

    Only states with several sources keep a back-pointer per frame (numbered
    by a compact index in state order): the position of the best source in
    the state's source list, 8 bits wide when no state has more than 256
    sources (the analyser's spaces: at most 2 x 97), else 16 bits. They are
    the largest buffer of a decode, about 1 KB per frame, so the narrow form
    halves the memory a long file needs. A state with one source is always reached from it. Frames where
    an anchor forced the path keep the state the path came from instead.
*/
class ViterbiWorkspace
{
public:
    /** Numbers the multi-source states of the model. The model must outlive the workspace.
        Throws std::runtime_error ("Cannot prepare, condition violated") for a
        state with more sources than a back-pointer can tell apart (65,536). */
    explicit ViterbiWorkspace (const TransitionModel& transitionModel);

    /** Makes room for the back-pointers of numFrames frames and forgets every anchor frame. */
    void prepare (std::size_t numFrames);

    /** The number of states with other than exactly one source. */
    int getNumMultiSourceStates() const noexcept { return numMultiSourceStates; }

    /** True when the state has exactly one source. */
    bool hasSingleSource (int state) const noexcept { return singleSource[static_cast<std::size_t> (state)]; }

    /** Records the best source of a multi-source state at a frame, as its
        position in the state's source list. */
    void setBackPointer (std::size_t frame, int state, int sourcePosition) noexcept
    {
        const auto index = getBackPointerIndex (frame, state);
        if (narrow)
            narrowBackPointers[index] = static_cast<std::uint8_t> (sourcePosition);
        else
            wideBackPointers[index] = static_cast<std::uint16_t> (sourcePosition);
    }

    /** Points every multi-source state at its first source for this frame, so
        that a state the frame leaves out still traces back along a transition. */
    void pointToFirstSources (std::size_t frame) noexcept;

    /** Marks a frame where the path was forced: it is reached from
        previousState whatever its own state. An earlier mark of the frame stays. */
    void setAnchorBackPointer (std::size_t frame, int previousState);

    /** Fills path with one state per prepared frame, ending in lastState. */
    void traceBack (int lastState, Vector<int>& path) const;

private:
    std::size_t getBackPointerIndex (std::size_t frame, int state) const noexcept
    {
        return frame * static_cast<std::size_t> (numMultiSourceStates)
             + static_cast<std::size_t> (compactIndex[static_cast<std::size_t> (state)]);
    }

    const TransitionModel* transitionModel;
    int numMultiSourceStates = 0;
    Vector<bool> singleSource;
    Vector<int> compactIndex;                // -1 for single-source states
    bool narrow = true;                          // every state has at most 256 sources
    Vector<std::uint8_t> narrowBackPointers;     // numFrames rows of numMultiSourceStates, or
    Vector<std::uint16_t> wideBackPointers;      // these when a state has more sources
    std::size_t numFrames = 0;
    Vector<bool> isAnchorFrame;
    std::map<std::size_t, int> anchorBackPointers;
};
} // namespace tarvo
