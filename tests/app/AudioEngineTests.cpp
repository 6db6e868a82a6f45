#include "AudioEngine.h"
#include "ComponentTestSupport.h"
#include "NullAudioIODevice.h"
#include "TestAudio.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <vector>

namespace
{
constexpr double deviceRate = NullAudioIODevice::outputSampleRate;

struct Problem
{
    juce::String title, message;
};

// An engine on the null output whose problem reports are recorded instead of shown.
class AudioEngineTest : public ::testing::Test
{
protected:
    AudioEngineTest()
    {
        engine.showProblem = [this] (const juce::String& title, const juce::String& message)
        {
            problems.push_back ({ title, message });
        };
    }

    juce::File writeFile (const juce::String& name, const juce::AudioBuffer<float>& signal, double sampleRate)
    {
        const auto file = scratch.file (name);
        EXPECT_TRUE (testaudio::writeWavFile (file, signal, sampleRate));
        return file;
    }

    juce::File writeClickTrack (const juce::String& name, double seconds, double sampleRate = 44100.0)
    {
        return writeFile (name, testaudio::makeClickTrack (2, seconds, sampleRate, 120.0), sampleRate);
    }

    testaudio::ScratchDirectory scratch;
    AudioEngine engine { AudioOutputChoice::nullDeviceOnly };
    std::vector<Problem> problems;
};

TEST_F (AudioEngineTest, CuesFromDownbeatToDownbeat)
{
    ASSERT_EQ (engine.loadAndAnalyseFile (writeClickTrack ("twelve.wav", 12.0)).outcome, AnalysisOutcome::analysed);

    struct Case
    {
        std::vector<BeatMarker> markers;
        bool forward;
        double from, to;
    };

    const std::vector<BeatMarker> twoBars { { 7.5f, false }, { 8.0f, true }, { 9.0f, false }, { 10.0f, true }, { 10.5f, false } };
    const Case cases[] = {
        { twoBars, false, 10.2, 8.0 }, // within 0.4 s after a downbeat: on to the one before
        { twoBars, false, 10.5, 10.0 },
        { twoBars, false, 10.0, 8.0 }, // a downbeat is not before itself
        { twoBars, false, 5.0, 0.0 },  // no downbeat before: the start
        { twoBars, true, 9.0, 10.0 },
        { twoBars, true, 10.0, 0.0 }, // none after the last: round to the start
        { twoBars, true, 0.0, 8.0 },
        { {}, false, 5.0, 0.0 },
        { {}, true, 5.0, 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.forward ? "forward from " : "back from ") + juce::String (c.from) + " with "
                      + juce::String ((int) c.markers.size()) + " markers");
        engine.getAnalysis().getProcessor().markers = c.markers;
        engine.setPositionSeconds (c.from);

        if (c.forward)
            engine.cueForward();
        else
            engine.cueBack();

        EXPECT_NEAR (engine.getPositionSeconds(), c.to, 1.0 / deviceRate);
    }
}

TEST_F (AudioEngineTest, BeforeAnyFileNothingMovesOrPlays)
{
    engine.setPositionSeconds (3.0);
    engine.cueForward();
    engine.cueBack();
    engine.start();

    EXPECT_EQ (engine.getPositionSeconds(), 0.0);
    EXPECT_FALSE (engine.isPlaying());
    EXPECT_TRUE (engine.getBeatMarkers().empty());
    EXPECT_EQ (engine.getTempo(), 0.0f);
}

