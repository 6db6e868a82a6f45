// The FFT objects of the processor levels (CtrvfFFTAVX, CtrvfFFTSSE4,
// CtrvfFFTSSE3, CtrvfFFTSSE2) made through their levels' create and destroy
// functions, against the generic level's objects.

#include "support/FailingAllocator.h"
#include "support/ReferenceDft.h"
#include "support/TestSignals.h"

#include "vectorops/CtrvfFFTGen.h"
#include "vectorops/CtrvfFFTProcessor.h"
#include "vectorops/OperationTable.h"

#include "primitives/CpuFeatures.h"
#include "primitives/kit/Variants.h"

#include <gtest/gtest.h>

#include <new>
#include <vector>

using namespace testsupport;

namespace
{
// One processor level's FFT entry points; `level` is the level number that tests compare against
// `trvfLevelGeneric` to skip the generic entry.
struct Level
{
    const char* name;
    int level;
    int (*create) (CtrvfFFT_If**, int, int, int);
    int (*destroy) (CtrvfFFT_If**);
    /** The features the level's code needs (0 for the generic level). */
    PrimCpuFeature needs;
};

// Five levels, highest first; index 4 is the generic entry, the one the tests use as the reference
// object.
const Level levels[] = {
    { "AVX", trvfLevelAvx, &trvfCreateFftAvx, &trvfDestroyFftAvx, primCpuAvx | primCpuAvxEnabled },
    { "SSE4", trvfLevelSse4, &trvfCreateFftSse4, &trvfDestroyFftSse4, primCpuSse41 | primCpuSse42 },
    { "SSE3", trvfLevelSse3, &trvfCreateFftSse3, &trvfDestroyFftSse3, primCpuSse3 },
    { "SSE2", trvfLevelSse2, &trvfCreateFftSse2, &trvfDestroyFftSse2, primCpuSse3 },
    { "generic", trvfLevelGeneric, &trvfCreateFftGeneric, &trvfDestroyFftGeneric, 0 },
};

// Asks the processor for its features and reports whether every bit in `needs` is set; the generic
// entry needs 0, so it always runs.
bool runs (const Level& level)
{
    PrimCpuFeature features = 0;
    primGetCpuFeatures (&features, nullptr);
    return (features & level.needs) == level.needs;
}

/** An object of one level, destroyed by that level on scope exit. */
struct LevelFft
{
    // A failed create only records a non-fatal expectation, so `fft` can stay null; callers check
    // it with ASSERT_NE before use.
    LevelFft (const Level& levelToUse, int frameSize, int factor, FftWindowType windowType) : level (levelToUse)
    {
        EXPECT_EQ (level.create (&fft, frameSize, factor, windowType), trvfFftOk) << level.name;
    }

    // Destroys through the creating level, because another level's destroy refuses the object (see
    // EachLevelDestroysOnlyItsOwnObjects).
    ~LevelFft() { level.destroy (&fft); }

    CtrvfFFT_If* operator->() const { return fft; }

    // A reference into the static `levels` array, which outlives every LevelFft.
    const Level& level;
    CtrvfFFT_If* fft = nullptr;
};
} // namespace

// The forward result holds n = frameSize * factor floats, e.g. 1024 x 2 gives 2048, while the
// input frame holds only frameSize.
TEST (ProcessorFft, EveryLevelGivesTheGenericSpectrumAndInverse)
{
    for (const int frameSize : { 1024, 2048, 4096 })
        for (const int factor : { 1, 2 })
        {
            SCOPED_TRACE (testing::Message() << frameSize << " x " << factor);
            const int n = frameSize * factor;
            const auto frame = noise (static_cast<std::size_t> (frameSize), 12u);
            LevelFft generic (levels[4], frameSize, factor, fftWindowHann);
            std::vector<float> expected (static_cast<std::size_t> (n));
            generic->forward (expected.data(), frame.data());

            for (const Level& level : levels)
            {
                if (! runs (level) || level.level == trvfLevelGeneric)
                    continue;
                SCOPED_TRACE (level.name);
                LevelFft fft (level, frameSize, factor, fftWindowHann);
                ASSERT_NE (fft.fft, nullptr);

                // Prefilled with 99 so that any element the forward call leaves unwritten inflates
                // the error.
                std::vector<float> spectrum (static_cast<std::size_t> (n), 99.0f);
                fft->forward (spectrum.data(), frame.data());
                EXPECT_LE (relativeRmsError (spectrum, expected), 1.0e-6);

                // Inverse writes frameSize samples equal to n times the windowed frame, e.g. 2048
                // * frame[i] * window[i] for 1024 x 2, so the expected values are scaled the same
                // way.
                std::vector<float> restored (static_cast<std::size_t> (frameSize));
                fft->inverse (restored.data(), spectrum.data());
                std::vector<double> nTimes (static_cast<std::size_t> (frameSize));
                for (int i = 0; i < frameSize; ++i)
                    nTimes[i] = static_cast<double> (n) * frame[i] * fft->window[i];
                EXPECT_LE (relativeRmsError (restored, nTimes), 1.0e-6);

                // A second frame through the same buffers.
                const auto other = noise (static_cast<std::size_t> (frameSize), 13u);
                // A second frame through the same object checks that no state from the first call
                // leaks into the second.
                std::vector<float> again (static_cast<std::size_t> (n)), genericAgain (static_cast<std::size_t> (n));
                fft->forward (again.data(), other.data());
                generic->forward (genericAgain.data(), other.data());
                EXPECT_LE (relativeRmsError (again, genericAgain), 1.0e-6);
            }
        }
}

