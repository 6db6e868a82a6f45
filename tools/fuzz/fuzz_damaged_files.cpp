// Feeds damaged audio files through the readers and the analysis in child processes,
// and fails on a crash, a sanitizer report, a hang, or a result reported as "ok" that
// the file cannot hold (non-finite values, beats after the audio, a length the file's
// bytes cannot carry, more seconds of compressed audio than its frames hold, samples
// far beyond full scale from the intact frames of a compressed file, a sample rate
// outside what audio files hold, samples read at another size or from another place
// than the header gives, a compressed format's reader for a WAV or AIFF file or for a
// file in another container than its own, a read after a seek that differs from a read
// from the start). Each child takes inputs one at a
// time, as the application takes files (a new reader, reads at a few places, then the
// analysis block by block); a child that crashes or hangs is replaced, and the input it
// held is the one that failed.
//
// The inputs are small valid files of every format the application reads, made here
// (WAV and AIFF by JUCE's writers, also with cue points, labels and loops; the layouts it
// does not write for mono and stereo field by field: RF64, WAVE_FORMAT_EXTENSIBLE, AIFF-C;
// MP3, also after zeros, in a WAV file and followed by its WAV file, by random bytes or by
// a run of header-like words, and WMA by ffmpeg), and files in those containers that it
// does not read (an MS-ADPCM WAV file, an ASF file of PCM), each damaged by a few
// mutations: bit flips, overwritten bytes and header fields, extreme values in the chunks'
// size fields, hostile values in the fields of fmt, COMM, SSND and LIST chunks and of an
// ASF file's audio format (channels, codec, rate, byte rate), truncation, inserted random
// bytes, deleted or repeated stretches, and splices of two files. Input i of a run depends only on the seed and i (and on the
// ffmpeg that encodes the seeds), so any input can be made again; a failure's report names
// the seed file and the mutations that made it.
//
//     fuzz_damaged_files [--seed S] [--inputs N | --minutes M] [--jobs J]
//                        [--timeout SECONDS] [--keep DIRECTORY]
//     fuzz_damaged_files --seed S --make I FILE     writes input I of seed S to FILE (with the
//                                                   input's extension when FILE has none)
//     fuzz_damaged_files --one FILE [I]             analyses one file, reading it first where
//                                                   input I is read, prints its result
//
// A run prints one line of figures and keeps the first input of every distinct failure in
// the keep directory, with the report that came with it. The exit code is 0 when nothing
// failed.
#include "analysis/TavrinHandle.h"
#include "formats/AudioFormatRegistration.h"
#include "formats/CheckedPcmFormats.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace
{
//==============================================================================
// Seeds: small valid files.

struct Seed
{
    std::string name;
    std::string extension;
    juce::MemoryBlock bytes;
    // The seconds of compressed audio (MPEG or WMA) that the seed's frames hold; 0 for none.
    double compressedSeconds = 0.0;
    // The bytes of its compressed frames (an MP3 file's after its tags, a WMA file's data
    // object); empty for none.
    juce::MemoryBlock frames {};
};

/** The bytes of the compressed frames in a file: from its ASF data object, from the body of a
    WAV file's data chunk or, in a file that starts with an ID3v2 tag or a frame header, from
    its first frame on. */
juce::MemoryBlock findCompressedFrames (const juce::MemoryBlock& file)
{
    static const unsigned char asfData[] = { 0x36, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11, 0xa6, 0xd9, 0x00, 0xaa, 0x00, 0x62, 0xce, 0x6c };
    const auto* bytes = static_cast<const unsigned char*> (file.getData());
    const auto size = file.getSize();
    std::size_t start = size;

    if (const auto* data = std::search (bytes, bytes + size, std::begin (asfData), std::end (asfData)); data != bytes + size)
        start = static_cast<std::size_t> (data - bytes);
    else if (size >= 4 && std::memcmp (bytes, "RIFF", 4) == 0)
        start = std::min<std::size_t> (size, static_cast<std::size_t> (std::search (bytes, bytes + size, "data", "data" + 4) - bytes) + 8);
    else if (size >= 10 && std::memcmp (bytes, "ID3", 3) == 0)
        start = 10 + static_cast<std::size_t> (bytes[6] << 21 | bytes[7] << 14 | bytes[8] << 7 | bytes[9]);
    else if (size >= 2 && bytes[0] == 0xff && (bytes[1] & 0xe0) == 0xe0)
        start = 0;

    return start < size ? juce::MemoryBlock (bytes + start, size - start) : juce::MemoryBlock();
}

/** Clicks on every beat at 120 bpm over a quiet hum: something for the analysis to find. */
juce::AudioBuffer<float> makeClicks (int numChannels, double seconds, double sampleRate)
{
    const int numSamples = static_cast<int> (seconds * sampleRate);
    juce::AudioBuffer<float> signal (numChannels, numSamples);
    const double twoPi = 2.0 * juce::MathConstants<double>::pi;

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
        {
            const double t = i / sampleRate;
            const double sinceBeat = std::fmod (t, 0.5);
            const double click = 0.6 * std::exp (-sinceBeat * 60.0) * std::sin (twoPi * 1000.0 * sinceBeat);
            signal.setSample (channel, i, static_cast<float> (click + 0.02 * std::sin (twoPi * (55.0 + channel) * t)));
        }

    return signal;
}

/** The WAV file that JUCE's writer wrote, with its chunks of metadata (which that writer puts
    before the audio) moved after the audio, where many writers put their cue points and labels. */
juce::MemoryBlock withMetadataAfterTheAudio (const juce::MemoryBlock& wav)
{
    const auto* bytes = static_cast<const char*> (wav.getData());
    juce::MemoryBlock before, audio, after;

    for (std::size_t at = 12; at + 8 <= wav.getSize();)
    {
        const auto size = static_cast<std::size_t> (juce::ByteOrder::littleEndianInt (bytes + at + 4));
        const auto end = std::min (wav.getSize(), at + 8 + size + (size & 1));
        const bool isAudio = std::memcmp (bytes + at, "data", 4) == 0;
        const bool isFormat = std::memcmp (bytes + at, "fmt ", 4) == 0 || std::memcmp (bytes + at, "JUNK", 4) == 0;
        (isAudio ? audio : isFormat ? before : after).append (bytes + at, end - at);
        at = end;
    }

    juce::MemoryBlock moved (bytes, 12);
    for (const auto* part : { &before, &audio, &after })
        moved.append (part->getData(), part->getSize());
    return moved;
}

juce::MemoryBlock writeWithJuce (juce::AudioFormat& format, const juce::AudioBuffer<float>& signal, double sampleRate,
                                 int bitsPerSample, const juce::StringPairArray& metadata = {})
{
    juce::MemoryBlock bytes;
    auto* stream = new juce::MemoryOutputStream (bytes, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
        stream, sampleRate, static_cast<unsigned int> (signal.getNumChannels()), bitsPerSample, metadata, 0));

    if (writer == nullptr)
    {
        delete stream;
        return {};
    }

    writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
    writer.reset();
    return bytes;
}

/** The signal's samples interleaved, as 16-bit integers or 32-bit floats. */
void writeSamples (juce::MemoryOutputStream& out, const juce::AudioBuffer<float>& signal, bool asFloat, bool bigEndian)
{
    for (int i = 0; i < signal.getNumSamples(); ++i)
        for (int channel = 0; channel < signal.getNumChannels(); ++channel)
        {
            const float sample = juce::jlimit (-1.0f, 1.0f, signal.getSample (channel, i));

            if (asFloat)
                bigEndian ? out.writeFloatBigEndian (sample) : out.writeFloat (sample);
            else
                bigEndian ? out.writeShortBigEndian ((short) juce::roundToInt (sample * 32767.0f))
                          : out.writeShort ((short) juce::roundToInt (sample * 32767.0f));
        }
}

enum class WavLayout
{
    rf64,      // sizes in a ds64 chunk
    extensible // WAVE_FORMAT_EXTENSIBLE with the PCM sub-format
};

/** A WAV file of 16-bit samples in a layout that JUCE's writer makes only for files past 4 GB
    (RF64) or of more than two channels (WAVE_FORMAT_EXTENSIBLE). */
