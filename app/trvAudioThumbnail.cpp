#include "trvAudioThumbnail.h"

#include <cmath>

namespace
{
constexpr int timerPeriodMilliseconds = 20;
constexpr int frameInset = 3;
constexpr int buttonSize = 24;
constexpr int hintInset = 20;
constexpr float buttonZoomStep = 0.1f;

const juce::Colour frameColour { 0xffbcbcbc };
const juce::Colour hintColour { 0xff000000 };
const juce::String hintText { "Press load to open a file, or drag a file here." };
} // namespace

trvAudioThumbnail::trvAudioThumbnail (juce::AudioFormatManager& formatManager)
    : drawnZone (formatManager)
{
    // The view handles the wheel for everything inside the viewport.
    viewport.addMouseListener (this, true);
    viewport.getHorizontalScrollBar().addListener (this);
    viewport.setViewedComponent (&drawnZone, false);
    viewport.setScrollBarsShown (false, true, false, true);
    addAndMakeVisible (viewport);

    drawnZone.addListener (this);
    drawnZone.setBoundsRelative (0.0f, 0.0f, 1.0f, 1.0f);
    drawnZone.toFront (false);
    drawnZone.setSize (juce::roundToInt ((float) viewport.getWidth() * drawnZone.getZoomFactor()),
                       viewport.getHeight() - viewport.getScrollBarThickness());

    hintLabel.setText (hintText, juce::dontSendNotification);
    hintLabel.setFont (juce::Font (24.0f));
    hintLabel.setColour (juce::Label::textColourId, hintColour);
    hintLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (hintLabel);

    addAndMakeVisible (zoomInButton);
    zoomInButton.setButtonText ("+");
    zoomInButton.addListener (this);
    addAndMakeVisible (zoomOutButton);
    zoomOutButton.setButtonText ("-");
    zoomOutButton.addListener (this);

    viewport.getHorizontalScrollBar().setAutoHide (false);
    startTimer (timerPeriodMilliseconds);
}

trvAudioThumbnail::~trvAudioThumbnail()
{
    stopTimer();
}

//==============================================================================
void trvAudioThumbnail::loadFile (juce::File file, juce::uint64 newNumSamples, double sampleRate, float zoom)
{
    clear();
    hintLabel.setVisible (false);
    drawnZone.setFile (file);

    numSamples = newNumSamples;
    lengthSeconds = sampleRate > 0.0 ? (double) newNumSamples / sampleRate : 0.0;
    drawnZone.setLength (lengthSeconds);

    // clear() has set the factor to 1, so the zoom is relative to 1.
    drawnZone.zoom (zoom / drawnZone.getZoomFactor());
}

void trvAudioThumbnail::clear()
{
    drawnZone.clearMarkers();
    hintLabel.setVisible (true);
    numSamples = 0;
    lengthSeconds = 0.0;
    drawnZone.setBounds (drawnZone.getX(), drawnZone.getY(), getWidth(),
                         viewport.getHeight() - viewport.getScrollBarThickness() - frameInset);
    drawnZone.clear();
}

void trvAudioThumbnail::clearMarkers()
{
    drawnZone.clearMarkers();
}

void trvAudioThumbnail::addMarker (float timeSeconds, juce::Colour regionColour, const juce::String& label,
                                   juce::Colour lineColour, bool bar)
{
    // Without a file length there is no position to give; such markers stand at the start.
    const float relativePosition = lengthSeconds > 0.0 ? (float) (timeSeconds / lengthSeconds) : 0.0f;
    drawnZone.addMarker (relativePosition, regionColour, label, lineColour, bar);
}

void trvAudioThumbnail::setPlayPosition (double positionSeconds)
{
    drawnZone.setPlayPosition (positionSeconds);
}

void trvAudioThumbnail::setCursorShown (bool shouldBeShown)
{
    drawnZone.setCursorShown (shouldBeShown);
}

double trvAudioThumbnail::getClickedPosition() const
{
    return drawnZone.getClickedPosition();
}

void trvAudioThumbnail::focusCursor()
{
    if (! drawnZone.isCursorShown())
        return;

    jumpToCursorIfOutOfSight();
    drawnZone.updateStickyLabel (viewport.getViewPositionX());
}

void trvAudioThumbnail::keepCursorInView()
{
    if (! drawnZone.isCursorShown() || ! drawnZone.isFollowingCursor())
        return;

    jumpToCursorIfOutOfSight();
    drawnZone.updateStickyLabel (viewport.getViewPositionX());
}

void trvAudioThumbnail::addListener (Listener* listener)
{
    listeners.add (listener);
}

void trvAudioThumbnail::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

DrawnZone& trvAudioThumbnail::getDrawnZone() noexcept
{
    return drawnZone;
}

juce::Viewport& trvAudioThumbnail::getViewport() noexcept
{
    return viewport;
}

juce::uint64 trvAudioThumbnail::getNumSamples() const noexcept
{
    return numSamples;
}

double trvAudioThumbnail::getLengthSeconds() const noexcept
{
    return lengthSeconds;
}

