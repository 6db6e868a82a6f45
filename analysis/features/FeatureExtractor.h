#pragma once

#include "analysis/features/FilterbankRow.h"

#include "Algorithms/AudioBlock.h"
#include "Algorithms/CircularBuffer.h"
#include "Algorithms/ComplexAudioBlock.h"
#include "Algorithms/Fft.h"
#include "Algorithms/Hopping.h"
#include "Algorithms/Resampler.h"
#include "Algorithms/Vector.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace tarvo
{
/** The stream the feature extractor is prepared for. */
struct FeatureExtractorParameters
{
    /** Input sample rate in Hz. */
    float sampleRate = 44100.0f;
    /** Largest block (samples per channel) that process is given. */
    std::int64_t maxBlockSize = 4096;
};

//==============================================================================
/**
    The front end of the analysis: turns audio blocks of any channel count and
    sample rate into frames of 320 features per 10 ms, appended to a feature
    buffer that the caller owns.

    The audio is mixed to mono, resampled to 44100 Hz, queued, and cut into hops
    of 441 samples over a 4096-sample block. For every hop, three magnitude
    spectra (1024, 2048 and 4096 points, centred on sample 2048 of the block)
    are summed into 22, 46 and 92 filterbank bands and compressed to
    log10 (1 + band); each group is followed by the positive part of its change
    from 1, 1 and 2 frames earlier. Frame n stands for the time n x 10 ms.

    One thread at a time.
*/
class FeatureExtractor
{
public:
    /** Reads the filterbank; throws when its document is malformed. */
    FeatureExtractor();

    /** Sizes every buffer and block for the stream. */
    void prepare (const FeatureExtractorParameters& parameters);

    /** Appends the frames that this block completes. If it throws, the buffer
        keeps only the frames completed before the failure. */
    void process (AudioBlockView<const float> block, std::vector<float>& featureBuffer);

    /** Appends the frames of the stream's end, extended by zeros so that the
        last real samples reach the centre of the analysis block. A flush that
        is not final leaves the extractor as it was, so the stream can go on. */
    void flush (std::vector<float>& featureBuffer, bool isFinal);

    /** The number of complete frames in featureBuffer, and the values per frame. */
    std::pair<std::int64_t, std::int64_t> getFrameCount (const std::vector<float>& featureBuffer) const;

    /** Starts a new stream on the prepared settings. */
    void reset();

    /** Frame length in samples at the analysis rate. */
    static constexpr std::size_t hopSize = 441;
    /** Samples the spectra are taken from. */
    static constexpr std::size_t blockSize = 4096;
    /** The rate the features are computed at. */
    static constexpr float analysisSampleRate = 44100.0f;

    /** One of the three spectra a frame is made from. */
    struct Resolution
    {
        std::size_t fftSize;
        std::size_t numBands;
        std::size_t lag; // frames between a band and the earlier value its change is taken from
    };

    /** The spectra in the order a frame holds them: each one's bands, then their changes. */
    static constexpr std::array<Resolution, 3> resolutions { { { 1024, 22, 1 }, { 2048, 46, 1 }, { 4096, 92, 2 } } };

    /** Values per frame: the bands and changes of every spectrum. */
    static constexpr std::size_t valuesPerFrame = 2 * (resolutions[0].numBands + resolutions[1].numBands + resolutions[2].numBands);

    /** Compresses band sums to the features' bands, log10 (1 + band), in place. */
    static void compressBands (VectorView<float> bands);

    /** Undoes compressBands, in place, to within the rounding of float arithmetic; never
        below 0, so a band of 0 stays 0. */
    static void expandBands (VectorView<float> bands);

    /** How much the sound rises at a frame (valuesPerFrame values): the sum of the
        band changes of all three spectra, which are positive where a sound begins. */
    static float onsetStrengthOf (const float* frame);

private:
    void loadFilterbank();
    void appendFrame (std::vector<float>& featureBuffer);
    void appendBands (std::size_t resolution, std::vector<float>& featureBuffer);
    void appendDifferences (std::size_t resolution, std::vector<float>& featureBuffer);
    void pushEndOfStream (std::vector<float>& featureBuffer);

    FeatureExtractorParameters parameters;
    bool started = false;
    Vector<float> monoBuffer;
    Resampler resampler;
    bool flushing = false;
    Vector<float> resampledBuffer;
    CircularBuffer fifo;
    int skipCounter = 0;
    Vector<float> hopBuffer;
    Hopping hopping;
    Vector<float> frameBlock;
    std::array<Fft, 3> ffts;
    ComplexAudioBlock<float> spectrum;
    Vector<float> magnitudes;
    std::array<std::vector<FilterbankRow>, 3> filterbank;
};
} // namespace tarvo
