#include "formats/CheckedPcmFormats.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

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
juce::uint64 readSizeLittleEndian (juce::InputStream& stream)
{
    return static_cast<juce::uint32> (stream.readInt());
}

juce::uint64 readSizeBigEndian (juce::InputStream& stream)
{
    return static_cast<juce::uint32> (stream.readIntBigEndian());
}

/** The stream's length, or the largest position when the stream does not know it. */
juce::int64 lengthOf (juce::InputStream& stream)
{
    const auto length = stream.getTotalLength();
    return length >= 0 ? length : std::numeric_limits<juce::int64>::max();
}

juce::uint64 bytesHeldAfter (juce::int64 position, juce::int64 streamEnd)
{
    return static_cast<juce::uint64> (juce::jmax (juce::int64 { 0 }, streamEnd - position));
}

/** Where a span of size bytes from start ends: the stream's end when the size claims more
    than the stream holds. Every size that a header gives goes through here, so that no sum of
    a position and a size (up to 2^64 - 1 in an RF64 file) can overflow. */
juce::int64 endOfSpan (juce::int64 start, juce::uint64 size, juce::int64 streamEnd)
{
    return size > bytesHeldAfter (start, streamEnd) ? juce::jmax (start, streamEnd) : start + static_cast<juce::int64> (size);
}

/** A RIFF chunk's end: its size is padded to an even number of bytes. */
juce::int64 endOfRiffChunk (juce::int64 start, juce::uint64 size, juce::int64 streamEnd)
{
    const auto end = endOfSpan (start, size, streamEnd);
    return end < streamEnd ? end + static_cast<juce::int64> (size & 1) : end;
}

/** A size field of a header. */
struct SizeField
{
    juce::int64 position = 0;
    int numBytes = 4;
    bool isBigEndian = false;
    juce::uint64 largest = 0xffffffff; // the largest size that JUCE's reader takes from it
};

/** A size field's bytes as the chunk walk took the size. */
struct MendedField
{
    juce::int64 position;
    int numBytes;
    std::array<char, 8> bytes;
};

/** What a walk of a stream's chunks found: where the audio starts (-1 when the stream has
    none that the reader could read), and the size fields that JUCE's reader must be shown
    as the walk took them, to find the same audio. */
struct ChunkLayout
{
    juce::int64 audioStart = -1;
    std::vector<MendedField> mendedFields;

    /** Shows JUCE's reader the size taken in the field, when the header holds another there. */
    void mend (const SizeField& field, juce::uint64 held, juce::uint64 taken)
    {
        if (taken == held)
            return;

        MendedField mended { field.position, field.numBytes, {} };

        for (int i = 0; i < field.numBytes; ++i)
            mended.bytes[static_cast<std::size_t> (field.isBigEndian ? field.numBytes - 1 - i : i)] = static_cast<char> (taken >> (8 * i));

        mendedFields.push_back (mended);
    }
};

/** The stream that JUCE's reader reads when a header's size fields were mended: the source's
    bytes and positions, with those fields showing the sizes that the chunk walk took. JUCE's
    readers walk the chunks again from these fields themselves (a RIFF size of 0 hides every
    chunk from them, and an RF64 size near 2^63 overflows their sums), so mending only our own
    walk would not reach them. The source becomes this stream's own once the reader is kept. */
class MendedHeaderStream final : public juce::InputStream
{
public:
    MendedHeaderStream (juce::InputStream& sourceToRead, std::vector<MendedField> fieldsToShow)
        : source (sourceToRead), fields (std::move (fieldsToShow))
    {
    }

    void takeOwnershipOfSource() { ownedSource.reset (&source); }

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return source.isExhausted(); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 newPosition) override { return source.setPosition (newPosition); }

    int read (void* destination, int maxBytesToRead) override
    {
        const auto start = source.getPosition();
        const auto numRead = source.read (destination, maxBytesToRead);
        auto* bytes = static_cast<char*> (destination);

        for (const auto& field : fields)
            for (int i = 0; i < field.numBytes; ++i)
                if (const auto at = field.position + i - start; at >= 0 && at < numRead)
                    bytes[at] = field.bytes[static_cast<std::size_t> (i)];

        return numRead;
    }

