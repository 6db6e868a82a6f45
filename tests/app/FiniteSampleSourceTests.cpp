#include "FiniteSampleSource.h"
#include "MetronomeAudioSource.h"
#include "TestAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr double deviceRate = 44100.0;
constexpr int blockSize = 512;
constexpr double seconds = 3.0;

// Where the damaged file holds samples that are not numbers, in seconds.
constexpr double nanStretchStart = 1.0, nanStretchEnd = 1.5;
constexpr double positiveInfinityAt = 2.0, negativeInfinityAt = 2.2;
constexpr int infiniteRunLength = 100;

// A stereo 220 Hz tone at the file's rate. The damaged version, as a float file can hold it:
// every 1000th sample a NaN, half a second of NaN in both channels, and a run of +inf in the
// right channel and of -inf in the left. The clean version holds 0 in all those places.
juce::AudioBuffer<float> makeTone (double fileRate, bool damaged)
{
    const auto sampleAt = [fileRate] (double time) { return (juce::int64) (time * fileRate); };

    return testaudio::makeSignal (2, (int) (seconds * fileRate), [=] (int channel, int i)
    {
        const auto inRun = [i] (juce::int64 start, int length) { return i >= start && i < start + length; };
        const bool nan = i % 1000 == 999 || inRun (sampleAt (nanStretchStart), (int) sampleAt (nanStretchEnd - nanStretchStart));
        const bool plusInf = channel == 1 && inRun (sampleAt (positiveInfinityAt), infiniteRunLength);
        const bool minusInf = channel == 0 && inRun (sampleAt (negativeInfinityAt), infiniteRunLength);

        if (nan || plusInf || minusInf)
        {
            if (! damaged)
                return 0.0f;

            return nan ? std::numeric_limits<float>::quiet_NaN()
                       : (plusInf ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity();
        }

        return 0.5f * (float) std::sin (2.0 * 3.141592653589793 * 220.0 * i / fileRate);
    });
}

// Plays the file through the chain the engine builds (reader, this source, transport
// resampling to the device rate, mixer with the metronome first) and renders its whole
// length offline, block by block.
juce::AudioBuffer<float> render (const juce::MemoryBlock& wavBytes, double fileRate, const std::vector<BeatMarker>& beats)
{
    FiniteSampleSource fileSource (std::make_unique<juce::AudioFormatReaderSource> (
        testaudio::makeWavReader (wavBytes).release(), true));
    juce::AudioTransportSource transport;
    transport.setSource (&fileSource, 0, nullptr, fileRate);

    MetronomeAudioSource metronome;
    metronome.setPositionSource (&transport);
    metronome.setBeats (beats);
    metronome.setVolume (1.0f);

    juce::MixerAudioSource mixer;
    mixer.addInputSource (&metronome, false);
    mixer.addInputSource (&transport, false);
    mixer.prepareToPlay (blockSize, deviceRate);
    transport.start();

    const int numBlocks = (int) (seconds * deviceRate) / blockSize;
    juce::AudioBuffer<float> output (2, numBlocks * blockSize);

    for (int block = 0; block < numBlocks; ++block)
        mixer.getNextAudioBlock (juce::AudioSourceChannelInfo (&output, block * blockSize, blockSize));

    mixer.removeAllInputs();
    transport.setSource (nullptr);
    return output;
}

TEST (FiniteSampleSource, NonFiniteSamplesPlayAsSilenceWithTheClicksMixedIn)
{
    // Beats in the stretch of NaN, on the right channel's +inf and elsewhere.
    const std::vector<BeatMarker> beats { { 0.5f, true }, { 1.25f, false }, { 2.0f, true }, { 2.75f, false } };

    struct Case
    {
        const char* why;
        double fileRate;
    };

    const Case cases[] = {
        { "played at the device's rate", deviceRate },
        { "resampled to the device's rate", 48000.0 }, // the resampler's history must not hold a NaN either
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        const auto damagedBytes = testaudio::makeWavBytes (makeTone (c.fileRate, true), c.fileRate, 32);
        const auto cleanBytes = testaudio::makeWavBytes (makeTone (c.fileRate, false), c.fileRate, 32);

        // The float file keeps what it was given; the reader hands it on.
        const auto decoded = testaudio::readAll (*testaudio::makeWavReader (damagedBytes));
        for (int channel = 0; channel < 2; ++channel)
        {
            const auto* samples = decoded.getReadPointer (channel);
            ASSERT_TRUE (std::any_of (samples, samples + decoded.getNumSamples(), [] (float s) { return std::isnan (s); }));
            ASSERT_TRUE (std::any_of (samples, samples + decoded.getNumSamples(), [] (float s) { return std::isinf (s); }));
        }

        const auto damaged = render (damagedBytes, c.fileRate, beats);
        const auto clean = render (cleanBytes, c.fileRate, beats);

        for (int channel = 0; channel < 2; ++channel)
        {
            SCOPED_TRACE (channel);
            const auto* played = damaged.getReadPointer (channel);
            const auto* expected = clean.getReadPointer (channel);
            const int numSamples = damaged.getNumSamples();

            // Silence, not a clipped full-scale sample, and nothing else changed.
            EXPECT_TRUE (std::all_of (played, played + numSamples, [] (float s) { return std::isfinite (s); }));
            EXPECT_TRUE (std::equal (played, played + numSamples, expected));

            // In the stretch of NaN only the click sounds, where its beat lies. (The transport's
            // position runs a few samples ahead of what it has played, so a click may sound
            // that much early.)
            const int stretchStart = (int) (nanStretchStart * deviceRate) + 1000; // past the resampler's reach
            const int clickStart = (int) (1.25 * deviceRate) - 8;
            const int clickEnd = clickStart + MetronomeAudioSource::clickLength + 16;
            EXPECT_EQ (damaged.getMagnitude (channel, stretchStart, clickStart - stretchStart), 0.0f);
            EXPECT_GT (damaged.getMagnitude (channel, clickStart, clickEnd - clickStart), 0.2f);
            EXPECT_EQ (damaged.getMagnitude (channel, clickEnd, 1000), 0.0f);
        }
    }
}
} // namespace