juce::MemoryBlock writeWavByHand (const juce::AudioBuffer<float>& signal, double sampleRate, WavLayout layout)
{
    const bool isRF64 = layout == WavLayout::rf64;
    const int bytesPerFrame = 2 * signal.getNumChannels();
    const int dataBytes = bytesPerFrame * signal.getNumSamples();
    const int formatBytes = isRF64 ? 16 : 40;
    const int riffBytes = 4 + (isRF64 ? 36 : 0) + 8 + formatBytes + 8 + dataBytes;

    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    out.write (isRF64 ? "RF64" : "RIFF", 4);
    out.writeInt (isRF64 ? -1 : riffBytes);
    out.write ("WAVE", 4);

    if (isRF64)
    {
        out.write ("ds64", 4);
        out.writeInt (28);
        out.writeInt64 (riffBytes);
        out.writeInt64 (dataBytes);
        out.writeInt64 (signal.getNumSamples());
        out.writeInt (0);
    }

    out.write ("fmt ", 4);
    out.writeInt (formatBytes);
    out.writeShort ((short) (isRF64 ? 1 : 0xfffe));
    out.writeShort ((short) signal.getNumChannels());
    out.writeInt ((int) sampleRate);
    out.writeInt ((int) sampleRate * bytesPerFrame);
    out.writeShort ((short) bytesPerFrame);
    out.writeShort (16);

    if (! isRF64)
    {
        out.writeShort (22);
        out.writeShort (16);
        out.writeInt (signal.getNumChannels() == 1 ? 4 : 3); // centre; left and right
        const unsigned char pcm[16] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
        out.write (pcm, sizeof (pcm));
    }

    out.write ("data", 4);
    out.writeInt (isRF64 ? -1 : dataBytes);
    writeSamples (out, signal, false, false);
    out.flush();
    return bytes;
}

/** An AIFF-C file of the compression type: "NONE" (16-bit integers) or "fl32" (32-bit floats). */
juce::MemoryBlock writeAifc (const juce::AudioBuffer<float>& signal, double sampleRate, const char* compressionType)
{
    const bool isFloat = juce::String (compressionType) == "fl32";
    const int bitsPerSample = isFloat ? 32 : 16;
    const int dataBytes = bitsPerSample / 8 * signal.getNumChannels() * signal.getNumSamples();

    juce::MemoryBlock bytes;
    juce::MemoryOutputStream out (bytes, false);
    out.write ("FORM", 4);
    out.writeIntBigEndian (4 + 12 + 8 + 24 + 16 + dataBytes);
    out.write ("AIFCFVER", 8);
    out.writeIntBigEndian (4);
    out.writeIntBigEndian ((int) 0xa2805140);
    out.write ("COMM", 4);
    out.writeIntBigEndian (24);
    out.writeShortBigEndian ((short) signal.getNumChannels());
    out.writeIntBigEndian (signal.getNumSamples());
    out.writeShortBigEndian ((short) bitsPerSample);

    // The rate as an 80-bit extended float: exponent, then the mantissa with its leading 1 on top.
    int exponent = 0;
    std::frexp (sampleRate, &exponent);
    out.writeShortBigEndian ((short) (16382 + exponent));
    out.writeIntBigEndian ((int) (juce::uint32) (sampleRate * std::ldexp (1.0, 32 - exponent)));
    out.writeIntBigEndian (0);

    out.write (compressionType, 4);
    out.writeShort (0); // an empty name, padded
    out.write ("SSND", 4);
    out.writeIntBigEndian (8 + dataBytes);
    out.writeIntBigEndian (0);
    out.writeIntBigEndian (0);
    writeSamples (out, signal, isFloat, true);
    out.flush();
    return bytes;
}

bool runFfmpeg (const juce::StringArray& arguments)
{
    juce::StringArray command { "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y" };
    command.addArray (arguments);
    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdErr))
        return false;

    process.readAllProcessOutput();
    return process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
}

std::vector<Seed> makeSeeds (const juce::File& directory)
{
    std::vector<Seed> seeds;
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;

    juce::StringPairArray withMetadata;
    withMetadata.set (juce::WavAudioFormat::riffInfoTitle, "Damaged on purpose");

    // Cue points with labels, notes and a region (a cue chunk and a LIST adtl chunk in a WAV
    // file; MARK and COMT chunks in an AIFF file), a loop (smpl) and an instrument (inst, INST).
    // JUCE's WAV writer puts them before the audio; the seed has them after it.
    juce::StringPairArray withMarkers;
    const std::pair<const char*, const char*> markers[] = {
        { "NumCuePoints", "2" }, { "Cue0Identifier", "1" }, { "Cue0Offset", "100" }, { "Cue1Identifier", "2" }, { "Cue1Offset", "9000" },
        { "NumCueLabels", "2" }, { "CueLabel0Identifier", "1" }, { "CueLabel0Text", "intro" }, { "CueLabel1Identifier", "2" },
        { "CueLabel1Text", "verse" }, { "NumCueNotes", "1" }, { "CueNote0Identifier", "1" }, { "CueNote0Text", "count in" },
        { "CueNote0TimeStamp", "0" }, { "NumCueRegions", "1" }, { "CueRegion0Identifier", "2" }, { "CueRegion0SampleLength", "4000" },
        { "CueRegion0Text", "chorus" }, { "NumSampleLoops", "1" }, { "Loop0Start", "100" }, { "Loop0End", "8000" }, { "Loop0Type", "0" },
        { "MidiUnityNote", "60" }, { "LowNote", "10" }, { "HighNote", "100" }, { "LowVelocity", "1" }, { "HighVelocity", "127" },
    };
    for (const auto& [key, value] : markers)
        withMarkers.set (key, value);

    seeds.push_back ({ "wav-16-stereo", ".wav", writeWithJuce (wav, makeClicks (2, 1.2, 44100.0), 44100.0, 16) });
    seeds.push_back ({ "wav-8-mono", ".wav", writeWithJuce (wav, makeClicks (1, 1.0, 11025.0), 11025.0, 8) });
    seeds.push_back ({ "wav-24-mono", ".wav", writeWithJuce (wav, makeClicks (1, 1.0, 48000.0), 48000.0, 24, withMetadata) });
    seeds.push_back ({ "wav-float-stereo", ".wav", writeWithJuce (wav, makeClicks (2, 1.0, 22050.0), 22050.0, 32) });
    seeds.push_back ({ "aiff-16-stereo", ".aiff", writeWithJuce (aiff, makeClicks (2, 1.2, 44100.0), 44100.0, 16) });
    seeds.push_back ({ "aiff-24-mono", ".aif", writeWithJuce (aiff, makeClicks (1, 1.0, 32000.0), 32000.0, 24) });
    seeds.push_back ({ "rf64-16-stereo", ".wav", writeWavByHand (makeClicks (2, 1.0, 44100.0), 44100.0, WavLayout::rf64) });
    seeds.push_back ({ "wav-extensible-16-stereo", ".wav", writeWavByHand (makeClicks (2, 1.0, 22050.0), 22050.0, WavLayout::extensible) });
    seeds.push_back ({ "aifc-fl32-stereo", ".aif", writeAifc (makeClicks (2, 1.0, 44100.0), 44100.0, "fl32") });
    seeds.push_back ({ "aifc-none-mono", ".aiff", writeAifc (makeClicks (1, 1.0, 22050.0), 22050.0, "NONE") });
    seeds.push_back ({ "wav-16-markers", ".wav", withMetadataAfterTheAudio (writeWithJuce (wav, makeClicks (1, 1.0, 22050.0), 22050.0, 16, withMarkers)) });
    seeds.push_back ({ "wav-24-stereo-markers", ".wav",
                       withMetadataAfterTheAudio (writeWithJuce (wav, makeClicks (2, 0.5, 44100.0), 44100.0, 24, withMarkers)) });
    seeds.push_back ({ "aiff-16-markers", ".aiff", writeWithJuce (aiff, makeClicks (2, 1.0, 22050.0), 22050.0, 16, withMarkers) });

    const auto source = directory.getChildFile ("source.wav");
    const auto sourceBytes = writeWithJuce (wav, makeClicks (2, 1.2, 44100.0), 44100.0, 16);
    source.replaceWithData (sourceBytes.getData(), sourceBytes.getSize());

    struct Encoding
    {
        const char* name;
        const char* extension;
        juce::StringArray options;
    };

    // Besides the formats read, files in their containers that are not: a WAV file in MS
    // ADPCM (libmpg123 found a false MPEG frame in one) and an ASF file of PCM (FFmpeg decoded
    // any codec, at any rate its header claimed). MPEG audio in a WAV file is read.
    const Encoding encodings[] = {
        { "mp3-stereo", ".mp3", { "-c:a", "libmp3lame", "-b:a", "128k" } },
        { "mp3-mono-22050", ".mp3", { "-ac", "1", "-ar", "22050", "-c:a", "libmp3lame", "-b:a", "48k" } },
        { "wma-v2-stereo", ".wma", { "-c:a", "wmav2", "-b:a", "128k" } },
        { "wma-v1-mono", ".wma", { "-ac", "1", "-ar", "22050", "-c:a", "wmav1", "-b:a", "32k" } },
        { "wav-ms-adpcm-stereo", ".wav", { "-c:a", "adpcm_ms" } },
        { "asf-pcm-stereo", ".wma", { "-c:a", "pcm_s16le", "-f", "asf" } },
        { "wav-mp3-mono", ".wav", { "-ac", "1", "-c:a", "libmp3lame", "-b:a", "64k", "-f", "wav" } },
    };

    for (const auto& encoding : encodings)
    {
        const auto file = directory.getChildFile (juce::String (encoding.name) + encoding.extension);
        juce::StringArray arguments { "-i", source.getFullPathName() };
        arguments.addArray (encoding.options);
        arguments.addArray ({ "-fflags", "+bitexact", "-flags:a", "+bitexact", file.getFullPathName() });
        juce::MemoryBlock bytes;

        if (runFfmpeg (arguments) && file.loadFileAsData (bytes))
            seeds.push_back ({ encoding.name, encoding.extension, bytes });
        else
            std::cerr << "fuzz_damaged_files: ffmpeg could not make " << encoding.name << "; going on without it\n";
    }

    // The seconds of compressed audio in each seed, as its reader reads the clean file.
    juce::AudioFormatManager formats;
    registerAudioFormats (formats);

    for (auto& seed : seeds)
    {
        const auto file = directory.getChildFile ("seed-" + juce::String (seed.name) + seed.extension);
        file.replaceWithData (seed.bytes.getData(), seed.bytes.getSize());
        const std::unique_ptr<juce::AudioFormatReader> reader (openAudioFile (formats, file));

        if (reader != nullptr && reader->usesFloatingPointData && (reader->getFormatName().contains ("MP3") || reader->getFormatName().contains ("Windows Media")))
        {
            seed.compressedSeconds = static_cast<double> (reader->lengthInSamples) / reader->sampleRate;
            seed.frames = findCompressedFrames (seed.bytes);
        }
    }

    for (const auto& seed : std::vector<Seed> (seeds))
        if (seed.name == "mp3-stereo")
        {
            const auto followedBy = [&] (const char* name, const juce::MemoryBlock& appended)
            {
                auto bytes = seed.bytes;
                bytes.append (appended.getData(), appended.getSize());
                seeds.push_back ({ name, ".mp3", bytes, seed.compressedSeconds, seed.frames });
            };

            // An MP3 file after zeros, as a download that was resumed leaves it: libmpg123
            // read zeros one call per byte.
            juce::MemoryBlock zeros (64 * 1024, true);
            zeros.append (seed.bytes.getData(), seed.bytes.getSize());
            seeds.push_back ({ "mp3-after-zeros", ".mp3", zeros, seed.compressedSeconds, seed.frames });

            // Joined files: libmpg123 found false frames in what follows an MP3 stream, up to
            // 37 dB above full scale, and took each of a run of header-like words for a frame.
            // A few frames' worth of each is enough, and keeps the inputs small.
            juce::MemoryBlock random (8 * 1024);
            std::mt19937_64 bytes (56);
            for (size_t i = 0; i < random.getSize(); ++i)
                random[i] = static_cast<char> (bytes());
            juce::MemoryBlock headerWords;
            for (int i = 0; i < 2048; ++i)
                headerWords.append ("\xff\xfb\x90\x00", 4);

            followedBy ("mp3-then-its-wav", juce::MemoryBlock (sourceBytes.getData(), std::min<size_t> (sourceBytes.getSize(), 32 * 1024)));
            followedBy ("mp3-then-random-bytes", random);
            followedBy ("mp3-then-header-words", headerWords);
        }

    return seeds;
}

