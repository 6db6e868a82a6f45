/*
 * Exercises the waveform zone through its public calls: how the zoom factor is clamped and how
 * zooming interacts with cursor following, where the cursor stands, how a click becomes seconds
 * and notifies listeners, what clear resets, how a file reaches the thumbnail, and how marker
 * regions, lines and labels are laid out, thinned and pinned. A fixture builds the zone with its
 * own format manager and places markers by pixel. Most layout tests size the zone to 1024 pixels
 * so that fractions map back to exact pixels. Tests that check the zoomed width put the zone
 * inside a 500-pixel parent, because the zoomed width is taken from the parent's width.
 */
#include "formats/AudioFormatRegistration.h"
#include "ComponentTestSupport.h"
#include "DrawnZone.h"
#include "TestAudio.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace
{
using componenttest::makeMouseEvent;

// Every marker added through addMarkerAt gets this region fill; the two colours below tell a bar
// line from a beat line.
const juce::Colour regionColour { 0x805eafff };
const juce::Colour downbeatColour { 0xffffa500 };
const juce::Colour beatColour { 0xff000000 };

class DrawnZoneTest : public ::testing::Test
{
protected:
    DrawnZoneTest() { registerAudioFormats (formatManager); }

    // Markers at pixel positions of a 1024-pixel zone; positions with few fraction bits keep
    // the pixel arithmetic exact.
    void addMarkerAt (float x, bool bar)
    {
        // Turns a pixel into the zone's 0..1 fraction, so x = 512 on 1024 pixels is exactly 0.5.
        // The label argument is left empty, and the bar flag picks both the line colour and
        // whether the marker counts as a bar.
        zone.addMarker (x / (float) zone.getWidth(), regionColour, {}, bar ? downbeatColour : beatColour, bar);
    }

    // Counts positionClicked calls, so a test can check that each mouse-down notifies exactly
    // once.
    struct ClickCounter : DrawnZone::Listener
    {
        void positionClicked() override { ++clicks; }
        int clicks = 0;
    };

    juce::AudioFormatManager formatManager;
    DrawnZone zone { formatManager };
};

//==============================================================================
struct ZoomCase
{
    // Deltas applied in order, each one relative to the factor in force at that moment.
    std::vector<float> deltas;
    float expectedFactor;
    // PrintTo prints it as the case's name in failure output.
    const char* why;
};

void PrintTo (const ZoomCase& c, std::ostream* os)
{
    *os << c.why;
}

class DrawnZoneZoomTest : public DrawnZoneTest,
                          public ::testing::WithParamInterface<ZoomCase>
{
};

// The expected width is the parent's 500 pixels times the factor, so factor 1.1 gives roundToInt
// (550.0) = 550.
TEST_P (DrawnZoneZoomTest, GrowsByTheFractionOfItselfWithinOneToHundred)
{
    juce::Component parent;
    parent.setSize (500, 100);
    parent.addAndMakeVisible (zone);

    for (float delta : GetParam().deltas)
        zone.zoom (delta);

    EXPECT_FLOAT_EQ (zone.getZoomFactor(), GetParam().expectedFactor) << GetParam().why;
    EXPECT_EQ (zone.getWidth(), juce::roundToInt (500.0f * GetParam().expectedFactor)) << GetParam().why;
}

// The last case traces 1 → 2 → 4 → 4 × 0.5 = 2. Ten doublings would reach 1024 without the clamp,
// but the factor stops at 100.
INSTANTIATE_TEST_SUITE_P (
    Factors, DrawnZoneZoomTest,
    ::testing::Values (ZoomCase { { 0.1f }, 1.1f, "a tenth more" },
                       ZoomCase { { -0.1f }, 1.0f, "0.9 is clamped to 1" },
                       ZoomCase { { 1.0f }, 2.0f, "delta is relative, not a target factor" },
                       ZoomCase { { -1.0f }, 1.0f, "0 is clamped to 1" },
                       ZoomCase { std::vector<float> (10, 1.0f), 100.0f, "doubling stops at 100" },
                       ZoomCase { { 1.0f, 1.0f, -0.5f }, 2.0f, "relative to the current factor" }));

// While the cursor is hidden, zooming leaves following on. Once the cursor is shown, a zoom turns
// following off.
TEST_F (DrawnZoneTest, ZoomStopsFollowingOnlyWhileTheCursorIsShown)
{
    zone.zoom (0.5f);
    EXPECT_TRUE (zone.isFollowingCursor());

    zone.setCursorShown (true);
    zone.zoom (0.5f);
    EXPECT_FALSE (zone.isFollowingCursor());

    // Showing an already shown cursor does not turn following back on; hiding and showing does.
    zone.setCursorShown (true);
    EXPECT_FALSE (zone.isFollowingCursor());
    zone.setCursorShown (false);
    zone.setCursorShown (true);
    EXPECT_TRUE (zone.isFollowingCursor());
}

// Without a length the cursor stays at 0 even with a play position set. With one, x is position /
// length × width.
TEST_F (DrawnZoneTest, CursorStandsAtThePlayPositionAndAtZeroWithoutLength)
{
    zone.setSize (1000, 100);
    zone.setCursorShown (true);
    zone.setPlayPosition (2.5);

    zone.updateCursor();
    EXPECT_EQ (zone.getCursorX(), 0) << "no length: the cursor stands at the start";

    zone.setLength (10.0);
    zone.updateCursor();
    // 2.5 s of 10 s across 1000 pixels gives 250.
    EXPECT_EQ (zone.getCursorX(), 250);

    // Hiding the cursor keeps the last x; updateCursor does not reset it.
    zone.setCursorShown (false);
    zone.updateCursor();
    EXPECT_EQ (zone.getCursorX(), 250);
}

TEST_F (DrawnZoneTest, ClickTurnsThePositionIntoSecondsAndNotifies)
{
    struct Case
    {
        int width;
        double lengthSeconds;
        float clickX;
        double expectedSeconds;
    };

    // Expected seconds are clickX / width × length, for example 250 / 1000 × 10 = 2.5. A zero
    // length or a zero width gives 0 instead of a division by zero.
    const Case cases[] = {
        { 1000, 10.0, 250.0f, 2.5 },
        { 1000, 0.0, 250.0f, 0.0 }, // no file loaded
        { 0, 10.0, 0.0f, 0.0 },     // a zone without width: no 0 / 0
    };

    ClickCounter counter;
    zone.addListener (&counter);

    for (const auto& c : cases)
    {
        zone.setSize (c.width, 100);
        zone.setLength (c.lengthSeconds);
        // Following is turned off before each click, so the later check shows that the click
        // itself turns it back on.
        zone.stopFollowingCursor();
        const int clicksBefore = counter.clicks;

        zone.mouseDown (makeMouseEvent (zone, { c.clickX, 50.0f }));

        EXPECT_DOUBLE_EQ (zone.getClickedPosition(), c.expectedSeconds) << "width " << c.width << ", length " << c.lengthSeconds;
        EXPECT_TRUE (zone.isFollowingCursor());
        EXPECT_EQ (counter.clicks, clicksBefore + 1);
    }

    // The counter is a local that dies before the fixture's zone, so it is removed first.
    zone.removeListener (&counter);
}

TEST_F (DrawnZoneTest, ClearResetsZoomFollowingAndSourceButKeepsTheWidth)
{
    juce::Component parent;
    parent.setSize (500, 100);
    parent.addAndMakeVisible (zone);
    zone.zoom (1.0f);
    zone.setCursorShown (true);
    zone.stopFollowingCursor();

    zone.clear();

    EXPECT_FLOAT_EQ (zone.getZoomFactor(), 1.0f);
    EXPECT_TRUE (zone.isFollowingCursor());
    // The earlier zoom of 1.0 on a 500-pixel parent made the zone 1000 wide. Clear puts the factor
    // back to 1 but leaves that width in place.
    EXPECT_EQ (zone.getWidth(), 1000) << "only the next zoom applies the factor";
}

TEST_F (DrawnZoneTest, SetFileLoadsTheWaveformOfTheFileAsItIsNowAndIgnoresADirectory)
{
    testaudio::ScratchDirectory scratch;
    const auto wavFile = scratch.file ("tone.wav");
    ASSERT_TRUE (componenttest::writeToneFile (wavFile, 1.0, 0.5f));

    zone.setFile (wavFile);
    // Loading finishes later, so the test waits until the thumbnail reports it is fully loaded
    // before reading its length and hash.
    ASSERT_TRUE (componenttest::pumpUntil ([this] { return zone.getThumbnail().isFullyLoaded(); }));
    const auto hash = zone.getThumbnail().getHashCode();
    EXPECT_DOUBLE_EQ (zone.getThumbnail().getTotalLength(), 1.0);

    // Passing a directory changes nothing: the hash and the 1 s length stay those of the tone.
    zone.setFile (wavFile.getParentDirectory());

    EXPECT_EQ (zone.getThumbnail().getHashCode(), hash);
    EXPECT_DOUBLE_EQ (zone.getThumbnail().getTotalLength(), 1.0);

    zone.clear();
    EXPECT_DOUBLE_EQ (zone.getThumbnail().getTotalLength(), 0.0);

    // A file replaced at the same path (a mix exported again) is drawn as it is now, not from
    // the cache's waveform of the file it replaced: of another length, and of the same size
    // with the same modification time (written within the same second, or by a tool that
    // puts the old time back).
    const auto loadedPeak = [this] { return zone.getThumbnail().getApproximatePeak(); };

    // The rewrite changes the length to 2 s, so the new length and a peak near 0.5 show that the
    // new content was read.
    ASSERT_TRUE (componenttest::writeToneFile (wavFile, 2.0, 0.5f));
    zone.setFile (wavFile);
    ASSERT_TRUE (componenttest::pumpUntil ([this] { return zone.getThumbnail().isFullyLoaded(); }));
    EXPECT_DOUBLE_EQ (zone.getThumbnail().getTotalLength(), 2.0);
    EXPECT_NEAR (loadedPeak(), 0.5f, 0.01f);

    // The third write keeps the 2 s length, and so the file size, but halves the amplitude. It
    // then restores the old modification time, and the asserts confirm that size and time match,
    // so only a peak near 0.25 can reveal the new content.
    const auto size = wavFile.getSize();
    const auto time = wavFile.getLastModificationTime();
    ASSERT_TRUE (componenttest::writeToneFile (wavFile, 2.0, 0.25f));
    ASSERT_TRUE (wavFile.setLastModificationTime (time));
    ASSERT_EQ (wavFile.getSize(), size);
    ASSERT_EQ (wavFile.getLastModificationTime(), time);

    zone.clear();
    zone.setFile (wavFile);
    ASSERT_TRUE (componenttest::pumpUntil ([this] { return zone.getThumbnail().isFullyLoaded(); }));
    EXPECT_NEAR (loadedPeak(), 0.25f, 0.01f);
}

//==============================================================================
// Thinning: which pieces of a marker stay visible for its region width in pixels (the gap to
// the previous marker when it is added), whether it starts a bar, and the number of bars up to
// it. Adding and laying out differ slightly at 8 < w <= 10 and at w = 3.
struct ThinningCase
{
    // True: judged by layoutMarkers against the gap to the next marker. False: judged on adding,
    // against the gap to the previous marker.
    bool afterLayout;
    float width;
    bool bar;
    // The bar count up to and including this marker when it is a bar, and up to it when it is a
    // beat.
    int barNumber;
    bool regionShown;
    bool lineShown;
    const char* why;
};

void PrintTo (const ThinningCase& c, std::ostream* os)
{
    *os << (c.afterLayout ? "laid out, " : "added, ") << c.width << " px: " << c.why;
}

class MarkerThinningTest : public DrawnZoneTest,
                           public ::testing::WithParamInterface<ThinningCase>
{
};

TEST_P (MarkerThinningTest, HidesLinesAndRegionsThatCrowdTogether)
{
    const auto& c = GetParam();
    zone.setSize (1024, 100);

    const float target = 512.0f;
    // A bar marker is itself the barNumber-th bar, so one filler bar fewer goes before it.
    const int barsBefore = c.bar ? c.barNumber - 1 : c.barNumber;

    // Filler bars at 10, 20, … pixels lie far left of 512 and take no part in the target's gaps.
    for (int i = 0; i < barsBefore; ++i)
        addMarkerAt (10.0f * (float) (i + 1), true);

    // Laid out: a beat at 512 + w follows the target, so its region is w wide. Added: a beat at
    // 512 − w comes before it.
    if (c.afterLayout)
    {
        addMarkerAt (target, c.bar);
        addMarkerAt (target + c.width, false);
        zone.layoutMarkers();
    }
    else
    {
        addMarkerAt (target - c.width, false);
        addMarkerAt (target, c.bar);
    }

    // The target sits after the filler bars, and one further on in the added case, where its
    // preceding beat comes first.
    const auto& marker = zone.getMarkerComponents (barsBefore + (c.afterLayout ? 0 : 1));
    EXPECT_EQ (marker.region->isVisible(), c.regionShown) << c.why;
    EXPECT_EQ (marker.line->isVisible(), c.lineShown) << c.why;
}

// At 0.5 pixels, bars 1 and 5 keep their line while bars 3 and 4 lose it. At 2 or 2.5 pixels, odd
// bars keep their line and even bars lose it.
INSTANTIATE_TEST_SUITE_P (
    Widths, MarkerThinningTest,
    ::testing::Values (
        // When laid out, with the region width w.
        ThinningCase { true, 20.0f, false, 1, true, true, "wide beats show everything" },
        ThinningCase { true, 10.0f, false, 1, true, false, "beat lines go at 10 pixels" },
        ThinningCase { true, 10.0f, true, 2, true, true, "bar lines stay" },
        ThinningCase { true, 8.0f, false, 1, true, false, "regions stay above 3 pixels" },
        ThinningCase { true, 4.0f, true, 2, true, true, "bar lines stay above 3 pixels" },
        ThinningCase { true, 3.0f, false, 1, false, false, "a 3-pixel region is hidden" },
        ThinningCase { true, 3.0f, true, 2, false, true, "bar lines stay at 3 pixels" },
        ThinningCase { true, 2.0f, true, 1, false, true, "odd bars keep their line below 3 pixels" },
        ThinningCase { true, 2.0f, true, 2, false, false, "even bars lose it" },
        ThinningCase { true, 0.5f, true, 1, false, true, "below 1 pixel every fourth bar stays: 1" },
        ThinningCase { true, 0.5f, true, 5, false, true, "below 1 pixel every fourth bar stays: 5" },
        ThinningCase { true, 0.5f, true, 3, false, false, "bar 3 goes below 1 pixel" },
        ThinningCase { true, 0.5f, true, 4, false, false, "bar 4 goes below 1 pixel" },
        ThinningCase { true, 0.5f, false, 1, false, false, "beats go below 1 pixel" },
        // When added, with the gap g to the previous marker and the running bar count.
        ThinningCase { false, 10.0f, false, 1, true, true, "a new beat line stays at 10 pixels" },
        ThinningCase { false, 8.0f, false, 1, true, false, "a new beat line goes at 8 pixels" },
        ThinningCase { false, 8.0f, true, 2, true, true, "a new bar line stays" },
        ThinningCase { false, 3.0f, false, 1, true, false, "a new region stays at 3 pixels" },
        ThinningCase { false, 2.5f, true, 1, false, true, "an odd new bar keeps its line" },
        ThinningCase { false, 2.5f, true, 2, false, false, "an even new bar loses it" },
        ThinningCase { false, 0.5f, true, 5, false, true, "bar 5 stays below 1 pixel" },
        ThinningCase { false, 0.5f, true, 3, false, false, "bar 3 goes below 1 pixel" },
        ThinningCase { false, 0.5f, false, 1, false, false, "a new beat goes below 1 pixel" }));

TEST_F (DrawnZoneTest, AddingAMarkerEndsThePreviousRegionThere)
{
    zone.setSize (1024, 100);
    addMarkerAt (100.0f, true);
    // With no next marker, the region runs to the zone's end: 1024 − 100 = 924. The label sits 3
    // pixels further right, 24 high and as wide as the region.
    EXPECT_EQ (zone.getMarkerComponents (0).region->getBounds(), juce::Rectangle<int> (100, 0, 924, 100));
    EXPECT_EQ (zone.getMarkerComponents (0).label->getBounds(), juce::Rectangle<int> (103, 0, 924, 24));

    // The new marker ends the first region at 300 − 100 = 200 pixels, and its own line is 2 pixels
    // wide at x 300.
    addMarkerAt (300.0f, false);
    EXPECT_EQ (zone.getMarkerComponents (0).region->getBounds(), juce::Rectangle<int> (100, 0, 200, 100));
    EXPECT_EQ (zone.getMarkerComponents (0).label->getBounds(), juce::Rectangle<int> (103, 0, 200, 24));
    EXPECT_EQ (zone.getMarkerComponents (1).line->getBounds(), juce::Rectangle<int> (300, 0, 2, 100));

    // Only the first region is drawn at 0.8 of its colour's opacity.
    EXPECT_FLOAT_EQ (zone.getMarkerComponents (0).region->getAlpha(), 0.8f);
    EXPECT_FLOAT_EQ (zone.getMarkerComponents (1).region->getAlpha(), 1.0f);
}

TEST_F (DrawnZoneTest, WhereTheBeatsStopARegionIsOneIntervalWide)
{
    // Beats 100 pixels apart, then a silence of 400 pixels, then a last beat; the zone ends
    // 224 pixels after it. A region reaches to the next marker while that lies no more than
    // twice the interval before it away.
    zone.setSize (1024, 100);
    for (const float x : { 100.0f, 200.0f, 300.0f })
        addMarkerAt (x, x == 100.0f);
    // The file's end at 1024 is 724 away, more than twice the interval of 100, so the region is
    // one interval wide.
    EXPECT_EQ (zone.getMarkerComponents (2).region->getBounds(), juce::Rectangle<int> (300, 0, 100, 100))
        << "the last marker so far: the file's end lies far away";

    // The beat at 800 is 500 from 300, beyond 2 × 100, so marker 2 keeps 100. The end, 224 after
    // 800, is within twice the 500 before it, so the last region reaches it.
    addMarkerAt (800.0f, true);
    const juce::Rectangle<int> expected[] = { { 100, 0, 100, 100 }, { 200, 0, 100, 100 }, { 300, 0, 100, 100 }, { 800, 0, 224, 100 } };
    // Pass 0 checks the bounds set while adding, and pass 1 checks them after layoutMarkers; both
    // must agree.
    for (int pass = 0; pass < 2; ++pass)
    {
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (zone.getMarkerComponents (i).region->getBounds(), expected[i]) << "marker " << i << ", pass " << pass;
            EXPECT_EQ (zone.getMarkerComponents (i).label->getWidth(), expected[i].getWidth()) << "marker " << i << ", pass " << pass;
        }
        zone.layoutMarkers();
    }

    // In the silence no region lies under the view's edge: no label moves there.
    const auto before = zone.getMarkerComponents (2).label->getBounds();
    // x 500 falls between 400 and 800, where no region lies.
    zone.updateStickyLabel (500);
    EXPECT_EQ (zone.getMarkerComponents (2).label->getBounds(), before);
}