//==============================================================================
void trvAudioThumbnail::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    if (std::abs (wheel.deltaY) > std::abs (wheel.deltaX))
    {
        // Zoom about the mouse: the point under it stays under it.
        const float relativeX = relativeTo (event.getEventRelativeTo (&drawnZone).x, drawnZone.getWidth());
        drawnZone.zoom (wheel.deltaY);
        viewport.setViewPosition (juce::roundToInt ((float) drawnZone.getWidth() * relativeX)
                                      - event.getEventRelativeTo (&viewport).x,
                                  0);
    }
    else
    {
        viewport.setViewPosition (viewport.getViewPositionX()
                                      - juce::roundToInt ((float) viewport.getMaximumVisibleWidth() * wheel.deltaX),
                                  viewport.getViewPositionY());

        if (drawnZone.isCursorShown())
            drawnZone.stopFollowingCursor();
    }

    drawnZone.updateStickyLabel (viewport.getViewPositionX());
}

void trvAudioThumbnail::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    const int scrollBarThickness = viewport.getScrollBarThickness();

    g.fillAll (juce::Colours::white);
    g.setColour (frameColour);
    g.fillRect (0, viewport.getHeight() - scrollBarThickness, width, 3);
    g.drawRoundedRectangle (1.0f, 1.0f, (float) juce::jmax (0, width - 2), (float) juce::jmax (0, height - 2), 4.0f, 3.0f);
    g.fillRoundedRectangle (0.0f, (float) (height - scrollBarThickness - 3), (float) width,
                            (float) (scrollBarThickness + 3), 4.0f);
}

void trvAudioThumbnail::resized()
{
    const int width = getWidth();
    const int height = getHeight();

    viewport.setBounds (frameInset, frameInset, juce::jmax (0, width - 2 * frameInset), juce::jmax (0, height - 2 * frameInset));
    zoomOutButton.setBounds (width - 2 * buttonSize - frameInset, frameInset, buttonSize, buttonSize);
    zoomInButton.setBounds (width - buttonSize - frameInset, frameInset, buttonSize, buttonSize);

    // Keep the same part of the file at the left edge.
    const float relativeX = relativeTo (viewport.getViewPositionX(), drawnZone.getWidth());
    drawnZone.setBounds (viewport.getX(), viewport.getY(), drawnZone.getWidth(), viewport.getHeight());
    viewport.setViewPosition ((int) std::floor ((float) drawnZone.getWidth() * relativeX + 0.5f),
                              viewport.getViewPositionY());
    drawnZone.updateStickyLabel (viewport.getViewPositionX());

    hintLabel.setBounds (hintInset, hintInset, juce::jmax (0, viewport.getWidth() - 2 * hintInset),
                         juce::jmax (0, viewport.getHeight() - 2 * hintInset));
}

void trvAudioThumbnail::buttonClicked (juce::Button* button)
{
    // Zoom about the middle of the view: the point there stays there.
    const int half = getWidth() / 2;
    const float relativeCentre = relativeTo (viewport.getViewPositionX() + half, drawnZone.getWidth());

    if (button == &zoomInButton)
        drawnZone.zoom (buttonZoomStep);
    else if (button == &zoomOutButton)
        drawnZone.zoom (-buttonZoomStep);

    viewport.setViewPosition (juce::roundToInt ((float) drawnZone.getWidth() * relativeCentre) - half, 0);
}

void trvAudioThumbnail::timerCallback()
{
    drawnZone.updateCursor();
    keepCursorInView();
}

void trvAudioThumbnail::positionClicked()
{
    // GCC 12 mistakes the list's iterator, which unlinks itself when the loop ends, for a
    // dangling pointer.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call ([] (Listener& listener) { listener.positionClicked(); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

void trvAudioThumbnail::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    // The report comes later through the message loop for every change of the visible range,
    // the view's own jumps to the cursor included. Those must not end the following, or the
    // view would follow the cursor across one screen only; any other move ends it.
    if (ownJumpPosition >= 0 && juce::roundToInt (newRangeStart) == ownJumpPosition)
    {
        ownJumpPosition = -1;
        return;
    }

    if (drawnZone.isCursorShown())
        drawnZone.stopFollowingCursor();
}

//==============================================================================
void trvAudioThumbnail::jumpToCursorIfOutOfSight()
{
    const int cursorX = drawnZone.getCursorX();
    const int viewX = viewport.getViewPositionX();

    if (cursorX > viewX + viewport.getWidth() || cursorX < viewX)
    {
        // The scroll bar may report the move before setViewPosition returns.
        ownJumpPosition = juce::jlimit (0, juce::jmax (0, drawnZone.getWidth() - viewport.getViewWidth()), cursorX);
        viewport.setViewPosition (cursorX, 0);
    }
}

float trvAudioThumbnail::relativeTo (int position, int width) noexcept
{
    // A zone without width (before the first layout, or a view of width 0) has no relative
    // positions; 0 keeps the view at the start instead of turning 0 / 0 into a position.
    return width > 0 ? (float) position / (float) width : 0.0f;
}