// A unit impulse at sample 0 with no windowing has every bin exactly 1 + 0i; bins 1 to 7 sit at
// packed positions 2k and 2k + 1.
TEST (ProcessorFft, ARectangularWindowLeavesTheFrameAsItIs)
{
    for (const Level& level : levels)
    {
        if (! runs (level))
            continue;
        SCOPED_TRACE (level.name);
        LevelFft fft (level, 16, 1, fftWindowRectangular);
        std::vector<float> impulse (16, 0.0f), spectrum (16);
        impulse[0] = 1.0f;
        fft->forward (spectrum.data(), impulse.data());
        for (int k = 1; k < 8; ++k)
        {
            EXPECT_EQ (spectrum[2 * k], 1.0f) << k;
            EXPECT_EQ (spectrum[2 * k + 1], 0.0f) << k;
        }
    }
}

TEST (ProcessorFft, EachLevelDestroysOnlyItsOwnObjects)
{
    for (const Level& creator : levels)
    {
        if (! runs (creator))
            continue;
        CtrvfFFT_If* fft = nullptr;
        // Each object is offered to every other level's destroy, which must return invalid
        // argument and leave the pointer untouched.
        ASSERT_EQ (creator.create (&fft, 64, 1, fftWindowHann), trvfFftOk);
        CtrvfFFT_If* const made = fft;
        for (const Level& destroyer : levels)
            if (&destroyer != &creator)
            {
                EXPECT_EQ (destroyer.destroy (&fft), trvfFftInvalidArgument) << destroyer.name << " on " << creator.name;
                EXPECT_EQ (fft, made);
            }
        std::vector<float> spectrum (64);
        // A forward call after the refused destroys shows the object was not freed by them.
        fft->forward (spectrum.data(), std::vector<float> (64, 1.0f).data()); // still alive
        EXPECT_EQ (creator.destroy (&fft), trvfFftOk);
        EXPECT_EQ (fft, nullptr);
        // After the own destroy has set the variable to null, a second destroy is refused rather
        // than freeing twice.
        EXPECT_EQ (creator.destroy (&fft), trvfFftInvalidArgument) << "a null variable";
    }
}

TEST (ProcessorFft, LargeSizesAtEveryLevel)
{
    // 2^17: the Sse3 variant's split band; 2^20: the large orders of every
    // variant. Beyond 2^29 no level makes an object.
    std::vector<int> orders { 17 };
    if (! kit::underEmulator())
        orders.push_back (20);
    for (const int order : orders)
    {
        SCOPED_TRACE (order);
        // With factor 2 the transform length is 2^order; order 17 gives a 65536-sample frame and
        // 131072 floats of spectrum.
        const int frameSize = 1 << (order - 1);
        const auto frame = noise (static_cast<std::size_t> (frameSize), 14u);
        LevelFft generic (levels[4], frameSize, 2, fftWindowHann);
        std::vector<float> expected (static_cast<std::size_t> (2 * frameSize));
        generic->forward (expected.data(), frame.data());
        for (const Level& level : levels)
        {
            if (! runs (level) || level.level == trvfLevelGeneric)
                continue;
            SCOPED_TRACE (level.name);
            LevelFft fft (level, frameSize, 2, fftWindowHann);
            ASSERT_NE (fft.fft, nullptr);
            std::vector<float> spectrum (expected.size());
            fft->forward (spectrum.data(), frame.data());
            // The tolerance grows with the number of stages: 3.4e-6 at order 17, 4e-6 at order 20.
            EXPECT_LE (relativeRmsError (spectrum, expected), 2.0e-7 * order);
        }
    }

    for (const Level& level : levels)
    {
        if (! runs (level))
            continue;
        // A non-null sentinel shows that a refused create writes null rather than leaving the old
        // value.
        CtrvfFFT_If* fft = reinterpret_cast<CtrvfFFT_If*> (0x1000);
        // Frame size 2^29 with factor 2 asks for a 2^30-point transform, which every level
        // refuses.
        EXPECT_EQ (level.create (&fft, 1 << 29, 2, fftWindowHann), trvfFftInvalidArgument) << level.name;
        EXPECT_EQ (fft, nullptr);
    }
}

TEST (ProcessorFft, AnAllocationFailureReleasesTheHalfBuiltObject)
{
    // The object, its window, time buffer, work, init and record memory (order 11).
    constexpr int allocations = 6;
    for (const Level& level : levels)
    {
        if (! runs (level) || level.level == trvfLevelGeneric)
            continue;
        // Lets 0 to 5 allocations succeed before one throws, then all 6; each partial build must
        // throw bad_alloc, null the pointer and free what it took.
        for (int succeeding = 0; succeeding <= allocations; ++succeeding)
        {
            SCOPED_TRACE (testing::Message() << level.name << ", " << succeeding << " allocations succeed");
            const FailingAllocator allocator (succeeding);
            CtrvfFFT_If* fft = reinterpret_cast<CtrvfFFT_If*> (0x1000);
            if (succeeding < allocations)
            {
                EXPECT_THROW (level.create (&fft, 2048, 1, fftWindowHann), std::bad_alloc);
                EXPECT_EQ (fft, nullptr);
            }
            else
            {
                EXPECT_EQ (level.create (&fft, 2048, 1, fftWindowHann), trvfFftOk);
                EXPECT_EQ (level.destroy (&fft), trvfFftOk);
            }
            // The allocator's live count must return to 0 on both the throwing and the succeeding
            // path.
            EXPECT_EQ (allocator.live(), 0);
        }
    }
}
