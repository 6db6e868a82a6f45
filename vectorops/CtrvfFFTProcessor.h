#pragma once

#include "vectorops/CtrvfFFT_If.h"

#include "primitives/RealFft.h"

#include <cstdint>

/** The real FFT of one primitive variant, as the FFT objects drive it. */
struct TrvfRealFftVariant
{
    PrimStatus (*getSize) (std::int32_t order, PrimFftFlag flag, std::int32_t hint, std::int32_t* specBytes,
                           std::int32_t* initBytes, std::int32_t* workBytes);
    PrimStatus (*init) (PrimRealFftSpec** spec, std::int32_t order, PrimFftFlag flag, std::int32_t hint,
                        std::uint8_t* specMem, std::uint8_t* initMem);
    PrimStatus (*forward) (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work);
    PrimStatus (*inverse) (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work);
    /** Alignment of the object's buffers: 32 for AVX, 16 for SSE. */
    std::size_t alignment;
};

//==============================================================================
/**
    What the FFT objects of the processor levels share: the primitive library's
    real FFT of their variant, unscaled (flag 8), with its record, init and work
    memory allocated through the operation table. forward copies the frame
    into a time buffer of N floats, zero-pads and windows it there and
    transforms it into dst; inverse transforms into the time buffer and returns
    its first frameSize samples (N times the signal).

    Use the level's final class: CtrvfFFTAVX, CtrvfFFTSSE4, CtrvfFFTSSE3 or
    CtrvfFFTSSE2, each made and destroyed only by its own level's functions.
*/
class CtrvfFFTProcessor : public CtrvfFFT_If
{
public:
    ~CtrvfFFTProcessor() override;

    void forward (float* dst, const float* src) override;
    void inverse (float* dst, const float* src) override;

    /** Sizes, allocates and sets up the primitive's record; returns the first
        non-zero status of the primitive library (the order may be one the
        variant does not build), else 0. Throws std::bad_alloc. */
    int setup() override;

    /** Releases the record, init and work memory. */
    void release() override;

    /** Allocates the window and the time buffer, generates the window and sets
        up the transform (its status ORed into status). Throws std::bad_alloc. */
    void prepare() override;

    /** The record primRealFftInit returned; null until set up. */
    PrimRealFftSpec* spec = nullptr;
    std::uint8_t* workBuffer = nullptr;
    std::uint8_t* initBuffer = nullptr;
    std::uint8_t* specMemory = nullptr;
    /** N floats: the zero-padded, windowed frame, or the inverse's output. */
    float* timeBuffer = nullptr;
    /** The type the window was generated with; 0 skips the multiplication. */
    FftWindowType windowType;

protected:
    CtrvfFFTProcessor (int frameSizeToUse, int factor, FftWindowType windowTypeToUse, const TrvfRealFftVariant& variantToUse);

private:
    const TrvfRealFftVariant& variant;
};

/** The FFT object of the AVX level (6). */
class CtrvfFFTAVX final : public CtrvfFFTProcessor
{
public:
    CtrvfFFTAVX (int frameSize, int factor, FftWindowType windowType);
    ~CtrvfFFTAVX() override;
};

/** The FFT object of the SSE4 level (5), on the Sse42 variant. */
class CtrvfFFTSSE4 final : public CtrvfFFTProcessor
{
public:
    CtrvfFFTSSE4 (int frameSize, int factor, FftWindowType windowType);
    ~CtrvfFFTSSE4() override;
};

/** The FFT object of the SSE3 level (4), on the Sse3 variant. */
class CtrvfFFTSSE3 final : public CtrvfFFTProcessor
{
public:
    CtrvfFFTSSE3 (int frameSize, int factor, FftWindowType windowType);
    ~CtrvfFFTSSE3() override;
};

/** The FFT object of the SSE2 level (3): the Sse3 variant as CtrvfFFTSSE3, but a
    class of its own, so that each level destroys only the objects it made. */
class CtrvfFFTSSE2 final : public CtrvfFFTProcessor
{
public:
    CtrvfFFTSSE2 (int frameSize, int factor, FftWindowType windowType);
    ~CtrvfFFTSSE2() override;
};

//==============================================================================
// The bindings of the table's FFT slots at the processor levels (see
// trvfCreateFftOfClass and trvfDestroyFftOfClass): create returns 0 with a new
// object in *out, or trvfFftInvalidArgument with *out null; destroy deletes an
// object of its own class and refuses every other.

int trvfCreateFftAvx (CtrvfFFT_If** out, int frameSize, int factor, int windowType);
int trvfDestroyFftAvx (CtrvfFFT_If** fft);
int trvfCreateFftSse4 (CtrvfFFT_If** out, int frameSize, int factor, int windowType);
int trvfDestroyFftSse4 (CtrvfFFT_If** fft);
int trvfCreateFftSse3 (CtrvfFFT_If** out, int frameSize, int factor, int windowType);
int trvfDestroyFftSse3 (CtrvfFFT_If** fft);
int trvfCreateFftSse2 (CtrvfFFT_If** out, int frameSize, int factor, int windowType);
int trvfDestroyFftSse2 (CtrvfFFT_If** fft);
