/*
 * Drives the main component the way a user would, through drops, the load button, the chooser, key
 * presses, the slider and clicks in the waveform. It checks the controls, layout, window title and
 * result labels against the engine state behind them. Tests find controls by component ID. Several
 * tests write analysis results straight into the engine's processor and then refresh the labels or
 * markers by hand. Load flows work through the message loop, so tests pump until the state they
 * expect appears.
 */
#include "ComponentTestSupport.h"
#include "MainComponent.h"
#include "SupportedAudioFiles.h"
#include "TestAudio.h"
#include "WindowTitle.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace
{
// One report passed to the engine's showProblem.
struct Problem
{
    juce::String title, message;
};

// The arguments of one chooser call.
struct BrowseRequest
{
    juce::String title;
    juce::File startLocation;
    juce::String pattern;
};

// A main component on the null output inside a plain parent that stands in for its window, so
// that the title it sets can be read. The file chooser, the browser and problem reports are
// replaced by recorders.
class MainComponentTest : public ::testing::Test
{
protected:
    MainComponentTest()
    {
        window.addAndMakeVisible (main);
        window.setSize (600, 300);
        // The parent is sized before the component is set to fill it, so the component starts laid
        // out at 600 × 300.
        main.setBounds (window.getLocalBounds());

        // Each chooser call is recorded and returns nextChosenFile, where an empty File stands for
        // a cancelled chooser.
        main.browseForFile = [this] (const juce::String& title, const juce::File& start, const juce::String& pattern)
        {
            browseRequests.push_back ({ title, start, pattern });
            return nextChosenFile;
        };
        // The address is stored without its parameters (toString (false)).
        main.openWebPage = [this] (const juce::URL& address) { openedAddresses.add (address.toString (false)); };
        main.getEngine().showProblem = [this] (const juce::String& title, const juce::String& message)
        {
            problems.push_back ({ title, message });
        };
    }

    // Looks the ID up among the component's children and casts the result. A missing ID or a wrong
    // type throws, which gtest reports as a failed test.
    template <typename ComponentType = juce::Component>
    ComponentType& child (const juce::String& id)
    {
        auto* found = dynamic_cast<ComponentType*> (main.findChildWithID (id));

        if (found == nullptr)
            throw std::runtime_error ("no child " + id.toStdString());

        return *found;
    }

    juce::String labelText (const juce::String& id) { return child<juce::Label> (id).getText(); }

    // Writes a 44.1 kHz stereo click track at 120 BPM. The write is only EXPECTed, so the file is
    // returned even when writing failed.
    juce::File writeClickTrack (const juce::String& name, double seconds = 4.0)
    {
        const auto file = scratch.file (name);
        EXPECT_TRUE (testaudio::writeWavFile (file, testaudio::makeClickTrack (2, seconds, 44100.0, 120.0), 44100.0));
        return file;
    }

    // A drop at (10, 10), the same call the drag-and-drop machinery makes.
    void drop (const juce::StringArray& paths) { main.filesDropped (paths, 10, 10); }

    tarvo::dsp::Tavrin& results() { return main.getEngine().getAnalysis().getProcessor(); }

    testaudio::ScratchDirectory scratch;
    juce::Component window;
    // Declared after window, so it is destroyed before the parent it is a child of.
    MainComponent main { AudioOutputChoice::nullDeviceOnly };
    std::vector<BrowseRequest> browseRequests;
    // Empty until a test sets it, which reads as a cancelled chooser.
    juce::File nextChosenFile;
    juce::StringArray openedAddresses;
    std::vector<Problem> problems;
};

// Before any file, only Load, the waveform and the labels are enabled, and the two result labels
// are hidden.
TEST_F (MainComponentTest, StartsWithOnlyLoadUsableAndTheResultsHidden)
{
    struct Case
    {
        const char* id;
        bool enabled, visible;
    };

    const Case cases[] = {
        { "loadButton", true, true },         { "playButton", false, true },
        { "focusCursorButton", false, true }, { "metronomeSlider", false, true },
        { "cueBackButton", false, true },     { "cueForwardButton", false, true },
        { "waveformView", true, true },       { "logoButton", true, true },
        { "pngLogo", true, true },            { "titleLabel", true, true },
        { "aboutLabel", true, true },         { "sdkLabel", true, true },
        { "metronomeVolumeLabel", true, true }, { "bpmLabel", true, false },
        { "timeSignatureLabel", true, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        EXPECT_EQ (child (c.id).isEnabled(), c.enabled);
        EXPECT_EQ (child (c.id).isVisible(), c.visible);
    }

    EXPECT_EQ (child<juce::Button> ("playButton").getButtonText(), "Play");
    EXPECT_EQ (child<juce::Button> ("loadButton").getButtonText(), "Load");
    EXPECT_EQ (child<juce::Button> ("focusCursorButton").getButtonText(), "Focus Cursor");
    EXPECT_EQ (child ("cueBackButton").getName(), "cueBack");
    EXPECT_EQ (child ("cueForwardButton").getName(), "cueFwd");
    EXPECT_EQ (child ("metronomeSlider").getName(), "Metronome");
    EXPECT_EQ (labelText ("titleLabel"), "Tavrin 4.2.2");
    EXPECT_EQ (labelText ("sdkLabel"), "SDK Demo");
    EXPECT_EQ (labelText ("metronomeVolumeLabel"), "Metronome Volume");
    EXPECT_EQ (child<juce::Button> ("logoButton").getTooltip(), "launch : https://example.org/beat-analyser");

    const auto& slider = child<juce::Slider> ("metronomeSlider");
    EXPECT_EQ (slider.getMinimum(), 0.0);
    EXPECT_EQ (slider.getMaximum(), 1.0);
    EXPECT_EQ (slider.getInterval(), 0.01);
    EXPECT_EQ (slider.getValue(), 0.0);
    // The slider starts at 0, and the engine's metronome volume matches it.
    EXPECT_EQ (main.getEngine().getMetronomeVolume(), 0.0f);
}

TEST_F (MainComponentTest, TheLogoButtonOpensTheProjectPageThroughTheReplaceableOpener)
{
    child<juce::Button> ("logoButton").triggerClick();
    // The click's action is delivered as a posted message, so posted messages are delivered before
    // the recorder is read.
    componenttest::deliverPostedMessages();

    EXPECT_EQ (openedAddresses, juce::StringArray { "https://example.org/beat-analyser" });
}

TEST_F (MainComponentTest, LaysOutTheControlsAtTheMinimumAndALargerSize)
{
    // The title label is as wide as its text in DejaVu Sans at 24 points, which the look pins.
    constexpr int titleWidth = 121;

    // The waveform's height is the window's height minus 155 (300 → 145, 500 → 345). The control
    // row ends 20 pixels above the bottom (255 + 25 = 280, 455 + 25 = 480).
    struct Case
    {
        int width, height;
        std::vector<std::pair<const char*, juce::Rectangle<int>>> expected;
    };

    // At 600 pixels the controls row's fixed widths (605) exceed the 580 inside the margins: the
    // flexible gap stays empty and the twelve other items give up 25/12 pixels each.
    const Case cases[] = {
        { 600, 300, {
            { "titleLabel", { 75, 10, titleWidth, 35 } },
            { "aboutLabel", { 75, 45, 250, 35 } },
            { "sdkLabel", { 75 + titleWidth + 2, -8, 600, 70 } },
            { "bpmLabel", { 397, 20, 100, 20 } },
            { "timeSignatureLabel", { 397, 50, 150, 20 } },
            { "waveformView", { 10, 90, 580, 145 } },
            { "loadButton", { 10, 255, 77, 25 } },
            { "playButton", { 105, 255, 78, 25 } },
            { "focusCursorButton", { 201, 255, 78, 25 } },
            { "cueBackButton", { 302, 255, 28, 25 } },
            { "cueForwardButton", { 353, 255, 28, 25 } },
            { "metronomeVolumeLabel", { 394, 245, 98, 25 } },
            { "metronomeSlider", { 394, 267, 98, 13 } },
            { "logoButton", { 492, 250, 98, 30 } },
        } },
        { 1000, 500, {
            { "titleLabel", { 75, 10, titleWidth, 35 } },
            { "aboutLabel", { 75, 45, 250, 35 } },
            { "sdkLabel", { 75 + titleWidth + 2, -8, 1000, 70 } },
            { "bpmLabel", { 663, 20, 100, 20 } },
            { "timeSignatureLabel", { 663, 50, 150, 20 } },
            { "waveformView", { 10, 90, 980, 345 } },
            { "loadButton", { 10, 455, 80, 25 } },
            { "playButton", { 110, 455, 80, 25 } },
            { "focusCursorButton", { 210, 455, 80, 25 } },
            { "cueBackButton", { 315, 455, 30, 25 } },
            { "cueForwardButton", { 370, 455, 30, 25 } },
            { "metronomeVolumeLabel", { 415, 445, 100, 25 } },
            { "metronomeSlider", { 415, 467, 100, 13 } },
            { "logoButton", { 890, 450, 100, 30 } },
        } },
    };

    for (const auto& c : cases)
    {
        // Only the component is resized; the parent keeps its 600 × 300.
        main.setSize (c.width, c.height);

        for (const auto& [id, bounds] : c.expected)
        {
            SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height) + ": " + id);
            EXPECT_EQ (child (id).getBounds(), bounds);
        }

        // The logo is drawn into its place in the row grown by 5 pixels on every side but the
        // bottom, which stays.
        EXPECT_EQ (child<juce::DrawableImage> ("pngLogo").getBoundingBox(),
                   juce::Parallelogram<float> (juce::Rectangle<float> (5.0f, 5.0f, 65.0f, 70.0f)));
    }
}

