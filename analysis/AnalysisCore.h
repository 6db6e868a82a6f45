#pragma once

#include "analysis/AnalysisSettings.h"
#include "analysis/network/BeatNetworkModel.h"
#include "analysis/features/FeatureExtractor.h"
#include "analysis/decoder/HmmDecoder.h"
#include "analysis/network/NetworkTensor.h"
#include "analysis/decoder/ObservationModel.h"
#include "analysis/decoder/PulseEvidence.h"
#include "analysis/decoder/TavrinStateSpace.h"
#include "analysis/decoder/TempoAnchor.h"
#include "analysis/decoder/TransitionModel.h"

#include "Algorithms/AudioBlock.h"
#include "Algorithms/Vector.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tarvo
{
/**
    The analysis pipeline of one stream: the front end collects 320 features
    per 10 ms frame, the network turns all frames into beat, downbeat and
    no-beat activations at every finish, and the bar-pointer decoder turns the
    activations into downbeat and beat times.
*/
class AnalysisCore
{
public:
    /** Reads the network and the filterbank; throws when either document is malformed. */
    AnalysisCore();

    /** The number of tempi the decoder's state space is asked for over a tempo range. */
    static int numTempiFor (float minBpm, float maxBpm);

    /** Prepares the front end for the stream and builds the decoder for the settings. */
    void prepare (const FeatureExtractorParameters& parameters, const AnalysisSettings& newSettings);

    /** Appends the frames of this block to the feature buffer. A sample that is
        not a finite number counts as silence. */
    void process (AudioBlockView<const float> block);

    /** Predicts the activations of every frame so far, including those of the
        zero-extended end of the stream; those never stay in the feature buffer.
        Returns false, keeping the network output of the last finish, when
        shouldStop (asked between the network's steps) stops it. */
    bool runNetwork (bool isFinal, const std::function<bool()>& shouldStop = {});

    /** True when a finish produced network output (it survives reset). */
    bool hasNetworkOutput() const noexcept { return networkOutput.getNumValues() > 0; }

    /** True when audio was processed since construction or the last reset. */
    bool hasProcessedAudio() const noexcept { return hasAudio; }

    /** The length of the network output in seconds (frames x 0.010000001). */
    float getAnalysedDuration() const noexcept;

    /** Decodes the network output: the downbeat times, then the beat times (a
        downbeat is also a beat), in seconds, ascending; both empty when the
        network heard no pulse (PulseEvidence). A stream whose pulse is not
        confirmed and that is quieter than PulseEvidence::referenceLevel is heard
        again at that level (one more network pass and decode); if the network
        then hears a pulse, the beats are still those decoded from the stream as
        it is. Nothing when shouldStop (asked between the decoder's frames and the
        network's steps) stops it. */
    std::optional<std::pair<std::vector<float>, std::vector<float>>> decode (const std::function<bool()>& shouldStop = {});

    /** Starts a new stream; the network output and the decoder stay. The features
        of the old stream are gone, so a decode after this cannot hear it again at
        the reference level. */
    void reset();

    /** The activations of the last finish (frames x beat, downbeat, no beat). */
    const NetworkTensor& getNetworkOutput() const noexcept { return networkOutput; }

    /** All feature frames of the stream, 320 values each. */
    const std::vector<float>& getFeatureBuffer() const noexcept { return featureBuffer; }

    /** What the last decode measured of the pulse in its beats; nothing when the
        decoder did not run (no pulse to decode, or stopped). */
    const std::optional<PulseEvidence::Measures>& getPulseMeasures() const noexcept { return pulseMeasures; }

    /** What the last decode heard when it listened to the stream again at the
        reference level: the gain it applied and the measures (nothing when there
        was no pulse to decode). */
    struct SecondLook
    {
        double gain = 1.0;
        std::optional<PulseEvidence::Measures> measures;
    };

    /** The last decode's second look; nothing when it took none. */
    const std::optional<SecondLook>& getSecondLook() const noexcept { return secondLook; }

private:
    /** What one look at a stream's activations found. */
    enum class Heard
    {
        stopped,
        noPulse,     // nothing to decode
        unconfirmed, // decoded, but not confirmed
        confirmed
    };

    AudioBlockView<const float> withFiniteSamples (AudioBlockView<const float> block);
    bool decodePath (const NetworkTensor& activations, Vector<int>& statePath, const std::function<bool()>& shouldStop);
    Heard hear (const NetworkTensor& activations, Vector<int>& statePath, const std::vector<float>& onsetStrength,
                std::optional<PulseEvidence::Measures>& measures, const std::function<bool()>& shouldStop);
    const float* networkInputFrame (std::size_t frame) const noexcept;

    bool hasAudio = false;
    AnalysisSettings settings;
    FeatureExtractor features;
    std::vector<float> featureBuffer;
    BeatNetworkModel model;
    NetworkTensor networkOutput;
    std::vector<TempoAnchor> tempoAnchors;
    std::unique_ptr<TavrinStateSpace> stateSpace;
    std::unique_ptr<TransitionModel> transitionModel;
    std::unique_ptr<ObservationModel> observationModel;
    std::unique_ptr<HmmDecoder> decoder;
    Vector<int> path;
    std::optional<PulseEvidence::Measures> pulseMeasures;
    std::optional<SecondLook> secondLook;
    // The network's last input is the feature buffer's first networkInputStreamFrames
    // frames followed by these frames of the zero-extended end, which leave the buffer
    // after the prediction; a second look at the stream needs them again.
    std::size_t networkInputStreamFrames = 0;
    std::vector<float> networkInputEnd;
    // Set by every finish that predicts, cleared by reset, which empties the buffer.
    bool isNetworkInputKept = false;
    // The onset strength of every frame of the network's last input.
    std::vector<float> onsetStrength;
    // A block whose non-finite samples were replaced by 0.
    AudioBlock<float> finiteBlock;
};
} // namespace tarvo
