/*
 * Implements what every FFT object shares: the fftSize product, storage through the operation
 * table, the analysis window and the size check that creators run before constructing. Objects
 * come from trvfAllocateBytes through the class operator new and go back through trvfFreeRaw. The
 * window is allocated with trvfAllocate and zeroed, then filled by generateWindow or setWindow;
 * the destructor frees it through trvfFree. trvfCheckFftSize accepts only power-of-two sizes with
 * a frame of at least 4 and a product up to 2^maxFftOrder.
 */
#include "vectorops/CtrvfFFT_If.h"

#include "vectorops/OperationTable.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
// The window formulas run in single precision with these constants, so that
// every level generates the same values.
constexpr float pi = 3.1415927f;
constexpr float twoPi = 6.2831855f;

/** Writes the rising half of a triangle and mirrors it; nothing for n < 2. */
void writeTriangle (float* window, int n, bool squared)
{
    if (n < 2)
        return;

    // For n = 4, halfWidth is 1.5 and the loop writes [0, 0.667, 0.667, 0]; squared, it writes [0,
    // 0.444, 0.444, 0].
    const float halfWidth = static_cast<float> (n - 1) * 0.5f;
    for (int i = 0; i < n / 2; ++i)
    {
        float value = 1.0f - (halfWidth - static_cast<float> (i)) / halfWidth;
        if (squared)
            value *= value;
        window[i] = value;
        window[n - 1 - i] = value;
    }
}
} // namespace

// trvfCreateFftOfClass runs trvfCheckFftSize before constructing, so this int product stays within
// 2^maxFftOrder there.
CtrvfFFT_If::CtrvfFFT_If (int frameSizeToUse, int factor)
    : fftSize (frameSizeToUse * factor), frameSize (frameSizeToUse)
{
}

CtrvfFFT_If::~CtrvfFFT_If()
{
    if (window != nullptr)
        trvfFree (&window);
}

void* CtrvfFFT_If::operator new (std::size_t bytes)
{
    return trvfAllocateBytes (bytes, 8);
}

// Pairs with operator new: memory from trvfAllocateBytes goes back through trvfFreeRaw.
void CtrvfFFT_If::operator delete (void* object) noexcept
{
    trvfFreeRaw (object);
}

void CtrvfFFT_If::allocateWindow()
{
    window = trvfAllocate (frameSize);
    // Zeroed, so that a window type that generates nothing leaves a defined window.
    trvfZero (window, frameSize);
}

void CtrvfFFT_If::generateWindow (FftWindowType type)
{
    const int n = frameSize;
    float* w = window;

    switch (type)
    {
        case fftWindowRectangular:
            for (int i = 0; i < n; ++i)
                w[i] = 1.0f;
            break;

        // Sine and Hann start at i + 1 and divide by n + 1, so neither end reaches zero; for n =
        // 3, Hann gives [0.5, 1, 0.5].
        case fftWindowSine:
            for (int i = 0; i < n; ++i)
                w[i] = std::sin (static_cast<float> (i + 1) * pi / static_cast<float> (n + 1));
            break;

        case fftWindowHann:
            for (int i = 0; i < n; ++i)
                w[i] = (1.0f - std::cos (static_cast<float> (i + 1) * twoPi / static_cast<float> (n + 1))) * 0.5f;
            break;

        // Hamming and Blackman divide by n - 1, so i = 0 and i = n - 1 fall on the two ends of the
        // cosine period.
        case fftWindowHamming:
            for (int i = 0; i < n; ++i)
                w[i] = 0.54f - 0.46f * std::cos (static_cast<float> (i) * twoPi / static_cast<float> (n - 1));
            break;

        case fftWindowBlackman:
            for (int i = 0; i < n; ++i)
                w[i] = 0.42f - 0.5f * std::cos (static_cast<float> (i) * twoPi / static_cast<float> (n - 1))
                       + 0.08f * std::cos (static_cast<float> (2 * i) * twoPi / static_cast<float> (n - 1));
            break;

        case fftWindowTriangle:
            writeTriangle (w, n, false);
            break;

        case fftWindowSquaredTriangle:
            writeTriangle (w, n, true);
            break;

        case fftWindowCustom:
            trvfZero (w, n);
            break;

        default:
            break;
    }
}

void CtrvfFFT_If::setWindow (const float* src)
{
    if (src != nullptr)
        std::memcpy (window, src, sizeof (float) * static_cast<std::size_t> (frameSize));
    else
        trvfZero (window, frameSize);
}

// The shift is done in 64 bits so that k can pass 30 without overflow; n = 5 tests 1, 2 and 4,
// then returns 3.
int CtrvfFFT_If::log2Ceil (int n)
{
    int k = 0;
    while ((std::int64_t { 1 } << k) < n)
        ++k;
    return k;
}

int nextPowerOfTwo (int n)
{
    // The cap keeps power * 2 from overflowing an int; n = 1000 returns 1024.
    constexpr int largestPowerOfTwo = 1 << 30;
    if (n > largestPowerOfTwo)
        return 0;

    int power = 1;
    while (power < n)
        power *= 2;
    return power;
}

int trvfCheckFftSize (int frameSize, int factor)
{
    // The multiple-of-4 test rejects frame sizes 1 and 2. A factor above 2^30 gets 0 from
    // nextPowerOfTwo and fails the equality. For example, 1024 x 4 = 4096 passes.
    if (factor <= 0 || frameSize <= 0 || frameSize % 4 != 0
        || factor != nextPowerOfTwo (factor) || frameSize != nextPowerOfTwo (frameSize))
        return trvfFftInvalidArgument;

    // Both are powers of two, so the product is one too; it is formed in 64 bits
    // because it may not fit an int.
    if (std::int64_t { frameSize } * factor > (std::int64_t { 1 } << maxFftOrder))
        return trvfFftInvalidArgument;

    return trvfFftOk;
}
