#pragma once

#include "analysis/network/NetworkTensor.h"

namespace tarvo
{
/** Whether the network heard a pulse in a stream: the test that decides whether
    the stream has beats at all, before the decoder looks for them.

    The decoder always finds a path, and every path passes beat states, so audio
    without any beat (silence, a steady tone, near-silent noise) would come out
    as an even grid of beats. The network gives such audio the same low
    beat-or-downbeat activation (column 0 plus column 1) in almost every frame;
    only a sudden start or end of sound stands out, once or twice. A beat
    recurs: the stream shows a pulse when at least minimumBeatMoments moments
    have a frame whose activation lies more than beatMomentMargin above the
    stream's typical level (the median over all frames), each moment starting at
    least the shortest beat interval after the start of the one before (frames
    closer than that belong to it).
*/
struct PulseEvidence
{
    /** How far above the stream's median a frame's activation must lie to count. */
    static constexpr float beatMomentMargin = 0.05f;
    /** The number of separate beat moments that make a pulse. */
    static constexpr int minimumBeatMoments = 3;

    /** True when the activations (frames x beat, downbeat, no beat) hold a pulse
        for beats at least shortestBeatInterval frames apart. */
    static bool isPresent (const NetworkTensor& activations, int shortestBeatInterval);
};
} // namespace tarvo