TEST_F (AudioEngineTest, LoudMetronomeTurnsTheFileDownUntilItIsQuietAgain)
{
    struct Case
    {
        float level;
        float fileGain;
    };

    // In this order: each case starts from the gain the one before left.
    const Case cases[] = {
        { 0.5f, 1.0f },
        { 0.51f, 1.0f - (0.51f - 0.1f) },
        { 1.0f, 1.0f - (1.0f - 0.1f) },
        { 0.2f, 1.0f }, // back at 0.5 or below, the file plays at full level again
        { 0.75f, 1.0f - (0.75f - 0.1f) },
        { 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        engine.setMetronomeVolume (c.level);
        EXPECT_EQ (engine.getMetronomeVolume(), c.level);
        EXPECT_EQ (engine.getFileGain(), c.fileGain) << "level " << c.level;
    }
}

TEST_F (AudioEngineTest, EightBeatBarsAreShownAsFour)
{
    for (const auto& [stored, shown] : std::vector<std::pair<int, int>> { { 8, 4 }, { 3, 3 }, { 6, 6 }, { 0, 0 } })
    {
        engine.getAnalysis().getProcessor().timeSignatureNumerator = stored;
        EXPECT_EQ (engine.getTimeSignatureNumerator(), shown) << stored;
    }
}

// Counts what the engine tells its listener.
struct CountingListener : public AudioEngine::Listener
{
    void playStateChanged() override { ++stateChanges; }
    void playPositionChanged() override { ++positionChanges; }

    int stateChanges = 0;
    int positionChanges = 0;
};

TEST_F (AudioEngineTest, PlaysInRealTimeWithAClickOnEveryBeatAndNonFiniteSamplesAsSilence)
{
    // A drum pattern over a level that never falls to 0: the level tells where the file's
    // audio starts in the output, and the file's own samples, as they should sound, are then
    // taken away to leave the metronome. The file is a damaged float file: every 1000th
    // sample is a NaN, and every quarter of a second holds 100 infinite samples. They must
    // reach the output as silence.
    const auto drums = testsupport::drumPattern (deviceRate, 6.0, 120.0);
    const auto signal = testaudio::makeSignal (2, 6 * (int) deviceRate, [&] (int, int i)
    {
        const int step = i / 11025;

        if (i % 1000 == 999)
            return std::numeric_limits<float>::quiet_NaN();
        if (i % 11025 >= 5000 && i % 11025 < 5100)
            return (step % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity();

        return 0.3f + 0.5f * drums[(size_t) i];
    });
    const auto file = scratch.file ("damaged drums.wav");
    const auto bytes = testaudio::makeWavBytes (signal, deviceRate, 32);
    ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
    auto decoded = testaudio::readAll (*testaudio::makeWavReader (bytes));
    auto* const decodedBegin = decoded.getWritePointer (0);
    auto* const decodedEnd = decodedBegin + decoded.getNumSamples();
    ASSERT_TRUE (std::any_of (decodedBegin, decodedEnd, [] (float s) { return std::isnan (s); }));
    ASSERT_TRUE (std::any_of (decodedBegin, decodedEnd, [] (float s) { return std::isinf (s); }));
    std::replace_if (decodedBegin, decodedEnd, [] (float s) { return ! std::isfinite (s); }, 0.0f);
    ASSERT_EQ (engine.loadAndAnalyseFile (file).outcome, AnalysisOutcome::analysed);

    const auto markers = engine.getBeatMarkers();
    ASSERT_FALSE (markers.empty());
    const double startSeconds = std::max (0.0, markers.front().time - 0.3);
    auto startSample = (juce::int64) (startSeconds * deviceRate);

    // The output's first sound is the file's first sample from there on that is not silent.
    while (decoded.getSample (0, (int) startSample) == 0.0f)
        ++startSample;

    auto* device = dynamic_cast<NullAudioIODevice*> (engine.getDeviceManager().getCurrentAudioDevice());
    ASSERT_NE (device, nullptr);
    std::mutex mutex;
    std::vector<float> output;
    device->setOutputTap ([&] (const float* const* channels, int, int numSamples)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        output.insert (output.end(), channels[0], channels[0] + numSamples);
    });

    CountingListener listener;
    engine.addListener (&listener);
    engine.setMetronomeVolume (0.5f);
    engine.setPositionSeconds (startSeconds);
    const double startMs = juce::Time::getMillisecondCounterHiRes();
    engine.start();

    // A busy machine may play late, so the test waits for a second of audio and for the
    // position reports that go with it, however long that takes.
    const bool playedASecond = componenttest::pumpUntil ([&]
    {
        return engine.getPositionSeconds() - startSeconds >= 1.0 && listener.positionChanges > 10;
    }, 60000);
    const double played = engine.getPositionSeconds() - startSeconds;
    const double elapsed = (juce::Time::getMillisecondCounterHiRes() - startMs) / 1000.0;
    engine.stop();
    device->setOutputTap (nullptr);
    EXPECT_TRUE (componenttest::pumpUntil ([&] { return listener.stateChanges == 2; }));
    engine.removeListener (&listener);

    ASSERT_TRUE (playedASecond) << "played " << played << " s, " << listener.positionChanges << " position reports";
    // Paced by the clock: never ahead of it by more than a block or two.
    EXPECT_LT (played, elapsed + 0.1);
    EXPECT_EQ (listener.stateChanges, 2);

    const std::lock_guard<std::mutex> lock (mutex);
    EXPECT_TRUE (std::all_of (output.begin(), output.end(), [] (float s) { return std::isfinite (s); }));
    const auto first = (size_t) (std::find_if (output.begin(), output.end(), [] (float s) { return s != 0.0f; }) - output.begin());
    ASSERT_LT (first, output.size());

    // Onsets of the metronome's clicks, in seconds of the file: a click's first sample is
    // faded to nothing, its second is not. The transport's position runs a few samples ahead
    // of what it has played, and the block after the stop fades out: the last two blocks are
    // left out.
    std::vector<double> clicks;
    const auto playedSamples = std::min<juce::int64> ((juce::int64) (played * deviceRate), (juce::int64) (output.size() - first))
                               - 2 * NullAudioIODevice::blockSize;

    for (juce::int64 i = 0; i < playedSamples; ++i)
    {
        const float metronome = output[first + (size_t) i] - decoded.getSample (0, (int) (startSample + i));

        if (std::abs (metronome) > 1.0e-4f)
        {
            clicks.push_back ((double) (startSample + i - 1) / deviceRate);
            i += MetronomeAudioSource::clickLength + 4;
        }
    }

    // The metronome clicks each beat at its own sample of the block being played. The
    // transport's position runs a few samples ahead of what it has played, so a click may
    // sound that much early.
    const double lag = 2.0 / deviceRate;
    const double lead = 8.0 / deviceRate;
    const double endSeconds = startSeconds + (double) playedSamples / deviceRate;
    std::vector<double> expected;

    for (const auto& marker : markers)
        if (marker.time >= startSeconds && marker.time + lag < endSeconds)
            expected.push_back (marker.time);

    ASSERT_FALSE (expected.empty());

    for (const double beat : expected)
    {
        const bool heard = std::any_of (clicks.begin(), clicks.end(),
                                        [&] (double click) { return click >= beat - lead && click <= beat + lag; });
        EXPECT_TRUE (heard) << "no click for the beat at " << beat << " s";
    }

    for (const double click : clicks)
    {
        const bool onABeat = std::any_of (markers.begin(), markers.end(),
                                          [&] (const BeatMarker& m) { return click >= m.time - lead && click <= m.time + lag; });
        EXPECT_TRUE (onABeat) << "a click at " << click << " s without a beat";
    }
}

TEST_F (AudioEngineTest, TogglingStopsAndRewindsOrStartsAgainFromTheStartAfterTheEnd)
{
    ASSERT_EQ (engine.loadAndAnalyseFile (writeClickTrack ("short.wav", 1.0)).outcome, AnalysisOutcome::analysed);

    engine.setPositionSeconds (0.5);
    engine.togglePlay();
    EXPECT_TRUE (engine.isPlaying());
    engine.togglePlay();
    EXPECT_FALSE (engine.isPlaying());
    EXPECT_EQ (engine.getPositionSeconds(), 0.0);

    engine.setPositionSeconds (0.9);
    engine.start();
    ASSERT_TRUE (componenttest::pumpUntil ([this] { return ! engine.isPlaying(); }, 60000))
        << "the file should have played to its end";
    EXPECT_GT (engine.getPositionSeconds(), 0.99);

    engine.togglePlay();
    EXPECT_TRUE (engine.isPlaying());
    EXPECT_LT (engine.getPositionSeconds(), 0.1);
    engine.stop();
}

TEST_F (AudioEngineTest, CancellingTheProgressWindowLoadsTheFileWithoutBeats)
{
    // A cancel ends the job wherever it is: while it reads, or once the whole file is read
    // and the network and the decoder run (for seconds, on ten minutes of audio).
    struct Case
    {
        const char* why;
        double pressAtProgress;
    };
    const Case cases[] = { { "as soon as the window shows", 0.0 }, { "once the whole file is read", 1.0 } };
    const auto longFile = writeFile ("long.wav", testaudio::makeClickTrack (1, 600.0, 11025.0, 90.0), 11025.0);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        ASSERT_EQ (engine.loadAndAnalyseFile (writeClickTrack ("first.wav", 8.0)).outcome, AnalysisOutcome::analysed);
        ASSERT_FALSE (engine.getBeatMarkers().empty());

        componenttest::CancelPresser presser (c.pressAtProgress);
        const auto result = engine.loadAndAnalyseFile (longFile);

        EXPECT_TRUE (presser.pressed);
        EXPECT_EQ (result.outcome, AnalysisOutcome::cancelled);
        EXPECT_TRUE (engine.getBeatMarkers().empty());
        EXPECT_EQ (engine.getTempo(), 0.0f);
        EXPECT_EQ (engine.getTimeSignatureNumerator(), 0);
        EXPECT_EQ (engine.getFileInfo().sampleRate, 11025.0);
        EXPECT_EQ (engine.getFileInfo().lengthInSamples, 600 * 11025);
        EXPECT_TRUE (problems.empty());

        // The file plays all the same, from the start.
        engine.start();
        EXPECT_TRUE (engine.isPlaying());
        engine.stop();
    }
}

