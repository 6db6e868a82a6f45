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

/** Chunks of metadata that JUCE's readers parse as they open a file. The application reads no
    metadata, and the parsers fail on damaged chunks: WAV's adtl list loops for ever at the end
    of the stream, and reads the rest of the stream again for every label shorter than its
    identifier; axml and iXML text goes to a recursive XML parser that deep nesting takes past
    the end of the stack; bext, smpl, inst and cue chunks and AIFF's INST chunk are allocated at
    the size they claim, up to 4 GB; AIFF's cate chunk is read past its end. JUCE's reader is
    shown these chunks under an id it skips. */
bool isParsedMetadata (const ChunkId& id, bool isAiff)
{
    return isAiff ? isOneOf (id, { "MARK", "COMT", "INST", "basc", "cate" })
                  : isOneOf (id, { "bext", "smpl", "inst", "INST", "cue ", "axml", "iXML", "LIST", "acid", "Trkn" });
}

/** The id that JUCE's reader is shown for a chunk of parsed metadata: one it skips. */
constexpr ChunkId skippedChunkId { 'J', 'U', 'N', 'K' };

/** The chunks that JUCE's WAV reader reads; it stops at any other chunk of size 0. */
bool isChunkTheWavReaderReads (const ChunkId& id)
{
    return isOneOf (id, { "fmt ", "data" }) || isParsedMetadata (id, false);
}

/** A sample layout as JUCE's reader takes it from a format chunk (WAV's fmt, AIFF's COMM). */
struct PcmLayout
{
    juce::uint16 formatTag = 1; // a WAV file's: what its samples are encoded as
    juce::uint32 numChannels = 0;
    juce::uint32 bitsPerSample = 0;
    bool isFloat = false;
    double sampleRate = 0.0;
};

/** The layouts that the checked readers accept, whatever the container: JUCE's readers decode
    integer samples of 8, 16, 24 and 32 bits and float samples of 32 bits only. Given any other
    size, the WAV reader derives one from the byte rate (dividing by the sample rate, which
    traps on INT_MIN / -1, and wrapping 32 bits at 2^29 bytes per frame, so that a read never
    ends), and both readers hand integer bits of other float sizes on as floats. */
bool isReadable (const PcmLayout& layout)
{
    const auto bits = layout.bitsPerSample;

    // The channel count and the sample size come from the header as any 32-bit value: the
    // size is checked first, so that their product cannot overflow.
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;

    if (layout.isFloat && bits != 32)
        return false;

    return isWithinLayoutLimits (layout.numChannels, bits, layout.sampleRate);
}

/** True when JUCE's reader took the layout that the walk checked: a reader that walked the
    header otherwise than the walk is refused, whatever it found. */
