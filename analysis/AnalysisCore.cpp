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
#include <iterator>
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

/** A part of the stream and the level of the frames it is heard over. */
AnalysisCore::Part partOf (const std::vector<double>& frameLevels, const SoundingPart& frames)
{
    const auto levels = frameLevels.begin() + static_cast<std::ptrdiff_t> (frames.heard.first);
    return { frames, LevelScaledFeatures::levelOf ({ levels, levels + static_cast<std::ptrdiff_t> (frames.heard.count) }) };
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
    const auto frameLevels = LevelScaledFeatures::frameLevelsOf (
        [this] (std::size_t frame) { return featureBuffer.data() + frame * FeatureExtractor::valuesPerFrame; }, numFrames);

    // A floor far below the music that holds no beat of its own is silence as well.
    std::vector<double> soundingLevels;
    std::vector<QuietPart> judged;
    if (! judgeQuietStretches (frameLevels, soundingLevels, judged, shouldStop))
        return false;

    // Silence is certainly no beat. Each sounding part is heard as a stream of its own, at
    // the reference level, so that neither its level nor the silence around it decides
    // anything.
    NetworkTensor output (numFrames, numClasses);
    for (std::size_t frame = 0; frame < numFrames; ++frame)
        output.at (frame, noBeatClass) = 1.0f;
    std::vector<float> onsets (numFrames, 0.0f);
    std::vector<Part> soundingParts;
    for (const auto& sounding : findSoundingParts (soundingLevels, LevelScaledFeatures::silenceLevel, longestRest, surroundingSilence))
    {
        const auto part = partOf (frameLevels, sounding);
        const auto partOutput = hear (part, onsets.data() + sounding.heard.first, shouldStop);
        if (! partOutput)
            return false;
        std::copy_n (partOutput->getData(), partOutput->getNumValues(), &output.at (sounding.heard.first, 0));
        soundingParts.push_back (part);
    }

    networkOutput = std::move (output);
    parts = std::move (soundingParts);
    quietParts = std::move (judged);
    onsetStrength = std::move (onsets);
    return true;
}

std::optional<NetworkTensor> AnalysisCore::hear (const Part& part, float* onsets, const std::function<bool()>& shouldStop)
{
    // The scaled frames exist a block at a time, and the onset strength is taken from them
    // as the network hears them.
    const auto& heard = part.frames.heard;
    const double gain = LevelScaledFeatures::gainToReference (part.level);
    const LevelScaledFeatures::FrameAt frameAt = [this, first = heard.first] (std::size_t frame)
    {
        return featureBuffer.data() + (first + frame) * FeatureExtractor::valuesPerFrame;
    };
    const BeatNetworkModel::FrameSource atReference = [&] (std::size_t first, std::size_t count, float* destination)
    {
        LevelScaledFeatures::write (frameAt, first, count, gain, destination);
        for (std::size_t frame = 0; frame < count; ++frame)
            onsets[first + frame] = FeatureExtractor::onsetStrengthOf (destination + frame * FeatureExtractor::valuesPerFrame);
    };
    return model.predict (atReference, heard.count, shouldStop);
}

