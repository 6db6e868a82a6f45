/*
 * Tests for the beat network model: reading its JSON document, both the embedded one and a fixture
 * file, and checking the model against the test case stored in the document. They also cover the
 * shape and sum of its per-frame class probabilities and their agreement with a reference forward
 * pass. Prediction through a FrameSource callback must give the same result as prediction over a
 * whole tensor. A table of malformed documents must be rejected with precise messages, and
 * FeatureBufferRestorer must return a feature buffer to its size whether prediction succeeds or
 * throws.
 */
#include "analysis/network/BeatModelDocument.h"
#include "analysis/network/BeatNetworkModel.h"
#include "analysis/network/FeatureBufferRestorer.h"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using tarvo::BeatNetworkModel;
using tarvo::NetworkTensor;

namespace
{
std::string embeddedDocument()
{
    // The embedded document is a byte array with an explicit length, not a null-terminated string.
    return std::string (tarvo::beatModelJson, tarvo::beatModelJsonLength);
}

BeatNetworkModel readText (const std::string& text)
{
    std::istringstream stream (text);
    // Every document in these tests goes through the stream reader, so parse and validation errors
    // surface as exceptions here.
    return BeatNetworkModel::read (stream);
}

/** The fixture's weights differ from the embedded document's; its 300-frame
    test case was computed by the numpy forward pass of tools/model. */
std::string fixtureText()
{
    // The fixture path is a compile definition; it is read in binary so the text is byte for byte
    // the file.
    std::ifstream file (TRV_NETWORK_FIXTURE, std::ios::binary);
    if (! file)
        throw std::runtime_error ("cannot open " + std::string (TRV_NETWORK_FIXTURE));
    // Reads the whole file into one string.
    return { std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>() };
}

BeatNetworkModel readFixture()
{
    return readText (fixtureText());
}

void expectRowsSumToOne (const NetworkTensor& output)
{
    // Each row is one frame's distribution over the classes: non-negative and summing to 1 within
    // 1e-6.
    ASSERT_EQ (output.getNumColumns(), BeatNetworkModel::numClasses);
    for (std::size_t frame = 0; frame < output.getNumRows(); ++frame)
    {
        double sum = 0.0;
        for (std::size_t c = 0; c < output.getNumColumns(); ++c)
        {
            EXPECT_GE (output.get (frame, c), 0.0f);
            sum += output.get (frame, c);
        }
        EXPECT_NEAR (sum, 1.0, 1e-6) << "frame " << frame;
    }
}

NetworkTensor randomFeatures (std::size_t numFrames, float scale, unsigned seed)
{
    // A fixed seed makes the features, and so any failure, repeatable.
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-scale, scale);
    NetworkTensor features (numFrames, BeatNetworkModel::numFeatures);
    for (std::size_t i = 0; i < features.getNumValues(); ++i)
        features.getData()[i] = distribution (generator);
    return features;
}
} // namespace

//==============================================================================
TEST (BeatNetworkModel, EmbeddedDocumentPassesItsOwnTestCase)
{
    const auto model = readText (embeddedDocument());
    // The hash is 64 characters long; the malformed-document table also requires hexadecimal
    // digits.
    EXPECT_EQ (model.getHash().size(), 64u);
    EXPECT_EQ (model.getTestInput().getNumColumns(), BeatNetworkModel::numFeatures);
    EXPECT_EQ (model.getTestOutput().getNumRows(), model.getTestInput().getNumRows());
    // The model's prediction on its stored test input must match the stored output to within 1e-4.
    EXPECT_LT (model.measureTestCaseDeviation(), 1e-4f);
}

TEST (BeatNetworkModel, MatchesTheNumpyReferenceOverThreeHundredFrames)
{
    const auto model = readFixture();
    ASSERT_EQ (model.getTestInput().getNumRows(), 300u);

    const auto output = model.predict (model.getTestInput());
    ASSERT_EQ (output.getNumRows(), 300u);
    EXPECT_LT (model.measureTestCaseDeviation(), 1e-4f);
    expectRowsSumToOne (output);

    // Frame 0 depends on every later frame through the backward direction:
    // cutting the sequence must change it, or the backward pass is not reversed.
    const NetworkTensor firstHalf (150, BeatNetworkModel::numFeatures,
                                   std::vector<float> (model.getTestInput().getData(),
                                                       model.getTestInput().getData() + 150 * BeatNetworkModel::numFeatures));
    // Comparing only frame 0 of the two halves is enough to show that the backward direction sees
    // later frames.
    EXPECT_NE (model.predict (firstHalf).get (0, 0), output.get (0, 0));
}

