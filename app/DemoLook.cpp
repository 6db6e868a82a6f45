/*
 * Gives the program a flat grey look on top of the framework's V2 look. The constructor sets
 * colours for labels, buttons, scroll bars, progress bars and combo boxes, and installs DejaVu
 * Sans only when both the regular and the bold file load. getTypefaceForFont then hands out the
 * kept bold face for bold default sans-serif text. drawToggleButton calls drawTickBox, which
 * ignores the rectangle it is given and always draws at fixed areas in the top left.
 */
#include "DemoLook.h"

namespace
{
// Debian's fonts-dejavu-core puts the faces here.
const char* const fontFolder = "/usr/share/fonts/truetype/dejavu";
const char* const regularFontFile = "DejaVuSans.ttf";
const char* const boldFontFile = "DejaVuSans-Bold.ttf";

const juce::Colour lightGrey { 0xffe6e6e6 };
const juce::Colour midGrey { 0xff969696 };
const juce::Colour darkGrey { 0xff4b4b4b };
const juce::Colour nearBlack { 0xff333333 };

constexpr float buttonCornerSize = 4.0f;
constexpr float tickBoxCornerSize = 4.0f;
const juce::Rectangle<float> tickBoxArea { 3.0f, 3.0f, 20.0f, 20.0f };
const juce::Rectangle<float> tickMarkArea { 8.0f, 8.0f, 10.0f, 10.0f };

// Returns null when the file is missing, unreadable or empty; otherwise builds a typeface from its
// bytes.
juce::Typeface::Ptr loadTypeface (const char* fileName)
{
    juce::MemoryBlock data;

    if (! juce::File (fontFolder).getChildFile (fileName).loadFileAsData (data) || data.isEmpty())
        return nullptr;

    return juce::Typeface::createSystemTypefaceFor (data.getData(), data.getSize());
}
} // namespace

DemoLook::DemoLook()
{
    setColour (juce::Label::textColourId, darkGrey);
    setColour (juce::TextButton::textColourOffId, nearBlack);
    setColour (juce::TextButton::textColourOnId, nearBlack);
    setColour (juce::ScrollBar::backgroundColourId, lightGrey);
    setColour (juce::ScrollBar::trackColourId, lightGrey);
    setColour (juce::ScrollBar::thumbColourId, midGrey);
    setColour (juce::ProgressBar::foregroundColourId, midGrey);
    setColour (juce::ComboBox::backgroundColourId, lightGrey);
    setColour (juce::ComboBox::buttonColourId, midGrey);
    setColour (juce::ComboBox::outlineColourId, midGrey);
    setColour (juce::ComboBox::arrowColourId, midGrey);

    // Only a pair of faces keeps bold text bold.
    auto regularTypeface = loadTypeface (regularFontFile);
    auto bold = loadTypeface (boldFontFile);

    // When either face fails, neither is set, so the framework's default face and the base's bold
    // choice both stay.
    if (regularTypeface != nullptr && bold != nullptr)
    {
        boldTypeface = bold;
        setDefaultSansSerifTypeface (regularTypeface); // also empties the framework's typeface cache
    }
}

DemoLook::~DemoLook() = default;

juce::Typeface::Ptr DemoLook::getTypefaceForFont (const juce::Font& font)
{
    // A font asked for by another typeface name falls through to the base, even when bold.
    if (boldTypeface != nullptr && font.isBold() && font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
        return boldTypeface;

    return LookAndFeel_V2::getTypefaceForFont (font);
}

//==============================================================================
void DemoLook::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                     bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // Focus on the button or a child raises saturation to 1.3 times, else 0.9 times; an opaque
    // colour ends at alpha 0.9 when enabled, 0.45 when disabled.
    auto baseColour = backgroundColour.withMultipliedSaturation (button.hasKeyboardFocus (true) ? 1.3f : 0.9f)
                                      .withMultipliedAlpha (button.isEnabled() ? 0.9f : 0.5f);

    if (shouldDrawButtonAsDown)
        baseColour = baseColour.contrasting (0.2f);
    else if (shouldDrawButtonAsHighlighted)
        baseColour = baseColour.contrasting (0.1f);

    // One pixel less leaves room for the half-pixel offset of the outline, so a 1-pixel-wide
    // button gets width 0 and draws nothing.
    const auto width = (float) button.getWidth() - 1.0f;
    const auto height = (float) button.getHeight() - 1.0f;

    if (width <= 0.0f || height <= 0.0f)
        return;

    const bool left = button.isConnectedOnLeft();
    const bool right = button.isConnectedOnRight();
    const bool top = button.isConnectedOnTop();
    const bool bottom = button.isConnectedOnBottom();

    juce::Path outline;
    // A corner stays round only when neither of the two sides meeting at it is connected to a
    // neighbour.
    outline.addRoundedRectangle (0.5f, 0.5f, width, height, buttonCornerSize, buttonCornerSize,
                                 ! (left || top), ! (right || top), ! (left || bottom), ! (right || bottom));

    // The button's colour only sets the strength of the lines; the fill is always the same.
    g.setGradientFill (juce::ColourGradient (lightGrey, width * 0.5f, height,
                                             juce::Colours::white, width * 0.5f, 0.0f, false));
    g.fillPath (outline);

    const float alpha = baseColour.getFloatAlpha();
    const float brightness = baseColour.getBrightness();

    // The white line fades with alpha and the square of brightness: alpha 0.9 and brightness 1
    // give 0.36. The transform moves it down a pixel and squeezes it to fit inside the outline.
    g.setColour (juce::Colours::white.withAlpha (0.4f * alpha * brightness * brightness));
    g.strokePath (outline, juce::PathStrokeType (1.0f),
                  juce::AffineTransform::translation (0.0f, 1.0f).scaled (1.0f, (height - 1.6f) / height));

    // The black outline follows alpha alone: 0.4 × 0.9 = 0.36 for an opaque enabled colour.
    g.setColour (juce::Colours::black.withAlpha (0.4f * alpha));
    g.strokePath (outline, juce::PathStrokeType (1.0f));
}