TEST_F (MainComponentTest, ResultLabelsShowTheTempoAndTheBarLengthOverFour)
{
    struct Case
    {
        float tempo;
        int storedNumerator;
        const char* bpmText;
        const char* timeSignatureText;
    };

    // 119.99999 prints as 120 at six significant digits. A stored numerator of 8 shows as 4, and 0
    // stays 0.
    const Case cases[] = {
        { 120.0f, 4, "bpm: 120", "time signature: 4 / 4" },
        { 119.99999f, 3, "bpm: 120", "time signature: 3 / 4" }, // six significant digits
        { 127.5f, 6, "bpm: 127.5", "time signature: 6 / 4" },
        { 0.0f, 8, "bpm: 0", "time signature: 4 / 4" }, // eight-beat bars read as four
        { 0.0f, 0, "bpm: 0", "time signature: 0 / 4" }, // nothing analysed
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.bpmText);
        results().tempo = c.tempo;
        results().timeSignatureNumerator = c.storedNumerator;
        // The labels change only when updateResultLabels runs after the results are written, and
        // that call also makes them visible.
        main.updateResultLabels();

        EXPECT_EQ (labelText ("bpmLabel"), c.bpmText);
        EXPECT_EQ (labelText ("timeSignatureLabel"), c.timeSignatureText);
        EXPECT_TRUE (child ("bpmLabel").isVisible());
        EXPECT_TRUE (child ("timeSignatureLabel").isVisible());
    }
}