TEST_F (DrawnZoneTest, ResizingLaysTheMarkersOutAgain)
{
    zone.setSize (1024, 100);
    addMarkerAt (256.0f, true);
    addMarkerAt (512.0f, false);

    // Doubling the width moves 256 to 512 and 512 to 1024. Regions take the new height of 80,
    // while labels keep 24.
    zone.setSize (2048, 80);

    EXPECT_EQ (zone.getMarkerComponents (0).region->getBounds(), juce::Rectangle<int> (512, 0, 512, 80));
    EXPECT_EQ (zone.getMarkerComponents (1).region->getBounds(), juce::Rectangle<int> (1024, 0, 1024, 80));
    EXPECT_EQ (zone.getMarkerComponents (1).label->getBounds(), juce::Rectangle<int> (1027, 0, 1024, 24));
}

TEST_F (DrawnZoneTest, ClearMarkersRestartsTheBarCount)
{
    zone.setSize (1024, 100);
    addMarkerAt (100.0f, true);
    addMarkerAt (200.0f, false);
    addMarkerAt (300.0f, true);
    // Only the two bar markers count; the beat between them does not.
    EXPECT_EQ (zone.getBarCount(), 2);

    zone.clearMarkers();
    EXPECT_EQ (zone.getNumMarkers(), 0);
    EXPECT_EQ (zone.getBarCount(), 0);

    addMarkerAt (100.0f, true);
    EXPECT_EQ (zone.getBarCount(), 1);
    EXPECT_EQ (zone.getNumMarkers(), 1);
}