void DemoLook::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                 bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    // The text is capped at 15 points; a 16-pixel-high button gets 12 points and a 13.2-pixel tick
    // width.
    const float fontSize = juce::jmin (15.0f, (float) button.getHeight() * 0.75f);
    const float tickWidth = fontSize * 1.1f;

    g.setFont (fontSize);

    drawTickBox (g, button, 4.0f, ((float) button.getHeight() - tickWidth) * 0.5f, tickWidth, tickWidth,
                 button.getToggleState(), button.isEnabled(), shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);

    if (! button.isEnabled())
        g.setOpacity (0.5f);

    g.setColour (button.findColour (juce::ToggleButton::textColourId));

    // The text starts 5 pixels after the rounded tick width, keeps 2 pixels free on the right, and
    // may wrap to up to 10 lines.
    const int textX = juce::roundToInt (tickWidth) + 5;
    g.drawFittedText (button.getButtonText(), textX, 0,
                      juce::jmax (0, juce::jmax (0, button.getWidth() - textX) - 2), button.getHeight(),
                      juce::Justification::centredRight, 10);
}

// Position, size, enabled and mouse state are ignored: the box always lands at the fixed areas.
void DemoLook::drawTickBox (juce::Graphics& g, juce::Component&, float, float, float, float,
                            bool ticked, bool, bool, bool)
{
    g.setColour (midGrey);
    g.drawRoundedRectangle (tickBoxArea, tickBoxCornerSize, 1.0f);

    if (ticked)
    {
        g.setColour (juce::Colours::black);
        g.drawRect (tickMarkArea, 1.0f);
        g.fillRect (tickMarkArea);
    }
}

// Leaves the menu's area unpainted.
void DemoLook::drawPopupMenuBackground (juce::Graphics&, int, int)
{
}

void DemoLook::drawComboBox (juce::Graphics& g, int width, int height, bool,
                             int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box)
{
    g.fillAll (box.findColour (juce::ComboBox::backgroundColourId));

    // The thicker focus frame is only drawn while the box is enabled.
    if (box.isEnabled() && box.hasKeyboardFocus (false))
    {
        g.setColour (box.findColour (juce::ComboBox::buttonColourId));
        g.drawRect (0, 0, width, height, 2);
    }
    else
    {
        g.setColour (box.findColour (juce::ComboBox::outlineColourId));
        g.drawRect (0, 0, width, height, 1);
    }

    const auto x = (float) buttonX;
    const auto y = (float) buttonY;
    const auto w = (float) buttonW;
    const auto h = (float) buttonH;
    // As fractions of the button height, the up arrow runs from 0.25 to 0.45 and the down arrow
    // from 0.55 to 0.75; both span 0.3 to 0.7 of its width.
    constexpr float arrowHeight = 0.2f;

    juce::Path arrows;
    arrows.addTriangle (x + w * 0.5f, y + h * (0.45f - arrowHeight),
                        x + w * 0.7f, y + h * 0.45f,
                        x + w * 0.3f, y + h * 0.45f);
    arrows.addTriangle (x + w * 0.5f, y + h * (0.55f + arrowHeight),
                        x + w * 0.7f, y + h * 0.55f,
                        x + w * 0.3f, y + h * 0.55f);

    // Disabled boxes draw their arrows at 30% of the arrow colour's alpha.
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withMultipliedAlpha (box.isEnabled() ? 1.0f : 0.3f));
    g.fillPath (arrows);
}

void DemoLook::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                double progress, const juce::String& textToShow)
{
    // Negative progress (unknown) and finished progress are drawn by the base look.
    if (progress < 0.0 || progress >= 1.0)
    {
        LookAndFeel_V2::drawProgressBar (g, bar, width, height, progress, textToShow);
        return;
    }

    const auto background = bar.findColour (juce::ProgressBar::backgroundColourId);
    const auto foreground = bar.findColour (juce::ProgressBar::foregroundColourId);

    g.fillAll (background);
    g.setColour (foreground);
    // The bar fills inside a 1-pixel border: width 202 at progress 0.5 fills 100 pixels.
    g.fillRect (1, 1, juce::jlimit (0, width - 2, juce::roundToInt (progress * (width - 2))), height - 2);

    if (textToShow.isNotEmpty())
    {
        // The text colour contrasts with both bar colours, at 60% of the bar height.
        g.setColour (juce::Colour::contrasting (background, foreground));
        g.setFont ((float) height * 0.6f);
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}
