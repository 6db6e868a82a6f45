/*
 * Assigns each state of a space one of three classes from its flags. It also turns each frame of
 * network output into a row of three class values, the no-beat value scaled by 1 /
 * (observationLambda - 1).
 */
#include "analysis/decoder/ObservationModel.h"

#include "Algorithms/Check.h"

namespace tarvo
{
// For example, observationLambda 16 gives noBeatScale 1 / 15.
ObservationModel::ObservationModel (const TavrinStateSpace& space, float observationLambda)
    : stateSpace (&space),
      classes (static_cast<std::size_t> (space.getNumStates())),
      noBeatScale (1.0f / (observationLambda - 1.0f))
{
    for (int index = 0; index < space.getNumStates(); ++index)
    {
        const auto& state = space.getState (index);
        // isDownbeat is tested first, so a state with both flags counts as a downbeat.
        classes[static_cast<std::size_t> (index)] = state.isDownbeat ? downbeatClass
                                                  : (state.isBeat ? beatClass : noBeatClass);
    }
}

std::vector<ObservationModel::Row> ObservationModel::getObservations (const NetworkTensor& networkOutput) const
{
    const auto numFrames = networkOutput.getNumRows();
    // Zero frames pass whatever the column count and give an empty result.
    TRV_PROCESS_CHECK (numFrames == 0 || networkOutput.getNumColumns() == 3);

    // Activations 0.3, 0.1 and 0.6 with observationLambda 16 give the row (0.3, 0.1, 0.04),
    // ordered by class index.
    std::vector<Row> rows (numFrames);
    for (std::size_t frame = 0; frame < numFrames; ++frame)
        rows[frame] = { networkOutput.get (frame, beatClass),
                        networkOutput.get (frame, downbeatClass),
                        networkOutput.get (frame, noBeatClass) * noBeatScale };
    return rows;
}
} // namespace tarvo
