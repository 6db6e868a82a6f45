/*
 * Times the beat network built from its embedded JSON document: reading that document into a
 * model, and one whole prediction over random feature frames, at 1,000 and at 18,000 frames.
 */
#include "analysis/network/BeatModelDocument.h"
#include "analysis/network/BeatNetworkModel.h"

#include <benchmark/benchmark.h>

#include <random>
#include <sstream>
#include <string>

using tarvo::BeatNetworkModel;

namespace
{
BeatNetworkModel readEmbeddedModel()
{
    // The document is copied into a string stream because read takes a stream; its length comes
    // from beatModelJsonLength, not from a terminator.
    std::istringstream stream (std::string (tarvo::beatModelJson, tarvo::beatModelJsonLength));
    return BeatNetworkModel::read (stream);
}

/** Feature-like values: log bands between 0 and 1.5. */
tarvo::NetworkTensor makeFeatures (std::size_t numFrames)
{
    // A fixed seed gives the same features in every run.
    std::mt19937 generator (1);
    std::uniform_real_distribution<float> distribution (0.0f, 1.5f);
    tarvo::NetworkTensor features (numFrames, BeatNetworkModel::numFeatures);
    for (std::size_t i = 0; i < features.getNumValues(); ++i)
        features.getData()[i] = distribution (generator);
    return features;
}

/** The whole prediction of a stream; 18,000 frames are a three-minute song. */
void predict (benchmark::State& state)
{
    // Model and features are built before the loop, so only predict is timed.
    const auto model = readEmbeddedModel();
    const auto features = makeFeatures (static_cast<std::size_t> (state.range (0)));
    for (auto _ : state)
    {
        auto output = model.predict (features);
        benchmark::DoNotOptimize (output.getData());
    }
    // Items are frames, so items per second reads as frames per second.
    state.SetItemsProcessed (state.iterations() * state.range (0));
}

/** Parsing and checking the embedded document, once per analyser. */
void readDocument (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto model = readEmbeddedModel();
        benchmark::DoNotOptimize (&model);
    }
}
} // namespace

BENCHMARK (predict)->Arg (1000)->Arg (18000)->Unit (benchmark::kMillisecond);
BENCHMARK (readDocument)->Unit (benchmark::kMillisecond);
