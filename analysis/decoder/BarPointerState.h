#pragma once

#include <cstddef>
#include <functional>

namespace tarvo
{
/** One hidden state of the beat decoder: a pointer into a bar.

    The pointer sits at `position` beats from the start of a bar of
    `beatsPerBar` beats and moves `tempo` beats per frame. Identity is the
    triple (beatsPerBar, tempo, position); the two flags follow from the
    position.
*/
struct BarPointerState
{
    /** The bar length B in beats. */
    int beatsPerBar = 0;
    /** Beats per frame: 1 / T for a beat interval of T frames. */
    float tempo = 0.0f;
    /** Beats since the bar start, 0 <= position < beatsPerBar. */
    float position = 0.0f;
    /** The position is 0: the frame starts a bar. */
    bool isDownbeat = false;
    /** The position is a whole number other than 0: a beat that does not start a bar. */
    bool isBeat = false;

    bool operator== (const BarPointerState& other) const noexcept
    {
        return beatsPerBar == other.beatsPerBar && tempo == other.tempo && position == other.position;
    }

    bool operator!= (const BarPointerState& other) const noexcept { return ! (*this == other); }
};

/** Hashes the three fields that make a BarPointerState's identity. */
struct BarPointerStateHash
{
    std::size_t operator() (const BarPointerState& state) const noexcept
    {
        // std::hash<float> gives +0 and -0 the same value, as equality demands.
        std::size_t seed = std::hash<int>() (state.beatsPerBar);
        seed = mix (seed, std::hash<float>() (state.tempo));
        return mix (seed, std::hash<float>() (state.position));
    }

private:
    static std::size_t mix (std::size_t seed, std::size_t value) noexcept
    {
        return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
    }
};
} // namespace tarvo
