#include "formats/CheckedPcmFormats.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <memory>

namespace
{
using ChunkId = std::array<char, 4>;

/** The next four bytes; all zero when the stream ends first. */
ChunkId readId (juce::InputStream& stream)
{
    ChunkId id {};

    if (stream.read (id.data(), 4) != 4)
        id = {};

    return id;
}

bool isId (const ChunkId& id, const char* name)
{
    return std::equal (id.begin(), id.end(), name);
}

bool isOneOf (const ChunkId& id, std::initializer_list<const char*> names)
{
    return std::any_of (names.begin(), names.end(), [&id] (const char* name) { return isId (id, name); });
}

/** Chunks that JUCE's readers load whole into a block allocated at the size the header
    claims (up to 4 GB, and a failed allocation is then written through). */
bool isChunkLoadedWhole (const ChunkId& id, bool isAiff)
{
    return isAiff ? isId (id, "INST") : isOneOf (id, { "bext", "smpl", "inst", "INST", "cue " });
}

/** The chunks that JUCE's WAV reader reads; it stops at any other chunk of size 0. */
bool isChunkTheWavReaderReads (const ChunkId& id)
{
    return isOneOf (id, { "fmt ", "data", "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn" });
}

// Chunk sizes are unsigned 32-bit fields.
juce::int64 readSizeLittleEndian (juce::InputStream& stream)
{
    return static_cast<juce::int64> (static_cast<juce::uint32> (stream.readInt()));
}

juce::int64 readSizeBigEndian (juce::InputStream& stream)
{
    return static_cast<juce::int64> (static_cast<juce::uint32> (stream.readIntBigEndian()));
}

bool hasDecodableLayout (const juce::AudioFormatReader& reader)
{
    const auto bits = reader.bitsPerSample;

    // The channel count and the sample size come from the header as any 32-bit value: the
    // size is checked first, so that their product cannot overflow.
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;

    // Float samples exist only at 32 and 64 bits, and JUCE's readers decode only 32 (64 is
    // refused above). At any other size they decode the samples as integers and then hand
    // those bits on as floats: NaNs and infinities in place of the audio.
    if (reader.usesFloatingPointData && bits != 32)
        return false;

    const auto bytesPerFrame = static_cast<juce::int64> (reader.numChannels) * bits / 8;
    return bytesPerFrame > 0 && bytesPerFrame <= maxPcmBytesPerFrame && reader.lengthInSamples >= 0;
}

/** Makes the reader of JuceFormat (named explicitly: the call must not come back to the
    checked format) and checks it against the stream: see CheckedWavAudioFormat. */
template <typename JuceFormat>
juce::AudioFormatReader* createCheckedReader (JuceFormat& format, juce::InputStream* stream, bool deleteStreamIfOpeningFails,
                                              juce::int64 (*findAudioStart) (juce::InputStream&))
{
    if (stream == nullptr)
        return nullptr;

    const auto streamStart = stream->getPosition();
    const auto streamEnd = stream->getTotalLength();
    const auto audioStart = findAudioStart (*stream);

    // A file without audio, or with a chunk the reader would allocate a damaged size for, never
    // reaches the reader.
    if (audioStart < 0 || ! stream->setPosition (streamStart))
    {
        if (deleteStreamIfOpeningFails)
            delete stream;

        return nullptr;
    }

    std::unique_ptr<juce::AudioFormatReader> reader (format.JuceFormat::createReaderFor (stream, deleteStreamIfOpeningFails));

    if (reader == nullptr)
        return nullptr;

    if (! hasDecodableLayout (*reader))
    {
        // The reader owns the stream now; a caller that keeps it on failure must get it back.
        if (! deleteStreamIfOpeningFails)
            reader->input = nullptr;

        return nullptr;
    }

    if (streamEnd >= 0)
    {
        const auto bytesPerFrame = static_cast<juce::int64> (reader->numChannels) * reader->bitsPerSample / 8;
        const auto framesHeld = juce::jmax (juce::int64 { 0 }, streamEnd - audioStart) / bytesPerFrame;
        reader->lengthInSamples = juce::jmin (reader->lengthInSamples, framesHeld);
    }

    return reader.release();
}
} // namespace

juce::int64 findWavAudioStart (juce::InputStream& stream)
{
    const auto streamEnd = stream.getTotalLength();
    juce::int64 end = 0;
    const auto container = readId (stream);
    const bool isRF64 = isId (container, "RF64");

    if (isId (container, "RIFF"))
    {
        const auto size = readSizeLittleEndian (stream);
        end = stream.getPosition() + size;
    }
    else if (isRF64)
    {
        stream.skipNextBytes (4); // the RIFF size is -1; the ds64 chunk holds it
    }
    else
    {
        return -1;
    }

    const auto riffStart = stream.getPosition();

    if (! isId (readId (stream), "WAVE"))
        return -1;

    juce::int64 rf64DataSize = 0;

    if (isRF64)
    {
        if (! isId (readId (stream), "ds64"))
            return -1;

        const auto size = readSizeLittleEndian (stream);

        if (size < 28)
            return -1;

        const auto chunkEnd = stream.getPosition() + size + (size & 1);
        end = riffStart + stream.readInt64();
        rf64DataSize = stream.readInt64();
        stream.setPosition (chunkEnd);
    }

    juce::int64 audioStart = -1;

    // The reader takes the last data chunk.
    while (stream.getPosition() < end && ! stream.isExhausted())
    {
        const auto id = readId (stream);
        auto size = readSizeLittleEndian (stream);
        const auto chunkStart = stream.getPosition();

        if (isChunkLoadedWhole (id, false) && streamEnd >= 0 && size > streamEnd - chunkStart)
            return -1;

        if (isId (id, "data"))
        {
            audioStart = chunkStart;

            if (isRF64 && rf64DataSize > 0)
                size = rf64DataSize;
        }
        else if (size == 0 && ! isChunkTheWavReaderReads (id))
        {
            break;
        }

        if (! stream.setPosition (chunkStart + size + (size & 1)))
            break;
    }

    return audioStart;
}

juce::int64 findAiffAudioStart (juce::InputStream& stream)
{
    const auto streamEnd = stream.getTotalLength();

    if (! isId (readId (stream), "FORM"))
        return -1;

    const auto size = stream.readIntBigEndian(); // signed, as the reader takes it
    const auto end = stream.getPosition() + size;
    const auto type = readId (stream);

    if (! isId (type, "AIFF") && ! isId (type, "AIFC"))
        return -1;

    juce::int64 audioStart = -1;

    while (stream.getPosition() < end && ! stream.isExhausted())
    {
        const auto id = readId (stream);
        const auto chunkSize = readSizeBigEndian (stream);
        const auto chunkEnd = stream.getPosition() + chunkSize;

        if (isChunkLoadedWhole (id, true) && streamEnd >= 0 && chunkEnd > streamEnd)
            return -1;

        if (isId (id, "SSND"))
        {
            const auto offset = stream.readIntBigEndian();
            audioStart = stream.getPosition() + 4 + offset;
        }

        if (chunkEnd < stream.getPosition() || ! stream.setPosition (chunkEnd + (chunkEnd & 1)))
            break;
    }

    return audioStart;
}

juce::AudioFormatReader* CheckedWavAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    return createCheckedReader<juce::WavAudioFormat> (*this, sourceStream, deleteStreamIfOpeningFails, findWavAudioStart);
}

juce::AudioFormatReader* CheckedAiffAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    return createCheckedReader<juce::AiffAudioFormat> (*this, sourceStream, deleteStreamIfOpeningFails, findAiffAudioStart);
}