TEST_F (MainComponentTest, AFileWithoutBeatsSaysSoAndDrawsNoGrid)
{
#if ! TRV_TRAINED_MODEL
    // Without the trained model the analysis cannot be expected to find beats in the click track,
    // so the test is skipped.
    GTEST_SKIP() << "the placeholder network hears nothing in particular";
#endif
    const auto silent = scratch.file ("silence.wav");
    juce::AudioBuffer<float> silence (2, 10 * 44100);
    silence.clear();
    ASSERT_TRUE (testaudio::writeWavFile (silent, silence, 44100.0));

    // A click track goes first, so the silent file is seen to clear an existing grid.
    drop ({ writeClickTrack ("clicks.wav").getFullPathName() });
    ASSERT_GT (main.getWaveformView().getDrawnZone().getNumMarkers(), 0);

    drop ({ silent.getFullPathName() });
    EXPECT_EQ (main.getWaveformView().getDrawnZone().getNumMarkers(), 0);
    EXPECT_EQ (labelText ("bpmLabel"), "bpm: 0");
    EXPECT_EQ (labelText ("timeSignatureLabel"), MainComponent::noBeatsText);
    EXPECT_TRUE (child ("playButton").isEnabled()) << "the file plays all the same";
    EXPECT_TRUE (problems.empty()) << "no beats is a result, not a failure";

    // A later file with beats brings back the normal time signature text.
    drop ({ writeClickTrack ("more clicks.wav").getFullPathName() });
    EXPECT_TRUE (labelText ("timeSignatureLabel").startsWith ("time signature: "));
}

