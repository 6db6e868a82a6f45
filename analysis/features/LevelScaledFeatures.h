#pragma once

#include <cstddef>
#include <functional>
#include <vector>

namespace tarvo
{
/** The features of a stream as they would be had its audio been multiplied by a
    gain, made from the features alone.

    A band is log10 (1 + b) of a weighted sum b of spectral magnitudes, and b
    grows in proportion to the audio's gain: at gain g the band is
    log10 (1 + g b). The bands are undone, scaled and compressed again with the
    feature extractor's own float arithmetic (FeatureExtractor::expandBands,
    compressBands), and each change is taken again from the scaled bands, as
    the extractor takes it. A band that rounded to 0 stays 0.

    The network hears every stream at referenceLevel (see AnalysisCore): the
    level of a file then decides nothing about its beats.
*/
struct LevelScaledFeatures
{
    /** The frame with the given index, FeatureExtractor::valuesPerFrame values. */
    using FrameAt = std::function<const float* (std::size_t frame)>;

    /** The share of a stream's frames that lie at or below its level: a high
        quantile rather than the loudest frame, so that a click or a thump in a
        quiet recording does not decide how loud it is, and high enough that the
        clicks of a sparse track do. */
    static constexpr double levelQuantile = 0.99;

    /** The level every stream is heard at: the middle of the levels of the
        music the network was trained on. */
    static constexpr double referenceLevel = 195.0;

    /** The level of every frame of a steady 1 kHz sine at full scale. */
    static constexpr double fullScaleToneLevel = 212.9;

    /** That of the same sine peaking at -70 dBFS. A stream whose loudest frame
        is quieter is silence; a stream whose level is lower is heard as if it
        were at this level (at most 69 dB louder). */
    static constexpr double silenceLevel = fullScaleToneLevel / 3162.2776601683795;

    /** How loud a stream is. A frame's level is the sum of the bands of its
        2048-point spectrum, undone from their logarithm: it grows in proportion
        to the audio's gain. */
    struct StreamLevel
    {
        /** The frame level at levelQuantile among all frames. */
        double typical = 0.0;
        /** The level of the loudest frame. */
        double loudest = 0.0;
    };

    /** The level of each of numFrames frames. */
    static std::vector<double> frameLevelsOf (const FrameAt& frameAt, std::size_t numFrames);

    /** The level of a stream whose frames have these levels; zeros without frames. */
    static StreamLevel levelOf (std::vector<double> frameLevels);

    /** The level of a stream of numFrames frames; zeros without frames. */
    static StreamLevel levelOf (const FrameAt& frameAt, std::size_t numFrames);

    /** The gain that brings a stream of this level to referenceLevel. */
    static double gainToReference (const StreamLevel& level);

    /** Writes frames [first, first + count) of the stream at gain into
        destination, frame after frame; reads the earlier frames that their
        changes are taken from. */
    static void write (const FrameAt& frameAt, std::size_t first, std::size_t count, double gain, float* destination);
};
} // namespace tarvo
