/*
 * Implements ChunkedReader: the constructor sizes one buffer with samplesPerChunk, and read serves
 * each block from that buffer, refilling it from the reader at the block's own position whenever
 * the block does not lie wholly inside it. The caller gets per-channel pointers offset into the
 * buffer, kept in the pointers vector.
 */
#include "formats/ChunkedReader.h"

#include <algorithm>

namespace
{
// Caps the chunk at maxChunkBytes of floats but never below one block: 2 channels take 8 bytes a
// frame, so 262144 samples are affordable; 4096 channels take 16384 bytes, so only 128 are, and a
// blockSize of 1024 wins.
int samplesPerChunk (const juce::AudioFormatReader& reader, int blockSize, int chunkSize)
{
    const auto bytesPerSample = sizeof (float) * juce::jmax (1u, reader.numChannels);
    const auto affordable = static_cast<juce::int64> (ChunkedReader::maxChunkBytes / bytesPerSample);
    return static_cast<int> (juce::jmax (static_cast<juce::int64> (blockSize), juce::jmin (static_cast<juce::int64> (chunkSize), affordable)));
}
} // namespace

ChunkedReader::ChunkedReader (juce::AudioFormatReader& readerToUse, int blockSize, int chunkSize)
    : reader (readerToUse),
      chunk (static_cast<int> (readerToUse.numChannels), samplesPerChunk (readerToUse, blockSize, chunkSize)),
      pointers (readerToUse.numChannels)
{
}

bool ChunkedReader::read (juce::int64 position, int numSamples, const float* const*& channels)
{
    jassert (numSamples <= chunk.getNumSamples());
    const bool inChunk = position >= chunkStart && position + numSamples <= chunkStart + chunkLength;
    if (! inChunk)
    {
        // Near the end the chunk shrinks to the samples left, but never below numSamples, so a
        // block running past the end is still read whole and gets the zeros the reader gives
        // there.
        const auto wanted = std::max<juce::int64> (numSamples, std::min<juce::int64> (chunk.getNumSamples(),
                                                                                       reader.lengthInSamples - position));
        chunkStart = position;
        chunkLength = static_cast<int> (wanted);
        if (! reader.read (&chunk, 0, chunkLength, position, true, true))
        {
            // Only this block is lost: the next one is read on its own again.
            chunkLength = 0;
            const bool ok = reader.read (&chunk, 0, numSamples, position, true, true);
            if (! ok)
                chunk.clear (0, numSamples);
            channels = chunk.getArrayOfReadPointers();
            return ok;
        }
    }

    for (int c = 0; c < chunk.getNumChannels(); ++c)
        pointers[static_cast<std::size_t> (c)] = chunk.getReadPointer (c, static_cast<int> (position - chunkStart));
    channels = pointers.data();
    return true;
}