TEST (BeatNetworkModel, RowsSumToOneAndRepeatedPredictionsAreIdentical)
{
    const auto model = readText (embeddedDocument());
    // A scale of 1e4 checks that very large inputs still yield valid probabilities.
    for (float scale : { 1.0f, 1.0e4f })
    {
        const auto features = randomFeatures (97, scale, 3);
        const auto output = model.predict (features);
        expectRowsSumToOne (output);

        // The pointer-and-row-count overload must give bit-identical output to the tensor
        // overload.
        const auto again = model.predict (features.getData(), features.getNumRows());
        EXPECT_EQ (std::vector<float> (output.getData(), output.getData() + output.getNumValues()),
                   std::vector<float> (again.getData(), again.getData() + again.getNumValues()));
    }
}

TEST (BeatNetworkModel, FramesWrittenABlockAtATimeGiveTheSamePrediction)
{
    const auto model = readText (embeddedDocument());
    // Frame counts below, at and across the blocks in which the frames are asked for.
    for (const std::size_t numFrames : { 1u, 1023u, 1024u, 2500u })
    {
        SCOPED_TRACE (numFrames);
        const auto features = randomFeatures (numFrames, 1.0f, 11);
        std::vector<std::pair<std::size_t, std::size_t>> asked;
        // Records each request, then copies count frames of 320 values starting at frame first
        // into the destination.
        const BeatNetworkModel::FrameSource source = [&] (std::size_t first, std::size_t count, float* destination)
        {
            asked.emplace_back (first, count);
            std::copy_n (features.getData() + first * BeatNetworkModel::numFeatures, count * BeatNetworkModel::numFeatures, destination);
        };
        const auto fromSource = model.predict (source, numFrames, {});
        // The callback form returns an optional; with an empty third argument a value is expected.
        ASSERT_TRUE (fromSource.has_value());
        const auto whole = model.predict (features);
        ASSERT_EQ (fromSource->getNumValues(), whole.getNumValues());
        // The input product is taken over blocks of frames instead of all of them at once:
        // the same sums, perhaps in another order.
        for (std::size_t i = 0; i < whole.getNumValues(); ++i)
            EXPECT_NEAR (fromSource->getData()[i], whole.getData()[i], 1e-5f) << "value " << i;

        // Every frame is asked for once per direction, in order.
        std::size_t next = 0;
        for (const auto& [first, count] : asked)
        {
            // Requests run in order from frame 0, and the modulo lets the second direction start
            // again at 0. For 2500 frames the requests total 2500, then wrap and total another
            // 2500.
            EXPECT_EQ (first, next % numFrames);
            next += count;
        }
        // Two passes over every frame, one per direction.
        EXPECT_EQ (next, 2 * numFrames);
    }

    const BeatNetworkModel::FrameSource never = [] (std::size_t, std::size_t, float*) { FAIL() << "no frames to ask for"; };
    // With zero frames the source is never called and the result has no rows.
    EXPECT_EQ (model.predict (never, 0, {})->getNumRows(), 0u);
}

TEST (BeatNetworkModel, PredictionInputLimits)
{
    const auto model = readText (embeddedDocument());

    const auto none = model.predict (NetworkTensor());
    EXPECT_EQ (none.getNumRows(), 0u);
    // An empty input keeps the class count as its column count.
    EXPECT_EQ (none.getNumColumns(), BeatNetworkModel::numClasses);
    EXPECT_EQ (model.predict (nullptr, 0).getNumValues(), 0u);

    const auto single = model.predict (randomFeatures (1, 1.0f, 5));
    expectRowsSumToOne (single);

    // 319 features a frame is one short of the required width.
    EXPECT_THROW (model.predict (NetworkTensor (4, 319)), std::runtime_error);
    // A null pointer with a nonzero frame count throws; with zero frames, as above, it does not.
    EXPECT_THROW (model.predict (nullptr, 4), std::runtime_error);
}

//==============================================================================
struct MalformedDocumentCase
{
    // Label used in the test name and in the failure message.
    const char* what;
    // Edits the parsed fixture to make it invalid in one way.
    std::function<void (nlohmann::json&)> change;
    // Substring the rejection message must contain.
    const char* expectedMessage;
};

// Lets the test output show the case by its label instead of its raw bytes.
void PrintTo (const MalformedDocumentCase& testCase, std::ostream* stream)
{
    *stream << testCase.what;
}

class MalformedDocument : public testing::TestWithParam<MalformedDocumentCase> {};

