#pragma once

#include "AnalysisJob.h"

#include "analysis/BeatMarker.h"
#include "analysis/adapter/Tavrin.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <vector>

/** The figures of the last analysed file. */
struct AudioFileInfo
{
    /** Length in samples per channel. */
    std::int64_t lengthInSamples = 0;
    /** Sample rate in Hz. */
    double sampleRate = 0.0;
    /** Channel count. */
    int numChannels = 0;
};

/** Holds the analysis processor of the audio engine and the results of the last file
    analysed with it.

    The analysis runs on the progress window's thread; the results are read on the GUI
    thread once it has ended. Nothing here locks: the two never overlap.
*/
class FileAnalysis
{
public:
    /** Creates the processor with no analyser and all results zero. */
    FileAnalysis();
    ~FileAnalysis();

    /** Analyses the file on the calling thread (see analyseAudioFile()). */
    AnalysisResult analyse (const juce::File& file, AnalysisProgress& progress);

    /** Beats per minute of the last analysed file; 0 when it has none. */
    float getTempo() const;

    /** The largest bar length among the beats, as the analysis found it. */
    int getTimeSignatureNumerator() const;

    /** One marker per beat of the last analysed file, in time order. */
    const std::vector<BeatMarker>& getBeatMarkers() const;

    /** Length, sample rate and channel count of the last analysed file. */
    AudioFileInfo getFileInfo() const;

    /** The analysis library's version text. */
    static juce::String getVersionString();

    /** The processor that holds the analysis handle and the results. */
    tarvo::dsp::Tavrin& getProcessor() noexcept;

private:
    std::unique_ptr<tarvo::dsp::Tavrin> processor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileAnalysis)
};
