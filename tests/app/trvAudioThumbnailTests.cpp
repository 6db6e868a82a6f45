#include "formats/AudioFormatRegistration.h"
#include "ComponentTestSupport.h"
#include "TestAudio.h"
#include "trvAudioThumbnail.h"

#include <gtest/gtest.h>

namespace
{
using componenttest::makeMouseEvent;
using componenttest::makeWheel;
using componenttest::pumpMessages;

// A view of 606 x 206 pixels: its viewport, 3 pixels inside the frame, is 600 x 200.
class WaveformViewTest : public ::testing::Test
{
protected:
    WaveformViewTest()
    {
        registerAudioFormats (formatManager);
        view.setSize (606, 206);
    }

    // A file of 10 s at 44100 Hz; the view only opens it for the waveform, which may be absent.
    void loadTenSeconds (float zoom)
    {
        view.loadFile (scratch.file ("missing.wav"), 441000, 44100.0, zoom);
        componenttest::deliverPostedMessages(); // the scroll bar's reports of the load
    }

    juce::TextButton& button (const juce::String& text)
    {
        auto* found = componenttest::findChild<juce::TextButton> (view, [&] (juce::TextButton& b) { return b.getButtonText() == text; });
        EXPECT_NE (found, nullptr);
        return *found;
    }

    bool hintShown()
    {
        auto* hint = componenttest::findChild<juce::Label> (view);
        return hint != nullptr && hint->isVisible()
               && hint->getText() == "Press load to open a file, or drag a file here.";
    }

    int viewX() { return view.getViewport().getViewPositionX(); }

