#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

/** Plays a positionable source with every sample that is not a finite number (a NaN or an
    infinity) replaced by silence.

    A damaged float file can hold such samples. Passed on, they would reach the device as
    full-scale noise and spoil whatever they are mixed with: a metronome click added to a
    NaN is a NaN. The engine puts this source between the file's reader and the transport,
    so that the file's audio reaches the resampler, the transport's gain and the mixer only
    through it. Position, length and looping are the wrapped source's.
*/
class FiniteSampleSource : public juce::PositionableAudioSource
{
public:
    /** Wraps the source, which it owns. */
    explicit FiniteSampleSource (std::unique_ptr<juce::PositionableAudioSource> sourceToWrap);
    ~FiniteSampleSource() override;

    /** Prepares the wrapped source. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;

    /** Releases the wrapped source's resources. */
    void releaseResources() override;

    /** Reads the block from the wrapped source, then silences its non-finite samples in one
        pass. Never allocates. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill) override;

    /** @internal */
    void setNextReadPosition (juce::int64 newPosition) override;
    /** @internal */
    juce::int64 getNextReadPosition() const override;
    /** @internal */
    juce::int64 getTotalLength() const override;
    /** @internal */
    bool isLooping() const override;
    /** @internal */
    void setLooping (bool shouldLoop) override;

private:
    std::unique_ptr<juce::PositionableAudioSource> source;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FiniteSampleSource)
};
