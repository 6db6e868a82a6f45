#include "app/TestAudio.h"
#include "formats/AudioFormatRegistration.h"
#include "formats/Mp3AudioFormat.h"
#include "formats/WmaAudioFormat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Left and right carry different tones at different levels, under a slow swell, so that a
// swapped channel, a wrong scale or a misplaced seek all show.
float fixtureSample (int channel, int index, double sampleRate)
{
    const double t = index / sampleRate;
    const double swell = 0.75 + 0.25 * std::sin (2.0 * juce::MathConstants<double>::pi * 1.3 * t);
    const double frequency = channel == 0 ? 440.0 : 660.0;
    const double level = channel == 0 ? 0.5 : 0.25;
    return (float) (level * swell * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * t));
}

double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int numSamples)
{
    return buffer.getRMSLevel (channel, start, numSamples);
}

struct CompressedFixture
{
    const char* extension;
    const char* codec;
    const char* rateOption; // ffmpeg's: "-b:a" gives a constant bit rate, "-q:a" a variable one
    const char* rateValue;
    int numChannels;
    int sampleRate;
    int allowedLengthDifference; // the codec's decoder delay: one frame
    // libmpg123 restarts its synthesis filter bank at a frame boundary after a seek, so the
    // samples can differ from those of a read from the start in their last bit; FFmpeg's
    // decoder, led in through the same packets, gives the very same samples.
    float seekTolerance;
};

std::ostream& operator<< (std::ostream& out, const CompressedFixture& f)
{
    return out << f.extension << " " << f.rateOption << " " << f.rateValue << " " << f.numChannels << " ch " << f.sampleRate << " Hz";
}

// A compressed file made by ffmpeg from a WAV of three seconds written by JUCE.
class CompressedFormatTest : public ::testing::TestWithParam<CompressedFixture>
{
protected:
    void SetUp() override
    {
        if (! testaudio::ffmpegIsAvailable())
            GTEST_SKIP() << "ffmpeg is not installed: the mp3 and wma fixtures cannot be made";

        const auto& fixture = GetParam();
        const int numSamples = 3 * fixture.sampleRate;
        source = testaudio::makeSignal (fixture.numChannels, numSamples,
                                        [&] (int channel, int i) { return fixtureSample (channel, i, fixture.sampleRate); });

        const auto wav = scratch.file ("source.wav");
        const auto bytes = testaudio::makeWavBytes (source, fixture.sampleRate);
        ASSERT_TRUE (wav.replaceWithData (bytes.getData(), bytes.getSize()));

        compressed = scratch.file (juce::String ("fixture") + fixture.extension);
        ASSERT_TRUE (testaudio::runFfmpeg ({ "-i", wav.getFullPathName(), "-c:a", fixture.codec, fixture.rateOption, fixture.rateValue,
                                             compressed.getFullPathName() }));
        ASSERT_TRUE (compressed.loadFileAsData (compressedBytes));
    }

    // A reader that reads the file's bytes from memory, through the format's own stream interface.
    std::unique_ptr<juce::AudioFormatReader> openFromMemory (const juce::MemoryBlock& bytes) const
    {
        std::unique_ptr<juce::AudioFormat> format;

        if (juce::String (GetParam().extension) == ".mp3")
            format = std::make_unique<Mp3AudioFormat>();
        else
            format = std::make_unique<WmaAudioFormat>();

        return std::unique_ptr<juce::AudioFormatReader> (format->createReaderFor (new juce::MemoryInputStream (bytes, true), true));
    }

    testaudio::ScratchDirectory scratch;
    juce::AudioBuffer<float> source;
    juce::File compressed;
    juce::MemoryBlock compressedBytes;
};

TEST_P (CompressedFormatTest, ReadsTheFilesLayoutLengthAndLevels)
{
    const auto& fixture = GetParam();
    auto reader = openFromMemory (compressedBytes);
    ASSERT_NE (reader, nullptr);

    EXPECT_EQ ((int) reader->numChannels, fixture.numChannels);
    EXPECT_EQ (reader->sampleRate, (double) fixture.sampleRate);
    EXPECT_TRUE (reader->usesFloatingPointData);
    EXPECT_LE (std::abs (reader->lengthInSamples - source.getNumSamples()), fixture.allowedLengthDifference)
        << "length " << reader->lengthInSamples << " for " << source.getNumSamples() << " encoded";

    // Levels over the middle second, clear of the codec's delay at either end.
    const auto decoded = testaudio::readAll (*reader);
    const int middle = fixture.sampleRate;

    for (int channel = 0; channel < fixture.numChannels; ++channel)
        EXPECT_NEAR (rms (decoded, channel, middle, middle) / rms (source, channel, middle, middle), 1.0, 0.1)
            << "channel " << channel;
}