struct FormatField
{
    size_t offset, numBytes; // in the fmt chunk's body
    juce::uint32 value;
};

juce::MemoryBlock withFormatFields (juce::MemoryBlock wav, std::initializer_list<FormatField> fields)
{
    for (const auto& field : fields)
        wav = testaudio::withField (wav, testaudio::chunkBody (wav, "fmt ") + field.offset, field.numBytes, field.value);

    return wav;
}

TEST_F (AudioEngineTest, FilesThatCannotBeAnalysedOrReadAreReportedAndShowNoEarlierResults)
{
    const auto good = writeClickTrack ("good.wav", 6.0);
    juce::MemoryBlock goodBytes;
    ASSERT_TRUE (good.loadFileAsData (goodBytes));
    const juce::String text = "Setlist: intro, verse, chorus.\n";

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        AnalysisOutcome outcome;
        const char* problemMentions; // nullptr: no problem reported
    };

    const Case cases[] = {
        { "low-rate.wav", testaudio::makeWavBytes (testaudio::makeClickTrack (1, 3.0, 8000.0, 120.0), 8000.0),
          AnalysisOutcome::analysisFailed, "11025" },
        { "empty.wav", testaudio::makeWavBytes (juce::AudioBuffer<float> (2, 0), 44100.0), AnalysisOutcome::analysisFailed, "no audio" },
        { "notes.wav", juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), AnalysisOutcome::unreadableFile, "could not be opened" },
        { "header-cut.wav", juce::MemoryBlock (goodBytes.getData(), 30), AnalysisOutcome::unreadableFile, "could not be opened" },
        // Cut in its audio, a file still opens: what is missing reads as silence.
        { "data-cut.wav", juce::MemoryBlock (goodBytes.getData(), goodBytes.getSize() / 2), AnalysisOutcome::analysed, nullptr },
        // Headers on which JUCE's reader trapped (a sample size of 100 bits, dividing the byte
        // rate 0x80000000 by the sample rate 0xFFFFFFFF), or that gave a rate no audio has.
        { "trap.wav", withFormatFields (goodBytes, { { 14, 2, 100 }, { 4, 4, 0xffffffff }, { 8, 4, 0x80000000 } }),
          AnalysisOutcome::unreadableFile, "could not be opened" },
        { "rate.wav", withFormatFields (goodBytes, { { 4, 4, 2147483647 } }), AnalysisOutcome::unreadableFile, "could not be opened" },
        // A WAV file in an encoding the application does not read (format tag 2, MS ADPCM):
        // the message names the container, so that converting the file is the evident remedy.
        { "adpcm.wav", withFormatFields (goodBytes, { { 0, 2, 2 } }), AnalysisOutcome::unreadableFile, "is a WAV file" },
        // A chunk after the audio claiming more than the file holds, on whose end JUCE's reader
        // looped for ever.
        { "list.wav", testaudio::withChunkAppended (goodBytes, "LIST", 100, testaudio::textOf ("adtl")), AnalysisOutcome::analysed, nullptr },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_EQ (engine.loadAndAnalyseFile (good).outcome, AnalysisOutcome::analysed);
        const auto before = engine.getBeatMarkers();
        const auto infoBefore = engine.getFileInfo();
        const auto tempoBefore = engine.getTempo();
        ASSERT_FALSE (before.empty());
        problems.clear();

        const auto file = scratch.file (c.name);
        ASSERT_TRUE (file.replaceWithData (c.bytes.getData(), c.bytes.getSize()));
        const auto result = engine.loadAndAnalyseFile (file);

        EXPECT_EQ (result.outcome, c.outcome);

        if (c.problemMentions == nullptr)
        {
            EXPECT_TRUE (problems.empty());
        }
        else
        {
            ASSERT_EQ (problems.size(), 1u);
            EXPECT_TRUE (problems[0].message.contains (c.name)) << problems[0].message;
            EXPECT_TRUE (problems[0].message.contains (c.problemMentions)) << problems[0].message;
        }

        if (c.outcome == AnalysisOutcome::unreadableFile)
        {
            // Nothing changed: the previous file is still loaded with its results.
            EXPECT_EQ (engine.getBeatMarkers().size(), before.size());
            EXPECT_EQ (engine.getTempo(), tempoBefore);
            EXPECT_EQ (engine.getFileInfo().lengthInSamples, infoBefore.lengthInSamples);
        }
        else if (c.outcome == AnalysisOutcome::analysisFailed)
        {
            EXPECT_TRUE (engine.getBeatMarkers().empty());
            EXPECT_EQ (engine.getTempo(), 0.0f);
            EXPECT_EQ (engine.getTimeSignatureNumerator(), 0);
            EXPECT_EQ (engine.getAnalysis().getProcessor().handle.analyser, nullptr);
        }

        // Whatever happened, a file is loaded and plays (an empty one ends as soon as it starts).
        if (engine.getFileInfo().lengthInSamples > 0)
        {
            engine.start();
            EXPECT_TRUE (engine.isPlaying());
            engine.stop();
        }
    }
}
} // namespace