//==============================================================================
// Mutations.

using Random = std::mt19937_64;

std::size_t below (Random& random, std::size_t limit)
{
    return limit == 0 ? 0 : static_cast<std::size_t> (random() % limit);
}

/** A position, half the time within the first 256 bytes, where the headers are. */
std::size_t somewhere (Random& random, std::size_t size)
{
    return below (random, random() % 2 == 0 ? std::min<std::size_t> (size, 256) : size);
}

/** A field of a header, of 1 to 8 bytes. */
struct Field
{
    std::size_t offset, numBytes;
    bool bigEndian;
};

void writeField (std::vector<unsigned char>& bytes, const Field& field, std::uint64_t value)
{
    for (std::size_t i = 0; i < field.numBytes; ++i)
        bytes[field.offset + (field.bigEndian ? field.numBytes - 1 - i : i)] = static_cast<unsigned char> (value >> (8 * i));
}

std::uint64_t readField (const std::vector<unsigned char>& bytes, const Field& field)
{
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < field.numBytes; ++i)
        value |= std::uint64_t { bytes[field.offset + (field.bigEndian ? field.numBytes - 1 - i : i)] } << (8 * i);
    return value;
}

bool isAt (const std::vector<unsigned char>& bytes, std::size_t at, const char* id)
{
    return at + 4 <= bytes.size() && std::memcmp (bytes.data() + at, id, 4) == 0;
}

/** A chunk of a RIFF, RF64 or FORM file: where its header starts, and its size field. */
struct Chunk
{
    std::size_t offset;
    Field size;
};

/** The chunks of a RIFF, RF64 or FORM file as its bytes stand, walked by their size fields. */
std::vector<Chunk> findChunks (const std::vector<unsigned char>& bytes)
{
    const bool bigEndian = isAt (bytes, 0, "FORM");
    std::vector<Chunk> chunks;

    if (! bigEndian && ! isAt (bytes, 0, "RIFF") && ! isAt (bytes, 0, "RF64"))
        return chunks;

    for (std::size_t at = 12; at + 8 <= bytes.size();)
    {
        chunks.push_back ({ at, { at + 4, 4, bigEndian } });
        const auto size = readField (bytes, chunks.back().size);
        at += 8 + size + (size & 1);
    }

    return chunks;
}

/** The size fields of a RIFF, RF64 or FORM file as its bytes stand: the container's, every
    chunk's, and the 64-bit ones of a ds64 chunk. */
std::vector<Field> findSizeFields (const std::vector<unsigned char>& bytes)
{
    const auto chunks = findChunks (bytes);
    std::vector<Field> fields;

    if (chunks.empty() && ! isAt (bytes, 0, "RIFF") && ! isAt (bytes, 0, "RF64") && ! isAt (bytes, 0, "FORM"))
        return fields;

    fields.push_back ({ 4, 4, isAt (bytes, 0, "FORM") });

    for (const auto& chunk : chunks)
    {
        fields.push_back (chunk.size);

        if (isAt (bytes, chunk.offset, "ds64"))
            for (std::size_t field = chunk.offset + 8; field < chunk.offset + 32 && field + 8 <= bytes.size(); field += 8)
                fields.push_back ({ field, 8, false });
    }

    return fields;
}

// The GUID of an ASF file's stream properties object, as its bytes lie in the file.
const unsigned char asfStreamProperties[] = { 0x91, 0x07, 0xdc, 0xb7, 0xb7, 0xa9, 0xcf, 0x11, 0x8e, 0xe6, 0x00, 0xc0, 0x0c, 0x20, 0x53, 0x65 };

/** Every field in the body of each chunk that describes the audio or is parsed field by field:
    fmt (with WAVE_FORMAT_EXTENSIBLE's), COMM, SSND and LIST (with its sub-chunks' ids, sizes and
    cue identifiers), and the WAVEFORMATEX of an ASF file's stream properties objects. A field
    is listed where it would lie, also when the chunk claims fewer bytes: the readers read it
    there. The chunks' own sizes are the size-field mutation's. */
