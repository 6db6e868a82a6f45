// Feature extraction speed: 60 s of 44.1 kHz stereo audio fed in blocks of
// 1024, as the application feeds a file. Reports frames per second.
#include "analysis/features/FeatureExtractor.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace
{
void extractSixtySecondsOfStereo (benchmark::State& state)
{
    // The argument is the sample rate, 44100 or 48000, so the signal always lasts 60 s: 2,646,000
    // or 2,880,000 samples.
    const float sampleRate = static_cast<float> (state.range (0));
    const std::size_t numSamples = static_cast<std::size_t> (60.0f * sampleRate);
    constexpr std::size_t blockSize = 1024;

    std::vector<float> left (numSamples), right (numSamples);
    for (std::size_t i = 0; i < numSamples; ++i)
    {
        left[i] = 0.3f * std::sin (0.031f * static_cast<float> (i)) + 0.1f * std::sin (0.7f * static_cast<float> (i));
        right[i] = 0.3f * std::sin (0.029f * static_cast<float> (i));
    }

    tarvo::FeatureExtractor extractor;
    extractor.prepare ({ sampleRate, blockSize });
    std::vector<float> features;
    // Reserved once outside the timing, so appends inside the loop need not reallocate while the
    // features stay within 7000 * 320 floats.
    features.reserve (7000 * 320);

    std::int64_t frames = 0;
    for (auto _ : state)
    {
        // Resetting and clearing in each iteration makes every pass analyse the same signal from
        // the same starting state.
        extractor.reset();
        features.clear();
        // Only whole blocks are fed: at 44.1 kHz, 2583 blocks cover 2,644,992 samples and the last
        // 1008 are dropped.
        for (std::size_t start = 0; start + blockSize <= numSamples; start += blockSize)
        {
            const float* channels[] = { left.data() + start, right.data() + start };
            extractor.process (tarvo::AudioBlockView<const float> (channels, 2, blockSize), features);
        }
        frames += extractor.getFrameCount (features).first;
        benchmark::DoNotOptimize (features.data());
    }
    // kIsRate divides the frames summed over all iterations by the elapsed time.
    state.counters["frames_per_second"] = benchmark::Counter (static_cast<double> (frames), benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (extractSixtySecondsOfStereo)->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond);
