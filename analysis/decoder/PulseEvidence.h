#pragma once

#include "analysis/network/NetworkTensor.h"

#include <cstddef>
#include <vector>

namespace tarvo
{
/** Whether the network heard a pulse in a stream: the tests that decide whether
    the stream has beats at all.

    The decoder always finds a path, and every path passes beat states, so audio
    without any beat would come out as an even grid of beats. Both tests read the
    beat-or-downbeat activation (column 0 plus column 1) of every frame; a
    "moment" is a frame above some level together with the frames up to the
    shortest beat interval after it, and the stream's typical level is its median
    activation.

    isPresent runs before the decoder. Silence, a steady tone or near-silent
    noise get the same low activation in almost every frame; only a sudden start
    or end of sound stands out, once or twice. The test asks for
    minimumBeatMoments moments more than beatMomentMargin above the typical level.

    Noise at a usable level passes it: its activation flickers everywhere, and
    random clicks (sox's brown noise turning at its bounds) look like drum hits
    one at a time. What they never show is beats that the decoder can line up
    with clear activation. So isConfirmed runs on the decoded beats: three
    moments must stand clear of the typical level (clearMomentLevel plus
    clearTypicalWeight times it), and either the decoded beats lie
    beatContrastFloor above the typical level on average, or three moments reach
    quietMomentLevel plus quietTypicalWeight times the typical level (strong
    hits in a stream the network otherwise hears as quiet, which holds even when
    the decoder's grid misses them). A stream shorter than
    shortestConfirmedStream frames is judged by isPresent alone: so short a clip
    shows no more of its pulse than noise does.
*/
struct PulseEvidence
{
    /** How far above the stream's median a frame's activation must lie to count. */
    static constexpr float beatMomentMargin = 0.05f;
    /** The number of separate beat moments that make a pulse. */
    static constexpr int minimumBeatMoments = 3;

    /** The level that minimumBeatMoments moments must reach, plus clearTypicalWeight
        times the median, for a pulse to be confirmed at all. */
    static constexpr float clearMomentLevel = 0.3f;
    static constexpr float clearTypicalWeight = 2.0f;
    /** How far the mean activation at the decoded beats must lie above the median. */
    static constexpr float beatContrastFloor = 0.13f;
    /** The level that minimumBeatMoments moments must reach, plus quietTypicalWeight
        times the median, to confirm a pulse whatever the decoded beats show. */
    static constexpr float quietMomentLevel = 0.55f;
    static constexpr float quietTypicalWeight = 5.0f;
    /** Streams of fewer frames (2 s) are not judged by isConfirmed. */
    static constexpr std::size_t shortestConfirmedStream = 200;

    /** What isConfirmed reads of a stream and its decoded beats. */
    struct Measures
    {
        /** The median activation. */
        float typicalLevel = 0.0f;
        /** The highest activation that minimumBeatMoments separate moments reach (0 when fewer exist). */
        float momentLevel = 0.0f;
        /** The mean activation at the decoded beats minus typicalLevel (0 without beats). */
        float beatContrast = 0.0f;
    };

    /** True when the activations (frames x beat, downbeat, no beat) hold a pulse
        for beats at least shortestBeatInterval frames apart. */
    static bool isPresent (const NetworkTensor& activations, int shortestBeatInterval);

    /** The measures of a stream whose decoded beats (and downbeats) fall on beatFrames. */
    static Measures measure (const NetworkTensor& activations, int shortestBeatInterval,
                             const std::vector<std::size_t>& beatFrames);

    /** True when the decoded beats of a stream of numFrames frames with these measures are kept. */
    static bool isConfirmed (const Measures& measures, std::size_t numFrames);
};
} // namespace tarvo
