/*
 * Checks the resampler's block-size arithmetic, its refusal of bad parameters and misshapen
 * blocks, and the accuracy of its output. Most tests prepare a Resampler and then feed it through
 * MonoStream. MonoStream slices one long input vector into consecutive blocks of whatever size the
 * resampler asks for next, and collects the output. Sizes must be read again before each process
 * call: in fixed-input mode the output size changes from call to call with the carried fraction,
 * and the first block after prepare or reset is shorter by the look-ahead. Refused calls must
 * report the failing check's text and source line and leave the resampler as it was.
 */
#include "Algorithms/Resampler.h"

#include "support/ErrorText.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace tarvo;
using testsupport::messageOf;

namespace
{
// Source file named in every expected error message, next to the line number of the failing check.
constexpr const char* resamplerSource = "Algorithms/Resampler.cpp";

// Mono parameters converting to 44100 Hz with a fixed input block of maxBlockSize frames; the
// interpolator length defaults to 3, and std::nullopt leaves the choice to the resampler.
ResamplerParameters fixedInput (float inputRate, std::size_t maxBlockSize, std::optional<int> interpolatorLength = 3)
{
    return { 1, inputRate, 44100.0f, true, maxBlockSize, interpolatorLength };
}

// Same as fixedInput, except that the output block is the fixed one, so the input size varies from
// call to call instead.
ResamplerParameters fixedOutput (float inputRate, std::size_t maxBlockSize, std::optional<int> interpolatorLength = 3)
{
    return { 1, inputRate, 44100.0f, false, maxBlockSize, interpolatorLength };
}

/** A mono signal fed through a resampler one call at a time. */
class MonoStream
{
public:
    // Holds a reference, so the resampler must outlive the stream; consumed counts the input
    // frames fed so far.
    explicit MonoStream (Resampler& resamplerToFeed) : resampler (resamplerToFeed) {}

    /** Runs one process call on the next input samples; returns its output. */
    std::vector<float> next (const std::vector<float>& input)
    {
        // Sizes are read before the call because process may change them for the next call; the
        // caller must supply at least consumed + inputSize samples, and next does not check this.
        const auto inputSize = resampler.getInputBlockSize();
        std::vector<float> output (resampler.getOutputBlockSize());
        resampler.process (AudioBlockView<float const> (input.data() + consumed, inputSize),
                           AudioBlockView<float> (output.data(), output.size()));
        consumed += inputSize;
        return output;
    }

    /** Calls next while the input lasts and returns all output. */
    std::vector<float> drain (const std::vector<float>& input)
    {
        std::vector<float> all;
        // Stops before a partial block, so a tail shorter than the current input size is never
        // fed.
        while (consumed + resampler.getInputBlockSize() <= input.size())
        {
            const auto output = next (input);
            all.insert (all.end(), output.begin(), output.end());
        }
        return all;
    }

    Resampler& resampler;
    std::size_t consumed = 0;
};
} // namespace

//==============================================================================
TEST (Resampler, LargestBlocksFollowTheModeAndRates)
{
    struct Case
    {
        ResamplerParameters parameters;
        std::size_t maxInput;
        std::size_t maxOutput;
        std::size_t firstOutput;
    };
    // At 48000 to 44100 Hz the ratio is 0.91875: the largest output is trunc(940.8 + 0.5) + 1 =
    // 942, and the first is ceil((1024 - 8) x 0.91875) = ceil(933.45) = 934, with 8 input frames
    // held back. At 22050 Hz the ratio is 2, giving 1025 and (512 - 8) x 2 = 1008. In fixed-output
    // mode 1024 / 0.91875 = 1114.6 rounds up to 1115, plus 8 look-ahead frames for length 3 (1123)
    // or 34 for length 16 (1149).
    const Case cases[] = {
        { fixedInput (48000.0f, 1024), 1024, 942, 934 },   // trunc (0.91875 * 1024 + 0.5) + 1
        { fixedInput (22050.0f, 512), 512, 1025, 1008 },
        { fixedOutput (48000.0f, 1024), 1123, 1024, 1024 }, // the first block's input, 8 frames of look-ahead included
        { fixedOutput (48000.0f, 1024, 16), 1149, 1024, 1024 },
        { fixedOutput (48000.0f, 1024, std::nullopt), 1149, 1024, 1024 }, // no length given: 16
    };

    for (const auto& c : cases)
    {
        Resampler resampler;
        resampler.prepare (c.parameters);
        EXPECT_EQ (resampler.getMaxInputBlockSize(), c.maxInput);
        EXPECT_EQ (resampler.getMaxOutputBlockSize(), c.maxOutput);
        // Right after prepare, the current input size is the maximum and the current output size
        // is the shortened first block.
        EXPECT_EQ (resampler.getInputBlockSize(), c.maxInput);
        EXPECT_EQ (resampler.getOutputBlockSize(), c.firstOutput);
    }
}

