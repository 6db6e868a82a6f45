/*
 * Turns audio blocks into feature frames in several stages. process mixes each block to mono,
 * resamples it to 44100 Hz when the input rate differs, and queues it. Each whole hop of 441
 * samples is then taken from the queue and slid into a 4096-sample block, and every hop after the
 * first skippedHops appends one frame. A frame is built per resolution: Hann-windowed FFT
 * magnitudes, filterbank dot products, log compression, then the rise from lag frames earlier. The
 * constructor loads the filterbank; prepare must run before process. flush feeds zeros, and a
 * provisional flush saves the queue, block and start-up state around them and puts them back.
 */
#include "analysis/features/FeatureExtractor.h"

#include "analysis/features/FilterbankDocument.h"

#include "Algorithms/Check.h"
#include "Algorithms/Downmixer.h"
#include "Algorithms/VectorOperations.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

namespace tarvo
{
namespace
{
constexpr const auto& resolutions = FeatureExtractor::resolutions;
constexpr auto valuesPerFrame = FeatureExtractor::valuesPerFrame;

constexpr std::size_t fifoLatency = 157;   // with the skipped hops, centres frame 0 on input sample 0
constexpr int skippedHops = 4;
// Half of blockSize: the zeros that carry the last real sample from the end of the analysis block
// to its centre.
constexpr std::size_t flushExtension = 2048;
constexpr int resamplerInterpolatorLength = 3;
// A natural logarithm times log10 (e) is a log10; expandBands undoes it with ln 10 and exp.
constexpr float log10OfE = 0.4342945f;
constexpr float ln10 = 2.3025851f;
// 2049 bins, those of the largest FFT; one spectrum and one magnitude buffer serve all three
// resolutions, each using only its first fftSize / 2 + 1 bins.
constexpr std::size_t maxBins = FeatureExtractor::blockSize / 2 + 1;

/** A Hann window whose zero end points lie just outside the n values. */
void makeHannWindow (VectorView<float> window)
{
    // Dividing i + 1 by n + 1 puts the zeros at positions -1 and n, so no kept value is 0; for n =
    // 3 the values are 0.5, 1 and 0.5.
    const float n = static_cast<float> (window.size());
    for (std::size_t i = 0; i < window.size(); ++i)
        window[i] = (1.0f - std::cos (static_cast<float> (i + 1) * 6.2831855f / (n + 1.0f))) * 0.5f;
}

} // namespace

FeatureExtractor::FeatureExtractor()
{
    spectrum.resize (1, maxBins);
    magnitudes.resize (maxBins);
    loadFilterbank();
}

void FeatureExtractor::loadFilterbank()
{
    // Groups are keyed "0" to "2" and bands by their decimal index; a missing key reads as null
    // through the non-const operator[], which gives a band with no bins and so the "no bins"
    // error.
    auto document = nlohmann::json::parse (filterbankJson, filterbankJson + filterbankJsonLength);

    for (std::size_t r = 0; r < resolutions.size(); ++r)
    {
        auto& group = document[std::to_string (r)];
        // For the 1024-point FFT lastBin is 512: a band starting at bin 500 may have 13 weights,
        // while 14 would end on bin 513 and throw.
        const auto lastBin = static_cast<std::int64_t> (resolutions[r].fftSize / 2);
        // Cleared first so that loading again replaces the rows instead of adding to them.
        filterbank[r].clear();
        for (std::size_t band = 0; band < resolutions[r].numBands; ++band)
        {
            FilterbankRow row (group[std::to_string (band)]);
            // The band is a dot product over its bins: it must stay inside the spectrum.
            if (row.firstBin + static_cast<std::int64_t> (row.weights.size()) - 1 > lastBin)
                throw std::runtime_error ("Filterbank band " + std::to_string (band) + " of group " + std::to_string (r)
                                          + " reaches past bin " + std::to_string (lastBin));
            filterbank[r].push_back (std::move (row));
        }
    }
}

void FeatureExtractor::prepare (const FeatureExtractorParameters& newParameters)
{
    parameters = newParameters;
    monoBuffer.resize (static_cast<std::size_t> (parameters.maxBlockSize));

    std::size_t queuedBlockSize = monoBuffer.size();
    // The resampler is set up only when the rates differ; then the queue takes its output, whose
    // largest size replaces the input block size.
    if (parameters.sampleRate != analysisSampleRate)
    {
        ResamplerParameters resampling;
        resampling.numChannels = 1;
        resampling.inputSampleRate = parameters.sampleRate;
        resampling.outputSampleRate = analysisSampleRate;
        resampling.useFixedInputBlockSize = true;
        resampling.maxFixedBlockSize = monoBuffer.size();
        resampling.interpolatorLength = resamplerInterpolatorLength;
        resampler.prepare (resampling);
        resampledBuffer.resize (resampler.getMaxOutputBlockSize());
        queuedBlockSize = resampledBuffer.size();
    }

    // process pops until fewer than hopSize samples remain, so one more block of queuedBlockSize
    // always fits.
    fifo.prepare (1, queuedBlockSize + hopSize);
    // 157 = 5 × 441 − 2048: when the fifth hop, the first one kept, arrives, 2205 samples have
    // been queued and the centre of the block lies 157 samples into them.
    fifo.reset (fifoLatency);

    hopping.prepare ({ blockSize, hopSize, 1 });
    hopBuffer.resize (hopSize);
    frameBlock.resize (blockSize);

    for (std::size_t r = 0; r < resolutions.size(); ++r)
    {
        FftParameters fftParameters;
        fftParameters.blockSize = resolutions[r].fftSize;
        fftParameters.analysisWindow = &makeHannWindow;
        fftParameters.zeroPadFactor = 1;
        ffts[r].prepare (fftParameters);
    }
}

void FeatureExtractor::process (AudioBlockView<const float> block, std::vector<float>& featureBuffer)
{
    const std::size_t numSamples = block.getNumSamples();
    TRV_PROCESS_CHECK (numSamples <= monoBuffer.size());

    VectorView<float> mono (monoBuffer.data, numSamples);
    Downmixer::process (block, mono);

    VectorView<const float> queued = mono;
    if (parameters.sampleRate != analysisSampleRate)
    {
        resampler.setFixedBlockSize (numSamples);
        VectorView<float> resampled (resampledBuffer.data, resampler.getOutputBlockSize());
        // A provisional flush must not move the resampler: the stream continues after it.
        if (flushing)
            clear (resampled);
        else
            resampler.process (AudioBlockView<const float> (mono.data, numSamples),
                               AudioBlockView<float> (resampled.data, resampled.size()));
        queued = resampled;
    }

    fifo.push (queued);

    // Set again only by reset; the first skippedHops hops after it only fill the analysis block.
    if (! started)
    {
        started = true;
        skipCounter = skippedHops;
    }

    while (fifo.getNumAvailable() >= hopSize)
    {
        fifo.pop (hopBuffer);
        hopping.process (AudioBlockView<const float> (hopBuffer.data, hopSize),
                         AudioBlockView<float> (frameBlock.data, blockSize));

        // A skipped hop has still gone through hopping, so the block keeps filling while no frame
        // is written.
        if (skipCounter >= 1)
        {
            --skipCounter;
            continue;
        }

        // Samples short of a whole hop stay queued for the next call.
        appendFrame (featureBuffer);
    }
}

void FeatureExtractor::appendFrame (std::vector<float>& featureBuffer)
{
    const std::size_t frameStart = featureBuffer.size();
    try
    {
        for (std::size_t r = 0; r < resolutions.size(); ++r)
        {
            // Bands then changes for each resolution in turn gives the frame layout 22, 22, 46,
            // 46, 92, 92: 320 values.
            appendBands (r, featureBuffer);
            appendDifferences (r, featureBuffer);
        }
    }
    catch (...)
    {
        // Later frames are read 320 values at a time: a partial one would shift them all.
        featureBuffer.resize (frameStart);
        throw;
    }
}

void FeatureExtractor::appendBands (std::size_t r, std::vector<float>& featureBuffer)
{
    const std::size_t fftSize = resolutions[r].fftSize;
    const std::size_t numBins = fftSize / 2 + 1;

    // The FFT reads fftSize samples centred on sample 2048: for 1024 points, samples 1536 to 2559.
    const AudioBlockView<const float> centred (frameBlock.data + (blockSize / 2 - fftSize / 2), fftSize);
    const ComplexAudioBlockView<float> bins (spectrum.channelPointers.data, 1, numBins, spectrum.capacity);
    ffts[r].process (centred, bins);
    magnitude (bins.getChannel (0), VectorView<float> (magnitudes.data, numBins));

    const std::size_t bandsStart = featureBuffer.size();
    for (const auto& row : filterbank[r])
        featureBuffer.push_back (dotProduct (row.weights, VectorView<const float> (magnitudes.data + row.firstBin, row.weights.size())));

    compressBands (VectorView<float> (featureBuffer.data() + bandsStart, resolutions[r].numBands));
}

void FeatureExtractor::compressBands (VectorView<float> bands)
{
    // A band sum of 9 becomes 10, its natural log 2.3026, and times log10 (e) it gives 1.
    add (bands, 1.0f);
    logWithFloor (bands, 0.0f, 0.0f);
    multiply (bands, log10OfE);
}

void FeatureExtractor::expandBands (VectorView<float> bands)
{
    // The inverse of the example above: 1 becomes 2.3026, its exponential 10, minus 1 gives 9.
    multiply (bands, ln10);
    exp (bands);
    add (bands, -1.0f);
    // A band is a sum of magnitudes: where the exponential rounds below 1 (as at 0) it is 0.
    thresholdBelow (bands, 0.0f, 0.0f);
}

void FeatureExtractor::appendDifferences (std::size_t r, std::vector<float>& featureBuffer)
{
    const std::size_t numBands = resolutions[r].numBands;
    const std::size_t lag = resolutions[r].lag;
    // The buffer holds the earlier complete frames plus fewer than 320 values of the current one,
    // so the quotient is the current frame's index.
    const auto framesBefore = featureBuffer.size() / valuesPerFrame;

    // No earlier frame at that lag exists: frame 0 for a lag of 1, frames 0 and 1 for a lag of 2.
    // The changes are zeros.
    if (framesBefore < lag)
    {
        featureBuffer.insert (featureBuffer.end(), numBands, 0.0f);
        return;
    }

    const std::size_t bandsStart = featureBuffer.size() - numBands;
    featureBuffer.insert (featureBuffer.end(), featureBuffer.begin() + static_cast<std::ptrdiff_t> (bandsStart),
                          featureBuffer.begin() + static_cast<std::ptrdiff_t> (featureBuffer.size()));
    const VectorView<float> change (featureBuffer.data() + featureBuffer.size() - numBands, numBands);
    const VectorView<const float> earlier (
        featureBuffer.data() + featureBuffer.size() - (lag * valuesPerFrame + 2 * numBands), numBands);
    subtract (change, earlier);
    // Only rises are kept; a falling band gives 0.
    thresholdBelow (change, 0.0f, 0.0f);
}

float FeatureExtractor::onsetStrengthOf (const float* frame)
{
    float strength = 0.0f;
    std::size_t start = 0;
    for (const auto& resolution : resolutions)
    {
        // Each spectrum's changes follow its bands, so they start at 22, 90 and 228.
        const float* changes = frame + start + resolution.numBands;
        strength = std::accumulate (changes, changes + resolution.numBands, strength);
        start += 2 * resolution.numBands;
    }
    return strength;
}

void FeatureExtractor::flush (std::vector<float>& featureBuffer, bool isFinal)
{
    if (isFinal)
    {
        // Nothing is restored here: the stream ends, and reset starts a new one.
        pushEndOfStream (featureBuffer);
        return;
    }

    // A provisional flush runs zeros through the front end and then puts the
    // queue, the analysis block and the start-up state back, whatever happens,
    // so that the stream continues as if there had been no flush.
    const CircularBuffer savedFifo = fifo;
    const Hopping savedHopping = hopping;
    const bool savedStarted = started;
    const int savedSkipCounter = skipCounter;
    const auto restore = [&]
    {
        fifo = savedFifo;
        hopping = savedHopping;
        started = savedStarted;
        skipCounter = savedSkipCounter;
        flushing = false;
    };

    // With flushing set, process never calls the resampler, which is why its state needs no
    // saving.
    flushing = true;
    try
    {
        pushEndOfStream (featureBuffer);
    }
    catch (...)
    {
        restore();
        throw;
    }
    // Restored after success as well, since the zeros have moved the queue and block forward.
    restore();
}

void FeatureExtractor::pushEndOfStream (std::vector<float>& featureBuffer)
{
    // Enough input-rate zeros to carry the queued samples and 2048 more through the resampler.
    const auto pending = static_cast<float> (fifo.getNumAvailable());
    // Counted at the input rate: at 48000 Hz with 300 samples queued, (300 + 2048) × 48000 / 44100
    // rounds to 2556.
    auto count = static_cast<std::int64_t> (std::roundf ((pending + static_cast<float> (flushExtension))
                                                         * (parameters.sampleRate / analysisSampleRate)));

    // No block is longer than maxBlockSize, so process's size limit holds for every call.
    Vector<float> zeros (static_cast<std::size_t> (std::min (count, parameters.maxBlockSize)));
    clear (zeros);
    // With 9000 zeros and blocks of 4096, process sees 4096, 4096, then 808.
    while (count > parameters.maxBlockSize)
    {
        process (AudioBlockView<const float> (zeros.data, zeros.size()), featureBuffer);
        count -= parameters.maxBlockSize;
    }
    process (AudioBlockView<const float> (zeros.data, static_cast<std::size_t> (count)), featureBuffer);
}

std::pair<std::int64_t, std::int64_t> FeatureExtractor::getFrameCount (const std::vector<float>& featureBuffer) const
{
    constexpr auto perFrame = static_cast<std::int64_t> (valuesPerFrame);
    // A partial frame is not counted: 650 values give 2 frames.
    return { static_cast<std::int64_t> (featureBuffer.size()) / perFrame, perFrame };
}

void FeatureExtractor::reset()
{
    resampler.reset();
    fifo.reset (fifoLatency);
    // started false makes the next process set skipCounter again.
    started = false;
    flushing = false;
    hopping.reset();
}
} // namespace tarvo
