/*
 * Tests a real-input FFT. It is prepared with a block size, a window callback, a zero-pad factor
 * and a normalisation mode. It then turns each channel's windowed, zero-padded block into
 * blockSize × zeroPadFactor / 2 + 1 interleaved complex bins. prepare checks its parameters and
 * keeps the previous transform when it fails, and process checks channel counts, block length and
 * bin count against the prepared values. Spectra are compared with exact known values and with a
 * reference DFT, and the helper that moves the Nyquist value out of packed form is tested on its
 * own.
 */
#include "Algorithms/AudioBlock.h"
#include "Algorithms/ComplexAudioBlock.h"
#include "Algorithms/Fft.h"

#include "support/ErrorText.h"
#include "support/ReferenceDft.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tarvo;

namespace
{
void fillRectangular (VectorView<float> window)
{
    for (auto& value : window)
        value = 1.0f;
}

// The feature front end's window: zeros just outside the block.
void fillHann (VectorView<float> window)
{
    const auto n = window.size();
    for (std::size_t i = 0; i < n; ++i)
        window[i] = (1.0f - std::cos (static_cast<float> (i + 1) * 6.2831855f / static_cast<float> (n + 1))) * 0.5f;
}

// The defaults are no zero padding, a rectangular window and mode 0, which the normalisation test
// shows leaves the window unscaled.
FftParameters parametersFor (std::size_t blockSize, std::size_t zeroPadFactor = 1,
                             std::function<void (VectorView<float>)> window = fillRectangular, int normalisation = 0)
{
    return { blockSize, std::move (window), zeroPadFactor, normalisation };
}

/** One channel of input and one of output, sized for the block and its bins. */
struct MonoSignal
{
    // Every bin is 2 floats and starts at 99, so any bin that process leaves unwritten shows up in
    // a comparison.
    MonoSignal (std::size_t numSamples, std::size_t numBins) : samples (numSamples, 0.0f), bins (2 * numBins, 99.0f)
    {
        // The pointers are members so the views from input and output can point at them. They
        // refer to the vectors' buffers, so the vectors must not be reallocated afterwards.
        samplePointer = samples.data();
        binPointer = bins.data();
    }

    AudioBlockView<const float> input() const { return { &samplePointer, 1, samples.size() }; }
    // One channel whose bin count and capacity both equal the number of complex bins.
    ComplexAudioBlockView<float> output() { return { &binPointer, 1, bins.size() / 2, bins.size() / 2 }; }

    std::vector<float> samples;
    std::vector<float> bins;
    const float* samplePointer;
    float* binPointer;
};

} // namespace