bool readsLayout (const juce::AudioFormatReader& reader, const PcmLayout& layout)
{
    return reader.numChannels == layout.numChannels && reader.bitsPerSample == layout.bitsPerSample
        && reader.usesFloatingPointData == layout.isFloat && reader.sampleRate == layout.sampleRate;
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

/** A header field's bytes as the chunk walk took them. */
struct MendedField
{
    juce::int64 position;
    int numBytes;
    std::array<char, 8> bytes;
};

/** What a walk of a stream's chunks found: where the audio starts (-1 when the stream has
    none that the reader could read) and ends (-1 when the reader's own length holds), its
    layout, and the header fields that JUCE's reader must be shown as the walk took them, to
    find the same audio. */
struct ChunkLayout
{
    juce::int64 audioStart = -1;
    juce::int64 audioEnd = -1;
    PcmLayout pcm;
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

    /** Shows JUCE's reader the chunk whose id starts at idPosition as one it skips. */
    void hide (juce::int64 idPosition)
    {
        MendedField skipped { idPosition, 4, {} };
        std::copy (skippedChunkId.begin(), skippedChunkId.end(), skipped.bytes.begin());
        mendedFields.push_back (skipped);
    }

    /** Shows JUCE's reader 0 in the field of numBytes bytes at position. */
    void clear (juce::int64 position, int numBytes)
    {
        mendedFields.push_back ({ position, numBytes, {} });
    }
};

/** The stream that JUCE's reader reads when header fields were mended: the source's bytes and
    positions, with those fields showing the sizes and ids that the chunk walk took. JUCE's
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

    // A file without audio, or with a header that JUCE's reader cannot read sanely, never
    // reaches the reader. The stream stays the caller's until the reader is known to be good.
    if (layout.audioStart >= 0 && stream->setPosition (streamStart))
    {
        if (! layout.mendedFields.empty())
            mendedStream = std::make_unique<MendedHeaderStream> (*stream, layout.mendedFields);

        reader.reset (format.JuceFormat::createReaderFor (mendedStream != nullptr ? mendedStream.get() : stream, false));
    }

    if (reader == nullptr || ! readsLayout (*reader, layout.pcm) || reader->lengthInSamples < 0)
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

    const auto bytesPerFrame = static_cast<juce::int64> (layout.pcm.numChannels) * layout.pcm.bitsPerSample / 8;

    // JUCE's WAV reader counts the samples when it meets the data chunk, and a data chunk
    // before the format chunk leaves it no frame size to count them with: it finds the audio,
    // but not its length.
    if (layout.audioEnd >= 0)
        reader->lengthInSamples = (layout.audioEnd - layout.audioStart) / bytesPerFrame;

    if (streamEnd >= 0)
    {
        const auto framesHeld = juce::jmax (juce::int64 { 0 }, streamEnd - layout.audioStart) / bytesPerFrame;
        reader->lengthInSamples = juce::jmin (reader->lengthInSamples, framesHeld);
    }

    return reader.release();
}

/** The sub-format of WAVE_FORMAT_EXTENSIBLE float samples. */
constexpr std::array<unsigned char, 16> extensibleFloatSubFormat { 3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };

/** Reads a fmt chunk's layout as JUCE's reader does into the walk's, which holds the earlier fmt
    chunks' (the reader never clears its float flag), and adds the mends that its fields need. */
void readFormatChunk (juce::InputStream& stream, juce::uint64 size, ChunkLayout& walk)
{
    auto& layout = walk.pcm;

    // The reader reads these fields whatever size the chunk claims. It ignores the byte rate
    // and block align (which writers get wrong) for every layout that isReadable accepts.
    layout.formatTag = static_cast<juce::uint16> (stream.readShort());
    layout.numChannels = static_cast<juce::uint32> (stream.readShort());
    layout.sampleRate = stream.readInt();
    stream.skipNextBytes (6);
    layout.bitsPerSample = static_cast<juce::uint32> (stream.readShort());

    if (layout.formatTag == 3)
    {
        layout.isFloat = true;
    }
    else if (layout.formatTag == 0xfffe && size >= 40)
    {
        // The reader makes a speaker layout of the channel mask through a signed integer, whose
        // negation is undefined for the mask of the top bit alone (SPEAKER_ALL). The
        // application uses no speaker layout: a mask with the top bit is shown as none.
        stream.skipNextBytes (4);
        const auto maskPosition = stream.getPosition();

        if ((static_cast<juce::uint32> (stream.readInt()) & 0x80000000) != 0)
            walk.clear (maskPosition, 4);

        std::array<unsigned char, 16> subFormat {};
        layout.isFloat = (stream.read (subFormat.data(), 16) == 16 && subFormat == extensibleFloatSubFormat) || layout.isFloat;
    }
}

/** The last data chunk that a walk of a WAV stream's chunks found. */
struct DataChunk
{
    juce::int64 audioStart = -1;
    juce::int64 sizePosition = 0; // of the size field in the chunk's header
    juce::uint64 size = 0; // the size that gives the audio's length, as the header holds it
};

/** What one walk of a WAV stream's chunks met: the data and format chunks that JUCE's reader
    takes (each format chunk checked as it is met: the reader divides by its fields as soon as
    it reads them), and the fields it must be shown mended. */
struct WavChunks
{
    DataChunk data;
    bool hasFormat = false;
    bool isRefused = false; // a format chunk that JUCE's reader cannot read sanely
    ChunkLayout layout; // its layout and mended fields so far; no audio start yet
};

/** Walks a WAV stream's chunks; a format chunk whose layout isAccepted refuses ends the walk
    without audio. */
ChunkLayout findWavLayout (juce::InputStream& stream, bool (*isAccepted) (const PcmLayout&))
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
        WavChunks chunks;

        while (stream.getPosition() < end && ! stream.isExhausted())
        {
            const auto idPosition = stream.getPosition();
            const auto id = readId (stream);
            const auto sizePosition = stream.getPosition();
            const auto size = readSizeLittleEndian (stream);
            const auto chunkStart = stream.getPosition();
            auto walkedSize = size;

            if (isId (id, "fmt "))
            {
                readFormatChunk (stream, size, chunks.layout);
                chunks.hasFormat = true;

                if (! isAccepted (chunks.layout.pcm))
                {
                    chunks.isRefused = true;
                    break;
                }
            }
            else if (isId (id, "data"))
            {
                chunks.data = { chunkStart, sizePosition, isRF64 ? rf64DataSize : size };

                if (isRF64 && rf64DataSize > 0)
                    walkedSize = rf64DataSize;

                if (isRiffSizeUnknown && chunks.data.size == 0)
                    break;
            }
            else if (size > 0 && isParsedMetadata (id, false))
            {
                chunks.layout.hide (idPosition);
            }
            else if (size == 0 && ! isChunkTheWavReaderReads (id))
            {
                break;
            }

            if (! stream.setPosition (endOfRiffChunk (chunkStart, walkedSize, streamEnd)))
                break;
        }

        return chunks;
    };

    auto riffEnd = endOfSpan (riffStart, riffSize, streamEnd);
    auto chunks = walkTo (riffEnd, false);

    // A RIFF size of 0, or one that ends before the audio, is what an unfinished recording
    // leaves (its writer fills the sizes in when it closes the file): it is taken as unknown,
    // and the chunks are walked to the stream's end.
    const bool isRiffSizeUnknown = ! chunks.isRefused && (chunks.data.audioStart < 0 || riffEnd <= chunks.data.audioStart);

    if (isRiffSizeUnknown && stream.setPosition (firstChunk))
    {
        riffEnd = endOfSpan (riffStart, riffSizeField.largest, streamEnd);
        chunks = walkTo (riffEnd, true);
    }

    const auto& data = chunks.data;

    if (chunks.isRefused || ! chunks.hasFormat || data.audioStart < 0)
        return {};

    const auto dataSizeField = isRF64 ? rf64DataSizeField : SizeField { data.sizePosition };
    const auto dataEnd = endOfSpan (data.audioStart, isRiffSizeUnknown && data.size == 0 ? dataSizeField.largest : data.size, streamEnd);

    auto layout = chunks.layout;
    layout.audioStart = data.audioStart;
    layout.audioEnd = dataEnd;
    layout.mend (riffSizeField, riffSize, static_cast<juce::uint64> (riffEnd - riffStart));
    layout.mend (dataSizeField, data.size, static_cast<juce::uint64> (dataEnd - data.audioStart));
    return layout;
}

