#pragma once

#include "analysis/decoder/TavrinStateSpace.h"

#include "Algorithms/Vector.h"

namespace tarvo
{
/** The transitions of the bar-pointer model, stored by target state in
    compressed-row form.

    The pointer moves one step of its tempo per frame. On a beat it may come
    from any tempo of its bar length, on a downbeat from any tempo of any bar
    length; a tempo change is weighted exp (-lambda |t'/t - 1|), and on a
    downbeat keeping the bar length is weighted metreStayProbability and
    changing it 1 - metreStayProbability. Rows are not normalised.

    The sources of a downbeat are ordered by bar length, then tempo from slow
    to fast; the sources of a beat by tempo from slow to fast. The decoder
    breaks ties in favour of the source listed first.
*/
class TransitionModel
{
public:
    /** Builds every transition of the space. The space must outlive the model. */
    TransitionModel (const TavrinStateSpace& stateSpace, float transitionLambda, float metreStayProbability);

    /** The number of states of the space. */
    int getNumStates() const noexcept { return stateSpace->getNumStates(); }

    /** The number of transitions of the whole model. */
    int getNumTransitions() const noexcept { return static_cast<int> (predecessors.size()); }

    /** The states that state can be reached from in one frame, in source order. */
    VectorView<const int> getPredecessors (int state) const noexcept
    {
        return { predecessors.data + rowPointers[static_cast<std::size_t> (state)], rowLength (state) };
    }

    /** The weights of state's transitions, parallel to getPredecessors (state). */
    VectorView<const float> getProbabilities (int state) const noexcept
    {
        return { probabilities.data + rowPointers[static_cast<std::size_t> (state)], rowLength (state) };
    }

    /** The space whose states the model connects. */
    const TavrinStateSpace& getStateSpace() const noexcept { return *stateSpace; }

private:
    std::size_t rowLength (int state) const noexcept
    {
        const auto row = static_cast<std::size_t> (state);
        return static_cast<std::size_t> (rowPointers[row + 1] - rowPointers[row]);
    }

    Vector<int> predecessors;
    Vector<int> rowPointers;
    Vector<float> probabilities;
    const TavrinStateSpace* stateSpace;
    float transitionLambda;
    float metreStayProbability;
};
} // namespace tarvo
