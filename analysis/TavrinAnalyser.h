#pragma once

#include "analysis/AnalysisCore.h"
#include "analysis/BeatInfo.h"
#include "analysis/TavrinHandle.h"
#include "analysis/TavrinStatus.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tarvo
{
/**
    The object behind a TavrinHandle: the stream's settings and state, the
    analysis pipeline, and the results of the last decode, from which it builds
    the numbered beat list and the tempo.

    Its methods report the failures they detect as statuses and let the
    pipeline's exceptions through; the handle interface turns those into statuses.
*/
class TavrinAnalyser
{
public:
    /** Builds and prepares the pipeline for a stream of at most longestStreamSeconds;
        throws when it cannot. */
    TavrinAnalyser (float sampleRate, int numChannels, int maxBlockSize, float minBpm, float maxBpm,
                    const std::vector<int>& beatsPerBar, double longestStreamSeconds = tavrinLongestStreamSeconds);

    /** Feeds numSamples samples of each channel (invalidArgument for a null array,
        a null channel, a sample count outside 1 ... maxBlockSize, or a block that
        would take the stream past tavrinLongestStreamSeconds). */
    TavrinStatus process (const float* const* channels, int numSamples);

    /** Runs the network over the stream so far (noAudioProcessed before any audio;
        stopped when shouldStop stops it, the last network output staying). */
    TavrinStatus finish (bool isFinalToSet, const std::function<bool()>& shouldStop = {});

    /** Decodes the last network output (noNetworkOutput before any finish;
        stopped, and not analysed, when shouldStop stops it). */
    TavrinStatus analyse (const std::function<bool()>& shouldStop = {});

    /** Fills beats with the numbered beats of the last analyse. */
    TavrinStatus getBeats (std::vector<BeatInfo>& beats) const;

    /** The mean tempo between the first and the last beat of each sounding part, over
        the parts (noBeats without two beats in one part). */
    TavrinStatus getTempo (float& bpm) const;

    /** Starts a new stream; the network output of the last finish stays. */
    TavrinStatus reset();

    /** The pipeline, for inspection. */
    const AnalysisCore& getCore() const noexcept { return core; }

    /** True after a final finish, until reset. */
    bool isFinished() const noexcept { return isFinal; }

    /** Numbers beats: their place in the bar and the length of their bar, from
        the beat times and the downbeat times among them (both ascending). */
    static std::vector<BeatInfo> numberBeats (const std::vector<float>& beatTimes, const std::vector<float>& downbeatTimes);

    /** The mean beat rate between the first and the last beat time, computed in
        single precision from the analysed duration exactly as the results have
        always been reported. Nothing for fewer than two beat times: one beat has
        no interval to measure (the formula would give 0, or NaN). */
    static std::optional<float> tempoOf (const std::vector<float>& beatTimes, float analysedDuration);

    /** As above, over beat times that fall into parts (partStarts: where each part's
        beats begin): the beat intervals of all parts over the time from each part's
        first beat to its last. The silence between parts holds no interval. Nothing
        without an interval. */
    static std::optional<float> tempoOf (const std::vector<float>& beatTimes, const std::vector<std::size_t>& partStarts,
                                         float analysedDuration);

private:
    bool isFinal = false;
    float sampleRate;
    int numChannels;
    int maxBlockSize;
    double longestStreamSamples;
    std::int64_t samplesProcessed = 0;
    AnalysisCore core;
    bool isAnalysed = false;
    std::vector<float> downbeatTimes;
    std::vector<float> beatTimes;
    // Where in beatTimes the beats of each sounding part begin (AnalysisCore::DecodedBeats).
    std::vector<std::size_t> partStarts;
};
} // namespace tarvo
