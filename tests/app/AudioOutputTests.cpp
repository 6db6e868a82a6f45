#include "AudioOutput.h"
#include "MetronomeAudioSource.h"
#include "NullAudioIODevice.h"
#include "TestAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

namespace
{
// Collects what the null device renders, from its thread.
class OutputCapture
{
public:
    explicit OutputCapture (NullAudioIODevice& deviceToTap) : device (deviceToTap)
    {
        device.setOutputTap ([this] (const float* const* channels, int numChannels, int numSamples)
        {
            const std::lock_guard<std::mutex> lock (mutex);

            for (int i = 0; i < numSamples; ++i)
            {
                left.push_back (channels[0][i]);
                right.push_back (numChannels > 1 ? channels[1][i] : 0.0f);
            }
        });
    }

    ~OutputCapture() { stop(); }

    /** How many samples of the left channel are not 0. */
    size_t countSound() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return (size_t) std::count_if (left.begin(), left.end(), [] (float sample) { return sample != 0.0f; });
    }

    /** Stops collecting; what was collected stays. */
    void stop() { device.setOutputTap (nullptr); }

    std::vector<float> getLeft() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return left;
    }

    std::vector<float> getRight() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return right;
    }

private:
    NullAudioIODevice& device;
    mutable std::mutex mutex;
    std::vector<float> left, right;
};

// Writes the running sample count (1, 2, 3, ...) to the left channel and its negative to the right.
class CountingSource : public juce::AudioSource
{
public:
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int i = 0; i < info.numSamples; ++i)
        {
            const auto value = (float) ++count;
            info.buffer->setSample (0, info.startSample + i, value);
            info.buffer->setSample (1, info.startSample + i, -value);
        }
    }

private:
    juce::int64 count = 0;
};

/** Waits, without a message loop, until the condition holds or a generous time is up;
    returns the condition. The null device renders on its own thread, late on a busy machine. */
bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 60000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition() && juce::Time::getMillisecondCounter() < end)
        juce::Thread::sleep (2);

    return condition();
}

NullAudioIODevice* openNullOutput (juce::AudioDeviceManager& manager)
{
    if (openAudioOutput (manager, AudioOutputChoice::nullDeviceOnly) != AudioOutputKind::nullDevice)
        return nullptr;

    return dynamic_cast<NullAudioIODevice*> (manager.getCurrentAudioDevice());
}

TEST (AudioOutput, ForcedNullOutputRunsStereoAt44100HzIn512SampleBlocks)
{
    juce::AudioDeviceManager manager;
    auto* device = openNullOutput (manager);
    ASSERT_NE (device, nullptr);

    EXPECT_TRUE (device->isOpen());
    EXPECT_EQ (device->getCurrentSampleRate(), 44100.0);
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 512);
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 0);
}

TEST (AudioOutput, DefaultChoiceAlwaysEndsWithARunningStereoOutput)
{
    // With a sound card this is the system's device; without one, the null output.
    juce::AudioDeviceManager manager;
    const auto kind = openAudioOutput (manager);

    ASSERT_NE (kind, AudioOutputKind::none);
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (manager.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ (kind == AudioOutputKind::nullDevice,
               dynamic_cast<NullAudioIODevice*> (manager.getCurrentAudioDevice()) != nullptr);
}

TEST (AudioOutput, NullOutputDeliversEverySampleTheSourceRendered)
{
    juce::AudioDeviceManager manager;
    auto* device = openNullOutput (manager);
    ASSERT_NE (device, nullptr);

    CountingSource source;
    juce::AudioSourcePlayer player;
    player.setSource (&source);

    OutputCapture capture (*device);
    manager.addAudioCallback (&player);
    EXPECT_TRUE (waitUntil ([&capture] { return capture.countSound() >= 512u * 4; }));
    manager.removeAudioCallback (&player);
    capture.stop();

    const auto left = capture.getLeft();
    const auto right = capture.getRight();
    ASSERT_GE (left.size(), 512u * 4);

    // Blocks rendered before the player was added are silent; from the first sample the
    // source wrote, the count runs on without a gap or a repeat until the player was removed.
    size_t first = 0;

    while (first < left.size() && left[first] == 0.0f)
        ++first;

    ASSERT_LT (first, left.size());
    EXPECT_EQ (first % 512, 0u);

    for (size_t i = first; i < left.size() && left[i] != 0.0f; ++i)
    {
        ASSERT_EQ (left[i], (float) (i - first + 1)) << "sample " << i;
        ASSERT_EQ (right[i], -left[i]) << "sample " << i;
    }

    player.setSource (nullptr);
}

TEST (AudioOutput, NullOutputPlaysAFileInRealTimeWithItsClicks)
{
    juce::AudioDeviceManager manager;
    auto* device = openNullOutput (manager);
    ASSERT_NE (device, nullptr);

    const auto silence = testaudio::makeSignal (2, 5 * 44100, [] (int, int) { return 0.0f; });
    juce::AudioFormatReaderSource readerSource (
        testaudio::makeWavReader (testaudio::makeWavBytes (silence, 44100.0)).release(), true);
    juce::AudioTransportSource transport;
    transport.setSource (&readerSource);

    MetronomeAudioSource metronome;
    metronome.setPositionSource (&transport);
    metronome.setBeats ({ { 0.2f, true }, { 0.45f, false }, { 0.7f, true } });
    metronome.setVolume (1.0f);

    juce::MixerAudioSource mixer;
    mixer.addInputSource (&metronome, false);
    mixer.addInputSource (&transport, false);
    juce::AudioSourcePlayer player;
    player.setSource (&mixer);

    OutputCapture capture (*device);
    manager.addAudioCallback (&player);
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    transport.start();
    const bool pastTheLastBeat = waitUntil ([&transport] { return transport.getCurrentPosition() >= 0.8; });
    const double position = transport.getCurrentPosition();
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    transport.stop();
    manager.removeAudioCallback (&player);
    capture.stop();

    ASSERT_TRUE (pastTheLastBeat) << "played to " << position << " s";
    // Paced by the clock: never ahead of it by more than a block or two.
    EXPECT_LT (position, elapsed + 0.1);

    // Each click's first sound is its sample 1 (sample 0 is faded to nothing); the clicks lie
    // as far apart as their beats, give or take the truncation of each offset.
    const auto left = capture.getLeft();
    std::vector<size_t> onsets;

    for (size_t i = 1; i < left.size(); ++i)
        if (left[i] != 0.0f && left[i - 1] == 0.0f && (onsets.empty() || i - onsets.back() > 1000))
            onsets.push_back (i);

    ASSERT_EQ (onsets.size(), 3u);
    EXPECT_NEAR ((double) (onsets[1] - onsets[0]), 0.25 * 44100, 1.0);
    EXPECT_NEAR ((double) (onsets[2] - onsets[1]), 0.25 * 44100, 1.0);
    EXPECT_EQ (capture.getLeft(), capture.getRight());

    player.setSource (nullptr);
    mixer.removeAllInputs();
    transport.setSource (nullptr);
}
} // namespace
