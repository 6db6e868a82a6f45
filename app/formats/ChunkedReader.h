#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>
#include <vector>

/** Reads a file's samples block by block for the analysis, asking the reader
    for a whole chunk of blocks at a time: each call into a reader costs a
    seek and a read of the file, so small blocks read one by one spend more
    time in the reader than in decoding.

    A chunk holds at most maxChunkBytes of samples, whatever the channel count
    (but always one whole block): a file of 4096 channels would otherwise ask
    for a gigabyte per chunk.

    When the reader fails on a chunk, the block asked for is read on its own
    (and the next one starts a new chunk), so a failure costs only the blocks
    it lies in, as when every block is read alone.
*/
class ChunkedReader
{
public:
    /** The most bytes of samples that a chunk of more than one block holds. */
    static constexpr std::size_t maxChunkBytes = std::size_t { 2 } << 20;

    /** The reader must outlive this object. blockSize is the most samples per channel that
        read is asked for at a time; chunkSize the most that a chunk holds, fewer when the
        channels are many. */
    ChunkedReader (juce::AudioFormatReader& reader, int blockSize, int chunkSize);

    /** The samples [position, position + numSamples) of every channel (numSamples at most
        the block size); past the end of the file, zeros. Returns false, with the block
        zeroed, when the reader fails on this block. The pointers stay valid until the
        next call. */
    bool read (juce::int64 position, int numSamples, const float* const*& channels);

private:
    juce::AudioFormatReader& reader;
    juce::AudioBuffer<float> chunk;
    juce::int64 chunkStart = 0;
    int chunkLength = 0; // samples of chunk that hold the file from chunkStart on
    std::vector<const float*> pointers;
};