// Jumps back and forth, far and near, and reads that run past the end, each compared with
// a read of the whole stream from the start.
void expectReadsFromAnyPositionMatchAReadFromTheStart (juce::AudioFormatReader& reader, float tolerance)
{
    const auto whole = testaudio::readAll (reader);
    const auto length = (int) reader.lengthInSamples;

    const int starts[] = { length / 2, 0, length - 1000, 4097, length / 3, length / 3 + 5000, 1, length - 1, 2 * length / 3 };
    constexpr int chunk = 3000;

    for (const int start : starts)
    {
        juce::AudioBuffer<float> part ((int) reader.numChannels, chunk);
        reader.read (&part, 0, chunk, start, true, true);

        for (int channel = 0; channel < part.getNumChannels(); ++channel)
            for (int i = 0; i < chunk; ++i)
            {
                const float expected = start + i < length ? whole.getSample (channel, start + i) : 0.0f;
                ASSERT_NEAR (part.getSample (channel, i), expected, tolerance) << "read from " << start << ", sample " << i;
            }
    }
}

TEST_P (CompressedFormatTest, ReadingFromAnyPositionGivesTheSamplesOfAReadFromTheStart)
{
    auto reader = openFromMemory (compressedBytes);
    ASSERT_NE (reader, nullptr);
    expectReadsFromAnyPositionMatchAReadFromTheStart (*reader, GetParam().seekTolerance);
}

TEST_P (CompressedFormatTest, DamageInTheMiddleIsSkippedAndTheRestIsRead)
{
    auto full = openFromMemory (compressedBytes);
    ASSERT_NE (full, nullptr);

    // 2000 random bytes a third of the way in: libmpg123 gave up after 1024 bytes of damage
    // and the file ended there.
    const auto third = compressedBytes.getSize() / 3;
    juce::MemoryBlock noise (2000);
    juce::Random random (32);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);

    juce::MemoryBlock damaged (compressedBytes.getData(), third);
    damaged.append (noise.getData(), noise.getSize());
    damaged.append (static_cast<const char*> (compressedBytes.getData()) + third, compressedBytes.getSize() - third);

    auto reader = openFromMemory (damaged);
    ASSERT_NE (reader, nullptr);
    EXPECT_GE (reader->lengthInSamples, full->lengthInSamples * 95 / 100);
    EXPECT_LE (reader->lengthInSamples, full->lengthInSamples + 2 * GetParam().allowedLengthDifference);

    // The last second is the music's.
    const auto decoded = testaudio::readAll (*reader);
    const int second = GetParam().sampleRate;
    const int lastSecond = decoded.getNumSamples() - second;
    for (int channel = 0; channel < GetParam().numChannels; ++channel)
        EXPECT_NEAR (rms (decoded, channel, lastSecond, second) / rms (source, channel, source.getNumSamples() - second, second), 1.0, 0.1)
            << "channel " << channel;

    expectReadsFromAnyPositionMatchAReadFromTheStart (*reader, GetParam().seekTolerance);
}

TEST_P (CompressedFormatTest, TruncatedFileReadsWhatIsThereOrNothing)
{
    auto full = openFromMemory (compressedBytes);
    ASSERT_NE (full, nullptr);

    // Cut in the audio, the reader has the part that is there.
    auto half = openFromMemory (juce::MemoryBlock (compressedBytes.getData(), compressedBytes.getSize() / 2));
    ASSERT_NE (half, nullptr);
    EXPECT_GT (half->lengthInSamples, full->lengthInSamples / 3);
    EXPECT_LT (half->lengthInSamples, full->lengthInSamples * 2 / 3);
    const auto decoded = testaudio::readAll (*half);
    EXPECT_GT (decoded.getMagnitude (0, decoded.getNumSamples() * 3 / 4, decoded.getNumSamples() / 4), 0.1f);

    // Cut before the first whole packet or frame, there is nothing to read.
    for (const size_t cut : { 16, 200 })
        EXPECT_EQ (openFromMemory (juce::MemoryBlock (compressedBytes.getData(), cut)), nullptr) << "cut at " << cut;
}

const CompressedFixture compressedFixtures[] = {
    { ".mp3", "libmp3lame", "-b:a", "128k", 2, 44100, 1152, 1.0e-6f },
    { ".mp3", "libmp3lame", "-b:a", "128k", 1, 22050, 576, 1.0e-6f },
    // The encoder gives the steady tones small frames, whose audio lies in the bit reservoir
    // of frames before them: a seek that decoded too few of those read up to 0.1 s wrongly.
    { ".mp3", "libmp3lame", "-q:a", "4", 2, 44100, 1152, 1.0e-6f },
    { ".wma", "wmav2", "-b:a", "128k", 2, 44100, 2048, 0.0f },
    { ".wma", "wmav2", "-b:a", "128k", 1, 32000, 2048, 0.0f },
};

INSTANTIATE_TEST_SUITE_P (Fixtures, CompressedFormatTest, ::testing::ValuesIn (compressedFixtures));

