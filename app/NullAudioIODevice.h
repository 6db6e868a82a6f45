#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>

/** An audio output that plays into nothing, in real time.

    It stands in for a sound card on a machine that has none: stereo, 44100 Hz, blocks of 512
    samples, pulled from its callback by a thread of its own at the pace of a steady clock, so
    that everything that follows the play position (transport, cursor, metronome) runs as it
    would with a real device. An output tap lets a caller see every block that was rendered.

    Made by NullAudioIODeviceType; the device manager owns it.
*/
class NullAudioIODevice : public juce::AudioIODevice,
                          private juce::Thread
{
public:
    /** The device's name, as the device manager lists it. */
    static const char* const deviceName;
    /** Output sample rate in Hz. */
    static constexpr double outputSampleRate = 44100.0;
    /** Samples per block. */
    static constexpr int blockSize = 512;
    /** Output channel count. */
    static constexpr int numOutputChannels = 2;

    /** Receives each rendered block: one pointer per output channel, blockSize samples each.
        Called on the device's thread.
    */
    using OutputTap = std::function<void (const float* const* channels, int numChannels, int numSamples)>;

    explicit NullAudioIODevice (const juce::String& typeName);
    ~NullAudioIODevice() override;

    /** Sets the function that sees every rendered block, or removes it with nullptr. May be
        called while the device runs.
    */
    void setOutputTap (OutputTap newTap);

    juce::StringArray getOutputChannelNames() override;
    juce::StringArray getInputChannelNames() override;
    juce::Array<double> getAvailableSampleRates() override;
    juce::Array<int> getAvailableBufferSizes() override;
    int getDefaultBufferSize() override;

    /** Opens the device. Inputs are ignored; the rate and block size are always the device's own. */
    juce::String open (const juce::BigInteger& inputChannels, const juce::BigInteger& outputChannels,
                       double sampleRate, int bufferSizeSamples) override;
    void close() override;
    bool isOpen() override;

    /** Starts pulling blocks from the callback on the device's thread. */
    void start (juce::AudioIODeviceCallback* callback) override;
    /** Stops the thread; the callback is told that the device stopped. */
    void stop() override;
    bool isPlaying() override;
    juce::String getLastError() override;

    int getCurrentBufferSizeSamples() override;
    double getCurrentSampleRate() override;
    int getCurrentBitDepth() override;
    juce::BigInteger getActiveOutputChannels() const override;
    juce::BigInteger getActiveInputChannels() const override;
    int getOutputLatencyInSamples() override;
    int getInputLatencyInSamples() override;

private:
    void run() override;
    void renderBlock();

    // Guards the callback and the tap, which the device's thread uses while rendering.
    juce::CriticalSection callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;
    juce::BigInteger activeOutputChannels;
    bool deviceIsOpen = false;

    juce::AudioBuffer<float> outputBuffer;
    OutputTap outputTap;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NullAudioIODevice)
};
