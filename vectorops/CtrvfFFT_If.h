#pragma once

#include <cstddef>
#include <memory>

/** Analysis window of an FFT object; n is the frame size, i = 0 ... n - 1. */
using FftWindowType = int;

constexpr FftWindowType fftWindowRectangular = 0;     ///< w[i] = 1; forward skips the multiplication
constexpr FftWindowType fftWindowSine = 1;            ///< sin ((i + 1) pi / (n + 1))
constexpr FftWindowType fftWindowHann = 2;            ///< (1 - cos ((i + 1) 2 pi / (n + 1))) / 2
constexpr FftWindowType fftWindowHamming = 3;         ///< 0.54 - 0.46 cos (i 2 pi / (n - 1))
constexpr FftWindowType fftWindowBlackman = 4;        ///< 0.42 - 0.5 cos (i 2 pi / (n - 1)) + 0.08 cos (2 i 2 pi / (n - 1))
constexpr FftWindowType fftWindowTriangle = 5;        ///< 1 - |(n - 1)/2 - i| / ((n - 1)/2)
constexpr FftWindowType fftWindowSquaredTriangle = 6; ///< the triangle squared
constexpr FftWindowType fftWindowCustom = 7;          ///< all zero until setWindow fills it

/** Statuses of FFT object creation and destruction. */
constexpr int trvfFftOk = 0;
/** A size that is not a power of two (or beyond the largest order), a null
    variable, an object of another level's class, or a failed set-up. */
constexpr int trvfFftInvalidArgument = 5000003;

/** Largest FFT order: N = frameSize x factor is at most 2^maxFftOrder. */
constexpr int maxFftOrder = 29;

//==============================================================================
/**
    A real FFT of a fixed size N = frameSize x factor.

    forward copies frameSize samples, zero-pads them to N, multiplies the first
    frameSize by the analysis window and writes the packed spectrum of N floats
    [X0, X(N/2), Re X1, Im X1, ..., Re X(N/2-1), Im X(N/2-1)] with
    X[k] = sum of x[n] e^(-2 pi i k n / N), unscaled. inverse turns such a
    spectrum back into N times the signal and returns its first frameSize samples.

    Each processor level has its own class; objects are made and destroyed only
    through the operation table's trvfCreateFft and trvfDestroyFft of the level
    that made them. One thread at a time per object: its buffers are reused by
    every call.
*/
class CtrvfFFT_If
{
public:
    CtrvfFFT_If (const CtrvfFFT_If&) = delete;
    CtrvfFFT_If& operator= (const CtrvfFFT_If&) = delete;

    /** Writes the packed spectrum of the windowed, zero-padded frame src (frameSize
        floats) into dst (N floats). */
    virtual void forward (float* dst, const float* src) = 0;

    /** Writes the first frameSize samples of N times the signal whose packed
        spectrum is src (N floats) into dst. */
    virtual void inverse (float* dst, const float* src) = 0;

    /** Builds the transform's tables; returns 0, or non-zero when they could not be built. */
    virtual int setup() = 0;

    /** Releases what setup built. */
    virtual void release() = 0;

    /** Allocates the buffers, generates the window and sets up the transform;
        failures of setup are ORed into status. Throws std::bad_alloc. */
    virtual void prepare() = 0;

    /** Releases the window; each level's class releases its own buffers. */
    virtual ~CtrvfFFT_If();

    /** Fills window with the values of the given type (see FftWindowType); any
        other type leaves it as it is (all zero after prepare). */
    void generateWindow (FftWindowType type);

    /** Copies frameSize values from src into window; null zeroes the window. */
    void setWindow (const float* src);

    /** The smallest k with 2^k >= n (0 for n <= 1). */
    static int log2Ceil (int n);

    /** FFT objects live in memory from the operation table's allocator. */
    static void* operator new (std::size_t bytes);
    static void operator delete (void* object) noexcept;

    /** N = frameSize x factor. */
    const int fftSize;
    /** Samples per frame and window length. */
    const int frameSize;
    /** frameSize window values; null until prepared. */
    float* window = nullptr;
    /** OR of the results of setup. */
    int status = 0;

protected:
    CtrvfFFT_If (int frameSizeToUse, int factor);

    /** Allocates window (frameSize floats, zeroed) for prepare. */
    void allocateWindow();
};

/** The smallest power of two >= n (1 for n <= 1); 0 when n exceeds 2^30, the
    largest power of two an int holds. */
int nextPowerOfTwo (int n);

/** trvfFftOk when frameSize is a positive multiple of 4 and a power of two, factor
    a positive power of two and frameSize x factor at most 2^maxFftOrder;
    otherwise trvfFftInvalidArgument. */
int trvfCheckFftSize (int frameSize, int factor);

//==============================================================================
/** The create of the level whose class is FftClass: checks the sizes, builds and
    prepares the object and stores it in *out. On any failure *out stays null;
    a std::bad_alloc from prepare releases the half-built object and propagates. */
template <typename FftClass>
int trvfCreateFftOfClass (CtrvfFFT_If** out, int frameSize, int factor, FftWindowType windowType)
{
    if (out == nullptr)
        return trvfFftInvalidArgument;
    *out = nullptr;

    if (trvfCheckFftSize (frameSize, factor) != trvfFftOk)
        return trvfFftInvalidArgument;

    std::unique_ptr<CtrvfFFT_If> object (new FftClass (frameSize, factor, windowType));
    object->prepare();

    // A transform without its tables must never be handed out.
    if (object->status != 0)
        return trvfFftInvalidArgument;

    *out = object.release();
    return trvfFftOk;
}

/** The destroy of the level whose class is FftClass: deletes *fft and nulls the
    variable when it holds an object of that class; otherwise returns
    trvfFftInvalidArgument and changes nothing. */
template <typename FftClass>
int trvfDestroyFftOfClass (CtrvfFFT_If** fft)
{
    if (fft == nullptr || dynamic_cast<FftClass*> (*fft) == nullptr)
        return trvfFftInvalidArgument;

    delete *fft;
    *fft = nullptr;
    return trvfFftOk;
}