// Another file of another rate stitched on behind the first: its audio is left out rather
// than counted into the length as silence.
TEST (Mp3AudioFormat, AudioOfAnotherFormatStitchedOnIsLeftOut)
{
    if (! testaudio::ffmpegIsAvailable())
        GTEST_SKIP() << "ffmpeg is not installed: the mp3 fixtures cannot be made";

    testaudio::ScratchDirectory scratch;
    const auto wav = scratch.file ("tone.wav");
    const auto bytes = testaudio::makeWavBytes (testaudio::makeSignal (2, 2 * 44100, [] (int channel, int i) { return fixtureSample (channel, i, 44100.0); }), 44100.0);
    ASSERT_TRUE (wav.replaceWithData (bytes.getData(), bytes.getSize()));

    juce::MemoryBlock first, stitched;
    for (const auto* rate : { "44100", "22050" })
    {
        const auto mp3 = scratch.file (juce::String ("tone-") + rate + ".mp3");
        ASSERT_TRUE (testaudio::runFfmpeg ({ "-i", wav.getFullPathName(), "-ar", rate, "-c:a", "libmp3lame", mp3.getFullPathName() }));
        juce::MemoryBlock part;
        ASSERT_TRUE (mp3.loadFileAsData (part));
        if (first.isEmpty())
            first = part;
        stitched.append (part.getData(), part.getSize());
    }

    Mp3AudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> alone (format.createReaderFor (new juce::MemoryInputStream (first, true), true));
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (stitched, true), true));
    ASSERT_NE (alone, nullptr);
    ASSERT_NE (reader, nullptr);

    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_EQ (reader->lengthInSamples, alone->lengthInSamples);
    expectReadsFromAnyPositionMatchAReadFromTheStart (*reader, 1.0e-6f);
}

TEST (AudioFormatRegistration, EveryExtensionOfTheApplicationHasAFormat)
{
    juce::AudioFormatManager manager;
    registerAudioFormats (manager);

    for (const auto* extension : { ".wav", ".aiff", ".aif", ".mp3", ".wma", ".WMA", ".Mp3" })
        EXPECT_NE (manager.findFormatForFileExtension (extension), nullptr) << extension;

    EXPECT_EQ (manager.getDefaultFormat()->getFormatName(), juce::WavAudioFormat().getFormatName());
}

// FLAC and Ogg Vorbis are not among the files the application opens; JUCE's FLAC reader
// crashed on a file whose comment block had become a second stream-info block.
TEST (AudioFormatRegistration, ReadsNoFormatTheApplicationDoesNotOffer)
{
    juce::AudioFormatManager manager;
    registerAudioFormats (manager);

    EXPECT_EQ (manager.getNumKnownFormats(), 4);
    for (const auto* extension : { ".flac", ".ogg", ".oga" })
        EXPECT_EQ (manager.findFormatForFileExtension (extension), nullptr) << extension;

    if (! testaudio::ffmpegIsAvailable())
        GTEST_SKIP() << "ffmpeg is not installed: the FLAC fixture cannot be made";

    testaudio::ScratchDirectory scratch;
    const auto wav = scratch.file ("tone.wav");
    const auto bytes = testaudio::makeWavBytes (testaudio::makeSignal (1, 44100, [] (int, int i) { return fixtureSample (0, i, 44100.0); }), 44100.0);
    ASSERT_TRUE (wav.replaceWithData (bytes.getData(), bytes.getSize()));
    const auto flac = scratch.file ("tone.flac");
    ASSERT_TRUE (testaudio::runFfmpeg ({ "-i", wav.getFullPathName(), flac.getFullPathName() }));

    juce::MemoryBlock damaged;
    ASSERT_TRUE (flac.loadFileAsData (damaged));

    // Metadata blocks follow the "fLaC" marker: a type byte (top bit: last block) and a
    // 24-bit length. The comment block (type 4) becomes a stream-info block (type 0).
    auto* data = static_cast<unsigned char*> (damaged.getData());
    bool changed = false;

    for (size_t block = 4; block + 4 <= damaged.getSize() && ! changed;)
    {
        if ((data[block] & 0x7f) == 4)
        {
            data[block] &= 0x80;
            changed = true;
        }
        else if ((data[block] & 0x80) != 0)
        {
            break;
        }

        block += 4 + (size_t) ((data[block + 1] << 16) | (data[block + 2] << 8) | data[block + 3]);
    }

    ASSERT_TRUE (changed) << "no comment block in the FLAC file";
    const auto damagedFlac = scratch.file ("damaged.flac");
    ASSERT_TRUE (damagedFlac.replaceWithData (damaged.getData(), damaged.getSize()));

    for (const auto& file : { flac, damagedFlac })
    {
        std::unique_ptr<juce::AudioFormatReader> byName (manager.createReaderFor (file));
        std::unique_ptr<juce::AudioFormatReader> byContent (manager.createReaderFor (file.createInputStream()));
        EXPECT_EQ (byName.get(), nullptr) << file.getFileName();
        EXPECT_EQ (byContent.get(), nullptr) << file.getFileName();
    }
}

/** A second of clicks in 16-bit samples, in a file of the format: libmpg123 finds false frame
    headers in such samples. */
juce::MemoryBlock makeClickFile (juce::AudioFormat&& format)
{
    return testaudio::makeAudioFileBytes (format, testaudio::makeClickTrack (2, 1.0, 44100.0, 120.0), 44100.0);
}