TEST_F (MainComponentTest, ACancelledAnalysisSaysSoInsteadOfATimeSignatureAndDrawsNoGrid)
{
    // Ten minutes of audio: the cancel always arrives while the job is still reading.
    const auto longFile = scratch.file ("long.wav");
    ASSERT_TRUE (testaudio::writeWavFile (longFile, testaudio::makeClickTrack (1, 600.0, 11025.0, 90.0), 11025.0));

    drop ({ writeClickTrack ("clicks.wav").getFullPathName() });
    ASSERT_GT (main.getWaveformView().getDrawnZone().getNumMarkers(), 0);

    // The presser presses cancel on the analysis window; its pressed flag is checked right after
    // the drop.
    componenttest::CancelPresser presser;
    drop ({ longFile.getFullPathName() });

    ASSERT_TRUE (presser.pressed);
    EXPECT_EQ (main.getWaveformView().getDrawnZone().getNumMarkers(), 0);
    EXPECT_EQ (labelText ("bpmLabel"), "bpm: 0");
    EXPECT_EQ (labelText ("timeSignatureLabel"), MainComponent::analysisCancelledText);
    // The title names the new file even though its analysis was cancelled.
    EXPECT_EQ (window.getName(), "Tavrin 4.2.2 - long.wav");
    EXPECT_TRUE (child ("playButton").isEnabled()) << "the file plays all the same";
    EXPECT_TRUE (problems.empty()) << "a cancel is the user's choice, not a failure";

    drop ({ writeClickTrack ("more clicks.wav").getFullPathName() });
    EXPECT_TRUE (labelText ("timeSignatureLabel").startsWith ("time signature: "));
}

TEST_F (MainComponentTest, AFailedAnalysisSaysSoInsteadOfATimeSignatureAndDrawsNoGrid)
{
    // The analysis needs at least 11025 Hz; the file still plays.
    const auto lowRate = scratch.file ("low rate.wav");
    // 8000 Hz is below the analysis's 11025 Hz minimum, so the file loads for playback while the
    // analysis fails.
    ASSERT_TRUE (testaudio::writeWavFile (lowRate, testaudio::makeClickTrack (1, 4.0, 8000.0, 120.0), 8000.0));

    drop ({ writeClickTrack ("clicks.wav").getFullPathName() });
    ASSERT_GT (main.getWaveformView().getDrawnZone().getNumMarkers(), 0);
    drop ({ lowRate.getFullPathName() });

    // The failure is reported exactly once, under its own title.
    ASSERT_EQ (problems.size(), 1u);
    EXPECT_EQ (problems[0].title, "Cannot analyse the file");
    EXPECT_EQ (main.getWaveformView().getDrawnZone().getNumMarkers(), 0);
    EXPECT_EQ (labelText ("bpmLabel"), "bpm: 0");
    EXPECT_EQ (labelText ("timeSignatureLabel"), MainComponent::analysisFailedText);
    EXPECT_TRUE (child ("playButton").isEnabled()) << "the file plays all the same";
}

TEST_F (MainComponentTest, MarkersShadeBarsAlternatelyAndDrawDownbeatsInOrange)
{
    drop ({ writeClickTrack ("clicks.wav").getFullPathName() });

    // The results are overwritten after the load, and the markers are rebuilt from them.
    results().markers = { { 0.5f, false }, { 1.0f, true }, { 1.5f, false }, { 2.0f, true }, { 2.5f, false } };
    main.getWaveformView().clearMarkers();
    main.addBeatMarkers();

    const juce::Colour brighter { 0x805eafff }, darker { 0x801566b6 }, orange { 0xffffa500 }, black { 0xff000000 };
    const struct
    {
        juce::Colour region, line;
    } expected[] = { { darker, black }, { brighter, orange }, { brighter, black }, { darker, orange }, { darker, black } };

    auto& zone = main.getWaveformView().getDrawnZone();
    ASSERT_EQ (zone.getNumMarkers(), 5);
    EXPECT_EQ (zone.getBarCount(), 2);

    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (zone.getMarkerComponents (i).region->getFill().colour, expected[i].region);
        EXPECT_EQ (zone.getMarkerComponents (i).line->getFill().colour, expected[i].line);
        EXPECT_EQ (zone.getMarkerComponents (i).isBar, i == 1 || i == 3);
    }
}

