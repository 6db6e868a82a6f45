/*
 * Tests that a ScheduledJumpSource passes its source through unchanged and, once a jump is
 * scheduled at a sample offset, reads from the target starting exactly at that sample. Every
 * sample of the float WAV ramp encodes its own source index, so producedIndices turns an output
 * buffer back into the indices it came from, and indicesOf builds the expected list from runs.
 * Each fixture prepares the jumper for 16-sample blocks and starts the source reading at 100. The
 * parameterised cases place the offset inside the first block, at its edges, before it (zero or
 * negative) and in the second block.
 */
#include "ScheduledJumpSource.h"

#include "TestAudio.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
constexpr int blockSize = 16;
constexpr juce::int64 startPosition = 100;
constexpr juce::int64 jumpTarget = 1000;
constexpr float step = 1.0f / 4096.0f; // a float WAV holds every sample index times this exactly

/** A stretch of source sample indices: first, first + 1, ... (numSamples of them). */
struct Run
{
    int first;
    int numSamples;
};

// Expands the runs in order, e.g. { { 100, 2 }, { 1000, 1 } } gives 100, 101, 1000.
std::vector<int> indicesOf (const std::vector<Run>& runs)
{
    std::vector<int> indices;
    for (const auto& run : runs)
        for (int i = 0; i < run.numSamples; ++i)
            indices.push_back (run.first + i);
    return indices;
}

/** A 32-bit float WAV in memory whose channel 0 holds its sample index times step and
    channel 1 the negated value, read back through a reader source. */
class RampSource
{
public:
    // Two channels of 4096 samples written at 32 bits, so each float is stored as it was computed.
    // bytes is declared before source, so it is built first and is ready when the reader is made
    // from it; the true hands ownership of the reader to the source.
    RampSource()
        : bytes (testaudio::makeWavBytes (testaudio::makeSignal (2, 4096, [] (int channel, int i)
                                                                 { return (channel == 0 ? 1.0f : -1.0f) * static_cast<float> (i) * step; }),
                                          44100.0, 32)),
          source (testaudio::makeWavReader (bytes).release(), true)
    {
    }

    juce::MemoryBlock bytes;
    juce::AudioFormatReaderSource source;
};

/** The source index each sample of channel 0 came from, after checking that channel 1
    carries the same indices. */
std::vector<int> producedIndices (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples)
{
    std::vector<int> indices;
    for (int i = startSample; i < startSample + numSamples; ++i)
    {
        const float value = buffer.getSample (0, i);
        // Checking channel 1 catches a jump that was applied to only one channel.
        EXPECT_EQ (buffer.getSample (1, i), -value) << "sample " << i;
        // Both the value and step are exact, so the division gives the integer index with no
        // rounding; a silent sample gives index 0.
        indices.push_back (static_cast<int> (value / step));
    }
    return indices;
}

/** A ScheduledJumpSource over a RampSource, prepared for blocks of blockSize,
    reading from startPosition. */
class ScheduledJumpSourceTest : public testing::Test
{
protected:
    ScheduledJumpSourceTest()
    {
        jumper.prepareToPlay (blockSize, 44100.0);
        ramp.source.setNextReadPosition (startPosition);
    }

    RampSource ramp;
    // Declared after ramp, so it is constructed after the source it points to and destroyed before
    // it.
    ScheduledJumpSource jumper { &ramp.source };
};

struct JumpCase
{
    juce::int64 offset;
    // The runs must cover 2 * blockSize = 32 samples.
    std::vector<Run> expected; // two blocks of source indices
    // True only when the offset is blockSize or more, so the first block ends before the jump
    // sample.
    bool pendingAfterFirstBlock;
    const char* why;
};

class ScheduledJumpTest : public ScheduledJumpSourceTest,
                          public testing::WithParamInterface<JumpCase>
{
};
} // namespace

TEST_P (ScheduledJumpTest, JumpsAtTheScheduledSample)
{
    const auto& c = GetParam();
    SCOPED_TRACE (c.why);
    // For offset 20, the first block reads 100..115 and the jump stays pending; the second block
    // reads 116..119, then 1000..1011, giving { 100, 20 } and { 1000, 12 }.
    jumper.scheduleJump (jumpTarget, c.offset);

    // Room for both blocks; each call writes only its own half, chosen by startSample.
    juce::AudioBuffer<float> buffer (2, 2 * blockSize);
    jumper.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, blockSize));
    EXPECT_EQ (jumper.isJumpPending(), c.pendingAfterFirstBlock);
    jumper.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, blockSize, blockSize));
    EXPECT_FALSE (jumper.isJumpPending());

    EXPECT_EQ (producedIndices (buffer, 0, 2 * blockSize), indicesOf (c.expected));
}