TEST (AudioFormatRegistration, FilesThatHoldNoAudioGiveNoReader)
{
    testaudio::ScratchDirectory scratch;
    const juce::String text = "These are the notes for Tuesday's rehearsal, not audio.\n";
    const auto wav = testaudio::makeWavBytes (testaudio::makeSignal (2, 1000, [] (int, int) { return 0.25f; }), 44100.0);
    // A format chunk that the WAV reader refuses (JUCE's reader trapped on it), which leaves
    // the file to the other formats.
    const auto pcm = makeClickFile (juce::WavAudioFormat());
    const auto refusedWav = testaudio::withField (testaudio::withField (testaudio::withField (pcm, testaudio::chunkBody (pcm, "fmt ") + 14, 2, 100),
                                                                        testaudio::chunkBody (pcm, "fmt ") + 4, 4, 0xffffffff),
                                                  testaudio::chunkBody (pcm, "fmt ") + 8, 4, 0x80000000);

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };

    const Case cases[] = {
        { "notes.wav", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) },
        { "notes.mp3", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) },
        { "notes.wma", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()) },
        { "empty.wav", {} },
        { "empty.mp3", {} },
        { "empty.wma", {} },
        { "zeros.mp3", juce::MemoryBlock (8192, true) },
        { "zeros.wma", juce::MemoryBlock (8192, true) },
        { "header-cut.wav", juce::MemoryBlock (wav.getData(), 20) },
        { "refused-wav.wav", refusedWav },
        { "refused-wav.mp3", refusedWav },
        { "refused-wav.wma", refusedWav },
    };

    juce::AudioFormatManager manager;
    registerAudioFormats (manager);

    for (const auto& c : cases)
    {
        const auto file = scratch.file (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        std::unique_ptr<juce::AudioFormatReader> reader (openAudioFile (manager, file));
        EXPECT_EQ (reader.get(), nullptr) << c.name;
    }
}

// libmpg123 finds frame headers in any bytes: a WAV or AIFF file of 16-bit samples became
// noise from some 50 KB in.
TEST (CompressedFormats, ReadNoBytesOfOtherFormats)
{
    const auto wav = makeClickFile (juce::WavAudioFormat());
    const auto aiff = makeClickFile (juce::AiffAudioFormat());
    const auto samples = testaudio::chunkBody (wav, "data");
    const juce::MemoryBlock rawSamples (static_cast<const char*> (wav.getData()) + samples, wav.getSize() - samples);

    Mp3AudioFormat mp3;
    WmaAudioFormat wma;

    for (auto* format : std::initializer_list<juce::AudioFormat*> { &mp3, &wma })
        for (const auto* bytes : { &wav, &aiff, &rawSamples })
        {
            std::unique_ptr<juce::AudioFormatReader> misread (format->createReaderFor (new juce::MemoryInputStream (*bytes, false), true));
            EXPECT_EQ (misread.get(), nullptr) << format->getFormatName() << " of " << bytes->getSize() << " bytes";
        }
}

TEST (AudioFormatRegistration, AFileIsReadByItsContentWhateverItsExtension)
{
    testaudio::ScratchDirectory scratch;
    const auto source = scratch.file ("source.wav");
    const auto wav = makeClickFile (juce::WavAudioFormat());
    const auto aiff = makeClickFile (juce::AiffAudioFormat());
    ASSERT_TRUE (source.replaceWithData (wav.getData(), wav.getSize()));
    ASSERT_TRUE (scratch.file ("source.aiff").replaceWithData (aiff.getData(), aiff.getSize()));

    juce::StringArray contents { "source.wav", "source.aiff" };

    if (testaudio::ffmpegIsAvailable())
        for (const auto* name : { "source.mp3", "source.wma" })
            if (testaudio::runFfmpeg ({ "-i", source.getFullPathName(), scratch.file (name).getFullPathName() }))
                contents.add (name);

    juce::AudioFormatManager manager;
    registerAudioFormats (manager);

    for (const auto& name : contents)
    {
        const std::unique_ptr<juce::AudioFormatReader> original (openAudioFile (manager, scratch.file (name)));
        ASSERT_NE (original, nullptr) << name;

        for (const auto* extension : { ".wav", ".aiff", ".aif", ".mp3", ".wma" })
        {
            const auto renamed = scratch.file ("renamed" + juce::String (extension));
            ASSERT_TRUE (scratch.file (name).copyFileTo (renamed));
            const std::unique_ptr<juce::AudioFormatReader> reader (openAudioFile (manager, renamed));

            ASSERT_NE (reader, nullptr) << name << " named " << extension;
            EXPECT_EQ (reader->getFormatName(), original->getFormatName()) << name << " named " << extension;
            EXPECT_EQ (reader->lengthInSamples, original->lengthInSamples) << name << " named " << extension;
        }
    }
}

