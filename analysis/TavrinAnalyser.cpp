#include "analysis/TavrinAnalyser.h"

#include "vectorops/OperationTable.h"

#include <cmath>

namespace tarvo
{
namespace
{
constexpr float sameTimeTolerance = 0.00001f;

bool sameTime (float a, float b)
{
    return std::fabs (a - b) <= sameTimeTolerance;
}
} // namespace

TavrinAnalyser::TavrinAnalyser (float sampleRateToUse, int numChannelsToUse, int maxBlockSizeToUse,
                                float minBpm, float maxBpm, const std::vector<int>& beatsPerBar, double longestStreamSeconds)
    : sampleRate (sampleRateToUse), numChannels (numChannelsToUse), maxBlockSize (maxBlockSizeToUse),
      longestStreamSamples (longestStreamSeconds * static_cast<double> (sampleRateToUse))
{
    trvfInit (trvfLevelBest);

    AnalysisSettings settings;
    settings.minBpm = minBpm;
    settings.maxBpm = maxBpm;
    settings.beatsPerBar.assign (beatsPerBar.begin(), beatsPerBar.end());
    core.prepare ({ sampleRate, maxBlockSize }, settings);
}

TavrinStatus TavrinAnalyser::process (const float* const* channels, int numSamples)
{
    if (channels == nullptr || numSamples > maxBlockSize || numSamples <= 0)
        return TavrinStatus::invalidArgument;
    for (int c = 0; c < numChannels; ++c)
        if (channels[c] == nullptr)
            return TavrinStatus::invalidArgument;
    // Every frame is kept until the finish: the stream's length bounds the memory.
    if (static_cast<double> (samplesProcessed + numSamples) > longestStreamSamples)
        return TavrinStatus::invalidArgument;

    core.process (AudioBlockView<const float> (channels, static_cast<std::size_t> (numChannels),
                                               static_cast<std::size_t> (numSamples), 0));
    samplesProcessed += numSamples;
    return TavrinStatus::ok;
}

TavrinStatus TavrinAnalyser::finish (bool isFinalToSet, const std::function<bool()>& shouldStop)
{
    if (! core.hasProcessedAudio())
        return TavrinStatus::noAudioProcessed;
    if (isFinalToSet)
        isFinal = true;
    return core.runNetwork (isFinalToSet, shouldStop) ? TavrinStatus::ok : TavrinStatus::stopped;
}

TavrinStatus TavrinAnalyser::analyse (const std::function<bool()>& shouldStop)
{
    if (! core.hasNetworkOutput())
        return TavrinStatus::noNetworkOutput;
    downbeatTimes.clear();
    beatTimes.clear();
    partStarts.clear();
    isAnalysed = false;
    auto decoded = core.decode (shouldStop);
    if (! decoded)
        return TavrinStatus::stopped;
    downbeatTimes = std::move (decoded->downbeatTimes);
    beatTimes = std::move (decoded->beatTimes);
    partStarts = std::move (decoded->partStarts);
    isAnalysed = true;
    return TavrinStatus::ok;
}

TavrinStatus TavrinAnalyser::getBeats (std::vector<BeatInfo>& beats) const
{
    if (! isAnalysed)
        return TavrinStatus::notAnalysed;
    if (beatTimes.empty())
        return TavrinStatus::noBeats;
    // Each sounding part has bars of its own: a bar never spans the silence between two parts.
    beats.clear();
    for (std::size_t part = 0; part < partStarts.size(); ++part)
    {
        const auto first = beatTimes.begin() + static_cast<std::ptrdiff_t> (partStarts[part]);
        const auto end = part + 1 < partStarts.size() ? beatTimes.begin() + static_cast<std::ptrdiff_t> (partStarts[part + 1])
                                                      : beatTimes.end();
        const auto numbered = numberBeats ({ first, end }, downbeatTimes);
        beats.insert (beats.end(), numbered.begin(), numbered.end());
    }
    return TavrinStatus::ok;
}

TavrinStatus TavrinAnalyser::getTempo (float& bpm) const
{
    if (! isAnalysed)
        return TavrinStatus::notAnalysed;
    const auto tempo = tempoOf (beatTimes, partStarts, core.getAnalysedDuration());
    if (! tempo)
        return TavrinStatus::noBeats;

    bpm = *tempo;
    return TavrinStatus::ok;
}

std::optional<float> TavrinAnalyser::tempoOf (const std::vector<float>& beats, float analysedDuration)
{
    return tempoOf (beats, { 0 }, analysedDuration);
}

std::optional<float> TavrinAnalyser::tempoOf (const std::vector<float>& beats, const std::vector<std::size_t>& partStarts,
                                              float analysedDuration)
{
    // Single precision, in exactly this order: the result bits are part of the interface.
    // The silence between two parts holds no beat interval.
    float intervals = 0.0f;
    float span = 0.0f;
    for (std::size_t part = 0; part < partStarts.size(); ++part)
    {
        const auto firstIndex = partStarts[part];
        const auto endIndex = part + 1 < partStarts.size() ? partStarts[part + 1] : beats.size();
        if (endIndex <= firstIndex + 1)
            continue;
        const float first = beats[firstIndex];
        const float last = beats[endIndex - 1];
        intervals += static_cast<float> (endIndex - firstIndex - 1);
        span += analysedDuration - ((analysedDuration - last) + first);
    }
    if (intervals == 0.0f)
        return std::nullopt;
    return intervals / (span / 60.0f);
}

TavrinStatus TavrinAnalyser::reset()
{
    isFinal = false;
    samplesProcessed = 0;
    core.reset();
    downbeatTimes.clear();
    beatTimes.clear();
    partStarts.clear();
    isAnalysed = false;
    return TavrinStatus::ok;
}

std::vector<BeatInfo> TavrinAnalyser::numberBeats (const std::vector<float>& beats, const std::vector<float>& downbeats)
{
    std::vector<BeatInfo> numbered;
    numbered.reserve (beats.size());

    // Place in the bar: 1 on a downbeat, counting up; 0 before the first downbeat.
    // Both lists ascend, so one pointer walks the downbeats alongside.
    int counter = 0;
    std::size_t nextDownbeat = 0;
    for (float time : beats)
    {
        while (nextDownbeat < downbeats.size() && downbeats[nextDownbeat] < time - sameTimeTolerance)
            ++nextDownbeat;
        const bool isDownbeat = nextDownbeat < downbeats.size() && sameTime (downbeats[nextDownbeat], time);
        if (isDownbeat)
            counter = 1;
        else if (counter != 0)
            ++counter;
        numbered.push_back ({ time, counter, 0 });
    }

    const std::size_t n = numbered.size();
    if (n == 0)
        return numbered;

    // Bar length: the number of the last beat before the next downbeat (or of
    // the final beat), found for every beat by one walk from the end.
    std::vector<int> lastNumberOfBar (n);
    lastNumberOfBar[n - 1] = numbered[n - 1].beatInBar;
    for (std::size_t i = n - 1; i-- > 0;)
        lastNumberOfBar[i] = numbered[i + 1].beatInBar == 1 ? numbered[i].beatInBar : lastNumberOfBar[i + 1];

    for (std::size_t i = 0; i < n; ++i)
    {
        // A beat within the tolerance of earlier ones takes the bar of the first of them.
        std::size_t first = i;
        while (first > 0 && sameTime (numbered[first - 1].time, numbered[i].time))
            --first;
        numbered[i].beatsInBar = lastNumberOfBar[first];
    }

    // Beats before the first downbeat count up to the first bar's length.
    std::size_t firstDownbeat = 0;
    while (firstDownbeat < n && numbered[firstDownbeat].beatInBar != 1)
        ++firstDownbeat;
    if (firstDownbeat > 0)
    {
        const int barLength = firstDownbeat < n ? numbered[firstDownbeat].beatsInBar : numbered[n - 1].beatsInBar;
        const int leading = static_cast<int> (firstDownbeat);
        for (int k = 0; k < leading; ++k)
        {
            numbered[static_cast<std::size_t> (k)].beatInBar = barLength - leading + 1 + k;
            numbered[static_cast<std::size_t> (k)].beatsInBar = barLength;
        }
    }

    // The last bar is usually cut short by the end of the stream: it reports
    // the length of the bar before it.
    std::size_t lastDownbeat = n;
    for (std::size_t i = n; i-- > 0;)
        if (numbered[i].beatInBar == 1)
        {
            lastDownbeat = i;
            break;
        }
    if (lastDownbeat < n && lastDownbeat > 0)
    {
        const int previousLength = numbered[lastDownbeat - 1].beatsInBar;
        if (previousLength != numbered[lastDownbeat].beatsInBar)
            for (std::size_t i = lastDownbeat; i < n; ++i)
                numbered[i].beatsInBar = previousLength;
    }

    return numbered;
}
} // namespace tarvo
