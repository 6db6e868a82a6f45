#include "DemoLook.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace
{
const juce::Colour transparent { 0x00000000 };
const juce::Colour midGrey { 0xff969696 };

// A pixel of a 1-pixel grey line, which covers parts of two pixels rows or columns.
bool isGreyInk (juce::Colour pixel)
{
    return pixel.getAlpha() > 0 && std::abs ((int) pixel.getRed() - (int) midGrey.getRed()) <= 2
           && pixel.getRed() == pixel.getGreen() && pixel.getGreen() == pixel.getBlue();
}

// An image of the given size, cleared to transparent, drawn into by the function.
juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

TEST (DemoLook, SetsItsColoursOverTheBaseLook)
{
    DemoLook look;

    const std::pair<int, juce::uint32> cases[] = {
        { juce::Label::textColourId, 0xff4b4b4b },
        { juce::TextButton::textColourOffId, 0xff333333 },
        { juce::TextButton::textColourOnId, 0xff333333 },
        { juce::ScrollBar::backgroundColourId, 0xffe6e6e6 },
        { juce::ScrollBar::trackColourId, 0xffe6e6e6 },
        { juce::ScrollBar::thumbColourId, 0xff969696 },
        { juce::ProgressBar::foregroundColourId, 0xff969696 },
        { juce::ComboBox::backgroundColourId, 0xffe6e6e6 },
        { juce::ComboBox::buttonColourId, 0xff969696 },
        { juce::ComboBox::outlineColourId, 0xff969696 },
        { juce::ComboBox::arrowColourId, 0xff969696 },
    };

    for (const auto& [id, argb] : cases)
        EXPECT_EQ (look.findColour (id), juce::Colour (argb)) << std::hex << id;
}

TEST (DemoLook, PinsTheDefaultSansSerifToDejaVuSans)
{
    DemoLook look;

    const auto regular = look.getTypefaceForFont (juce::Font (12.0f));
    const auto bold = look.getTypefaceForFont (juce::Font (12.0f, juce::Font::bold));

    ASSERT_NE (regular, nullptr);
    ASSERT_NE (bold, nullptr);
    EXPECT_EQ (regular->getName(), "DejaVu Sans");
    EXPECT_EQ (bold->getName(), "DejaVu Sans");
    EXPECT_EQ (bold->getStyle(), "Bold");
    EXPECT_NE (regular->getStyle(), "Bold");
}

TEST (DemoLook, DrawsTheTickBoxAtTheSamePlaceWhateverRectangleIsAsked)
{
    DemoLook look;
    juce::ToggleButton button;

    for (const bool ticked : { false, true })
    {
        SCOPED_TRACE (ticked ? "ticked" : "not ticked");
        const auto image = render (40, 40, [&] (juce::Graphics& g)
        {
            look.drawTickBox (g, button, 25.0f, 17.0f, 9.0f, 9.0f, ticked, true, false, false);
        });

        EXPECT_TRUE (isGreyInk (image.getPixelAt (13, 3)));  // top edge of the 20 x 20 box at (3, 3)
        EXPECT_TRUE (isGreyInk (image.getPixelAt (3, 13)));  // its left edge
        EXPECT_TRUE (isGreyInk (image.getPixelAt (23, 13))); // its right edge
        EXPECT_EQ (image.getPixelAt (30, 21), transparent); // the asked rectangle stays empty
        EXPECT_EQ (image.getPixelAt (24, 13), transparent); // nothing right of the box

        // The mark is a solid 10 x 10 square at (8, 8).
        const auto inside = ticked ? juce::Colours::black : transparent;
        EXPECT_EQ (image.getPixelAt (8, 8), inside);
        EXPECT_EQ (image.getPixelAt (13, 13), inside);
        EXPECT_EQ (image.getPixelAt (17, 17), inside);
        EXPECT_EQ (image.getPixelAt (18, 13), transparent);
        EXPECT_EQ (image.getPixelAt (7, 13), transparent);
    }
}

TEST (DemoLook, FillsTheProgressBarFlatAndLeavesUnknownOrFinishedProgressToTheBase)
{
    DemoLook look;
    double progress = 0.0;
    juce::ProgressBar bar (progress);
    bar.setLookAndFeel (&look);
    const auto background = bar.findColour (juce::ProgressBar::backgroundColourId);

    struct Case
    {
        double progress;
        int filledWidth;
    };

    // A 102-pixel bar has 100 pixels inside its 1-pixel border.
    for (const auto& c : { Case { 0.0, 0 }, Case { 0.5, 50 }, Case { 0.999, 100 } })
    {
        SCOPED_TRACE (c.progress);
        const auto image = render (102, 20, [&] (juce::Graphics& g) { look.drawProgressBar (g, bar, 102, 20, c.progress, {}); });

        for (int x = 0; x < 102; ++x)
        {
            const bool filled = x >= 1 && x < 1 + c.filledWidth;
            EXPECT_EQ (image.getPixelAt (x, 10), filled ? midGrey : background) << "x " << x;
        }

        EXPECT_EQ (image.getPixelAt (1, 0), background);
        EXPECT_EQ (image.getPixelAt (1, 19), background);
    }

    // At 1 and below 0 the base look draws its moving stripes, never the flat fill.
    for (const double outside : { 1.0, -1.0 })
    {
        SCOPED_TRACE (outside);
        const auto image = render (102, 20, [&] (juce::Graphics& g) { look.drawProgressBar (g, bar, 102, 20, outside, {}); });
        int flatPixels = 0;

        for (int x = 1; x < 101; ++x)
            if (image.getPixelAt (x, 10) == midGrey || image.getPixelAt (x, 10) == background)
                ++flatPixels;

        EXPECT_LT (flatPixels, 100);
    }

    bar.setLookAndFeel (nullptr);
}

TEST (DemoLook, ButtonBackgroundIsAGradientWithCornersRoundedOnlyWhereUnconnected)
{
    DemoLook look;
    juce::TextButton button;
    const auto draw = [&] (int width, int height)
    {
        button.setSize (width, height);
        return render (width, height, [&] (juce::Graphics& g)
        {
            look.drawButtonBackground (g, button, juce::Colours::grey, false, false);
        });
    };

    // Too small to have an inside: nothing at all.
    EXPECT_EQ (draw (1, 1).getPixelAt (0, 0), transparent);

    // Light grey at the bottom, white at the top.
    {
        const auto image = draw (80, 25);
        const auto top = image.getPixelAt (40, 2);
        const auto bottom = image.getPixelAt (40, 22);
        EXPECT_GT (top.getBrightness(), bottom.getBrightness());
        EXPECT_EQ (image.getPixelAt (0, 0), transparent); // a rounded corner
    }

    // Connected on the left and the top: every corner on those edges is square; only the
    // bottom-right one stays round.
    button.setConnectedEdges (juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnTop);
    {
        const auto image = draw (80, 25);
        EXPECT_GT (image.getPixelAt (0, 0).getAlpha(), 0);
        EXPECT_GT (image.getPixelAt (79, 0).getAlpha(), 0);
        EXPECT_GT (image.getPixelAt (0, 24).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (79, 24), transparent);
    }
}
} // namespace
