/*
 * Builds the decoder's bar-pointer state space from a frame length, a tempo range and a list of
 * bar lengths. The constructor first merges repeated bar lengths, then checks its inputs. It then
 * turns the tempo range into whole-frame beat intervals, generates every state together with a map
 * from each state to its index, and, if asked, regroups the states into downbeat, beat and other
 * blocks. The order of these steps matters: numTempi is replaced by the number of distinct
 * intervals before any state counts are read, and sorting must come after generation because it
 * rewrites both the state vector and the index map. After construction every query only reads,
 * walking the states in their current order.
 */
#include "analysis/decoder/TavrinStateSpace.h"

#include "Algorithms/Check.h"
#include "Algorithms/VectorOperations.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace tarvo
{
namespace
{
// Above 2^24 frames an interval is no longer a whole float, and the state
// count would long have outgrown the int state indices.
constexpr float longestUsableInterval = 16777216.0f;

// 60 / (x * frameLengthMs * 0.001) in double precision: turns a tempo in bpm
// into a beat interval in frames, and an interval back into a tempo.
float invertTempo (float value, int frameLengthMs)
{
    // Doing the arithmetic in double keeps a round trip close: at 10 ms frames, 100 bpm gives 60 /
    // (100 * 10 * 0.001) = 60 frames, and 60 frames gives back 100 bpm.
    return static_cast<float> (60.0 / (static_cast<double> (value) * frameLengthMs * 0.001));
}

// A frame's time is its index times the frame length, so frame 250 at 10 ms is 2.5 s. Downbeats
// are always reported, and includeBeats adds the beat states. Every path entry must be a valid
// state index.
std::vector<float> framesToTimes (VectorView<const int> path, int frameLengthMs,
                                  const std::vector<BarPointerState>& states, bool includeBeats)
{
    const float secondsPerFrame = static_cast<float> (frameLengthMs) * 0.001f;
    std::vector<float> times;
    for (std::size_t frame = 0; frame < path.size(); ++frame)
    {
        const auto& state = states[static_cast<std::size_t> (path[frame])];
        if (state.isDownbeat || (includeBeats && state.isBeat))
            times.push_back (secondsPerFrame * static_cast<float> (frame));
    }
    return times;
}
} // namespace

const char* TavrinStateSpace::StateSpaceNotSortedForEfficiencyException::what() const noexcept
{
    return "StateSpace is not sorted for efficiency, but methods assuming this have been called!";
}

TavrinStateSpace::TavrinStateSpace (int frameLengthMsToUse, float minBpmToUse, float maxBpmToUse,
                                    int numTempiToUse, std::vector<int> beatsPerBarToUse, bool sortedLayout)
    : frameLengthMs (frameLengthMsToUse),
      minBpm (minBpmToUse),
      maxBpm (maxBpmToUse),
      numTempi (numTempiToUse),
      sorted (sortedLayout),
      beatsPerBar (std::move (beatsPerBarToUse))
{
    // A bar length given twice would put the same states in the space twice.
    std::sort (beatsPerBar.begin(), beatsPerBar.end());
    beatsPerBar.erase (std::unique (beatsPerBar.begin(), beatsPerBar.end()), beatsPerBar.end());

    TRV_PREPARE_CHECK (frameLengthMs > 0);
    TRV_PREPARE_CHECK (minBpm > 0.0f && minBpm <= maxBpm && std::isfinite (maxBpm));
    // One tempo would make the logarithmic spacing divide by zero.
    TRV_PREPARE_CHECK (numTempi >= 2);
    // After the sort the front is the smallest bar length, so checking it covers every length.
    TRV_PREPARE_CHECK (! beatsPerBar.empty() && beatsPerBar.front() >= 1);

    tempoIntervals = computeTempoIntervals();
    // Neighbouring tempi can round to the same interval and be kept once, so numTempi may shrink
    // here. getNumDownbeatStates and getNumBeatStates depend on it matching the real number of
    // intervals.
    numTempi = static_cast<int> (tempoIntervals.size());

    generateStates();

    if (sorted)
        sortForEfficiency();
}

std::vector<int> TavrinStateSpace::computeTempoIntervals() const
{
    // Rounding the longest interval up and the shortest down keeps the asked-for range inside the
    // grid. At 10 ms frames, 55 bpm gives 109.09, which becomes 110 frames; 215 bpm gives 27.9,
    // which becomes 27.
    const float longest = std::ceil (invertTempo (minBpm, frameLengthMs));
    const float shortest = std::floor (invertTempo (maxBpm, frameLengthMs));
    TRV_PREPARE_CHECK (shortest >= 1.0f && longest <= longestUsableInterval);

    // The log grid spans the tempi of these whole intervals rather than the asked-for ends, so
    // both end intervals come out exactly; 110 frames is about 54.5 bpm.
    const float slowBpm = invertTempo (longest, frameLengthMs);
    const float fastBpm = invertTempo (shortest, frameLengthMs);

    Vector<float> bpms (static_cast<std::size_t> (numTempi));
    linspace (bpms, std::log10 (slowBpm), std::log10 (fastBpm), true);
    // Scaling by ln 10 and taking exp turns each log10 value x back into 10^x, which leaves tempi
    // evenly spaced on a log scale.
    multiply (bpms, std::log (10.0f));
    exp (bpms);

    std::vector<int> intervals;
    for (const float bpm : bpms)
    {
        const int interval = static_cast<int> (std::round (invertTempo (bpm, frameLengthMs)));
        // The tempi ascend, so the intervals never rise. Equal intervals therefore sit next to
        // each other, and comparing with the last one kept is enough to drop repeats.
        if (intervals.empty() || intervals.back() != interval)
            intervals.push_back (interval);
    }
    return intervals;
}

void TavrinStateSpace::generateStates()
{
    // The sums and their product are 64-bit so the count cannot wrap before the INT_MAX check. Bar
    // lengths {3, 4} with intervals {4, 3} give 7 * 7 = 49 states.
    const auto sumOfBarLengths = std::accumulate (beatsPerBar.begin(), beatsPerBar.end(), std::int64_t { 0 });
    const auto sumOfIntervals = std::accumulate (tempoIntervals.begin(), tempoIntervals.end(), std::int64_t { 0 });
    const auto numStates = sumOfBarLengths * sumOfIntervals;
    TRV_PREPARE_CHECK (numStates <= INT_MAX);

    states.reserve (static_cast<std::size_t> (numStates));
    stateIndex.reserve (static_cast<std::size_t> (numStates));

    for (const int barLength : beatsPerBar)
        for (int beat = 0; beat < barLength; ++beat)
            for (const int interval : tempoIntervals)
                for (int step = 0; step < interval; ++step)
                {
                    BarPointerState state;
                    state.beatsPerBar = barLength;
                    state.tempo = 1.0f / static_cast<float> (interval);
                    // With interval 4, beat 1 and step 2, the position is 1.5.
                    state.position = static_cast<float> (step) / static_cast<float> (interval) + static_cast<float> (beat);
                    state.isDownbeat = state.position == 0.0f;
                    // A position is a whole number only at step 0, so beat i > 0 at step 0 is a
                    // beat, and only beat 0 at step 0 is a downbeat.
                    state.isBeat = std::fmod (static_cast<double> (state.position), 1.0) == 0.0 && ! state.isDownbeat;

                    // The map is keyed by the state's value through BarPointerStateHash. Because
                    // bar lengths were merged, no state is generated twice.
                    stateIndex.emplace (state, static_cast<int> (states.size()));
                    states.push_back (state);
                }
}

// Each state is placed at its region's cursor in generation order, so each region keeps that
// order. The map has to be rewritten because every index changes.
void TavrinStateSpace::sortForEfficiency()
{
    // There is one downbeat per bar length and interval, so the downbeat block ends where the beat
    // block begins.
    beatStatesBegin = getNumDownbeatStates();
    otherStatesBegin = beatStatesBegin + getNumBeatStates();

    std::vector<BarPointerState> sortedStates (states.size());
    int downbeatCursor = 0;
    int beatCursor = beatStatesBegin;
    int otherCursor = otherStatesBegin;

    for (const auto& state : states)
    {
        int& cursor = state.isDownbeat ? downbeatCursor : (state.isBeat ? beatCursor : otherCursor);
        sortedStates[static_cast<std::size_t> (cursor)] = state;
        stateIndex[state] = cursor;
        ++cursor;
    }

    states = std::move (sortedStates);
}

int TavrinStateSpace::getNumDownbeatStates() const noexcept
{
    return getNumMetres() * numTempi;
}

int TavrinStateSpace::getNumBeatStates() const noexcept
{
    int count = 0;
    for (const int barLength : beatsPerBar)
        count += numTempi * (barLength - 1);
    return count;
}

int TavrinStateSpace::getNumOtherStates() const noexcept
{
    return getNumStates() - getNumDownbeatStates() - getNumBeatStates();
}

int TavrinStateSpace::getBeatStatesBegin() const
{
    // In the generation order the three kinds of state are interleaved, so no region start exists
    // to return.
    if (! sorted)
        throw notSortedException;
    return beatStatesBegin;
}

int TavrinStateSpace::getOtherStatesBegin() const
{
    if (! sorted)
        throw notSortedException;
    return otherStatesBegin;
}

int TavrinStateSpace::getStateIndex (const BarPointerState& state) const
{
    return stateIndex.at (state);
}

std::vector<float> TavrinStateSpace::getDownbeatTimes (VectorView<const int> path) const
{
    return framesToTimes (path, frameLengthMs, states, false);
}

std::vector<float> TavrinStateSpace::getBeatTimes (VectorView<const int> path) const
{
    return framesToTimes (path, frameLengthMs, states, true);
}

float TavrinStateSpace::getBpm (const BarPointerState& state) const noexcept
{
    // 1 / tempo recovers the interval in frames: a tempo of 1/60 at 10 ms frames gives 100 bpm.
    return static_cast<float> (60.0 / (static_cast<float> (frameLengthMs) * (1.0f / state.tempo) * 0.001));
}

std::vector<int> TavrinStateSpace::getStatesInTempoRange (int barLength, float lowBpm, float highBpm) const
{
    std::vector<int> indices;
    // A linear scan over every state. Both ends of the range are inclusive.
    for (std::size_t index = 0; index < states.size(); ++index)
    {
        const auto& state = states[index];
        if (state.beatsPerBar != barLength)
            continue;

        const float bpm = getBpm (state);
        if (bpm >= lowBpm && bpm <= highBpm)
            indices.push_back (static_cast<int> (index));
    }
    return indices;
}

std::optional<int> TavrinStateSpace::getDownbeatStateNearTempo (float bpm, int barLength) const
{
    if (! std::isfinite (bpm))
        return std::nullopt;

    std::optional<int> nearest;
    float nearestDistance = 0.0f;
    for (std::size_t index = 0; index < states.size(); ++index)
    {
        const auto& state = states[index];
        if (! state.isDownbeat || state.beatsPerBar != barLength)
            continue;

        const float distance = std::fabs (getBpm (state) - bpm);
        // The strict comparison keeps the lowest index on ties, and nearest stays empty when no
        // downbeat has this bar length.
        if (! nearest || distance < nearestDistance)
        {
            nearest = static_cast<int> (index);
            nearestDistance = distance;
        }
    }
    return nearest;
}
} // namespace tarvo
