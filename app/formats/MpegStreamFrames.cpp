#include "formats/MpegStreamFrames.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace
{
// Frames confirmed by their successors that a search past damage asks for before it takes up
// the stream again: one false header in random bytes is a matter of chance; three, each where
// the one before it ends, are not.
constexpr int framesToTakeUpTheStream = 3;

// The longest frame libmpg123 decodes, also of a free-format stream.
constexpr int longestFrameBytes = 3456;

/** The stream's bytes through a window of them: the walk reads forward, now and then a few
    frames ahead and back again. */
class ByteWindow
{
public:
    ByteWindow (juce::InputStream& streamToRead, juce::Range<juce::int64> bytesToRead)
        : stream (streamToRead), range (bytesToRead)
    {
    }

    /** Moves the end of the range back to newEnd. */
    void setEnd (juce::int64 newEnd)
    {
        range.setEnd (newEnd);
        windowLength = static_cast<int> (juce::jlimit<juce::int64> (0, windowLength, newEnd - windowStart));
    }

    /** Copies the numBytes bytes at position into destination; false when they do not all lie
        in the range. */
    bool get (juce::int64 position, unsigned char* destination, int numBytes)
    {
        if (position < range.getStart() || position + numBytes > range.getEnd())
            return false;

        if (position < windowStart || position + numBytes > windowStart + windowLength)
            fill (position);

        if (position + numBytes > windowStart + windowLength)
            return false;

        std::memcpy (destination, bytes.data() + (position - windowStart), static_cast<size_t> (numBytes));
        return true;
    }

    /** The byte at position, or -1 outside the range. */
    int byteAt (juce::int64 position)
    {
        unsigned char byte = 0;
        return get (position, &byte, 1) ? byte : -1;
    }

private:
    void fill (juce::int64 position)
    {
        // Some room behind: a search steps back to just after where its look ahead began.
        windowStart = std::max (range.getStart(), position - backRoom);
        windowLength = 0;

        if (stream.setPosition (windowStart))
        {
            const auto wanted = static_cast<int> (std::min<juce::int64> (static_cast<juce::int64> (bytes.size()), range.getEnd() - windowStart));
            windowLength = std::max (0, stream.read (bytes.data(), wanted));
        }
    }

    static constexpr juce::int64 backRoom = 4 * longestFrameBytes;

    juce::InputStream& stream;
    juce::Range<juce::int64> range;
    std::array<unsigned char, 65536> bytes {};
    juce::int64 windowStart = 0;
    int windowLength = 0;
};

/** A frame header's fields (the 32 bits that start a frame). */
struct FrameHeader
{
    int version = 0;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    int layer = 0;    // 1, 2 or 3
    int bitrateIndex = 0;
    int rateIndex = 0;
    bool padded = false;
    bool mono = false;
    bool hasCrc = false;

    /** The header in the bits, or nothing when they are no frame header libmpg123 takes. */
    static std::optional<FrameHeader> parse (juce::uint32 bits)
    {
        FrameHeader header;
        header.version = static_cast<int> ((bits >> 19) & 3);
        header.layer = 4 - static_cast<int> ((bits >> 17) & 3);
        header.hasCrc = ((bits >> 16) & 1) == 0;
        header.bitrateIndex = static_cast<int> ((bits >> 12) & 15);
        header.rateIndex = static_cast<int> ((bits >> 10) & 3);
        header.padded = ((bits >> 9) & 1) != 0;
        header.mono = ((bits >> 6) & 3) == 3;

        if ((bits >> 21) != 0x7ff || header.version == 1 || header.layer == 4 || header.bitrateIndex == 15 || header.rateIndex == 3)
            return std::nullopt;

        return header;
    }

    int sampleRate() const
    {
        static constexpr int mpeg1Rates[] = { 44100, 48000, 32000 };
        const int divisor = version == 3 ? 1 : version == 2 ? 2 : 4;
        return mpeg1Rates[rateIndex] / divisor;
    }

    /** The frame's length in bytes, header included; freeFormatBytes is a free-format
        stream's frame length without its padding. */
    int frameBytes (int freeFormatBytes) const
    {
        static constexpr int kilobits[5][15] = {
            { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 }, // MPEG-1 layer I
            { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },    // MPEG-1 layer II
            { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 },     // MPEG-1 layer III
            { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },    // MPEG-2 and 2.5 layer I
            { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 },         // MPEG-2 and 2.5 layers II and III
        };

        const int padding = padded ? (layer == 1 ? 4 : 1) : 0;

        if (bitrateIndex == 0)
            return freeFormatBytes + padding;

        const int table = version == 3 ? layer - 1 : (layer == 1 ? 3 : 4);
        const int bitsPerSecond = kilobits[table][bitrateIndex] * 1000;

        if (layer == 1)
            return (12 * bitsPerSecond / sampleRate()) * 4 + padding;

        // Layer III of MPEG-2 and 2.5 carries half the samples of MPEG-1's in a frame.
        const int bytesPerRate = layer == 3 && version != 3 ? 72 : 144;
        return bytesPerRate * bitsPerSecond / sampleRate() + padding;
    }
};

/** What makes a frame one of the stream's: the first frame's version, layer, rate, channels and
    whether it has a bit rate of its own. */
struct StreamFormat
{
    int version = 0, layer = 0, rateIndex = 0;
    bool mono = false, freeFormat = false;
    int freeFormatBytes = 0;

    bool matches (const FrameHeader& header) const
    {
        return header.version == version && header.layer == layer && header.rateIndex == rateIndex && header.mono == mono
            && (header.bitrateIndex == 0) == freeFormat;
    }
};

juce::uint32 bigEndian32 (const unsigned char* bytes)
{
    return (juce::uint32) bytes[0] << 24 | (juce::uint32) bytes[1] << 16 | (juce::uint32) bytes[2] << 8 | bytes[3];
}

juce::uint32 littleEndian32 (const unsigned char* bytes)
{
    return (juce::uint32) bytes[3] << 24 | (juce::uint32) bytes[2] << 16 | (juce::uint32) bytes[1] << 8 | bytes[0];
}

class FrameWalk
{
public:
    FrameWalk (juce::InputStream& stream, juce::Range<juce::int64> audio)
        : window (stream, audio), start (audio.getStart())
    {
        end = endBeforeAppendedTags (audio.getEnd());
        window.setEnd (end);
        zerosToTheEnd = startOfZerosBefore (end);
    }

    MpegStreamFrames walk (juce::int64 maxFirstFrameOffset)
    {
        MpegStreamFrames frames;
        auto position = findFirstFrame (maxFirstFrameOffset);

        if (position < 0)
            return frames;

        const auto counted = framesCountedByInfoFrame (position);
        juce::int64 framesAfterInfo = counted.has_value() ? -1 : 0;

        while (position >= 0 && position < end)
        {
            if (const auto length = frameAt (position))
            {
                const auto next = position + *length;
                const bool lastCounted = counted.has_value() && framesAfterInfo + 1 == *counted;

                if (isConfirmedBy (next) || lastCounted)
                {
                    if (! frames.runs.empty() && frames.runs.back().getEnd() == position)
                        frames.runs.back().setEnd (next);
                    else
                        frames.runs.push_back ({ position, next });

                    ++framesAfterInfo;
                    position = next;
                    continue;
                }

                position = findStreamFrom (position + 1);
                continue;
            }

            position = findStreamFrom (skipGap (position));
        }

        return frames;
    }

private:
    // The end of the audio: before an ID3v1 tag, an APE tag and a Lyrics3 tag, in any order.
    juce::int64 endBeforeAppendedTags (juce::int64 audioEnd)
    {
        for (bool stripped = true; stripped;)
        {
            stripped = false;
            std::array<unsigned char, 32> tail {};
            const auto available = audioEnd - start;

            if (available >= 128 && window.get (audioEnd - 128, tail.data(), 3) && std::memcmp (tail.data(), "TAG", 3) == 0)
            {
                audioEnd -= 128;
                stripped = true;
            }
            else if (available >= 32 && window.get (audioEnd - 32, tail.data(), 32) && std::memcmp (tail.data(), "APETAGEX", 8) == 0)
            {
                // The size counts the items and this footer; a header may come before them.
                const auto size = static_cast<juce::int64> (littleEndian32 (tail.data() + 12));
                const auto tagBytes = size + ((littleEndian32 (tail.data() + 20) & 0x80000000u) != 0 ? 32 : 0);

                if (size >= 32 && tagBytes <= available)
                {
                    audioEnd -= tagBytes;
                    stripped = true;
                }
            }
            else if (available >= 15 && window.get (audioEnd - 15, tail.data(), 15) && std::memcmp (tail.data() + 6, "LYRICS200", 9) == 0)
            {
                // Six digits give the size of the lyrics before these 15 bytes.
                juce::int64 size = 0;
                bool digits = true;
                for (int i = 0; i < 6; ++i)
                {
                    digits = digits && tail[(size_t) i] >= '0' && tail[(size_t) i] <= '9';
                    size = size * 10 + (tail[(size_t) i] - '0');
                }

                if (digits && size + 15 <= available)
                {
                    audioEnd -= size + 15;
                    stripped = true;
                }
            }
        }

        return audioEnd;
    }

    // Where the zeros that end the audio begin (the end when it ends in another byte).
    juce::int64 startOfZerosBefore (juce::int64 audioEnd)
    {
        auto position = audioEnd;
        std::array<unsigned char, 4096> block;

        while (position > start)
        {
            const auto numBytes = static_cast<int> (std::min<juce::int64> (static_cast<juce::int64> (block.size()), position - start));

            if (! window.get (position - numBytes, block.data(), numBytes))
                break;

            int nonZero = numBytes;
            while (nonZero > 0 && block[(size_t) nonZero - 1] == 0)
                --nonZero;

            position -= numBytes - nonZero;

            if (nonZero > 0)
                break;
        }

        return position;
    }

    // The length of the frame of the stream that starts at position and lies whole in the audio.
    std::optional<int> frameAt (juce::int64 position)
    {
        const auto header = headerAt (position);

        if (! header.has_value() || ! format.matches (*header))
            return std::nullopt;

        const int length = header->frameBytes (format.freeFormatBytes);
        return length > 4 && position + length <= end ? std::optional<int> (length) : std::nullopt;
    }

    std::optional<FrameHeader> headerAt (juce::int64 position)
    {
        unsigned char bytes[4];
        return window.get (position, bytes, 4) ? FrameHeader::parse (bigEndian32 (bytes)) : std::nullopt;
    }

    // True when what lies at position lets the frame that ends there stand: the next frame's
    // header, the end of the audio (or only zeros, or too few bytes for a header, before it),
    // or a gap.
    bool isConfirmedBy (juce::int64 position)
    {
        if (position + 4 > end || position >= zerosToTheEnd || gapAfter (position) > position)
            return true;

        const auto header = headerAt (position);
        return header.has_value() && format.matches (*header);
    }

    // Where a gap that is no damage ends, when one starts at position: a run of at least four
    // zeros (a missing piece of a download; no header starts in it) or an ID3v2 tag. Otherwise
    // position itself.
    juce::int64 gapAfter (juce::int64 position)
    {
        unsigned char bytes[10];

        if (! window.get (position, bytes, 4))
            return position;

        if (bigEndian32 (bytes) == 0)
        {
            auto after = position + 4;
            while (window.byteAt (after) == 0)
                ++after;
            return after;
        }

        if (window.get (position, bytes, 10) && std::memcmp (bytes, "ID3", 3) == 0 && bytes[3] != 0xff && bytes[4] != 0xff
            && (bytes[6] | bytes[7] | bytes[8] | bytes[9]) < 0x80)
        {
            const auto size = static_cast<juce::int64> (bytes[6]) << 21 | bytes[7] << 14 | bytes[8] << 7 | bytes[9];
            return position + 10 + size + ((bytes[5] & 0x10) != 0 ? 10 : 0);
        }

        return position;
    }

    // Past a gap, or one byte past damage.
    juce::int64 skipGap (juce::int64 position)
    {
        const auto after = gapAfter (position);
        return after > position ? after : position + 1;
    }

    // True when the stream's frames start at position: framesToTakeUpTheStream of them, each
    // where the one before ends, or at least minimumFrames of them that the end of the audio
    // (or, when gapsConfirm, a gap) confirms.
    bool streamStartsAt (juce::int64 position, int minimumFrames, bool gapsConfirm)
    {
        for (int frame = 0; frame < framesToTakeUpTheStream; ++frame)
        {
            const auto length = frameAt (position);

            // The last one need not be whole: its header is what the walk asks for.
            if (! length.has_value())
            {
                const auto header = headerAt (position);
                return frame == framesToTakeUpTheStream - 1 && header.has_value() && format.matches (*header);
            }

            position += *length;

            if (frame + 1 >= minimumFrames && (position == end || position >= zerosToTheEnd || (gapsConfirm && gapAfter (position) > position)))
                return true;
        }

        return true;
    }

    // The first position from `from` on where the stream's frames start, crossing gaps; -1 when
    // there is none before the end.
    juce::int64 findStreamFrom (juce::int64 from)
    {
        for (auto position = from; position + 4 <= end && position < zerosToTheEnd;)
        {
            const int byte = window.byteAt (position);

            // Past damage, one frame that the end happens to confirm is no stream.
            if (byte == 0xff && streamStartsAt (position, 2, true))
                return position;

            position = byte == 0 || byte == 'I' ? skipGap (position) : position + 1;
        }

        return -1;
    }

    // The first frame within maxOffset bytes of the start at which a stream of its format
    // starts; that format becomes the stream's.
    juce::int64 findFirstFrame (juce::int64 maxOffset)
    {
        for (auto position = start; position <= start + maxOffset && position + 4 <= end; ++position)
        {
            const auto header = headerAt (position);

            if (! header.has_value())
                continue;

            format = { header->version, header->layer, header->rateIndex, header->mono, header->bitrateIndex == 0, 0 };

            if (format.freeFormat && ! measureFreeFormatFrame (position, *header))
                continue;

            // A file may hold a single frame. A frame copied in before a gap is no start: after
            // such a break behind the first frame, libmpg123 decoded what followed as noise.
            if (streamStartsAt (position, 1, false))
                return position;
        }

        return -1;
    }

    // A free-format frame is as long as the distance to the next header of its stream.
    bool measureFreeFormatFrame (juce::int64 position, const FrameHeader& header)
    {
        for (auto next = position + 5; next <= position + longestFrameBytes && next + 4 <= end; ++next)
            if (const auto other = headerAt (next); other.has_value() && format.matches (*other))
            {
                format.freeFormatBytes = static_cast<int> (next - position) - (header.padded ? (header.layer == 1 ? 4 : 1) : 0);
                return true;
            }

        return false;
    }

    // The number of frames after it that the encoder's Info (or Xing) frame at position counts.
    std::optional<juce::int64> framesCountedByInfoFrame (juce::int64 position)
    {
        const auto header = headerAt (position);

        if (! header.has_value() || header->layer != 3)
            return std::nullopt;

        const int sideInformation = header->version == 3 ? (header->mono ? 17 : 32) : (header->mono ? 9 : 17);
        const auto tag = position + 4 + (header->hasCrc ? 2 : 0) + sideInformation;
        unsigned char bytes[12];

        if (! window.get (tag, bytes, 12) || (std::memcmp (bytes, "Xing", 4) != 0 && std::memcmp (bytes, "Info", 4) != 0)
            || (bigEndian32 (bytes + 4) & 1) == 0)
            return std::nullopt;

        return static_cast<juce::int64> (bigEndian32 (bytes + 8));
    }

    ByteWindow window;
    juce::int64 start, end = 0, zerosToTheEnd = 0;
    StreamFormat format;
};
} // namespace

