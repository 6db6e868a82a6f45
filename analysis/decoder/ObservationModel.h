#pragma once

#include "analysis/network/NetworkTensor.h"
#include "analysis/decoder/TavrinStateSpace.h"

#include "Algorithms/Vector.h"

#include <array>
#include <vector>

namespace tarvo
{
/** Turns the network's per-frame activations into the values the decoder
    multiplies into each state.

    Every state belongs to one class: beat (0), downbeat (1) or neither (2),
    the network's output columns. A frame's row holds the beat and downbeat
    activations as they are and the no-beat activation divided by
    observationLambda - 1, since far more states share that class.
*/
class ObservationModel
{
public:
    /** The class of a beat state that is not a downbeat; also the network's beat column. */
    static constexpr int beatClass = 0;
    /** The class of a downbeat state; also the network's downbeat column. */
    static constexpr int downbeatClass = 1;
    /** The class of every other state; also the network's no-beat column. */
    static constexpr int noBeatClass = 2;

    /** One frame's observation value per class. */
    using Row = std::array<float, 3>;

    /** Classifies every state of the space. The space must outlive the model. */
    ObservationModel (const TavrinStateSpace& stateSpace, float observationLambda);

    /** The class of every state, by state index. */
    const Vector<int>& getClasses() const noexcept { return classes; }

    /** One row per frame of a network output of three columns (beat, downbeat,
        no beat). Throws std::runtime_error ("Cannot process, condition
        violated") for another column count. */
    std::vector<Row> getObservations (const NetworkTensor& networkOutput) const;

    /** The space whose states are classified. */
    const TavrinStateSpace& getStateSpace() const noexcept { return *stateSpace; }

private:
    const TavrinStateSpace* stateSpace;
    Vector<int> classes;
    float noBeatScale;
};
} // namespace tarvo
