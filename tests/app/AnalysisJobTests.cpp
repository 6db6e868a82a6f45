/*
 * Exercises analyseAudioFile on a tarvo::dsp::Tavrin processor: progress is published after each
 * block read, a stop request cancels the job, and each analysis replaces what the processor held
 * from an earlier file, whether it succeeds, fails or is cancelled. A fixture writes click tracks
 * into a scratch directory and records every published progress value, and can ask for a stop
 * after a given number of them. Further tests cover cut and over-long WAV files, the helpers that
 * derive the time signature and markers from beats, and compressed or damaged copies made with
 * ffmpeg, which are skipped when ffmpeg is absent.
 */
#include "AnalysisJob.h"
#include "TestAudio.h"
#include "formats/CheckedPcmFormats.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <vector>

namespace
{
// Analyses files written into a scratch directory, recording every progress value the job
// publishes.
class AnalysisJobTest : public ::testing::Test
{
protected:
    // This uses EXPECT rather than ASSERT because googletest's ASSERT cannot be used in a function
    // that returns a value; a failed write still fails the test.
    juce::File writeClickTrack (const juce::String& name, int numChannels, double seconds, double sampleRate, double bpm)
    {
        const auto file = scratch.file (name);
        EXPECT_TRUE (testaudio::writeWavFile (file, testaudio::makeClickTrack (numChannels, seconds, sampleRate, bpm), sampleRate));
        return file;
    }

    // The default stopAfterBlocks of -1 never equals a count of published values, so the job runs
    // to its end. progressValues is cleared first so that it holds only this run's values.
    AnalysisResult analyse (tarvo::dsp::Tavrin& target, const juce::File& file, int stopAfterBlocks = -1)
    {
        AnalysisProgress progress;
        progressValues.clear();
        // The lambda captures the local progress by reference, so it may only run while
        // analyseAudioFile is still working inside this call.
        progress.onProgress = [&]
        {
            progressValues.push_back (progress.progress.load());

            // The stop is requested from inside the Nth report. The cancellation test expects
            // exactly N values, so no further block may be reported once the flag is set.
            if ((int) progressValues.size() == stopAfterBlocks)
                progress.shouldStop = true;
        };
        return analyseAudioFile (target, file, progress);
    }

    testaudio::ScratchDirectory scratch;
    // A single processor serves the whole test, so a second analysis runs over whatever the first
    // one left in it.
    tarvo::dsp::Tavrin processor;
    std::vector<float> progressValues;
};

TEST_F (AnalysisJobTest, PublishesTheFractionReadAfterEveryBlock)
{
    struct Case
    {
        int numSamples;
        std::vector<float> progress;
        AnalysisOutcome outcome;
    };

    // Each value is the number of samples read so far divided by the file's length, read in
    // 1024-sample blocks: 3072 samples give 1024/3072, 2048/3072 and 3072/3072.
    const Case cases[] = {
        { 3072, { 1.0f / 3.0f, 2.0f / 3.0f, 1.0f }, AnalysisOutcome::analysed },
        // The last block is short: 476 samples, and the fraction passes 1.
        { 1500, { 1024.0f / 1500.0f, 1.0f + 548.0f / 1500.0f }, AnalysisOutcome::analysed },
        // Nothing to read, nothing published, and nothing for the analysis to work on.
        { 0, {}, AnalysisOutcome::analysisFailed },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.numSamples);
        const auto file = scratch.file ("samples-" + juce::String (c.numSamples) + ".wav");
        // numSamples / 44100 seconds at 44100 Hz gives a file of exactly numSamples frames, which
        // the length check at the end of the loop relies on.
        ASSERT_TRUE (testaudio::writeWavFile (file, testaudio::makeClickTrack (2, c.numSamples / 44100.0, 44100.0, 120.0), 44100.0));

        const auto result = analyse (processor, file);

        EXPECT_EQ (result.outcome, c.outcome);
        ASSERT_EQ (progressValues.size(), c.progress.size());
        for (size_t i = 0; i < c.progress.size(); ++i)
            EXPECT_FLOAT_EQ (progressValues[i], c.progress[i]) << "block " << i;
        // The length is recorded even for the empty file, whose analysis fails.
        EXPECT_EQ (processor.lengthInSamples, c.numSamples);
    }
}

