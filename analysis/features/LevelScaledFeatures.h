#pragma once

#include <cstddef>
#include <functional>

namespace tarvo
{
/** The features of a stream as they would be had its audio been multiplied by a
    gain, made from the features alone.

    A band is log10 (1 + b) of a weighted sum b of spectral magnitudes, and b
    grows in proportion to the audio's gain: at gain g the band is
    log10 (1 + g b). The bands are undone and scaled in double precision, and
    each change is taken again from the scaled bands, as the feature extractor
    takes it. A band below about 1e-7 has rounded to 0 and stays 0.

    The analysis uses it to hear a quiet stream at a reference level (see
    AnalysisCore::decode).
*/
struct LevelScaledFeatures
{
    /** The frame with the given index, FeatureExtractor::valuesPerFrame values. */
    using FrameAt = std::function<const float* (std::size_t frame)>;

    /** The level of a stream of numFrames frames: the bands of its 2048-point
        spectrum undone from their logarithm and summed, in its loudest frame; 0
        without frames. It grows in proportion to the audio's gain, as the peak
        of the audio does. */
    static double levelOf (const FrameAt& frameAt, std::size_t numFrames);

    /** Writes frames [first, first + count) of the stream at gain into
        destination, frame after frame; reads the earlier frames that their
        changes are taken from. */
    static void write (const FrameAt& frameAt, std::size_t first, std::size_t count, double gain, float* destination);
};
} // namespace tarvo
