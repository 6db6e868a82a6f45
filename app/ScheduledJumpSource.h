#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstdint>

/** Wraps a positionable source and moves its read position at a chosen sample of the stream
    it produces: for example to jump to a downbeat exactly at the end of a bar, where setting
    the position directly would land wherever the next block starts.

    scheduleJump() asks for the jump, from any thread; the audio thread carries it out in
    getNextAudioBlock(). The offset counts from the start of the next block to be produced:
    within a block the first part still comes from the old position and the rest from the
    target; an offset beyond the block waits for a later block; an offset below 0 means the
    jump is overdue, and the source starts that far past the target. The wrapped source is
    not owned; nothing in the playback chain uses this source yet.
*/
class ScheduledJumpSource : public juce::AudioSource
{
public:
    /** Wraps the source (not owned; may be nullptr, then the output is silence). */
    explicit ScheduledJumpSource (juce::PositionableAudioSource* sourceToWrap) noexcept;

    /** Asks for the read position to become targetPosition once offsetSamples more samples
        have been produced. Replaces a jump that is still pending. */
    void scheduleJump (juce::int64 targetPosition, juce::int64 offsetSamples) noexcept;

    /** True until the audio thread has carried out the last scheduled jump. */
    bool isJumpPending() const noexcept;

    /** Prepares the wrapped source with the same figures and the buffer for a split block. */
    void prepareToPlay (int samplesPerBlockExpected, double newSampleRate) override;

    /** Releases the wrapped source's resources. */
    void releaseResources() override;

    /** Produces one block from the wrapped source, carrying out a pending jump that falls in it. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill) override;

private:
    void produceAfterJump (const juce::AudioSourceChannelInfo& bufferToFill, int jumpOffset);

    juce::PositionableAudioSource* source;
    double sampleRate = 0.0;
    int blockSize = 0;
    juce::AudioBuffer<float> afterJump;

    // scheduleJump() writes the target and the offset before it raises the flag.
    std::atomic<bool> pending { false };
    std::atomic<std::int64_t> target { 0 };
    std::atomic<std::int64_t> offset { 0 };
};