TEST_F (AnalysisJobTest, StoppingAfterSomeBlocksLeavesTheNewFileWithoutBeats)
{
    ASSERT_EQ (analyse (processor, writeClickTrack ("first.wav", 2, 8.0, 44100.0, 120.0)).outcome, AnalysisOutcome::analysed);
    ASSERT_FALSE (processor.markers.empty());

    // Ten seconds of mono audio at 22050 Hz, stopped at its third block report.
    const auto result = analyse (processor, writeClickTrack ("second.wav", 1, 10.0, 22050.0, 100.0), 3);

    EXPECT_EQ (result.outcome, AnalysisOutcome::cancelled);
    EXPECT_EQ (progressValues.size(), 3u);
    // Nothing of the first file's analysis may pass for the second's.
    EXPECT_TRUE (processor.markers.empty());
    EXPECT_TRUE (processor.beats.empty());
    EXPECT_EQ (processor.tempo, 0.0f);
    EXPECT_EQ (processor.timeSignatureNumerator, 0);
    // The length is the full 10 s × 22050 = 220500 frames, not just the three blocks that were
    // read.
    EXPECT_EQ (processor.lengthInSamples, 220500);
    EXPECT_EQ (processor.sampleRate, 22050.0);
    EXPECT_EQ (processor.numChannels, 1);
}

TEST_F (AnalysisJobTest, ASecondFileReplacesTheFirstFilesResults)
{
    const auto first = writeClickTrack ("first.wav", 2, 10.0, 44100.0, 120.0);
    const auto second = writeClickTrack ("second.wav", 1, 6.0, 48000.0, 90.0);

    ASSERT_EQ (analyse (processor, first).outcome, AnalysisOutcome::analysed);
    // The first file's markers are copied before the second analysis overwrites them.
    const auto firstMarkers = processor.markers;
    ASSERT_EQ (analyse (processor, second).outcome, AnalysisOutcome::analysed);

    // A fresh processor that analyses only the second file provides the reference results.
    tarvo::dsp::Tavrin alone;
    ASSERT_EQ (analyse (alone, second).outcome, AnalysisOutcome::analysed);

    ASSERT_FALSE (alone.markers.empty());
    ASSERT_EQ (processor.markers.size(), alone.markers.size());
    for (size_t i = 0; i < alone.markers.size(); ++i)
    {
        EXPECT_EQ (processor.markers[i].time, alone.markers[i].time) << "marker " << i;
        EXPECT_EQ (processor.markers[i].isDownbeat, alone.markers[i].isDownbeat) << "marker " << i;
    }
    EXPECT_EQ (processor.tempo, alone.tempo);
    EXPECT_EQ (processor.timeSignatureNumerator, alone.timeSignatureNumerator);
    // Ten seconds at 120 bpm and six seconds at 90 bpm give different marker counts, so a
    // processor still holding the first file's markers would fail the size comparison above.
    EXPECT_NE (processor.markers.size(), firstMarkers.size());
}

