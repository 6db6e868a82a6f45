/*
 * Binds the portable real FFT, genRealFft, to CtrvfFFT_If. prepare allocates the window,
 * genRealFft's ip and w tables and a work area for the inverse. forward zero-pads, windows and
 * transforms a frame in place in dst, and inverse transforms a copy and rescales it. prepare must
 * run before either transform, and the destructor, not release, frees the three buffers.
 */
#include "vectorops/CtrvfFFTGen.h"

#include "vectorops/GenericRealFft.h"
#include "vectorops/OperationTable.h"

#include <cmath>
#include <cstring>

CtrvfFFTGen::CtrvfFFTGen (int frameSizeToUse, int factor, FftWindowType windowTypeToUse)
    : CtrvfFFT_If (frameSizeToUse, factor), windowType (windowTypeToUse)
{
}

CtrvfFFTGen::~CtrvfFFTGen()
{
    trvfFreeRaw (work);
    trvfFreeRaw (w);
    trvfFreeRaw (ip);
}

void CtrvfFFTGen::prepare()
{
    const auto n = static_cast<std::size_t> (fftSize);
    allocateWindow();

    // For N = 1024: (int) sqrt (512) = 22, plus 2 gives 24 ints.
    const auto ipCount = static_cast<std::size_t> (std::sqrt (static_cast<double> (fftSize) * 0.5)) + 2;
    ip = static_cast<int*> (trvfAllocateBytes (ipCount * sizeof (int), 8));
    ip[0] = 0;
    ip[1] = 0;

    // For N = 1024 this is 1280 floats plus one.
    w = static_cast<float*> (trvfAllocateBytes ((n * 5 / 4) * sizeof (float) + sizeof (float), 8));
    work = static_cast<float*> (trvfAllocateBytes (n * sizeof (float), 8));
    generateWindow (windowType);
    status |= setup();
}

int CtrvfFFTGen::setup()
{
    return 0;
}

void CtrvfFFTGen::release()
{
}

void CtrvfFFTGen::forward (float* dst, const float* src)
{
    if (dst != src)
        std::memcpy (dst, src, sizeof (float) * static_cast<std::size_t> (frameSize));
    trvfZero (dst + frameSize, fftSize - frameSize);
    if (windowType != fftWindowRectangular)
        trvfMul (dst, window, frameSize);
    genRealFft (fftSize, 1, dst, ip, w);
}

void CtrvfFFTGen::inverse (float* dst, const float* src)
{
    // Copying into work leaves src untouched, and only the first frameSize samples of the result
    // are kept.
    std::memcpy (work, src, sizeof (float) * static_cast<std::size_t> (fftSize));
    genRealFft (fftSize, -1, work, ip, w);
    std::memcpy (dst, work, sizeof (float) * static_cast<std::size_t> (frameSize));
    // genRealFft's inverse returns N/2 times the signal; every level returns N times.
    trvfMulConst (dst, 2.0f, frameSize);
}

int trvfCreateFftGeneric (CtrvfFFT_If** out, int frameSize, int factor, int windowType)
{
    return trvfCreateFftOfClass<CtrvfFFTGen> (out, frameSize, factor, windowType);
}

int trvfDestroyFftGeneric (CtrvfFFT_If** fft)
{
    return trvfDestroyFftOfClass<CtrvfFFTGen> (fft);
}
