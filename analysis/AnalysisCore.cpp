#include "analysis/AnalysisCore.h"

#include "analysis/AnchorConstrainedModel.h"
#include "analysis/BeatModelDocument.h"
#include "analysis/FeatureBufferRestorer.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>

namespace tarvo
{
namespace
{
constexpr int frameLengthMs = 10;
constexpr std::uint64_t mostTempi = 50;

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

void AnalysisCore::prepare (const FeatureExtractorParameters& parameters, const AnalysisSettings& newSettings)
{
    settings = newSettings;
    features.prepare (parameters);

    const auto numTempi = std::min (mostTempi, static_cast<std::uint64_t> (std::roundf (settings.maxBpm - settings.minBpm)));
    std::vector<int> beatsPerBar (settings.beatsPerBar.begin(), settings.beatsPerBar.end());

    // Each model refers to the one before it: replace them in order, and the
    // dependents first, so that no model outlives what it points to.
    decoder.reset();
    observationModel.reset();
    transitionModel.reset();
    stateSpace = std::make_unique<TavrinStateSpace> (frameLengthMs, settings.minBpm, settings.maxBpm,
                                                     static_cast<int> (numTempi), beatsPerBar, true);
    transitionModel = std::make_unique<TransitionModel> (*stateSpace, settings.transitionLambda, settings.metreStayProbability);
    observationModel = std::make_unique<ObservationModel> (*stateSpace, settings.observationLambda);
    decoder = std::make_unique<HmmDecoder> (*transitionModel, *observationModel);
}

void AnalysisCore::process (AudioBlockView<const float> block)
{
    hasAudio = true;
    features.process (block, featureBuffer);
}

void AnalysisCore::runNetwork (bool isFinal)
{
    const FeatureBufferRestorer restorer (featureBuffer);
    features.flush (featureBuffer, isFinal);
    const auto numFrames = features.getFrameCount (featureBuffer).first;
    networkOutput = model.predict (featureBuffer.data(), static_cast<std::size_t> (numFrames));
}

float AnalysisCore::getAnalysedDuration() const noexcept
{
    return static_cast<float> (networkOutput.getNumRows()) * secondsPerFrame();
}

std::pair<std::vector<float>, std::vector<float>> AnalysisCore::decode()
{
    path.resize (0);
    if (tempoAnchors.empty())
    {
        decoder->decode (networkOutput, path);
    }
    else
    {
        const AnchorConstrainedModel anchors (tempoAnchors, *stateSpace, networkOutput);
        decoder->decodeConstrained (networkOutput, path, anchors);
    }

    const VectorView<const int> states (path.data, path.size());
    return { stateSpace->getDownbeatTimes (states), stateSpace->getBeatTimes (states) };
}

void AnalysisCore::reset()
{
    featureBuffer.clear();
    hasAudio = false;
    features.reset();
}
} // namespace tarvo
