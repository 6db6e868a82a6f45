/*
 * Tests the generic level's FFT objects: creation and destruction with their argument checks,
 * refusal of objects built by another level, and release after a failed setup or allocation. They
 * also check the packed forward spectrum and the unnormalised inverse against the double-precision
 * references, the values of every window type, and the size helpers. GenericFft pairs each create
 * with a destroy. Two small CtrvfFFT_If subclasses play another level and a level whose setup
 * fails. FailingAllocator hooks the operation table so that each allocation made during creation
 * can be failed in turn.
 */
#include "vectorops/CtrvfFFTGen.h"
#include "vectorops/CtrvfFFT_If.h"
#include "vectorops/OperationTable.h"

#include "support/FailingAllocator.h"
#include "support/ReferenceDft.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <new>
#include <vector>

using namespace testsupport;

namespace
{
/** An FFT object of the generic level, destroyed by that level on scope exit. */
struct GenericFft
{
    GenericFft (int frameSize, int factor, FftWindowType windowType)
    {
        // On failure fft stays nullptr; the destructor then passes a pointer to null, which
        // destroy refuses without harm.
        EXPECT_EQ (trvfCreateFftGeneric (&fft, frameSize, factor, windowType), trvfFftOk);
    }

    ~GenericFft() { trvfDestroyFftGeneric (&fft); }

    CtrvfFFT_If* operator->() const { return fft; }

    CtrvfFFT_If* fft = nullptr;
};

/** Plays an FFT object of another processor level. */
class OtherLevelFft final : public CtrvfFFT_If
{
public:
    OtherLevelFft (int frameSizeToUse, int factor, FftWindowType) : CtrvfFFT_If (frameSizeToUse, factor) {}

    void forward (float*, const float*) override {}
    void inverse (float*, const float*) override {}
    int setup() override { return setupResult; }
    void release() override {}
    // Builds a usable window, so the object's window can be read and written while the generic
    // destroy refuses it.
    void prepare() override
    {
        allocateWindow();
        // setupResult is 0, so status keeps whatever allocateWindow left and creation succeeds.
        status |= setup();
    }

    int setupResult = 0;
};

/** A level whose transform tables cannot be built. */
class FailingSetupFft final : public CtrvfFFT_If
{
public:
    FailingSetupFft (int frameSizeToUse, int factor, FftWindowType) : CtrvfFFT_If (frameSizeToUse, factor) {}

    void forward (float*, const float*) override {}
    void inverse (float*, const float*) override {}
    int setup() override { return 1; }
    void release() override {}
    // No window is allocated, and setup's 1 is ORed into status; creation must then report the
    // failure and hand back null.
    void prepare() override { status |= setup(); }
};

// A non-null pointer that is never dereferenced: a failing create must overwrite it with nullptr,
// and a test that still sees this value knows create did not.
CtrvfFFT_If* const sentinel = reinterpret_cast<CtrvfFFT_If*> (0x1000);
} // namespace

