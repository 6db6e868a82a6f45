/*
 * Tests a static downmix that writes, for each sample, the mean of all input channels into a mono
 * output view. It refuses a block with no channels or with a length unlike the output's, and a
 * refusal leaves the output untouched.
 */
#include "Algorithms/Downmixer.h"

#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarvo;
using testsupport::messageOf;

TEST (Downmixer, OutputIsTheMeanOfTheChannels)
{
    struct Case
    {
        std::vector<std::vector<float>> channels;
        std::vector<float> mean;
    };
    // Each case lists its channels and the expected mean. The output starts filled with -7, so any
    // sample left unwritten fails the comparison.
    const Case cases[] = {
        { { { 1, 3 }, { 3, 5 } }, { 2, 4 } },
        { { { 1, -2, 0.5f } }, { 1, -2, 0.5f } },         // mono passes unchanged
        { { { 3, 0 }, { 6, 0 }, { 0, 3 } }, { 3, 1 } },
        // The sum is scaled by the float 1/3, which rounds otherwise than 5 / 3.
        { { { 5 }, { 0 }, { 0 } }, { 5.0f * (1.0f / 3.0f) } },
    };

    for (const auto& c : cases)
    {
        // The pointers refer to the case's own vectors, which outlive the call.
        std::vector<const float*> pointers;
        for (const auto& channel : c.channels)
            pointers.push_back (channel.data());
        std::vector<float> output (c.mean.size(), -7.0f);

        Downmixer::process (AudioBlockView<float const> (pointers.data(), pointers.size(), c.mean.size()),
                            VectorView<float> (output.data(), output.size()));

        EXPECT_EQ (output, c.mean);
    }
}

TEST (Downmixer, ReadsChannelsFromTheirStartSample)
{
    float left[4] = { 9, 9, 1, 3 };
    float right[4] = { 9, 9, 3, 5 };
    const float* channels[2] = { left, right };
    float output[2] = {};

    // A view of 2 samples from sample 2 skips the 9s: (1 + 3) / 2 = 2 and (3 + 5) / 2 = 4.
    Downmixer::process (AudioBlockView<float const> (channels, 2, 2, 2), VectorView<float> (output, 2));

    EXPECT_EQ (output[0], 2.0f);
    EXPECT_EQ (output[1], 4.0f);
}

TEST (Downmixer, RefusesBlocksItCannotMix)
{
    float output[2] = { 5, 6 };
    const auto noChannels = messageOf ([&] {
        // A null channel table with 0 channels trips the first check before any sample is read.
        Downmixer::process (AudioBlockView<float const> (nullptr, 0, 2), VectorView<float> (output, 2));
    });
    EXPECT_TRUE (testsupport::matches (noChannels, { "Cannot process", "inputBlock.getNumChannels() >= 1",
                                                   "Algorithms/Downmixer.h", 17 }))
        << noChannels;

    const float samples[3] = { 1, 2, 3 };
    const auto wrongLength = messageOf ([&] {
        // Three samples against an output of two trips the length check.
        Downmixer::process (AudioBlockView<float const> (samples, 3), VectorView<float> (output, 2));
    });
    EXPECT_TRUE (testsupport::matches (wrongLength, { "Cannot process", "inputBlock.getNumSamples() == outputBlock.size()",
                                                    "Algorithms/Downmixer.h", 18 }))
        << wrongLength;

    // The output keeps its 5 and 6, so neither refused call wrote to it.
    EXPECT_EQ (output[0], 5.0f);
    EXPECT_EQ (output[1], 6.0f);
}