TEST_P (MalformedDocument, IsRejectedWithAClearError)
{
    // The fixture, whose test case has a fixed length (the embedded model's may change).
    auto document = nlohmann::json::parse (fixtureText());
    // Applies the single defect to an otherwise valid document.
    GetParam().change (document);
    try
    {
        // Re-serialising the edited JSON sends it through the same reader path as a file would.
        readText (document.dump());
        FAIL() << "accepted a document with " << GetParam().what;
    }
    catch (const std::runtime_error& e)
    {
        // Only a substring is checked, so the messages can carry extra context around it.
        EXPECT_THAT (e.what(), testing::HasSubstr (GetParam().expectedMessage));
    }
}

namespace
{
nlohmann::json& layer (nlohmann::json& document, int index)
{
    // Index into the five-layer list under architecture.config.layers.
    return document["architecture"]["config"]["layers"][static_cast<std::size_t> (index)];
}

nlohmann::json& params (nlohmann::json& document, const char* layerName)
{
    // The base64 float chunks of one layer, by layer name.
    return document["trainable_params"][layerName];
}

// Little-endian float32 in base64: 1.0f, and { 0, NaN, 0 } and { 0, +inf, 0 }.
const char* const oneFloat = "AACAPw==";
const char* const threeFloatsWithNaN = "AAAAAAAAwH8AAAAA";
const char* const threeFloatsWithInfinity = "AAAAAAAAgH8AAAAA";

// Each case breaks one rule of the document schema. The expected texts fix the JSON path, the
// value found and the value expected.
const MalformedDocumentCase malformedDocuments[] = {
    { "a recurrent layer of another class", [] (auto& d) { layer (d, 2)["class_name"] = "GRU"; },
      "architecture.config.layers[2].class_name is \"GRU\", expected \"Bidirectional\"" },
    { "another wrapped layer class", [] (auto& d) { layer (d, 1)["config"]["layer"]["class_name"] = "GRU"; },
      "layers[1].config.layer.class_name is \"GRU\", expected \"LSTM\"" },
    { "a dense layer in place of the output wrapper", [] (auto& d) { layer (d, 4)["class_name"] = "Dense"; },
      "layers[4].class_name is \"Dense\", expected \"TimeDistributed\"" },
    { "another number of layers", [] (auto& d) { d["architecture"]["config"]["layers"].erase (3); },
      "layers must be an array of 5" },
    { "a layer fed by the wrong layer", [] (auto& d) { layer (d, 3)["inbound_nodes"][0][0][0] = "input_1"; },
      "expected the layer \"bidirectional_1\" before it" },
    { "an unsupported activation", [] (auto& d) { layer (d, 3)["config"]["layer"]["config"]["activation"] = "relu"; },
      "layers[3].config.layer.config.activation is \"relu\", expected \"tanh\"" },
    { "a hard sigmoid recurrent activation", [] (auto& d) { layer (d, 1)["config"]["layer"]["config"]["recurrent_activation"] = "hard_sigmoid"; },
      "recurrent_activation is \"hard_sigmoid\", expected \"sigmoid\"" },
    { "a linear output", [] (auto& d) { layer (d, 4)["config"]["layer"]["config"]["activation"] = "linear"; },
      "activation is \"linear\", expected \"softmax\"" },
    { "another unit count", [] (auto& d) { layer (d, 2)["config"]["layer"]["config"]["units"] = 24; },
      "units is 24, expected 25" },
    { "another merge mode", [] (auto& d) { layer (d, 1)["config"]["merge_mode"] = "sum"; },
      "merge_mode is \"sum\", expected \"concat\"" },
    { "another input width", [] (auto& d) { d["input_shapes"][0][1] = 321; },
      "input_shapes is [[null,321]], expected [[null,320]]" },
    { "an unknown top-level entry", [] (auto& d) { d["custom_layers"] = nlohmann::json::array(); },
      "the document holds \"custom_layers\"" },
    { "a short hash", [] (auto& d) { d["hash"] = "abc"; }, "hash must be 64 hexadecimal digits" },
    { "a missing parameter", [] (auto& d) { params (d, "bidirectional_1").erase ("backward_bias"); },
      "trainable_params.bidirectional_1 has no \"backward_bias\"" },
    { "an unexpected parameter", [] (auto& d) { params (d, "bidirectional")["peephole_weights"] = { oneFloat }; },
      "trainable_params.bidirectional holds \"peephole_weights\"" },
    { "a missing layer's parameters", [] (auto& d) { d["trainable_params"].erase ("time_distributed"); },
      "trainable_params has no \"time_distributed\"" },
    { "a wrong float count", [] (auto& d) { params (d, "bidirectional")["forward_bias"] = { oneFloat }; },
      "trainable_params.bidirectional.forward_bias holds 1 floats, expected 100" },
    { "a bad base64 character", [] (auto& d) { params (d, "time_distributed")["td_input_len"] = { "AAC!Pw==" }; },
      "td_input_len: invalid base64 character (code 33) at position 3" },
    { "padding inside the text", [] (auto& d) { params (d, "time_distributed")["td_input_len"] = { "AAC=Pw==" }; },
      "td_input_len: invalid base64 character (code 61) at position 3" },
    { "a truncated base64 text", [] (auto& d) { params (d, "time_distributed")["td_input_len"] = { "AACAPw=" }; },
      "td_input_len: base64 length 7 is not a multiple of 4" },
    { "set bits under the padding", [] (auto& d) { params (d, "time_distributed")["td_input_len"] = { "AACAPx==" }; },
      "td_input_len: malformed base64 padding" },
    { "a byte count that is no whole float", [] (auto& d) { params (d, "time_distributed")["td_input_len"] = { "AACA" }; },
      "td_input_len: 3 bytes do not make whole 32-bit floats" },
    { "a chunk that is not text", [] (auto& d) { params (d, "time_distributed")["td_input_len"] = { 1.0 }; },
      "td_input_len[0] must be a base64 text chunk" },
    { "a NaN weight", [] (auto& d) { params (d, "time_distributed")["bias"] = { threeFloatsWithNaN }; },
      "trainable_params.time_distributed.bias: value 1 is not finite" },
    { "an infinite weight", [] (auto& d) { params (d, "time_distributed")["bias"] = { threeFloatsWithInfinity }; },
      "trainable_params.time_distributed.bias: value 1 is not finite" },
    { "a test case whose shape does not fit its values", [] (auto& d) { d["tests"][0]["inputs"][0]["shape"][0] = 31; },
      "tests[0].inputs[0].values holds 96000 floats, expected 9920" },
    { "a test output of another width", [] (auto& d) { d["tests"][0]["outputs"][0]["shape"][1] = 2; },
      "tests[0].outputs[0].shape is [300,2], expected [frames, 3]" },
};

INSTANTIATE_TEST_SUITE_P (BeatNetworkModel, MalformedDocument, testing::ValuesIn (malformedDocuments));
} // namespace

