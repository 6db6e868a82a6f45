#include "analysis/network/BeatNetworkModel.h"

#include "analysis/LargePages.h"
#include "analysis/network/BeatModelDocumentReader.h"
#include "analysis/network/BeatNetworkParameters.h"

#include <Eigen/Core>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>

namespace tarvo
{
namespace
{
using namespace detail;
using UnitArray = Eigen::Array<float, 1, numUnits>;

/** Writes the input part of every gate of one direction, input x kernel + bias,
    into projection (one row per frame); false when it was asked to stop first. */
using InputProjection = std::function<bool (const LstmDirection& lstm, RowMajorMatrix& projection)>;

/** The projection of an input held in memory as a whole. */
InputProjection projectionOf (const Eigen::Ref<const RowMajorMatrix>& input)
{
    return [input] (const LstmDirection& lstm, RowMajorMatrix& projection)
    {
        projection.noalias() = input * lstm.kernel;
        projection.rowwise() += lstm.bias;
        return true;
    };
}

/** The projection of an input that source writes a block of frames at a time, so
    that the input never stands in memory as a whole. Writing the frames may take a
    while: shouldStop is asked before every block. */
InputProjection projectionOf (const BeatNetworkModel::FrameSource& source, std::size_t numFrames, const std::function<bool()>& shouldStop)
{
    return [&source, numFrames, &shouldStop] (const LstmDirection& lstm, RowMajorMatrix& projection)
    {
        constexpr std::size_t framesPerBlock = 1024;
        RowMajorMatrix block (static_cast<Eigen::Index> (std::min (framesPerBlock, numFrames)), numFeatures);
        for (std::size_t first = 0; first < numFrames; first += framesPerBlock)
        {
            if (shouldStop && shouldStop())
                return false;
            const auto count = std::min (framesPerBlock, numFrames - first);
            source (first, count, block.data());
            projection.middleRows (static_cast<Eigen::Index> (first), static_cast<Eigen::Index> (count)).noalias()
                = block.topRows (static_cast<Eigen::Index> (count)) * lstm.kernel;
        }
        projection.rowwise() += lstm.bias;
        return true;
    };
}

/** Runs one LSTM direction over the whole sequence and writes its hidden
    states into the columns [outputColumn, outputColumn + 25) of output, row t
    for frame t. The backward direction reads the frames last to first, which
    is the same as running over the reversed sequence and reversing its
    outputs back. Returns false, leaving output unfinished, when shouldStop
    asks to stop. */
bool runDirection (const LstmDirection& lstm, const InputProjection& project, bool backwards,
                   RowMajorMatrix& projection, RowMajorMatrix& output, Eigen::Index outputColumn,
                   const std::function<bool()>& shouldStop)
{
    if (shouldStop && shouldStop())
        return false;

    // The input part of every gate does not depend on the recurrence: one
    // matrix product covers all frames, leaving 25 x 100 products per step.
    if (! project (lstm, projection))
        return false;

    Eigen::Matrix<float, 1, numUnits> hidden = Eigen::Matrix<float, 1, numUnits>::Zero();
    UnitArray cell = UnitArray::Zero();
    GateRow gates;

    const auto numFrames = projection.rows();
    for (Eigen::Index step = 0; step < numFrames; ++step)
    {
        if (shouldStop && shouldStop())
            return false;

        const auto frame = backwards ? numFrames - 1 - step : step;
        gates.noalias() = projection.row (frame) + hidden * lstm.recurrentKernel;

        const auto inputGate = gates.segment<numUnits> (0).array().logistic();
        const auto forgetGate = gates.segment<numUnits> (numUnits).array().logistic();
        const auto candidate = gates.segment<numUnits> (2 * numUnits).array().tanh();
        const auto outputGate = gates.segment<numUnits> (3 * numUnits).array().logistic();

        cell = forgetGate * cell + inputGate * candidate;
        hidden = (outputGate * cell.tanh()).matrix();
        output.block<1, numUnits> (frame, outputColumn) = hidden;
    }
    return true;
}

/** The layer's output, or nothing when shouldStop asked to stop. */
std::optional<RowMajorMatrix> runBidirectional (const BidirectionalLstm& layer, const InputProjection& project,
                                                RowMajorMatrix& projection, const std::function<bool()>& shouldStop)
{
    RowMajorMatrix output (projection.rows(), numLstmOutputs);
    adviseLargePages (output.data(), static_cast<std::size_t> (output.size()) * sizeof (float));
    if (! runDirection (layer.forward, project, false, projection, output, 0, shouldStop)
        || ! runDirection (layer.backward, project, true, projection, output, numUnits, shouldStop))
        return std::nullopt;
    return output;
}

/** The network's output for the input that projectInput projects, or nothing when
    shouldStop asked to stop. */
std::optional<NetworkTensor> predictFrom (const BeatNetworkParameters& parameters, const InputProjection& projectInput,
                                          std::size_t numFrames, const std::function<bool()>& shouldStop)
{
    const auto frames = static_cast<Eigen::Index> (numFrames);
    RowMajorMatrix projection (frames, numGateValues);
    adviseLargePages (projection.data(), static_cast<std::size_t> (projection.size()) * sizeof (float));
    auto hidden = runBidirectional (parameters.lstmLayers[0], projectInput, projection, shouldStop);
    for (std::size_t layer = 1; layer < parameters.lstmLayers.size() && hidden; ++layer)
        hidden = runBidirectional (parameters.lstmLayers[layer], projectionOf (*hidden), projection, shouldStop);
    if (! hidden)
        return std::nullopt;

    NetworkTensor output (numFrames, numClasses);
    Eigen::Map<RowMajorMatrix> logits (output.getData(), frames, numClasses);
    logits.noalias() = *hidden * parameters.denseKernel;
    logits.rowwise() += parameters.denseBias;

    // Softmax per frame, shifted by the row's maximum so that exp cannot overflow.
    for (Eigen::Index frame = 0; frame < frames; ++frame)
    {
        auto row = logits.row (frame).array();
        row = (row - row.maxCoeff()).exp();
        row /= row.sum();
    }
    return output;
}
} // namespace

//==============================================================================
BeatNetworkModel::BeatNetworkModel (std::unique_ptr<const detail::BeatNetworkParameters> parametersToUse)
    : parameters (std::move (parametersToUse)) {}

BeatNetworkModel::BeatNetworkModel (BeatNetworkModel&&) noexcept = default;
BeatNetworkModel& BeatNetworkModel::operator= (BeatNetworkModel&&) noexcept = default;
BeatNetworkModel::~BeatNetworkModel() = default;

BeatNetworkModel BeatNetworkModel::read (std::istream& document)
{
    return BeatNetworkModel (detail::readBeatModelDocument (document));
}

NetworkTensor BeatNetworkModel::predict (const NetworkTensor& features) const
{
    if (features.getNumRows() != 0 && features.getNumColumns() != numFeatures)
        throw std::runtime_error ("Network input must have " + std::to_string (numFeatures) + " values per frame, not "
                                  + std::to_string (features.getNumColumns()));

    return predict (features.getData(), features.getNumRows());
}

NetworkTensor BeatNetworkModel::predict (const float* features, std::size_t numFrames) const
{
    return *predict (features, numFrames, {});
}

std::optional<NetworkTensor> BeatNetworkModel::predict (const float* features, std::size_t numFrames,
                                                        const std::function<bool()>& shouldStop) const
{
    if (numFrames == 0)
        return NetworkTensor (0, numClasses);

    if (features == nullptr)
        throw std::runtime_error ("Network input is null");

    const Eigen::Map<const RowMajorMatrix> input (features, static_cast<Eigen::Index> (numFrames), numFeatures);
    return predictFrom (*parameters, projectionOf (input), numFrames, shouldStop);
}

std::optional<NetworkTensor> BeatNetworkModel::predict (const FrameSource& source, std::size_t numFrames,
                                                        const std::function<bool()>& shouldStop) const
{
    if (numFrames == 0)
        return NetworkTensor (0, numClasses);

    return predictFrom (*parameters, projectionOf (source, numFrames, shouldStop), numFrames, shouldStop);
}

const NetworkTensor& BeatNetworkModel::getTestInput() const noexcept { return parameters->testInput; }
const NetworkTensor& BeatNetworkModel::getTestOutput() const noexcept { return parameters->testOutput; }
const std::string& BeatNetworkModel::getHash() const noexcept { return parameters->hash; }

float BeatNetworkModel::measureTestCaseDeviation() const
{
    const auto output = predict (parameters->testInput);
    float largest = 0.0f;
    for (std::size_t i = 0; i < output.getNumValues(); ++i)
    {
        const auto difference = std::abs (output.getData()[i] - parameters->testOutput.getData()[i]);
        if (std::isnan (difference))
            return difference; // std::max would drop it
        largest = std::max (largest, difference);
    }
    return largest;
}
} // namespace tarvo