private:
    juce::InputStream& source;
    std::unique_ptr<juce::InputStream> ownedSource;
    const std::vector<MendedField> fields;
};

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
                                              ChunkLayout (*walkChunks) (juce::InputStream&))
{
    if (stream == nullptr)
        return nullptr;

    const auto streamStart = stream->getPosition();
    const auto streamEnd = stream->getTotalLength();
    const auto layout = walkChunks (*stream);

    std::unique_ptr<MendedHeaderStream> mendedStream;
    std::unique_ptr<juce::AudioFormatReader> reader;

    // A file without audio, or with a chunk the reader would allocate a damaged size for, never
    // reaches the reader. The stream stays the caller's until the reader is known to be good.
    if (layout.audioStart >= 0 && stream->setPosition (streamStart))
    {
        if (! layout.mendedFields.empty())
            mendedStream = std::make_unique<MendedHeaderStream> (*stream, layout.mendedFields);

        reader.reset (format.JuceFormat::createReaderFor (mendedStream != nullptr ? mendedStream.get() : stream, false));
    }

    if (reader == nullptr || ! hasDecodableLayout (*reader))
    {
        if (reader != nullptr)
            reader->input = nullptr;

        if (deleteStreamIfOpeningFails)
            delete stream;

        return nullptr;
    }

    if (mendedStream != nullptr)
    {
        mendedStream->takeOwnershipOfSource();
        mendedStream.release(); // the reader's input now
    }

    if (streamEnd >= 0)
    {
        const auto bytesPerFrame = static_cast<juce::int64> (reader->numChannels) * reader->bitsPerSample / 8;
        const auto framesHeld = juce::jmax (juce::int64 { 0 }, streamEnd - layout.audioStart) / bytesPerFrame;
        reader->lengthInSamples = juce::jmin (reader->lengthInSamples, framesHeld);
    }

    return reader.release();
}

/** The last data chunk that a walk of a WAV stream's chunks found. */
struct DataChunk
{
    juce::int64 audioStart = -1;
    juce::int64 sizePosition = 0; // of the size field in the chunk's header
    juce::uint64 size = 0; // the size that gives the audio's length, as the header holds it
    bool isRefused = false; // a chunk that the reader loads whole claims more than the stream holds
};

ChunkLayout findWavLayout (juce::InputStream& stream)
{
    const auto streamEnd = lengthOf (stream);
    const auto container = readId (stream);
    const bool isRF64 = isId (container, "RF64");

    if (! isRF64 && ! isId (container, "RIFF"))
        return {};

    // In an RF64 file this field is -1, and the ds64 chunk holds the RIFF size.
    SizeField riffSizeField { stream.getPosition() };
    auto riffSize = readSizeLittleEndian (stream);
    const auto riffStart = stream.getPosition();

    if (! isId (readId (stream), "WAVE"))
        return {};

    // JUCE's reader takes the ds64 chunk's sizes as signed 64-bit values.
    constexpr auto largestRF64Size = static_cast<juce::uint64> (std::numeric_limits<juce::int64>::max());
    SizeField rf64DataSizeField;
    juce::uint64 rf64DataSize = 0;

    if (isRF64)
    {
        if (! isId (readId (stream), "ds64"))
            return {};

        const auto size = readSizeLittleEndian (stream);

        if (size < 28)
            return {};

        const auto chunkEnd = endOfRiffChunk (stream.getPosition(), size, streamEnd);
        riffSizeField = { stream.getPosition(), 8, false, largestRF64Size };
        riffSize = static_cast<juce::uint64> (stream.readInt64());
        rf64DataSizeField = { stream.getPosition(), 8, false, largestRF64Size };
        rf64DataSize = static_cast<juce::uint64> (stream.readInt64());
        stream.setPosition (chunkEnd);
    }

    const auto firstChunk = stream.getPosition();

    // The reader takes the last data chunk; in an RF64 file the ds64 chunk gives its size unless
    // that is 0. When the RIFF size is unknown, a data size of 0 is what an unfinished recording
    // leaves too: its audio runs to the stream's end.
    const auto walkTo = [&] (juce::int64 end, bool isRiffSizeUnknown)
    {
        DataChunk data;

        while (stream.getPosition() < end && ! stream.isExhausted())
        {
            const auto id = readId (stream);
            const auto sizePosition = stream.getPosition();
            const auto size = readSizeLittleEndian (stream);
            const auto chunkStart = stream.getPosition();
            auto walkedSize = size;

            if (isChunkLoadedWhole (id, false) && size > bytesHeldAfter (chunkStart, streamEnd))
                return DataChunk { -1, 0, 0, true };

            if (isId (id, "data"))
            {
                data = { chunkStart, sizePosition, isRF64 ? rf64DataSize : size, false };

                if (isRF64 && rf64DataSize > 0)
                    walkedSize = rf64DataSize;

                if (isRiffSizeUnknown && data.size == 0)
                    break;
            }
            else if (size == 0 && ! isChunkTheWavReaderReads (id))
            {
                break;
            }

            if (! stream.setPosition (endOfRiffChunk (chunkStart, walkedSize, streamEnd)))
                break;
        }

        return data;
    };

    auto riffEnd = endOfSpan (riffStart, riffSize, streamEnd);
    auto data = walkTo (riffEnd, false);

    // A RIFF size of 0, or one that ends before the audio, is what an unfinished recording
    // leaves (its writer fills the sizes in when it closes the file): it is taken as unknown,
    // and the chunks are walked to the stream's end.
    const bool isRiffSizeUnknown = ! data.isRefused && (data.audioStart < 0 || riffEnd <= data.audioStart);

    if (isRiffSizeUnknown && stream.setPosition (firstChunk))
    {
        riffEnd = endOfSpan (riffStart, riffSizeField.largest, streamEnd);
        data = walkTo (riffEnd, true);
    }

    ChunkLayout layout;

    if (data.isRefused || data.audioStart < 0)
        return layout;

    const auto dataSizeField = isRF64 ? rf64DataSizeField : SizeField { data.sizePosition };
    const auto dataEnd = endOfSpan (data.audioStart, isRiffSizeUnknown && data.size == 0 ? dataSizeField.largest : data.size, streamEnd);

    layout.audioStart = data.audioStart;
    layout.mend (riffSizeField, riffSize, static_cast<juce::uint64> (riffEnd - riffStart));
    layout.mend (dataSizeField, data.size, static_cast<juce::uint64> (dataEnd - data.audioStart));
    return layout;
}

