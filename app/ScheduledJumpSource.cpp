/*
 * Moves the wrapped source's read position at an exact sample of the output. scheduleJump() stores
 * the request in atomics from any thread. getNextAudioBlock(), on the audio thread, counts the
 * offset down block by block and then splits the block where the jump lands, filling its rest
 * through produceAfterJump().
 */
#include "ScheduledJumpSource.h"

ScheduledJumpSource::ScheduledJumpSource (juce::PositionableAudioSource* sourceToWrap) noexcept
    : source (sourceToWrap)
{
}

void ScheduledJumpSource::scheduleJump (juce::int64 targetPosition, juce::int64 offsetSamples) noexcept
{
    // The flag is lowered before the new target and offset are written and raised only after both,
    // so a block that begins in between carries out no jump.
    pending.store (false);
    target.store (targetPosition);
    offset.store (offsetSamples);
    pending.store (true);
}

bool ScheduledJumpSource::isJumpPending() const noexcept
{
    return pending.load();
}

void ScheduledJumpSource::prepareToPlay (int samplesPerBlockExpected, double newSampleRate)
{
    sampleRate = newSampleRate;
    blockSize = samplesPerBlockExpected;
    afterJump.setSize (2, juce::jmax (1, blockSize), false, false, true);

    if (source != nullptr)
        source->prepareToPlay (samplesPerBlockExpected, newSampleRate);
}

void ScheduledJumpSource::releaseResources()
{
    if (source != nullptr)
        source->releaseResources();
}

void ScheduledJumpSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill)
{
    if (source == nullptr)
    {
        bufferToFill.clearActiveBufferRegion();
        return;
    }

    if (! pending.load())
    {
        source->getNextAudioBlock (bufferToFill);
        return;
    }

    const auto jumpOffset = offset.load();
    const auto numSamples = static_cast<juce::int64> (bufferToFill.numSamples);

    // Example: an offset of 1000 with blocks of 512 plays this block unchanged and leaves 488, so
    // the next block splits at its sample 488.
    if (jumpOffset >= numSamples)
    {
        source->getNextAudioBlock (bufferToFill);
        offset.store (jumpOffset - numSamples);
        return;
    }

    // An offset of 0 jumps before the block, like an overdue one: producing the block first
    // would land the jump a whole block late.
    if (jumpOffset <= 0)
    {
        // An overdue offset of -100 starts reading 100 samples past the target.
        source->setNextReadPosition (target.load() - jumpOffset);
        source->getNextAudioBlock (bufferToFill);
    }
    else
    {
        source->getNextAudioBlock (bufferToFill);
        produceAfterJump (bufferToFill, static_cast<int> (jumpOffset));
    }

    pending.store (false);
}

void ScheduledJumpSource::produceAfterJump (const juce::AudioSourceChannelInfo& bufferToFill, int jumpOffset)
{
    const int numChannels = bufferToFill.buffer->getNumChannels();
    // Example: a jump at 200 in a 512-sample block fills the block's last 312 samples from the
    // target.
    const int numAfter = bufferToFill.numSamples - jumpOffset;

    // Keeps the buffer made in prepareToPlay() when it is large enough.
    afterJump.setSize (numChannels, numAfter, false, false, true);
    source->setNextReadPosition (target.load());
    source->getNextAudioBlock (juce::AudioSourceChannelInfo (&afterJump, 0, numAfter));

    const int destinationStart = bufferToFill.startSample + jumpOffset;

    for (int channel = 0; channel < numChannels; ++channel)
    {
        if (afterJump.hasBeenCleared())
            bufferToFill.buffer->clear (channel, destinationStart, numAfter);
        else
            bufferToFill.buffer->copyFrom (channel, destinationStart, afterJump, channel, 0, numAfter);
    }
}
