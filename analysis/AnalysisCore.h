#pragma once

#include "analysis/AnalysisSettings.h"
#include "analysis/network/BeatNetworkModel.h"
#include "analysis/features/FeatureExtractor.h"
#include "analysis/features/LevelScaledFeatures.h"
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
        The network hears the stream at LevelScaledFeatures::referenceLevel,
        whatever its own level. Returns false, keeping the network output of the
        last finish, when shouldStop (asked between the network's steps) stops it. */
    bool runNetwork (bool isFinal, const std::function<bool()>& shouldStop = {});

    /** True when a finish produced network output (it survives reset). */
    bool hasNetworkOutput() const noexcept { return networkOutput.getNumValues() > 0; }

    /** True when audio was processed since construction or the last reset. */
    bool hasProcessedAudio() const noexcept { return hasAudio; }

    /** The length of the network output in seconds (frames x 0.010000001). */
    float getAnalysedDuration() const noexcept;

    /** Decodes the network output: the downbeat times, then the beat times (a
        downbeat is also a beat), in seconds, ascending; both empty when the
        stream was silence (LevelScaledFeatures::silenceLevel) or the network heard
        no pulse in it (PulseEvidence). Nothing when shouldStop (asked between the
        decoder's frames) stops it. */
    std::optional<std::pair<std::vector<float>, std::vector<float>>> decode (const std::function<bool()>& shouldStop = {});

    /** Starts a new stream; the network output and the decoder stay. */
    void reset();

    /** The activations of the last finish (frames x beat, downbeat, no beat). */
    const NetworkTensor& getNetworkOutput() const noexcept { return networkOutput; }

    /** All feature frames of the stream, 320 values each. */
    const std::vector<float>& getFeatureBuffer() const noexcept { return featureBuffer; }

    /** What the last decode measured of the pulse in its beats; nothing when the
        decoder did not run (no pulse to decode, or stopped). */
    const std::optional<PulseEvidence::Measures>& getPulseMeasures() const noexcept { return pulseMeasures; }

    /** The level of the stream of the last finish; LevelScaledFeatures::gainToReference
        gives the gain that brought it to the reference level. */
    const LevelScaledFeatures::StreamLevel& getNetworkInputLevel() const noexcept { return networkInputLevel; }

private:
    AudioBlockView<const float> withFiniteSamples (AudioBlockView<const float> block);
    bool decodePath (const NetworkTensor& activations, Vector<int>& statePath, const std::function<bool()>& shouldStop);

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
    LevelScaledFeatures::StreamLevel networkInputLevel;
    // The onset strength of every frame of the network's last input, at the reference level.
    std::vector<float> onsetStrength;
    // A block whose non-finite samples were replaced by 0.
    AudioBlock<float> finiteBlock;
};
} // namespace tarvo