TEST_F (AnalysisJobTest, AFileCutShortIsAnalysedToTheEndOfTheAudioItHolds)
{
    struct Case
    {
        const char* why;
        int numChannels;
        double claimedSeconds, sampleRate;
        size_t bytesKept;
    };

    // The second case keeps a 44-byte header plus 5 s × 44100 frames × 4 bytes (two 16-bit
    // channels), which is half of the 10 s its header claims.
    const Case cases[] = {
        { "5 KB WAV whose header claims 33 s", 1, 33.0, 11025.0, 5 * 1024 },
        { "10 s of stereo clicks whose second half is missing", 2, 10.0, 44100.0, 44 + 5 * 44100 * 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        const auto whole = testaudio::makeWavBytes (testaudio::makeClickTrack (c.numChannels, c.claimedSeconds, c.sampleRate, 120.0),
                                                    c.sampleRate);
        ASSERT_GT (whole.getSize(), c.bytesKept);
        const juce::MemoryBlock cut (whole.getData(), c.bytesKept);
        const auto file = scratch.file ("cut.wav");
        ASSERT_TRUE (file.replaceWithData (cut.getData(), cut.getSize()));

        juce::MemoryInputStream header (cut, false);
        // This counts whole 16-bit frames between the start of the audio and the cut, each 2 ×
        // numChannels bytes long; the integer division drops any partial frame at the end.
        const auto framesHeld = (juce::int64) (c.bytesKept - (size_t) findWavAudioStart (header)) / (2 * c.numChannels);

        ASSERT_EQ (analyse (processor, file).outcome, AnalysisOutcome::analysed);
        EXPECT_EQ (processor.lengthInSamples, framesHeld);
        // There is one report per block, the last one short, so the count is ceil(framesHeld /
        // analysisBlockSize): for example, 220500 frames would give 216 reports.
        EXPECT_EQ (progressValues.size(), (size_t) ((framesHeld + analysisBlockSize - 1) / analysisBlockSize));

        for (const auto& beat : processor.beats)
            EXPECT_LE (beat.time, (double) framesHeld / c.sampleRate + 0.02) << "a beat after the audio";
    }
}

TEST_F (AnalysisJobTest, AFileLongerThanTheAnalysisTakesIsRefusedBeforeItIsRead)
{
    // A WAV of 3 hours and 1 minute of 8-bit samples, its audio a hole in a sparse file.
    constexpr double rate = 11025.0;
    // 181 minutes × 60 × 11025 = 119,731,500 frames of one byte each, which still fits the 32-bit
    // size fields written below.
    const auto frames = (juce::int64) ((3 * 60 + 1) * 60 * rate);
    juce::MemoryBlock header;
    {
        juce::MemoryOutputStream out (header, false);
        // A 44-byte PCM header: the RIFF size, a 16-byte fmt chunk (format 1, one channel, byte
        // rate equal to the sample rate, one-byte frames, 8 bits), then the data chunk's size.
        out.write ("RIFF", 4);
        out.writeInt ((int) (36 + frames));
        out.write ("WAVEfmt ", 8);
        out.writeInt (16);
        out.writeShort (1);
        out.writeShort (1);
        out.writeInt ((int) rate);
        out.writeInt ((int) rate);
        out.writeShort (1);
        out.writeShort (8);
        out.write ("data", 4);
        out.writeInt ((int) frames);
    }
    const auto file = scratch.file ("long.wav");
    {
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        out.write (header.getData(), header.getSize());
    }
    // truncate extends the file to its full size without writing the audio, which reads back as
    // zero bytes; on a file system that supports sparse files this takes no space.
    ASSERT_EQ (truncate (file.getFullPathName().toRawUTF8(), (off_t) header.getSize() + frames), 0);

    // A first file is analysed so that there are earlier results and an analyser for the refusal
    // to clear.
    ASSERT_EQ (analyse (processor, writeClickTrack ("first.wav", 1, 4.0, 44100.0, 120.0)).outcome, AnalysisOutcome::analysed);
    const auto result = analyse (processor, file);

    EXPECT_EQ (result.outcome, AnalysisOutcome::analysisFailed);
    EXPECT_EQ (result.status, TavrinStatus::invalidArgument);
    EXPECT_EQ (result.problem, "\"long.wav\" is 3 h 1 min long; the analysis takes at most 3 hours of audio. "
                               "The file can be played, but it has no beats.");
    EXPECT_TRUE (progressValues.empty()) << "nothing was read";
    EXPECT_EQ (processor.lengthInSamples, frames) << "the file's own figures, for playing it";
    EXPECT_TRUE (processor.markers.empty());
    EXPECT_EQ (processor.handle.analyser, nullptr) << "the first file's analyser is not this file's";
}

// The numerator is the largest bar length among the beats, and 0 when there are no beats.
TEST (AnalysisResults, TimeSignatureIsTheLargestBarLength)
{
    struct Case
    {
        std::vector<int> beatsInBar;
        int numerator;
    };

    const Case cases[] = {
        { { 3, 4, 4, 3 }, 4 },
        { { 8, 8, 8 }, 8 }, // stored as found; showing it as 4 is the engine's business
        { { 2 }, 2 },
        { {}, 0 },
    };

    for (const auto& c : cases)
    {
        std::vector<BeatInfo> beats;
        for (const int length : c.beatsInBar)
            beats.push_back ({ 1.0f, 1, length });

        EXPECT_EQ (timeSignatureNumeratorOf (beats), c.numerator) << ::testing::PrintToString (c.beatsInBar);
    }
}

TEST (AnalysisResults, MarkersKeepTheBeatTimesAndMarkEveryFirstBeatOfABar)
{
    const std::vector<BeatInfo> beats { { 0.5f, 1, 4 }, { 1.0f, 2, 4 }, { 1.5f, 3, 4 }, { 2.0f, 4, 4 }, { 2.5f, 1, 4 }, { 3.0f, 2, 3 } };
    // A marker is a downbeat where the beat's position in its bar, the second field, is 1. The
    // last beat's change of bar length does not make it one.
    const bool downbeats[] = { true, false, false, false, true, false };

    const auto markers = makeBeatMarkers (beats);

    ASSERT_EQ (markers.size(), beats.size());
    for (size_t i = 0; i < beats.size(); ++i)
    {
        EXPECT_EQ (markers[i].time, beats[i].time) << "beat " << i;
        EXPECT_EQ (markers[i].isDownbeat, downbeats[i]) << "beat " << i;
    }
    EXPECT_TRUE (makeBeatMarkers ({}).empty());
}
} // namespace

