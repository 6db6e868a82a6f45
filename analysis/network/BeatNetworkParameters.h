#pragma once

#include "analysis/network/BeatNetworkModel.h"
#include "analysis/network/NetworkTensor.h"

#include <Eigen/Core>

#include <array>
#include <string>

// The weights of the beat network as the document reader fills them and the
// prediction reads them. Internal to the network stage: it needs Eigen, which
// the analysis library keeps to itself.
namespace tarvo::detail
{
using RowMajorMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

constexpr int numUnits = static_cast<int> (BeatNetworkModel::numUnits);
constexpr int numGateValues = 4 * numUnits;  // input, forget, cell, output gate, in this order
constexpr int numLstmOutputs = 2 * numUnits; // forward, then backward
constexpr int numFeatures = static_cast<int> (BeatNetworkModel::numFeatures);
constexpr int numClasses = static_cast<int> (BeatNetworkModel::numClasses);
constexpr int numLstmLayers = 3;

using GateRow = Eigen::Matrix<float, 1, numGateValues>;

/** One direction of an LSTM layer, in Keras layout: kernel (inputs x 100),
    recurrent kernel (25 x 100), bias (100); gate columns input, forget, cell,
    output. */
struct LstmDirection
{
    RowMajorMatrix kernel;
    Eigen::Matrix<float, numUnits, numGateValues, Eigen::RowMajor> recurrentKernel;
    GateRow bias;
};

struct BidirectionalLstm
{
    LstmDirection forward;
    LstmDirection backward;
};

struct BeatNetworkParameters
{
    std::array<BidirectionalLstm, numLstmLayers> lstmLayers;
    Eigen::Matrix<float, numLstmOutputs, numClasses, Eigen::RowMajor> denseKernel;
    Eigen::Matrix<float, 1, numClasses> denseBias;
    NetworkTensor testInput;
    NetworkTensor testOutput;
    std::string hash;
};
} // namespace tarvo::detail