TEST (Resampler, FixedInputOutputSizesVaryByTheCarriedFraction)
{
    Resampler resampler;
    resampler.prepare (fixedInput (48000.0f, 1024));
    const std::vector<float> input (1024 * 12, 0.5f);
    MonoStream stream (resampler);

    std::vector<std::size_t> sizes;
    for (int call = 0; call < 10; ++call)
        sizes.push_back (stream.next (input).size());

    // After the shortened first block, each call yields 940 or 941 frames as the fraction of 1024
    // x 0.91875 = 940.8 carries over; the ten sizes sum to 9401, close to 10 x 940.8 minus the
    // 7.35 output frames held back by 8 input frames.
    EXPECT_EQ (sizes, (std::vector<std::size_t> { 934, 941, 941, 941, 940, 941, 941, 941, 941, 940 }));
}

// Joined fixed-output blocks of 700 frames must equal, bit for bit, the start of one fixed-input
// call over all 30000 frames, so block splitting may not drop, repeat or shift any output sample.
TEST (Resampler, FixedOutputDeliversFullBlocksWithoutGaps)
{
    const auto input = testsupport::sine (30000, 1000.0 / 22050.0);

    Resampler byOutput;
    byOutput.prepare (fixedOutput (22050.0f, 700));
    MonoStream outputStream (byOutput);
    std::vector<float> blocks;
    for (int call = 0; call < 20; ++call)
    {
        const auto block = outputStream.next (input);
        ASSERT_EQ (block.size(), 700u);
        blocks.insert (blocks.end(), block.begin(), block.end());
    }

    Resampler byInput;
    byInput.prepare (fixedInput (22050.0f, 30000));
    MonoStream inputStream (byInput);
    const auto reference = inputStream.next (input);

    // One input call at ratio 2 yields about (30000 - 8) x 2 frames, far more than the 14000
    // gathered, so the compared prefix exists.
    ASSERT_GE (reference.size(), blocks.size());
    EXPECT_EQ (blocks, std::vector<float> (reference.begin(), reference.begin() + static_cast<long> (blocks.size())));
}

TEST (Resampler, FixedBlockSizeIsBoundedByTheModesMaximum)
{
    Resampler resampler;
    resampler.prepare (fixedInput (48000.0f, 1024));
    // Setting the maximum 1024 is accepted; 100 then gives ceil((100 - 8) x 0.91875) =
    // ceil(84.525) = 85 output frames, since the stream is still at its first block.
    resampler.setFixedBlockSize (1024);
    resampler.setFixedBlockSize (100);
    EXPECT_EQ (resampler.getInputBlockSize(), 100u);
    EXPECT_EQ (resampler.getOutputBlockSize(), static_cast<std::size_t> (std::ceil ((100 - 8) * 0.91875)));

    const auto message = messageOf ([&] { resampler.setFixedBlockSize (1025); });
    EXPECT_TRUE (testsupport::matches (message, { "Cannot prepare",
                                                "newFixedBlockSize <= (useFixedInputBlockSize ? maxInputBlockSize : maxOutputBlockSize)",
                                                resamplerSource, 12 }))
        << message;
    // The refused change left the earlier fixed size of 100 in place.
    EXPECT_EQ (resampler.getInputBlockSize(), 100u);

    // In fixed-output mode the bound is the maximum output size, 512, so 513 fails the same check.
    resampler.prepare (fixedOutput (48000.0f, 512));
    resampler.setFixedBlockSize (512);
    EXPECT_EQ (testsupport::lineOf (messageOf ([&] { resampler.setFixedBlockSize (513); })), 12);
}

