#pragma once

#include "analysis/BeatInfo.h"
#include "analysis/BeatMarker.h"
#include "analysis/TavrinHandle.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <vector>

namespace tarvo::dsp
{
/**
    The analysis as an audio processor of the framework's DSP module: prepare
    opens the analysis handle for the stream (tempo 60 to 240 bpm, bars of 3
    and 4), process feeds it, reset starts a new stream. The audio is read,
    never changed.

    It also carries the results of the last analysed file, which the analysis
    job writes and the engine, the metronome and the views read. The statuses
    of the handle interface are not reported here; the analysis job calls the
    handle functions itself where it needs them.
*/
struct Tavrin : public juce::dsp::ProcessorBase
{
    Tavrin() = default;
    ~Tavrin() override;

    /** Opens the handle for the spec's sample rate, channel count and maximum block size. */
    void prepare (const juce::dsp::ProcessSpec& spec) override;

    /** Feeds the context's block. A block with another channel count than
        prepared, or longer than the prepared maximum, is ignored. */
    void process (const juce::dsp::ProcessContextReplacing<float>& context) override;

    /** Starts a new stream on the same settings. */
    void reset() override;

    /** The analysis handle; empty until the first successful prepare. */
    TavrinHandle handle;
    /** The beats of the last analysed file. */
    std::vector<BeatInfo> beats;
    /** The file's length in samples. */
    std::int64_t lengthInSamples = 0;
    /** The file's sample rate. */
    double sampleRate = 0.0;
    /** The file's channel count. */
    int numChannels = 0;
    /** One marker per beat: its time and whether it opens a bar. */
    std::vector<BeatMarker> markers;
    /** Beats per minute. */
    float tempo = 0.0f;
    /** The largest bar length among the beats. */
    int timeSignatureNumerator = 0;

private:
    std::size_t preparedChannels = 0;
    std::size_t preparedBlockSize = 0;
};
} // namespace tarvo::dsp
