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

/** The time a frame stands for, in single precision as the decoder's state space gives it. */
float timeOfFrame (std::size_t frame)
{
    return secondsPerFrame() * static_cast<float> (frame);
}

// The network's classes, in the order of its output.
constexpr std::size_t numClasses = 3;
constexpr std::size_t noBeatClass = 2;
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

    // A silence as long as the longest bar the decoder holds (4 s at 60 bpm in 4) can be a
    // rest in the music, and keeps its grid; a longer one parts two pieces. The longest rest
    // inside the evaluation music lasts 3.4 s (tools/model/MODEL.md, "Silence").
    const auto intervals = stateSpace->getTempoIntervals();
    const auto bars = stateSpace->getBeatsPerBar();
    longestRest = static_cast<std::size_t> (*std::max_element (intervals.begin(), intervals.end()))
                * static_cast<std::size_t> (*std::max_element (bars.begin(), bars.end()));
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
    const LevelScaledFeatures::FrameAt frameAt = [this] (std::size_t frame)
    {
        return featureBuffer.data() + frame * FeatureExtractor::valuesPerFrame;
    };
    const auto frameLevels = LevelScaledFeatures::frameLevelsOf (frameAt, numFrames);

    // Silence is certainly no beat. Each sounding part is heard as a stream of its own, at
    // the reference level, so that neither its level nor the silence around it decides
    // anything. The scaled frames exist a block at a time, and the onset strength is taken
    // from them as the network hears them.
    NetworkTensor output (numFrames, numClasses);
    for (std::size_t frame = 0; frame < numFrames; ++frame)
        output.at (frame, noBeatClass) = 1.0f;
    std::vector<float> onsets (numFrames, 0.0f);
    std::vector<Part> soundingParts;
    for (const auto& sounding : findSoundingParts (frameLevels, LevelScaledFeatures::silenceLevel, longestRest, surroundingSilence))
    {
        const auto& heard = sounding.heard;
        const auto levels = frameLevels.begin() + static_cast<std::ptrdiff_t> (heard.first);
        const Part part { sounding, LevelScaledFeatures::levelOf ({ levels, levels + static_cast<std::ptrdiff_t> (heard.count) }) };
        const double gain = LevelScaledFeatures::gainToReference (part.level);
        const LevelScaledFeatures::FrameAt partFrameAt = [&] (std::size_t frame) { return frameAt (heard.first + frame); };
        const BeatNetworkModel::FrameSource atReference = [&] (std::size_t first, std::size_t count, float* destination)
        {
            LevelScaledFeatures::write (partFrameAt, first, count, gain, destination);
            for (std::size_t frame = 0; frame < count; ++frame)
                onsets[heard.first + first + frame] = FeatureExtractor::onsetStrengthOf (destination + frame * FeatureExtractor::valuesPerFrame);
        };
        const auto partOutput = model.predict (atReference, heard.count, shouldStop);
        if (! partOutput)
            return false;
        std::copy_n (partOutput->getData(), partOutput->getNumValues(), &output.at (heard.first, 0));
        soundingParts.push_back (part);
    }

    networkOutput = std::move (output);
    parts = std::move (soundingParts);
    onsetStrength = std::move (onsets);
    return true;
}

float AnalysisCore::getAnalysedDuration() const noexcept
{
    return static_cast<float> (networkOutput.getNumRows()) * secondsPerFrame();
}

bool AnalysisCore::decodePath (const NetworkTensor& activations, float startTime, Vector<int>& statePath,
                               const std::function<bool()>& shouldStop)
{
    if (tempoAnchors.empty())
        return decoder->decode (activations, statePath, shouldStop);

    // The anchors are times in the stream; the activations begin at startTime.
    auto anchorsInPart = tempoAnchors;
    for (auto& anchor : anchorsInPart)
        anchor.time -= startTime;
    const AnchorConstrainedModel anchors (anchorsInPart, *stateSpace, activations);
    return decoder->decodeConstrained (activations, statePath, anchors, shouldStop);
}

std::optional<AnalysisCore::DecodedBeats> AnalysisCore::decode (const std::function<bool()>& shouldStop)
{
    path.resize (0);
    pulseMeasures.assign (parts.size(), std::nullopt);

    // A part keeps every beat it decodes or none. It is decoded over all the frames it was
    // heard over. Its pulse is measured on its sound alone, since the silence around it would
    // make any sound stand out; the evidence asked for grows with all the frames heard, since
    // the network hears a sound that begins and ends in silence as hits.
    DecodedBeats decoded;
    const auto shortestBeatInterval = stateSpace->getTempoIntervals().back();
    const auto rowsOf = [this] (FrameSpan span)
    {
        const auto numClasses = networkOutput.getNumColumns();
        const auto* first = networkOutput.getData() + span.first * numClasses;
        return NetworkTensor (span.count, numClasses, { first, first + span.count * numClasses });
    };
    for (std::size_t p = 0; p < parts.size(); ++p)
    {
        const auto& heard = parts[p].frames.heard;
        const auto& sounding = parts[p].frames.sounding;
        const auto sound = rowsOf (sounding);

        // Audio without a pulse has no beats; decoded, it would give an even grid of them.
        if (! PulseEvidence::isPresent (sound, shortestBeatInterval))
            continue;
        if (! decodePath (rowsOf (heard), timeOfFrame (heard.first), path, shouldStop))
            return std::nullopt;

        // The beats of the sound, as frames of the sounding span.
        std::vector<std::size_t> beatFrames;
        std::vector<bool> isDownbeat;
        for (std::size_t frame = sounding.first; frame < sounding.end(); ++frame)
        {
            const auto& state = stateSpace->getState (path[frame - heard.first]);
            if (state.isBeat || state.isDownbeat)
            {
                beatFrames.push_back (frame - sounding.first);
                isDownbeat.push_back (state.isDownbeat);
            }
        }
        const auto onsets = onsetStrength.begin() + static_cast<std::ptrdiff_t> (sounding.first);
        pulseMeasures[p] = PulseEvidence::measure (sound, shortestBeatInterval, beatFrames,
                                                   { onsets, onsets + static_cast<std::ptrdiff_t> (sounding.count) });
        if (beatFrames.empty() || ! PulseEvidence::isConfirmed (*pulseMeasures[p], heard.count))
            continue;

        decoded.partStarts.push_back (decoded.beatTimes.size());
        for (std::size_t beat = 0; beat < beatFrames.size(); ++beat)
        {
            const auto time = timeOfFrame (sounding.first + beatFrames[beat]);
            if (isDownbeat[beat])
                decoded.downbeatTimes.push_back (time);
            decoded.beatTimes.push_back (time);
        }
    }
    return decoded;
}

void AnalysisCore::reset()
{
    featureBuffer.clear();
    hasAudio = false;
    features.reset();
}
} // namespace tarvo