std::vector<std::pair<Chunk, std::vector<Field>>> findHeaderChunkFields (const std::vector<unsigned char>& bytes)
{
    std::vector<std::pair<Chunk, std::vector<Field>>> chunksFields;

    // Format tag, channels, rate, byte rate, block align, sample size and codec data size,
    // 78 bytes into the object (after its GUID and size, the stream type and error correction
    // GUIDs, the time offset, two lengths, the flags and a reserved field). A header that
    // gives the decoder other terms than its stream's made noise far beyond full scale.
    for (auto at = std::search (bytes.begin(), bytes.end(), std::begin (asfStreamProperties), std::end (asfStreamProperties)); at != bytes.end();
         at = std::search (at + 1, bytes.end(), std::begin (asfStreamProperties), std::end (asfStreamProperties)))
    {
        const auto object = static_cast<std::size_t> (at - bytes.begin());
        std::vector<Field> fields;
        auto field = object + 78;

        for (const std::size_t width : { 2, 2, 4, 4, 2, 2, 2 })
        {
            if (field + width <= bytes.size())
                fields.push_back ({ field, width, false });
            field += width;
        }

        if (! fields.empty())
            chunksFields.push_back ({ { object, { object + 16, 8, false } }, fields });
    }

    for (const auto& chunk : findChunks (bytes))
    {
        const auto body = chunk.offset + 8;
        const bool bigEndian = chunk.size.bigEndian;
        std::vector<std::size_t> widths;

        if (isAt (bytes, chunk.offset, "fmt "))
        {
            // Tag, channels, sample rate, byte rate, block align, sample size; then cbSize, valid
            // bits, channel mask and the sub-format's first field.
            widths = { 2, 2, 4, 4, 2, 2 };
            if (readField (bytes, chunk.size) >= 40)
                widths.insert (widths.end(), { 2, 2, 4, 4 });
        }
        else if (isAt (bytes, chunk.offset, "COMM"))
        {
            // Channels, frames, sample size, the rate's exponent and mantissa, the compression type.
            widths = { 2, 4, 2, 2, 4, 4 };
            if (readField (bytes, chunk.size) > 18)
                widths.push_back (4);
        }
        else if (isAt (bytes, chunk.offset, "SSND"))
        {
            widths = { 4, 4 }; // offset, block size
        }
        else if (! isAt (bytes, chunk.offset, "LIST"))
        {
            continue;
        }

        std::vector<Field> fields;

        auto at = body;
        for (const auto width : widths)
        {
            fields.push_back ({ at, width, bigEndian });
            at += width;
        }

        if (isAt (bytes, chunk.offset, "LIST"))
        {
            fields.push_back ({ body, 4, false }); // the list's type

            const auto end = std::min<std::uint64_t> (bytes.size(), body + readField (bytes, chunk.size));

            for (auto at = body + 4; at + 12 <= end;)
            {
                fields.push_back ({ at, 4, false });
                fields.push_back ({ at + 4, 4, false });
                fields.push_back ({ at + 8, 4, false }); // a cue identifier in an adtl sub-chunk
                const auto size = readField (bytes, fields[fields.size() - 2]);
                at += 8 + size + (size & 1);
            }
        }

        fields.erase (std::remove_if (fields.begin(), fields.end(),
                                      [&bytes] (const Field& field) { return field.offset + field.numBytes > bytes.size(); }),
                      fields.end());

        if (! fields.empty())
            chunksFields.push_back ({ chunk, fields });
    }

    return chunksFields;
}

/** One of the values that header fields trip over, at the field's width: 0, 1, the sign bit,
    all ones, 64, 100. */
std::uint64_t hostileValue (const Field& field, Random& random)
{
    const auto bits = 8 * field.numBytes;
    const std::uint64_t values[] = { 0, 1, std::uint64_t { 1 } << (bits - 1), ~std::uint64_t { 0 } >> (64 - bits), 64, 100 };
    return values[below (random, std::size (values))];
}

/** The most seconds of compressed audio that numBytes bytes of the seed can hold: twice the
    average of its frames (whose sizes vary with the bit reservoir's use). */
double mostCompressedSecondsIn (const Seed& seed, std::size_t numBytes)
{
    return seed.frames.getSize() == 0 ? 0.0 : 2.0 * seed.compressedSeconds * static_cast<double> (numBytes) / static_cast<double> (seed.frames.getSize());
}

/** Damages the bytes of an input made from the seed in one of several ways; returns the way's
    name. Adds to compressedSeconds the seconds of compressed audio that the way can bring in
    (the frames of a repeated stretch, of a spliced file's end). */
std::string mutate (std::vector<unsigned char>& bytes, const Seed& seed, const std::vector<Seed>& seeds, Random& random,
                    double& compressedSeconds)
{
    // Values that header fields trip over: zero, sign bits, all ones, a length just short of
    // 4 GB, small counts.
    static const std::uint32_t interesting[] = { 0u, 1u, 2u, 3u, 0x7fu, 0x80u, 0xffu, 0x7fffu, 0x8000u, 0xffffu,
                                                 0x7fffffffu, 0x80000000u, 0xfffffff0u, 0xffffffffu, 44100u, 3000u };

    switch (below (random, 12))
    {
        case 0: // flip bits
            for (std::size_t n = 1 + below (random, 16); n > 0 && ! bytes.empty(); --n)
                bytes[somewhere (random, bytes.size())] ^= static_cast<unsigned char> (1u << below (random, 8));
            return "bit flips";

        case 1: // overwrite a header field with an interesting value
        {
            if (bytes.size() < 4)
                return "nothing";
            const auto value = interesting[below (random, std::size (interesting))];
            const auto width = std::size_t { 1 } << below (random, 3); // 1, 2 or 4 bytes
            const auto at = somewhere (random, bytes.size() - std::min (width, bytes.size()) + 1);
            const bool bigEndian = random() % 2 == 0;
            for (std::size_t i = 0; i < width && at + i < bytes.size(); ++i)
                bytes[at + i] = static_cast<unsigned char> (value >> (8 * (bigEndian ? width - 1 - i : i)));
            return "an interesting value";
        }

        case 2: // overwrite random bytes
            for (std::size_t n = 1 + below (random, 32); n > 0 && ! bytes.empty(); --n)
                bytes[somewhere (random, bytes.size())] = static_cast<unsigned char> (random());
            return "random bytes";

        case 3: // truncate
            bytes.resize (below (random, bytes.size() + 1));
            return "truncation";

        case 4: // insert random bytes
        {
            const auto at = below (random, bytes.size() + 1);
            std::vector<unsigned char> noise (1 + below (random, 3000));
            for (auto& byte : noise)
                byte = static_cast<unsigned char> (random());
            bytes.insert (bytes.begin() + static_cast<std::ptrdiff_t> (at), noise.begin(), noise.end());
            return "inserted bytes";
        }

        case 5: // delete a stretch
        {
            const auto at = below (random, bytes.size() + 1);
            const auto length = std::min (bytes.size() - at, 1 + below (random, 4096));
            bytes.erase (bytes.begin() + static_cast<std::ptrdiff_t> (at), bytes.begin() + static_cast<std::ptrdiff_t> (at + length));
            return "a deleted stretch";
        }

        case 6: // repeat a stretch
        {
            if (bytes.empty())
                return "nothing";
            const auto from = below (random, bytes.size());
            const auto length = std::min (bytes.size() - from, 1 + below (random, 4096));
            const std::vector<unsigned char> stretch (bytes.begin() + static_cast<std::ptrdiff_t> (from),
                                                      bytes.begin() + static_cast<std::ptrdiff_t> (from + length));
            const auto at = below (random, bytes.size() + 1);
            bytes.insert (bytes.begin() + static_cast<std::ptrdiff_t> (at), stretch.begin(), stretch.end());
            compressedSeconds += mostCompressedSecondsIn (seed, length);
            return "a repeated stretch";
        }

        case 7: // an extreme value in a size field: 0, the largest signed or unsigned value of its width
        {
            const auto fields = findSizeFields (bytes);
            if (fields.empty())
                return "nothing";
            const auto& field = fields[below (random, fields.size())];
            const std::uint64_t allOnes = field.numBytes == 8 ? ~std::uint64_t { 0 } : 0xffffffffu;
            const std::uint64_t extremes[] = { 0, allOnes >> 1, allOnes };
            writeField (bytes, field, extremes[below (random, std::size (extremes))]);
            return "an extreme size";
        }

        case 8: // hostile values in the fields of one fmt, COMM, SSND or LIST chunk
        case 9:
        case 10:
        {
            const auto chunks = findHeaderChunkFields (bytes);
            if (chunks.empty())
                return "nothing";
            // Half of the fields or all of them: some faults need several hostile fields at once
            // (JUCE's WAV reader divides the byte rate by the sample rate only for a sample size
            // over 64 bits).
            const bool everyField = random() % 2 == 0;
            const auto& [chunk, fields] = chunks[below (random, chunks.size())];
            const std::string id = chunk.offset + sizeof (asfStreamProperties) <= bytes.size()
                                        && std::equal (std::begin (asfStreamProperties), std::end (asfStreamProperties),
                                                       bytes.begin() + static_cast<std::ptrdiff_t> (chunk.offset))
                                     ? "ASF audio"
                                     : std::string (bytes.begin() + static_cast<std::ptrdiff_t> (chunk.offset),
                                                    bytes.begin() + static_cast<std::ptrdiff_t> (chunk.offset + 4));
            for (const auto& field : fields)
                if (everyField || random() % 2 == 0)
                    writeField (bytes, field, hostileValue (field, random));
            return "hostile fields of " + id;
        }

        default: // splice: this file's start, another file's end
        {
            const auto& otherSeed = seeds[below (random, seeds.size())];
            const auto& other = otherSeed.bytes;
            const auto* otherBytes = static_cast<const unsigned char*> (other.getData());
            bytes.resize (below (random, bytes.size() + 1));
            const auto from = below (random, other.getSize() + 1);
            bytes.insert (bytes.end(), otherBytes + from, otherBytes + other.getSize());
            compressedSeconds += otherSeed.compressedSeconds;
            return "a splice";
        }
    }
}

