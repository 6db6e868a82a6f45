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

/** Runs one LSTM direction over the whole sequence and writes its hidden
    states into the columns [outputColumn, outputColumn + 25) of output, row t
    for frame t. The backward direction reads the frames last to first, which
    is the same as running over the reversed sequence and reversing its
    outputs back. Returns false, leaving output unfinished, when shouldStop
    asks to stop. */
bool runDirection (const LstmDirection& lstm, const Eigen::Ref<const RowMajorMatrix>& input, bool backwards,
                   RowMajorMatrix& projection, RowMajorMatrix& output, Eigen::Index outputColumn,
                   const std::function<bool()>& shouldStop)
{
    if (shouldStop && shouldStop())
        return false;

    // The input part of every gate does not depend on the recurrence: one
    // matrix product covers all frames, leaving 25 x 100 products per step.
    projection.noalias() = input * lstm.kernel;
    projection.rowwise() += lstm.bias;

    Eigen::Matrix<float, 1, numUnits> hidden = Eigen::Matrix<float, 1, numUnits>::Zero();
    UnitArray cell = UnitArray::Zero();
    GateRow gates;

    const auto numFrames = input.rows();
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
std::optional<RowMajorMatrix> runBidirectional (const BidirectionalLstm& layer, const Eigen::Ref<const RowMajorMatrix>& input,
                                                RowMajorMatrix& projection, const std::function<bool()>& shouldStop)
{
    RowMajorMatrix output (input.rows(), numLstmOutputs);
    adviseLargePages (output.data(), static_cast<std::size_t> (output.size()) * sizeof (float));
    if (! runDirection (layer.forward, input, false, projection, output, 0, shouldStop)
        || ! runDirection (layer.backward, input, true, projection, output, numUnits, shouldStop))
        return std::nullopt;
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

    const auto frames = static_cast<Eigen::Index> (numFrames);
    const Eigen::Map<const RowMajorMatrix> input (features, frames, numFeatures);

    RowMajorMatrix projection (frames, numGateValues);
    adviseLargePages (projection.data(), static_cast<std::size_t> (projection.size()) * sizeof (float));
    auto hidden = runBidirectional (parameters->lstmLayers[0], input, projection, shouldStop);
    for (std::size_t layer = 1; layer < parameters->lstmLayers.size() && hidden; ++layer)
        hidden = runBidirectional (parameters->lstmLayers[layer], *hidden, projection, shouldStop);
    if (! hidden)
        return std::nullopt;

    NetworkTensor output (numFrames, numClasses);
    Eigen::Map<RowMajorMatrix> logits (output.getData(), frames, numClasses);
    logits.noalias() = *hidden * parameters->denseKernel;
    logits.rowwise() += parameters->denseBias;

    // Softmax per frame, shifted by the row's maximum so that exp cannot overflow.
    for (Eigen::Index frame = 0; frame < frames; ++frame)
    {
        auto row = logits.row (frame).array();
        row = (row - row.maxCoeff()).exp();
        row /= row.sum();
    }
    return output;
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
