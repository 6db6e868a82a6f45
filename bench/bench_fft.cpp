// Fft::process on one channel with the feature front end's settings (Hann
// window, no zero padding, no normalisation), at the three block sizes it uses.

#include "Algorithms/AudioBlock.h"
#include "Algorithms/ComplexAudioBlock.h"
#include "Algorithms/Fft.h"
#include "vectorops/OperationTable.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
// The window uses i + 1, running from 1 to n, against n + 1, so neither end is zero and the values
// are symmetric; 6.2831855 is 2π in float.
void fillHann (tarvo::VectorView<float> window)
{
    const auto n = window.size();
    for (std::size_t i = 0; i < n; ++i)
        window[i] = (1.0f - std::cos (static_cast<float> (i + 1) * 6.2831855f / static_cast<float> (n + 1))) * 0.5f;
}

void fftProcess (benchmark::State& state)
{
    const auto blockSize = static_cast<std::size_t> (state.range (0));
    tarvo::Fft fft;
    fft.prepare ({ blockSize, fillHann, 1, 0 });

    tarvo::AudioBlock<float> input (1, blockSize);
    for (std::size_t i = 0; i < blockSize; ++i)
        input.getChannel (0)[i] = std::sin (0.01f * static_cast<float> (i)) + 0.1f * std::sin (0.7f * static_cast<float> (i));
    // Sized by the transform's own bin count, which is read after prepare.
    tarvo::ComplexAudioBlock<float> spectrum (1, fft.getNumFftBins());

    for (auto _ : state)
    {
        fft.process (input, spectrum);
        benchmark::DoNotOptimize (spectrum.channels.data[0]);
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * static_cast<std::int64_t> (blockSize));
    // The label records the operation table's current level, so results from runs at different
    // levels can be told apart.
    state.SetLabel ("level " + std::to_string (trvfCurrentLevel));
}
} // namespace

BENCHMARK (fftProcess)->Arg (1024)->Arg (2048)->Arg (4096);
