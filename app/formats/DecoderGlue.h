#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstddef>
#include <memory>

/** What the readers over outside decoding libraries (libmpg123, FFmpeg) share: the format
    class around them, the stream callbacks through which a library reads the juce::InputStream
    a reader is given, and the creation of a reader that may fail to open.
*/
namespace decoderglue
{
/** A format that only reads, through a decoder that delivers 32-bit floats of compressed
    audio in one or two channels. A format adds its sample rates and its reader. */
class ReadOnlyCompressedFormat : public juce::AudioFormat
{
public:
    using juce::AudioFormat::AudioFormat;

    /** 32: the reader delivers floats. */
    juce::Array<int> getPossibleBitDepths() override { return { 32 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    /** Always nullptr: the format cannot write. */
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&,
                                              int) override
    {
        return nullptr;
    }
    using juce::AudioFormat::createWriterFor;
};

/** Reads up to numBytes into buffer; the number of bytes read, 0 at the end of the stream. */
int readFromStream (juce::InputStream& stream, void* buffer, std::size_t numBytes);

/** Moves to offset bytes from whence (SEEK_SET, SEEK_CUR or SEEK_END): the new position, or
    -1 when whence is unknown, the target lies before the start or the stream cannot move. */
juce::int64 seekInStream (juce::InputStream& stream, juce::int64 offset, int whence);

/** Clears numSamples float samples of every destination channel from startOffset on. */
void clearChannels (int* const* destChannels, int numDestChannels, int startOffset, int numSamples);

/** Makes a Reader (constructed from the stream, with isOpen() telling whether it could read
    it) and returns it, or nullptr when it does not open. On failure the stream is deleted
    only when deleteStreamIfOpeningFails is true, as juce::AudioFormat::createReaderFor
    promises: probing hands one stream to every format in turn.
*/
template <typename Reader>
juce::AudioFormatReader* createReader (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<Reader> (sourceStream);

    if (reader->isOpen())
        return reader.release();

    // The reader's base deletes its stream; a caller that keeps the stream must get it back.
    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr;

    return nullptr;
}
} // namespace decoderglue
