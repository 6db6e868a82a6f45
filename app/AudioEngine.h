#pragma once

#include "AnalysisJob.h"
#include "AudioOutput.h"
#include "FileAnalysis.h"
#include "FiniteSampleSource.h"
#include "MetronomeAudioSource.h"

#include "analysis/BeatMarker.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>
#include <vector>

/** Plays one audio file with a metronome click on its beats, and analyses each file it
    loads.

    The engine owns the audio output, the playback chain (file reader, transport, and a
    mixer that adds the metronome before the file), the format manager and the analysis
    results. Samples of the file that are not finite numbers play as silence, as the
    analysis hears them. Loading a file detaches the chain, analyses the file behind the
    modal "Analyse" window and rebuilds the chain for it. Listeners hear when playback
    starts or stops and, every 20 ms while it plays, that the position moved.

    Without an output device the engine plays into a paced null output, so that position,
    cueing and clicks behave the same. Every member function is for the GUI thread.
*/
class AudioEngine : private juce::ChangeListener,
                    private juce::Timer
{
public:
    /** Told about the play state and the play position; ask the engine for either. */
    class Listener
    {
    public:
        virtual ~Listener() = default;

        /** Playback started or stopped. */
        virtual void playStateChanged() = 0;

        /** Sent every 20 ms while the file plays. */
        virtual void playPositionChanged() = 0;
    };

    /** Opens the audio output (see openAudioOutput()) and starts the position timer. */
    explicit AudioEngine (AudioOutputChoice outputChoice = AudioOutputChoice::defaultDeviceElseNull);
    ~AudioEngine() override;

    /** Adds a listener, unless it is there already. Not owned. */
    void addListener (Listener* listener);

    /** Removes a listener. */
    void removeListener (Listener* listener);

    /** Analyses the file behind the modal progress window, then makes it the file that plays,
        stopped at 0 s, with the metronome on its beats.

        A file that cannot be opened changes nothing: the previous file stays loaded with its
        results. A cancelled or failed analysis still loads the file for playback, without
        beats. Unreadable files and failed analyses are reported through showProblem.
    */
    AnalysisResult loadAndAnalyseFile (const juce::File& file);

    /** Starts playback, from the start when the file had played to its end. Does nothing
        before a file is loaded or while playing. */
    void start();

    /** Stops playback and rewinds to 0 s. */
    void stop();

    /** Stops when playing, starts otherwise. */
    void togglePlay();

    /** True while the file plays. */
    bool isPlaying() const;

    /** Moves the play position, in seconds of the file. Does nothing before the output runs. */
    void setPositionSeconds (double seconds);

    /** The play position in seconds of the file; 0 before the output runs. */
    double getPositionSeconds() const;

    /** Jumps to the last downbeat before the position, or to the one before that when the
        position lies less than 0.4 s after it; to 0 s when there is none. */
    void cueBack();

    /** Jumps to the first downbeat after the position; to 0 s when there is none. */
    void cueForward();

    /** Sets the metronome level (0 to 1). Above 0.5 the file is turned down to make room for
        the clicks: to 1 - (level - 0.1). At 0.5 and below it plays at full level. */
    void setMetronomeVolume (float level);

    /** The metronome level. */
    float getMetronomeVolume() const;

    /** The gain at which the file plays. */
    float getFileGain() const;

    /** Beats per minute of the last analysed file. */
    float getTempo() const;

    /** The bar length to show: the analysed one, except that 8 is shown as 4. */
    int getTimeSignatureNumerator() const;

    /** The beats of the last analysed file. */
    const std::vector<BeatMarker>& getBeatMarkers() const;

    /** Length, sample rate and channel count of the last analysed file. */
    AudioFileInfo getFileInfo() const;

    /** The analysis library's version text. */
    static juce::String getAnalysisVersion();

    /** The format manager the engine opens files with, to lend to the waveform view. */
    juce::AudioFormatManager& getFormatManager() noexcept;

    /** The device manager that runs the output. */
    juce::AudioDeviceManager& getDeviceManager() noexcept;

    /** The analysis processor and its results. */
    FileAnalysis& getAnalysis() noexcept;

    /** Tells the user about a file that could not be loaded or analysed: a title and a
        sentence. By default an alert window; replace it to show or record it elsewhere. */
    std::function<void (const juce::String& title, const juce::String& message)> showProblem;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;

    void detachPlayback();
    void attachPlayback();
    void reportProblem (const AnalysisResult& result) const;

    juce::AudioFormatManager formatManager;
    juce::AudioTransportSource transport;
    juce::AudioDeviceManager deviceManager;
    juce::AudioSourcePlayer player;
    juce::MixerAudioSource mixer;
    std::unique_ptr<FiniteSampleSource> fileSource;
    bool playbackAttached = false;
    FileAnalysis analysis;
    MetronomeAudioSource metronome;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioEngine)
};
