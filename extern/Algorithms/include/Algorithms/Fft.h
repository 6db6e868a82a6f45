#pragma once

#include "Algorithms/AudioBlock.h"
#include "Algorithms/ComplexAudioBlock.h"
#include "Algorithms/Vector.h"

#include <cstddef>
#include <functional>
#include <memory>

namespace tarvo
{
/** How an Fft block is prepared. */
struct FftParameters
{
    /** Input samples per channel and block: a positive multiple of 32 and a power of two. */
    std::size_t blockSize = 0;
    /** Fills a window of blockSize values. */
    std::function<void (VectorView<float>)> analysisWindow;
    /** The FFT size is N = blockSize x zeroPadFactor; a power of two. */
    std::size_t zeroPadFactor = 1;
    /** 0: none; 1: the window is scaled by 2 / (its sum); 2: by 2 / sqrt (N x the sum of
        its squares); any other value: none. */
    int windowNormalisation = 0;
};

//==============================================================================
/**
    Turns blocks of real samples into complex spectra, one per channel.

    Each channel's block is multiplied by the analysis window, zero-padded to N
    and transformed by a real FFT object of the running processor level; the
    output holds the N/2 + 1 bins X[k] = sum of w[n] x[n] e^(-2 pi i k n / N),
    unscaled, as interleaved (real, imaginary) pairs. The imaginary parts of
    bin 0 and bin N/2 are exactly 0.

    Precondition failures throw std::runtime_error ("Cannot prepare, condition
    violated: ..." or "Cannot process, ..."). One thread at a time: the block's
    buffers are shared by all channels and calls.
*/
class Fft
{
public:
    Fft();
    ~Fft();
    Fft (Fft&&) noexcept;
    Fft& operator= (Fft&&) noexcept;

    /** Builds the transform and window for these parameters and replaces the
        previous ones. If it throws, the block keeps its previous transform. */
    void prepare (const FftParameters& parameters);

    /** Transforms every channel of inputSamples (blockSize samples from its
        startSample) into the same channel of outputSpectrum, which must have
        getNumFftBins() bins, written from its start. */
    void process (AudioBlockView<const float> inputSamples, ComplexAudioBlockView<float> outputSpectrum);

    /** N/2 + 1 for the prepared N; 0 before prepare. */
    std::size_t getNumFftBins() const;

private:
    struct FftImpl;
    std::unique_ptr<FftImpl> pimpl;
};
} // namespace tarvo

/** Turns a packed spectrum of N = 2 numBins - 2 floats [X0, X(N/2), Re X1, Im X1, ...]
    into numBins interleaved complex values (X0, 0), (Re X1, Im X1), ..., (X(N/2), 0).
    dst must hold N + 2 floats and dstImag be dst + 1; dst may be packed. */
void trvfPackedToInterleaved (float* dst, float* dstImag, const float* packed, int numBins);
