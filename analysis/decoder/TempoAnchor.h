#pragma once

namespace tarvo
{
/** A constraint for the decoder: around `time` a bar of `beatsPerBar` beats
    starts at about `bpm`, and from there on the tempo stays within
    `bpmTolerance` of it. */
struct TempoAnchor
{
    /** Seconds from the start of the stream. */
    float time = 0.0f;
    /** Beats per minute. */
    float bpm = 0.0f;
    /** The bar length from the anchor on. */
    int beatsPerBar = 0;
    /** How far, in beats per minute, the tempo may stray from bpm after the anchor. */
    float bpmTolerance = 0.0f;
};
} // namespace tarvo
