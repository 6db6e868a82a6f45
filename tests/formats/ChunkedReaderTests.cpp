/*
 * Checks ChunkedReader against a synthetic reader whose samples can be predicted exactly.
 * CountingReader gives sample i the value i on channel 0 and -i on every other channel, and zero
 * past the end. It counts its calls and its largest request, and fails any read that overlaps a
 * chosen range. readAll walks a file in fixed blocks through ChunkedReader and gathers each
 * block's result and its first two channels. The tests then check three things: the samples that
 * come out, which blocks are reported lost, how many underlying reads were made, and how large a
 * read grows as the channel count rises.
 */
#include "formats/ChunkedReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
/** Channels whose sample i is i in the first and -i in the others; any read that touches
    [failFrom, failTo) fails. */
class CountingReader : public juce::AudioFormatReader
{
public:
    // With failFrom = failTo = -1 no read ever fails, because a non-negative start is never below
    // -1.
    CountingReader (juce::int64 length, juce::int64 failFromSample, juce::int64 failToSample, unsigned int channels = 2)
        : juce::AudioFormatReader (nullptr, "counting"), failFrom (failFromSample), failTo (failToSample)
    {
        lengthInSamples = length;
        numChannels = channels;
        sampleRate = 44100.0;
        bitsPerSample = 32;
        // Because the data is floating point, the int* buffers handed to readSamples are treated
        // as float arrays, following JUCE's reader convention.
        usesFloatingPointData = true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        // Both counters are updated before the failure check, so failed reads count toward the
        // call limit and the size limit too.
        ++calls;
        largestRead = std::max (largestRead, numSamples);
        // Half-open overlap test. For example, a chunk at 400 of 400 samples against a failure at
        // [550, 560): 400 < 560 and 800 > 550, so the whole chunk fails.
        if (startSampleInFile < failTo && startSampleInFile + numSamples > failFrom)
            return false;
        for (int c = 0; c < numDestChannels; ++c)
            if (destChannels[c] != nullptr)
                for (int i = 0; i < numSamples; ++i)
                {
                    const auto index = startSampleInFile + i;
                    // Requests past lengthInSamples are padded with zeros, so a chunk that runs
                    // off the end of the file still succeeds.
                    const float value = index < lengthInSamples ? static_cast<float> (c == 0 ? index : -index) : 0.0f;
                    reinterpret_cast<float*> (destChannels[c])[startOffsetInDestBuffer + i] = value;
                }
        return true;
    }

    int calls = 0;
    int largestRead = 0;

private:
    juce::int64 failFrom, failTo;
};

/** Reads the whole file in blocks; returns each block's outcome. */
std::vector<bool> readAll (ChunkedReader& blocks, juce::int64 length, int blockSize, std::vector<float>& left,
                           std::vector<float>& right)
{
    std::vector<bool> outcomes;
    for (juce::int64 position = 0; position < length; position += blockSize)
    {
        // The last block may be short: with a length of 950 and a block size of 100, the block at
        // 900 has n = 50.
        const auto n = static_cast<int> (std::min<juce::int64> (blockSize, length - position));
        const float* const* channels = nullptr;
        outcomes.push_back (blocks.read (position, n, channels));
        // Channels are copied even when read returns false, so ChunkedReader must still supply
        // valid pointers for a lost block. The test expects zeros there. Only channels 0 and 1 are
        // copied, so the reader needs at least two channels.
        left.insert (left.end(), channels[0], channels[0] + n);
        right.insert (right.end(), channels[1], channels[1] + n);
    }
    return outcomes;
}
} // namespace