    testaudio::ScratchDirectory scratch;
    juce::AudioFormatManager formatManager;
    trvAudioThumbnail view { formatManager };
    DrawnZone& zone = view.getDrawnZone();
};

TEST_F (WaveformViewTest, LoadFileLeavesTheFactorAtOnePlusTheZoom)
{
    struct Case
    {
        float zoom;
        float factor;
    };

    for (const auto& c : { Case { 1.0f, 2.0f }, Case { 0.5f, 1.5f }, Case { 0.0f, 1.0f }, Case { 1.0f, 2.0f } })
    {
        loadTenSeconds (c.zoom);
        EXPECT_FLOAT_EQ (zone.getZoomFactor(), c.factor) << "zoom " << c.zoom;
        EXPECT_EQ (zone.getWidth(), juce::roundToInt (600.0f * c.factor));
        EXPECT_DOUBLE_EQ (view.getLengthSeconds(), 10.0);
        EXPECT_FALSE (hintShown());

        button ("+").triggerClick(); // an earlier zoom must not carry over to the next load
        pumpMessages (20);
    }
}

TEST_F (WaveformViewTest, ClearShowsTheHintAndMakesTheZoneAsWideAsTheView)
{
    EXPECT_TRUE (hintShown());
    loadTenSeconds (1.0f);
    view.addMarker (1.0f, juce::Colours::blue, {}, juce::Colours::black, true);

    view.clear();

    EXPECT_TRUE (hintShown());
    EXPECT_EQ (zone.getWidth(), 606);
    EXPECT_FLOAT_EQ (zone.getZoomFactor(), 1.0f);
    EXPECT_EQ (zone.getNumMarkers(), 0);
    EXPECT_EQ (view.getNumSamples(), 0u);
    EXPECT_DOUBLE_EQ (view.getLengthSeconds(), 0.0);
}

TEST_F (WaveformViewTest, ZoomButtonsKeepThePointInTheMiddleOfTheView)
{
    struct Case
    {
        float loadZoom;
        int startX;
        const char* buttonText;
        float factor;
        int expectedX;
        const char* why;
    };

    const Case cases[] = {
        { 1.0f, 300, "+", 2.2f, 360, "point 603 of 1200 stays 303 pixels into the view" },
        { 1.0f, 300, "-", 1.8f, 240, "the same point after zooming out" },
        { 99.0f, 1000, "+", 100.0f, 1000, "at the largest factor the view is recentred in place" },
    };

    for (const auto& c : cases)
    {
        loadTenSeconds (c.loadZoom);
        view.getViewport().setViewPosition (c.startX, 0);

        button (c.buttonText).triggerClick();
        pumpMessages (20);

        EXPECT_FLOAT_EQ (zone.getZoomFactor(), c.factor) << c.why;
        EXPECT_EQ (viewX(), c.expectedX) << c.why;
    }
}

TEST_F (WaveformViewTest, WheelZoomsAboutTheMouseOnlyWhenMostlyVertical)
{
    struct Case
    {
        float deltaX;
        float deltaY;
        float factor;
        int expectedX;
        const char* why;
    };

    const Case cases[] = {
        { 0.0f, 0.5f, 3.0f, 500, "zone pixel 400 stays under the mouse at 100" },
        { 0.25f, 0.25f, 2.0f, 150, "equal deltas scroll by a quarter of the visible width" },
        { -0.1f, 0.05f, 2.0f, 360, "sideways scrolling to the right" },
    };

    for (const auto& c : cases)
    {
        loadTenSeconds (1.0f);
        view.getViewport().setViewPosition (300, 0);

        view.mouseWheelMove (makeMouseEvent (zone, { 400.0f, 50.0f }), makeWheel (c.deltaX, c.deltaY));

        EXPECT_FLOAT_EQ (zone.getZoomFactor(), c.factor) << c.why;
        EXPECT_EQ (viewX(), c.expectedX) << c.why;
    }
}

TEST_F (WaveformViewTest, WheelAndScrollBarStopFollowingWhileTheCursorIsShown)
{
    loadTenSeconds (1.0f);
    view.setCursorShown (true);
    ASSERT_TRUE (zone.isFollowingCursor());

    view.mouseWheelMove (makeMouseEvent (zone, { 10.0f, 10.0f }), makeWheel (0.0f, 0.0f));
    EXPECT_EQ (viewX(), 0) << "no movement";
    EXPECT_FALSE (zone.isFollowingCursor()) << "a wheel event without movement still stops the following";

    // A click turns following on again; the scroll bar's report of a move turns it off.
    zone.mouseDown (makeMouseEvent (zone, { 10.0f, 100.0f }));
    ASSERT_TRUE (zone.isFollowingCursor());
    view.getViewport().setViewPosition (200, 0);
    EXPECT_TRUE (componenttest::pumpUntil ([this] { return ! zone.isFollowingCursor(); }));
}

TEST_F (WaveformViewTest, FollowingKeepsTheCursorInSightUntilTheUserScrolls)
{
    loadTenSeconds (3.0f); // 2400 pixels for 10 s
    view.setPlayPosition (4.0);
    view.setCursorShown (true);

    // The timer moves the cursor to 960, past the right edge at 600, and the view jumps.
    ASSERT_TRUE (componenttest::pumpUntil ([this] { return viewX() != 0; }));
    EXPECT_EQ (zone.getCursorX(), 960);
    EXPECT_EQ (viewX(), 960) << "the cursor lands on the left edge";

    // The scroll bar's report of the view's own jump does not end the following.
    componenttest::deliverPostedMessages();
    EXPECT_TRUE (zone.isFollowingCursor());
    view.setPlayPosition (7.0);
    ASSERT_TRUE (componenttest::pumpUntil ([this] { return viewX() == 1680; })) << "the next screen follows too";

    // A move of the user's ends it.
    view.getViewport().setViewPosition (1500, 0);
    ASSERT_TRUE (componenttest::pumpUntil ([this] { return ! zone.isFollowingCursor(); }));
    view.setPlayPosition (9.0);
    ASSERT_TRUE (componenttest::pumpUntil ([this] { return zone.getCursorX() == 2160; }));
    pumpMessages (50);
    EXPECT_EQ (viewX(), 1500) << "no longer following";

    view.focusCursor();
    EXPECT_EQ (viewX(), juce::jmin (2160, zone.getWidth() - view.getViewport().getViewWidth()));
    pumpMessages (50);
    EXPECT_FALSE (zone.isFollowingCursor()) << "Focus Cursor jumps without turning following on";

    // A cursor left of the view is brought back the same way.
    view.setPlayPosition (1.0);
    zone.updateCursor();
    view.focusCursor();
    EXPECT_EQ (viewX(), 240);

    // With the cursor in sight, and with it hidden, nothing scrolls.
    view.setPlayPosition (2.0);
    zone.updateCursor();
    view.focusCursor();
    EXPECT_EQ (viewX(), 240);
    view.setCursorShown (false);
    view.setPlayPosition (9.0);
    pumpMessages (50);
    view.focusCursor();
    EXPECT_EQ (viewX(), 240);
}

TEST_F (WaveformViewTest, ClicksReachTheViewsListeners)
{
    struct ClickCounter : trvAudioThumbnail::Listener
    {
        void positionClicked() override { ++clicks; }
        int clicks = 0;
    } counter;

    view.addListener (&counter);
    loadTenSeconds (0.0f);
    zone.mouseDown (makeMouseEvent (zone, { 150.0f, 100.0f }));

    EXPECT_EQ (counter.clicks, 1);
    EXPECT_DOUBLE_EQ (view.getClickedPosition(), 2.5);
    view.removeListener (&counter);
}

TEST_F (WaveformViewTest, AFileWithoutLengthLoadsWithoutNonFiniteValues)
{
    const auto emptyFile = scratch.file ("empty.wav");
    ASSERT_TRUE (componenttest::writeToneFile (emptyFile, 0.0, 0.5f));

    // Both a 0-sample file and an unknown sample rate leave the length at 0.
    for (double sampleRate : { 44100.0, 0.0 })
    {
        view.loadFile (emptyFile, 0, sampleRate, 1.0f);
        EXPECT_DOUBLE_EQ (view.getLengthSeconds(), 0.0);

        view.addMarker (0.5f, juce::Colours::blue, {}, juce::Colours::black, true);
        EXPECT_EQ (zone.getMarkerComponents (0).line->getX(), 0) << "markers without a length stand at the start";

        view.setCursorShown (true);
        zone.updateCursor();
        EXPECT_EQ (zone.getCursorX(), 0);

        zone.mouseDown (makeMouseEvent (zone, { 100.0f, 100.0f }));
        EXPECT_DOUBLE_EQ (view.getClickedPosition(), 0.0);
        view.setCursorShown (false);
    }

    ASSERT_TRUE (componenttest::pumpUntil ([this] { return zone.getThumbnail().isFullyLoaded(); }));
    EXPECT_TRUE (view.createComponentSnapshot (view.getLocalBounds()).isValid());
}

TEST_F (WaveformViewTest, AZoneWithoutWidthLaysOutAndZoomsFromTheStart)
{
    // The constructor sizes the zone from a viewport that has no size yet.
    trvAudioThumbnail unsized { formatManager };
    auto& unsizedZone = unsized.getDrawnZone();
    EXPECT_EQ (unsizedZone.getWidth(), 0);

    unsized.setSize (400, 100);
    EXPECT_EQ (unsizedZone.getWidth(), 0) << "a relayout keeps the zone's width";
    EXPECT_EQ (unsized.getViewport().getViewPositionX(), 0);

    unsized.buttonClicked (componenttest::findChild<juce::TextButton> (unsized));
    EXPECT_EQ (unsizedZone.getWidth(), juce::roundToInt (394.0f * 1.1f));
    EXPECT_EQ (unsized.getViewport().getViewPositionX(), 0);
}

//==============================================================================
// The drawn view of a 4 s tone with two bars of four beats, 100 pixels apart at factor 1.
class WaveformSnapshotTest : public WaveformViewTest
{
protected:
    static constexpr int inset = 3; // the viewport's offset in the view