TEST (Resampler, MisshapenBlocksAreRefusedBeforeAnyEngineRuns)
{
    const auto input = testsupport::sine (4096, 440.0 / 48000.0);
    Resampler resampler;
    // Two channels with 1024 input frames and a first output of 934; each call below breaks
    // exactly one dimension.
    resampler.prepare ({ 2, 48000.0f, 44100.0f, true, 1024, 3 });

    std::vector<float> left (1025);
    std::vector<float> right (1025);
    float* inputChannels[2] = { left.data(), right.data() };
    std::vector<float> out0 (942);
    std::vector<float> out1 (942);
    float* outputChannels[2] = { out0.data(), out1.data() };

    // An input block one frame too long must fail the input check, before the output is looked at.
    const auto tooLong = messageOf ([&] {
        resampler.process (AudioBlockView<float> (inputChannels, 2, 1025), AudioBlockView<float> (outputChannels, 2, 934));
    });
    EXPECT_TRUE (testsupport::matches (tooLong, { "Cannot process",
                                                "inputBlock.hasDimensions (ChannelCount{ resampleInstances.size() }, SampleCount{ getInputBlockSize() })",
                                                resamplerSource, 141 }))
        << tooLong;

    // The input is right, but the output is 935 frames instead of the expected 934.
    const auto wrongOutput = messageOf ([&] {
        resampler.process (AudioBlockView<float> (inputChannels, 2, 1024), AudioBlockView<float> (outputChannels, 2, 935));
    });
    EXPECT_TRUE (testsupport::matches (wrongOutput, { "Cannot process",
                                                    "outputBlock.hasDimensions (ChannelCount{ resampleInstances.size() }, SampleCount{ getOutputBlockSize() })",
                                                    resamplerSource, 142 }))
        << wrongOutput;

    const auto oneChannel = messageOf ([&] {
        // A one-channel view has the right length but the wrong channel count, so the input check
        // fails first.
        resampler.process (AudioBlockView<float> (left.data(), 1024), AudioBlockView<float> (outputChannels, 2, 934));
    });
    EXPECT_EQ (testsupport::lineOf (oneChannel), 141);

    // The refused calls left the stream untouched: it still starts with a first block.
    EXPECT_EQ (resampler.getOutputBlockSize(), 934u);
}

// Before prepare both sizes are zero, so only empty views pass the dimension checks, and reset
// must work with no engines at all.
TEST (Resampler, UnpreparedResamplerTakesOnlyEmptyBlocks)
{
    Resampler resampler;
    EXPECT_EQ (resampler.getInputBlockSize(), 0u);
    EXPECT_EQ (resampler.getOutputBlockSize(), 0u);
    resampler.process (AudioBlockView<float const>(), AudioBlockView<float>());
    resampler.reset();

    float sample = 0.0f;
    EXPECT_EQ (testsupport::lineOf (messageOf ([&] {
                   resampler.process (AudioBlockView<float> (&sample, 1), AudioBlockView<float>());
               })),
               141);
}

