/*
 * Tests resampling engines that a factory builds for float or 16-bit samples. Each engine is reset
 * for a rate pair and then fed blocks. process returns how many frames it wrote, while
 * processToFixedOutput hands out an exact count and keeps any surplus for later calls. The tests
 * check announced input and output counts, gain, repeatable output across resets and block sizes,
 * the factory's status codes and some filter helper values. The Engine wrapper pairs
 * createResampler with destroyResampler for each scope.
 */
#include "Algorithms/CResampleFloat.h"
#include "Algorithms/CResampleInt.h"
#include "Algorithms/ResampleFactory.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
using testsupport::sine;

/** An engine from the factory, destroyed at the end of the scope. */
class Engine
{
public:
    Engine (int interpolatorLength, int blockSize, int kind = resampleKindFloat, int numChannels = 1)
    {
        // A failed creation only records a test failure; it does not stop the test.
        EXPECT_EQ (createResampler (&engine, interpolatorLength, blockSize, numChannels, kind), resampleOk);
    }

    ~Engine() { destroyResampler (&engine); }

    CResampleBase* operator->() const { return engine; }

    CResampleBase* engine = nullptr;
};

/** Feeds input in blocks of blockSize through process and returns all output. */
std::vector<float> processInBlocks (CResampleBase* engine, const std::vector<float>& input, std::size_t blockSize,
                                    float inputRate, float outputRate)
{
    std::vector<float> output;
    // Room for 8 output frames per input frame plus 16, more than the ratio of at most 5.5 used by
    // the callers here.
    std::vector<float> block (blockSize * 8 + 16);
    for (std::size_t start = 0; start < input.size(); start += blockSize)
    {
        // The last block may be shorter than blockSize.
        const auto n = static_cast<int> (std::min (blockSize, input.size() - start));
        // Passes 1 channel and appends only the frames the call reports.
        const int produced = engine->process (input.data() + start, block.data(), inputRate, outputRate, 1, n);
        output.insert (output.end(), block.begin(), block.begin() + produced);
    }
    return output;
}
} // namespace

