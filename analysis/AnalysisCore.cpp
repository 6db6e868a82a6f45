#include "analysis/AnalysisCore.h"

#include "analysis/LargePages.h"

#include "analysis/decoder/AnchorConstrainedModel.h"
#include "analysis/decoder/PulseEvidence.h"
#include "analysis/features/LevelScaledFeatures.h"
#include "analysis/network/BeatModelDocument.h"
#include "analysis/network/FeatureBufferRestorer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <sstream>
#include <string>

namespace tarvo
{
namespace
{
constexpr int frameLengthMs = 10;

// The feature buffer is reserved for this many frames (12 minutes) when the
// core is prepared. Reserved pages that nothing has written take no memory, and
// a buffer that never outgrows its reservation is never copied: a song is
// analysed without one reallocation, and a file of up to 24 minutes needs one,
// so that its features never stand in memory twice over more than 12 minutes.
constexpr std::size_t reservedFrames = 72000;

BeatNetworkModel readEmbeddedModel()
{
    std::istringstream document (std::string (beatModelJson, beatModelJsonLength));
    return BeatNetworkModel::read (document);
}

/** Seconds per frame as the analysis computes it: 10 x 0.001f, the float just above 0.01. */
float secondsPerFrame()
{
    return static_cast<float> (frameLengthMs) * 0.001f;
}
} // namespace

AnalysisCore::AnalysisCore() : model (readEmbeddedModel())
{
}

int AnalysisCore::numTempiFor (float minBpm, float maxBpm)
{
    // One tempo per whole bpm of the range. Fewer leave gaps of two frames
    // between neighbouring beat intervals where the intervals are long: with
    // 50 tempi over 60 to 240 bpm there are intervals of 49 and 51 frames but
    // none of 50, and an exact 120 bpm, reachable only by changing tempo on
    // every beat, decodes as 60 or 240 bpm. The space keeps each interval
    // once, so 60 to 240 bpm gives every interval from 100 down to 25 frames
    // (33,250 states instead of 18,578; the decoder takes about 1.7 times as
    // long). Measured against the grid of at most 50 tempi, this one scores
    // higher on every evaluation set (tools/model/MODEL.md, "The decoder's
    // tempo grid"). The handle keeps ranges within 50 to 250 bpm.
    return static_cast<int> (std::roundf (maxBpm - minBpm));
}

void AnalysisCore::prepare (const FeatureExtractorParameters& parameters, const AnalysisSettings& newSettings)
{
    settings = newSettings;
    features.prepare (parameters);
    featureBuffer.reserve (reservedFrames * static_cast<std::size_t> (features.getFrameCount (featureBuffer).second));
    adviseLargePages (featureBuffer.data(), featureBuffer.capacity() * sizeof (float));

    const auto numTempi = numTempiFor (settings.minBpm, settings.maxBpm);
    std::vector<int> beatsPerBar (settings.beatsPerBar.begin(), settings.beatsPerBar.end());

    // Each model refers to the one before it: replace them in order, and the
    // dependents first, so that no model outlives what it points to.
    decoder.reset();
    observationModel.reset();
    transitionModel.reset();
    stateSpace = std::make_unique<TavrinStateSpace> (frameLengthMs, settings.minBpm, settings.maxBpm,
                                                     numTempi, beatsPerBar, true);
    transitionModel = std::make_unique<TransitionModel> (*stateSpace, settings.transitionLambda, settings.metreStayProbability);
    observationModel = std::make_unique<ObservationModel> (*stateSpace, settings.observationLambda);
    decoder = std::make_unique<HmmDecoder> (*transitionModel, *observationModel);
}

void AnalysisCore::process (AudioBlockView<const float> block)
{
    hasAudio = true;
    features.process (withFiniteSamples (block), featureBuffer);
}

AudioBlockView<const float> AnalysisCore::withFiniteSamples (AudioBlockView<const float> block)
{
    // A NaN or an infinity (a damaged float file) would spread through the
    // downmix, the resampler's history and every spectrum after it; read as
    // silence, it costs the analysis one sample.
    const auto isFinite = [] (float sample) { return std::isfinite (sample); };
    const auto numChannels = block.getNumChannels();
    bool allFinite = true;
    for (std::size_t c = 0; c < numChannels && allFinite; ++c)
        allFinite = std::all_of (block.getChannel (c).begin(), block.getChannel (c).end(), isFinite);
    if (allFinite)
        return block;

    finiteBlock.resize (numChannels, block.getNumSamples());
    for (std::size_t c = 0; c < numChannels; ++c)
        std::transform (block.getChannel (c).begin(), block.getChannel (c).end(), finiteBlock.getChannel (c).begin(),
                        [&] (float sample) { return isFinite (sample) ? sample : 0.0f; });
    return finiteBlock;
}

bool AnalysisCore::runNetwork (bool isFinal, const std::function<bool()>& shouldStop)
{
    const FeatureBufferRestorer restorer (featureBuffer);
    features.flush (featureBuffer, isFinal);
    const auto numFrames = static_cast<std::size_t> (features.getFrameCount (featureBuffer).first);

    // Every stream is heard at the reference level, so that its level decides nothing.
    // The scaled frames exist a block at a time, and the onset strength is taken from
    // them as the network hears them.
    const LevelScaledFeatures::FrameAt frameAt = [this] (std::size_t frame)
    {
        return featureBuffer.data() + frame * FeatureExtractor::valuesPerFrame;
    };
    const auto level = LevelScaledFeatures::levelOf (frameAt, numFrames);
    const double gain = LevelScaledFeatures::gainToReference (level);
    std::vector<float> onsets (numFrames);
    const BeatNetworkModel::FrameSource atReference = [&] (std::size_t first, std::size_t count, float* destination)
    {
        LevelScaledFeatures::write (frameAt, first, count, gain, destination);
        for (std::size_t frame = 0; frame < count; ++frame)
            onsets[first + frame] = FeatureExtractor::onsetStrengthOf (destination + frame * FeatureExtractor::valuesPerFrame);
    };
    auto output = model.predict (atReference, numFrames, shouldStop);
    if (! output)
        return false;

    networkOutput = std::move (*output);
    networkInputLevel = level;
    onsetStrength = std::move (onsets);
    return true;
}

float AnalysisCore::getAnalysedDuration() const noexcept
{
    return static_cast<float> (networkOutput.getNumRows()) * secondsPerFrame();
}

bool AnalysisCore::decodePath (const NetworkTensor& activations, Vector<int>& statePath, const std::function<bool()>& shouldStop)
{
    if (tempoAnchors.empty())
        return decoder->decode (activations, statePath, shouldStop);

    const AnchorConstrainedModel anchors (tempoAnchors, *stateSpace, activations);
    return decoder->decodeConstrained (activations, statePath, anchors, shouldStop);
}

std::optional<std::pair<std::vector<float>, std::vector<float>>> AnalysisCore::decode (const std::function<bool()>& shouldStop)
{
    path.resize (0);
    pulseMeasures.reset();

    // Audio without a pulse has no beats; decoded, it would give an even grid of them.
    // A stream keeps every beat it decodes or none.
    const auto noBeats = std::make_pair (std::vector<float>(), std::vector<float>());
    const auto shortestBeatInterval = stateSpace->getTempoIntervals().back();
    if (networkInputLevel.loudest < LevelScaledFeatures::silenceLevel || ! PulseEvidence::isPresent (networkOutput, shortestBeatInterval))
        return noBeats;

    if (! decodePath (networkOutput, path, shouldStop))
        return std::nullopt;

    std::vector<std::size_t> beatFrames;
    for (std::size_t frame = 0; frame < path.size(); ++frame)
    {
        const auto& state = stateSpace->getState (path[frame]);
        if (state.isBeat || state.isDownbeat)
            beatFrames.push_back (frame);
    }
    pulseMeasures = PulseEvidence::measure (networkOutput, shortestBeatInterval, beatFrames, onsetStrength);
    if (! PulseEvidence::isConfirmed (*pulseMeasures, networkOutput.getNumRows()))
        return noBeats;

    const VectorView<const int> states (path.data, path.size());
    return std::make_pair (stateSpace->getDownbeatTimes (states), stateSpace->getBeatTimes (states));
}

void AnalysisCore::reset()
{
    featureBuffer.clear();
    hasAudio = false;
    features.reset();
}
} // namespace tarvo