//==============================================================================
TEST (Fft, ViolatedConditionsNameTheirTextAndLine)
{
    struct Case
    {
        const char* why;
        std::function<void()> action;
        const char* prefix;
        const char* condition;
        int line;
    };

    // Each action builds its own Fft, so a throw leaves no state shared between cases.
    const auto prepare = [] (FftParameters parameters) { return [parameters] { Fft().prepare (parameters); }; };
    const auto processWith = [] (std::size_t channels, std::size_t samples, std::size_t bins)
    {
        // Prepares a 64-sample Fft, which expects 33 bins, then feeds it the given counts. The
        // output view always has 1 channel, and all channel pointers share one buffer because only
        // the shape checks matter.
        return [=]
        {
            Fft fft;
            fft.prepare (parametersFor (64));
            std::vector<float> input (channels * samples);
            std::vector<float> output (2 * channels * bins);
            std::vector<const float*> inputPointers (channels, input.data());
            std::vector<float*> outputPointers (channels, output.data());
            fft.process ({ inputPointers.data(), channels, samples }, { outputPointers.data(), 1, bins, bins });
        };
    };
    const char* sizeCondition = "parameters.blockSize > 0 && parameters.blockSize % 32 == 0";
    const char* createCondition = "fftCreateInstanceError == 0";
    const char* prepareText = "Cannot prepare";
    const char* processText = "Cannot process";

    // Cases that pass the parameter checks but fail to create the transform report the same
    // condition: a size that is not a power of two, a zero-pad factor of 3, or a size too large.
    const Case cases[] = {
        { "block size 48 is not a multiple of 32", prepare (parametersFor (48)), prepareText, sizeCondition, 15 },
        { "block size 0", prepare (parametersFor (0)), prepareText, sizeCondition, 15 },
        { "no window callback", prepare (parametersFor (64, 1, nullptr)), prepareText, "parameters.analysisWindow != nullptr", 16 },
        { "zero-pad factor 0", prepare (parametersFor (64, 0)), prepareText, "parameters.zeroPadFactor > 0", 17 },
        { "block size 96 is not a power of two", prepare (parametersFor (96)), prepareText, createCondition, 24 },
        { "zero-pad factor 3", prepare (parametersFor (64, 3)), prepareText, createCondition, 24 },
        { "block size 2^31 does not fit an int", prepare (parametersFor (std::size_t { 1 } << 31)), prepareText, createCondition, 24 },
        { "N = 2^40", prepare (parametersFor (std::size_t { 1 } << 20, std::size_t { 1 } << 20)), prepareText, createCondition, 24 },
        { "two input channels, one output channel", processWith (2, 64, 33), processText,
          "inputSamples.getNumChannels() == outputSpectrum.getNumChannels()", 53 },
        { "63 samples for a block of 64", processWith (1, 63, 33), processText, "inputSamples.getNumSamples() == blockSize", 54 },
        { "blockSize / 2 bins", processWith (1, 64, 32), processText, "outputSpectrum.getNumBins() == getNumFftBins()", 55 },
        { "process before prepare", [] { MonoSignal signal (64, 33); Fft().process (signal.input(), signal.output()); },
          processText, "pimpl != nullptr", 109 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        const std::string text = testsupport::messageOf (c.action);
        EXPECT_TRUE (testsupport::matches (text, { c.prefix, c.condition, "extern/Algorithms/src/Fft.cpp", c.line })) << text;
    }
}

TEST (Fft, NumberOfBins)
{
    Fft fft;
    // There are no bins before prepare. 1024 gives 1024 / 2 + 1 = 513 bins, and padding by 2 gives
    // 2048 / 2 + 1 = 1025.
    EXPECT_EQ (fft.getNumFftBins(), 0u);
    fft.prepare (parametersFor (1024));
    EXPECT_EQ (fft.getNumFftBins(), 513u);
    fft.prepare (parametersFor (1024, 2));
    EXPECT_EQ (fft.getNumFftBins(), 1025u) << "zero padding by 2 gives blockSize + 1 bins";
}

//==============================================================================
TEST (Fft, UnitSineOnABinHasMagnitudeOneWithSumNormalisation)
{
    constexpr std::size_t n = 1024;
    for (int bin : { 1, 10, 100, 511 })
    {
        SCOPED_TRACE (bin);
        Fft fft;
        fft.prepare (parametersFor (n, 1, fillRectangular, 1));
        MonoSignal signal (n, n / 2 + 1);
        // The frequency bin / n puts exactly bin periods in the block, so a rectangular window
        // spreads no energy into other bins.
        const auto wave = testsupport::sine (n, static_cast<double> (bin) / n);
        std::copy (wave.begin(), wave.end(), signal.samples.begin()); // the signal keeps pointing at its buffer

        fft.process (signal.input(), signal.output());

        for (std::size_t k = 0; k <= n / 2; ++k)
        {
            // Bin k's real and imaginary parts sit at floats 2k and 2k + 1.
            const double magnitude = std::hypot (signal.bins[2 * k], signal.bins[2 * k + 1]);
            EXPECT_NEAR (magnitude, k == static_cast<std::size_t> (bin) ? 1.0 : 0.0, 1.0e-5) << "bin " << k;
        }
    }
}

TEST (Fft, WindowNormalisationScalesTheWindow)
{
    // A rectangular window of 32 values, N = 64: an impulse at sample 0 puts the
    // scaled window value w[0] into every bin.
    struct Case
    {
        int normalisation;
        float expected;
    };
    // With a window sum of 32 and N = 64, mode 1 gives 2 / 32 = 0.0625 and mode 2 gives 2 / √2048.
    // Mode 5 acts like mode 0.
    const Case cases[] = {
        { 0, 1.0f },
        { 1, 2.0f / 32.0f },
        { 2, 2.0f / std::sqrt (64.0f * 32.0f) },
        { 5, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.normalisation);
        Fft fft;
        // Block 32 padded by 2 gives N = 64 and 33 bins. An impulse has a flat spectrum, so every
        // bin is the scaled w[0] with a zero imaginary part.
        fft.prepare (parametersFor (32, 2, fillRectangular, c.normalisation));
        MonoSignal signal (32, 33);
        signal.samples[0] = 1.0f;
        fft.process (signal.input(), signal.output());

        for (std::size_t k = 0; k < 33; ++k)
        {
            EXPECT_FLOAT_EQ (signal.bins[2 * k], c.expected) << "bin " << k;
            EXPECT_EQ (signal.bins[2 * k + 1], 0.0f) << "bin " << k;
        }
    }
}

TEST (Fft, EveryChannelGetsTheSpectrumOfItsWindowedZeroPaddedBlock)
{
    constexpr std::size_t blockSize = 256;
    constexpr std::size_t zeroPadFactor = 2;
    constexpr std::size_t n = blockSize * zeroPadFactor;
    constexpr std::size_t numBins = n / 2 + 1;
    // The input starts at sample 3 and the output at bin 2, so process must honour both offsets.
    constexpr std::size_t firstSample = 3;
    constexpr std::size_t firstBin = 2;

    AudioBlock<float> input (2, firstSample + blockSize);
    for (std::size_t c = 0; c < 2; ++c)
        for (std::size_t i = 0; i < firstSample + blockSize; ++i)
            input.getChannel (c)[i] = std::sin (0.37f * static_cast<float> (i) * static_cast<float> (c + 1)) + 0.25f;

    std::vector<float> window (blockSize);
    fillHann ({ window.data(), blockSize });

    // Output storage with room before the bins in use; every float starts dirty.
    std::vector<std::vector<float>> storage (2, std::vector<float> (2 * (firstBin + numBins), 99.0f));
    float* outputPointers[] = { storage[0].data(), storage[1].data() };

    Fft fft;
    fft.prepare (parametersFor (blockSize, zeroPadFactor, fillHann));
    // The input view is 2 channels of blockSize samples from sample 3. The output view is numBins
    // bins per channel, in a capacity of firstBin + numBins, starting at firstBin.
    fft.process ({ input.channels.data, 2, blockSize, firstSample },
                 { outputPointers, 2, numBins, firstBin + numBins, firstBin });

    for (std::size_t c = 0; c < 2; ++c)
    {
        SCOPED_TRACE (c);
        const float* bins = storage[c].data() + 2 * firstBin;
        std::vector<double> windowed (blockSize);
        for (std::size_t i = 0; i < blockSize; ++i)
            windowed[i] = static_cast<double> (window[i]) * input.getChannel (c)[firstSample + i];

        std::vector<double> expected;
        for (const auto& bin : testsupport::dftBins (windowed, n))
            expected.insert (expected.end(), { bin.real(), bin.imag() });
        // The whole channel must stay within a relative RMS error of 2e-6 of the reference.
        EXPECT_LT (testsupport::relativeRmsError (std::vector<float> (bins, bins + 2 * numBins), expected), 2.0e-6);
        EXPECT_EQ (bins[1], 0.0f) << "bin 0 is real";
        EXPECT_EQ (bins[2 * numBins - 1], 0.0f) << "the Nyquist bin is real";
        // storage[c][0] lies in the skipped bins before firstBin.
        EXPECT_EQ (storage[c][0], 99.0f) << "nothing is written before start";
    }
}

TEST (Fft, FailedPrepareKeepsThePreviousTransform)
{
    Fft fft;
    fft.prepare (parametersFor (64, 1, fillHann));
    MonoSignal signal (64, 33);
    for (std::size_t i = 0; i < 64; ++i)
        signal.samples[i] = static_cast<float> (i % 7);
    fft.process (signal.input(), signal.output());
    // Kept so the process after the two refused prepares can be compared with these bins exactly.
    const auto before = signal.bins;

    const auto throwingWindow = [] (VectorView<float>) { throw std::runtime_error ("window failed"); };
    // A zero-pad factor of 3 fails while creating the transform, and the throwing window fails
    // while filling. Both throw runtime_error, and the Fft keeps its 64-sample, 33-bin state and
    // its Hann window.
    EXPECT_THROW (fft.prepare (parametersFor (64, 3)), std::runtime_error);
    EXPECT_THROW (fft.prepare (parametersFor (128, 1, throwingWindow)), std::runtime_error);

    EXPECT_EQ (fft.getNumFftBins(), 33u);
    fft.process (signal.input(), signal.output());
    EXPECT_EQ (signal.bins, before);
}

TEST (Fft, PackedToInterleavedMovesTheNyquistValueToTheLastBin)
{
    // Packed form holds bin 0's real value and the Nyquist real value in the first two floats,
    // then bins 1 to 3 as pairs. Interleaved form gives bins 0 and 4 zero imaginary parts.
    const std::vector<float> packed { 10, 20, 1, 2, 3, 4, 5, 6 };
    const std::vector<float> expected { 10, 0, 1, 2, 3, 4, 5, 6, 20, 0 };

    std::vector<float> interleaved (10, 99.0f);
    trvfPackedToInterleaved (interleaved.data(), interleaved.data() + 1, packed.data(), 5);
    EXPECT_EQ (interleaved, expected);

    std::vector<float> inPlace (packed);
    // In place, the source is the destination's start, grown to 10 floats so the moved Nyquist
    // pair fits.
    inPlace.resize (10, 99.0f);
    trvfPackedToInterleaved (inPlace.data(), inPlace.data() + 1, inPlace.data(), 5);
    EXPECT_EQ (inPlace, expected);
}
