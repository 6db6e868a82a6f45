#pragma once

#include "analysis/BeatMarker.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <vector>

/** Adds a short click to the output at every analysed beat of the playing file.

    The source follows the file by reading the play position of the file's transport, so it
    must come before the transport in the mixer: when it renders a block the transport has not
    yet read that block, and its position is the file time of the block's first sample. While
    the file plays on, the windows of file time that the blocks cover meet without gap or
    overlap, so every beat falls into exactly one block; a seek, a cue, a stop or a new file
    starts the windows afresh from the transport's new position. At most one click starts per
    block: full level on a downbeat, 0.3 on any other beat. A click cut at the end of a block
    goes on at the start of the next one (and the next, for blocks shorter than the click) at
    the level it started with. The whole output is scaled by the metronome level.

    The source is silent until it has been prepared, while it has no transport and while the
    transport is stopped. setBeats() and setPositionSource() must be called while no audio
    thread renders this source; setVolume() may be called at any time from any thread.
*/
class MetronomeAudioSource : public juce::AudioSource
{
public:
    /** Length of the click in samples. */
    static constexpr int clickLength = 40;

    MetronomeAudioSource();
    ~MetronomeAudioSource() override;

    /** Replaces the beats to click on; they must be in time order. */
    void setBeats (const std::vector<BeatMarker>& newBeats);

    /** Sets the transport whose position the clicks follow; nullptr silences the source. Not owned. */
    void setPositionSource (juce::AudioTransportSource* transport) noexcept;

    /** Sets the metronome level, the gain applied to everything this source produces. */
    void setVolume (float newVolume) noexcept;

    /** Returns the metronome level. */
    float getVolume() const noexcept;

    /** Rebuilds the click for the output sample rate. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;

    /** Does nothing: the click is kept for the next prepareToPlay(). */
    void releaseResources() override;

    /** Renders one block: silence with the clicks that fall in it. Never allocates. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill) override;

private:
    void buildClick();
    void startAfresh() noexcept;
    void addClick (const juce::AudioSourceChannelInfo& bufferToFill, int firstClickSample,
                   int destinationOffset, int numSamples, float gain) const;

    std::vector<BeatMarker> beatMarkers;
    juce::AudioTransportSource* positionSource = nullptr;
    double currentSampleRate = 0.0;
    juce::AudioBuffer<float> click;
    int pendingClickSamples = 0;
    float pendingClickGain = 0.0f;

    // Where the window of the next block starts, in seconds of the file, while the transport
    // plays on; unset (below 0) when the next block starts afresh.
    double nextWindowStart = -1.0;
    std::atomic<float> volume { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MetronomeAudioSource)
};
