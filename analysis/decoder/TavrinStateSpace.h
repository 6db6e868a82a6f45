#pragma once

#include "analysis/decoder/BarPointerState.h"

#include "Algorithms/Vector.h"

#include <exception>
#include <optional>
#include <unordered_map>
#include <vector>

namespace tarvo
{
/** The hidden states of the beat decoder: bar pointers over a set of bar
    lengths and a set of tempi.

    A tempo is a whole beat interval in frames; the intervals are spread
    logarithmically over the tempo range. For each bar length B and interval T
    the space holds the B x T positions j / T + i (beat i, step j).

    In the sorted layout all downbeat states come first, then all beat states,
    then all other states, each region in generation order (bar length, beat,
    interval from slow to fast, step). The decoder relies on it to treat the
    three regions as contiguous blocks. Immutable once built.
*/
class TavrinStateSpace
{
public:
    /** Thrown by the queries that only make sense in the sorted layout. */
    class StateSpaceNotSortedForEfficiencyException : public std::exception
    {
    public:
        const char* what() const noexcept override;
    };

    /** Builds the space.

        frameLengthMs is the frame hop in milliseconds; numTempi the number of
        tempi asked for between minBpm and maxBpm (neighbouring tempi that round
        to the same interval are kept once); beatsPerBar the allowed bar lengths
        in any order (a repeated length counts once).

        Throws std::runtime_error ("Cannot prepare, condition violated") for a
        frame length or a tempo range that yields no usable interval, fewer than
        two tempi, an empty bar-length list or a bar length below 1.
    */
    TavrinStateSpace (int frameLengthMs, float minBpm, float maxBpm, int numTempi,
                      std::vector<int> beatsPerBar, bool sorted);

    /** Number of states. */
    int getNumStates() const noexcept { return static_cast<int> (states.size()); }
    /** Number of distinct tempo intervals. */
    int getNumTempi() const noexcept { return numTempi; }
    /** Number of bar lengths. */
    int getNumMetres() const noexcept { return static_cast<int> (beatsPerBar.size()); }
    /** Number of downbeat states: one per bar length and tempo. */
    int getNumDownbeatStates() const noexcept;
    /** Number of beat states that are not downbeats. */
    int getNumBeatStates() const noexcept;
    /** Number of states that are neither downbeats nor beats. */
    int getNumOtherStates() const noexcept;

    /** The bar lengths, ascending. */
    std::vector<int> getBeatsPerBar() const { return beatsPerBar; }
    /** The beat intervals in frames, from the slowest tempo to the fastest. */
    std::vector<int> getTempoIntervals() const { return tempoIntervals; }
    /** A copy of every state, by index. */
    std::vector<BarPointerState> getStates() const { return states; }
    /** The state with the given index (0 <= index < getNumStates()). */
    const BarPointerState& getState (int index) const noexcept { return states[static_cast<std::size_t> (index)]; }

    /** True when the states are in the sorted layout. */
    bool isSorted() const noexcept { return sorted; }
    /** Index of the first beat state; throws StateSpaceNotSortedForEfficiencyException when not sorted. */
    int getBeatStatesBegin() const;
    /** Index of the first other state; throws StateSpaceNotSortedForEfficiencyException when not sorted. */
    int getOtherStatesBegin() const;

    /** The index of a state; throws std::out_of_range for a state that is not in the space. */
    int getStateIndex (const BarPointerState& state) const;

    /** The frame length in milliseconds. */
    int getFrameLengthMs() const noexcept { return frameLengthMs; }
    /** The lower end of the tempo range asked for, in beats per minute. */
    float getMinBpm() const noexcept { return minBpm; }
    /** The upper end of the tempo range asked for, in beats per minute. */
    float getMaxBpm() const noexcept { return maxBpm; }

    /** The start time in seconds of every frame of a path whose state is a downbeat. */
    std::vector<float> getDownbeatTimes (VectorView<const int> path) const;
    /** The start time in seconds of every frame of a path whose state is a downbeat or a beat. */
    std::vector<float> getBeatTimes (VectorView<const int> path) const;

    /** The tempo of a state in beats per minute. */
    float getBpm (const BarPointerState& state) const noexcept;

    /** Indices, in state order, of every state of the bar length whose tempo
        in beats per minute lies in lowBpm ... highBpm. */
    std::vector<int> getStatesInTempoRange (int barLength, float lowBpm, float highBpm) const;

    /** The downbeat state of the bar length whose tempo in beats per minute is
        nearest to bpm (the first one on ties); nothing when the space has no
        such bar length or bpm is not a finite number. */
    std::optional<int> getDownbeatStateNearTempo (float bpm, int barLength) const;

private:
    std::vector<int> computeTempoIntervals() const;
    void generateStates();
    void sortForEfficiency();

    StateSpaceNotSortedForEfficiencyException notSortedException;
    int frameLengthMs;
    float minBpm;
    float maxBpm;
    int numTempi;
    bool sorted;
    int otherStatesBegin = 0;
    int beatStatesBegin = 0;
    std::vector<int> beatsPerBar;
    std::vector<int> tempoIntervals;
    std::vector<BarPointerState> states;
    std::unordered_map<BarPointerState, int, BarPointerStateHash> stateIndex;
};
} // namespace tarvo
