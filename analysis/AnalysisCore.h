#pragma once

#include "analysis/AnalysisSettings.h"
#include "analysis/network/BeatNetworkModel.h"
#include "analysis/features/FeatureExtractor.h"
#include "analysis/features/LevelScaledFeatures.h"
#include "analysis/features/SoundingParts.h"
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

    /** A part of the stream between silences (see findSoundingParts), and the level of
        the frames it is heard over. */
    struct Part
    {
        SoundingPart frames;
        LevelScaledFeatures::StreamLevel level;
    };

    /** A part of a stretch of the stream that lies far below its music (see runNetwork),
        heard and judged on its own: silence when it holds no beat of its own. */
    struct QuietPart
    {
        Part part;
        /** What the pulse judgement measured of its beats heard alone; nothing when no
            pulse was present to decode (or the judgement was stopped). */
        std::optional<PulseEvidence::Measures> pulse;
        /** True when it holds a beat of its own and stays in the music. */
        bool hasBeats = false;
    };

    /** Beats decoded from the network output, in seconds, ascending. */
    struct DecodedBeats
    {
        std::vector<float> downbeatTimes;
        /** Every downbeat is also a beat. */
        std::vector<float> beatTimes;
        /** Where in beatTimes the beats of each sounding part that has beats begin. */
        std::vector<std::size_t> partStarts;
    };

    /** Predicts the activations of every frame so far, including those of the
        zero-extended end of the stream; those never stay in the feature buffer.
        The network hears each sounding part of the stream on its own, with up to
        1.5 s of the silence around it (the pieces it was trained on begin after
        0 to 1.5 s of silence), at LevelScaledFeatures::referenceLevel whatever the
        part's own level; a frame it does not hear is silence, certainly no beat.

        Silence is also a floor of hiss, hum or room tone before, between or after
        the music: a stretch of frames longer than the longest rest that stay within
        floorRange above a level at least floorBelowMusic below the stream's level,
        heard alone at the reference level and judged as a part is (see decode),
        holding no beat of its own. A quiet passage of music keeps its beats.

        Returns false, keeping the network output of the last finish, when
        shouldStop (asked between the network's and the decoder's steps) stops it. */
    bool runNetwork (bool isFinal, const std::function<bool()>& shouldStop = {});

    /** True when a finish produced network output (it survives reset). */
    bool hasNetworkOutput() const noexcept { return networkOutput.getNumValues() > 0; }

    /** True when audio was processed since construction or the last reset. */
    bool hasProcessedAudio() const noexcept { return hasAudio; }

    /** The length of the network output in seconds (frames x 0.010000001). */
    float getAnalysedDuration() const noexcept;

    /** Decodes each sounding part of the network output on its own, over the frames
        it was heard over; its beats lie from its first sounding frame to its last.
        A part has no beats when the network heard no pulse in it (PulseEvidence); a
        stream without sounding parts is silence and has none at all. Nothing when
        shouldStop (asked between the decoder's frames) stops it. */
    std::optional<DecodedBeats> decode (const std::function<bool()>& shouldStop = {});

    /** Starts a new stream; the network output and the decoder stay. */
    void reset();

    /** The activations of the last finish (frames x beat, downbeat, no beat). */
    const NetworkTensor& getNetworkOutput() const noexcept { return networkOutput; }

    /** All feature frames of the stream, 320 values each. */
    const std::vector<float>& getFeatureBuffer() const noexcept { return featureBuffer; }

    /** The sounding parts of the stream of the last finish, in order; none when it
        was silence. LevelScaledFeatures::gainToReference gives the gain that brought
        a part's level to the reference level. */
    const std::vector<Part>& getSoundingParts() const noexcept { return parts; }

    /** The parts of the stretches far below the music that the last finish judged
        alone, in order; their sounding frames are silence where they hold no beat. */
    const std::vector<QuietPart>& getQuietParts() const noexcept { return quietParts; }

    /** What the last decode measured of the pulse in each sounding part's beats, in
        the order of getSoundingParts; nothing for a part the decoder did not run on
        (no pulse to decode, or stopped). */
    const std::vector<std::optional<PulseEvidence::Measures>>& getPulseMeasures() const noexcept { return pulseMeasures; }

    /** A floor (see runNetwork) lies at least this far below the stream's level
        (LevelScaledFeatures::StreamLevel::typical), as a factor of frame level: 35 dB. */
    static constexpr double floorBelowMusic = 56.234132519034908;
    /** The level of a floor is the level that this share of the sounding frames of its
        stretch lie at or below... */
    static constexpr double floorQuantile = 0.1;
    /** ...and its frames lie at most this factor above it (10 dB): noise and hum stay
        within it, where music rises and falls. */
    static constexpr double floorRange = 3.1622776601683795;

private:
    /** The pulse judgement of frames heard as a stream of their own: the beats decoded
        over them that lie on their sound, and whether they are kept. */
    struct Pulse
    {
        std::optional<PulseEvidence::Measures> measures;
        /** Frames of the sound, from its first frame. */
        std::vector<std::size_t> beatFrames;
        std::vector<bool> isDownbeat;
        bool hasBeats = false;
    };

    AudioBlockView<const float> withFiniteSamples (AudioBlockView<const float> block);
    std::optional<NetworkTensor> hear (const Part& part, float* onsets, const std::function<bool()>& shouldStop);
    std::optional<Pulse> judgePulse (const NetworkTensor& heardActivations, const SoundingPart& frames, const float* onsets,
                                     const std::function<bool()>& shouldStop);
    bool judgeQuietStretches (const std::vector<double>& frameLevels, std::vector<double>& soundingLevels,
                              std::vector<QuietPart>& judged, const std::function<bool()>& shouldStop);
    bool decodePath (const NetworkTensor& activations, float startTime, Vector<int>& statePath,
                     const std::function<bool()>& shouldStop);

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
    // The longest silence, in frames, that stays inside a sounding part: the longest bar.
    std::size_t longestRest = 0;
    // The frames of silence before and after a sounding part that the network hears with it.
    static constexpr std::size_t surroundingSilence = 150;
    Vector<int> path;
    std::vector<Part> parts;
    std::vector<QuietPart> quietParts;
    std::vector<std::optional<PulseEvidence::Measures>> pulseMeasures;
    // The onset strength of every frame of the network's last input, at the reference level.
    std::vector<float> onsetStrength;
    // A block whose non-finite samples were replaced by 0.
    AudioBlock<float> finiteBlock;
};
} // namespace tarvo