TEST_F (MainComponentTest, ADroppedFileIsAnalysedShownAndNamedInTheTitle)
{
    const auto first = writeClickTrack ("first.wav");
    const auto second = writeClickTrack ("second.wav", 2.0);
    const auto third = writeClickTrack ("third.wav");

    // Only the first path decides: a supported file first is accepted, a text file first is
    // refused, and an empty list is refused.
    EXPECT_TRUE (main.isInterestedInFileDrag ({ first.getFullPathName(), "/tmp/notes.txt" }));
    EXPECT_FALSE (main.isInterestedInFileDrag ({ "/tmp/notes.txt", first.getFullPathName() }));
    EXPECT_FALSE (main.isInterestedInFileDrag ({}));

    // Only the first of several dropped files is loaded.
    drop ({ second.getFullPathName(), first.getFullPathName(), third.getFullPathName() });

    EXPECT_EQ (window.getName(), "Tavrin 4.2.2 - second.wav");
    // second.wav is the only 2 s file, 88200 samples at 44.1 kHz, so the length shows it was the
    // one loaded.
    EXPECT_EQ (main.getEngine().getFileInfo().lengthInSamples, 2 * 44100);
    EXPECT_EQ (main.getWaveformView().getNumSamples(), (juce::uint64) 2 * 44100);
    EXPECT_EQ (main.getWaveformView().getDrawnZone().getNumMarkers(), (int) main.getEngine().getBeatMarkers().size());
    EXPECT_TRUE (labelText ("bpmLabel").startsWith ("bpm: "));
    EXPECT_TRUE (labelText ("timeSignatureLabel").startsWith ("time signature: "));

    for (const auto* id : { "playButton", "metronomeSlider", "focusCursorButton" })
        EXPECT_TRUE (child (id).isEnabled()) << id;

    // The cue buttons stay disabled until playback starts.
    for (const auto* id : { "cueBackButton", "cueForwardButton" })
        EXPECT_FALSE (child (id).isEnabled()) << id;

    // A drop leaves the chooser where it was.
    EXPECT_EQ (main.getLastChosenFile(), juce::File());

    // A file of another kind is ignored, even when dropped.
    drop ({ scratch.file ("notes.txt").getFullPathName() });
    // The title still names second.wav, and no problem is reported for the refused file.
    EXPECT_EQ (window.getName(), "Tavrin 4.2.2 - second.wav");
    EXPECT_TRUE (problems.empty());
}

// The engine and the analysis opened a file by its extension and the waveform view by its
// content: a WAV file named ".mp3" played and was analysed as the noise that libmpg123 made
// of its samples, under the WAV's waveform.
TEST_F (MainComponentTest, AFileIsPlayedAnalysedAndDrawnAsWhatItsContentIs)
{
    const auto named = scratch.file ("clicks.mp3");
    ASSERT_TRUE (writeClickTrack ("clicks.wav", 2.0).copyFileTo (named));

    drop ({ named.getFullPathName() });

    EXPECT_TRUE (problems.empty());
    EXPECT_EQ (window.getName(), "Tavrin 4.2.2 - clicks.mp3");
    // The analysis sees the content's 2 s at 44.1 kHz despite the name.
    EXPECT_EQ (results().lengthInSamples, 2 * 44100);
    EXPECT_EQ (results().sampleRate, 44100.0);
    EXPECT_EQ (main.getWaveformView().getDrawnZone().getThumbnail().getTotalLength(), 2.0);
    // Playback starts, which shows the engine opened the file as well.
    main.getEngine().start();
    EXPECT_TRUE (main.getEngine().isPlaying());
}

TEST_F (MainComponentTest, LoadAsksForAnAudioFileWhereTheLastChosenOneWas)
{
    const auto chosen = writeClickTrack ("chosen.wav");
    nextChosenFile = chosen;
    child<juce::Button> ("loadButton").triggerClick();
    // The click's work runs through the message loop, so the test pumps until the chooser has been
    // called and the choice recorded.
    componenttest::pumpUntil ([this] { return ! browseRequests.empty() && main.getLastChosenFile() == nextChosenFile; });

    ASSERT_EQ (browseRequests.size(), 1u);
    EXPECT_EQ (browseRequests[0].title, "Please select an audio file...");
    // The first chooser starts from an empty File, because nothing has been chosen yet.
    EXPECT_EQ (browseRequests[0].startLocation, juce::File());
    EXPECT_EQ (browseRequests[0].pattern, "*.wav;*.aiff;*.aif;*.mp3;*.wma");
    EXPECT_EQ (window.getName(), "Tavrin 4.2.2 - chosen.wav");
    EXPECT_EQ (main.getLastChosenFile(), chosen);

    nextChosenFile = writeClickTrack ("next.wav");
    main.chooseAndLoadFile();
    ASSERT_EQ (browseRequests.size(), 2u);
    // The second chooser starts at the file chosen the first time.
    EXPECT_EQ (browseRequests[1].startLocation, chosen);
}

