// Decoding three minutes of activations (18,000 frames of 10 ms) on the
// analyser's state space (60 to 240 bpm, bars of 3 and 4, every whole beat
// interval: 33,250 states) and on the grid of at most 50 tempi (18,578 states).
// "time_per_state_frame" is the decode's time per state and frame (about 1 ns).

#include "analysis/AnalysisCore.h"
#include "analysis/decoder/HmmDecoder.h"
#include "analysis/decoder/ObservationModel.h"
#include "analysis/decoder/TavrinStateSpace.h"
#include "analysis/decoder/TransitionModel.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <random>

namespace
{
constexpr std::size_t numFrames = 18000;

// Noisy activations with a beat every 48 frames (125 bpm) and a downbeat every fourth beat.
tarvo::NetworkTensor makeActivations()
{
    std::mt19937 generator (42);
    std::uniform_real_distribution<float> noise (0.0f, 0.05f);
    tarvo::NetworkTensor output (numFrames, 3);
    for (std::size_t frame = 0; frame < numFrames; ++frame)
    {
        float beat = noise (generator), downbeat = noise (generator);
        if (frame % 48 == 0)
            ((frame / 48) % 4 == 0 ? downbeat : beat) += 0.8f;
        output.at (frame, 0) = beat;
        output.at (frame, 1) = downbeat;
        output.at (frame, 2) = 1.0f - beat - downbeat;
    }
    return output;
}

/** numTempi 0: the analyser's grid. */
tarvo::TavrinStateSpace makeSpace (int numTempi = 0)
{
    return { 10, 60.0f, 240.0f, numTempi > 0 ? numTempi : tarvo::AnalysisCore::numTempiFor (60.0f, 240.0f), { 3, 4 }, true };
}

void decodeDefaultSpace (benchmark::State& state)
{
    const auto space = makeSpace (static_cast<int> (state.range (0)));
    const tarvo::TransitionModel transitions (space, 180.0f, 0.95f);
    const tarvo::ObservationModel observations (space, 40.0f);
    tarvo::HmmDecoder decoder (transitions, observations);
    const auto output = makeActivations();
    tarvo::Vector<int> path;

    for (auto _ : state)
    {
        decoder.decode (output, path);
        benchmark::DoNotOptimize (path.data);
    }
    state.counters["frames"] = static_cast<double> (numFrames);
    state.counters["states"] = static_cast<double> (space.getNumStates());
    state.counters["time_per_state_frame"]
        = benchmark::Counter (static_cast<double> (numFrames) * space.getNumStates(),
                              benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void buildDefaultSpaceAndModels (benchmark::State& state)
{
    for (auto _ : state)
    {
        const auto space = makeSpace();
        const tarvo::TransitionModel transitions (space, 180.0f, 0.95f);
        const tarvo::ObservationModel observations (space, 40.0f);
        const tarvo::HmmDecoder decoder (transitions, observations);
        benchmark::DoNotOptimize (&decoder);
    }
}
} // namespace

BENCHMARK (decodeDefaultSpace)->Arg (0)->Arg (50)->ArgName ("tempi")->Unit (benchmark::kMillisecond);
BENCHMARK (buildDefaultSpaceAndModels)->Unit (benchmark::kMillisecond);
