#pragma once

#include "analysis/network/NetworkTensor.h"

#include <cstddef>
#include <vector>

namespace tarvo
{
/** Whether the network heard a pulse in a stream: the tests that decide whether
    the stream has beats at all.

    The decoder always finds a path, and every path passes beat states, so audio
    without any beat would come out as an even grid of beats. The tests read the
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
    the decoder's grid misses them).

    A sound that repeats slowly (a siren, a sweep that starts again every few
    seconds) gives the network the same few moments in every repetition, and
    the decoder lays its grid over them. Such a stream is no pulse when its
    activation repeats after 2 to 20 s at least repeatingPatternLevel closely
    and either the decoded beats hold less than minimumBeatShare of its
    activation above the typical level, or fewer than minimumOnsetShare of its
    strong moments begin a sound: a siren's turn or a sweep's glide changes a
    tone, where music's beats start notes.

    The network hears every stream at one reference level (see
    LevelScaledFeatures), so the heights above do not depend on how loud a file
    is; a stream with nothing above LevelScaledFeatures::silenceLevel is never
    judged (see AnalysisCore::decode).

    A stream shorter than shortestConfirmedStream frames is judged by isPresent
    alone: so short a clip shows no more of its pulse than noise does. From there
    the evidence isConfirmed asks for grows in proportion to the length, to all
    of it at fullyJudgedStream frames, so that no length is a cliff between
    keeping and losing the beats of a clip.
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

    /** How closely (a correlation) the activation of a slowly repeating sound repeats. */
    static constexpr float repeatingPatternLevel = 0.6f;
    /** The share of a repeating stream's activation that its decoded beats must hold. */
    static constexpr float minimumBeatShare = 0.29f;
    /** The share of a repeating stream's strong moments that must begin a sound. */
    static constexpr float minimumOnsetShare = 0.09f;

    /** Streams of fewer frames (2 s) are not judged by isConfirmed... */
    static constexpr std::size_t shortestConfirmedStream = 200;
    /** ...and from this length (3 s) they are judged in full. */
    static constexpr std::size_t fullyJudgedStream = 300;

    /** What isConfirmed reads of a stream and its decoded beats. */
    struct Measures
    {
        /** The median activation. */
        float typicalLevel = 0.0f;
        /** The highest activation that minimumBeatMoments separate moments reach (0 when fewer exist). */
        float momentLevel = 0.0f;
        /** The mean activation at the decoded beats minus typicalLevel (0 without beats). */
        float beatContrast = 0.0f;
        /** The share of the activation above typicalLevel, summed over all frames, that lies
            within beatReach frames of a decoded beat (0 when there is none above it). */
        float beatShare = 0.0f;
        /** How closely the activation repeats after 2 to 20 s: the largest correlation of the
            smoothed activation with itself that far later (0 for streams too short to tell). */
        float repetition = 0.0f;
        /** The share of the strong moments (frames that are the highest within half the
            shortest beat interval and reach halfway from typicalLevel to momentLevel) that
            begin a sound: the onset strength rises to at least onsetFactor times its
            median within onsetReach frames of them (1 without strong moments). */
        float onsetShare = 1.0f;
    };

    /** Frames on either side of a decoded beat that belong to it. */
    static constexpr std::size_t beatReach = 3;
    /** Frames on either side of a strong moment in which its sound may begin. */
    static constexpr std::size_t onsetReach = 6;
    /** How many times its median the onset strength rises where a sound begins. */
    static constexpr float onsetFactor = 2.0f;

    /** True when the activations (frames x beat, downbeat, no beat) hold a pulse
        for beats at least shortestBeatInterval frames apart. */
    static bool isPresent (const NetworkTensor& activations, int shortestBeatInterval);

    /** The measures of a stream whose decoded beats (and downbeats) fall on beatFrames,
        with onsetStrength[t] the rise of the sound at frame t (the summed band changes of
        its features; see AnalysisCore). */
    static Measures measure (const NetworkTensor& activations, int shortestBeatInterval,
                             const std::vector<std::size_t>& beatFrames, const std::vector<float>& onsetStrength);

    /** True when the decoded beats of a stream of numFrames frames with these measures are kept. */
    static bool isConfirmed (const Measures& measures, std::size_t numFrames);
};
} // namespace tarvo
