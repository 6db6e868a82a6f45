#pragma once

#include "analysis/BeatInfo.h"
#include "analysis/BeatMarker.h"
#include "analysis/TavrinStatus.h"
#include "analysis/adapter/Tavrin.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <functional>
#include <vector>

/** Samples per channel that the analysis job feeds the analysis at a time. */
constexpr int analysisBlockSize = 1024;

/** Samples per channel that the analysis job asks the reader for at a time (64 blocks), fewer
    for a file of many channels (see ChunkedReader). */
constexpr int analysisReadChunkSize = 64 * analysisBlockSize;

/** What the analysis job and whoever watches it share during one run.

    The job publishes the fraction of the file read after every block and then calls
    onProgress. Once shouldStop is true it ends without finishing the analysis: while
    reading at the next block, and once the file is read (the network and the decoder take
    most of the time on a long file) at the next frame of either.
*/
struct AnalysisProgress
{
    /** Fraction of the file read so far. The last block of a file whose length is not a
        multiple of the block size takes it past 1. */
    std::atomic<float> progress { 0.0f };
    /** Set, on any thread, to ask the job to stop; the analysis is then not finished. */
    std::atomic<bool> shouldStop { false };
    /** Called on the job's thread after every block, when set. */
    std::function<void()> onProgress;
};

/** How one run of the analysis job ended. */
enum class AnalysisOutcome
{
    /** Beats, tempo, time signature and markers are the file's (the file may have no beats). */
    analysed,
    /** Stopped on request before the analysis was finished: the file has no beats. */
    cancelled,
    /** No reader opens the file: nothing was changed. */
    unreadableFile,
    /** The analysis refused the file or failed: the file has no beats. */
    analysisFailed
};

/** The outcome of one run of the analysis job. */
struct AnalysisResult
{
    /** How the run ended. */
    AnalysisOutcome outcome = AnalysisOutcome::analysed;
    /** For a failed analysis, the status of the call of the handle interface that failed. */
    TavrinStatus status = TavrinStatus::ok;
    /** For an unreadable file or a failed analysis, a sentence for the user saying what
        went wrong; empty otherwise. */
    juce::String problem;
};

/** Analyses one audio file on the calling thread and stores the results in the processor.

    The file is opened with every format the application reads. When no reader opens it
    the processor is left exactly as it was. Otherwise the processor's beats, markers,
    tempo and time signature are cleared first, so that no earlier file's results can pass
    for this one's; its length, sample rate and channel count become the file's; a new
    analysis is created on its handle (tempo 60 to 240 bpm, bars of 3 and 4) and fed the
    file in blocks of analysisBlockSize samples, publishing progress after each block. Only
    an analysis that runs to its end fills the results again.

    A failed step of the analysis (a sample rate below what it accepts, a file without
    audio) releases the handle's analyser and is reported in the result, never hidden.
*/
AnalysisResult analyseAudioFile (tarvo::dsp::Tavrin& processor, juce::File file, AnalysisProgress& progress);

/** True when the reader holds audio that can be played and analysed: at least one
    channel, a positive sample rate and a length not below 0. False for nullptr. */
bool isUsableAudioReader (const juce::AudioFormatReader* reader);

/** The result for a file that no reader opens, with its sentence for the user: it names the
    file's container when the file has one. */
AnalysisResult makeUnreadableFileResult (const juce::File& file);

/** The largest bar length among the beats; 0 when there are none. */
int timeSignatureNumeratorOf (const std::vector<BeatInfo>& beats);

/** One marker per beat, in order: its time, and whether it is the first beat of its bar. */
std::vector<BeatMarker> makeBeatMarkers (const std::vector<BeatInfo>& beats);