TEST_F (MainComponentTest, CancellingTheChooserKeepsTheLoadedFileWithItsMarkersAndTitle)
{
    drop ({ writeClickTrack ("kept.wav").getFullPathName() });
    results().markers = { { 0.5f, true }, { 1.0f, false } };
    main.getWaveformView().clearMarkers();
    main.addBeatMarkers();
    main.getEngine().start();
    componenttest::pumpUntil ([this] { return main.getEngine().isPlaying(); });

    // A cancel stops playback and goes back to 0 s, but the file, its markers, the title and the
    // Play button stay.
    nextChosenFile = juce::File(); // the user cancels
    child<juce::Button> ("loadButton").triggerClick();
    componenttest::pumpUntil ([this] { return ! browseRequests.empty() && ! main.getEngine().isPlaying(); });

    EXPECT_FALSE (main.getEngine().isPlaying());
    EXPECT_EQ (main.getEngine().getPositionSeconds(), 0.0);
    EXPECT_EQ (window.getName(), "Tavrin 4.2.2 - kept.wav");
    EXPECT_EQ (main.getWaveformView().getNumSamples(), (juce::uint64) 4 * 44100);
    EXPECT_EQ (main.getWaveformView().getDrawnZone().getNumMarkers(), 2);
    EXPECT_TRUE (child ("playButton").isEnabled());
    // Nothing was chosen, so the last chosen file stays empty.
    EXPECT_EQ (main.getLastChosenFile(), juce::File());

    // The kept file still plays.
    main.getEngine().start();
    EXPECT_TRUE (componenttest::pumpUntil ([this] { return main.getEngine().isPlaying(); }));
}

TEST_F (MainComponentTest, IsLoadingAFileWhileTheChooserIsOpenAndWhileTheFileIsAnalysed)
{
    // Polls while the "Analyse" window's loop runs.
    struct AnalysisWatcher : private juce::Timer
    {
        // Polls every 2 ms. While a modal component is up, which is when the analysis window's
        // loop runs, it records whether the component reports a load in progress.
        explicit AnalysisWatcher (MainComponent& mainToWatch) : watched (mainToWatch) { startTimer (2); }
        ~AnalysisWatcher() override { stopTimer(); }

        void timerCallback() override
        {
            if (juce::Component::getCurrentlyModalComponent() != nullptr)
                sawLoadingWhileAnalysing = sawLoadingWhileAnalysing || watched.isLoadingFile();
        }

        MainComponent& watched;
        bool sawLoadingWhileAnalysing = false;
    };

    EXPECT_FALSE (main.isLoadingFile());

    const auto file = writeClickTrack ("chosen.wav", 2.0);
    bool loadingWhileChoosing = false;
    main.browseForFile = [&] (const juce::String&, const juce::File&, const juce::String&)
    {
        // Records the loading state while the chooser is open.
        loadingWhileChoosing = main.isLoadingFile();
        return file;
    };
    AnalysisWatcher watcher (main);
    main.chooseAndLoadFile();

    EXPECT_TRUE (loadingWhileChoosing);
    EXPECT_TRUE (watcher.sawLoadingWhileAnalysing);
    // The loading flag is cleared again once the load completes.
    EXPECT_FALSE (main.isLoadingFile());
    EXPECT_EQ (window.getName(), "Tavrin 4.2.2 - chosen.wav");

    // A chooser that returns an empty File is a cancel, and it must also clear the loading flag.
    main.browseForFile = [] (const juce::String&, const juce::File&, const juce::String&) { return juce::File(); };
    main.chooseAndLoadFile();
    EXPECT_FALSE (main.isLoadingFile()) << "after a cancelled chooser";
}

TEST (MainComponentAfterQuit, LoadsNoFileOnceTheApplicationWasToldToQuit)
{
    // The quit cannot be taken back, so it is sent in a child process. Unguarded, the load
    // would wait for ever for the "Analyse" window, whose loop returns at once after a quit;
    // the watchdog turns that into exit code 2.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // The child exits with 0 only if the chooser was never called and neither the view nor the
    // engine holds samples; any other outcome exits with 1.
    EXPECT_EXIT (
        {
            std::thread ([] {
                // Watchdog: if the child is still alive after 60 s, _Exit ends it with code 2
                // without running destructors.
                std::this_thread::sleep_for (std::chrono::seconds (60));
                std::_Exit (2);
            }).detach();

            testaudio::ScratchDirectory scratch;
            const auto file = scratch.file ("late.wav");
            testaudio::writeWavFile (file, testaudio::makeClickTrack (1, 2.0, 44100.0, 120.0), 44100.0);

            MainComponent main { AudioOutputChoice::nullDeviceOnly };
            int browseCalls = 0;
            main.browseForFile = [&] (const juce::String&, const juce::File&, const juce::String&)
            {
                ++browseCalls;
                return file;
            };

            juce::MessageManager::getInstance()->stopDispatchLoop();
            main.filesDropped ({ file.getFullPathName() }, 0, 0);
            main.chooseAndLoadFile();

            const bool nothingLoaded = browseCalls == 0 && main.getWaveformView().getNumSamples() == 0
                                       && main.getEngine().getFileInfo().lengthInSamples == 0;
            std::_Exit (nothingLoaded ? 0 : 1);
        },
        testing::ExitedWithCode (0), "");
}