TEST (ChunkedReader, BlocksHoldTheFileAndOnlyTheBlocksOfAFailureAreLost)
{
    // maxCalls is an upper bound on CountingReader::readSamples calls. outcomes holds one expected
    // result per 100-sample block.
    struct Case { juce::int64 length, failFrom, failTo; int maxCalls; std::vector<bool> outcomes; };
    const Case cases[] = {
        // 10 blocks of 100 in chunks of 400: three reads, a short last block.
        { 950, -1, -1, 3, { true, true, true, true, true, true, true, true, true, true } },
        // A failure inside block 5 (samples 500 to 599) loses that block alone: the chunks
        // from 400 and from 500 fail, blocks 4 and 5 are read alone, 600 on is one chunk.
        { 1000, 550, 560, 6, { true, true, true, true, true, false, true, true, true, true } },
    };
    for (const auto& c : cases)
    {
        CountingReader reader (c.length, c.failFrom, c.failTo);
        // Blocks of 100 samples, read from the underlying reader in chunks of up to 400.
        ChunkedReader blocks (reader, 100, 400);
        std::vector<float> left, right;
        EXPECT_EQ (readAll (blocks, c.length, 100, left, right), c.outcomes);
        EXPECT_LE (reader.calls, c.maxCalls);
        ASSERT_EQ (left.size(), static_cast<std::size_t> (c.length));
        for (juce::int64 i = 0; i < c.length; ++i)
        {
            // The lost block is the whole 100-sample block holding failFrom: 550 gives samples 500
            // to 599. The failFrom >= 0 check is needed because -1 / 100 * 100 truncates to 0,
            // which would otherwise mark samples 0 to 99 as lost.
            const bool lost = i >= c.failFrom / 100 * 100 && i < c.failFrom / 100 * 100 + 100 && c.failFrom >= 0;
            const float expected = lost ? 0.0f : static_cast<float> (i);
            ASSERT_EQ (left[static_cast<std::size_t> (i)], expected) << "sample " << i;
            // For a lost sample this expects -0.0f, which compares equal to the 0.0f that was
            // read.
            ASSERT_EQ (right[static_cast<std::size_t> (i)], -expected) << "sample " << i;
        }
    }
}

TEST (ChunkedReader, AChunkHoldsABoundedNumberOfBytesWhateverTheChannelCount)
{
    constexpr int blockSize = 1024;
    // 65536 samples per chunk.
    constexpr int chunkSize = 64 * blockSize;
    // Bytes a read of `samples` float samples takes across all channels.
    const auto bytesPerChunk = [] (unsigned int channels, int samples) { return sizeof (float) * channels * static_cast<std::size_t> (samples); };

    struct Case { unsigned int channels; int expectedRead; const char* why; };
    const Case cases[] = {
        { 2, chunkSize, "stereo: whole chunks of 64 blocks, as before" },
        { 64, static_cast<int> (ChunkedReader::maxChunkBytes / bytesPerChunk (64, 1)), "fewer samples, the same bytes" },
        { 4096, blockSize, "a WAV file of 4096 8-bit channels: one block, not a gigabyte" },
    };
    for (const auto& c : cases)
    {
        // Ten chunks long with no failing range. Only the first four blocks are read below, so the
        // largest read is the first chunk fetch.
        CountingReader reader (10 * chunkSize, -1, -1, c.channels);
        ChunkedReader blocks (reader, blockSize, chunkSize);
        const float* const* channels = nullptr;
        for (juce::int64 position = 0; position < 4 * blockSize; position += blockSize)
            ASSERT_TRUE (blocks.read (position, blockSize, channels)) << c.why;
        EXPECT_EQ (reader.largestRead, c.expectedRead) << c.why;
        // A read may exceed maxChunkBytes only when a single block alone is larger. With 4096
        // channels, one block is 4 * 4096 * 1024 bytes.
        EXPECT_LE (bytesPerChunk (c.channels, reader.largestRead), std::max (ChunkedReader::maxChunkBytes, bytesPerChunk (c.channels, blockSize)))
            << c.why;
        // The last channel holds the negated index. Sample 5 of the block at 3 * 1024 must be
        // -3077, which shows that the pointers move to the latest block on every channel.
        EXPECT_EQ (channels[c.channels - 1][5], -static_cast<float> (3 * blockSize + 5)) << c.why;
    }
}
