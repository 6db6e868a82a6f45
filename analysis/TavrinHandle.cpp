/*
 * Checks the arguments of every handle function and forwards them to the analyser the handle owns,
 * so no exception leaves this interface. tavrinCreate validates the rate, channels, block size,
 * tempo range and bar lengths before it builds anything. Each later call first maps a null pointer
 * to invalidArgument and an empty handle to invalidHandle, then runs the analyser step inside
 * guarded. tavrinProcess and tavrinFinish also refuse work after a final finish, and tavrinReset
 * lifts that.
 */
#include "analysis/TavrinHandle.h"

#include "analysis/TavrinAnalyser.h"

#include <algorithm>
#include <cmath>
#include <new>

TavrinHandle::TavrinHandle() = default;
TavrinHandle::~TavrinHandle() = default;
TavrinHandle::TavrinHandle (TavrinHandle&&) noexcept = default;
TavrinHandle& TavrinHandle::operator= (TavrinHandle&&) noexcept = default;

const std::vector<int> defaultBeatsPerBar { 3, 4 };

namespace
{
// The bounds tavrinCreate checks against; longestBar caps each entry of beatsPerBar.
constexpr float lowestSampleRate = 11025.0f;
// The resampler takes input rates up to 1 MHz.
constexpr float highestSampleRate = 1000000.0f;
constexpr float lowestBpm = 50.0f;
constexpr float highestBpm = 250.0f;
constexpr int longestBar = 10;

/** Runs an analyser step, turning what it throws into a status. */
template <typename Step>
TavrinStatus guarded (TavrinStatus onOutOfMemory, Step&& step) noexcept
{
    // The caller chooses the status for std::bad_alloc: create, process and reset pass
    // outOfMemory, while finish, analyse and the getters pass unexpectedException. Anything else
    // thrown always becomes unexpectedException.
    try
    {
        return step();
    }
    catch (const std::bad_alloc&)
    {
        return onOutOfMemory;
    }
    catch (...)
    {
        return TavrinStatus::unexpectedException;
    }
}

bool tempoRangeIsValid (float minBpm, float maxBpm)
{
    if (std::isnan (minBpm) || std::isnan (maxBpm))
        return false;
    // Equal bounds are refused here. Example: 60 to 61.4 passes this test but its span of 1.4
    // rounds to 1 and fails below, while 60 to 61.6 rounds to 2 and passes.
    if (minBpm < lowestBpm || minBpm >= maxBpm || maxBpm > highestBpm)
        return false;
    // The state space needs at least two tempi; it would divide by zero otherwise.
    return std::roundf (maxBpm - minBpm) >= 2.0f;
}

/** Keeps the first occurrence of every bar length: the state space holds each length once. */
void removeRepeats (std::vector<int>& beatsPerBar)
{
    // Order is kept, so {4, 3, 4, 3} becomes {4, 3}. The range check has already run, so at most
    // ten distinct lengths are possible.
    std::vector<int> distinct;
    for (int length : beatsPerBar)
        if (std::find (distinct.begin(), distinct.end(), length) == distinct.end())
            distinct.push_back (length);
    beatsPerBar.swap (distinct);
}
} // namespace

TavrinStatus tavrinCreate (TavrinHandle* handle, float sampleRate, int numChannels, int maxBlockSize,
                           float minBpm, float maxBpm, std::vector<int> beatsPerBar)
{
    // Written so that a rate that is not a number fails too.
    const bool rateIsValid = sampleRate >= lowestSampleRate && sampleRate <= highestSampleRate;

    // The checks run in this order, so when several arguments are wrong, invalidArgument wins over
    // invalidTempoRange, which wins over invalidBeatsPerBar.
    if (handle == nullptr || ! rateIsValid || numChannels <= 0 || maxBlockSize <= 0)
        return TavrinStatus::invalidArgument;

    if (! tempoRangeIsValid (minBpm, maxBpm))
        return TavrinStatus::invalidTempoRange;

    // Only an empty list is replaced; a list with out-of-range lengths is refused below, not
    // defaulted.
    if (beatsPerBar.empty())
        beatsPerBar = defaultBeatsPerBar;

    if (std::any_of (beatsPerBar.begin(), beatsPerBar.end(), [] (int length) { return length < 1 || length > longestBar; }))
        return TavrinStatus::invalidBeatsPerBar;

    removeRepeats (beatsPerBar);

    // The previous analyser is released before the new one is built. A construction that throws
    // therefore leaves the handle empty, and later calls return invalidHandle.
    handle->analyser.reset();
    const auto status = guarded (TavrinStatus::outOfMemory, [&]
    {
        handle->analyser = std::make_unique<tarvo::TavrinAnalyser> (sampleRate, numChannels, maxBlockSize,
                                                                     minBpm, maxBpm, beatsPerBar);
        return TavrinStatus::ok;
    });
    if (status != TavrinStatus::ok)
        return status;
    return handle->analyser != nullptr ? TavrinStatus::ok : TavrinStatus::outOfMemory;
}