TEST (BeatNetworkModel, TextThatIsNotJsonIsRejected)
{
    // An empty text, an unclosed object and an unclosed array.
    for (const char* text : { "", "{", "[1, 2" })
        EXPECT_THROW (
            {
                try
                {
                    readText (text);
                }
                catch (const std::runtime_error& e)
                {
                    EXPECT_THAT (e.what(), testing::HasSubstr ("Model document: not valid JSON"));
                    // Rethrows after checking the message so that EXPECT_THROW still sees the
                    // exception.
                    throw;
                }
            },
            std::runtime_error);
}

//==============================================================================
TEST (FeatureBufferRestorer, RemovesTheExtensionWhetherThePredictionSucceedsOrThrows)
{
    const auto model = readText (embeddedDocument());
    constexpr auto frameSize = BeatNetworkModel::numFeatures;

    // A stream of one frame whose zero-extended end adds four more: the
    // prediction covers five frames, the buffer holds one again afterwards.
    std::vector<float> buffer (frameSize, 0.25f);
    NetworkTensor output;
    {
        // The restorer is created before the buffer grows, so on leaving the scope it returns the
        // buffer to its one-frame contents.
        const tarvo::FeatureBufferRestorer restorer (buffer);
        buffer.resize (5 * frameSize, 0.0f);
        // Five frames: the one real frame plus the four zero frames of the extension.
        output = model.predict (buffer.data(), buffer.size() / frameSize);
    }
    EXPECT_EQ (output.getNumRows(), 5u);
    EXPECT_EQ (buffer, std::vector<float> (frameSize, 0.25f));

    // Prediction throws here because of the null pointer with three frames, and the restorer must
    // still undo the extension as the stack unwinds.
    EXPECT_THROW (
        {
            const tarvo::FeatureBufferRestorer restorer (buffer);
            buffer.resize (3 * frameSize, 0.0f);
            model.predict (nullptr, 3);
        },
        std::runtime_error);
    // The throwing path also leaves exactly the original frame.
    EXPECT_EQ (buffer, std::vector<float> (frameSize, 0.25f));
}
