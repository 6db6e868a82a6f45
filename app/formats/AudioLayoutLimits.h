#pragma once

#include <juce_core/juce_core.h>

/** The largest sample frame (all channels of one sample), in bytes, that a reader of the
    application delivers: JUCE's readers decode through a buffer of 5760 bytes and cannot take
    a frame larger than that (a WAV header claiming 3,000 channels of 16 bits would never finish
    reading). */
constexpr int maxPcmBytesPerFrame = 4096;

/** The sample rates, in Hz, that a reader of the application delivers: from below the lowest
    rates that audio is recorded at (8000 Hz telephony, and lower in a few old formats) to the
    highest that converters run at (768 kHz). A header outside them is damaged, and playback
    would resample it at great cost: 2.9 s and 200 MB per block of 512 samples at 2^31 Hz. */
constexpr double lowestPcmSampleRate = 1000.0;
constexpr double highestPcmSampleRate = 768000.0;

/** True when numChannels channels of samples of bitsPerSample bits at sampleRate lie within the
    limits above: at least one channel, a frame of at most maxPcmBytesPerFrame bytes, a rate
    from lowestPcmSampleRate to highestPcmSampleRate. Every reader of the application, whatever
    its container or codec, delivers only such audio. The counts may be any value a header
    holds: their product cannot overflow. */
inline bool isWithinLayoutLimits (juce::uint32 numChannels, juce::uint32 bitsPerSample, double sampleRate)
{
    const auto bytesPerFrame = static_cast<juce::uint64> (numChannels) * bitsPerSample / 8;
    return bytesPerFrame > 0 && bytesPerFrame <= maxPcmBytesPerFrame
        && sampleRate >= lowestPcmSampleRate && sampleRate <= highestPcmSampleRate;
}