struct Input
{
    std::vector<unsigned char> bytes;
    std::string extension;
    std::string origin; // the seed's name and the mutations'
    // The most seconds of compressed audio that the input's bytes hold: those of its seed's
    // frames and of the frames that its mutations copied in.
    double compressedSeconds = 0.0;
    // True when the input holds its seed's compressed frames unchanged.
    bool framesIntact = false;
};

Input makeInput (const std::vector<Seed>& seeds, std::uint64_t runSeed, std::uint64_t index)
{
    Random random (runSeed * 0x9e3779b97f4a7c15ull + index);
    const auto& seed = seeds[below (random, seeds.size())];
    const auto* seedBytes = static_cast<const unsigned char*> (seed.bytes.getData());

    Input input { { seedBytes, seedBytes + seed.bytes.getSize() }, seed.extension, seed.name, seed.compressedSeconds };

    for (std::size_t n = 1 + below (random, 4); n > 0; --n)
        input.origin += (input.origin == seed.name ? ": " : ", ") + mutate (input.bytes, seed, seeds, random, input.compressedSeconds);

    const auto* frames = static_cast<const unsigned char*> (seed.frames.getData());
    input.framesIntact = seed.frames.getSize() > 0
                      && std::search (input.bytes.begin(), input.bytes.end(), frames, frames + seed.frames.getSize()) != input.bytes.end();

    // Now and then under another format's name, so that every reader meets every format's bytes.
    if (below (random, 10) == 0)
    {
        static const char* const extensions[] = { ".wav", ".aiff", ".aif", ".mp3", ".wma" };
        input.extension = extensions[below (random, std::size (extensions))];
        input.origin += ", named " + input.extension;
    }

    return input;
}

//==============================================================================
// One file through the reader and the analysis, as the application takes it.

constexpr int blockSize = 1024;
// No compressed format here carries more than this many samples per byte of file.
constexpr double mostSamplesPerCompressedByte = 64.0;

std::string describe (const char* what, TavrinStatus status)
{
    return std::string ("bad ") + what + " gave " + toString (status);
}

/** Analysers kept for later inputs of the same rate and channel count. Creating one reads the
    network and builds the decoder, which takes longer than analysing one of these inputs; a
    kept one starts its new stream with a reset instead. */
class KeptAnalysers
{
public:
    /** An analyser for the stream, ready for its first block, or the status of its creation. */
    TavrinStatus prepare (float sampleRate, int numChannels, TavrinHandle*& handle)
    {
        // Damaged headers bring many rates: only the common ones are kept for long.
        if (handles.size() >= 16)
            handles.clear();

        handle = &handles[{ sampleRate, numChannels }];

        if (handle->analyser != nullptr)
            return tavrinReset (handle);

        return tavrinCreate (handle, sampleRate, numChannels, blockSize, 60.0f, 240.0f, {});
    }

private:
    std::map<std::pair<float, int>, TavrinHandle> handles;
};

/** Where the only occurrence of the id in the bytes starts; npos when there are none or several. */
std::size_t findOnly (const std::vector<unsigned char>& bytes, const char* id)
{
    const auto first = std::search (bytes.begin(), bytes.end(), id, id + 4);
    if (first == bytes.end() || std::search (first + 1, bytes.end(), id, id + 4) != bytes.end())
        return std::string::npos;
    return static_cast<std::size_t> (first - bytes.begin());
}

/** True when a fmt chunk in the bytes says MPEG audio (format tag 0x50 or 0x55). */
bool anyFormatChunkSaysMpeg (const std::vector<unsigned char>& bytes)
{
    const char* id = "fmt ";

    for (auto at = std::search (bytes.begin(), bytes.end(), id, id + 4); at != bytes.end(); at = std::search (at + 1, bytes.end(), id, id + 4))
        if (const auto tag = static_cast<std::size_t> (at - bytes.begin()) + 8; tag + 2 <= bytes.size())
            if (const auto value = readField (bytes, { tag, 2, false }); value == 0x50 || value == 0x55)
                return true;

    return false;
}

/** Why the reader's layout is not the one the file holds, or "" when it is: a sample rate that
    no audio file holds, a WAV file's samples read at another size than its only fmt chunk
    gives, an AIFF file's samples read from before its only SSND chunk's samples, a compressed
    format's reader for a file that a WAV or AIFF reader reads, or for a file in another
    container than its own (RIFF or FORM; the ASF header for the MP3 reader), but for MPEG
    audio in a WAV file whose fmt chunk says so. */
std::string misreadLayout (juce::AudioFormatReader& reader, const juce::File& file, juce::AudioFormatManager& formats)
{
    const auto format = reader.getFormatName().toStdString();

    if (reader.sampleRate < lowestPcmSampleRate || reader.sampleRate > highestPcmSampleRate)
        return "bad rate: " + format + " reader at " + std::to_string (reader.sampleRate) + " Hz";

    juce::MemoryBlock block;
    file.loadFileAsData (block);
    const auto* data = static_cast<const unsigned char*> (block.getData());
    const std::vector<unsigned char> bytes (data, data + block.getSize());

    if (format == "WAV file")
    {
        // JUCE's reader takes the sample size as a signed 16-bit value.
        const auto at = findOnly (bytes, "fmt ");

        if (at != std::string::npos && at + 24 <= bytes.size())
        {
            const auto bits = static_cast<juce::uint32> (static_cast<std::int16_t> (readField (bytes, { at + 22, 2, false })));

            if (reader.bitsPerSample != bits)
                return "bad sample size: WAV reader reads " + std::to_string (reader.bitsPerSample) + "-bit samples of a fmt chunk of "
                     + std::to_string (bits) + " bits";
        }
    }

    if (format == "AIFF file" && reader.lengthInSamples > 0)
    {
        const auto at = findOnly (bytes, "SSND");

        if (at != std::string::npos)
        {
            // The reader's stream stands after the first frame once it has read it.
            juce::AudioBuffer<float> frame (static_cast<int> (reader.numChannels), 1);
            reader.read (&frame, 0, 1, 0, true, true);
            const auto start = reader.input->getPosition() - reader.numChannels * reader.bitsPerSample / 8;

            if (start < static_cast<juce::int64> (at + 16))
                return "bad audio start: AIFF reader reads samples from byte " + std::to_string (start) + ", before the SSND chunk's at "
                     + std::to_string (at + 16);
        }
    }

    const bool isMp3 = format == "MP3 file";

    if (isMp3 || format == "Windows Media Audio file")
    {
        static const unsigned char asfHeader[] = { 0x30, 0x26, 0xb2, 0x75, 0x8e, 0x66, 0xcf, 0x11, 0xa6, 0xd9, 0x00, 0xaa, 0x00, 0x62, 0xce, 0x6c };
        const bool isRiff = isAt (bytes, 0, "RIFF") || isAt (bytes, 0, "RF64");
        const bool isAsf = bytes.size() >= sizeof (asfHeader) && std::equal (std::begin (asfHeader), std::end (asfHeader), bytes.begin());

        if ((isRiff && ! (isMp3 && anyFormatChunkSaysMpeg (bytes))) || isAt (bytes, 0, "FORM") || (isMp3 && isAsf))
            return "bad container: " + format + " reader for a file that begins with "
                 + (isAsf ? std::string ("the ASF header") : std::string (bytes.begin(), bytes.begin() + 4));
    }

    if (isMp3 || format == "Windows Media Audio file")
        for (const auto* extension : { ".wav", ".aiff" })
        {
            const std::unique_ptr<juce::AudioFormatReader> pcm (
                formats.findFormatForFileExtension (extension)->createReaderFor (file.createInputStream().release(), true));

            if (pcm != nullptr)
                return "bad format: " + format + " reader for a file that the " + pcm->getFormatName().toStdString() + " reader reads";
        }

    return {};
}