INSTANTIATE_TEST_SUITE_P (
    ScheduledJumpSource, ScheduledJumpTest,
    testing::Values (
        JumpCase { 5, { { 100, 5 }, { 1000, 27 } }, false, "inside the block: the first 5 samples from the old position" },
        JumpCase { 1, { { 100, 1 }, { 1000, 31 } }, false, "one sample into the block" },
        JumpCase { 15, { { 100, 15 }, { 1000, 17 } }, false, "at the block's last sample" },
        JumpCase { 0, { { 1000, 32 } }, false, "offset 0: the jump comes before the block, not a block late" },
        JumpCase { -3, { { 1003, 32 } }, false, "overdue by 3 samples: starts 3 samples past the target" },
        JumpCase { 16, { { 100, 16 }, { 1000, 16 } }, true, "exactly one block ahead: at the start of the next block" },
        JumpCase { 20, { { 100, 20 }, { 1000, 12 } }, true, "in the next block" }));

TEST_F (ScheduledJumpSourceTest, WithoutAJumpPassesTheSourceThrough)
{

    juce::AudioBuffer<float> buffer (2, blockSize);
    jumper.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, blockSize));

    EXPECT_FALSE (jumper.isJumpPending());
    EXPECT_EQ (producedIndices (buffer, 0, blockSize), indicesOf ({ { 100, blockSize } }));
}

TEST_F (ScheduledJumpSourceTest, ASplitBlockInsideALargerBufferWritesOnlyItsOwnSamples)
{
    jumper.scheduleJump (jumpTarget, 6);

    // The 7.0 fill marks samples outside 10..29, so the test can check they are left untouched.
    // The source ends at 1000 + 14 because 14 samples were read after the jump.
    juce::AudioBuffer<float> buffer (2, 40);
    for (int channel = 0; channel < 2; ++channel)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), 7.0f, 40);
    jumper.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 10, 20));

    EXPECT_EQ (producedIndices (buffer, 10, 20), indicesOf ({ { 100, 6 }, { 1000, 14 } }));
    for (int channel = 0; channel < 2; ++channel)
        for (int i : { 0, 9, 30, 39 })
            EXPECT_EQ (buffer.getSample (channel, i), 7.0f) << "channel " << channel << ", sample " << i;
    EXPECT_EQ (ramp.source.getNextReadPosition(), jumpTarget + 14);
}

TEST_F (ScheduledJumpSourceTest, AJumpPastTheEndOfTheSourceGivesSilenceAfterTheOffset)
{
    // The target lies past the 4096-sample file, so every sample after offset 4 reads as zero.
    jumper.scheduleJump (10000, 4);

    juce::AudioBuffer<float> buffer (2, blockSize);
    jumper.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, blockSize));

    EXPECT_EQ (producedIndices (buffer, 0, 4), indicesOf ({ { 100, 4 } }));
    for (int i = 4; i < blockSize; ++i)
        EXPECT_EQ (buffer.getSample (0, i), 0.0f) << "sample " << i;
}

TEST (ScheduledJumpSource, WithoutASourceTheOutputIsSilence)
{
    ScheduledJumpSource jumper (nullptr);
    jumper.prepareToPlay (blockSize, 44100.0);
    jumper.scheduleJump (jumpTarget, 0);

    juce::AudioBuffer<float> buffer (2, blockSize);
    // Prefilling with 0.5 means a magnitude of 0 proves the jumper cleared the block rather than
    // leaving it alone.
    juce::FloatVectorOperations::fill (buffer.getWritePointer (0), 0.5f, blockSize);
    juce::FloatVectorOperations::fill (buffer.getWritePointer (1), 0.5f, blockSize);
    jumper.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, blockSize));

    EXPECT_EQ (buffer.getMagnitude (0, blockSize), 0.0f);
}

TEST_F (ScheduledJumpSourceTest, ANewJumpReplacesAPendingOne)
{
    // Offset 40 would fall in a third block; the second call replaces it, so the jump happens at
    // sample 2 and nothing is left pending.
    jumper.scheduleJump (jumpTarget, 40);
    jumper.scheduleJump (2000, 2);

    juce::AudioBuffer<float> buffer (2, blockSize);
    jumper.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, 0, blockSize));

    EXPECT_FALSE (jumper.isJumpPending());
    EXPECT_EQ (producedIndices (buffer, 0, blockSize), indicesOf ({ { 100, 2 }, { 2000, 14 } }));
}