//==============================================================================
TEST (Resampler, RefusedPrepareNamesItsCheckAndKeepsTheResampler)
{
    // NaN fails every comparison, so the > 0 checks refuse it.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        ResamplerParameters parameters;
        const char* condition;
        int line;
    };
    const auto ratioCheck = "parameters.outputSampleRate <= parameters.inputSampleRate * maxRateRatio && "
                            "parameters.inputSampleRate <= parameters.outputSampleRate * maxRateRatio";
    // Infinity passes > 0 but not the upper rate limit, and 1000001 Hz exceeds that limit too. The
    // ratio check fails for an infinite output rate, for 1000000 to 1999 Hz (1000000 to 2000 Hz is
    // accepted in ExtremeRatesStayInsideTheEngines) and for 20 to 44100 Hz. Block sizes up to 1 <<
    // 20 and interpolator lengths from 1 to 120 are allowed.
    const Case cases[] = {
        { { 0, 22050.0f, 44100.0f, true, 512, 3 }, "parameters.numChannels > 0", 75 },
        { { 1, 0.0f, 44100.0f, true, 512, 3 }, "parameters.inputSampleRate > 0.f", 76 },
        { { 1, nan, 44100.0f, true, 512, 3 }, "parameters.inputSampleRate > 0.f", 76 },
        { { 1, 22050.0f, -1.0f, true, 512, 3 }, "parameters.outputSampleRate > 0.f", 77 },
        { { 1, 22050.0f, nan, true, 512, 3 }, "parameters.outputSampleRate > 0.f", 77 },
        { { 1, 22050.0f, 44100.0f, true, 0, 3 }, "parameters.maxFixedBlockSize > 0", 78 },
        // Rates the engines' history cannot hold.
        { { 1, infinity, 44100.0f, true, 512, 3 }, "parameters.inputSampleRate <= maxInputSampleRate", 79 },
        { { 1, 1000001.0f, 44100.0f, true, 512, 3 }, "parameters.inputSampleRate <= maxInputSampleRate", 79 },
        { { 1, 22050.0f, infinity, true, 512, 3 }, ratioCheck, 80 },
        { { 1, 1000000.0f, 1999.0f, true, 512, 3 }, ratioCheck, 80 },
        { { 1, 20.0f, 44100.0f, false, 512, 3 }, ratioCheck, 80 },
        { { 1, 22050.0f, 44100.0f, true, (std::size_t { 1 } << 20) + 1, 3 }, "parameters.maxFixedBlockSize <= maxFixedBlockSizeLimit", 81 },
        { { 1, 48000.0f, 44100.0f, true, 512, 0 }, "interpolatorLength > 0 && interpolatorLength <= 120", 85 },
        { { 1, 48000.0f, 44100.0f, false, 512, 121 }, "interpolatorLength > 0 && interpolatorLength <= 120", 85 },
    };

    const auto input = testsupport::sine (4096, 1000.0 / 22050.0);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        Resampler resampler;
        resampler.prepare (fixedInput (22050.0f, 512));
        MonoStream stream (resampler);
        // The stream is advanced first, so the test shows that a refused prepare keeps the running
        // state and not only the settings.
        stream.next (input);

        const auto message = messageOf ([&] { resampler.prepare (c.parameters); });
        EXPECT_TRUE (testsupport::matches (message, { "Cannot prepare", c.condition, resamplerSource, c.line })) << message;

        // Rates, sizes and engines are the old ones, mid-stream.
        EXPECT_EQ (resampler.getMaxOutputBlockSize(), 1025u);
        // 1024 rather than the first block's 1008, because the old 22050 Hz stream is still past
        // its first block.
        EXPECT_EQ (resampler.getOutputBlockSize(), 1024u);
        EXPECT_EQ (stream.next (input).size(), 1024u);
    }
}

TEST (Resampler, ExtremeRatesStayInsideTheEngines)
{
    struct Case
    {
        float inputRate;
        float outputRate;
        bool useFixedInputBlockSize;
    };
    const Case cases[] = {
        { 1000000.0f, 2000.0f, true },
        { 1000000.0f, 2000.0f, false },
        { 2000.0f, 1000000.0f, true },
        { 11025.0f, 44100.0f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.inputRate);
        Resampler resampler;
        resampler.prepare ({ 1, c.inputRate, c.outputRate, c.useFixedInputBlockSize, 256, 16 });
        // Six of the largest input blocks; in fixed-input mode drain feeds exactly six calls.
        const auto input = testsupport::sine (resampler.getMaxInputBlockSize() * 6, 0.01);
        MonoStream stream (resampler);

        const auto output = stream.drain (input);

        // The look-ahead (2 x 17 input frames, or the filter's reach when
        // downsampling, up to 500 x 17) is still held back.
        const double ratio = static_cast<double> (c.outputRate) / c.inputRate;
        // The tolerance is the held-back input mapped to output frames. At 1000000 to 2000 Hz the
        // ratio is 0.002 and heldBack = max(34, 17 x 500 + 1) = 8501, so the output count may be
        // off by 8501 x 0.002 + 2, about 19 frames; upsampling holds back 34 input frames.
        const double heldBack = std::max (34.0, 17.0 * std::max (1.0, 1.0 / ratio) + 1.0);
        EXPECT_NEAR (static_cast<double> (output.size()), static_cast<double> (stream.consumed) * ratio,
                     heldBack * ratio + 2.0);
        for (float sample : output)
            ASSERT_LT (std::fabs (sample), 1.1f);
    }
}

