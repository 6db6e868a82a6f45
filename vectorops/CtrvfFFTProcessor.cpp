/*
 * Drives a prebuilt real FFT through the CtrvfFFT_If interface, one TrvfRealFftVariant of function
 * pointers per instruction set. prepare allocates the window and an fftSize-float time buffer. Its
 * setup asks the variant for spec, init and work sizes, allocates them at the variant's alignment
 * and initialises the spec. forward and inverse go through the time buffer, so neither transforms
 * the caller's arrays in place. The derived classes only choose a variant, and each pair of free
 * functions creates or destroys objects of one class.
 */
#include "vectorops/CtrvfFFTProcessor.h"

#include "vectorops/OperationTable.h"

#include <cstring>

namespace
{
constexpr std::int32_t objectsHint = 1;

// The last field is the byte alignment of every buffer setup allocates: 32 for the AVX variant, 16
// for the SSE ones.
const TrvfRealFftVariant avxFft { &primRealFftGetSizeAvx, &primRealFftInitAvx, &primRealFftForwardAvx,
                                  &primRealFftInverseAvx, 32 };
const TrvfRealFftVariant sse42Fft { &primRealFftGetSizeSse42, &primRealFftInitSse42, &primRealFftForwardSse42,
                                    &primRealFftInverseSse42, 16 };
const TrvfRealFftVariant sse3Fft { &primRealFftGetSizeSse3, &primRealFftInitSse3, &primRealFftForwardSse3,
                                   &primRealFftInverseSse3, 16 };

/** A buffer of the operation table's allocator, or null for no bytes. */
std::uint8_t* allocateIfAny (std::int32_t bytes, std::size_t alignment)
{
    // A variant that reports zero bytes for a buffer gets null for it instead of an empty
    // allocation.
    if (bytes <= 0)
        return nullptr;
    return static_cast<std::uint8_t*> (trvfAllocateBytes (static_cast<std::size_t> (bytes), alignment));
}
} // namespace

CtrvfFFTProcessor::CtrvfFFTProcessor (int frameSizeToUse, int factor, FftWindowType windowTypeToUse,
                                      const TrvfRealFftVariant& variantToUse)
    : CtrvfFFT_If (frameSizeToUse, factor), windowType (windowTypeToUse), variant (variantToUse)
{
}

CtrvfFFTProcessor::~CtrvfFFTProcessor()
{
    // release is called directly here; inside a destructor the call resolves to this class's
    // release even from a derived object.
    if (timeBuffer != nullptr)
        trvfFree (&timeBuffer);
    release();
}

void CtrvfFFTProcessor::prepare()
{
    allocateWindow();
    timeBuffer = trvfAllocate (fftSize);
    generateWindow (windowType);
    // Zeroing the whole buffer gives the padding past frameSize a defined value from the start.
    trvfZero (timeBuffer, fftSize);
    status |= setup();
}

int CtrvfFFTProcessor::setup()
{
    const int order = log2Ceil (fftSize);
    std::int32_t specBytes = 0, initBytes = 0, workBytes = 0;
    // On a failed size query setup returns early, allocating nothing and leaving spec null;
    // prepare ORs the status into status.
    if (const PrimStatus sized = variant.getSize (order, primFftNoScale, objectsHint, &specBytes, &initBytes, &workBytes);
        sized != primOk)
        return sized;

    workBuffer = allocateIfAny (workBytes, variant.alignment);
    initBuffer = allocateIfAny (initBytes, variant.alignment);
    specMemory = allocateIfAny (specBytes, variant.alignment);
    // The same order, primFftNoScale and hint go to init as to getSize, so the sizes allocated
    // match the spec it builds.
    return variant.init (&spec, order, primFftNoScale, objectsHint, specMemory, initBuffer);
}