juce::int64 MpegStreamFrames::getTotalBytes() const noexcept
{
    juce::int64 total = 0;
    for (const auto& run : runs)
        total += run.getLength();
    return total;
}

MpegStreamFrames findMpegStreamFrames (juce::InputStream& stream, juce::Range<juce::int64> audio, juce::int64 maxFirstFrameOffset)
{
    return FrameWalk (stream, audio).walk (maxFirstFrameOffset);
}

MpegFrameStream::MpegFrameStream (juce::InputStream& sourceStream, MpegStreamFrames streamFrames)
    : source (sourceStream), frames (std::move (streamFrames))
{
    for (const auto& run : frames.runs)
    {
        totalLength += runStarts.empty() ? 0 : breakBytes;
        runStarts.push_back (totalLength);
        totalLength += run.getLength();
    }
}

juce::int64 MpegFrameStream::getTotalLength()
{
    return totalLength;
}

bool MpegFrameStream::isExhausted()
{
    return position >= totalLength;
}

int MpegFrameStream::read (void* destBuffer, int maxBytesToRead)
{
    int numRead = 0;
    auto* destination = static_cast<char*> (destBuffer);

    while (numRead < maxBytesToRead && position < totalLength)
    {
        const auto run = static_cast<size_t> (std::upper_bound (runStarts.begin(), runStarts.end(), position) - runStarts.begin());

        // The break before a run: zeros.
        if (run < runStarts.size() && position < runStarts[run] && (run == 0 || position >= runStarts[run - 1] + frames.runs[run - 1].getLength()))
        {
            const auto zeros = static_cast<int> (std::min<juce::int64> (maxBytesToRead - numRead, runStarts[run] - position));
            std::fill (destination + numRead, destination + numRead + zeros, 0);
            numRead += zeros;
            position += zeros;
            continue;
        }

        const auto& bytes = frames.runs[run - 1];
        const auto offsetInRun = position - runStarts[run - 1];
        const auto wanted = static_cast<int> (std::min<juce::int64> (maxBytesToRead - numRead, bytes.getLength() - offsetInRun));

        if (! source.setPosition (bytes.getStart() + offsetInRun))
            break;

        const int got = source.read (destination + numRead, wanted);

        if (got <= 0)
            break;

        numRead += got;
        position += got;
    }

    return numRead;
}

juce::int64 MpegFrameStream::getPosition()
{
    return position;
}

bool MpegFrameStream::setPosition (juce::int64 newPosition)
{
    position = juce::jlimit<juce::int64> (0, totalLength, newPosition);
    return true;
}
