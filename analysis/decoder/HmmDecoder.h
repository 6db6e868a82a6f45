#pragma once

#include "analysis/decoder/AnchorConstrainedModel.h"
#include "analysis/network/NetworkTensor.h"
#include "analysis/decoder/ObservationModel.h"
#include "analysis/decoder/TransitionModel.h"
#include "analysis/decoder/ViterbiWorkspace.h"

#include "Algorithms/Vector.h"

#include <functional>
#include <utility>
#include <vector>

namespace tarvo
{
/** Finds the most likely bar-pointer state per frame for a network output: a
    Viterbi search in the probability domain, the forward values rescaled to
    sum 1 after every frame.

    On a sorted state space the search treats the downbeat, beat and other
    regions as blocks; on an unsorted one it visits every state. A frame whose
    values cannot be rescaled (activations that are all 0 or underflow, NaN or
    infinite activations) is decoded from the transitions alone, so the path
    stays a sequence of model transitions.

    Only multi-source states keep back-pointers: the whole trellis is never
    stored. Reuse one decoder for many decodes; nothing carries over.
*/
class HmmDecoder
{
public:
    /** Both models must be built on the same state space and outlive the decoder. */
    HmmDecoder (const TransitionModel& transitionModel, const ObservationModel& observationModel);

    /** Fills path with the most likely state of every frame of the network
        output (frames x beat, downbeat, no beat).

        shouldStop, when set, is asked before every frame of the search; once
        it returns true the search ends, path is left empty and the result is
        false. */
    bool decode (const NetworkTensor& networkOutput, Vector<int>& path, const std::function<bool()>& shouldStop = {});

    /** As decode, with the path forced through the anchors' states and kept to
        their allowed states. Every observation is raised by 1e-6 first. */
    bool decodeConstrained (const NetworkTensor& networkOutput, Vector<int>& path,
                            const AnchorConstrainedModel& anchors, const std::function<bool()>& shouldStop = {});

    /** The forward values after the last frame of the last decode, one per state. */
    VectorView<const float> getForwardValues() const noexcept { return current; }

private:
    using Row = ObservationModel::Row;

    void startSearch (std::size_t numFrames);
    // Each pass returns false when shouldStop asked it to stop.
    bool runSortedPass (const std::vector<Row>& observations, const std::function<bool()>& shouldStop);
    bool runGeneralPass (const std::vector<Row>& observations, const std::function<bool()>& shouldStop);
    bool runConstrainedPass (const std::vector<Row>& observations, const AnchorConstrainedModel& anchors,
                             const std::function<bool()>& shouldStop);

    void computeSortedFrame (std::size_t frame, const Row& row);
    void computeGeneralFrame (std::size_t frame, const Row& row);
    void computeConstrainedFrame (std::size_t frame, const Row& row, const std::vector<int>& allowedStates);
    void gatherSourceValues (int state, Vector<float>& values) const;
    // The largest product of scratch (the state's source values) and the
    // state's weights, and its first position; scratch is overwritten.
    float weightedMaximum (int state, int& bestPosition);
    float getScaleFromMean() const;
    float getScaleFromMagnitudes() const;

    const TransitionModel* transitionModel;
    const ObservationModel* observationModel;
    Vector<float> initialDistribution;
    ViterbiWorkspace workspace;

    int numStates;
    // Regions of a sorted space.
    int numDownbeatStates = 0;
    int numBeatStates = 0;
    int beatStatesBegin = 0;
    int otherStatesBegin = 0;

    Vector<float> current;
    Vector<float> previous;
    Vector<float> scratch;

    // The gathering states (downbeats and beats) of a sorted space, in groups
    // that share their sources: every downbeat state has the same sources, and
    // so do the beat states of one beat of one bar length. Per frame a group's
    // source values are gathered once into the first row of a block, copied
    // into its other rows, and the whole block is multiplied by the group's
    // weights in one operation; then each row's maximum is searched. Rows are
    // padded to a multiple of eight values so that every row starts aligned.
    struct GatherGroup
    {
        int firstState;
        int numStates;
        int numSources;
        std::size_t rowStride;
        std::size_t weightsOffset;
    };
    void computeGatheringStates (std::size_t frame);

    std::vector<GatherGroup> gatherGroups;
    Vector<float> groupWeights;   // each group's rows of weights, padded with zeros
    Vector<float> products;       // the block of the group being searched

    // Other states whose source is not the state just before them: the first
    // step after each beat. (state, source) pairs, sorted layout only.
    std::vector<std::pair<int, int>> otherStateExceptions;
};
} // namespace tarvo