namespace
{
struct CompressedCase
{
    // The suffix of the compressed copy, which also names the case in the test output.
    const char* extension;
    // The encoder name passed to ffmpeg's -c:a option.
    const char* codec;
    // FFmpeg's wmav2 encoder and decoder together lose the first frame (2048 samples at these
    // rates): the decoded copy leads its source by that much, through our reader and through
    // ffmpeg's own decoding alike. The fixture is made from the source behind that much
    // silence so that the copy lines up with the source.
    int encoderLoss;
};

// Lets googletest print each parameter by its extension instead of as raw bytes.
std::ostream& operator<< (std::ostream& out, const CompressedCase& c)
{
    return out << c.extension;
}

// A compressed copy made by ffmpeg plays the same music: its analysis must find the beats of
// the WAV it came from, give or take the codec's smearing.
class CompressedFileAnalysisTest : public ::testing::TestWithParam<CompressedCase>
{
};

TEST_P (CompressedFileAnalysisTest, FindsTheBeatsOfTheWavItWasMadeFrom)
{
    if (! testaudio::ffmpegIsAvailable())
        GTEST_SKIP() << "ffmpeg is not installed: the mp3 and wma fixtures cannot be made";

    testaudio::ScratchDirectory scratch;
    const auto source = testaudio::makeClickTrack (2, 10.0, 44100.0, 120.0);
    const int loss = GetParam().encoderLoss;
    // The source delayed by encoderLoss samples of leading silence; for mp3 the loss is 0, so this
    // is a plain copy.
    juce::AudioBuffer<float> encoderInput (2, source.getNumSamples() + loss);
    encoderInput.clear();
    for (int channel = 0; channel < 2; ++channel)
        encoderInput.copyFrom (channel, loss, source, channel, 0, source.getNumSamples());

    const auto wav = scratch.file ("source.wav");
    const auto input = scratch.file ("input.wav");
    // The reference analysis reads the undelayed source, while ffmpeg encodes the delayed copy.
    ASSERT_TRUE (testaudio::writeWavFile (wav, source, 44100.0));
    ASSERT_TRUE (testaudio::writeWavFile (input, encoderInput, 44100.0));
    const auto compressed = scratch.file (juce::String ("copy") + GetParam().extension);
    ASSERT_TRUE (testaudio::runFfmpeg ({ "-i", input.getFullPathName(), "-c:a", GetParam().codec, "-b:a", "192k",
                                         compressed.getFullPathName() }));

    tarvo::dsp::Tavrin fromWav, fromCompressed;
    // One progress object serves both runs, and no stop is ever requested.
    AnalysisProgress progress;
    ASSERT_EQ (analyseAudioFile (fromWav, wav, progress).outcome, AnalysisOutcome::analysed);
    ASSERT_EQ (analyseAudioFile (fromCompressed, compressed, progress).outcome, AnalysisOutcome::analysed);

    ASSERT_FALSE (fromWav.beats.empty());
    ASSERT_EQ (fromCompressed.beats.size(), fromWav.beats.size());
    for (size_t i = 0; i < fromWav.beats.size(); ++i)
    {
        // 30 ms of slack allows for the codec's smearing. Markers are compared by index because
        // there is one marker per beat.
        EXPECT_NEAR (fromCompressed.beats[i].time, fromWav.beats[i].time, 0.030) << "beat " << i;
        EXPECT_EQ (fromCompressed.markers[i].isDownbeat, fromWav.markers[i].isDownbeat) << "beat " << i;
    }
    EXPECT_EQ (fromCompressed.sampleRate, fromWav.sampleRate);
    EXPECT_EQ (fromCompressed.numChannels, fromWav.numChannels);
}

TEST (DamagedFileAnalysis, AnMp3With2000DamagedBytesAThirdOfTheWayInIsAnalysedToItsEnd)
{
    if (! testaudio::ffmpegIsAvailable())
        GTEST_SKIP() << "ffmpeg is not installed: the mp3 fixture cannot be made";

    testaudio::ScratchDirectory scratch;
    const auto wav = scratch.file ("source.wav");
    ASSERT_TRUE (testaudio::writeWavFile (wav, testaudio::makeClickTrack (2, 10.0, 44100.0, 120.0), 44100.0));
    const auto mp3 = scratch.file ("source.mp3");
    ASSERT_TRUE (testaudio::runFfmpeg ({ "-i", wav.getFullPathName(), "-c:a", "libmp3lame", mp3.getFullPathName() }));

    juce::MemoryBlock bytes;
    ASSERT_TRUE (mp3.loadFileAsData (bytes));
    juce::MemoryBlock noise (2000);
    // A fixed seed, so every run inserts the same noise.
    juce::Random random (7);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);
    // The noise is inserted rather than written over existing data, a third of the way into the
    // file, which grows by 2000 bytes.
    bytes.insert (noise.getData(), noise.getSize(), bytes.getSize() / 3);
    const auto damaged = scratch.file ("damaged.mp3");
    ASSERT_TRUE (damaged.replaceWithData (bytes.getData(), bytes.getSize()));

    tarvo::dsp::Tavrin processor;
    AnalysisProgress progress;
    ASSERT_EQ (analyseAudioFile (processor, damaged, progress).outcome, AnalysisOutcome::analysed);

    // At least 9.5 of the 10 s must be decoded, so the reader has to carry on past the damage.
    EXPECT_GE ((double) processor.lengthInSamples / processor.sampleRate, 9.5);
    ASSERT_FALSE (processor.beats.empty());
    EXPECT_GT (processor.beats.back().time, 9.0f) << "no beats found after the damage";
}

// The wma case carries the 2048-sample encoder loss; the mp3 case has none.
INSTANTIATE_TEST_SUITE_P (Codecs, CompressedFileAnalysisTest,
                          ::testing::Values (CompressedCase { ".mp3", "libmp3lame", 0 }, CompressedCase { ".wma", "wmav2", 2048 }));
} // namespace