/** Reads a COMM chunk's layout as JUCE's reader does, into a layout that holds the earlier COMM
    chunks' (the reader never clears its float flag); false where the reader stops without a
    sample rate or a compression type it reads. */
bool readCommonChunk (juce::InputStream& stream, juce::uint64 size, PcmLayout& layout)
{
    layout.numChannels = static_cast<juce::uint32> (stream.readShortBigEndian());
    stream.skipNextBytes (4); // the frame count
    layout.bitsPerSample = static_cast<juce::uint32> (stream.readShortBigEndian());

    // An 80-bit extended float; the reader takes exponents of 2^1 to 2^29 only.
    std::array<unsigned char, 10> rate {};
    stream.read (rate.data(), 10);

    if (rate[0] != 0x40 || rate[1] > 0x1c)
        return false;

    const auto mantissa = juce::ByteOrder::bigEndianInt (rate.data() + 2);
    layout.sampleRate = static_cast<int> (mantissa >> (16414 - juce::ByteOrder::bigEndianShort (rate.data())));

    if (size <= 18)
        return true; // an AIFF file's: big-endian integers

    const auto compressionType = readId (stream);

    if (isOneOf (compressionType, { "fl32", "FL32" }))
        layout.isFloat = true;

    return isOneOf (compressionType, { "NONE", "twos", "sowt", "fl32", "FL32" });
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

    ChunkLayout layout;
    bool hasVersion = false, hasFormat = false;
    juce::int64 audioStart = -1;

    // The walk of JUCE's reader, which goes on from each chunk's end even where that lies
    // before the fields it has read.
    while (stream.getPosition() < end && ! stream.isExhausted())
    {
        const auto idPosition = stream.getPosition();
        const auto id = readId (stream);
        const auto chunkSize = readSizeBigEndian (stream);
        const auto chunkStart = stream.getPosition();
        const auto chunkEnd = endOfSpan (chunkStart, chunkSize, streamEnd);

        if (isId (id, "FVER"))
        {
            hasVersion = true;
            const auto version = stream.readIntBigEndian();

            if (version != 0 && version != static_cast<int> (0xa2805140))
                break;
        }
        else if (isId (id, "COMM"))
        {
            hasFormat = true;

            if (! readCommonChunk (stream, chunkSize, layout.pcm) || ! isReadable (layout.pcm))
                return {};
        }
        else if (isId (id, "SSND"))
        {
            // The offset of the samples within the chunk is unsigned, but JUCE's reader takes it
            // as signed: one of 2^31 or more would start the audio before the chunk. Samples
            // that start beyond the chunk's end (also in a chunk too small for its offset and
            // block size, from whose end JUCE's reader walks on into the samples) are no audio.
            const auto offset = static_cast<juce::uint32> (stream.readIntBigEndian());
            audioStart = chunkStart + 8 + offset;

            if (offset > 0x7fffffff || audioStart > chunkEnd)
                return {};
        }
        else
        {
            if (isParsedMetadata (id, true))
                layout.hide (idPosition);

            // JUCE's reader stops at a chunk it does not read once it has met the three it needs.
            if ((hasVersion && hasFormat && audioStart >= 0) || stream.isExhausted())
                break;
        }

        if (! stream.setPosition (chunkEnd + (chunkEnd & 1)))
            break;
    }

    if (! hasFormat || audioStart < 0)
        return {};

    layout.audioStart = audioStart;
    layout.mend (formSizeField, formSize, static_cast<juce::uint64> (end - formStart));
    return layout;
}

