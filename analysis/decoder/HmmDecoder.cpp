/*
 * Runs a Viterbi search over the bar-pointer states of a network output, keeping only two frames
 * of forward values and leaving back-pointers in the ViterbiWorkspace for the final trace-back.
 * Each decode resets the buffers and then runs one pass: a block-wise pass when the state space is
 * sorted, a per-state pass otherwise, or a pass held to the anchors' allowed and forced states.
 * Every frame multiplies the weighted maxima of the previous frame by the frame's observation row,
 * then rescales them to sum 1. A frame that cannot be rescaled is recomputed with an all-ones row.
 * The constructor precomputes the source groups, padded weight rows and exceptions that the sorted
 * pass reads.
 */
#include "analysis/decoder/HmmDecoder.h"

#include "Algorithms/Check.h"
#include "Algorithms/VectorOperations.h"
#include "vectorops/OperationTable.h"

#include <algorithm>
#include <limits>

#include <xmmintrin.h>

namespace tarvo
{
namespace
{
// Observations that leave a frame's values as the transitions made them: the
// stand-in for a frame whose own observations wiped every value out.
constexpr ObservationModel::Row uninformativeRow { 1.0f, 1.0f, 1.0f };

// The constrained search raises every observation by this much, so that no
// state can drop to exactly 0 through its observation alone.
constexpr float constrainedObservationFloor = 0.000001f;

// What anchors leave of the forward values at the frame they force.
constexpr float forcedFrameFloor = 1e-16f;

// Values of states far from every likely path shrink frame after frame until
// they are subnormal, and arithmetic on subnormals is many times slower than on
// normal numbers. Flushing them to zero (and reading subnormal inputs as zero)
// for the duration of a search changes nothing that can win: a frame's values
// are rescaled to a mean of 1 / states, and anything below 1.2e-38 next to that
// takes no maximum and no back-pointer that leads to the final path.
class ScopedFlushToZero
{
public:
    // Saves the whole control register and sets both flags on top of it, so the destructor
    // restores the caller's other settings along with the two flags.
    ScopedFlushToZero() : saved (_mm_getcsr()) { _mm_setcsr (saved | flushToZero | denormalsAreZero); }
    ~ScopedFlushToZero() { _mm_setcsr (saved); }
    // Not copyable, so each saved register is restored by exactly one destructor.
    ScopedFlushToZero (const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator= (const ScopedFlushToZero&) = delete;

private:
    static constexpr unsigned flushToZero = 0x8000u;
    static constexpr unsigned denormalsAreZero = 0x0040u;
    unsigned saved;
};

// A frame whose values are all 0, or hold a NaN or an infinity, has no
// positive finite rescaling factor.
bool isUsableScale (float scale)
{
    // The upper bound rejects +infinity, which 1 / 0 gives for an all-zero frame; a NaN fails both
    // comparisons.
    return scale > 0.0f && scale <= std::numeric_limits<float>::max();
}

// A view of count values from begin; callers keep begin + count within the vector's size.
VectorView<float> range (Vector<float>& values, int begin, int count)
{
    return { values.data + begin, static_cast<std::size_t> (count) };
}

bool isStopRequested (const std::function<bool()>& shouldStop)
{
    // An empty function means no stop was asked for, and it is never called then.
    return shouldStop && shouldStop();
}
} // namespace

HmmDecoder::HmmDecoder (const TransitionModel& transitions, const ObservationModel& observations)
    : transitionModel (&transitions),
      observationModel (&observations),
      initialDistribution (static_cast<std::size_t> (transitions.getNumStates())),
      workspace (transitions),
      numStates (transitions.getNumStates()),
      current (static_cast<std::size_t> (numStates)),
      previous (static_cast<std::size_t> (numStates))
{
    // Classes are looked up by state index, so both models must number the same states.
    TRV_PREPARE_CHECK (observations.getStateSpace().getNumStates() == transitions.getNumStates());

    // Every state starts at 1, a flat start whose scale the first frame's rescaling removes.
    fill (initialDistribution, 1.0f);

    // scratch must hold the longest predecessor list, because gatherSourceValues writes one value
    // per source of any state.
    std::size_t mostSources = 0;
    for (int state = 0; state < numStates; ++state)
        mostSources = std::max (mostSources, transitions.getPredecessors (state).size());
    scratch.resize (mostSources);

    const auto& space = transitions.getStateSpace();
    // An unsorted space gets no groups or exceptions; the general pass needs neither.
    if (! space.isSorted())
        return;

    numDownbeatStates = space.getNumDownbeatStates();
    numBeatStates = space.getNumBeatStates();
    beatStatesBegin = space.getBeatStatesBegin();
    otherStatesBegin = space.getOtherStatesBegin();

    constexpr std::size_t rowAlignment = 8;
    std::size_t weightsSize = 0, largestBlock = 0;
    // Groups runs of consecutive states with identical predecessor lists. The four-iterator
    // std::equal also compares lengths, so lists of different sizes never merge. For example,
    // three states sharing 5 sources form one group with numStates 3, numSources 5 and rowStride
    // 8.
    for (int state = 0; state < otherStatesBegin;)
    {
        const auto sources = transitions.getPredecessors (state);
        int end = state + 1;
        while (end < otherStatesBegin && std::equal (sources.begin(), sources.end(), transitions.getPredecessors (end).begin(),
                                                     transitions.getPredecessors (end).end()))
            ++end;
        // Rounds up to a multiple of eight: 5 sources give (5 + 7) / 8 * 8 = 8, and 9 sources give
        // 16.
        const auto stride = (sources.size() + rowAlignment - 1) / rowAlignment * rowAlignment;
        // weightsOffset is the running total of earlier blocks, so each group's block follows the
        // previous one in groupWeights.
        gatherGroups.push_back ({ state, end - state, static_cast<int> (sources.size()), stride, weightsSize });
        weightsSize += stride * static_cast<std::size_t> (end - state);
        // products is reused for every group, so it only needs room for the largest block.
        largestBlock = std::max (largestBlock, stride * static_cast<std::size_t> (end - state));
        state = end;
    }

    groupWeights.resize (weightsSize);
    // Zeroing first leaves every padding slot of a row at weight 0.
    clear (groupWeights);
    for (const auto& group : gatherGroups)
        for (int row = 0; row < group.numStates; ++row)
        {
            const auto weights = transitions.getProbabilities (group.firstState + row);
            // Row r of a group starts at weightsOffset + r * rowStride, the layout
            // computeGatheringStates builds in products.
            std::copy (weights.begin(), weights.end(), groupWeights.begin() + group.weightsOffset + static_cast<std::size_t> (row) * group.rowStride);
        }
    products.resize (largestBlock);
    clear (products);

    // Records the other states whose first predecessor is not state - 1. computeSortedFrame can
    // then copy the whole region shifted by one and patch only these. Only source [0] is read, so
    // each such state is taken as having that one source.
    for (int state = otherStatesBegin; state < numStates; ++state)
    {
        const int source = transitions.getPredecessors (state)[0];
        if (source != state - 1)
            otherStateExceptions.emplace_back (state, source);
    }
}

bool HmmDecoder::decode (const NetworkTensor& networkOutput, Vector<int>& path, const std::function<bool()>& shouldStop)
{
    // Held for the whole decode, trace-back included; the destructor restores the register on
    // every return.
    const ScopedFlushToZero flushToZero;
    const auto observations = observationModel->getObservations (networkOutput);
    startSearch (observations.size());

    const bool finished = transitionModel->getStateSpace().isSorted() ? runSortedPass (observations, shouldStop)
                                                                      : runGeneralPass (observations, shouldStop);
    if (! finished)
    {
        path.resize (0);
        return false;
    }

    // Trace-back starts from the most likely final state, because current holds the last frame's
    // values after either pass.
    workspace.traceBack (static_cast<int> (argMax (current)), path);
    return true;
}

bool HmmDecoder::decodeConstrained (const NetworkTensor& networkOutput, Vector<int>& path,
                                    const AnchorConstrainedModel& anchors, const std::function<bool()>& shouldStop)
{
    const ScopedFlushToZero flushToZero;
    auto observations = observationModel->getObservations (networkOutput);
    // The floor is added before any product, so an allowed state with positive sources keeps a
    // positive value even where the network gives 0.
    for (auto& row : observations)
        for (auto& value : row)
            value += constrainedObservationFloor;

    startSearch (observations.size());
    // Only the constrained pass is used here, whether or not the space is sorted.
    if (! runConstrainedPass (observations, anchors, shouldStop))
    {
        path.resize (0);
        return false;
    }

    workspace.traceBack (static_cast<int> (argMax (current)), path);
    return true;
}

void HmmDecoder::startSearch (std::size_t numFrames)
{
    // With no frames no pass writes current, so trace-back and getForwardValues then see these
    // zeros.
    clear (current);
    // previous acts as the frame before frame 0: the flat initial distribution.
    copy (previous, initialDistribution);
    workspace.prepare (numFrames);
}

//==============================================================================
bool HmmDecoder::runSortedPass (const std::vector<Row>& observations, const std::function<bool()>& shouldStop)
{
    for (std::size_t frame = 0; frame < observations.size(); ++frame)
    {
        if (isStopRequested (shouldStop))
            return false;

        // Every value of current is rewritten below, so the buffers can trade places.
        if (frame > 0)
            std::swap (current, previous);

        // At frame 0 nothing is swapped, because previous already holds the initial distribution.
        computeSortedFrame (frame, observations[frame]);
        // For example, four states summing to 2 have mean 0.5, and the scale 1 / (4 * 0.5) = 0.5
        // brings their sum to 1.
        float scale = getScaleFromMean();
        if (! isUsableScale (scale))
        {
            // The retry recomputes from the same previous and rewrites the same values and
            // back-pointers, so it replaces the first attempt.
            computeSortedFrame (frame, uninformativeRow);
            scale = getScaleFromMean();
        }
        multiply (current, scale);
    }
    return true;
}

void HmmDecoder::computeSortedFrame (std::size_t frame, const Row& row)
{
    // Gathering states come first: they read only previous, and the observation multiplies below
    // act on the values they write.
    computeGatheringStates (frame);

    // Each region takes a single class's value, so one multiply covers it.
    multiply (range (current, 0, numDownbeatStates), row[ObservationModel::downbeatClass]);
    multiply (range (current, beatStatesBegin, numBeatStates), row[ObservationModel::beatClass]);

    // Almost every other state comes from the state just before it, with weight 1.
    const int numOtherStates = numStates - otherStatesBegin;
    // The source range starts one state earlier, so current[s] = previous[s - 1] for every other
    // state s. The first other state reads the last state before the region.
    copy (range (current, otherStatesBegin, numOtherStates), range (previous, otherStatesBegin - 1, numOtherStates));
    // Exceptions overwrite the shifted copy, so they must come after it.
    for (const auto& [state, source] : otherStateExceptions)
        current[static_cast<std::size_t> (state)] = previous[static_cast<std::size_t> (source)];
    multiply (range (current, otherStatesBegin, numOtherStates), row[ObservationModel::noBeatClass]);
}

void HmmDecoder::computeGatheringStates (std::size_t frame)
{
    for (const auto& group : gatherGroups)
    {
        // All states of a group share these sources, so the first state's list serves every row.
        const auto sources = transitionModel->getPredecessors (group.firstState);
        const auto numSources = static_cast<std::size_t> (group.numSources);
        // Only the first numSources slots of row 0 are filled; the search below never reads past
        // numSources in any row.
        for (std::size_t k = 0; k < numSources; ++k)
            products[k] = previous[static_cast<std::size_t> (sources[k])];
        // Doubling the rows already filled: a few long copies instead of one per row.
        const auto blockSize = group.rowStride * static_cast<std::size_t> (group.numStates);
        // For rowStride 8 and 3 rows (block 24), filled 8 copies 8 values, filled 16 copies
        // min(16, 8) = 8, and the block is full.
        for (std::size_t filled = group.rowStride; filled < blockSize; filled *= 2)
            std::copy_n (products.begin(), std::min (filled, blockSize - filled), products.begin() + filled);
        // One element-wise multiply turns every row into its state's weight times source value.
        multiply (VectorView<float> (products.data, blockSize),
                  VectorView<const float> (groupWeights.data + group.weightsOffset, blockSize));

        for (int r = 0; r < group.numStates; ++r)
        {
            const int state = group.firstState + r;
            int bestPosition = 0;
            // Searches the first numSources products of row r; the maximum goes straight into the
            // state's value in current and its position into bestPosition.
            trvfMaxIndex (products.data + static_cast<std::size_t> (r) * group.rowStride, current.data + state, &bestPosition,
                          group.numSources);
            // A single-source state needs no back-pointer, because its only source is already
            // known.
            if (! workspace.hasSingleSource (state))
                workspace.setBackPointer (frame, state, bestPosition);
        }
    }
}

float HmmDecoder::getScaleFromMean() const
{
    // numStates * mean is the sum of current, so the rescaled frame sums to 1; an all-zero frame
    // gives 1 / 0, which isUsableScale rejects.
    return 1.0f / (static_cast<float> (numStates) * mean (current));
}

//==============================================================================
bool HmmDecoder::runGeneralPass (const std::vector<Row>& observations, const std::function<bool()>& shouldStop)
{
    for (std::size_t frame = 0; frame < observations.size(); ++frame)
    {
        if (isStopRequested (shouldStop))
            return false;

        if (frame > 0)
            std::swap (current, previous);

        // Same frame loop as the sorted pass, but every state is visited in index order and the
        // scale comes from the sum of magnitudes.
        computeGeneralFrame (frame, observations[frame]);
        float scale = getScaleFromMagnitudes();
        if (! isUsableScale (scale))
        {
            computeGeneralFrame (frame, uninformativeRow);
            scale = getScaleFromMagnitudes();
        }
        multiply (current, scale);
    }
    return true;
}

void HmmDecoder::computeGeneralFrame (std::size_t frame, const Row& row)
{
    const auto& classes = observationModel->getClasses();

    for (int state = 0; state < numStates; ++state)
    {
        float value = 0.0f;
        // A single source is taken unweighted and sets no back-pointer.
        if (workspace.hasSingleSource (state))
        {
            value = previous[static_cast<std::size_t> (transitionModel->getPredecessors (state)[0])];
        }
        else
        {
            // gatherSourceValues fills scratch, which weightedMaximum then multiplies in place by
            // the weights.
            gatherSourceValues (state, scratch);
            int bestPosition = 0;
            value = weightedMaximum (state, bestPosition);
            workspace.setBackPointer (frame, state, bestPosition);
        }
        const auto index = static_cast<std::size_t> (state);
        // The state's class picks which of the row's three values applies.
        current[index] = value * row[static_cast<std::size_t> (classes[index])];
    }
}

float HmmDecoder::getScaleFromMagnitudes() const
{
    // The factor tarvo::normalise applies, checked before it is applied.
    return 1.0f / sumOfMagnitudes (current);
}

//==============================================================================
bool HmmDecoder::runConstrainedPass (const std::vector<Row>& observations, const AnchorConstrainedModel& anchors,
                                     const std::function<bool()>& shouldStop)
{
    for (std::size_t frame = 0; frame < observations.size(); ++frame)
    {
        if (isStopRequested (shouldStop))
            return false;

        const int anchorFrame = static_cast<int> (frame);
        // Called before every attempt at a frame, the retry included, because
        // computeConstrainedFrame writes a back-pointer only when a candidate strictly beats the
        // running value, so a state can pass a frame without one.
        workspace.pointToFirstSources (frame);

        // A forced frame computes nothing. It records the best state of the frame before, then
        // sets previous to the floor everywhere and to 1 at the forced state, so the next frame
        // starts from there. The continue skips rescaling and the copy.
        if (anchors.isForced (anchorFrame))
        {
            workspace.setAnchorBackPointer (frame, static_cast<int> (argMax (previous)));
            fill (previous, forcedFrameFloor);
            previous[static_cast<std::size_t> (anchors.getForcedState (anchorFrame))] = 1.0f;
            continue;
        }

        // States outside allowedStates stay 0, so at the next frame their candidates are 0 and
        // never win.
        const auto& allowedStates = anchors.getAllowedStates (anchorFrame);
        computeConstrainedFrame (frame, observations[frame], allowedStates);
        float scale = getScaleFromMagnitudes();
        if (! isUsableScale (scale))
        {
            workspace.pointToFirstSources (frame);
            computeConstrainedFrame (frame, uninformativeRow, allowedStates);
            scale = getScaleFromMagnitudes();
        }
        multiply (current, scale);
        // A copy rather than a swap, because a forced frame writes straight into previous. Both
        // buffers end equal, so after the loop current also holds the last computed frame.
        copy (previous, current);
    }
    return true;
}

void HmmDecoder::computeConstrainedFrame (std::size_t frame, const Row& row, const std::vector<int>& allowedStates)
{
    const auto& classes = observationModel->getClasses();
    // Starting from 0 serves both the allowed-state limit and the running maximum, since a
    // candidate of 0 never replaces it.
    clear (current);

    for (const int state : allowedStates)
    {
        const auto index = static_cast<std::size_t> (state);
        const auto sources = transitionModel->getPredecessors (state);
        const auto weights = transitionModel->getProbabilities (state);
        float& value = current[index];

        if (workspace.hasSingleSource (state))
        {
            value = previous[static_cast<std::size_t> (sources[0])];
        }
        else
        {
            // Strictly greater: the first of equal sources wins.
            for (std::size_t k = 0; k < sources.size(); ++k)
            {
                // Weights 0.6 and 0.4 on previous values 0.5 and 1.0 give candidates 0.3 and 0.4;
                // the second wins, and its position 1 becomes the back-pointer.
                const float candidate = weights[k] * previous[static_cast<std::size_t> (sources[k])];
                if (value < candidate)
                {
                    value = candidate;
                    workspace.setBackPointer (frame, state, static_cast<int> (k));
                }
            }
        }
        // The observation applies after the maximum, as in the other passes.
        value *= row[static_cast<std::size_t> (classes[index])];
    }
}

//==============================================================================
void HmmDecoder::gatherSourceValues (int state, Vector<float>& values) const
{
    // Writes sources.size() values into the first slots; the constructor sized scratch for the
    // longest list.
    const auto sources = transitionModel->getPredecessors (state);
    for (std::size_t k = 0; k < sources.size(); ++k)
        values[k] = previous[static_cast<std::size_t> (sources[k])];
}

float HmmDecoder::weightedMaximum (int state, int& bestPosition)
{
    const auto weights = transitionModel->getProbabilities (state);
    // A view over only the first weights.size() values of scratch, which gatherSourceValues filled
    // for this same state.
    const VectorView<float> weighted (scratch.data, weights.size());
    multiply (weighted, weights);
    // bestPosition is a position in the state's predecessor list, not a state index.
    return maxWithIndex (weighted, bestPosition);
}
} // namespace tarvo
