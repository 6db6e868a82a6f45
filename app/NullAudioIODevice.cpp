/*
 * Stands in for a sound card when no real output is used: a thread of its own renders fixed-size
 * blocks at the device's one sample rate, paced by the steady clock rather than by hardware.
 * open() chooses the output channels, start() installs the callback and starts the thread, and
 * stop() or close() stop the thread before the callback is released. Each block goes to the
 * callback and then, with every channel, to the optional output tap. callbackLock is held while a
 * block is rendered, so the callback or tap is never replaced in the middle of a block.
 */
#include "NullAudioIODevice.h"

#include <chrono>
#include <cmath>
#include <utility>

const char* const NullAudioIODevice::deviceName = "Null output";

namespace
{
using Clock = std::chrono::steady_clock;

// Behind the clock by more than this (a debugger, a suspended machine), the device picks up
// from the present instead of rendering the missed blocks in a burst.
constexpr auto maximumLag = std::chrono::milliseconds (250);
} // namespace

NullAudioIODevice::NullAudioIODevice (const juce::String& typeName)
    : AudioIODevice (deviceName, typeName),
      Thread ("Null audio output")
{
}

NullAudioIODevice::~NullAudioIODevice()
{
    close();
}

void NullAudioIODevice::setOutputTap (OutputTap newTap)
{
    // Taken under the lock, so renderBlock() never calls a tap while it is being replaced.
    const juce::ScopedLock lock (callbackLock);
    std::swap (outputTap, newTap);
}

juce::StringArray NullAudioIODevice::getOutputChannelNames()
{
    return { "Left", "Right" };
}

juce::StringArray NullAudioIODevice::getInputChannelNames()
{
    return {};
}

juce::Array<double> NullAudioIODevice::getAvailableSampleRates()
{
    return { outputSampleRate };
}

juce::Array<int> NullAudioIODevice::getAvailableBufferSizes()
{
    return { blockSize };
}

int NullAudioIODevice::getDefaultBufferSize()
{
    return blockSize;
}

// The requested sample rate and buffer size are ignored: the device always runs at
// outputSampleRate with blockSize samples.
juce::String NullAudioIODevice::open (const juce::BigInteger&, const juce::BigInteger& outputChannels, double, int)
{
    close();

    activeOutputChannels = outputChannels;
    // Clears every requested channel the device lacks: with two outputs, channels 0 to 3 leave
    // only 0 and 1 (setRange (2, 4, false)).
    activeOutputChannels.setRange (numOutputChannels, activeOutputChannels.getHighestBit() + 1, false);
    outputBuffer.setSize (numOutputChannels, blockSize);
    deviceIsOpen = true;
    return {};
}

void NullAudioIODevice::close()
{
    stop();
    deviceIsOpen = false;
}

bool NullAudioIODevice::isOpen()
{
    return deviceIsOpen;
}

void NullAudioIODevice::start (juce::AudioIODeviceCallback* newCallback)
{
    if (! deviceIsOpen)
        return;

    // Prepared before it is installed, and outside the lock, so the thread never renders through a
    // callback that has not been told of the start.
    if (newCallback != nullptr)
        newCallback->audioDeviceAboutToStart (this);

    juce::AudioIODeviceCallback* previous = nullptr;

    {
        const juce::ScopedLock lock (callbackLock);
        previous = std::exchange (callback, newCallback);
    }

    // Restarting with the same callback does not stop it.
    if (previous != nullptr && previous != newCallback)
        previous->audioDeviceStopped();

    // The thread keeps running when the callback is swapped.
    if (! isThreadRunning())
        startThread (Priority::high);
}

void NullAudioIODevice::stop()
{
    // The thread finishes the block it is rendering and leaves at once: it only ever waits
    // for less than a block, and stopping wakes it.
    stopThread (-1);

    juce::AudioIODeviceCallback* previous = nullptr;

    {
        // Cleared only after the thread has ended, so no block is rendered while the old callback
        // is being stopped.
        const juce::ScopedLock lock (callbackLock);
        previous = std::exchange (callback, nullptr);
    }

    if (previous != nullptr)
        previous->audioDeviceStopped();
}

bool NullAudioIODevice::isPlaying()
{
    const juce::ScopedLock lock (callbackLock);
    return callback != nullptr && isThreadRunning();
}

juce::String NullAudioIODevice::getLastError()
{
    return {};
}

int NullAudioIODevice::getCurrentBufferSizeSamples()
{
    return blockSize;
}

double NullAudioIODevice::getCurrentSampleRate()
{
    return outputSampleRate;
}

int NullAudioIODevice::getCurrentBitDepth()
{
    return 32;
}

juce::BigInteger NullAudioIODevice::getActiveOutputChannels() const
{
    return activeOutputChannels;
}

juce::BigInteger NullAudioIODevice::getActiveInputChannels() const
{
    return {};
}

int NullAudioIODevice::getOutputLatencyInSamples()
{
    return 0;
}

int NullAudioIODevice::getInputLatencyInSamples()
{
    return 0;
}

void NullAudioIODevice::run()
{
    // Block n is due n block lengths after the start, so waits that overrun a little do not
    // add up to a drift.
    const std::chrono::duration<double> blockDuration (blockSize / outputSampleRate);
    auto startTime = Clock::now();
    juce::int64 blocksRendered = 0;

    while (! threadShouldExit())
    {
        renderBlock();
        ++blocksRendered;

        // With 480 samples at 48 kHz (10 ms), block 3 is due 30 ms after startTime.
        const auto due = startTime + std::chrono::duration_cast<Clock::duration> (blockDuration * static_cast<double> (blocksRendered));
        auto now = Clock::now();

        if (now - due > maximumLag)
        {
            startTime = now;
            blocksRendered = 0;
            continue;
        }

        while (now < due && ! threadShouldExit())
        {
            const auto remaining = std::chrono::duration<double, std::milli> (due - now).count();
            // Rounded up to whole milliseconds, at least 1; a wake before the block is due loops
            // to wait again.
            wait (juce::jmax (1, static_cast<int> (std::ceil (remaining))));
            now = Clock::now();
        }
    }
}

void NullAudioIODevice::renderBlock()
{
    // Cleared every time, so inactive channels and a block without a callback reach the tap as
    // silence.
    outputBuffer.clear();

    // The callback sees the active channels only, in order, as from a sound card.
    float* activeChannels[numOutputChannels] = {};
    int numActive = 0;

    for (int channel = 0; channel < numOutputChannels; ++channel)
        if (activeOutputChannels[channel])
            activeChannels[numActive++] = outputBuffer.getWritePointer (channel);

    const juce::ScopedLock lock (callbackLock);

    if (callback != nullptr)
        callback->audioDeviceIOCallbackWithContext (nullptr, 0, activeChannels, numActive, blockSize, {});

    // The tap sees all output channels, the inactive ones as silence.
    if (outputTap != nullptr)
        outputTap (outputBuffer.getArrayOfReadPointers(), numOutputChannels, blockSize);
}
