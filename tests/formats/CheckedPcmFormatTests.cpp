#include "app/TestAudio.h"
#include "formats/CheckedPcmFormats.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <utility>

namespace
{
// Headers written field by field, so that a test can make them claim what it needs.

/** A ramp: frame i of every channel holds i / 32768 (i mod 32768), in 8-bit samples to the
    nearest 1/128 below. */
float rampSample (juce::int64 frame)
{
    return (float) (frame % 32768) / 32768.0f;
}

/** The ramp in samples of the given size; as floats when floatSamples and 32 bits, and as
    integers otherwise (what a header claiming float samples of another size then holds). */
void writeRamp (juce::MemoryOutputStream& out, int numChannels, int bitsPerSample, int numFrames, bool bigEndian,
                bool floatSamples = false)
{
    const int bytesPerSample = bitsPerSample / 8;

    for (int frame = 0; frame < numFrames; ++frame)
        for (int channel = 0; channel < numChannels; ++channel)
        {
            if (floatSamples && bitsPerSample == 32)
            {
                const auto value = rampSample (frame);
                juce::uint32 bits = 0;
                std::memcpy (&bits, &value, sizeof (bits));
                bigEndian ? out.writeIntBigEndian ((int) bits) : out.writeInt ((int) bits);
                continue;
            }

            if (bitsPerSample == 8)
            {
                out.writeByte ((char) (128 + ((frame % 32768) >> 8))); // unsigned
                continue;
            }

            // The 16-bit value in the top two bytes (nothing for sizes below 16 bits).
            const juce::uint32 value = bitsPerSample >= 16 ? (juce::uint32) (frame % 32768) << (bitsPerSample - 16) : 0;

            for (int byte = 0; byte < bytesPerSample; ++byte)
                out.writeByte ((char) (value >> ((bigEndian ? bytesPerSample - 1 - byte : byte) * 8)));
        }
}

enum class WavSampleFormat
{
    integer,        // format tag 1
    floatTag,       // format tag 3
    extensibleFloat // WAVE_FORMAT_EXTENSIBLE with the IEEE float sub-format
};

struct WavHeader
{
    int numChannels = 1;
    int bitsPerSample = 16;
    int sampleRate = 11025;
    int framesHeld = 0;
    juce::int64 claimedDataBytes = -1; // -1: the bytes held
    int trailingChunkBytes = 0;        // a LIST chunk after the audio
    const char* metadataChunk = nullptr; // a chunk of 8 bytes before the audio...
    juce::uint32 metadataClaimedBytes = 8; // ...whose size field says this
    WavSampleFormat sampleFormat = WavSampleFormat::integer;
    bool isRF64 = false; // the sizes in a ds64 chunk (see the offsets below), the RIFF and data chunk sizes -1
};

// Where makeWav writes the size fields that a test overwrites.
constexpr size_t riffSizeOffset = 4;
constexpr size_t ds64RiffSizeOffset = 20, ds64DataSizeOffset = 28;
constexpr juce::uint64 largestInt64 = 0x7fffffffffffffff;

WavHeader asRF64 (WavHeader h)
{
    h.isRF64 = true;
    return h;
}

WavHeader withSampleFormat (WavHeader h, WavSampleFormat format)
{
    h.sampleFormat = format;
    return h;
}

juce::MemoryBlock makeWav (const WavHeader& h)
{
    const int bytesPerFrame = h.numChannels * h.bitsPerSample / 8;
    const int dataBytes = h.framesHeld * bytesPerFrame;
    const auto claimed = h.claimedDataBytes >= 0 ? h.claimedDataBytes : dataBytes;

    const int metadataBytes = h.metadataChunk != nullptr ? 16 : 0;
    const bool isExtensible = h.sampleFormat == WavSampleFormat::extensibleFloat;
    const int formatBytes = isExtensible ? 40 : 16;

    const int riffBytes = 20 + formatBytes + metadataBytes + dataBytes + (h.trailingChunkBytes > 0 ? 8 + h.trailingChunkBytes : 0);

    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    out.write (h.isRF64 ? "RF64" : "RIFF", 4);
    out.writeInt (h.isRF64 ? -1 : riffBytes);
    out.write ("WAVE", 4);

    if (h.isRF64)
    {
        out.write ("ds64", 4);
        out.writeInt (28);
        out.writeInt64 (riffBytes + 36);
        out.writeInt64 ((juce::int64) claimed);
        out.writeInt64 (h.framesHeld);
        out.writeInt (0); // no table of other chunks' sizes
    }

    out.write ("fmt ", 4);
    out.writeInt (formatBytes);
    out.writeShort ((short) (isExtensible ? 0xfffe : h.sampleFormat == WavSampleFormat::floatTag ? 3 : 1));
    out.writeShort ((short) h.numChannels);
    out.writeInt (h.sampleRate);
    out.writeInt (h.sampleRate * bytesPerFrame);
    out.writeShort ((short) bytesPerFrame);
    out.writeShort ((short) h.bitsPerSample);

    if (isExtensible)
    {
        out.writeShort (22);
        out.writeShort ((short) h.bitsPerSample);
        out.writeInt (0); // channel mask
        const unsigned char ieeeFloat[16] = { 3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        out.write (ieeeFloat, sizeof (ieeeFloat));
    }

    if (h.metadataChunk != nullptr)
    {
        out.write (h.metadataChunk, 4);
        out.writeInt ((int) h.metadataClaimedBytes);
        out.writeInt64 (0);
    }

    out.write ("data", 4);
    out.writeInt (h.isRF64 ? -1 : (int) (juce::uint32) claimed);
    writeRamp (out, h.numChannels, h.bitsPerSample, h.framesHeld, false, h.sampleFormat != WavSampleFormat::integer);

    if (h.trailingChunkBytes > 0)
    {
        out.write ("LIST", 4);
        out.writeInt (h.trailingChunkBytes);
        out.writeRepeatedByte (0, (size_t) h.trailingChunkBytes);
    }

    out.flush();
    return bytes;
}

struct AiffHeader
{
    int numChannels = 1;
    int bitsPerSample = 16;
    int framesHeld = 0;
    int claimedFrames = -1; // in the COMM chunk and the SSND chunk's size; -1: the frames held
    bool hasSoundChunk = true;
    juce::uint32 instrumentChunkClaimedBytes = 0; // when not 0, an INST chunk of 20 bytes whose size field says this
    const char* compressionType = nullptr; // when set, an AIFF-C file of this compression type
    int soundOffset = 0; // bytes in the SSND chunk before its samples
};

AiffHeader asAifc (AiffHeader h, const char* compressionType)
{
    h.compressionType = compressionType;
    return h;
}

juce::MemoryBlock makeAiff (const AiffHeader& h)
{
    const int bytesPerFrame = h.numChannels * h.bitsPerSample / 8;
    const int claimed = h.claimedFrames >= 0 ? h.claimedFrames : h.framesHeld;
    const int soundChunkBytes = h.hasSoundChunk ? 8 + 8 + h.soundOffset + claimed * bytesPerFrame : 0;
    const int instrumentChunkBytes = h.instrumentChunkClaimedBytes != 0 ? 8 + 20 : 0;
    const bool isAifc = h.compressionType != nullptr;
    const int commonChunkBytes = isAifc ? 18 + 4 + 2 : 18; // the type, and an empty name padded to 2 bytes

    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    out.write ("FORM", 4);
    out.writeIntBigEndian (4 + 8 + commonChunkBytes + instrumentChunkBytes + soundChunkBytes);
    out.write (isAifc ? "AIFCCOMM" : "AIFFCOMM", 8);
    out.writeIntBigEndian (commonChunkBytes);
    out.writeShortBigEndian ((short) h.numChannels);
    out.writeIntBigEndian (claimed);
    out.writeShortBigEndian ((short) h.bitsPerSample);
    const unsigned char rate44100[10] = { 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 }; // 80-bit extended
    out.write (rate44100, sizeof (rate44100));

    if (isAifc)
    {
        out.write (h.compressionType, 4);
        out.writeShort (0);
    }

    if (h.instrumentChunkClaimedBytes != 0)
    {
        out.write ("INST", 4);
        out.writeIntBigEndian ((int) h.instrumentChunkClaimedBytes);
        out.writeRepeatedByte (0, 20);
    }

    if (h.hasSoundChunk)
    {
        out.write ("SSND", 4);
        out.writeIntBigEndian (8 + h.soundOffset + claimed * bytesPerFrame);
        out.writeIntBigEndian (h.soundOffset);
        out.writeIntBigEndian (0); // block size
        out.writeRepeatedByte (0, (size_t) h.soundOffset);
        writeRamp (out, h.numChannels, h.bitsPerSample, h.framesHeld, true, isAifc && juce::String (h.compressionType) == "fl32");
    }

    out.flush();
    return bytes;
}

using testaudio::chunkBody;
using testaudio::textOf;
using testaudio::withChunkAppended;
using testaudio::withField;

// Where a fmt chunk's fields lie in its body.
constexpr size_t channelsField = 2, rateField = 4, byteRateField = 8, blockAlignField = 12, bitsField = 14, channelMaskField = 20;

/** The WAV with a field of its format chunk overwritten. */
juce::MemoryBlock withFormatField (const juce::MemoryBlock& wav, size_t field, juce::uint32 value)
{
    const bool isWide = field == rateField || field == byteRateField || field == channelMaskField;
    return withField (wav, chunkBody (wav, "fmt ") + field, isWide ? 4 : 2, value);
}

/** The AIFF with its COMM chunk's sample rate (an 80-bit extended float) made rate. */
juce::MemoryBlock withAiffRate (const juce::MemoryBlock& aiff, juce::uint32 rate)
{
    int exponent = 0;
    std::frexp ((double) rate, &exponent);
    const auto at = chunkBody (aiff, "COMM") + 8;
    return withField (withField (aiff, at, 2, (juce::uint64) (16382 + exponent), true), at + 2, 8, (juce::uint64) rate << (64 - exponent), true);
}

/** The WAV file's bytes with its data chunk moved to just before its fmt chunk. */
juce::MemoryBlock withDataBeforeFormat (const juce::MemoryBlock& wav)
{
    const auto* bytes = static_cast<const char*> (wav.getData());
    const auto format = chunkBody (wav, "fmt ") - 8;
    const auto data = chunkBody (wav, "data") - 8;

    juce::MemoryBlock moved (bytes, format);
    moved.append (bytes + data, wav.getSize() - data);
    moved.append (bytes + format, data - format);
    return moved;
}

std::unique_ptr<juce::AudioFormatReader> open (juce::AudioFormat& format, const juce::MemoryBlock& bytes)
{
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (new juce::MemoryInputStream (bytes, true), true));
}

TEST (CheckedPcmFormats, TheLengthIsTheAudioTheFileHolds)
{
    CheckedWavAudioFormat wav;
    CheckedAiffAudioFormat aiff;

    struct Case
    {
        const char* why;
        juce::AudioFormat& format;
        juce::MemoryBlock bytes;
        juce::int64 expectedLength;
    };

    const Case cases[] = {
        { "5 KB WAV whose header claims 33 s", wav,
          makeWav ({ 1, 16, 11025, 2538, 33 * 11025 * 2 }), 2538 },
        { "WAV whose data size is 0xFFFFFFF0", wav,
          makeWav ({ 2, 16, 44100, 44100, 0xFFFFFFF0 }), 44100 },
        { "8-bit WAV claiming 108 hours", wav,
          makeWav ({ 1, 8, 11025, 4000, 0xFFFFFFF0 }), 4000 },
        { "WAV cut inside a frame keeps the whole frames", wav,
          [] { auto b = makeWav ({ 2, 24, 44100, 1000 }); b.setSize (b.getSize() - 4); return b; }(), 999 },
        { "WAV with a chunk after its audio is not lengthened by it", wav,
          makeWav ({ 1, 16, 44100, 3000, -1, 400 }), 3000 },
        { "whole WAV", wav, makeWav ({ 2, 16, 44100, 5000 }), 5000 },
        // JUCE's reader counts the frames when it meets the data chunk, with no layout yet: it
        // found the audio and gave it the length 0.
        { "WAV whose data chunk comes before its fmt chunk", wav, withDataBeforeFormat (makeWav ({ 2, 24, 44100, 5000 })), 5000 },
        { "RF64 whose data chunk comes before its fmt chunk", wav, withDataBeforeFormat (makeWav (asRF64 ({ 1, 16, 44100, 3000 }))), 3000 },
        { "WAV with a smpl chunk that fits", wav, makeWav ({ 1, 16, 44100, 5000, -1, 0, "smpl", 8 }), 5000 },
        { "AIFF whose header claims 33 s", aiff, makeAiff ({ 1, 16, 2538, 33 * 44100 }), 2538 },
        { "whole AIFF", aiff, makeAiff ({ 2, 24, 5000 }), 5000 },
        // Float samples of 32 bits, in each container that has them.
        { "WAV of format tag 3, 32 bits", wav, makeWav (withSampleFormat ({ 2, 32, 44100, 3000 }, WavSampleFormat::floatTag)), 3000 },
        { "WAVE_FORMAT_EXTENSIBLE float WAV, 32 bits", wav,
          makeWav (withSampleFormat ({ 1, 32, 44100, 3000 }, WavSampleFormat::extensibleFloat)), 3000 },
        // JUCE's reader negated the channel mask as a signed integer: undefined for the top bit
        // alone, which stands for all speakers.
        { "WAVE_FORMAT_EXTENSIBLE float WAV whose channel mask is 0x80000000", wav,
          withFormatField (makeWav (withSampleFormat ({ 2, 32, 44100, 3000 }, WavSampleFormat::extensibleFloat)), channelMaskField, 0x80000000),
          3000 },
        { "AIFF-C fl32, 32 bits", aiff, makeAiff (asAifc ({ 2, 32, 3000 }, "fl32")), 3000 },
        // A size beyond the stream's end means "to the end", however near 2^64 it is.
        { "whole RF64 WAV", wav, makeWav (asRF64 ({ 2, 16, 44100, 3000 })), 3000 },
        { "RF64 whose ds64 RIFF size is 2^63 - 1", wav,
          withField (makeWav (asRF64 ({ 2, 16, 44100, 3000 })), ds64RiffSizeOffset, 8, largestInt64), 3000 },
        { "RF64 whose ds64 data size is 2^63 - 1", wav,
          withField (makeWav (asRF64 ({ 2, 16, 44100, 3000 })), ds64DataSizeOffset, 8, largestInt64), 3000 },
        { "RF64 whose ds64 RIFF and data sizes are 2^63 - 1", wav,
          withField (withField (makeWav (asRF64 ({ 2, 16, 44100, 3000 })), ds64RiffSizeOffset, 8, largestInt64),
                         ds64DataSizeOffset, 8, largestInt64), 3000 },
        { "RF64 whose ds64 RIFF and data sizes are 2^64 - 1", wav,
          withField (withField (makeWav (asRF64 ({ 1, 24, 44100, 3000 })), ds64RiffSizeOffset, 8, ~0ull),
                         ds64DataSizeOffset, 8, ~0ull), 3000 },
        { "AIFF whose FORM size is 0xffffffff", aiff, withField (makeAiff ({ 2, 16, 3000 }), 4, 4, 0xffffffff, true), 3000 },
        // What an unfinished recording leaves: the RIFF size is unknown, and so is a data size of 0.
        { "WAV whose RIFF size is 0", wav, withField (makeWav ({ 2, 16, 44100, 3000 }), riffSizeOffset, 4, 0), 3000 },
        { "WAV whose RIFF and data sizes are 0", wav, withField (makeWav ({ 1, 8, 11025, 3001, 0 }), riffSizeOffset, 4, 0), 3001 },
        { "WAV whose RIFF size ends where its audio begins, its data size 0", wav,
          withField (makeWav ({ 2, 16, 44100, 3000, 0 }), riffSizeOffset, 4, 36), 3000 },
        { "RF64 whose ds64 RIFF size is 0", wav, withField (makeWav (asRF64 ({ 2, 16, 44100, 3000 })), ds64RiffSizeOffset, 8, 0), 3000 },
        // A finished file (its RIFF size holds a chunk after the audio) whose data size is 0 has
        // no audio: the chunk after it is not read as audio.
        { "finished WAV with no audio, a chunk after its data chunk", wav, makeWav ({ 2, 16, 44100, 0, 0, 400 }), 0 },
        // Fields that JUCE's reader ignores, and that writers get wrong, leave a file readable.
        { "WAV whose byte rate and block align disagree with its layout", wav,
          withFormatField (withFormatField (makeWav ({ 2, 16, 44100, 3000 }), byteRateField, 12345), blockAlignField, 3), 3000 },
        { "WAV at 1000 Hz", wav, makeWav ({ 1, 16, 1000, 3000 }), 3000 },
        { "WAV at 768000 Hz", wav, makeWav ({ 2, 24, 768000, 3000 }), 3000 },
        { "AIFF whose samples start 4 bytes into its SSND chunk", aiff, makeAiff ({ 1, 16, 3000, -1, true, 0, nullptr, 4 }), 3000 },
        // JUCE's reader is shown no chunk of metadata: its adtl list looped for ever at the end
        // of the stream, its XML parser recursed past the end of the stack, it read a cate chunk
        // past its end, and a chunk it allocates whole claiming more than the file held, after
        // the audio, refused a file whose audio was all there.
        { "WAV of 2 samples, then a LIST adtl chunk claiming 100 bytes: 60 bytes in all", wav,
          withChunkAppended (makeWav ({ 1, 16, 11025, 2 }), "LIST", 100, textOf ("adtl")), 2 },
        { "WAV with an iXML chunk of 300,000 nested elements", wav,
          withChunkAppended (makeWav ({ 1, 16, 44100, 3000 }), "iXML", 900000, textOf (juce::String::repeatedString ("<a>", 300000))),
          3000 },
        { "AIFF with a cate chunk whose tags end after one letter", aiff,
          withChunkAppended (makeAiff ({ 1, 16, 3000 }), "cate", 5, textOf ("....A")), 3000 },
        { "WAV with a cue chunk claiming 4 GB after its audio", wav,
          withChunkAppended (makeWav ({ 1, 16, 44100, 3000 }), "cue ", 0xfffffff0u, juce::MemoryBlock (8, true)), 3000 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        auto reader = open (c.format, c.bytes);
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, c.expectedLength);

        if (c.expectedLength == 0)
            continue;

        // The last sample held is the ramp's, not silence.
        const int last = (int) c.expectedLength - 1;
        juce::AudioBuffer<float> sample ((int) reader->numChannels, 1);
        ASSERT_TRUE (reader->read (&sample, 0, 1, last, true, true));
        EXPECT_NEAR (sample.getSample (0, 0), rampSample (last), reader->bitsPerSample == 8 ? 1.0f / 128.0f : 1.0e-6f);
    }
}

TEST (CheckedPcmFormats, HeadersTheReaderCannotDecodeGiveNoReader)
{
    CheckedWavAudioFormat wav;
    CheckedAiffAudioFormat aiff;

    // 100 frames of 2 bytes after the SSND chunk's offset and block size.
    const auto withSoundOffset = [] (juce::uint32 offset)
    {
        const auto bytes = makeAiff ({ 1, 16, 100 });
        return withField (bytes, chunkBody (bytes, "SSND"), 4, offset, true);
    };

    struct Case
    {
        const char* why;
        juce::AudioFormat& format;
        juce::MemoryBlock bytes;
    };

    const Case cases[] = {
        // JUCE's reader reads frames through a 5760-byte buffer: 6000 bytes per frame never
        // finished reading.
        { "WAV claiming 3000 channels of 16 bits", wav, makeWav ({ 3000, 16, 44100, 2 }) },
        // JUCE's reader writes nothing for a sample size it does not know, leaving whatever
        // the destination held.
        { "WAV of 12-bit samples", wav, makeWav ({ 1, 12, 44100, 100 }) },
        { "WAV without a data chunk", wav, juce::MemoryBlock (makeWav ({ 1, 16, 44100, 0 }).getData(), 36) },
        // Both read as 16-bit fields with their sign bits set, made unsigned 32-bit values.
        { "AIFF whose channel count and sample size are negative", aiff, makeAiff ({ -4863, -10728, 0, 0 }) },
        // JUCE's reader divides by its frame size of 0 bytes.
        { "AIFF of 0-bit samples without a sound chunk", aiff, makeAiff ({ 1, 0, 0, 100, false }) },
        // JUCE's reader reads from a data position it never set.
        { "AIFF without a sound chunk", aiff, makeAiff ({ 1, 16, 0, 100, false }) },
        // JUCE's reader allocates what these chunks claim and writes through a failed allocation.
        { "WAV with a smpl chunk claiming 2.3 GB", wav, makeWav ({ 1, 16, 44100, 100, -1, 0, "smpl", 2332060476u }) },
        { "WAV with a cue chunk claiming 4 GB", wav, makeWav ({ 1, 16, 44100, 100, -1, 0, "cue ", 0xfffffff0u }) },
        { "AIFF with an INST chunk claiming 2 GB", aiff, makeAiff ({ 1, 16, 100, -1, true, 0x7ffffff0u }) },
        // No float format has these sample sizes: JUCE's readers would hand integer bits on as
        // floats.
        { "WAV of format tag 3, 8 bits", wav, makeWav (withSampleFormat ({ 1, 8, 44100, 100 }, WavSampleFormat::floatTag)) },
        { "WAV of format tag 3, 16 bits", wav, makeWav (withSampleFormat ({ 1, 16, 44100, 100 }, WavSampleFormat::floatTag)) },
        { "WAV of format tag 3, 24 bits", wav, makeWav (withSampleFormat ({ 1, 24, 44100, 100 }, WavSampleFormat::floatTag)) },
        { "WAVE_FORMAT_EXTENSIBLE float WAV, 16 bits", wav,
          makeWav (withSampleFormat ({ 1, 16, 44100, 100 }, WavSampleFormat::extensibleFloat)) },
        { "WAVE_FORMAT_EXTENSIBLE float WAV, 24 bits", wav,
          makeWav (withSampleFormat ({ 2, 24, 44100, 100 }, WavSampleFormat::extensibleFloat)) },
        { "AIFF-C fl32, 16 bits", aiff, makeAiff (asAifc ({ 1, 16, 100 }, "fl32")) },
        // Its header is shown mended to JUCE's reader, which is then refused.
        { "RF64 of format tag 3, 16 bits, whose ds64 RIFF size is 2^63 - 1", wav,
          withField (makeWav (asRF64 (withSampleFormat ({ 1, 16, 44100, 100 }, WavSampleFormat::floatTag))), ds64RiffSizeOffset, 8,
                         largestInt64) },
        // Given more than 64 bits, JUCE's WAV reader derives a sample size from the byte rate:
        // dividing INT_MIN by -1 there trapped, and 2 bytes a frame read as 16-bit samples.
        { "WAV of 100-bit samples at 0xFFFFFFFF Hz, its byte rate 0x80000000", wav,
          withFormatField (withFormatField (withFormatField (makeWav ({ 1, 16, 44100, 2 }), bitsField, 100), rateField, 0xffffffff),
                           byteRateField, 0x80000000) },
        { "WAV of 100-bit samples at 44100 Hz, its byte rate 88200", wav, withFormatField (makeWav ({ 1, 16, 44100, 100 }), bitsField, 100) },
        { "RF64 of 100-bit samples", wav, withFormatField (makeWav (asRF64 ({ 1, 16, 44100, 100 })), bitsField, 100) },
        { "WAV of no channels", wav, withFormatField (makeWav ({ 1, 16, 44100, 100 }), channelsField, 0) },
        { "AIFF of no channels", aiff, makeAiff ({ 0, 16, 100 }) },
        { "AIFF-C of no channels", aiff, makeAiff (asAifc ({ 0, 16, 100 }, "NONE")) },
        // Rates that no audio file holds: playback resampled 2^31 Hz at 2.9 s a block.
        { "WAV at 2,147,483,647 Hz", wav, withFormatField (makeWav ({ 1, 16, 44100, 100 }), rateField, 2147483647) },
        { "WAV at 999 Hz", wav, makeWav ({ 1, 16, 999, 100 }) },
        { "WAV at 768001 Hz", wav, makeWav ({ 1, 16, 768001, 100 }) },
        { "AIFF at 1,000,000 Hz", aiff, withAiffRate (makeAiff ({ 1, 16, 100 }), 1000000) },
        // The offset of an AIFF's samples in its SSND chunk is unsigned: JUCE's reader took
        // 0xFFFFFFFF as -1 and read the samples one byte out of line.
        { "AIFF whose SSND offset is 0xFFFFFFFF", aiff, withSoundOffset (0xffffffff) },
        { "AIFF whose SSND offset lies beyond its chunk", aiff, withSoundOffset (201) },
        // JUCE's reader walked on from the chunk's end, within its own fields, and took the
        // samples that followed for a COMM chunk.
        { "AIFF whose SSND chunk of size 0 is followed by samples that read as a COMM chunk", aiff,
          [] {
              auto bytes = makeAiff ({ 1, 16, 100 });
              const auto fake = makeAiff ({ 2, 8, 50 });
              const auto sound = chunkBody (bytes, "SSND");
              bytes.copyFrom (static_cast<const char*> (fake.getData()) + chunkBody (fake, "COMM") - 8, (int) sound + 8, 26);
              return withField (bytes, sound - 4, 4, 0, true);
          }() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        EXPECT_EQ (open (c.format, c.bytes).get(), nullptr);

        // A caller that keeps the stream on failure gets it back, for the next format to try.
        juce::MemoryInputStream stream (c.bytes, false);
        std::unique_ptr<juce::AudioFormatReader> kept (c.format.createReaderFor (&stream, false));

        if (kept != nullptr)
            kept->input = nullptr; // the stream is the test's

        EXPECT_EQ (kept.get(), nullptr);
    }
}

/** The header's bytes and then zeros, up to a length: a file of any size without the memory or
    the disk space. */
class SparseStream final : public juce::InputStream
{
public:
    SparseStream (juce::MemoryBlock headerBytes, juce::int64 totalLength) : header (std::move (headerBytes)), length (totalLength) {}

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    juce::int64 getPosition() override { return position; }

    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit (juce::int64 { 0 }, length, newPosition);
        return true;
    }

    int read (void* destination, int maxBytesToRead) override
    {
        const auto numRead = (int) juce::jmin ((juce::int64) maxBytesToRead, length - position);
        auto* bytes = static_cast<char*> (destination);

        for (int i = 0; i < numRead; ++i, ++position)
            bytes[i] = position < (juce::int64) header.getSize() ? header[(size_t) position] : 0;

        return numRead;
    }

private:
    const juce::MemoryBlock header;
    const juce::int64 length;
    juce::int64 position = 0;
};

// Given 100 bits, 1 channel and 1 Hz, JUCE's WAV reader takes the byte rate, 2^29 + 1, for the
// frame size and 8 * (2^29 + 1) bits, which wraps to 8: every read of the 512-MB file then took
// 0 frames at a time and never ended. A smaller file cannot show it: the frame must be held.
TEST (CheckedPcmFormats, AFrameOfHalfAGigabyteIsRefusedFromItsSampleSizeField)
{
    constexpr juce::uint32 frameBytes = (1u << 29) + 1;
    auto header = withFormatField (withFormatField (withFormatField (makeWav ({ 1, 16, 44100, 0 }), bitsField, 100), rateField, 1),
                                   byteRateField, frameBytes);
    header = withField (withField (header, chunkBody (header, "data") - 4, 4, frameBytes), riffSizeOffset, 4, header.getSize() - 8 + frameBytes);

    CheckedWavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new SparseStream (header, (juce::int64) header.getSize() + frameBytes), true));
    EXPECT_EQ (reader.get(), nullptr);
}

