// Opens audio files as the application does and prints what their readers deliver, one line a
// file: the reader's format, rate, channels and length, the peak, a hash of every sample, the
// largest difference of reads after seeks from the read from the start, and the time to open
// and to read. Two builds' lines for the same files compare their readers.
//
//     describe_audio_files file...
#include "formats/AudioFormatRegistration.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
double millisecondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
}

void describe (juce::AudioFormatManager& formats, const juce::File& file)
{
    const auto opening = std::chrono::steady_clock::now();
    const std::unique_ptr<juce::AudioFormatReader> reader (openAudioFile (formats, file));
    const auto openMs = millisecondsSince (opening);

    if (reader == nullptr)
    {
        std::printf ("%s unreadable open_ms %.1f\n", file.getFileName().toRawUTF8(), openMs);
        return;
    }

    const auto length = reader->lengthInSamples;
    const auto channels = static_cast<int> (reader->numChannels);
    const auto reading = std::chrono::steady_clock::now();
    juce::AudioBuffer<float> whole (channels, static_cast<int> (length));
    reader->read (&whole, 0, whole.getNumSamples(), 0, true, true);
    const auto readMs = millisecondsSince (reading);

    // FNV-1a over the bits of every sample, channel by channel.
    juce::uint64 hash = 0xcbf29ce484222325ull;
    float peak = 0.0f;

    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < whole.getNumSamples(); ++i)
        {
            const float sample = whole.getSample (channel, i);
            juce::uint32 bits = 0;
            std::memcpy (&bits, &sample, sizeof (bits));
            for (int b = 0; b < 4; ++b)
                hash = (hash ^ ((bits >> (8 * b)) & 0xff)) * 0x100000001b3ull;
            peak = std::max (peak, std::abs (sample));
        }

    const juce::int64 starts[] = { length / 2, 0, length - 1000, 4097, length / 3, length / 3 + 5000, 1, length - 1, 2 * length / 3 };
    constexpr int chunk = 3000;
    double seekDifference = 0.0;

    for (const auto start : starts)
    {
        if (start < 0 || start >= length)
            continue;

        juce::AudioBuffer<float> part (channels, chunk);
        reader->read (&part, 0, chunk, start, true, true);

        for (int channel = 0; channel < channels; ++channel)
            for (int i = 0; i < chunk && start + i < length; ++i)
                seekDifference = std::max (seekDifference, (double) std::abs (part.getSample (channel, i) - whole.getSample (channel, (int) (start + i))));
    }

    std::printf ("%s %s rate %.0f channels %d length %lld peak %.4f hash %016llx seek_difference %.3g open_ms %.1f read_ms %.1f\n",
                 file.getFileName().toRawUTF8(), reader->getFormatName().replace (" ", "_").toRawUTF8(), reader->sampleRate, channels,
                 (long long) length, (double) peak, (unsigned long long) hash, seekDifference, openMs, readMs);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "usage: describe_audio_files file...\n");
        return 2;
    }

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);

    for (int i = 1; i < argc; ++i)
        describe (formats, juce::File::getCurrentWorkingDirectory().getChildFile (argv[i]));

    return 0;
}