//==============================================================================
TEST_F (DrawnZoneTest, StickyLabelPinsTheLabelOfTheRegionUnderTheLeftEdge)
{
    struct Case
    {
        int viewX;
        int pinnedMarker; // -1: no label moves
        juce::Rectangle<int> pinnedBounds;
        const char* why;
    };

    // Pinned label x is viewX + 3. Its width ends 3 pixels before the next marker, or before the
    // zone's end: 300 − 3 − 203 = 94, 600 − 3 − 453 = 144 and 1024 − 3 − 703 = 318.
    const Case cases[] = {
        { 50, -1, {}, "left of the first marker nothing moves" },
        { 200, 0, { 203, 0, 94, 24 }, "from 3 pixels right of the edge to 3 pixels before the next marker" },
        { 450, 1, { 453, 0, 144, 24 }, "the second region" },
        { 700, 2, { 703, 0, 318, 24 }, "right of the last marker its label reaches to the zone's end" },
    };

    for (const auto& c : cases)
    {
        // The markers are rebuilt for each case, so a label pinned in one case does not carry
        // over.
        zone.clearMarkers();
        zone.setSize (1024, 100);
        addMarkerAt (100.0f, true);
        addMarkerAt (300.0f, false);
        addMarkerAt (600.0f, false);
        std::vector<juce::Rectangle<int>> before;

        for (int i = 0; i < zone.getNumMarkers(); ++i)
            before.push_back (zone.getMarkerComponents (i).label->getBounds());

        zone.updateStickyLabel (c.viewX);

        for (int i = 0; i < zone.getNumMarkers(); ++i)
            EXPECT_EQ (zone.getMarkerComponents (i).label->getBounds(), i == c.pinnedMarker ? c.pinnedBounds : before[(size_t) i])
                << c.why << " (marker " << i << ")";
    }

    zone.clearMarkers();
    // With no markers there is nothing to pin; the call only has to return.
    zone.updateStickyLabel (100); // no markers: nothing to pin
}
} // namespace