ChunkLayout findAiffLayout (juce::InputStream& stream)
{
    const auto streamEnd = lengthOf (stream);

    if (! isId (readId (stream), "FORM"))
        return {};

    // JUCE's reader takes the FORM size as a signed 32-bit value.
    const SizeField formSizeField { stream.getPosition(), 4, true, 0x7fffffff };
    const auto formSize = readSizeBigEndian (stream);
    const auto formStart = stream.getPosition();
    const auto end = endOfSpan (formStart, juce::jmin (formSize, formSizeField.largest), streamEnd);
    const auto type = readId (stream);

    if (! isId (type, "AIFF") && ! isId (type, "AIFC"))
        return {};

    juce::int64 audioStart = -1;

    while (stream.getPosition() < end && ! stream.isExhausted())
    {
        const auto id = readId (stream);
        const auto chunkSize = readSizeBigEndian (stream);
        const auto chunkEnd = endOfSpan (stream.getPosition(), chunkSize, streamEnd);

        if (isChunkLoadedWhole (id, true) && chunkSize > bytesHeldAfter (stream.getPosition(), streamEnd))
            return {};

        if (isId (id, "SSND"))
        {
            const auto offset = stream.readIntBigEndian();
            audioStart = stream.getPosition() + 4 + offset;
        }

        if (chunkEnd < stream.getPosition() || ! stream.setPosition (chunkEnd + (chunkEnd & 1)))
            break;
    }

    ChunkLayout layout;

    if (audioStart >= 0)
    {
        layout.audioStart = audioStart;
        layout.mend (formSizeField, formSize, static_cast<juce::uint64> (end - formStart));
    }

    return layout;
}
} // namespace

juce::int64 findWavAudioStart (juce::InputStream& stream)
{
    return findWavLayout (stream).audioStart;
}

juce::int64 findAiffAudioStart (juce::InputStream& stream)
{
    return findAiffLayout (stream).audioStart;
}

juce::AudioFormatReader* CheckedWavAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    return createCheckedReader<juce::WavAudioFormat> (*this, sourceStream, deleteStreamIfOpeningFails, findWavLayout);
}

juce::AudioFormatReader* CheckedAiffAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    return createCheckedReader<juce::AiffAudioFormat> (*this, sourceStream, deleteStreamIfOpeningFails, findAiffLayout);
}