/** A read at some place of the file, made before the read from the start. */
struct SeekRead
{
    juce::int64 position;
    juce::AudioBuffer<float> samples;
    bool ok;
};

/** How closely a read after a seek must give what the read from the start gives. */
enum class SeekAccuracy
{
    /** The same samples: JUCE's WAV and AIFF readers. */
    exact,
    /** To the last few bits of the block's level: libmpg123 restarts its filter bank at a frame
        after a seek, and its rounding follows the level of the filter bank, not of each sample. */
    lastBits,
    /** The same music, other noise: FFmpeg's WMA decoder restarts the noise that it substitutes
        for high bands at the lowest bit rates (20 to 30 dB below the music), and a damaged
        stream holds state beyond the packets a seek decodes first. A seek that lands elsewhere
        differs by as much as the music. */
    sameMusic
};

/** True when every seek read that succeeded gives the samples of the block [position, position +
    numSamples) of the read from the start, where they meet, with the accuracy given. */
bool seeksAgree (const std::vector<SeekRead>& seekReads, const juce::AudioBuffer<float>& block, juce::int64 position, int numSamples,
                 SeekAccuracy accuracy)
{
    for (const auto& read : seekReads)
    {
        const auto from = std::max (position, read.position);
        const auto to = std::min (position + numSamples, read.position + read.samples.getNumSamples());

        for (int channel = 0; read.ok && from < to && channel < block.getNumChannels(); ++channel)
        {
            const auto tolerance = accuracy == SeekAccuracy::lastBits ? 1.0e-6f * std::max (1.0f, block.getMagnitude (channel, 0, numSamples)) : 0.0f;
            double differenceEnergy = 0.0, energy = 0.0;

            for (auto i = from; i < to; ++i)
            {
                const auto expected = block.getSample (channel, static_cast<int> (i - position));
                const auto seeked = read.samples.getSample (channel, static_cast<int> (i - read.position));
                const bool same = std::abs (seeked - expected) <= tolerance || (std::isnan (seeked) && std::isnan (expected));

                if (accuracy != SeekAccuracy::sameMusic && ! same)
                    return false;

                differenceEnergy += same ? 0.0 : static_cast<double> (seeked - expected) * (seeked - expected);
                energy += static_cast<double> (expected) * expected;
            }

            // Within 10 dB of the music's energy, and of a floor at -80 dBFS for quiet blocks.
            if (accuracy == SeekAccuracy::sameMusic && ! (differenceEnergy <= 0.1 * energy + 1.0e-8 * static_cast<double> (to - from)))
                return false;
        }
    }

    return true;
}

// Far beyond full scale: 12 dB above it. No encoder makes such samples of audio within full
// scale, whatever its loss; false frames decoded from other bytes made them, up to 37 dB above,
// and so did a WMA header that does not describe its stream. (Damage inside a frame can make
// them too: the oracle asks it only of files whose frames are all intact.)
constexpr float largestCompressedSample = 4.0f;
// What a compressed reader may give beyond the seconds that the input's frames hold: the
// decoder's delay, a frame split by a mutation.
constexpr double compressedSecondsSlack = 0.2;

/** The file's result; compressedSeconds is the most seconds of compressed audio that its
    frames hold, or negative when that is not known; framesIntact tells that the file holds the
    compressed frames of the file it was made from unchanged. */
std::string analyseFile (const juce::File& file, juce::AudioFormatManager& formats, KeptAnalysers& analysers, std::uint64_t readSeed,
                         double compressedSeconds, bool framesIntact)
{
    std::unique_ptr<juce::AudioFormatReader> reader (openAudioFile (formats, file));

    if (reader == nullptr)
        return "unreadable";

    const auto length = reader->lengthInSamples;
    const auto rate = reader->sampleRate;
    const auto channels = static_cast<int> (reader->numChannels);
    const auto format = reader->getFormatName().toStdString();

    // The application plays and analyses nothing else.
    if (channels < 1 || ! (rate > 0.0) || length < 0)
        return "unusable " + format;

    const auto fileBytes = static_cast<double> (file.getSize());
    const bool compressed = format.find ("MP3") != std::string::npos || format.find ("Windows Media") != std::string::npos;
    const double audioBytes = static_cast<double> (length) * channels * reader->bitsPerSample / 8.0;

    if (compressed ? static_cast<double> (length) > fileBytes * mostSamplesPerCompressedByte : audioBytes > fileBytes)
        return "bad length: " + format + " reader claims " + std::to_string (length) + " samples of " + std::to_string (channels)
             + " channels from " + std::to_string (static_cast<long long> (fileBytes)) + " bytes";

    if (compressed && compressedSeconds >= 0.0 && static_cast<double> (length) / rate > compressedSeconds + compressedSecondsSlack)
        return "bad length: " + format + " reader gives " + std::to_string (static_cast<double> (length) / rate)
             + " s where the file's frames hold at most " + std::to_string (compressedSeconds) + " s";

    if (const auto misread = misreadLayout (*reader, file, formats); ! misread.empty())
        return misread;

    juce::AudioBuffer<float> buffer (channels, blockSize);

    // Reads at a few places, as playback and the waveform view do, before the analysis reads
    // the file from its start; each must give what that read gives there.
    const auto accuracy = format == "MP3 file" ? SeekAccuracy::lastBits : compressed ? SeekAccuracy::sameMusic : SeekAccuracy::exact;
    Random random (readSeed);
    std::vector<SeekRead> seekReads;
    for (int n = 0; n < 3 && length > 0; ++n)
    {
        SeekRead read { static_cast<juce::int64> (below (random, static_cast<std::size_t> (length))), { channels, blockSize }, false };
        read.ok = reader->read (&read.samples, 0, blockSize, read.position, true, true);
        seekReads.push_back (std::move (read));
    }

    if (static_cast<double> (length) > tavrinLongestStreamSeconds * rate)
        return "too-long " + format;

    TavrinHandle* handle = nullptr;
    auto status = analysers.prepare (static_cast<float> (rate), channels, handle);

    if (status == TavrinStatus::invalidArgument)
        return "refused " + format; // a sample rate the analysis does not take
    if (status != TavrinStatus::ok)
        return describe ("create", status);

    for (juce::int64 position = 0; position < length; position += blockSize)
    {
        const auto n = static_cast<int> (std::min<juce::int64> (blockSize, length - position));

        if (! reader->read (&buffer, 0, n, position, true, true))
            buffer.clear();
        else if (! seeksAgree (seekReads, buffer, position, n, accuracy))
            return "bad seek: " + format + " reader reads other samples after a seek than from the start";
        else if (compressed && framesIntact && ! (buffer.getMagnitude (0, n) <= largestCompressedSample))
            return "bad level: " + format + " reader gives samples of " + std::to_string (buffer.getMagnitude (0, n)) + " from a compressed file";

        status = tavrinProcess (handle, buffer.getArrayOfReadPointers(), n);

        if (status != TavrinStatus::ok)
            return describe ("process", status);
    }

    status = tavrinFinish (handle, true);

    if (status == TavrinStatus::noAudioProcessed && length == 0)
        return "empty " + format;
    if (status != TavrinStatus::ok)
        return describe ("finish", status);
    if ((status = tavrinAnalyse (handle)) != TavrinStatus::ok)
        return describe ("analyse", status);

    std::vector<BeatInfo> beats;
    float tempo = 0.0f;
    status = tavrinGetBeats (handle, &beats);

    if (status == TavrinStatus::noBeats)
        return "analysed " + format + " no beats";
    if (status != TavrinStatus::ok)
        return describe ("getBeats", status);

    const double seconds = static_cast<double> (length) / rate;
    float previous = 0.0f;

    for (const auto& beat : beats)
    {
        if (! std::isfinite (beat.time) || beat.time < previous || beat.time > seconds + 0.05)
            return "bad beat at " + std::to_string (beat.time) + " s of " + std::to_string (seconds) + " s";
        // Beats before the first downbeat may be numbered 0 or below, and without any
        // downbeat their bar length is 0: that is the numbering's rule, not a fault.
        if (beat.beatsInBar < 0 || beat.beatsInBar > 10 || beat.beatInBar > beat.beatsInBar)
            return "bad beat numbered " + std::to_string (beat.beatInBar) + " of " + std::to_string (beat.beatsInBar);
        previous = beat.time;
    }

    status = tavrinGetTempo (handle, &tempo);

    if (status == TavrinStatus::ok && ! (std::isfinite (tempo) && tempo > 0.0f && tempo < 1000.0f))
        return "bad tempo " + std::to_string (tempo);
    if (status != TavrinStatus::ok && ! (status == TavrinStatus::noBeats && beats.size() < 2))
        return describe ("getTempo", status);

    return "analysed " + format + " " + std::to_string (beats.size()) + " beats";
}