#if ! defined (__SANITIZE_ADDRESS__) // AddressSanitizer cannot run under a limit on address space
// JUCE's readers allocate such chunks at their claimed size before anything else, and then
// write through the null pointer that a refused allocation gives: the header must be checked
// first. A child process with 512 MB of address space to spare refuses the 2.3 GB.
/** Opens the bytes with 512 MB of address space to spare and exits: 0 when no reader was
    made. */
[[noreturn]] void openWithLittleMemoryAndExit (const juce::MemoryBlock& bytes)
{
    std::ifstream statm ("/proc/self/statm");
    unsigned long long pages = 0;
    statm >> pages;
    const auto limit = static_cast<rlim_t> (pages * static_cast<unsigned long long> (sysconf (_SC_PAGESIZE)) + (512ull << 20));
    const rlimit addressSpace { limit, limit };
    setrlimit (RLIMIT_AS, &addressSpace);

    CheckedWavAudioFormat wav;
    std::exit (open (wav, bytes) == nullptr ? 0 : 1);
}

TEST (CheckedPcmFormatsDeathTest, AChunkClaimingGigabytesIsNeverAllocated)
{
    const auto bytes = makeWav ({ 1, 16, 44100, 100, -1, 0, "smpl", 2332060476u });
    EXPECT_EXIT (openWithLittleMemoryAndExit (bytes), ::testing::ExitedWithCode (0), "");
}
#endif
} // namespace
