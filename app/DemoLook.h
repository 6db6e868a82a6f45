#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The application's flat grey look: light grey scroll bars, combo boxes and progress bars,
    buttons filled with a light vertical gradient, square tick boxes, and no popup-menu
    background.

    The main component makes one DemoLook the default look-and-feel of the whole program, so
    the progress window of the analysis and the waveform view's controls use it too.

    The default sans-serif face is DejaVu Sans, loaded from the system's font files, so that
    text, and with it the layout of the main window, measures the same on every machine that
    has the font; without the files the framework's own choice stands.
*/
class DemoLook : public juce::LookAndFeel_V2
{
public:
    /** Sets the look's colours and loads its fonts. */
    DemoLook();
    ~DemoLook() override;

    //==============================================================================
    /** Fills a button with a gradient from light grey at the bottom to white at the top, in a
        rounded outline whose corners are square where the button touches a neighbour, with a
        faint white inner line and a black outline whose strength follows the button colour's
        alpha and brightness. Nothing is drawn for a button narrower or lower than 2 pixels.
    */
    void drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Draws the tick box and then the text, right-aligned beside it. */
    void drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                           bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    /** Draws a 20 x 20 rounded box at (3, 3) whatever rectangle is asked for, with a solid
        10 x 10 black square in it when ticked.
    */
    void drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool shouldDrawButtonAsHighlighted,
                      bool shouldDrawButtonAsDown) override;

    /** Draws nothing: popup menus have no background of their own. */
    void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;

    /** Fills the box, frames it (2 pixels in the button colour while it has the keyboard
        focus, else 1 pixel in the outline colour) and draws an up and a down arrow.
    */
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox& box) override;

    /** Draws a flat bar for progress in [0, 1); anything else (an unknown or finished
        progress) as the base look does.
    */
    void drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                          double progress, const juce::String& textToShow) override;

    /** Returns the pinned bold face for bold default sans-serif text, the base's choice
        otherwise.
    */
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

private:
    juce::Typeface::Ptr boldTypeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DemoLook)
};