TavrinStatus tavrinProcess (TavrinHandle* handle, const float* const* channels, int numSamples)
{
    // Each function tests the handle pointer first (invalidArgument), then whether it holds an
    // analyser (invalidHandle).
    if (handle == nullptr)
        return TavrinStatus::invalidArgument;
    if (handle->analyser == nullptr)
        return TavrinStatus::invalidHandle;
    // After a final finish, further audio is refused here without reaching the analyser.
    if (handle->analyser->isFinished())
        return TavrinStatus::alreadyFinished;
    return guarded (TavrinStatus::outOfMemory, [&] { return handle->analyser->process (channels, numSamples); });
}

TavrinStatus tavrinFinish (TavrinHandle* handle, bool isFinal, const TavrinStopCheck& shouldStop)
{
    if (handle == nullptr)
        return TavrinStatus::invalidArgument;
    if (handle->analyser == nullptr)
        return TavrinStatus::invalidHandle;
    if (handle->analyser->isFinished())
        return TavrinStatus::alreadyFinished;
    return guarded (TavrinStatus::unexpectedException, [&] { return handle->analyser->finish (isFinal, shouldStop); });
}

TavrinStatus tavrinAnalyse (TavrinHandle* handle, const TavrinStopCheck& shouldStop)
{
    if (handle == nullptr)
        return TavrinStatus::invalidArgument;
    if (handle->analyser == nullptr)
        return TavrinStatus::invalidHandle;
    // No finished check here: analyse may run after a final finish, and as often as wanted.
    return guarded (TavrinStatus::unexpectedException, [&] { return handle->analyser->analyse (shouldStop); });
}

TavrinStatus tavrinGetBeats (TavrinHandle* handle, std::vector<BeatInfo>* beats)
{
    if (handle == nullptr || beats == nullptr)
        return TavrinStatus::invalidArgument;
    if (handle->analyser == nullptr)
        return TavrinStatus::invalidHandle;
    return guarded (TavrinStatus::unexpectedException, [&] { return handle->analyser->getBeats (*beats); });
}

TavrinStatus tavrinGetTempo (TavrinHandle* handle, float* bpm)
{
    if (handle == nullptr || bpm == nullptr)
        return TavrinStatus::invalidArgument;
    if (handle->analyser == nullptr)
        return TavrinStatus::invalidHandle;
    return guarded (TavrinStatus::unexpectedException, [&] { return handle->analyser->getTempo (*bpm); });
}

TavrinStatus tavrinReset (TavrinHandle* handle)
{
    if (handle == nullptr)
        return TavrinStatus::invalidArgument;
    if (handle->analyser == nullptr)
        return TavrinStatus::invalidHandle;
    // A successful reset also clears the finished state, so process and finish are accepted again.
    return guarded (TavrinStatus::outOfMemory, [&] { return handle->analyser->reset(); });
}

const char* tavrinGetVersion()
{
    return "4.2.2+77a43fc";
}

void tavrinDestroy (TavrinHandle* handle)
{
    // A null or already empty handle is left as it is; tavrinCreate can refill the handle
    // afterwards.
    if (handle != nullptr)
        handle->analyser.reset();
}

const char* toString (TavrinStatus status) noexcept
{
    switch (status)
    {
        case TavrinStatus::ok: return "ok";
        case TavrinStatus::outOfMemory: return "outOfMemory";
        case TavrinStatus::invalidArgument: return "invalidArgument";
        case TavrinStatus::invalidHandle: return "invalidHandle";
        case TavrinStatus::noAudioProcessed: return "noAudioProcessed";
        case TavrinStatus::alreadyFinished: return "alreadyFinished";
        case TavrinStatus::noNetworkOutput: return "noNetworkOutput";
        case TavrinStatus::notAnalysed: return "notAnalysed";
        case TavrinStatus::noBeats: return "noBeats";
        case TavrinStatus::stopped: return "stopped";
        case TavrinStatus::invalidTempoRange: return "invalidTempoRange";
        case TavrinStatus::invalidBeatsPerBar: return "invalidBeatsPerBar";
        case TavrinStatus::unexpectedException: return "unexpectedException";
    }
    // Reached for values that are not enumerators, for example a status cast from 10.
    return "unknown";
}