//==============================================================================
TEST (ResampleEngine, OutputCountsFollowTheRateRatioToAHundredthOfAFrame)
{
    struct Case
    {
        int interpolatorLength;
        float inputRate;
        float outputRate;
        int blockSize;
        std::vector<int> firstCounts; // the first call is shortened by the look-ahead
    };
    const Case cases[] = {
        // A fraction of 0.22 frames carries over per call; once it reaches a
        // frame, the call after next is one frame shorter.
        { 3, 48000.0f, 44100.0f, 1024, { 934, 941, 941, 941, 940, 941, 941, 941, 941, 940, 941 } },
        { 3, 22050.0f, 44100.0f, 512, { 1008, 1024, 1024, 1024, 1024 } },
        { 16, 8000.0f, 44100.0f, 160, { 695, 882, 882, 882, 882 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.inputRate);
        Engine engine (c.interpolatorLength, c.blockSize);
        engine->resetForRates (0.0f, c.inputRate, c.outputRate);
        const std::vector<float> input (static_cast<std::size_t> (c.blockSize), 0.25f);
        std::vector<float> output (static_cast<std::size_t> (c.blockSize) * 8);

        // The history is 2 × (L + 1) input frames, 8 for L = 3 and 34 for L = 16. For 22050 to
        // 44100 Hz at 512 frames, the ideal first count is (512 − 8) × 2 = 1008, the expected
        // first count.
        const int historyLength = 2 * (c.interpolatorLength + 1);
        const double factor = static_cast<double> (c.outputRate) / c.inputRate;
        long total = 0;
        for (int call = 0; call < 400; ++call)
        {
            // The count announced before each call must equal what process then writes.
            const int announced = engine->getNumOutputFrames (c.blockSize, c.inputRate, c.outputRate);
            const int produced = engine->process (input.data(), output.data(), c.inputRate, c.outputRate, 1, c.blockSize);
            ASSERT_EQ (produced, announced) << "call " << call;
            if (call < static_cast<int> (c.firstCounts.size()))
            {
                EXPECT_EQ (produced, c.firstCounts[static_cast<std::size_t> (call)]) << "call " << call;
            }

            total += produced;
            const double ideal = (static_cast<double> (call + 1) * c.blockSize - historyLength) * factor;
            // Over 400 calls the running total must stay within 1.5 frames of the ideal for the
            // input after the history, so carried fractions never drift.
            ASSERT_NEAR (static_cast<double> (total), ideal, 1.5) << "call " << call;
        }
    }
}

TEST (ResampleEngine, InputFramesCoverTheRequestedOutput)
{
    Engine engine (3, 4096);
    engine->resetForRates (0.0f, 48000.0f, 44100.0f);

    // First block: the output frames' input plus the look-ahead of 8 frames.
    const int first = engine->getNumInputFrames (1024, 48000.0f, 44100.0f);
    // 1024 × 48000 / 44100 ≈ 1114.6, plus 8 gives 1122.6, which rounds up to 1123.
    EXPECT_EQ (first, static_cast<int> (std::ceil (1024.0 * 48000.0 / 44100.0 + 8.0)));
    // Feeding that many frames must produce at least the 1024 asked for.
    EXPECT_GE (engine->getNumOutputFrames (first, 48000.0f, 44100.0f), 1024);
}

TEST (ResampleEngine, ConstantInputComesOutAtTheGain)
{
    struct Case
    {
        int interpolatorLength;
        float inputRate;
        double tolerance;
    };
    const Case cases[] = {
        { 3, 22050.0f, 1e-3 },
        { 3, 8000.0f, 1e-3 },
        { 16, 22050.0f, 1e-4 },
        { 16, 11025.0f, 1e-4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "L " << c.interpolatorLength << ", " << c.inputRate << " Hz");
        Engine engine (c.interpolatorLength, 512);
        engine->resetForRates (0.0f, c.inputRate, 44100.0f);
        const auto output = processInBlocks (engine.engine, std::vector<float> (2048, 1.0f), 512, c.inputRate, 44100.0f);

        // Skip the frames whose filter still reaches back before the input.
        const auto settled = static_cast<std::size_t> ((c.interpolatorLength + 1) * 44100.0f / c.inputRate) + 1;
        // For L = 3 at 8000 Hz this skips 4 × 5.5125 = 22.05, cut to 22, plus 1, so 23 frames; at
        // least 100 more must follow.
        ASSERT_GT (output.size(), settled + 100);
        // The settled output of a constant 1 must equal 0.99 within the case's relative tolerance;
        // the gain test shows that setGain sets this level.
        for (std::size_t j = settled; j < output.size(); ++j)
            ASSERT_NEAR (output[j], 0.99, 0.99 * c.tolerance) << "frame " << j;
    }
}

TEST (ResampleEngine, ResetRestartsTheStreamExactly)
{
    Engine engine (16, 1024);
    engine->resetForRates (0.0f, 48000.0f, 44100.0f);
    const auto input = sine (5000, 440.0 / 48000.0);

    const auto first = processInBlocks (engine.engine, input, 1000, 48000.0f, 44100.0f);
    // The second reset must clear all history, so the same input gives identical output.
    engine->resetForRates (0.0f, 48000.0f, 44100.0f);
    const auto second = processInBlocks (engine.engine, input, 1000, 48000.0f, 44100.0f);

    EXPECT_EQ (first, second);
}

TEST (ResampleEngine, BlockSizesDoNotChangeTheSignal)
{
    const auto input = sine (6000, 1000.0 / 22050.0);
    Engine whole (16, 6000);
    whole->resetForRates (0.0f, 22050.0f, 44100.0f);
    const auto reference = processInBlocks (whole.engine, input, 6000, 22050.0f, 44100.0f);

    // Blocks of 7 frames start with a block shorter than the look-ahead:
    // it is queued until the stream has delivered the look-ahead.
    for (std::size_t blockSize : { 7u, 100u, 1024u })
    {
        Engine engine (16, static_cast<int> (blockSize));
        engine->resetForRates (0.0f, 22050.0f, 44100.0f);
        const auto output = processInBlocks (engine.engine, input, blockSize, 22050.0f, 44100.0f);

        // Other block sizes may end up to 2 frames short of the single-block run, and every frame
        // the two runs share must match within 1e-6.
        ASSERT_GE (output.size() + 2, reference.size()) << blockSize;
        const std::size_t common = std::min (output.size(), reference.size());
        for (std::size_t j = 0; j < common; ++j)
            ASSERT_NEAR (output[j], reference[j], 1e-6f) << "block " << blockSize << ", frame " << j;
    }
}

// A rate change without reset grows the history into the margin in front of it.
TEST (ResampleEngine, HistoryGrowsForANewRatePair)
{
    const auto input = sine (4096, 200.0 / 441000.0);

    Engine grown (16, 4096);
    grown->resetForRates (0.0f, 44100.0f, 44100.0f);
    // Reset for 44100 to 44100 Hz but fed at 441000 to 44100 Hz, so the engine must grow its
    // history. The result must still equal an engine reset for that pair from the start.
    const auto output = processInBlocks (grown.engine, input, 1024, 441000.0f, 44100.0f);

    Engine direct (16, 4096);
    direct->resetForRates (0.0f, 441000.0f, 44100.0f);
    const auto reference = processInBlocks (direct.engine, input, 1024, 441000.0f, 44100.0f);

    EXPECT_EQ (output, reference);
}

//==============================================================================
TEST (ResampleEngine, FixedOutputHandsOutExactlyTheRequestAndLosesNothing)
{
    const auto input = sine (20000, 300.0 / 22050.0);
    Engine reference (3, 20000);
    reference->resetForRates (0.0f, 22050.0f, 44100.0f);
    const auto expected = processInBlocks (reference.engine, input, 20000, 22050.0f, 44100.0f);

    Engine engine (3, 20000);
    engine->resetForRates (0.0f, 22050.0f, 44100.0f);
    std::vector<float> output;
    std::size_t consumed = 0;

    // Exactly the announced input yields full blocks, first block included.
    for (int call = 0; call < 10; ++call)
    {
        // Asks for the input 300 frames need and then gives exactly that much; consumed tracks the
        // position in the input.
        const int needed = engine->getNumInputFrames (300, 22050.0f, 44100.0f);
        std::vector<float> block (300);
        ASSERT_EQ (engine->processToFixedOutput (input.data() + consumed, block.data(), 22050.0f, 44100.0f, 1, needed, 300), 300);
        consumed += static_cast<std::size_t> (needed);
        output.insert (output.end(), block.begin(), block.end());
    }

    // Far more input than the request: the surplus waits in the FIFO (which
    // must grow for it) and comes out in later calls.
    const std::size_t remaining = input.size() - consumed;
    std::vector<float> small (16, -9.0f);
    ASSERT_EQ (engine->processToFixedOutput (input.data() + consumed, small.data(), 22050.0f, 44100.0f, 1,
                                             static_cast<int> (remaining), 16), 16);
    output.insert (output.end(), small.begin(), small.end());
    for (;;)
    {
        std::vector<float> block (1000);
        // Null input with 0 frames only drains what the engine holds, and a short count means it
        // is empty.
        const int handed = engine->processToFixedOutput (nullptr, block.data(), 22050.0f, 44100.0f, 1, 0, 1000);
        output.insert (output.end(), block.begin(), block.begin() + handed);
        if (handed < 1000)
            break;
    }

    // Everything handed out, in order, must equal one process call over the whole input.
    EXPECT_EQ (output, expected);

    // A negative request hands out nothing.
    EXPECT_EQ (engine->processToFixedOutput (nullptr, small.data(), 22050.0f, 44100.0f, 1, 0, -5), 0);
}

//==============================================================================
TEST (ResampleEngine, FactoryReportsStatuses)
{
    struct Case
    {
        int interpolatorLength;
        int blockSize;
        int numChannels;
        int kind;
        int status;
        bool built;
    };
    // Kind 2 is neither known kind. Zero channels and block sizes of -1 or the int maximum are
    // refused, while interpolator lengths 1 and 120 are accepted.
    const Case cases[] = {
        { 16, 1024, 1, resampleKindFloat, resampleOk, true },
        { 1, 1, 2, resampleKindInt, resampleOk, true },
        { 120, 64, 1, resampleKindFloat, resampleOk, true },
        { 16, 1024, 1, 2, resampleInvalidArgument, false },
        { 16, 1024, 0, resampleKindFloat, resampleInvalidArgument, false },
        { 16, -1, 1, resampleKindFloat, resampleInvalidArgument, false },
        { 16, std::numeric_limits<int>::max(), 1, resampleKindFloat, resampleInvalidArgument, false },
    };
    for (const auto& c : cases)
    {
        CResampleBase* engine = nullptr;
        EXPECT_EQ (createResampler (&engine, c.interpolatorLength, c.blockSize, c.numChannels, c.kind), c.status);
        EXPECT_EQ (engine != nullptr, c.built);
        // destroyResampler returns OK even when nothing was built, and leaves the variable null in
        // every case.
        EXPECT_EQ (destroyResampler (&engine), resampleOk);
        EXPECT_EQ (engine, nullptr);
    }

    // Interpolator lengths outside 1 ... 120 leave the variable alone.
    Engine existing (3, 64);
    // The existing engine must stay in the variable through the refused lengths, so the wrapper
    // still destroys it.
    CResampleBase* const before = existing.engine;
    for (int length : { 0, 121 })
    {
        EXPECT_EQ (createResampler (&existing.engine, length, 64, 1, resampleKindFloat), resampleInvalidArgument);
        EXPECT_EQ (existing.engine, before);
    }
}

TEST (ResampleEngine, GainMustBeAboveZero)
{
    Engine engine (3, 64);
    for (float refused : { 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN() })
        EXPECT_EQ (engine->setGain (refused), resampleInvalidArgument) << refused;

    EXPECT_EQ (engine->setGain (0.5f), resampleOk);
    // With gain 0.5 the settled level of a constant 1 is 0.5. Frame 20 is past the settling at
    // equal rates for L = 3.
    engine->resetForRates (0.0f, 44100.0f, 44100.0f);
    const auto output = processInBlocks (engine.engine, std::vector<float> (64, 1.0f), 64, 44100.0f, 44100.0f);
    ASSERT_GT (output.size(), 20u);
    EXPECT_NEAR (output[20], 0.5f, 1e-3f);
}

TEST (ResampleEngine, WindowAndSincHaveTheirKnownValues)
{
    EXPECT_FLOAT_EQ (CResampleBase::besselI0 (0.0f), 1.0f);
    EXPECT_NEAR (CResampleBase::besselI0 (9.0f), 1093.588f, 0.01f);
    EXPECT_FLOAT_EQ (CResampleBase::kaiserWindow (0.0f, 9.0f), 1.0f);
    EXPECT_NEAR (CResampleBase::kaiserWindow (1.0f, 9.0f), 1.0f / 1093.588f, 1e-6f);
    EXPECT_NEAR (CResampleBase::sinc (1.0f, 1.0f), 0.0f, 1e-6f);
    // sinc (x, c) is compared with sin (π x c) / (π x), which is 0 at x = 1, c = 1.
    EXPECT_NEAR (CResampleBase::sinc (0.5f, 0.9f), std::sin (0.5 * M_PI * 0.9) / (0.5 * M_PI), 1e-6);
}

//==============================================================================
TEST (ResampleEngine, SixteenBitEngineFollowsTheFloatEngine)
{
    const auto wave = sine (4096, 1000.0 / 22050.0);
    std::vector<std::int16_t> input (wave.size());
    // Scaled by 16000 so the rounded samples stay below the 16-bit limit of 32767.
    for (std::size_t i = 0; i < wave.size(); ++i)
        input[i] = static_cast<std::int16_t> (std::lrint (wave[i] * 16000.0f));

    Engine floatEngine (16, 1024);
    floatEngine->resetForRates (0.0f, 22050.0f, 44100.0f);
    const auto reference = processInBlocks (floatEngine.engine, wave, 1024, 22050.0f, 44100.0f);

    Engine intEngine (16, 1024, resampleKindInt);
    intEngine->resetForRates (0.0f, 22050.0f, 44100.0f);
    std::vector<std::int16_t> output (8192);
    int produced = 0;
    for (std::size_t start = 0; start < input.size(); start += 1024)
        produced += intEngine->process (input.data() + start, output.data() + produced, 22050.0f, 44100.0f, 1, 1024);

    // The counts must match, and each 16-bit frame must lie within 4 of the float frame scaled by
    // 16000.
    ASSERT_EQ (static_cast<std::size_t> (produced), reference.size());
    for (std::size_t j = 0; j < reference.size(); ++j)
        ASSERT_NEAR (output[j], reference[j] * 16000.0f, 4.0f) << "frame " << j;
}

TEST (ResampleEngine, SixteenBitOutputSaturates)
{
    Engine engine (3, 256, resampleKindInt);
    // A gain of 1.5 pushes the full-scale input past the 16-bit range.
    ASSERT_EQ (engine->setGain (1.5f), resampleOk);
    engine->resetForRates (0.0f, 22050.0f, 44100.0f);

    // Alternating full-scale values: the loudest output would overshoot the
    // 16-bit range and, wrapped, flip its sign.
    std::vector<std::int16_t> input (256);
    for (std::size_t i = 0; i < input.size(); ++i)
        input[i] = (i / 3) % 2 == 0 ? std::int16_t { 32767 } : std::int16_t { -32768 };
    std::vector<std::int16_t> output (1024);
    const int produced = engine->process (input.data(), output.data(), 22050.0f, 44100.0f, 1, 256);

    ASSERT_GT (produced, 100);
    bool reachedTop = false;
    for (int j = 10; j < produced; ++j)
    {
        // Upsampling by 2 lets even output frame j be checked against input frame j / 2. Only run
        // middles are checked, where both neighbours share the sign.
        const auto inputIndex = static_cast<std::size_t> (j / 2);
        // Where the input sits at full scale, the output has its sign.
        if (j % 2 == 0 && inputIndex % 3 == 1)
        {
            EXPECT_EQ (output[j] > 0, input[inputIndex] > 0) << "frame " << j;
        }
        // At least one frame must be clamped to the top value, 32767.
        reachedTop = reachedTop || output[j] == 32767;
    }
    EXPECT_TRUE (reachedTop);
}