ChunkLayout findPcmWavLayout (juce::InputStream& stream)
{
    return findWavLayout (stream, isReadable);
}

/** Format tags of MPEG audio in a WAV file: layers I and II, and layer III. */
bool isMpeg (const PcmLayout& layout)
{
    return layout.formatTag == 0x50 || layout.formatTag == 0x55;
}
} // namespace

juce::int64 findWavAudioStart (juce::InputStream& stream)
{
    return findPcmWavLayout (stream).audioStart;
}

juce::Range<juce::int64> findWavMpegAudio (juce::InputStream& stream)
{
    const auto layout = findWavLayout (stream, isMpeg);
    return layout.audioStart >= 0 && isMpeg (layout.pcm) ? juce::Range<juce::int64> { layout.audioStart, layout.audioEnd }
                                                          : juce::Range<juce::int64>();
}

juce::int64 findAiffAudioStart (juce::InputStream& stream)
{
    return findAiffLayout (stream).audioStart;
}

juce::AudioFormatReader* CheckedWavAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    return createCheckedReader<juce::WavAudioFormat> (*this, sourceStream, deleteStreamIfOpeningFails, findPcmWavLayout);
}

juce::AudioFormatReader* CheckedAiffAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    return createCheckedReader<juce::AiffAudioFormat> (*this, sourceStream, deleteStreamIfOpeningFails, findAiffLayout);
}
