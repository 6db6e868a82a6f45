/*
 * Wraps a positionable source and forwards preparation, position, length and looping calls to it
 * unchanged. After each block is read, any NaN or infinite sample is replaced with zero. The
 * constructor asserts that a source was given; the wrapper owns it and deletes it with itself.
 */
#include "FiniteSampleSource.h"

#include <cmath>

FiniteSampleSource::FiniteSampleSource (std::unique_ptr<juce::PositionableAudioSource> sourceToWrap)
    : source (std::move (sourceToWrap))
{
    jassert (source != nullptr);
}

FiniteSampleSource::~FiniteSampleSource() = default;

void FiniteSampleSource::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    source->prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void FiniteSampleSource::releaseResources()
{
    source->releaseResources();
}

void FiniteSampleSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill)
{
    source->getNextAudioBlock (bufferToFill);

    auto& buffer = *bufferToFill.buffer;

    // A select rather than a branch: the loop vectorises, and an infinity becomes silence
    // too, not a clipped full-scale sample.
    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
    {
        // Starting at startSample limits the scan to the part of the buffer this call was asked to
        // fill; samples before it or past numSamples keep whatever the caller left there.
        auto* samples = buffer.getWritePointer (channel, bufferToFill.startSample);

        for (int i = 0; i < bufferToFill.numSamples; ++i)
            samples[i] = std::isfinite (samples[i]) ? samples[i] : 0.0f;
    }
}

void FiniteSampleSource::setNextReadPosition (juce::int64 newPosition)
{
    source->setNextReadPosition (newPosition);
}

juce::int64 FiniteSampleSource::getNextReadPosition() const
{
    return source->getNextReadPosition();
}

juce::int64 FiniteSampleSource::getTotalLength() const
{
    return source->getTotalLength();
}

bool FiniteSampleSource::isLooping() const
{
    return source->isLooping();
}

void FiniteSampleSource::setLooping (bool shouldLoop)
{
    source->setLooping (shouldLoop);
}
