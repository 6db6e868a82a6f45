#include "analysis/network/BeatNetworkModel.h"

#include <Eigen/Core>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <istream>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

namespace tarvo
{
namespace
{
using nlohmann::json;
using RowMajorMatrix = Eigen::Matrix<float, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

constexpr int numUnits = static_cast<int> (BeatNetworkModel::numUnits);
constexpr int numGateValues = 4 * numUnits;  // input, forget, cell, output gate, in this order
constexpr int numLstmOutputs = 2 * numUnits; // forward, then backward
constexpr int numFeatures = static_cast<int> (BeatNetworkModel::numFeatures);
constexpr int numClasses = static_cast<int> (BeatNetworkModel::numClasses);
constexpr int numLstmLayers = 3;

using GateRow = Eigen::Matrix<float, 1, numGateValues>;
using UnitArray = Eigen::Array<float, 1, numUnits>;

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
} // namespace

namespace detail
{
struct BeatNetworkParameters
{
    std::array<BidirectionalLstm, numLstmLayers> lstmLayers;
    Eigen::Matrix<float, numLstmOutputs, numClasses, Eigen::RowMajor> denseKernel;
    Eigen::Matrix<float, 1, numClasses> denseBias;
    NetworkTensor testInput;
    NetworkTensor testOutput;
    std::string hash;
};
} // namespace detail

//==============================================================================
namespace
{
[[noreturn]] void fail (const std::string& message)
{
    throw std::runtime_error ("Model document: " + message);
}

/** A path for an error message; the empty path is the document itself. */
std::string placeName (const std::string& path)
{
    return path.empty() ? std::string ("the document") : path;
}

std::string childPath (const std::string& path, const std::string& key)
{
    return path.empty() ? key : path + "." + key;
}

std::string indexPath (const std::string& path, std::size_t index)
{
    return path + "[" + std::to_string (index) + "]";
}

/** A value as JSON text, shortened so that an error message stays readable. */
std::string describe (const json& value)
{
    auto text = value.dump();
    constexpr std::size_t maxLength = 60;
    return text.size() > maxLength ? text.substr (0, maxLength) + "..." : text;
}

const json& member (const json& object, const std::string& key, const std::string& path)
{
    if (! object.is_object())
        fail (placeName (path) + " is not an object");

    const auto found = object.find (key);
    if (found == object.end())
        fail (placeName (path) + " has no \"" + key + "\"");

    return *found;
}

const json& arrayOfSize (const json& value, std::size_t size, const std::string& path)
{
    if (! value.is_array() || value.size() != size)
        fail (path + " must be an array of " + std::to_string (size) + ", found " + describe (value));
    return value;
}

const std::string& stringMember (const json& object, const std::string& key, const std::string& path)
{
    const auto& value = member (object, key, path);
    if (! value.is_string())
        fail (childPath (path, key) + " must be a string, found " + describe (value));
    return value.get_ref<const std::string&>();
}

/** Numbers compare by value, so 25 and 25.0 both match 25. */
void expectMember (const json& object, const std::string& key, const json& expected, const std::string& path)
{
    const auto& value = member (object, key, path);
    if (value != expected)
        fail (childPath (path, key) + " is " + describe (value) + ", expected " + describe (expected));
}

void expectOnlyKeys (const json& object, const std::set<std::string>& allowed, const std::string& path)
{
    if (! object.is_object())
        fail (placeName (path) + " is not an object");

    for (const auto& item : object.items())
        if (allowed.count (item.key()) == 0)
            fail (placeName (path) + " holds \"" + item.key() + "\", which the model form does not have");
}

//==============================================================================
std::uint8_t base64Digit (char c)
{
    if (c >= 'A' && c <= 'Z') return static_cast<std::uint8_t> (c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<std::uint8_t> (c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<std::uint8_t> (c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 0xff;
}

/** Standard base64 with '=' padding, nothing else allowed: no white space, no
    padding inside the text, no set bits in the unused part of the last digit. */
std::vector<std::uint8_t> decodeBase64 (const std::string& text, const std::string& path)
{
    if (text.size() % 4 != 0)
        fail (path + ": base64 length " + std::to_string (text.size()) + " is not a multiple of 4");

    std::size_t padding = 0;
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;

    const auto numDigits = text.size() - padding;
    std::vector<std::uint8_t> bytes;
    bytes.reserve (numDigits * 3 / 4);

    std::uint32_t bits = 0;
    int numBits = 0;
    for (std::size_t i = 0; i < numDigits; ++i)
    {
        const auto digit = base64Digit (text[i]);
        if (digit == 0xff)
            fail (path + ": invalid base64 character (code " + std::to_string (static_cast<unsigned char> (text[i]))
                  + ") at position " + std::to_string (i));

        bits = (bits << 6) | digit;
        numBits += 6;
        if (numBits >= 8)
        {
            numBits -= 8;
            bytes.push_back (static_cast<std::uint8_t> (bits >> numBits));
            bits &= (1u << numBits) - 1u;
        }
    }

    if (bits != 0)
        fail (path + ": malformed base64 padding (unused bits are set)");

    return bytes;
}

/** The floats of a list of base64 chunks, checked for count and finiteness. */
std::vector<float> decodeFloats (const json& chunks, std::size_t expectedCount, const std::string& path)
{
    if (! chunks.is_array())
        fail (path + " must be an array of base64 text chunks, found " + describe (chunks));

    std::string text;
    for (std::size_t i = 0; i < chunks.size(); ++i)
    {
        if (! chunks[i].is_string())
            fail (indexPath (path, i) + " must be a base64 text chunk, found " + describe (chunks[i]));
        text += chunks[i].get_ref<const std::string&>();
    }

    const auto bytes = decodeBase64 (text, path);
    if (bytes.size() % 4 != 0)
        fail (path + ": " + std::to_string (bytes.size()) + " bytes do not make whole 32-bit floats");

    const auto count = bytes.size() / 4;
    if (count != expectedCount)
        fail (path + " holds " + std::to_string (count) + " floats, expected " + std::to_string (expectedCount));

    std::vector<float> values (count);
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto* littleEndian = &bytes[4 * i];
        const std::uint32_t word = static_cast<std::uint32_t> (littleEndian[0])
                                   | (static_cast<std::uint32_t> (littleEndian[1]) << 8)
                                   | (static_cast<std::uint32_t> (littleEndian[2]) << 16)
                                   | (static_cast<std::uint32_t> (littleEndian[3]) << 24);
        std::memcpy (&values[i], &word, sizeof (float));
        if (! std::isfinite (values[i]))
            fail (path + ": value " + std::to_string (i) + " is not finite");
    }
    return values;
}

//==============================================================================
/** Reads one whole document into Parameters, checking each part where it is read. */
class ModelDocumentReader
{
public:
    using Parameters = detail::BeatNetworkParameters;

    explicit ModelDocumentReader (const json& documentToRead) : document (documentToRead) {}

    std::unique_ptr<Parameters> read()
    {
        expectOnlyKeys (document, { "architecture", "hash", "image_data_format", "input_shapes",
                                    "output_shapes", "tests", "trainable_params" }, "");
        auto parameters = std::make_unique<Parameters>();

        const auto layerNames = readArchitecture (member (document, "architecture", ""));
        parameters->hash = readHash();
        expectMember (document, "image_data_format", "channels_last", "");
        expectMember (document, "input_shapes", json::array ({ json::array ({ nullptr, numFeatures }) }), "");
        expectMember (document, "output_shapes", json::array ({ json::array ({ nullptr, numClasses }) }), "");
        readTestCase (*parameters);
        readTrainableParameters (layerNames, *parameters);
        return parameters;
    }

private:
    const json& document;

    /** Checks the layer chain input -> 3 x bidirectional LSTM -> time-distributed
        dense and returns the names of its layers in order. */
    std::vector<std::string> readArchitecture (const json& architecture)
    {
        const std::string path = "architecture";
        expectMember (architecture, "backend", "tensorflow", path);
        expectMember (architecture, "class_name", "Functional", path);
        stringMember (architecture, "keras_version", path);

        const auto configPath = childPath (path, "config");
        const auto& config = member (architecture, "config", path);
        const auto layersPath = childPath (configPath, "layers");
        const auto& layers = arrayOfSize (member (config, "layers", configPath), numLstmLayers + 2, layersPath);

        std::vector<std::string> names;
        for (std::size_t i = 0; i < layers.size(); ++i)
        {
            const auto layerPath = indexPath (layersPath, i);
            const auto& layer = layers[i];
            const auto& name = stringMember (layer, "name", layerPath);
            if (std::find (names.begin(), names.end(), name) != names.end())
                fail (layerPath + ".name \"" + name + "\" is used by an earlier layer");

            checkInbound (member (layer, "inbound_nodes", layerPath), i == 0 ? nullptr : &names.back(),
                          childPath (layerPath, "inbound_nodes"));

            const auto layerConfigPath = childPath (layerPath, "config");
            if (i == 0)
            {
                expectMember (layer, "class_name", "InputLayer", layerPath);
                const auto& layerConfig = member (layer, "config", layerPath);
                expectMember (layerConfig, "batch_input_shape", json::array ({ nullptr, nullptr, numFeatures }), layerConfigPath);
                expectMember (layerConfig, "dtype", "float32", layerConfigPath);
            }
            else if (i <= numLstmLayers)
            {
                expectMember (layer, "class_name", "Bidirectional", layerPath);
                checkBidirectionalConfig (member (layer, "config", layerPath), layerConfigPath);
            }
            else
            {
                expectMember (layer, "class_name", "TimeDistributed", layerPath);
                checkTimeDistributedConfig (member (layer, "config", layerPath), layerConfigPath);
            }
            names.push_back (name);
        }

        checkEndpoint (member (config, "input_layers", configPath), names.front(), childPath (configPath, "input_layers"));
        checkEndpoint (member (config, "output_layers", configPath), names.back(), childPath (configPath, "output_layers"));
        return names;
    }

    /** A layer is fed by exactly one node: the previous layer's output (the input layer by none). */
    static void checkInbound (const json& inboundNodes, const std::string* previousName, const std::string& path)
    {
        if (previousName == nullptr)
        {
            arrayOfSize (inboundNodes, 0, path);
            return;
        }

        const auto& node = arrayOfSize (arrayOfSize (inboundNodes, 1, path)[0], 1, indexPath (path, 0));
        const auto& source = node[0];
        if (! source.is_array() || source.empty() || source[0] != *previousName)
            fail (indexPath (indexPath (path, 0), 0) + " is " + describe (source) + ", expected the layer \""
                  + *previousName + "\" before it");
    }

    static void checkEndpoint (const json& endpoints, const std::string& layerName, const std::string& path)
    {
        const auto& endpoint = arrayOfSize (endpoints, 1, path)[0];
        if (! endpoint.is_array() || endpoint.empty() || endpoint[0] != layerName)
            fail (indexPath (path, 0) + " is " + describe (endpoint) + ", expected the layer \"" + layerName + "\"");
    }

    static void checkBidirectionalConfig (const json& config, const std::string& path)
    {
        expectMember (config, "merge_mode", "concat", path);
        if (config.contains ("backward_layer"))
            fail (path + " holds \"backward_layer\": both directions must use the layer's own configuration");

        const auto lstmPath = childPath (path, "layer");
        const auto& lstm = member (config, "layer", path);
        expectMember (lstm, "class_name", "LSTM", lstmPath);

        const auto lstmConfigPath = childPath (lstmPath, "config");
        const auto& lstmConfig = member (lstm, "config", lstmPath);
        expectMember (lstmConfig, "units", numUnits, lstmConfigPath);
        expectMember (lstmConfig, "activation", "tanh", lstmConfigPath);
        expectMember (lstmConfig, "recurrent_activation", "sigmoid", lstmConfigPath);
        expectMember (lstmConfig, "use_bias", true, lstmConfigPath);
        expectMember (lstmConfig, "return_sequences", true, lstmConfigPath);
        expectMember (lstmConfig, "return_state", false, lstmConfigPath);
        expectMember (lstmConfig, "stateful", false, lstmConfigPath);
        expectMember (lstmConfig, "go_backwards", false, lstmConfigPath);
    }

    static void checkTimeDistributedConfig (const json& config, const std::string& path)
    {
        const auto densePath = childPath (path, "layer");
        const auto& dense = member (config, "layer", path);
        expectMember (dense, "class_name", "Dense", densePath);

        const auto denseConfigPath = childPath (densePath, "config");
        const auto& denseConfig = member (dense, "config", densePath);
        expectMember (denseConfig, "units", numClasses, denseConfigPath);
        expectMember (denseConfig, "activation", "softmax", denseConfigPath);
        expectMember (denseConfig, "use_bias", true, denseConfigPath);
    }

    std::string readHash() const
    {
        const auto& hash = stringMember (document, "hash", "");
        const bool isHex = std::all_of (hash.begin(), hash.end(), [] (char c)
                                        { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
        if (hash.size() != 64 || ! isHex)
            fail ("hash must be 64 hexadecimal digits, found " + describe (hash));
        return hash;
    }

    void readTestCase (Parameters& parameters) const
    {
        const auto& tests = arrayOfSize (member (document, "tests", ""), 1, "tests");
        const std::string path = "tests[0]";
        expectOnlyKeys (tests[0], { "inputs", "outputs" }, path);

        const auto inputsPath = childPath (path, "inputs");
        const auto outputsPath = childPath (path, "outputs");
        parameters.testInput = readTestTensor (arrayOfSize (member (tests[0], "inputs", path), 1, inputsPath)[0],
                                               numFeatures, indexPath (inputsPath, 0));
        parameters.testOutput = readTestTensor (arrayOfSize (member (tests[0], "outputs", path), 1, outputsPath)[0],
                                                numClasses, indexPath (outputsPath, 0));

        if (parameters.testInput.getNumRows() != parameters.testOutput.getNumRows())
            fail (path + ": the input has " + std::to_string (parameters.testInput.getNumRows()) + " frames but the output "
                  + std::to_string (parameters.testOutput.getNumRows()));
    }

    static NetworkTensor readTestTensor (const json& tensor, int numColumns, const std::string& path)
    {
        expectOnlyKeys (tensor, { "shape", "values" }, path);
        const auto shapePath = childPath (path, "shape");
        const auto& shape = arrayOfSize (member (tensor, "shape", path), 2, shapePath);
        if (! shape[0].is_number_unsigned() || shape[0].get<std::uint64_t>() == 0 || shape[1] != numColumns)
            fail (shapePath + " is " + describe (shape) + ", expected [frames, " + std::to_string (numColumns) + "]");

        // The values must be present to pass the count check, so a real document
        // stays far below this; the bound keeps frames x columns from overflowing.
        const auto numRows = shape[0].get<std::uint64_t>();
        if (numRows > (std::uint64_t { 1 } << 32))
            fail (shapePath + " is " + describe (shape) + ", more frames than a document can hold");

        const auto rows = static_cast<std::size_t> (numRows);
        const auto columns = static_cast<std::size_t> (numColumns);
        return NetworkTensor (rows, columns, decodeFloats (member (tensor, "values", path), rows * columns, childPath (path, "values")));
    }

    void readTrainableParameters (const std::vector<std::string>& layerNames, Parameters& parameters) const
    {
        const std::string path = "trainable_params";
        const auto& all = member (document, "trainable_params", "");
        expectOnlyKeys (all, { layerNames.begin() + 1, layerNames.end() }, path);

        int numInputs = numFeatures;
        for (int layer = 0; layer < numLstmLayers; ++layer)
        {
            const auto& name = layerNames[static_cast<std::size_t> (layer + 1)];
            const auto layerPath = childPath (path, name);
            const auto& params = member (all, name, path);
            expectOnlyKeys (params, { "forward_weights", "forward_recurrent_weights", "forward_bias",
                                      "backward_weights", "backward_recurrent_weights", "backward_bias" }, layerPath);

            auto& lstm = parameters.lstmLayers[static_cast<std::size_t> (layer)];
            readDirection (params, "forward", numInputs, layerPath, lstm.forward);
            readDirection (params, "backward", numInputs, layerPath, lstm.backward);
            numInputs = numLstmOutputs;
        }

        const auto& denseName = layerNames.back();
        const auto densePath = childPath (path, denseName);
        const auto& dense = member (all, denseName, path);
        expectOnlyKeys (dense, { "weights", "bias", "td_input_len", "td_output_len" }, densePath);

        parameters.denseKernel = Eigen::Map<const decltype (parameters.denseKernel)> (
            readFloats (dense, "weights", numLstmOutputs * numClasses, densePath).data());
        parameters.denseBias = Eigen::Map<const decltype (parameters.denseBias)> (
            readFloats (dense, "bias", numClasses, densePath).data());

        // Bookkeeping of the time-distributed wrapper; the prediction does not use it.
        readFloats (dense, "td_input_len", 1, densePath);
        readFloats (dense, "td_output_len", 1, densePath);
    }

    static std::vector<float> readFloats (const json& params, const std::string& key, int count, const std::string& path)
    {
        return decodeFloats (member (params, key, path), static_cast<std::size_t> (count), childPath (path, key));
    }

    static void readDirection (const json& params, const std::string& direction, int numInputs, const std::string& path,
                               LstmDirection& lstm)
    {
        const auto kernel = readFloats (params, direction + "_weights", numInputs * numGateValues, path);
        lstm.kernel = Eigen::Map<const RowMajorMatrix> (kernel.data(), numInputs, numGateValues);

        const auto recurrentKernel = readFloats (params, direction + "_recurrent_weights", numUnits * numGateValues, path);
        lstm.recurrentKernel = Eigen::Map<const decltype (lstm.recurrentKernel)> (recurrentKernel.data());

        const auto bias = readFloats (params, direction + "_bias", numGateValues, path);
        lstm.bias = Eigen::Map<const GateRow> (bias.data());
    }
};

//==============================================================================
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
    json parsed;
    try
    {
        parsed = json::parse (document);
    }
    catch (const json::exception& e)
    {
        fail (std::string ("not valid JSON (") + e.what() + ")");
    }

    return BeatNetworkModel (ModelDocumentReader (parsed).read());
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