TEST (AudioFormatRegistration, ProbingAStreamLeavesItToTheNextFormat)
{
    // Probing by content hands the same stream to every format in turn, each told not to
    // delete it when it cannot read it.
    juce::AudioFormatManager manager;
    registerAudioFormats (manager);
    const juce::String text = "not audio at all";

    std::unique_ptr<juce::AudioFormatReader> fromText (
        manager.createReaderFor (std::make_unique<juce::MemoryInputStream> (text.toRawUTF8(), text.getNumBytesAsUTF8(), true)));
    EXPECT_EQ (fromText, nullptr);

    if (! testaudio::ffmpegIsAvailable())
        GTEST_SKIP() << "ffmpeg is not installed: the mp3 and wma fixtures cannot be made";

    testaudio::ScratchDirectory scratch;
    const auto wav = scratch.file ("tone.wav");
    const auto bytes = testaudio::makeWavBytes (testaudio::makeSignal (1, 44100, [] (int, int i) { return fixtureSample (0, i, 44100.0); }), 44100.0);
    ASSERT_TRUE (wav.replaceWithData (bytes.getData(), bytes.getSize()));

    for (const auto* codec : { "libmp3lame", "wmav2" })
    {
        const auto compressed = scratch.file (juce::String ("tone") + (juce::String (codec) == "wmav2" ? ".wma" : ".mp3"));
        ASSERT_TRUE (testaudio::runFfmpeg ({ "-i", wav.getFullPathName(), "-c:a", codec, compressed.getFullPathName() }));

        std::unique_ptr<juce::AudioFormatReader> probed (manager.createReaderFor (compressed.createInputStream()));
        std::unique_ptr<juce::AudioFormatReader> byName (manager.createReaderFor (compressed));

        ASSERT_NE (probed, nullptr) << codec;
        ASSERT_NE (byName, nullptr) << codec;
        EXPECT_EQ (probed->getFormatName(), byName->getFormatName());
        EXPECT_EQ (probed->lengthInSamples, byName->lengthInSamples);
    }
}
} // namespace

namespace
{
/** A file for ffmpeg to write: its name and the options that encode it. */
struct Encoding
{
    juce::String name;
    juce::StringArray options;
};

/** The bytes of the files that ffmpeg encoded, in one run, from two seconds of the fixture's
    tones (stereo, 44100 Hz), or with "-map 1:a" from ffmpeg's own sine of 440 Hz (mono); all
    empty when ffmpeg failed. */
std::vector<juce::MemoryBlock> encodeWithFfmpeg (const testaudio::ScratchDirectory& scratch, const std::vector<Encoding>& encodings)
{
    const auto wav = scratch.file ("tones.wav");
    const auto bytes = testaudio::makeWavBytes (testaudio::makeSignal (2, 2 * 44100, [] (int channel, int i) { return fixtureSample (channel, i, 44100.0); }),
                                                44100.0);
    juce::StringArray arguments { "-i", wav.getFullPathName(), "-f", "lavfi", "-i", "sine=frequency=440:duration=2" };
    for (const auto& encoding : encodings)
    {
        arguments.addArray (encoding.options);
        arguments.addArray ({ "-fflags", "+bitexact", "-flags:a", "+bitexact", scratch.file (encoding.name).getFullPathName() });
    }

    std::vector<juce::MemoryBlock> encoded (encodings.size());
    if (! wav.replaceWithData (bytes.getData(), bytes.getSize()) || ! testaudio::runFfmpeg (arguments))
        return encoded;
    for (size_t i = 0; i < encodings.size(); ++i)
        scratch.file (encodings[i].name).loadFileAsData (encoded[i]);
    return encoded;
}

/** The ASF file's bytes with a field of the WAVEFORMATEX of its audio stream (format tag, 2
    channels, 44100 Hz; the field at offset bytes into it, of numBytes bytes) set to value;
    empty when the file has no such stream. */
juce::MemoryBlock withAsfAudioField (const juce::MemoryBlock& asf, int formatTag, size_t offset, size_t numBytes, juce::uint32 value)
{
    const unsigned char stereo44100[] = { (unsigned char) formatTag, (unsigned char) (formatTag >> 8), 2, 0, 0x44, 0xac, 0, 0 };
    const auto* data = static_cast<const unsigned char*> (asf.getData());
    const auto* at = std::search (data, data + asf.getSize(), std::begin (stereo44100), std::end (stereo44100));
    if (at == data + asf.getSize())
        return {};
    return testaudio::withField (asf, static_cast<size_t> (at - data) + offset, numBytes, value);
}

/** The ASF file's bytes with the sample rate of its PCM stream (16-bit stereo at 44100 Hz) set
    to rate; empty when the file has no such stream. */
juce::MemoryBlock withAsfPcmRate (const juce::MemoryBlock& asf, juce::uint32 rate)
{
    return withAsfAudioField (asf, 1, 4, 4, rate);
}

std::unique_ptr<juce::AudioFormatReader> readFromMemory (juce::AudioFormat& format, const juce::MemoryBlock& bytes)
{
    return std::unique_ptr<juce::AudioFormatReader> (format.createReaderFor (new juce::MemoryInputStream (bytes, true), true));
}

/** The name of the reader's format, "none" for nullptr; the reader is deleted. */
std::string formatOf (std::unique_ptr<juce::AudioFormatReader> reader)
{
    return reader != nullptr ? reader->getFormatName().toStdString() : "none";
}

void expectSameAudio (juce::AudioFormatReader& reader, juce::AudioFormatReader& expected)
{
    ASSERT_EQ (reader.lengthInSamples, expected.lengthInSamples);
    ASSERT_EQ (reader.numChannels, expected.numChannels);
    const auto samples = testaudio::readAll (reader);
    const auto expectedSamples = testaudio::readAll (expected);
    for (int channel = 0; channel < samples.getNumChannels(); ++channel)
        for (int i = 0; i < samples.getNumSamples(); ++i)
            ASSERT_EQ (samples.getSample (channel, i), expectedSamples.getSample (channel, i)) << "channel " << channel << ", sample " << i;
}
} // namespace