//==============================================================================
TEST (FftObject, CreateAcceptsPowersOfTwoAndRefusesEverythingElse)
{
    struct Case
    {
        int frameSize;
        int factor;
        int expectedStatus;
        const char* why;
    };
    // Each invalid case breaks one rule. For example, 1536 is a multiple of 4 but not a power of
    // two, and 2^20 x 2^20 = 2^40 overflows int even though both factors are valid alone.
    const Case cases[] = {
        { 1024, 1, trvfFftOk, "the feature front end's size" },
        { 1024, 2, trvfFftOk, "zero padding doubles N" },
        { 4, 1, trvfFftOk, "smallest frame" },
        { 1022, 1, trvfFftInvalidArgument, "not a multiple of 4" },
        { 1536, 1, trvfFftInvalidArgument, "multiple of 4 but not a power of two" },
        { 1024, 3, trvfFftInvalidArgument, "factor not a power of two" },
        { 2, 1, trvfFftInvalidArgument, "power of two below 4" },
        { 0, 1, trvfFftInvalidArgument, "empty frame" },
        { -1024, 1, trvfFftInvalidArgument, "negative frame" },
        { 1024, 0, trvfFftInvalidArgument, "zero factor" },
        { 1024, -2, trvfFftInvalidArgument, "negative factor" },
        { 1 << 30, 1, trvfFftInvalidArgument, "order 30 is beyond the supported range" },
        { 1 << 20, 1 << 20, trvfFftInvalidArgument, "N = 2^40 does not fit an int" },
        { INT_MAX, 1, trvfFftInvalidArgument, "no power of two above 2^30 fits an int" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        CtrvfFFT_If* fft = sentinel;
        EXPECT_EQ (trvfCreateFftGeneric (&fft, c.frameSize, c.factor, fftWindowHann), c.expectedStatus);

        if (c.expectedStatus != trvfFftOk)
        {
            // Creation must clear the out-pointer on every failure, not leave the caller's old
            // value.
            EXPECT_EQ (fft, nullptr);
            continue;
        }
        ASSERT_NE (fft, nullptr);
        EXPECT_EQ (fft->frameSize, c.frameSize);
        EXPECT_EQ (fft->fftSize, c.frameSize * c.factor);
        // Destroy also clears the caller's pointer, so a second destroy sees null instead of a
        // dangling object.
        EXPECT_EQ (trvfDestroyFftGeneric (&fft), trvfFftOk);
        EXPECT_EQ (fft, nullptr);
    }

    // A null out-pointer is refused before anything is built.
    EXPECT_EQ (trvfCreateFftGeneric (nullptr, 1024, 1, fftWindowHann), trvfFftInvalidArgument);
}

TEST (FftObject, DestroyRefusesObjectsOfAnotherLevel)
{
    CtrvfFFT_If* foreign = nullptr;
    ASSERT_EQ ((trvfCreateFftOfClass<OtherLevelFft> (&foreign, 16, 1, fftWindowRectangular)), trvfFftOk);

    CtrvfFFT_If* const before = foreign;
    // The generic level must refuse an object of another class and leave the caller's pointer
    // untouched.
    EXPECT_EQ (trvfDestroyFftGeneric (&foreign), trvfFftInvalidArgument);
    EXPECT_EQ (foreign, before);
    // Writing the whole window and reading its last value shows the refused object was not freed.
    foreign->setWindow (nullptr); // still alive
    EXPECT_EQ (foreign->window[15], 0.0f);
    EXPECT_EQ ((trvfDestroyFftOfClass<OtherLevelFft> (&foreign)), trvfFftOk);

    CtrvfFFT_If* empty = nullptr;
    // Both a pointer to null and a null pointer to pointer are refused.
    EXPECT_EQ (trvfDestroyFftGeneric (&empty), trvfFftInvalidArgument);
    EXPECT_EQ (trvfDestroyFftGeneric (nullptr), trvfFftInvalidArgument);
}

TEST (FftObject, CreateReportsASetupThatFailed)
{
    CtrvfFFT_If* fft = sentinel;
    EXPECT_EQ ((trvfCreateFftOfClass<FailingSetupFft> (&fft, 16, 1, fftWindowRectangular)), trvfFftInvalidArgument);
    EXPECT_EQ (fft, nullptr);
}

TEST (FftObject, AllocationFailureReleasesTheHalfBuiltObject)
{
    // The object, its window, ip, w and work: fail each in turn.
    for (int succeeding = 0; succeeding < 5; ++succeeding)
    {
        SCOPED_TRACE (succeeding);
        // With succeeding = k, the first k of the five allocations pass and the (k+1)-th fails.
        // Creation must then throw, null the out-pointer and free every block already taken, so
        // live returns to 0.
        const FailingAllocator allocator (succeeding);
        CtrvfFFT_If* fft = sentinel;
        EXPECT_THROW (trvfCreateFftGeneric (&fft, 64, 1, fftWindowHann), std::bad_alloc);
        EXPECT_EQ (fft, nullptr);
        EXPECT_EQ (allocator.live(), 0);
    }
}

//==============================================================================
TEST (FftObject, ImpulsesGiveUnitAndRotatingSpectra)
{
    constexpr int n = 16;
    GenericFft fft (n, 1, fftWindowRectangular);
    const double twoPi = 2.0 * std::acos (-1.0);

    std::vector<float> impulse (n, 0.0f);
    std::vector<float> spectrum (n);
    impulse[0] = 1.0f;
    // An impulse at 0 has X[k] = 1 for every k. In the packed layout that is 1 at index 0, 1 at
    // index 1 (X(N/2)), and real 1 with imaginary 0 for bins 1 to 7.
    fft->forward (spectrum.data(), impulse.data());
    EXPECT_EQ (spectrum[0], 1.0f);
    EXPECT_EQ (spectrum[1], 1.0f);
    for (int k = 1; k < n / 2; ++k)
    {
        EXPECT_EQ (spectrum[2 * k], 1.0f) << k;
        EXPECT_EQ (spectrum[2 * k + 1], 0.0f) << k;
    }

    impulse[0] = 0.0f;
    // An impulse at 1 gives X[k] = e^(-2 pi i k / 16). X(N/2) = e^(-i pi) = -1, and bin 4 gives
    // cos(pi/2) = 0 and -sin(pi/2) = -1.
    impulse[1] = 1.0f;
    fft->forward (spectrum.data(), impulse.data());
    EXPECT_FLOAT_EQ (spectrum[0], 1.0f);
    EXPECT_FLOAT_EQ (spectrum[1], -1.0f);
    for (int k = 1; k < n / 2; ++k)
    {
        EXPECT_NEAR (spectrum[2 * k], std::cos (twoPi * k / n), 1.0e-6) << k;
        EXPECT_NEAR (spectrum[2 * k + 1], -std::sin (twoPi * k / n), 1.0e-6) << k;
    }
}

TEST (FftObject, ForwardIsTheDftOfTheWindowedZeroPaddedFrame)
{
    struct Case
    {
        int frameSize;
        int factor;
        FftWindowType windowType;
    };
    const Case cases[] = { { 64, 1, fftWindowRectangular }, { 64, 4, fftWindowRectangular },
                           { 256, 1, fftWindowHann }, { 128, 2, fftWindowBlackman } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.frameSize << " x " << c.factor << ", window " << c.windowType);
        GenericFft fft (c.frameSize, c.factor, c.windowType);
        const int n = c.frameSize * c.factor;
        const auto frame = noise (static_cast<std::size_t> (c.frameSize), 11u);

        // The reference input is the frame times the window, zero-extended to N = frameSize x
        // factor, e.g. 256 values for the 64 x 4 case.
        std::vector<float> windowedPadded (static_cast<std::size_t> (n), 0.0f);
        for (int i = 0; i < c.frameSize; ++i)
            windowedPadded[i] = frame[i] * fft->window[i];

        // The output buffer starts dirty: forward must zero the padding itself.
        std::vector<float> spectrum (static_cast<std::size_t> (n), 99.0f);
        fft->forward (spectrum.data(), frame.data());
        EXPECT_LT (relativeRmsError (spectrum, packedDft (windowedPadded)), 2.0e-6);

        // In place, dst = src, the result is the same.
        std::vector<float> inPlace (static_cast<std::size_t> (n), 0.0f);
        std::copy (frame.begin(), frame.end(), inPlace.begin());
        // The in-place result must match the out-of-place one exactly, not just within tolerance.
        fft->forward (inPlace.data(), inPlace.data());
        EXPECT_EQ (inPlace, spectrum);
    }
}