//==============================================================================
TEST (Resampler, SineMatchesTheIdealSineAtTheOutputRate)
{
    struct Case
    {
        float inputRate;
        std::optional<int> interpolatorLength;
        double maxErrorDb;
    };
    // The default length of 16 must keep the error below -70 dB; length 3 only needs to stay below
    // -50 dB.
    const Case cases[] = {
        { 48000.0f, std::nullopt, -70.0 },
        { 22050.0f, std::nullopt, -70.0 },
        { 48000.0f, 3, -50.0 }, // the short filter of the analysis front end
        { 22050.0f, 3, -50.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.inputRate << " Hz, L " << c.interpolatorLength.value_or (16));
        Resampler resampler;
        resampler.prepare (fixedInput (c.inputRate, 1024, c.interpolatorLength));
        MonoStream stream (resampler);
        // Twenty input blocks of 1024 frames, drained completely.
        const auto output = stream.drain (testsupport::sine (20 * 1024, 1000.0 / c.inputRate));

        // Output frame j is the input at time j / 44100 s: no delay. The first
        // frames are skipped while the filter reaches back before the input.
        double errorEnergy = 0.0;
        double signalEnergy = 0.0;
        // Error energy over signal energy, in dB, measures how far each output frame j lies from
        // sin(2 pi x 1000 x j / 44100).
        for (std::size_t j = 64; j < output.size(); ++j)
        {
            const double ideal = std::sin (2.0 * M_PI * 1000.0 * static_cast<double> (j) / 44100.0);
            errorEnergy += (output[j] - ideal) * (output[j] - ideal);
            signalEnergy += ideal * ideal;
        }
        EXPECT_LT (10.0 * std::log10 (errorEnergy / signalEnergy), c.maxErrorDb);
    }
}

TEST (Resampler, ChannelsAreResampledAlikeAndResetRestartsExactly)
{
    Resampler resampler;
    resampler.prepare ({ 2, 48000.0f, 44100.0f, true, 1024, std::nullopt });

    const auto left = testsupport::sine (1024 * 4, 440.0 / 48000.0);
    std::vector<float> right (left.size());
    // Right is left times -2; scaling by a power of two and negating are exact in float, so
    // processing both channels alike must give exactly -2 times the left output.
    for (std::size_t i = 0; i < left.size(); ++i)
        right[i] = -2.0f * left[i];

    const auto run = [&]
    {
        std::vector<std::vector<float>> outputs (2);
        for (std::size_t start = 0; start < left.size(); start += 1024)
        {
            const float* inputChannels[2] = { left.data() + start, right.data() + start };
            // The output size is read for each block because the first block is shorter.
            std::vector<float> out0 (resampler.getOutputBlockSize());
            std::vector<float> out1 (out0.size());
            float* outputChannels[2] = { out0.data(), out1.data() };
            resampler.process (AudioBlockView<float const> (inputChannels, 2, 1024),
                               AudioBlockView<float> (outputChannels, 2, out0.size()));
            outputs[0].insert (outputs[0].end(), out0.begin(), out0.end());
            outputs[1].insert (outputs[1].end(), out1.begin(), out1.end());
        }
        return outputs;
    };

    const auto first = run();
    for (std::size_t j = 0; j < first[0].size(); ++j)
        ASSERT_EQ (first[1][j], -2.0f * first[0][j]) << "frame " << j;

    // After reset, the same input must reproduce the first run exactly, including the shortened
    // first block.
    resampler.reset();
    EXPECT_EQ (run(), first);
}

TEST (Resampler, PrepareAgainRebuildsTheEngines)
{
    Resampler resampler;
    resampler.prepare (fixedInput (48000.0f, 1024));
    // A temporary stream advances the engines once, so the second prepare has running state to
    // discard.
    MonoStream (resampler).next (std::vector<float> (1024, 0.5f));

    resampler.prepare (fixedInput (22050.0f, 512));

    // The same values as the fresh 22050 Hz case in LargestBlocksFollowTheModeAndRates: the output
    // is back at a 1008-frame first block.
    EXPECT_EQ (resampler.getMaxOutputBlockSize(), 1025u);
    EXPECT_EQ (resampler.getOutputBlockSize(), 1008u);
}
