#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

/** Reads a file's samples block by block for the analysis, asking the reader
    for a whole chunk of blocks at a time: each call into a reader costs a
    seek and a read of the file, so small blocks read one by one spend more
    time in the reader than in decoding.

    When the reader fails on a chunk, the block asked for is read on its own
    (and the next one starts a new chunk), so a failure costs only the blocks
    it lies in, as when every block is read alone.
*/
class ChunkedReader
{
public:
    /** The reader must outlive this object; chunkSize is in samples per channel. */
    ChunkedReader (juce::AudioFormatReader& reader, int chunkSize);

    /** The samples [position, position + numSamples) of every channel (numSamples at most
        the chunk size); past the end of the file, zeros. Returns false, with the block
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