// The container decides which reader reads a file. A WAV file in MS ADPCM, which the WAV
// reader refuses, was read by the MP3 reader as noise of peaks up to 11 (libmpg123 found a
// false free-format frame some 200 bytes in); an ASF file reached every decoder FFmpeg has,
// and PCM at whatever rate its header claimed (playback then resampled 2^31 Hz).
TEST (AudioFormatRegistration, AFileIsReadByTheReaderOfItsContainerOrByNone)
{
    if (! testaudio::ffmpegIsAvailable())
        GTEST_SKIP() << "ffmpeg is not installed: the fixtures cannot be made";

    testaudio::ScratchDirectory scratch;
    // In MS ADPCM of ffmpeg's sine in stereo, libmpg123 finds a false frame within 500 bytes.
    const auto encoded = encodeWithFfmpeg (scratch, { { "ms-adpcm-stereo.wav", { "-map", "1:a", "-ac", "2", "-c:a", "adpcm_ms" } },
                                                      { "ms-adpcm-mono.wav", { "-map", "1:a", "-c:a", "adpcm_ms" } },
                                                      { "pcm.wma", { "-c:a", "pcm_s16le", "-f", "asf" } },
                                                      { "mp3.wma", { "-c:a", "libmp3lame", "-f", "asf" } },
                                                      { "ms-adpcm.wma", { "-c:a", "adpcm_ms", "-f", "asf" } },
                                                      { "aac.wma", { "-c:a", "aac", "-f", "asf" } },
                                                      { "flac.wma", { "-c:a", "flac", "-f", "asf" } } });
    const auto& asfPcm = encoded[2];

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
    };

    const Case cases[] = {
        { "ms-adpcm-stereo.wav", encoded[0] },
        { "ms-adpcm-mono.wav", encoded[1] },
        { "pcm.wma", asfPcm },
        { "pcm-at-2147483647-hz.wma", withAsfPcmRate (asfPcm, 0x7fffffff) },
        { "pcm-at-1000000-hz.wma", withAsfPcmRate (asfPcm, 1000000) },
        { "mp3.wma", encoded[3] },
        { "ms-adpcm.wma", encoded[4] },
        { "aac.wma", encoded[5] },
        { "flac.wma", encoded[6] },
    };

    juce::AudioFormatManager manager;
    registerAudioFormats (manager);
    Mp3AudioFormat mp3;
    WmaAudioFormat wma;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_GT (c.bytes.getSize(), 0u) << "ffmpeg could not make the file";
        const auto file = scratch.file (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));

        EXPECT_EQ (formatOf (std::unique_ptr<juce::AudioFormatReader> (openAudioFile (manager, file))), "none");
        EXPECT_EQ (formatOf (readFromMemory (mp3, c.bytes)), "none");
        EXPECT_EQ (formatOf (readFromMemory (wma, c.bytes)), "none");
    }
}

// MPEG audio in a WAV file (format tags 0x55, layer III, and 0x50, layer II) is read from the
// data chunk, as the same bytes in an ".mp3" file are.
TEST (Mp3AudioFormat, MpegAudioInAWavFileIsReadFromItsDataChunk)
{
    if (! testaudio::ffmpegIsAvailable())
        GTEST_SKIP() << "ffmpeg is not installed: the fixtures cannot be made";

    testaudio::ScratchDirectory scratch;
    juce::AudioFormatManager manager;
    registerAudioFormats (manager);
    Mp3AudioFormat mp3;

    const auto encoded = encodeWithFfmpeg (scratch, { { "layer3.wav", { "-c:a", "libmp3lame" } }, { "layer2.wav", { "-c:a", "mp2" } } });

    const int formatTags[] = { 0x55, 0x50 };

    for (size_t i = 0; i < encoded.size(); ++i)
    {
        SCOPED_TRACE (formatTags[i]);
        const auto& wav = encoded[i];
        ASSERT_GT (wav.getSize(), 0u);
        ASSERT_EQ (juce::ByteOrder::littleEndianShort (static_cast<const char*> (wav.getData()) + testaudio::chunkBody (wav, "fmt ")), formatTags[i]);
        const auto dataStart = testaudio::chunkBody (wav, "data");
        ASSERT_LT (dataStart, wav.getSize());
        const auto dataSize = static_cast<size_t> (juce::ByteOrder::littleEndianInt (static_cast<const char*> (wav.getData()) + dataStart - 4));
        const juce::MemoryBlock data (static_cast<const char*> (wav.getData()) + dataStart, dataSize);

        const auto file = scratch.file ("mpeg.wav");
        ASSERT_TRUE (file.replaceWithData (wav.getData(), wav.getSize()));
        const std::unique_ptr<juce::AudioFormatReader> reader (openAudioFile (manager, file));
        const auto alone = readFromMemory (mp3, data);
        ASSERT_NE (reader, nullptr);
        ASSERT_NE (alone, nullptr);
        EXPECT_EQ (reader->getFormatName(), mp3.getFormatName());
        expectSameAudio (*reader, *alone);
    }
}

namespace
{
/** A stream over bytes in memory that counts the calls that read it, and the bytes of a range
    that they fetch. */
class WatchedStream final : public juce::MemoryInputStream
{
public:
    WatchedStream (const juce::MemoryBlock& bytes, juce::Range<juce::int64> watchedRange)
        : juce::MemoryInputStream (bytes, false), watched (watchedRange)
    {
    }