    void SetUp() override
    {
        view.setSize (806, 206);
        const auto toneFile = scratch.file ("tone.wav");
        ASSERT_TRUE (componenttest::writeToneFile (toneFile, 4.0, 0.5f));

        view.loadFile (toneFile, 4 * 44100, 44100.0, 0.0f);
        ASSERT_TRUE (componenttest::pumpUntil ([this] { return zone.getThumbnail().isFullyLoaded(); }));

        // Colours as the main component gives them: a brighter region for odd bars, a darker one
        // for even bars, orange downbeat lines and black beat lines.
        int bars = 0;

        for (int beat = 0; beat < 8; ++beat)
        {
            const bool downbeat = beat % 4 == 0;
            bars += downbeat ? 1 : 0;
            view.addMarker ((float) beat * 0.5f, bars % 2 == 1 ? brighterRegion : darkerRegion, {},
                            downbeat ? downbeatLine : beatLine, downbeat);
        }

        snapshot = view.createComponentSnapshot (view.getLocalBounds());

        if (const auto path = juce::SystemStats::getEnvironmentVariable ("TRV_VIEW_SNAPSHOT", {}); path.isNotEmpty())
        {
            juce::FileOutputStream stream (juce::File (path), 4096);
            stream.setPosition (0);
            stream.truncate();
            juce::PNGImageFormat().writeImageToStream (snapshot, stream);
        }
    }