void CtrvfFFTProcessor::release()
{
    trvfFreeRaw (workBuffer);
    trvfFreeRaw (initBuffer);
    trvfFreeRaw (specMemory);
    // Nulling the pointers lets release run again, as the destructor does, without freeing the
    // same buffers twice.
    workBuffer = nullptr;
    initBuffer = nullptr;
    specMemory = nullptr;
    spec = nullptr;
}

void CtrvfFFTProcessor::forward (float* dst, const float* src)
{
    // The window multiplies the copy, not src, and covers only the first frameSize samples; the
    // tail stays zero.
    std::memcpy (timeBuffer, src, sizeof (float) * static_cast<std::size_t> (frameSize));
    if (fftSize > frameSize)
        trvfZero (timeBuffer + frameSize, fftSize - frameSize);
    if (windowType != fftWindowRectangular)
        trvfMul (timeBuffer, window, frameSize);
    variant.forward (timeBuffer, dst, spec, workBuffer);
}

void CtrvfFFTProcessor::inverse (float* dst, const float* src)
{
    variant.inverse (src, timeBuffer, spec, workBuffer);
    // The inverse fills fftSize floats of timeBuffer, of which only the first frameSize reach dst.
    std::memcpy (dst, timeBuffer, sizeof (float) * static_cast<std::size_t> (frameSize));
}

//==============================================================================
CtrvfFFTAVX::CtrvfFFTAVX (int frameSize, int factor, FftWindowType windowType)
    : CtrvfFFTProcessor (frameSize, factor, windowType, avxFft)
{
}

CtrvfFFTAVX::~CtrvfFFTAVX() = default;

CtrvfFFTSSE4::CtrvfFFTSSE4 (int frameSize, int factor, FftWindowType windowType)
    : CtrvfFFTProcessor (frameSize, factor, windowType, sse42Fft)
{
}

CtrvfFFTSSE4::~CtrvfFFTSSE4() = default;

CtrvfFFTSSE3::CtrvfFFTSSE3 (int frameSize, int factor, FftWindowType windowType)
    : CtrvfFFTProcessor (frameSize, factor, windowType, sse3Fft)
{
}

CtrvfFFTSSE3::~CtrvfFFTSSE3() = default;

CtrvfFFTSSE2::CtrvfFFTSSE2 (int frameSize, int factor, FftWindowType windowType)
    : CtrvfFFTProcessor (frameSize, factor, windowType, sse3Fft)
{
}

CtrvfFFTSSE2::~CtrvfFFTSSE2() = default;

//==============================================================================
int trvfCreateFftAvx (CtrvfFFT_If** out, int frameSize, int factor, int windowType)
{
    return trvfCreateFftOfClass<CtrvfFFTAVX> (out, frameSize, factor, windowType);
}

int trvfDestroyFftAvx (CtrvfFFT_If** fft)
{
    return trvfDestroyFftOfClass<CtrvfFFTAVX> (fft);
}

int trvfCreateFftSse4 (CtrvfFFT_If** out, int frameSize, int factor, int windowType)
{
    return trvfCreateFftOfClass<CtrvfFFTSSE4> (out, frameSize, factor, windowType);
}

int trvfDestroyFftSse4 (CtrvfFFT_If** fft)
{
    return trvfDestroyFftOfClass<CtrvfFFTSSE4> (fft);
}

int trvfCreateFftSse3 (CtrvfFFT_If** out, int frameSize, int factor, int windowType)
{
    return trvfCreateFftOfClass<CtrvfFFTSSE3> (out, frameSize, factor, windowType);
}

int trvfDestroyFftSse3 (CtrvfFFT_If** fft)
{
    return trvfDestroyFftOfClass<CtrvfFFTSSE3> (fft);
}

int trvfCreateFftSse2 (CtrvfFFT_If** out, int frameSize, int factor, int windowType)
{
    return trvfCreateFftOfClass<CtrvfFFTSSE2> (out, frameSize, factor, windowType);
}

int trvfDestroyFftSse2 (CtrvfFFT_If** fft)
{
    return trvfDestroyFftOfClass<CtrvfFFTSSE2> (fft);
}