/** Reads "path readSeed compressedSeconds framesIntact" lines and answers each with one result line. */
int runWorker()
{
   #if ! defined (__SANITIZE_ADDRESS__)
    // A file must not take the machine's memory: 2 GB of address space is many times what
    // these inputs need. (AddressSanitizer reserves far more; its hard_rss_limit_mb does
    // this there.)
    const rlimit limit { 2ull << 30, 2ull << 30 };
    setrlimit (RLIMIT_AS, &limit);
   #endif

    juce::AudioFormatManager formats;
    registerAudioFormats (formats);
    KeptAnalysers analysers;

    for (std::string line; std::getline (std::cin, line);)
    {
        std::istringstream fields (line);
        std::string path;
        std::uint64_t readSeed = 0;
        double compressedSeconds = -1.0;
        int framesIntact = 0;
        fields >> path >> readSeed >> compressedSeconds >> framesIntact;
        std::cout << analyseFile (juce::File (path), formats, analysers, readSeed, compressedSeconds, framesIntact != 0) << std::endl;
    }

    return 0;
}

//==============================================================================
// The run: workers in child processes, fed one input at a time.

using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

struct Options
{
    std::uint64_t seed = 1;
    std::uint64_t inputs = 2000;
    double minutes = 0.0; // when above 0, run this long instead of a number of inputs
    int jobs = 2;
    double timeoutSeconds = 30.0;
    juce::File keep;
};

struct Worker
{
    pid_t pid = -1;
    int toChild = -1;
    int fromChild = -1;
    juce::File errors;
    std::string received;
    bool busy = false;
    std::uint64_t index = 0;
    juce::File inputFile;
    std::string inputOrigin;
    Clock::time_point started;
};

struct Figures
{
    std::uint64_t executions = 0, hangs = 0, badResults = 0, crashes = 0;
    std::map<std::string, std::uint64_t> outcomes;     // first word of each result
    std::map<std::string, std::uint64_t> uniqueCrashes; // signature -> count
    std::map<std::string, std::uint64_t> uniqueBad;     // result -> count
};

std::string selfPath()
{
    char path[4096] = {};
    const auto length = readlink ("/proc/self/exe", path, sizeof (path) - 1);
    return length > 0 ? std::string (path, static_cast<std::size_t> (length)) : std::string();
}

