#pragma once

#include "support/TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

namespace testaudio
{
/** A buffer of numChannels x numSamples filled by sampleAt (channel, sample index). */
inline juce::AudioBuffer<float> makeSignal (int numChannels, int numSamples,
                                            const std::function<float (int, int)>& sampleAt)
{
    juce::AudioBuffer<float> signal (numChannels, numSamples);

    for (int channel = 0; channel < numChannels; ++channel)
        for (int i = 0; i < numSamples; ++i)
            signal.setSample (channel, i, sampleAt (channel, i));

    return signal;
}

/** The bytes of a file of the format holding the signal, as JUCE's writer of it writes them. */
inline juce::MemoryBlock makeAudioFileBytes (juce::AudioFormat& format, const juce::AudioBuffer<float>& signal, double sampleRate,
                                             int bitsPerSample = 16)
{
    juce::MemoryBlock bytes;
    auto* stream = new juce::MemoryOutputStream (bytes, false);
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format.createWriterFor (stream, sampleRate, static_cast<unsigned int> (signal.getNumChannels()), bitsPerSample, {}, 0));

    if (writer == nullptr)
    {
        delete stream;
        return {};
    }

    writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
    writer.reset();
    return bytes;
}

/** The bytes of a WAV file holding the signal. */
inline juce::MemoryBlock makeWavBytes (const juce::AudioBuffer<float>& signal, double sampleRate, int bitsPerSample = 16)
{
    juce::WavAudioFormat wav;
    return makeAudioFileBytes (wav, signal, sampleRate, bitsPerSample);
}

/** Writes the signal to a WAV file; true when it was written. */
inline bool writeWavFile (const juce::File& file, const juce::AudioBuffer<float>& signal, double sampleRate)
{
    const auto bytes = makeWavBytes (signal, sampleRate);
    return bytes.getSize() > 0 && file.replaceWithData (bytes.getData(), bytes.getSize());
}

/** The click track of testsupport::clickTrack, the same in every channel. */
inline juce::AudioBuffer<float> makeClickTrack (int numChannels, double seconds, double sampleRate, double bpm)
{
    const auto mono = testsupport::clickTrack (sampleRate, seconds, bpm);
    juce::AudioBuffer<float> signal (numChannels, (int) mono.size());

    for (int channel = 0; channel < numChannels; ++channel)
        signal.copyFrom (channel, 0, mono.data(), (int) mono.size());

    return signal;
}

/** A WAV reader over the bytes, reading from memory. */
inline std::unique_ptr<juce::AudioFormatReader> makeWavReader (const juce::MemoryBlock& bytes)
{
    return std::unique_ptr<juce::AudioFormatReader> (
        juce::WavAudioFormat().createReaderFor (new juce::MemoryInputStream (bytes, true), true));
}

/** Where the body of the first chunk of the id starts in a WAV or AIFF file's bytes. */
inline size_t chunkBody (const juce::MemoryBlock& bytes, const char* id)
{
    const auto* data = static_cast<const char*> (bytes.getData());
    return static_cast<size_t> (std::search (data, data + bytes.getSize(), id, id + 4) - data) + 8;
}

/** The bytes with the field of numBytes bytes at offset overwritten by value. */
inline juce::MemoryBlock withField (juce::MemoryBlock bytes, size_t offset, size_t numBytes, juce::uint64 value, bool isBigEndian = false)
{
    for (size_t i = 0; i < numBytes; ++i)
        bytes[offset + (isBigEndian ? numBytes - 1 - i : i)] = static_cast<char> (value >> (8 * i));

    return bytes;
}

/** The WAV or AIFF file's bytes with a chunk appended whose size field claims claimedSize, and
    the container's size grown to hold the chunk's bytes. */
inline juce::MemoryBlock withChunkAppended (juce::MemoryBlock bytes, const char* id, juce::uint32 claimedSize, const juce::MemoryBlock& body)
{
    const bool isAiff = std::memcmp (bytes.getData(), "FORM", 4) == 0;
    {
        juce::MemoryOutputStream out (bytes, true);
        out.write (id, 4);
        isAiff ? out.writeIntBigEndian (static_cast<int> (claimedSize)) : out.writeInt (static_cast<int> (claimedSize));
        out.write (body.getData(), body.getSize());
    }
    return withField (bytes, 4, 4, bytes.getSize() - 8, isAiff);
}

/** The text's bytes, without a terminating zero. */
inline juce::MemoryBlock textOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

/** Everything the reader holds, read from the start in one go. */
inline juce::AudioBuffer<float> readAll (juce::AudioFormatReader& reader)
{
    juce::AudioBuffer<float> samples (static_cast<int> (reader.numChannels), static_cast<int> (reader.lengthInSamples));
    reader.read (&samples, 0, samples.getNumSamples(), 0, true, true);
    return samples;
}

/** A directory of its own for one test, deleted with everything in it afterwards. */
class ScratchDirectory
{
public:
    // A name of its own: test programs run side by side (ctest -j), and a name merely
    // free at the moment of asking can be taken by another process, which then
    // deletes it under this one.
    ScratchDirectory()
        : directory (juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("trv-app-test-" + juce::Uuid().toString()))
    {
        directory.createDirectory();
    }

    ~ScratchDirectory() { directory.deleteRecursively(); }

    juce::File file (const juce::String& name) const { return directory.getChildFile (name); }

private:
    juce::File directory;
};

/** Runs ffmpeg with the arguments; true when it ran and succeeded. */
inline bool runFfmpeg (const juce::StringArray& arguments)
{
    juce::StringArray command { "ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y" };
    command.addArray (arguments);

    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdErr))
        return false;

    process.readAllProcessOutput();
    return process.waitForProcessToFinish (60000) && process.getExitCode() == 0;
}

/** True when an ffmpeg program can be run. */
inline bool ffmpegIsAvailable()
{
    static const bool available = runFfmpeg ({ "-version" });
    return available;
}
} // namespace testaudio