TEST_F (MainComponentTest, AFileThatCannotBeOpenedIsReportedAndChangesNothing)
{
    drop ({ writeClickTrack ("good.wav").getFullPathName() });
    const auto markersBefore = main.getWaveformView().getDrawnZone().getNumMarkers();

    const auto broken = scratch.file ("broken.wav");
    ASSERT_TRUE (broken.replaceWithText ("not audio at all"));
    drop ({ broken.getFullPathName() });

    // The unreadable file is reported once. The view, the markers and the engine keep good.wav's 4
    // s.
    ASSERT_EQ (problems.size(), 1u);
    EXPECT_EQ (problems[0].title, "Cannot open the file");
    EXPECT_EQ (window.getName(), "Tavrin 4.2.2 - good.wav");
    EXPECT_EQ (main.getWaveformView().getNumSamples(), (juce::uint64) 4 * 44100);
    EXPECT_EQ (main.getWaveformView().getDrawnZone().getNumMarkers(), markersBefore);
    EXPECT_EQ (main.getEngine().getFileInfo().lengthInSamples, 4 * 44100);
}

TEST_F (MainComponentTest, ATypedPathOfATypeThatIsNotOfferedIsRefusedLikeADrop)
{
    drop ({ writeClickTrack ("good.wav").getFullPathName() });

    // Readable audio under names of other types: the chooser lists none of them and a drop
    // refuses them, so a path typed into the chooser is refused too.
    for (const auto* name : { "typed.flac", "typed.bwf", "typed.ogg" })
    {
        SCOPED_TRACE (name);
        problems.clear();
        nextChosenFile = writeClickTrack (name);
        EXPECT_FALSE (main.isInterestedInFileDrag ({ nextChosenFile.getFullPathName() }));

        // The stubbed chooser hands back the typed path, which is refused just as a drop of it is.
        main.chooseAndLoadFile();

        ASSERT_EQ (problems.size(), 1u);
        EXPECT_EQ (problems[0].title, "Cannot open the file");
        EXPECT_EQ (window.getName(), "Tavrin 4.2.2 - good.wav");
    }
}

TEST_F (MainComponentTest, PlayStateSwitchesTheButtonTextTheCueButtonsAndTheCursor)
{
    drop ({ writeClickTrack ("play.wav").getFullPathName() });
    auto& zone = main.getWaveformView().getDrawnZone();

    // Playback starts through the message loop, so the test pumps until the engine plays.
    child<juce::Button> ("playButton").triggerClick();
    ASSERT_TRUE (componenttest::pumpUntil ([this] { return main.getEngine().isPlaying(); }));
    componenttest::deliverPostedMessages(); // the transport's change message

    // While playing, the button reads Stop, both cue buttons are enabled and the cursor is shown.
    EXPECT_EQ (child<juce::Button> ("playButton").getButtonText(), "Stop");
    EXPECT_TRUE (child ("cueBackButton").isEnabled());
    EXPECT_TRUE (child ("cueForwardButton").isEnabled());
    EXPECT_TRUE (zone.isCursorShown());

    // The position reports move the cursor.
    ASSERT_TRUE (componenttest::pumpUntil ([&zone] { return zone.getCursorX() > 0; }));

    main.getEngine().stop();
    // Stopping hides the cursor and puts back the Play text with the cue buttons disabled.
    ASSERT_TRUE (componenttest::pumpUntil ([&zone] { return ! zone.isCursorShown(); }));

    EXPECT_EQ (child<juce::Button> ("playButton").getButtonText(), "Play");
    EXPECT_FALSE (child ("cueBackButton").isEnabled());
    EXPECT_FALSE (child ("cueForwardButton").isEnabled());
}