    int read (void* destination, int maxBytesToRead) override
    {
        const auto start = getPosition();
        const auto numRead = juce::MemoryInputStream::read (destination, maxBytesToRead);
        ++reads;
        bytesReadOfRange += watched.getIntersectionWith ({ start, start + juce::jmax (0, numRead) }).getLength();
        return numRead;
    }

    int reads = 0;
    juce::int64 bytesReadOfRange = 0;

private:
    juce::Range<juce::int64> watched;
};

/** An ID3v2.4 tag header claiming size bytes. */
juce::MemoryBlock id3Header (juce::uint32 size)
{
    const unsigned char header[] = { 'I', 'D', '3', 4, 0, 0, (unsigned char) ((size >> 21) & 0x7f), (unsigned char) ((size >> 14) & 0x7f),
                                     (unsigned char) ((size >> 7) & 0x7f), (unsigned char) (size & 0x7f) };
    return { header, sizeof (header) };
}
} // namespace

// Before its first frame the MP3 reader skips tags and zeros without reading them through
// libmpg123. libmpg123 read a file of zeros (a partial download) one call per byte, 4 MiB in
// 8 to 27 s on the message thread, twice; and it allocated whatever size a tag claimed.
TEST (Mp3AudioFormat, ZerosAndTagsBeforeTheAudioAreSkippedUnread)
{
    if (! testaudio::ffmpegIsAvailable())
        GTEST_SKIP() << "ffmpeg is not installed: the fixtures cannot be made";

    testaudio::ScratchDirectory scratch;
    const auto music = encodeWithFfmpeg (scratch, { { "plain.mp3", { "-c:a", "libmp3lame", "-b:a", "128k", "-id3v2_version", "0" } } })[0];
    ASSERT_GT (music.getSize(), 0u);

    const auto before = [&music] (const juce::MemoryBlock& prefix, bool withMusic = true)
    {
        auto bytes = prefix;
        if (withMusic)
            bytes.append (music.getData(), music.getSize());
        return bytes;
    };

    constexpr juce::int64 mebibyte = 1 << 20;
    juce::MemoryBlock tag = id3Header (static_cast<juce::uint32> (mebibyte));
    tag.append (juce::String::repeatedString ("T", static_cast<int> (mebibyte)).toRawUTF8(), static_cast<size_t> (mebibyte));

    struct Case
    {
        const char* why;
        juce::MemoryBlock bytes;
        juce::Range<juce::int64> tag; // bytes that the reader need not read
        bool holdsTheMusic;
    };

    const Case cases[] = {
        { "4 MiB of zeros", before (juce::MemoryBlock (4 * mebibyte, true), false), {}, false },
        { "1 MiB of zeros, then the music", before (juce::MemoryBlock (mebibyte, true)), {}, true },
        { "a tag of 1 MiB, then the music", before (tag), { 10, 10 + mebibyte }, true },
        { "a tag claiming 256 MiB in a file of the music's size", before (id3Header (0x0fffffff)), { 10, 10 + 0x0fffffff }, false },
    };

    Mp3AudioFormat mp3;
    const auto alone = readFromMemory (mp3, music);
    ASSERT_NE (alone, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        auto* stream = new WatchedStream (c.bytes, c.tag);
        const std::unique_ptr<juce::AudioFormatReader> reader (mp3.createReaderFor (stream, false));
        const std::unique_ptr<juce::InputStream> refusedStream (reader == nullptr ? stream : nullptr);

        // Through a buffer: a few reads of the stream per buffer of it, and at most one buffer
        // of a tag.
        EXPECT_LE (stream->reads, c.bytes.getSize() / 4096 + 100);
        EXPECT_LE (stream->bytesReadOfRange, 64 * 1024);
        ASSERT_EQ (reader != nullptr, c.holdsTheMusic);

        if (reader != nullptr)
            expectSameAudio (*reader, *alone);
    }
}

namespace
{
juce::MemoryBlock joined (std::initializer_list<juce::MemoryBlock> parts)
{
    juce::MemoryBlock bytes;
    for (const auto& part : parts)
        bytes.append (part.getData(), part.getSize());
    return bytes;
}

juce::MemoryBlock repeated (std::initializer_list<unsigned char> pattern, size_t times)
{
    juce::MemoryBlock bytes;
    for (size_t i = 0; i < times; ++i)
        bytes.append (std::data (pattern), pattern.size());
    return bytes;
}

juce::MemoryBlock randomBytes (size_t numBytes)
{
    juce::MemoryBlock bytes (numBytes);
    juce::Random random (56);
    for (size_t i = 0; i < numBytes; ++i)
        bytes[i] = (char) random.nextInt (256);
    return bytes;
}

/** Where the first frame after the middle of a file of MPEG-1 layer III at 128 kbit/s and
    44.1 kHz starts, after its ID3v2 tag: its frames are 417 bytes, 418 with the padding bit. */
size_t frameStartAfterTheMiddle (const juce::MemoryBlock& mp3)
{
    const auto* bytes = static_cast<const unsigned char*> (mp3.getData());
    size_t at = 10 + (size_t) (bytes[6] << 21 | bytes[7] << 14 | bytes[8] << 7 | bytes[9]);
    while (at < mp3.getSize() / 2)
        at += 417 + ((bytes[at + 2] >> 1) & 1);
    return at;
}
} // namespace

