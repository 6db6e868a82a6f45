// Writes the analysis features of an audio stream: the frames of 320 float32
// values that the network reads, exactly as the analysis computes them
// (blocks of 1024 samples, the end of the stream extended as a final finish
// does).
//
//     dump_features <sample rate> <channels> < samples.f32 > features.f32
//
// Input: interleaved float32 samples (native byte order). Output: the frames,
// one after another, float32 (native byte order).
#include "analysis/features/FeatureExtractor.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <vector>

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <sample rate> <channels> < samples.f32 > features.f32\n", argv[0]);
        return 2;
    }

    const float sampleRate = std::strtof (argv[1], nullptr);
    const int numChannels = std::atoi (argv[2]);
    if (! (sampleRate >= 11025.0f && sampleRate <= 1.0e6f) || numChannels < 1 || numChannels > 64)
    {
        std::fprintf (stderr, "%s: sample rate must lie in 11025 ... 1000000 Hz and channels in 1 ... 64\n", argv[0]);
        return 2;
    }

    try
    {
        constexpr std::size_t blockSize = 1024;
        const auto channels = static_cast<std::size_t> (numChannels);

        tarvo::FeatureExtractor extractor;
        extractor.prepare ({ sampleRate, blockSize });

        std::vector<float> interleaved (blockSize * channels);
        std::vector<std::vector<float>> planar (channels, std::vector<float> (blockSize));
        std::vector<const float*> channelPointers (channels);
        std::vector<float> features;

        for (;;)
        {
            const std::size_t frames = std::fread (interleaved.data(), sizeof (float) * channels, blockSize, stdin);
            if (frames == 0)
                break;
            for (std::size_t c = 0; c < channels; ++c)
            {
                for (std::size_t i = 0; i < frames; ++i)
                    planar[c][i] = interleaved[i * channels + c];
                channelPointers[c] = planar[c].data();
            }
            extractor.process (tarvo::AudioBlockView<const float> (channelPointers.data(), channels, frames), features);
        }
        if (std::ferror (stdin))
        {
            std::fprintf (stderr, "%s: cannot read the samples\n", argv[0]);
            return 1;
        }

        extractor.flush (features, true);
        if (std::fwrite (features.data(), sizeof (float), features.size(), stdout) != features.size())
        {
            std::fprintf (stderr, "%s: cannot write the features\n", argv[0]);
            return 1;
        }
    }
    catch (const std::exception& error)
    {
        std::fprintf (stderr, "%s: %s\n", argv[0], error.what());
        return 1;
    }
    return 0;
}