TEST_F (MainComponentTest, TheSliderSetsTheMetronomeLevelAndAClickInTheWaveformSeeks)
{
    drop ({ writeClickTrack ("seek.wav").getFullPathName() });

    child<juce::Slider> ("metronomeSlider").setValue (0.8, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (main.getEngine().getMetronomeVolume(), 0.8f);
    // At slider 0.8, the file gain drops to 0.3.
    EXPECT_NEAR (main.getEngine().getFileGain(), 0.3f, 1.0e-6f);

    auto& zone = main.getWaveformView().getDrawnZone();
    // A click at a quarter of the width lands near 1 s of the 4 s file, and the engine seeks there
    // to within one sample.
    zone.mouseDown (componenttest::makeMouseEvent (zone, { (float) zone.getWidth() / 4.0f, 10.0f }));

    EXPECT_NEAR (zone.getClickedPosition(), 1.0, 0.05); // a quarter of the 4 s file
    EXPECT_NEAR (main.getEngine().getPositionSeconds(), zone.getClickedPosition(), 1.0 / 44100.0);
}

TEST_F (MainComponentTest, SpaceAloneTogglesPlaybackAndWithAModifierIsPassedOn)
{
    const juce::KeyPress space (juce::KeyPress::spaceKey);

    // Before any file the engine has nothing to play, but the key is still taken.
    EXPECT_TRUE (main.keyPressed (space));
    EXPECT_FALSE (main.getEngine().isPlaying());

    drop ({ writeClickTrack ("keys.wav").getFullPathName() });

    struct Case
    {
        juce::KeyPress key;
        bool handled;
        const char* why;
    };

    const Case cases[] = {
        { { juce::KeyPress::spaceKey, juce::ModifierKeys::shiftModifier, 0 }, false, "shift" },
        { { juce::KeyPress::spaceKey, juce::ModifierKeys::ctrlModifier, 0 }, false, "ctrl" },
        { { juce::KeyPress::spaceKey, juce::ModifierKeys::altModifier, 0 }, false, "alt" },
        { { 'p', {}, 'p' }, false, "another key" },
        { space, true, "space starts" },
        { space, true, "space stops" },
    };

    // The expected play state, which each handled space flips. Space with a modifier, or another
    // key, is passed on and leaves playback as it was.
    bool playing = false;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        EXPECT_EQ (main.keyPressed (c.key), c.handled);

        if (c.handled)
            playing = ! playing;

        EXPECT_EQ (main.getEngine().isPlaying(), playing);
    }
}

TEST (SupportedAudioFiles, AcceptsTheFiveExtensionsInAnyCaseAndNothingElse)
{
    struct Case
    {
        const char* path;
        bool accepted;
    };

    const Case cases[] = {
        { "/music/song.wav", true },
        { "/music/song.WAV", true },
        { "/music/a.Aif", true },
        { "/music/b.aiff", true },
        { "/music/x.tar.mp3", true },
        { "/music/y.WMA", true },
        { "/music/song.wave", false },  // whole extension only
        { "/music/song.flac", false },  // readable, but not offered
        { "/music/noextension", false },
        { "/music/folder.wav/readme", false }, // the dot belongs to the folder
        { "/music/bare.", false },
    };

    // Only the final extension is matched, in any case, and only on the file name, so a dot in a
    // folder name does not count.
    for (const auto& c : cases)
        EXPECT_EQ (isSupportedAudioFile (juce::File (c.path)), c.accepted) << c.path;

    EXPECT_EQ (makeChooserPattern(), "*.wav;*.aiff;*.aif;*.mp3;*.wma");
}

TEST (WindowTitle, NamesTheLibraryVersionWithoutItsBuildAndTheFileWithoutItsFolders)
{
    // The version is cut at its first '+', so "5.0+a+b" gives 5.0. Without an argument the default
    // version is used, and with a file only its name follows the dash.
    EXPECT_EQ (makeTitleText ("4.2.2+77a43fc"), "Tavrin 4.2.2");
    EXPECT_EQ (makeTitleText ("4.2.2"), "Tavrin 4.2.2");
    EXPECT_EQ (makeTitleText ("5.0+a+b"), "Tavrin 5.0");
    EXPECT_EQ (makeTitleText(), "Tavrin 4.2.2");
    EXPECT_EQ (makeTitleText (juce::File ("/home/user/music/My Song.mp3")), "Tavrin 4.2.2 - My Song.mp3");
}
} // namespace