bool AnalysisCore::judgeQuietStretches (const std::vector<double>& frameLevels, std::vector<double>& soundingLevels,
                                        std::vector<QuietPart>& judged, const std::function<bool()>& shouldStop)
{
    // Hiss, hum or room tone before, between or after the music sounds, but it lies far
    // below the music, it stays at one level, and it holds no beat of its own: heard as
    // music, the decoder's grid runs on through it. A quiet passage of music can lie as far
    // below, but it rises and falls, or it holds a beat. So where the stream stays below
    // the highest level a floor can reach for longer than any rest, the frames at that
    // stretch's own floor are heard alone, at the reference level, wherever they sound for
    // longer than a rest, and judged as a part of the stream is; without a beat of their
    // own they are silence. Quiet music above its floor is heard with the music, as before.
    soundingLevels = frameLevels;
    const auto highestFloor = LevelScaledFeatures::levelOf (frameLevels).typical / floorBelowMusic;
    const auto levelsOf = [&frameLevels] (FrameSpan span)
    {
        const auto first = frameLevels.begin() + static_cast<std::ptrdiff_t> (span.first);
        return std::vector<double> (first, first + static_cast<std::ptrdiff_t> (span.count));
    };
    for (const auto& stretch : findStretchesBelow (frameLevels, highestFloor * floorRange, longestRest))
    {
        const auto stretchLevels = levelsOf (stretch);
        std::vector<double> sounding;
        std::copy_if (stretchLevels.begin(), stretchLevels.end(), std::back_inserter (sounding),
                      [] (double level) { return level >= LevelScaledFeatures::silenceLevel; });
        if (sounding.empty())
            continue;
        const auto floorRank = sounding.begin() + static_cast<std::ptrdiff_t> (floorQuantile * static_cast<double> (sounding.size()));
        std::nth_element (sounding.begin(), floorRank, sounding.end());
        const auto floorLevel = *floorRank;
        if (floorLevel > highestFloor)
            continue;

        for (auto run : findStretchesBelow (stretchLevels, floorLevel * floorRange, longestRest))
        {
            run.first += stretch.first;
            for (auto quiet : findSoundingParts (levelsOf (run), LevelScaledFeatures::silenceLevel, longestRest, surroundingSilence))
            {
                if (quiet.sounding.count <= longestRest)
                    continue;
                quiet.sounding.first += run.first;
                quiet.heard.first += run.first;
                const auto part = partOf (frameLevels, quiet);
                std::vector<float> onsets (quiet.heard.count);
                const auto activations = hear (part, onsets.data(), shouldStop);
                if (! activations)
                    return false;
                const auto pulse = judgePulse (*activations, quiet, onsets.data(), shouldStop);
                if (! pulse)
                    return false;
                if (! pulse->hasBeats)
                    std::fill_n (soundingLevels.begin() + static_cast<std::ptrdiff_t> (quiet.sounding.first), quiet.sounding.count, 0.0);
                judged.push_back ({ part, pulse->measures, pulse->hasBeats });
            }
        }
    }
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

std::optional<AnalysisCore::Pulse> AnalysisCore::judgePulse (const NetworkTensor& heardActivations, const SoundingPart& frames,
                                                             const float* onsets, const std::function<bool()>& shouldStop)
{
    // Frames keep every beat they decode or none. They are decoded over all the frames
    // heard. The pulse is measured on the sound alone, since the silence around it would
    // make any sound stand out; the evidence asked for grows with all the frames heard,
    // since the network hears a sound that begins and ends in silence as hits.
    const auto& heard = frames.heard;
    const auto soundStart = frames.sounding.first - heard.first;
    const auto soundCount = frames.sounding.count;
    const auto* soundRows = heardActivations.getData() + soundStart * numClasses;
    const NetworkTensor sound (soundCount, numClasses, { soundRows, soundRows + soundCount * numClasses });
    const auto shortestBeatInterval = stateSpace->getTempoIntervals().back();

    // Audio without a pulse has no beats; decoded, it would give an even grid of them.
    Pulse pulse;
    if (! PulseEvidence::isPresent (sound, shortestBeatInterval))
        return pulse;
    if (! decodePath (heardActivations, timeOfFrame (heard.first), path, shouldStop))
        return std::nullopt;

    for (std::size_t frame = 0; frame < soundCount; ++frame)
    {
        const auto& state = stateSpace->getState (path[soundStart + frame]);
        if (state.isBeat || state.isDownbeat)
        {
            pulse.beatFrames.push_back (frame);
            pulse.isDownbeat.push_back (state.isDownbeat);
        }
    }
    pulse.measures = PulseEvidence::measure (sound, shortestBeatInterval, pulse.beatFrames,
                                             { onsets + soundStart, onsets + soundStart + soundCount });
    pulse.hasBeats = ! pulse.beatFrames.empty() && PulseEvidence::isConfirmed (*pulse.measures, heard.count);
    return pulse;
}

std::optional<AnalysisCore::DecodedBeats> AnalysisCore::decode (const std::function<bool()>& shouldStop)
{
    path.resize (0);
    pulseMeasures.assign (parts.size(), std::nullopt);

    DecodedBeats decoded;
    for (std::size_t p = 0; p < parts.size(); ++p)
    {
        const auto& heard = parts[p].frames.heard;
        const auto& sounding = parts[p].frames.sounding;
        const auto* first = networkOutput.getData() + heard.first * numClasses;
        const NetworkTensor activations (heard.count, numClasses, { first, first + heard.count * numClasses });
        const auto pulse = judgePulse (activations, parts[p].frames, onsetStrength.data() + heard.first, shouldStop);
        if (! pulse)
            return std::nullopt;
        pulseMeasures[p] = pulse->measures;
        if (! pulse->hasBeats)
            continue;

        decoded.partStarts.push_back (decoded.beatTimes.size());
        for (std::size_t beat = 0; beat < pulse->beatFrames.size(); ++beat)
        {
            const auto time = timeOfFrame (sounding.first + pulse->beatFrames[beat]);
            if (pulse->isDownbeat[beat])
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