// The MP3 reader reads the stream's own frames. libmpg123 took a frame header wherever it found
// one: in a WAV file joined on behind the audio (peaks of 13 from 16-bit samples), in random
// bytes, in a run of words that look like frame headers (a frame of noise for each: 1,053 s of
// audio from 17 MB). A run of zeros between the frames (a missing piece of a download) and the
// tags that players append are crossed, as before.
TEST (Mp3AudioFormat, OnlyTheStreamsOwnFramesAreItsAudio)
{
    if (! testaudio::ffmpegIsAvailable())
        GTEST_SKIP() << "ffmpeg is not installed: the fixtures cannot be made";

    testaudio::ScratchDirectory scratch;
    const auto mp3 = encodeWithFfmpeg (scratch, { { "tones.mp3", { "-c:a", "libmp3lame", "-b:a", "128k" } } })[0];
    ASSERT_GT (mp3.getSize(), 0u);
    juce::MemoryBlock wav;
    ASSERT_TRUE (scratch.file ("tones.wav").loadFileAsData (wav));

    const auto middle = frameStartAfterTheMiddle (mp3);
    const juce::MemoryBlock firstHalf (mp3.getData(), middle);
    const juce::MemoryBlock secondHalf (static_cast<const char*> (mp3.getData()) + middle, mp3.getSize() - middle);
    juce::MemoryBlock id3v1 ("TAG", 3);
    id3v1.append (juce::MemoryBlock (125, true).getData(), 125);
    // An APE tag of one item ("Title" = "Take 1") with its footer, without a header.
    juce::MemoryBlock ape;
    {
        juce::MemoryOutputStream out (ape, false);
        out.writeInt (6);
        out.writeInt (0);
        out.write ("Title\0Take 1", 12);
        out.write ("APETAGEX", 8);
        out.writeInt (2000);
        out.writeInt (20 + 32);
        out.writeInt (1);
        out.writeInt (0);
        out.writeInt64 (0);
    }

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        // After a break in the stream, libmpg123 decodes the next frame without the bit
        // reservoir of the frames before it: the same length, other samples there.
        bool sameSamples;
    };

    const Case cases[] = {
        { "its WAV file joined on", joined ({ mp3, wav }), true },
        { "64 KiB of random bytes", joined ({ mp3, randomBytes (65536) }), true },
        { "a run of the header FF FB 90 00", joined ({ mp3, repeated ({ 0xff, 0xfb, 0x90, 0x00 }, 16384) }), true },
        { "an ID3v1 tag", joined ({ mp3, id3v1 }), true },
        { "an APE tag and an ID3v1 tag", joined ({ mp3, ape, id3v1 }), true },
        { "64 KiB of zeros between two frames", joined ({ firstHalf, juce::MemoryBlock (65536, true), secondHalf }), false },
    };

    Mp3AudioFormat format;
    const auto alone = readFromMemory (format, mp3);
    ASSERT_NE (alone, nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto reader = readFromMemory (format, c.bytes);
        ASSERT_NE (reader, nullptr);

        if (c.sameSamples)
        {
            expectSameAudio (*reader, *alone);
        }
        else
        {
            EXPECT_EQ (reader->lengthInSamples, alone->lengthInSamples);
            EXPECT_LE (testaudio::readAll (*reader).getMagnitude (0, (int) reader->lengthInSamples), 1.0f);
        }
    }
}

// A WMA header that does not describe its stream sent the decoder through the packets on its
// terms: a stereo stream read as mono gave peaks of 60, one read as WMA 1 or at a fraction of
// its byte rate lost most of its packets and made noise of the rest, one at another rate
// played as long as the rate said. Such a file is refused; the same stream with its own
// header reads.
TEST (WmaAudioFormat, AHeaderThatDoesNotDescribeItsStreamGivesNoReader)
{
    if (! testaudio::ffmpegIsAvailable())
        GTEST_SKIP() << "ffmpeg is not installed: the fixtures cannot be made";

    testaudio::ScratchDirectory scratch;
    const auto wma = encodeWithFfmpeg (scratch, { { "tones.wma", { "-c:a", "wmav2", "-b:a", "128k" } } })[0];
    ASSERT_GT (wma.getSize(), 0u);
    constexpr int wmaVersion2 = 0x161;

    struct Case
    {
        const char* what;
        size_t offset, numBytes;
        juce::uint32 value;
    };

    const Case cases[] = {
        { "1 channel", 2, 2, 1 },
        { "WMA 1", 0, 2, 0x160 },
        { "4,000 bytes a second", 8, 4, 4000 },
        { "1,000 bytes a second", 8, 4, 1000 },
        { "1,000 Hz", 4, 4, 1000 },
        { "96,000 Hz", 4, 4, 96000 },
    };

    WmaAudioFormat format;
    EXPECT_NE (readFromMemory (format, wma), nullptr);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto lying = withAsfAudioField (wma, wmaVersion2, c.offset, c.numBytes, c.value);
        ASSERT_GT (lying.getSize(), 0u);
        EXPECT_EQ (formatOf (readFromMemory (format, lying)), "none");
    }
}