TEST (FftObject, InverseOfForwardIsNTimesTheWindowedFrame)
{
    for (FftWindowType windowType : { fftWindowRectangular, fftWindowHann, fftWindowHamming })
        for (int factor : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << "window " << windowType << ", factor " << factor);
            constexpr int frameSize = 512;
            const int n = frameSize * factor;
            GenericFft fft (frameSize, factor, windowType);
            const auto frame = noise (frameSize, 5u);

            std::vector<float> spectrum (static_cast<std::size_t> (n));
            std::vector<float> restored (frameSize);
            fft->forward (spectrum.data(), frame.data());
            // Inverse writes only frameSize values even when factor pads N to twice that.
            fft->inverse (restored.data(), spectrum.data());

            // The inverse is unnormalised, so it gives N times the windowed frame. With factor 2,
            // N is 1024, not the frame size of 512.
            std::vector<double> expected (frameSize);
            for (int i = 0; i < frameSize; ++i)
                expected[i] = static_cast<double> (n) * frame[i] * (windowType == fftWindowRectangular ? 1.0f : fft->window[i]);
            EXPECT_LT (relativeRmsError (restored, expected), 2.0e-6);
        }
}

//==============================================================================
TEST (FftWindow, ValuesOfEveryType)
{
    const float pi = 3.1415927f;
    struct Case
    {
        FftWindowType type;
        std::vector<float> expected;
        const char* why;
    };
    // The expected values are for a 4-point frame. The Hamming middle values are 0.54 - 0.46 cos(2
    // pi / 3) = 0.54 + 0.23 = 0.77. The Hann window uses (i + 1) / 5, so its first value is (1 -
    // cos 72 degrees) / 2, about 0.345.
    const Case cases[] = {
        { fftWindowRectangular, { 1, 1, 1, 1 }, "ones" },
        { fftWindowSine, { std::sin (pi / 5), std::sin (2 * pi / 5), std::sin (3 * pi / 5), std::sin (4 * pi / 5) },
          "zeros just outside the frame" },
        { fftWindowHann,
          { (1 - std::cos (2 * pi / 5)) / 2, (1 - std::cos (4 * pi / 5)) / 2, (1 - std::cos (6 * pi / 5)) / 2,
            (1 - std::cos (8 * pi / 5)) / 2 },
          "two values near 0.35 around two near 0.90" },
        { fftWindowHamming, { 0.08f, 0.77f, 0.77f, 0.08f }, "ends at 0.08" },
        { fftWindowBlackman, { 0.0f, 0.63f, 0.63f, 0.0f }, "ends at 0" },
        { fftWindowTriangle, { 0.0f, 2.0f / 3, 2.0f / 3, 0.0f }, "mirrored ramp" },
        { fftWindowSquaredTriangle, { 0.0f, 4.0f / 9, 4.0f / 9, 0.0f }, "ramp squared" },
        { fftWindowCustom, { 0, 0, 0, 0 }, "zero until setWindow" },
        { 42, { 0, 0, 0, 0 }, "an unknown type generates nothing: the window stays zero" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        GenericFft fft (4, 1, c.type);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR (fft->window[i], c.expected[i], 1.0e-6f) << "value " << i;
    }
}

TEST (FftWindow, SetWindowCopiesOrZeroes)
{
    GenericFft fft (8, 1, fftWindowHann);
    const float custom[8] = { 1, 2, 3, 4, 5, 6, 7, 8 };

    fft->setWindow (custom);
    EXPECT_EQ (std::vector<float> (fft->window, fft->window + 8), std::vector<float> (custom, custom + 8));

    // A null window is not ignored: it sets every value to zero.
    fft->setWindow (nullptr);
    EXPECT_EQ (std::vector<float> (fft->window, fft->window + 8), std::vector<float> (8, 0.0f));
}

TEST (FftSizes, Log2CeilAndNextPowerOfTwo)
{
    struct Case
    {
        int n;
        int log2Ceil;
        int nextPowerOfTwo;
    };
    // Zero and negative sizes give a ceiling of 0 and a next power of 1. Above 2^30 the ceiling is
    // 31, and the next power is 0 because 2^31 does not fit an int.
    const Case cases[] = {
        { -7, 0, 1 }, { 0, 0, 1 }, { 1, 0, 1 }, { 2, 1, 2 }, { 3, 2, 4 }, { 1024, 10, 1024 }, { 1025, 11, 2048 },
        { 1 << 30, 30, 1 << 30 }, { (1 << 30) + 1, 31, 0 }, { INT_MAX, 31, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.n);
        EXPECT_EQ (CtrvfFFT_If::log2Ceil (c.n), c.log2Ceil);
        EXPECT_EQ (nextPowerOfTwo (c.n), c.nextPowerOfTwo);
    }
}
