#include "AnalysisJob.h"

#include "formats/AudioContainer.h"
#include "formats/AudioFormatRegistration.h"
#include "formats/ChunkedReader.h"
#include "analysis/TavrinHandle.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <memory>

namespace
{
constexpr float minimumTempo = 60.0f;
constexpr float maximumTempo = 240.0f;
// The analysis refuses streams below this rate.
constexpr double lowestAnalysisSampleRate = 11025.0;

juce::String quoted (const juce::File& file)
{
    return "\"" + file.getFileName() + "\"";
}

/** "4 h 12 min": to the minute. */
juce::String hoursAndMinutes (double seconds)
{
    const auto minutes = juce::roundToInt (seconds / 60.0);
    return juce::String (minutes / 60) + " h " + juce::String (minutes % 60) + " min";
}

AnalysisResult failed (const juce::File& file, TavrinStatus status, double sampleRate)
{
    juce::String problem;

    if (status == TavrinStatus::invalidArgument && sampleRate < lowestAnalysisSampleRate)
        problem = quoted (file) + " has a sample rate of " + juce::String (juce::roundToInt (sampleRate))
                  + " Hz; the analysis needs at least " + juce::String (juce::roundToInt (lowestAnalysisSampleRate))
                  + " Hz. The file can be played, but it has no beats.";
    else if (status == TavrinStatus::noAudioProcessed)
        problem = quoted (file) + " holds no audio to analyse.";
    else
        problem = "The analysis of " + quoted (file) + " failed (" + toString (status) + "). The file can be played, but it has no beats.";

    return { AnalysisOutcome::analysisFailed, status, problem };
}

void clearResults (tarvo::dsp::Tavrin& processor)
{
    processor.beats.clear();
    processor.markers.clear();
    processor.tempo = 0.0f;
    processor.timeSignatureNumerator = 0;
}
} // namespace

AnalysisResult analyseAudioFile (tarvo::dsp::Tavrin& processor, juce::File file, AnalysisProgress& progress)
{
    juce::AudioFormatManager formatManager;
    registerAudioFormats (formatManager);
    const std::unique_ptr<juce::AudioFormatReader> reader (openAudioFile (formatManager, file));

    if (! isUsableAudioReader (reader.get()))
        return makeUnreadableFileResult (file);

    clearResults (processor);
    processor.lengthInSamples = reader->lengthInSamples;
    processor.sampleRate = reader->sampleRate;
    processor.numChannels = static_cast<int> (reader->numChannels);

    auto* handle = &processor.handle;
    const auto fail = [&] (TavrinStatus status)
    {
        // An analyser that failed, or one left from an earlier file after a refused
        // creation, must not be mistaken for this file's.
        tavrinDestroy (handle);
        return failed (file, status, processor.sampleRate);
    };

    // The analysis keeps every frame until it finishes: a file longer than it takes is
    // refused before anything is allocated for it.
    const auto seconds = static_cast<double> (processor.lengthInSamples) / processor.sampleRate;

    if (seconds > tavrinLongestStreamSeconds)
    {
        tavrinDestroy (handle);
        return { AnalysisOutcome::analysisFailed, TavrinStatus::invalidArgument,
                 quoted (file) + " is " + hoursAndMinutes (seconds) + " long; the analysis takes at most "
                     + juce::String (juce::roundToInt (tavrinLongestStreamSeconds / 3600.0))
                     + " hours of audio. The file can be played, but it has no beats." };
    }

    auto status = tavrinCreate (handle, static_cast<float> (processor.sampleRate), processor.numChannels,
                                analysisBlockSize, minimumTempo, maximumTempo, {});
    if (status != TavrinStatus::ok)
        return fail (status);

    ChunkedReader blocks (*reader, analysisBlockSize, analysisReadChunkSize);
    const juce::int64 total = processor.lengthInSamples;
    juce::int64 remaining = total;

    while (remaining > 0 && ! progress.shouldStop.load())
    {
        const auto position = total - remaining;
        const auto numSamples = static_cast<int> (std::min<juce::int64> (remaining, analysisBlockSize));

        const float* const* channels = nullptr;
        blocks.read (position, numSamples, channels); // a failed block reads as silence

        status = tavrinProcess (handle, channels, numSamples);
        if (status != TavrinStatus::ok)
            return fail (status);

        remaining -= analysisBlockSize;
        progress.progress.store (1.0f - static_cast<float> (remaining) / static_cast<float> (total));

        if (progress.onProgress)
            progress.onProgress();
    }

    const AnalysisResult cancelled { AnalysisOutcome::cancelled, TavrinStatus::ok, {} };
    if (progress.shouldStop.load())
        return cancelled;

    // The network and the decoder run for seconds on a long file: they look at the flag
    // between their frames, so that a cancel ends them too.
    const auto shouldStop = [&progress] { return progress.shouldStop.load(); };
    status = tavrinFinish (handle, true, shouldStop);
    if (status == TavrinStatus::ok)
        status = tavrinAnalyse (handle, shouldStop);
    if (status == TavrinStatus::stopped)
        return cancelled;
    if (status != TavrinStatus::ok)
        return fail (status);

    // A file may have no beats, or too few to measure a tempo: that is a result, not a
    // failure, and leaves the cleared values.
    status = tavrinGetBeats (handle, &processor.beats);
    if (status == TavrinStatus::ok)
        status = tavrinGetTempo (handle, &processor.tempo);
    if (status != TavrinStatus::ok && status != TavrinStatus::noBeats)
    {
        clearResults (processor);
        return fail (status);
    }

    processor.timeSignatureNumerator = timeSignatureNumeratorOf (processor.beats);
    processor.markers = makeBeatMarkers (processor.beats);
    return { AnalysisOutcome::analysed, TavrinStatus::ok, {} };
}

bool isUsableAudioReader (const juce::AudioFormatReader* reader)
{
    return reader != nullptr && reader->numChannels >= 1 && reader->sampleRate > 0.0 && reader->lengthInSamples >= 0;
}

AnalysisResult makeUnreadableFileResult (const juce::File& file)
{
    // A file in a container the application knows is not read when its audio is in another
    // encoding (an MS-ADPCM WAV file, an ASF file of MP3) or layout: saying so tells the user
    // that converting it will help.
    const auto stream = file.createInputStream();
    const auto container = getContainerName (stream != nullptr ? findAudioContainer (*stream) : AudioContainer::none);

    if (container.isNotEmpty())
        return { AnalysisOutcome::unreadableFile, TavrinStatus::ok,
                 quoted (file) + " could not be opened: it is a " + container
                     + " file, but its audio is in an encoding or a layout that the application does not read, or it is damaged." };

    return { AnalysisOutcome::unreadableFile, TavrinStatus::ok,
             quoted (file) + " could not be opened: it is not an audio file of a supported type, or it is damaged." };
}

int timeSignatureNumeratorOf (const std::vector<BeatInfo>& beats)
{
    int largest = 0;

    for (const auto& beat : beats)
        largest = std::max (largest, beat.beatsInBar);

    return largest;
}

std::vector<BeatMarker> makeBeatMarkers (const std::vector<BeatInfo>& beats)
{
    std::vector<BeatMarker> markers;
    markers.reserve (beats.size());

    for (const auto& beat : beats)
        markers.push_back ({ beat.time, beat.beatInBar == 1 });

    return markers;
}
