#include "Algorithms/Fft.h"
#include "FftImpl.h"

#include "Algorithms/Check.h"
#include "Algorithms/VectorOperations.h"

#include <climits>
#include <cmath>
#include <cstring>

namespace tarvo
{
Fft::FftImpl::FftImpl (const FftParameters& parameters)
{
    TRV_PREPARE_CHECK (parameters.blockSize > 0 && parameters.blockSize % 32 == 0);
    TRV_PREPARE_CHECK (parameters.analysisWindow != nullptr);
    TRV_PREPARE_CHECK (parameters.zeroPadFactor > 0);

    // Sizes beyond an int are refused like any other size the create refuses.
    CtrvfFFT_If* created = nullptr;
    int fftCreateInstanceError = trvfFftInvalidArgument;
    if (parameters.blockSize <= INT_MAX && parameters.zeroPadFactor <= INT_MAX)
        fftCreateInstanceError = trvfCreateFft (&created, (int) parameters.blockSize, (int) parameters.zeroPadFactor, fftWindowCustom);
    TRV_PREPARE_CHECK (fftCreateInstanceError == 0);
    fft = std::unique_ptr<CtrvfFFT_If, FftTransformDeleter> (created, FftTransformDeleter { trvfDestroyFft });

    // N is only known to be sane once the create has accepted it.
    blockSize = parameters.blockSize;
    fftBuffer.resize (static_cast<std::size_t> (fft->fftSize));
    setScaledWindow (parameters);
}

void Fft::FftImpl::setScaledWindow (const FftParameters& parameters)
{
    Vector<float> window (blockSize);
    parameters.analysisWindow (VectorView<float> (window.data, window.size()));
    // Single precision throughout; rms^2 x blockSize is the sum of squares.
    float normalisation = 1.0f;
    if (parameters.windowNormalisation == 1)
        normalisation = 2.0f / sum (window);
    else if (parameters.windowNormalisation == 2)
    {
        const float rootMeanSquare = rms (window);
        const float sumOfSquares = rootMeanSquare * rootMeanSquare * static_cast<float> (blockSize);
        normalisation = 2.0f / std::sqrt (static_cast<float> (fft->fftSize) * sumOfSquares);
    }
    multiply (window, normalisation);
    fft->setWindow (window.data);
}

void Fft::FftImpl::process (AudioBlockView<const float> inputSamples, ComplexAudioBlockView<float> outputSpectrum)
{
    TRV_PROCESS_CHECK (inputSamples.getNumChannels() == outputSpectrum.getNumChannels());
    TRV_PROCESS_CHECK (inputSamples.getNumSamples() == blockSize);
    TRV_PROCESS_CHECK (outputSpectrum.getNumBins() == getNumFftBins());

    const int numBins = static_cast<int> (getNumFftBins());
    for (std::size_t channel = 0; channel < inputSamples.getNumChannels(); ++channel)
    {
        fft->forward (fftBuffer.data, inputSamples.getChannel (channel).data);
        float* bins = outputSpectrum.channels[channel] + 2 * outputSpectrum.start;
        trvfPackedToInterleaved (bins, bins + 1, fftBuffer.data, numBins);
    }
}
} // namespace tarvo

//==============================================================================
// The packed layout keeps the real Nyquist value where bin 0's imaginary part
// would be. Moving it to the end and writing the two zero imaginary parts turns
// the N floats into N/2 + 1 interleaved bins without touching bins 1 ... N/2 - 1,
// so the conversion also works in place.
void trvfPackedToInterleaved (float* dst, float* dstImag, const float* packed, int numBins)
{
    const int n = 2 * numBins - 2;
    std::memmove (dst, packed, sizeof (float) * static_cast<std::size_t> (n));
    dst[n] = dstImag[0];
    dstImag[0] = 0.0f;
    dstImag[n] = 0.0f;
}

//==============================================================================
// An Fft is unprepared, with pimpl null, until its first prepare succeeds. Its
// transform object belongs to the level that was running at that prepare and is
// destroyed by that level's destroy (see FftTransformDeleter).
namespace tarvo
{
Fft::Fft() = default;
Fft::~Fft() = default;

Fft::Fft (Fft&&) noexcept = default;
Fft& Fft::operator= (Fft&&) noexcept = default;

void Fft::prepare (const FftParameters& parameters)
{
    // The new state is built aside and moved in only when complete: if any step
    // throws, the half-built one is released and the block keeps its old one.
    pimpl = std::make_unique<FftImpl> (parameters);
}

std::size_t Fft::getNumFftBins() const
{
    if (pimpl == nullptr)
        return 0;
    return pimpl->getNumFftBins();
}

void Fft::process (AudioBlockView<const float> inputSamples, ComplexAudioBlockView<float> outputSpectrum)
{
    TRV_PROCESS_CHECK (pimpl != nullptr);
    pimpl->process (inputSamples, outputSpectrum);
}
} // namespace tarvo
