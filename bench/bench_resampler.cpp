// Throughput of the Resampler block at 48000 -> 44100 Hz, mono, in blocks of
// 1024 input samples as the analysis front end feeds it. items_per_second
// counts input samples.

#include "Algorithms/Resampler.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
void resample48000To44100 (benchmark::State& state)
{
    constexpr std::size_t blockSize = 1024;
    tarvo::Resampler resampler;
    resampler.prepare ({ 1, 48000.0f, 44100.0f, true, blockSize, static_cast<int> (state.range (0)) });

    std::vector<float> input (blockSize);
    for (std::size_t i = 0; i < blockSize; ++i)
        input[i] = static_cast<float> (std::sin (2.0 * M_PI * 440.0 * static_cast<double> (i) / 48000.0));
    std::vector<float> output (resampler.getMaxOutputBlockSize());

    for (auto _ : state)
    {
        const auto outputSize = resampler.getOutputBlockSize();
        resampler.process (tarvo::AudioBlockView<float const> (input.data(), blockSize),
                           tarvo::AudioBlockView<float> (output.data(), outputSize));
        benchmark::DoNotOptimize (output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed (state.iterations() * static_cast<std::int64_t> (blockSize));
}
} // namespace

// Interpolator length 3 is the analysis front end's; 16 is the default.
BENCHMARK (resample48000To44100)->ArgName ("interpolatorLength")->Arg (3)->Arg (16);
