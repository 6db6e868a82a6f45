#pragma once

#include "analysis/network/NetworkTensor.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

namespace tarvo
{
namespace detail
{
struct BeatNetworkParameters;
} // namespace detail

/** The recurrent network that turns feature frames into beat activations.

    Three bidirectional LSTM layers of 25 units (each direction's outputs
    concatenated, forward first) and a per-frame dense layer with a softmax
    over three classes: column 0 beat, 1 downbeat, 2 neither. Every frame's
    output therefore depends on all frames of the sequence, so a stream is
    predicted as a whole.

    A model is read from a model document (Keras architecture and base64
    weights, see tools/model/model_document.py); read() checks the document
    against this architecture completely, so predict() needs no further checks.
    The document's own test case is kept for tests to run; reading does not run
    it.
*/
class BeatNetworkModel
{
public:
    /** Feature values per input frame. */
    static constexpr std::size_t numFeatures = 320;
    /** LSTM units per direction. */
    static constexpr std::size_t numUnits = 25;
    /** Output values per frame: beat, downbeat, neither. */
    static constexpr std::size_t numClasses = 3;

    /** Reads and checks a whole model document.
        Throws std::runtime_error naming the fault when the text is not JSON or
        holds anything the form does not allow: another layer chain, class,
        activation or shape, a missing or unexpected parameter, a wrong float
        count, malformed base64 or a value that is not finite. */
    static BeatNetworkModel read (std::istream& document);

    BeatNetworkModel (BeatNetworkModel&&) noexcept;
    BeatNetworkModel& operator= (BeatNetworkModel&&) noexcept;
    ~BeatNetworkModel();

    /** The activations (frames x 3) of features (frames x 320); every row sums
        to 1. Zero frames give a 0 x 3 tensor. Throws std::runtime_error when
        the tensor does not have 320 columns. */
    NetworkTensor predict (const NetworkTensor& features) const;

    /** The same over numFrames x 320 values laid out frame after frame, so that
        a caller's feature buffer needs no copy. features may be null when
        numFrames is 0. */
    NetworkTensor predict (const float* features, std::size_t numFrames) const;

    /** The same, asking shouldStop (when set) before every step of every
        recurrence and before each direction's input product (a few tenths of
        a second for an hour of audio): once it returns true the prediction
        ends and gives nothing. */
    std::optional<NetworkTensor> predict (const float* features, std::size_t numFrames,
                                          const std::function<bool()>& shouldStop) const;

    /** Writes frames [firstFrame, firstFrame + numFrames) of a network input,
        320 values each, frame after frame, into destination. */
    using FrameSource = std::function<void (std::size_t firstFrame, std::size_t numFrames, float* destination)>;

    /** The same over numFrames frames that source writes a block at a time, for
        an input that is computed rather than held in memory: only one block of
        it exists at once. source is called twice for every frame. */
    std::optional<NetworkTensor> predict (const FrameSource& source, std::size_t numFrames,
                                          const std::function<bool()>& shouldStop) const;

    /** The document's test case: input frames and the outputs its writer
        computed for them. */
    const NetworkTensor& getTestInput() const noexcept;
    const NetworkTensor& getTestOutput() const noexcept;

    /** The largest absolute difference between predict (getTestInput()) and
        getTestOutput(). */
    float measureTestCaseDeviation() const;

    /** The document's hash: 64 hexadecimal digits identifying the model. */
    const std::string& getHash() const noexcept;

private:
    explicit BeatNetworkModel (std::unique_ptr<const detail::BeatNetworkParameters>);

    std::unique_ptr<const detail::BeatNetworkParameters> parameters;
};
} // namespace tarvo
