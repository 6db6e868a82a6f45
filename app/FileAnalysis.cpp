/*
 * Each call forwards to the owned processor: analyse() runs analyseAudioFile on it, and the
 * getters read the fields that run filled in, so every value belongs to the last file analysed.
 */
#include "FileAnalysis.h"

#include "analysis/TavrinHandle.h"

FileAnalysis::FileAnalysis()
    : processor (std::make_unique<tarvo::dsp::Tavrin>())
{
}

FileAnalysis::~FileAnalysis() = default;

AnalysisResult FileAnalysis::analyse (const juce::File& file, AnalysisProgress& progress)
{
    return analyseAudioFile (*processor, file, progress);
}

float FileAnalysis::getTempo() const
{
    return processor->tempo;
}

int FileAnalysis::getTimeSignatureNumerator() const
{
    return processor->timeSignatureNumerator;
}

const std::vector<BeatMarker>& FileAnalysis::getBeatMarkers() const
{
    return processor->markers;
}

AudioFileInfo FileAnalysis::getFileInfo() const
{
    return { processor->lengthInSamples, processor->sampleRate, processor->numChannels };
}

juce::String FileAnalysis::getVersionString()
{
    // Static, so it asks the analysis library for its version without needing a processor.
    return tavrinGetVersion();
}

tarvo::dsp::Tavrin& FileAnalysis::getProcessor() noexcept
{
    return *processor;
}
