/*
 * Tests a per-channel sliding block. prepare takes a block size, a hop size and a channel count.
 * Each process call drops the oldest hop, appends the new one and copies the whole block out. The
 * block starts as zeros and hopCount counts the processed hops; prepare and reset both start over
 * from zeros. Invalid parameters and misshapen views are refused before any state changes.
 */
#include "Algorithms/Hopping.h"

#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarvo;
using testsupport::messageOf;

namespace
{
/** Runs one hop of a mono Hopping and returns its output block. */
std::vector<float> hop (Hopping& hopping, std::vector<float> samples)
{
    // The output is sized from the prepared blockSize, while the input takes however many samples
    // are given, so the shape checks still run.
    std::vector<float> output (hopping.blockSize);
    hopping.process (AudioBlockView<float const> (samples.data(), samples.size()),
                     AudioBlockView<float> (output.data(), output.size()));
    return output;
}
} // namespace

TEST (Hopping, BlockHoldsTheLastHopsAfterLeadingZeros)
{
    Hopping hopping;
    // Block size 4, hop size 2, one channel, in that order.
    hopping.prepare ({ 4, 2, 1 });

    // Each hop of 2 pushes the oldest 2 out: first the leading zeros, then 1 and 2.
    EXPECT_EQ (hop (hopping, { 1, 2 }), (std::vector<float> { 0, 0, 1, 2 }));
    EXPECT_EQ (hop (hopping, { 3, 4 }), (std::vector<float> { 1, 2, 3, 4 }));
    EXPECT_EQ (hop (hopping, { 5, 6 }), (std::vector<float> { 3, 4, 5, 6 }));
    EXPECT_EQ (hopping.hopCount, 3u);
}

TEST (Hopping, HopAsLongAsTheBlockPassesStraightThrough)
{
    Hopping hopping;
    hopping.prepare ({ 3, 3, 1 });
    // With the hop as long as the block, each output is exactly its input and nothing carries
    // over.
    EXPECT_EQ (hop (hopping, { 1, 2, 3 }), (std::vector<float> { 1, 2, 3 }));
    EXPECT_EQ (hop (hopping, { 4, 5, 6 }), (std::vector<float> { 4, 5, 6 }));
}

TEST (Hopping, ChannelsAreHoppedIndependently)
{
    Hopping hopping;
    hopping.prepare ({ 4, 2, 2 });

    float left[2] = { 1, 2 };
    float right[2] = { -1, -2 };
    float* hopChannels[2] = { left, right };
    float outLeft[4] = {};
    float outRight[4] = {};
    float* outChannels[2] = { outLeft, outRight };
    // Each channel's output gets its own leading zeros followed by its own samples.
    hopping.process (AudioBlockView<float> (hopChannels, 2, 2), AudioBlockView<float> (outChannels, 2, 4));

    EXPECT_EQ (std::vector<float> (outLeft, outLeft + 4), (std::vector<float> { 0, 0, 1, 2 }));
    EXPECT_EQ (std::vector<float> (outRight, outRight + 4), (std::vector<float> { 0, 0, -1, -2 }));
}

TEST (Hopping, PrepareAgainRestartsWithZeros)
{
    Hopping hopping;
    hopping.prepare ({ 4, 2, 1 });
    hop (hopping, { 1, 2 });

    // Preparing again with the same sizes still clears the block and hopCount.
    hopping.prepare ({ 4, 2, 1 });

    EXPECT_EQ (hopping.hopCount, 0u);
    EXPECT_EQ (hop (hopping, { 7, 8 }), (std::vector<float> { 0, 0, 7, 8 }));
}

TEST (Hopping, ResetRestartsWithZerosOnThePreparedSizes)
{
    Hopping hopping;
    hopping.prepare ({ 4, 2, 1 });
    hop (hopping, { 1, 2 });
    hop (hopping, { 3, 4 });

    hopping.reset();

    EXPECT_EQ (hopping.hopCount, 0u);
    EXPECT_EQ (hopping.blockSize, 4u);
    EXPECT_EQ (hop (hopping, { 7, 8 }), (std::vector<float> { 0, 0, 7, 8 }));
}

TEST (Hopping, CopyIsAnIndependentValue)
{
    Hopping hopping;
    hopping.prepare ({ 4, 2, 1 });
    hop (hopping, { 1, 2 });

    Hopping saved = hopping;
    hop (hopping, { 3, 4 });
    // The copy holds its own block, so assigning it back undoes the hop of 3 and 4, and 5 and 6
    // follow 1 and 2.
    hopping = saved;

    EXPECT_EQ (hopping.hopCount, 1u);
    EXPECT_EQ (hop (hopping, { 5, 6 }), (std::vector<float> { 1, 2, 5, 6 }));
}

TEST (Hopping, RefusedPrepareNamesItsCheckAndKeepsTheBlock)
{
    struct Case
    {
        HoppingParameters parameters;
        const char* condition;
        int line;
    };
    // Each case breaks one parameter, and the message must name that parameter's check.
    const Case cases[] = {
        { { 0, 1, 1 }, "prepareParameters.blockSize > 0", 43 },
        { { 4, 0, 1 }, "prepareParameters.hopSize > 0", 44 },
        { { 4, 5, 1 }, "prepareParameters.hopSize <= prepareParameters.blockSize", 45 },
        { { 4, 2, 0 }, "prepareParameters.numChannels > 0", 46 },
    };

    for (const auto& c : cases)
    {
        Hopping hopping;
        hopping.prepare ({ 4, 2, 1 });
        // One hop is done before the refused prepare, so any state it wrongly cleared would show
        // up as hopCount 0 or as leading zeros in the next block.
        hop (hopping, { 1, 2 });

        const auto message = messageOf ([&] { hopping.prepare (c.parameters); });

        EXPECT_TRUE (testsupport::matches (message, { "Cannot prepare", c.condition, "Algorithms/Hopping.h", c.line }))
            << message;
        EXPECT_EQ (hopping.hopCount, 1u);
        EXPECT_EQ (hop (hopping, { 3, 4 }), (std::vector<float> { 1, 2, 3, 4 }));
    }
}

TEST (Hopping, MisshapenBlocksAreRefusedBeforeAnythingChanges)
{
    Hopping hopping;
    hopping.prepare ({ 4, 2, 1 });

    // Two samples as the hop needs, but in two channels of one sample.
    float a = 1;
    float b = 2;
    float* twoChannels[2] = { &a, &b };
    std::vector<float> output (4);
    const auto wrongHop = messageOf ([&] {
        hopping.process (AudioBlockView<float> (twoChannels, 2, 1), AudioBlockView<float> (output.data(), 4));
    });
    EXPECT_TRUE (testsupport::matches (wrongHop, { "Cannot process", "inputHop.hasDimensions (numChannels, hopSize)",
                                                 "Algorithms/Hopping.h", 64 }))
        << wrongHop;

    float hopSamples[2] = { 1, 2 };
    const auto wrongOutput = messageOf ([&] {
        // A single-channel output of 3 samples for a block of 4 trips the output check.
        hopping.process (AudioBlockView<float> (hopSamples, 2), AudioBlockView<float> (output.data(), 3));
    });
    EXPECT_TRUE (testsupport::matches (wrongOutput, { "Cannot process", "outputBlock.hasDimensions (numChannels, blockSize)",
                                                    "Algorithms/Hopping.h", 65 }))
        << wrongOutput;

    // Neither refused call counted a hop.
    EXPECT_EQ (hopping.hopCount, 0u);
}
