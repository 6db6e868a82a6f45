#pragma once

#include "Algorithms/Fft.h"
#include "Algorithms/Vector.h"
#include "vectorops/CtrvfFFT_If.h"
#include "vectorops/OperationTable.h"

#include <cstddef>
#include <memory>

namespace tarvo
{
/** Destroys an FFT object through the destroy of the level that created it, so a
    later change of the table's level cannot strand it. */
struct FftTransformDeleter
{
    TrvfDestroyFftFn destroy = nullptr;

    void operator() (CtrvfFFT_If* transform) const { destroy (&transform); }
};

/** The prepared state of an Fft block: what one FftParameters built. */
struct Fft::FftImpl
{
    /** Checks the parameters, creates the transform and gives it the scaled window. */
    explicit FftImpl (const FftParameters& parameters);

    /** Calls the analysis window, scales it as windowNormalisation asks and hands it to the transform. */
    void setScaledWindow (const FftParameters& parameters);

    void process (AudioBlockView<const float> inputSamples, ComplexAudioBlockView<float> outputSpectrum);

    std::size_t getNumFftBins() const { return fftBuffer.size() / 2 + 1; }

    /** Input samples per channel, as prepared. */
    std::size_t blockSize = 0;
    /** N floats: one channel's packed spectrum. */
    Vector<float> fftBuffer;
    /** The transform object of the level that was running at prepare. */
    std::unique_ptr<CtrvfFFT_If, FftTransformDeleter> fft;
};
} // namespace tarvo