bool spawn (Worker& worker, const juce::File& directory, int number)
{
    int toChild[2], fromChild[2];

    if (pipe (toChild) != 0)
        return false;
    if (pipe (fromChild) != 0)
    {
        close (toChild[0]);
        close (toChild[1]);
        return false;
    }

    static int generation = 0;
    worker.errors = directory.getChildFile ("worker-" + juce::String (number) + "-" + juce::String (++generation) + ".err");
    const auto errorsPath = worker.errors.getFullPathName().toStdString();
    const auto self = selfPath();

    const pid_t pid = fork();

    if (pid == 0)
    {
        dup2 (toChild[0], 0);
        dup2 (fromChild[1], 1);
        const int errors = open (errorsPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (errors >= 0)
            dup2 (errors, 2);
        for (int fd = 3; fd < 1024; ++fd)
            close (fd);
        execl (self.c_str(), self.c_str(), "--worker", static_cast<char*> (nullptr));
        _exit (127);
    }

    close (toChild[0]);
    close (fromChild[1]);

    if (pid < 0)
    {
        close (toChild[1]);
        close (fromChild[0]);
        return false;
    }

    worker.pid = pid;
    worker.toChild = toChild[1];
    worker.fromChild = fromChild[0];
    worker.received.clear();
    worker.busy = false;
    return true;
}

void closeWorker (Worker& worker)
{
    if (worker.toChild >= 0)
        close (worker.toChild);
    if (worker.fromChild >= 0)
        close (worker.fromChild);
    worker.toChild = worker.fromChild = -1;
    worker.pid = -1;
}

/** The sanitizer's one-line summary of its report (or, from UndefinedBehaviorSanitizer, which
    stops at once, the place and kind of the fault), or else how the process ended. */
std::string signatureOf (int waitStatus, const juce::File& errors)
{
    juce::StringArray lines;
    lines.addLines (errors.loadFileAsString());

    for (const auto& line : lines)
        if (line.startsWith ("SUMMARY: "))
            return line.toStdString();

    for (const auto& line : lines)
        if (line.contains (": runtime error: "))
            return line.upToFirstOccurrenceOf (": runtime error: ", false, false).toStdString() + ": "
                 + line.fromFirstOccurrenceOf (": runtime error: ", false, false).upToFirstOccurrenceOf (":", false, false).toStdString();

    if (WIFSIGNALED (waitStatus))
        return std::string ("signal ") + strsignal (WTERMSIG (waitStatus));

    return "exit code " + std::to_string (WEXITSTATUS (waitStatus));
}

void keepFailure (const Options& options, const Worker& worker, const std::string& kind, const std::string& report)
{
    if (options.keep == juce::File())
        return;

    options.keep.createDirectory();
    const juce::String name (kind + "-" + std::to_string (options.seed) + "-" + std::to_string (worker.index));
    worker.inputFile.copyFileTo (options.keep.getChildFile (name + worker.inputFile.getFileExtension()));
    options.keep.getChildFile (name + ".txt").replaceWithText (juce::String (report) + "\nfrom " + worker.inputOrigin + "\n\n"
                                                              + worker.errors.loadFileAsString());
}

int runBatch (const Options& options)
{
    const auto directory = juce::File::getSpecialLocation (juce::File::tempDirectory)
                               .getChildFile ("trv-fuzz-" + juce::Uuid().toString());
    directory.createDirectory();

    const auto seeds = makeSeeds (directory);
    const auto start = Clock::now();
    const auto timeUp = [&] { return options.minutes > 0.0 && secondsSince (start) > options.minutes * 60.0; };
    const auto moreInputs = [&] (std::uint64_t next) { return options.minutes > 0.0 ? ! timeUp() : next < options.inputs; };

    // A worker whose memory runs away is stopped by its sanitizer like any other fault.
    const char* sanitizerOptions = std::getenv ("ASAN_OPTIONS");
    const std::string asanOptions = std::string (sanitizerOptions != nullptr ? sanitizerOptions : "")
                                  + ":hard_rss_limit_mb=2048:allocator_may_return_null=0";
    setenv ("ASAN_OPTIONS", asanOptions.c_str(), 1);
    signal (SIGPIPE, SIG_IGN);

    std::vector<Worker> workers (static_cast<std::size_t> (std::max (1, options.jobs)));
    Figures figures;
    std::uint64_t next = 0;

    for (std::size_t w = 0; w < workers.size(); ++w)
        if (! spawn (workers[w], directory, static_cast<int> (w)))
        {
            std::cerr << "fuzz_damaged_files: cannot start a worker\n";
            return 2;
        }

    const auto failWorker = [&] (std::size_t w, const std::string& kind, int waitStatus)
    {
        auto& worker = workers[w];
        const auto signature = kind == "hang" ? "hang" : signatureOf (waitStatus, worker.errors);

        if (worker.busy)
        {
            ++figures.executions;
            bool first = false;

            if (kind == "hang")
            {
                first = figures.hangs++ == 0;
            }
            else
            {
                ++figures.crashes;
                first = figures.uniqueCrashes[signature]++ == 0;
            }

            if (first)
                keepFailure (options, worker, kind, signature + " (" + worker.inputFile.getFileName().toStdString() + ")");
            std::cerr << kind << " on input " << worker.index << " (" << worker.inputOrigin << "): " << signature << "\n";
        }
        else if (! (WIFEXITED (waitStatus) && WEXITSTATUS (waitStatus) == 0))
        {
            // A report at exit (a leak) belongs to no one input.
            ++figures.crashes;
            ++figures.uniqueCrashes["at exit: " + signature];
            std::cerr << "worker report at exit: " << signature << "\n" << worker.errors.loadFileAsString() << "\n";
        }

        worker.inputFile.deleteFile();
        closeWorker (worker);
    };

    for (;;)
    {
        // Hand out inputs.
        for (std::size_t w = 0; w < workers.size(); ++w)
        {
            auto& worker = workers[w];

            if (worker.busy || worker.pid < 0 || ! moreInputs (next))
                continue;

            const auto index = next++;
            const auto input = makeInput (seeds, options.seed, index);
            worker.index = index;
            worker.inputFile = directory.getChildFile ("input-" + juce::String ((juce::int64) index) + input.extension);
            worker.inputFile.replaceWithData (input.bytes.data(), input.bytes.size());
            worker.inputOrigin = input.origin;
            const auto line = worker.inputFile.getFullPathName().toStdString() + " " + std::to_string (index) + " "
                            + std::to_string (input.compressedSeconds) + " " + (input.framesIntact ? "1" : "0") + "\n";
            worker.busy = true;
            worker.started = Clock::now();

            if (write (worker.toChild, line.data(), line.size()) != static_cast<ssize_t> (line.size()))
            {
                int waitStatus = 0;
                waitpid (worker.pid, &waitStatus, 0);
                failWorker (w, "crash", waitStatus);
                spawn (worker, directory, static_cast<int> (w));
            }
        }

        bool anyBusy = false;
        for (const auto& worker : workers)
            anyBusy = anyBusy || worker.busy;

        if (! anyBusy && ! moreInputs (next))
            break;

        std::vector<pollfd> waiting;
        std::vector<std::size_t> owners;
        for (std::size_t w = 0; w < workers.size(); ++w)
            if (workers[w].busy)
            {
                waiting.push_back ({ workers[w].fromChild, POLLIN, 0 });
                owners.push_back (w);
            }

        poll (waiting.data(), waiting.size(), 100);

        for (std::size_t k = 0; k < waiting.size(); ++k)
        {
            const auto w = owners[k];
            auto& worker = workers[w];

            if ((waiting[k].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            {
                char chunk[4096];
                const auto got = read (worker.fromChild, chunk, sizeof (chunk));

                if (got <= 0)
                {
                    int waitStatus = 0;
                    waitpid (worker.pid, &waitStatus, 0);
                    failWorker (w, "crash", waitStatus);
                    spawn (worker, directory, static_cast<int> (w));
                    continue;
                }

                worker.received.append (chunk, static_cast<std::size_t> (got));

                for (auto end = worker.received.find ('\n'); end != std::string::npos; end = worker.received.find ('\n'))
                {
                    const auto result = worker.received.substr (0, end);
                    worker.received.erase (0, end + 1);

                    if (! worker.busy)
                        continue;

                    ++figures.executions;
                    ++figures.outcomes[result.substr (0, result.find (' '))];

                    if (result.rfind ("bad", 0) == 0)
                    {
                        ++figures.badResults;
                        if (figures.uniqueBad[result]++ == 0)
                            keepFailure (options, worker, "bad", result);
                        std::cerr << "bad result on input " << worker.index << " (" << worker.inputOrigin << "): " << result << "\n";
                    }

                    worker.busy = false;
                    worker.inputFile.deleteFile();
                }
            }
            else if (secondsSince (worker.started) > options.timeoutSeconds)
            {
                kill (worker.pid, SIGKILL);
                int waitStatus = 0;
                waitpid (worker.pid, &waitStatus, 0);
                failWorker (w, "hang", waitStatus);
                spawn (worker, directory, static_cast<int> (w));
            }
        }
    }

    for (std::size_t w = 0; w < workers.size(); ++w)
    {
        auto& worker = workers[w];
        close (worker.toChild);
        worker.toChild = -1;
        int waitStatus = 0;
        waitpid (worker.pid, &waitStatus, 0);
        failWorker (w, "crash", waitStatus);
    }

    const auto seconds = secondsSince (start);
    std::ostringstream outcomes;
    for (const auto& [name, count] : figures.outcomes)
        outcomes << " " << name << " " << count;

    std::printf ("seed %llu: %llu executions in %.1f s (%.1f per second, %d jobs); crashes %llu (%zu unique), hangs %llu, "
                 "bad results %llu (%zu unique); outcomes:%s\n",
                 static_cast<unsigned long long> (options.seed), static_cast<unsigned long long> (figures.executions), seconds,
                 static_cast<double> (figures.executions) / seconds, options.jobs,
                 static_cast<unsigned long long> (figures.crashes), figures.uniqueCrashes.size(),
                 static_cast<unsigned long long> (figures.hangs), static_cast<unsigned long long> (figures.badResults),
                 figures.uniqueBad.size(), outcomes.str().c_str());

    for (const auto& [signature, count] : figures.uniqueCrashes)
        std::printf ("  %llu x %s\n", static_cast<unsigned long long> (count), signature.c_str());
    for (const auto& [result, count] : figures.uniqueBad)
        std::printf ("  %llu x %s\n", static_cast<unsigned long long> (count), result.c_str());

    directory.deleteRecursively();
    return figures.crashes + figures.hangs + figures.badResults == 0 ? 0 : 1;
}

int usage()
{
    std::fprintf (stderr,
                  "usage: fuzz_damaged_files [--seed S] [--inputs N | --minutes M] [--jobs J] [--timeout SECONDS] [--keep DIRECTORY]\n"
                  "       fuzz_damaged_files --seed S --make I FILE\n"
                  "       fuzz_damaged_files --one FILE [I]\n");
    return 2;
}
} // namespace

int main (int argc, char** argv)
{
    Options options;
    std::vector<std::string> arguments (argv + 1, argv + argc);

    if (arguments.size() == 1 && arguments[0] == "--worker")
        return runWorker();

    if ((arguments.size() == 2 || arguments.size() == 3) && arguments[0] == "--one")
    {
        juce::AudioFormatManager formats;
        registerAudioFormats (formats);
        KeptAnalysers analysers;
        // The places read before the analysis are those of input I of a run.
        const auto readSeed = arguments.size() == 3 ? std::stoull (arguments[2]) : 0ull;
        std::printf ("%s\n", analyseFile (juce::File::getCurrentWorkingDirectory().getChildFile (arguments[1]), formats, analysers, readSeed, -1.0, false).c_str());
        return 0;
    }

    for (std::size_t i = 0; i < arguments.size(); ++i)
    {
        const auto& name = arguments[i];
        const bool hasValue = i + 1 < arguments.size();

        if (name == "--seed" && hasValue)
            options.seed = std::strtoull (arguments[++i].c_str(), nullptr, 10);
        else if (name == "--inputs" && hasValue)
            options.inputs = std::strtoull (arguments[++i].c_str(), nullptr, 10);
        else if (name == "--minutes" && hasValue)
            options.minutes = std::atof (arguments[++i].c_str());
        else if (name == "--jobs" && hasValue)
            options.jobs = std::max (1, std::atoi (arguments[++i].c_str()));
        else if (name == "--timeout" && hasValue)
            options.timeoutSeconds = std::atof (arguments[++i].c_str());
        else if (name == "--keep" && hasValue)
            options.keep = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[++i]);
        else if (name == "--make" && i + 2 < arguments.size())
        {
            const auto directory = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                       .getChildFile ("trv-fuzz-" + juce::Uuid().toString());
            directory.createDirectory();
            const auto input = makeInput (makeSeeds (directory), options.seed, std::strtoull (arguments[i + 1].c_str(), nullptr, 10));
            directory.deleteRecursively();
            auto file = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[i + 2]);
            if (file.getFileExtension().isEmpty())
                file = file.withFileExtension (input.extension);
            std::printf ("%s (from %s)\n", file.getFullPathName().toRawUTF8(), input.origin.c_str());
            return file.replaceWithData (input.bytes.data(), input.bytes.size()) ? 0 : 1;
        }
        else
            return usage();
    }

    return runBatch (options);
}
