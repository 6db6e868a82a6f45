#include "AudioEngine.h"

#include "formats/AudioFormatRegistration.h"
#include "ProcessFileWindow.h"
#include "SupportedAudioFiles.h"

namespace
{
constexpr int positionTimerIntervalMs = 20;

// A cue back within this long after a downbeat goes on to the one before, so that
// pressing it twice in a row does not land on the same bar again.
constexpr double cueBackGraceSeconds = 0.4;

// Above this metronome level the file is turned down to make room for the clicks.
constexpr float duckingThreshold = 0.5f;
constexpr float duckingOffset = 0.1f;

double findCueBackTarget (const std::vector<BeatMarker>& markers, double position)
{
    const auto lastDownbeatBefore = [&markers] (size_t end, double time) -> const BeatMarker*
    {
        for (auto i = end; i > 0; --i)
            if (markers[i - 1].isDownbeat && static_cast<double> (markers[i - 1].time) < time)
                return &markers[i - 1];

        return nullptr;
    };

    const auto* downbeat = lastDownbeatBefore (markers.size(), position);

    if (downbeat == nullptr)
        return 0.0;

    const double downbeatTime = downbeat->time;

    if (position >= downbeatTime + cueBackGraceSeconds)
        return downbeatTime;

    const auto* earlier = lastDownbeatBefore (static_cast<size_t> (downbeat - markers.data()), downbeatTime);
    return earlier != nullptr ? static_cast<double> (earlier->time) : 0.0;
}

double findCueForwardTarget (const std::vector<BeatMarker>& markers, double position)
{
    for (const auto& marker : markers)
        if (marker.isDownbeat && static_cast<double> (marker.time) > position)
            return marker.time;

    // After the last downbeat a cue forward goes round to the start of the file.
    return 0.0;
}
} // namespace

AudioEngine::AudioEngine (AudioOutputChoice outputChoice)
{
    showProblem = [] (const juce::String& title, const juce::String& message)
    {
        juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, title, message);
    };

    transport.addChangeListener (this);
    openAudioOutput (deviceManager, outputChoice);
    deviceManager.addAudioCallback (&player);
    registerAudioFormats (formatManager);
    startTimer (positionTimerIntervalMs);
}

AudioEngine::~AudioEngine()
{
    stopTimer();
    transport.removeChangeListener (this);
    transport.stop();
    deviceManager.closeAudioDevice();
    transport.setSource (nullptr);
    player.setSource (nullptr);
    mixer.releaseResources();
    deviceManager.removeAudioCallback (&player);
}

void AudioEngine::addListener (Listener* listener)
{
    listeners.add (listener);
}

void AudioEngine::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

AnalysisResult AudioEngine::loadAndAnalyseFile (const juce::File& file)
{
    // A file that cannot be played is refused before anything changes. So is a file of a
    // type the chooser does not offer and a drop refuses, when its path was typed.
    std::unique_ptr<juce::AudioFormatReader> reader (isSupportedAudioFile (file) ? openAudioFile (formatManager, file) : nullptr);

    if (! isUsableAudioReader (reader.get()))
    {
        const auto result = makeUnreadableFileResult (file);
        reportProblem (result);
        return result;
    }

    // The analysis runs while nothing plays, and the metronome's beats are replaced while
    // the audio thread does not read them.
    detachPlayback();

    ProcessFileWindow window (file, analysis);
    window.runThread();
    const auto result = window.getResult();

    // The job left everything as it was if it could not open the file after all.
    if (result.outcome != AnalysisOutcome::unreadableFile)
        fileSource = std::make_unique<FiniteSampleSource> (std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true));

    attachPlayback();
    reportProblem (result);
    return result;
}

void AudioEngine::reportProblem (const AnalysisResult& result) const
{
    if (result.problem.isEmpty() || ! showProblem)
        return;

    showProblem (result.outcome == AnalysisOutcome::unreadableFile ? "Cannot open the file" : "Cannot analyse the file",
                 result.problem);
}

void AudioEngine::detachPlayback()
{
    transport.stop();
    player.setSource (nullptr);
    transport.setSource (nullptr);
    playbackAttached = false;
}

void AudioEngine::attachPlayback()
{
    if (fileSource == nullptr)
        return;

    // The transport resamples the file to the device's rate.
    transport.setSource (fileSource.get(), 0, nullptr, analysis.getFileInfo().sampleRate);
    metronome.setPositionSource (&transport);
    metronome.setBeats (analysis.getBeatMarkers());

    // The metronome comes first: it reads the transport's position before the transport
    // reads the block.
    mixer.addInputSource (&metronome, false);
    mixer.addInputSource (&transport, false);
    player.setSource (&mixer);
    playbackAttached = true;
}

void AudioEngine::start()
{
    if (! playbackAttached || transport.isPlaying())
        return;

    if (transport.hasStreamFinished())
        transport.setPosition (0.0);

    transport.start();
}

void AudioEngine::stop()
{
    transport.stop();
    transport.setPosition (0.0);
}

void AudioEngine::togglePlay()
{
    if (transport.isPlaying())
        stop();
    else
        start();
}

bool AudioEngine::isPlaying() const
{
    return transport.isPlaying();
}

void AudioEngine::setPositionSeconds (double seconds)
{
    transport.setPosition (seconds);
}

double AudioEngine::getPositionSeconds() const
{
    return transport.getCurrentPosition();
}

void AudioEngine::cueBack()
{
    setPositionSeconds (findCueBackTarget (getBeatMarkers(), getPositionSeconds()));
}

void AudioEngine::cueForward()
{
    setPositionSeconds (findCueForwardTarget (getBeatMarkers(), getPositionSeconds()));
}

void AudioEngine::setMetronomeVolume (float level)
{
    metronome.setVolume (level);
    transport.setGain (level > duckingThreshold ? 1.0f - (level - duckingOffset) : 1.0f);
}

float AudioEngine::getMetronomeVolume() const
{
    return metronome.getVolume();
}

float AudioEngine::getFileGain() const
{
    return transport.getGain();
}

float AudioEngine::getTempo() const
{
    return analysis.getTempo();
}

int AudioEngine::getTimeSignatureNumerator() const
{
    const int numerator = analysis.getTimeSignatureNumerator();
    return numerator == 8 ? 4 : numerator;
}

const std::vector<BeatMarker>& AudioEngine::getBeatMarkers() const
{
    return analysis.getBeatMarkers();
}

AudioFileInfo AudioEngine::getFileInfo() const
{
    return analysis.getFileInfo();
}

juce::String AudioEngine::getAnalysisVersion()
{
    return FileAnalysis::getVersionString();
}

juce::AudioFormatManager& AudioEngine::getFormatManager() noexcept
{
    return formatManager;
}

juce::AudioDeviceManager& AudioEngine::getDeviceManager() noexcept
{
    return deviceManager;
}

FileAnalysis& AudioEngine::getAnalysis() noexcept
{
    return analysis;
}

// GCC takes the iterator that the listener list registers for the length of a call for a
// dangling pointer; the list removes it again before the call returns.
#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdangling-pointer"
#endif

void AudioEngine::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &transport)
        listeners.call ([] (Listener& listener) { listener.playStateChanged(); });
}

void AudioEngine::timerCallback()
{
    if (transport.isPlaying())
        listeners.call ([] (Listener& listener) { listener.playPositionChanged(); });
}

#if defined(__GNUC__) && ! defined(__clang__)
#pragma GCC diagnostic pop
#endif