    // The pixel at a position in the zone.
    juce::Colour zonePixel (int x, int y) const { return snapshot.getPixelAt (x + inset, y + inset); }

    static void expectNear (juce::Colour actual, juce::Colour expected, const char* what)
    {
        const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 2; };
        EXPECT_TRUE (near (actual.getRed(), expected.getRed()) && near (actual.getGreen(), expected.getGreen())
                     && near (actual.getBlue(), expected.getBlue()))
            << what << ": " << actual.toDisplayString (false) << " instead of " << expected.toDisplayString (false);
    }

    const juce::Colour brighterRegion { 0x805eafff };
    const juce::Colour darkerRegion { 0x801566b6 };
    const juce::Colour downbeatLine { 0xffffa500 };
    const juce::Colour beatLine { 0xff000000 };
    juce::Image snapshot;
};

TEST_F (WaveformSnapshotTest, DrawsBeatLinesBarRegionsAndTheWaveform)
{
    ASSERT_EQ (zone.getWidth(), 800);
    ASSERT_FALSE (hintShown());

    // Above the waveform (which spans the middle half of the zone) only regions and lines lie.
    const int aboveWaveform = 40;

    for (int x : { 0, 400 })
        expectNear (zonePixel (x, aboveWaveform), downbeatLine, "downbeat line");

    for (int x : { 100, 200, 300, 500, 600, 700 })
        expectNear (zonePixel (x, aboveWaveform), beatLine, "beat line");

    for (int x : { 150, 250, 350 })
        expectNear (zonePixel (x, aboveWaveform), juce::Colours::white.overlaidWith (brighterRegion), "first bar");

    for (int x : { 450, 550, 750 })
        expectNear (zonePixel (x, aboveWaveform), juce::Colours::white.overlaidWith (darkerRegion), "second bar");

    // The first region is drawn at 0.8 of its colour's opacity.
    expectNear (zonePixel (50, aboveWaveform), juce::Colours::white.overlaidWith (brighterRegion.withMultipliedAlpha (0.8f)),
                "first region");

    // Through the middle of the waveform the tone darkens every region.
    const int waveformMiddle = 25 + (zone.getParentHeight() - 33) / 2;

    for (int x : { 50, 150, 450, 750 })
        EXPECT_LT (zonePixel (x, waveformMiddle).getBrightness(), 0.6f * zonePixel (x, aboveWaveform).getBrightness())
            << "waveform at " << x;
}
} // namespace
