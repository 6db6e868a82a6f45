// The real main window on a display of its own (Xvfb): a generated click track is dropped on
// it, analysed behind the "Analyse" window, shown and played with the space key. Screenshots of
// each run go to the build tree (TRV_SCREENSHOT_DIR).
//
// The display is not shared because the keyboard focus is: a window that another test program
// opens on the same display would take the focus that these tests check.
//
// With the untrained placeholder network the analysed beats are arbitrary, so the figures
// themselves are checked only when the build embeds the trained model (TRV_TRAINED_MODEL).
#include "ComponentTestSupport.h"
#include "MainAppWindow.h"
#include "QuenvoDemoApplication.h"
#include "TestAudio.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>

namespace
{
// Calls back once with the first modal component that appears while the message loop runs,
// such as the "Analyse" window inside a load.
class ModalWatcher : private juce::Timer
{
public:
    explicit ModalWatcher (std::function<void (juce::Component&)> onModal)
        : callback (std::move (onModal))
    {
        startTimer (5);
    }

    ~ModalWatcher() override { stopTimer(); }

private:
    void timerCallback() override
    {
        if (auto* modal = juce::Component::getCurrentlyModalComponent())
        {
            stopTimer();
            callback (*modal);
        }
    }

    std::function<void (juce::Component&)> callback;
};

juce::File screenshotFile (const juce::String& name)
{
    const juce::File folder (TRV_SCREENSHOT_DIR);
    folder.createDirectory();
    return folder.getChildFile (name);
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream stream (file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream (image, stream);
}

// The application object stands by so that the window's close button reaches
// QuenvoDemoApplication::systemRequestedQuit, as in the program; the tests never let it quit,
// which would end the message loop that every later test needs.
class MainWindowTest : public ::testing::Test
{
protected:
    MainWindowTest()
    {
        window->getMainComponent().getEngine().showProblem = [this] (const juce::String& title, const juce::String&)
        {
            problems.add (title);
        };
    }

    MainComponent& main() { return window->getMainComponent(); }

    juce::Component& child (const juce::String& id)
    {
        auto* found = main().findChildWithID (id);
        EXPECT_NE (found, nullptr) << id;
        return found != nullptr ? *found : main();
    }

    bool contentHasFocus() { return juce::Component::getCurrentlyFocusedComponent() == &main(); }

    QuenvoDemoApplication application;
    std::unique_ptr<MainAppWindow> window = std::make_unique<MainAppWindow> (AudioOutputChoice::nullDeviceOnly);
    juce::StringArray problems;
};

TEST_F (MainWindowTest, OpensCentredAtItsMinimumSizeWithTheLibraryInItsTitleAndTheFocusOnItsContent)
{
    const auto userArea = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;

    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (window->getName(), "Tavrin 4.2.2");
    EXPECT_EQ (window->getBounds(), juce::Rectangle<int> (userArea.getX() + userArea.getWidth() / 2 - 300,
                                                          userArea.getY() + userArea.getHeight() / 2 - 150, 600, 300));
    EXPECT_EQ (main().getBounds(), juce::Rectangle<int> (0, 0, 600, 300));
    EXPECT_EQ (window->getBackgroundColour(), juce::Colour (0xffd3d3d3));
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_TRUE (window->isResizable());

    auto* limits = window->getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_EQ (limits->getMinimumWidth(), 600);
    EXPECT_EQ (limits->getMinimumHeight(), 300);
    EXPECT_EQ (limits->getMaximumWidth(), userArea.getWidth());
    EXPECT_EQ (limits->getMaximumHeight(), userArea.getHeight());

    EXPECT_TRUE (componenttest::pumpUntil ([this] { return contentHasFocus(); }))
        << "focused: " << (juce::Component::getCurrentlyFocusedComponent() != nullptr
                               ? juce::Component::getCurrentlyFocusedComponent()->getComponentID() : juce::String ("nothing"));
}

TEST_F (MainWindowTest, TheCloseButtonIsIgnoredWhileTheFileChooserIsOpen)
{
    // The platform's chooser runs its own loop without a modal component; a quit posted
    // meanwhile would leave the "Analyse" window of the chosen file waiting for ever.
    testaudio::ScratchDirectory scratch;
    const auto track = scratch.file ("chosen.wav");
    ASSERT_TRUE (testaudio::writeWavFile (track, testaudio::makeClickTrack (2, 2.0, 44100.0, 120.0), 44100.0));

    bool closeRequestIgnored = false;
    main().browseForFile = [&] (const juce::String&, const juce::File&, const juce::String&)
    {
        window->getPeer()->handleUserClosingWindow();
        closeRequestIgnored = ! juce::MessageManager::getInstance()->hasStopMessageBeenSent();
        return track;
    };
    main().chooseAndLoadFile();

    EXPECT_TRUE (closeRequestIgnored);
    ASSERT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    EXPECT_EQ (window->getName(), "Tavrin 4.2.2 - chosen.wav");
    EXPECT_FALSE (main().isLoadingFile());
}

struct TrackFormat
{
    const char* extension;
    const char* codec; // nullptr: written by the framework's WAV writer
};

void PrintTo (const TrackFormat& format, std::ostream* stream)
{
    *stream << format.extension;
}

class MainWindowEndToEndTest : public MainWindowTest,
                               public ::testing::WithParamInterface<TrackFormat>
{
protected:
    // Twelve seconds at 120 bpm in 4/4, every downbeat louder than the other beats.
    juce::File makeTrack()
    {
        const auto wav = scratch.file ("click120.wav");
        EXPECT_TRUE (testaudio::writeWavFile (wav, testaudio::makeClickTrack (2, 12.0, 44100.0, 120.0), 44100.0));

        if (GetParam().codec == nullptr)
            return wav;

        const auto compressed = scratch.file (juce::String ("click120") + GetParam().extension);
        EXPECT_TRUE (testaudio::runFfmpeg ({ "-i", wav.getFullPathName(), "-c:a", GetParam().codec, "-b:a", "192k",
                                             compressed.getFullPathName() }));
        return compressed;
    }

    testaudio::ScratchDirectory scratch;
};

TEST_P (MainWindowEndToEndTest, ADroppedTrackIsAnalysedShownAndPlayedWithTheSpaceKey)
{
    if (GetParam().codec != nullptr && ! testaudio::ffmpegIsAvailable())
        GTEST_SKIP() << "ffmpeg is not installed: the compressed fixtures cannot be made";

    const auto track = makeTrack();
    ASSERT_TRUE (componenttest::pumpUntil ([this] { return contentHasFocus(); }));

    // While the analysis runs, the window's close button is pressed: the request is ignored
    // instead of stopping the message loop that the progress window is waiting in.
    juce::String modalName;
    bool closeRequestIgnored = false;
    ModalWatcher watcher ([&] (juce::Component& modal)
    {
        modalName = modal.getName();
        writePng (modal.createComponentSnapshot (modal.getLocalBounds()),
                  screenshotFile (juce::String ("analyse-window-") + (GetParam().extension + 1) + ".png"));
        window->getPeer()->handleUserClosingWindow();
        closeRequestIgnored = ! juce::MessageManager::getInstance()->hasStopMessageBeenSent();
    });

    ASSERT_TRUE (main().isInterestedInFileDrag ({ track.getFullPathName() }));
    main().filesDropped ({ track.getFullPathName() }, 300, 150);

    EXPECT_EQ (modalName, "Analyse");
    EXPECT_TRUE (closeRequestIgnored);
    ASSERT_FALSE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
    EXPECT_TRUE (problems.isEmpty()) << problems.joinIntoString ("; ");

    // The window shows the file and its results.
    EXPECT_EQ (window->getName(), "Tavrin 4.2.2 - " + track.getFileName());
    const auto& bpmLabel = dynamic_cast<juce::Label&> (child ("bpmLabel"));
    const auto& timeSignatureLabel = dynamic_cast<juce::Label&> (child ("timeSignatureLabel"));
    EXPECT_TRUE (bpmLabel.isVisible());
    EXPECT_TRUE (timeSignatureLabel.isVisible());
    EXPECT_TRUE (bpmLabel.getText().startsWith ("bpm: "));
    EXPECT_TRUE (timeSignatureLabel.getText().startsWith ("time signature: "));
    EXPECT_TRUE (child ("playButton").isEnabled());

    auto& view = main().getWaveformView();
    auto& zone = view.getDrawnZone();
    EXPECT_NEAR (view.getLengthSeconds(), 12.0, 0.1);
    EXPECT_EQ (zone.getNumMarkers(), (int) main().getEngine().getBeatMarkers().size());

#if TRV_TRAINED_MODEL
    EXPECT_NEAR (bpmLabel.getText().fromFirstOccurrenceOf ("bpm: ", false, false).getFloatValue(), 120.0f, 2.0f);
    EXPECT_EQ (timeSignatureLabel.getText(), "time signature: 4 / 4");
    const auto& markers = main().getEngine().getBeatMarkers();
    EXPECT_GE (markers.size(), 20u);
    EXPECT_GE (std::count_if (markers.begin(), markers.end(), [] (const BeatMarker& m) { return m.isDownbeat; }), 4);
    EXPECT_GE (zone.getBarCount(), 4);
#endif

    // The progress window took the keyboard focus; without a window manager (Xvfb) nothing
    // gives it back, so the test activates the window as a window manager would.
    window->toFront (true);
    ASSERT_TRUE (componenttest::pumpUntil ([this] { return contentHasFocus(); }));


    ASSERT_TRUE (componenttest::pumpUntil ([&zone] { return zone.getThumbnail().isFullyLoaded(); }));
    componenttest::pumpMessages (100);
    EXPECT_TRUE (writePng (window->createComponentSnapshot (window->getLocalBounds()),
                           screenshotFile (juce::String ("main-window-") + (GetParam().extension + 1) + ".png")));

    // The space key, delivered as the window's peer delivers a key press, starts playback and
    // the cursor follows the play position (on the null output, in real time).
    auto* peer = window->getPeer();
    ASSERT_NE (peer, nullptr);
    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)));
    ASSERT_TRUE (componenttest::pumpUntil ([this] { return main().getEngine().isPlaying(); }));
    ASSERT_TRUE (componenttest::pumpUntil ([&zone] { return zone.isCursorShown(); }));

    const int cursorAtStart = zone.getCursorX();
    EXPECT_TRUE (componenttest::pumpUntil ([&zone, cursorAtStart] { return zone.getCursorX() > cursorAtStart + 5; }));
    EXPECT_GT (main().getEngine().getPositionSeconds(), 0.0);
    EXPECT_EQ (dynamic_cast<juce::Button&> (child ("playButton")).getButtonText(), "Stop");

    // Markers added while the cursor shows leave the keyboard focus where it is.
    {
        auto& results = main().getEngine().getAnalysis().getProcessor();
        const auto analysed = results.markers;
        results.markers = { { 1.0f, true }, { 1.5f, false }, { 2.0f, false }, { 2.5f, false }, { 3.0f, true } };
        view.clearMarkers();
        main().addBeatMarkers();
        results.markers = analysed;
        view.clearMarkers();
        main().addBeatMarkers();
        EXPECT_TRUE (contentHasFocus());
    }

    EXPECT_TRUE (writePng (window->createComponentSnapshot (window->getLocalBounds()),
                           screenshotFile (juce::String ("main-window-") + (GetParam().extension + 1) + "-playing.png")));

    EXPECT_TRUE (peer->handleKeyPress (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (componenttest::pumpUntil ([this] { return ! main().getEngine().isPlaying(); }));
    EXPECT_EQ (main().getEngine().getPositionSeconds(), 0.0);
}

INSTANTIATE_TEST_SUITE_P (Formats, MainWindowEndToEndTest,
                          ::testing::Values (TrackFormat { ".wav", nullptr }, TrackFormat { ".mp3", "libmp3lame" },
                                             TrackFormat { ".wma", "wmav2" }),
                          [] (const ::testing::TestParamInfo<TrackFormat>& info) { return std::string (info.param.extension + 1); });
} // namespace
