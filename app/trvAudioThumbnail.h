#pragma once

#include "DrawnZone.h"

#include <juce_audio_utils/juce_audio_utils.h>

/** The waveform panel: a horizontally scrolling viewport over a DrawnZone, with zoom buttons
    "+" and "-", zooming with the mouse wheel, horizontal scrolling with a sideways wheel, a
    hint while no file is loaded, and a cursor that follows playback.

    While following is on and the cursor is shown, the view jumps so that a cursor that has left
    the visible part stands at its left edge. Any change of the scroll bar's range while the
    cursor is shown turns following off (the view's own jumps included), as do zooming and
    sideways scrolling; a click in the waveform, a newly shown cursor and clear() turn it on.

    A 20 ms timer moves the cursor. Message thread only.
*/
class trvAudioThumbnail : public juce::Component,
                          public juce::Button::Listener,
                          public juce::Timer,
                          public DrawnZone::Listener,
                          public juce::ScrollBar::Listener
{
public:
    /** Told when the user clicks in the waveform; read the time with getClickedPosition(). */
    class Listener
    {
    public:
        /** Called after a click in the waveform. */
        virtual void positionClicked() = 0;

    protected:
        // Listeners are never deleted through this interface.
        ~Listener() = default;
    };

    /** A viewport that leaves the mouse wheel to the view around it. */
    class MyViewport : public juce::Viewport
    {
    public:
        /** Does nothing: the wheel zooms or scrolls through trvAudioThumbnail::mouseWheelMove. */
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    };

    /** Creates an empty view whose waveform opens files through the given format manager,
        which must outlive the view.
    */
    explicit trvAudioThumbnail (juce::AudioFormatManager& formatManager);
    ~trvAudioThumbnail() override;

    //==============================================================================
    /** Shows the waveform of a file of numSamples samples at sampleRate. The view is cleared
        first, so the zoom factor ends at 1 + zoom. A directory loads no waveform.
    */
    void loadFile (juce::File file, juce::uint64 numSamples, double sampleRate, float zoom);

    /** Removes the waveform and the markers and shows the hint; the zone becomes as wide as the view. */
    void clear();

    /** Removes every marker. */
    void clearMarkers();

    /** Adds a beat marker at a time in seconds of the loaded file; bar is true on a downbeat.
        Markers must be added in time order, after loadFile().
    */
    void addMarker (float timeSeconds, juce::Colour regionColour, const juce::String& label,
                    juce::Colour lineColour, bool bar);

    /** Sets the play position in seconds; the cursor moves on the next timer tick. */
    void setPlayPosition (double positionSeconds);

    /** Shows the cursor while playing; showing a hidden cursor turns following on. */
    void setCursorShown (bool shouldBeShown);

    /** Returns the time in seconds of the last click in the waveform. */
    double getClickedPosition() const;

    /** Scrolls so that the cursor stands at the left edge if it is out of sight, without
        turning following on. Does nothing while the cursor is hidden.
    */
    void focusCursor();

    /** Scrolls to a cursor that is out of sight, when the cursor is shown and following is on. */
    void keepCursorInView();

    /** Registers a listener for clicks; it is not owned. */
    void addListener (Listener* listener);

    /** Removes a listener added with addListener(). */
    void removeListener (Listener* listener);

    /** Returns the zone with the waveform, cursor and markers. */
    DrawnZone& getDrawnZone() noexcept;

    /** Returns the viewport that scrolls over the zone. */
    juce::Viewport& getViewport() noexcept;

    /** Returns the length of the loaded file in samples, 0 when cleared. */
    juce::uint64 getNumSamples() const noexcept;

    /** Returns the length of the loaded file in seconds, 0 when cleared. */
    double getLengthSeconds() const noexcept;

    //==============================================================================
    /** @internal */
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void buttonClicked (juce::Button* button) override;
    /** @internal */
    void timerCallback() override;
    /** @internal */
    void positionClicked() override;
    /** @internal */
    void scrollBarMoved (juce::ScrollBar* scrollBar, double newRangeStart) override;

private:
    void jumpToCursorIfOutOfSight();
    static float relativeTo (int position, int width) noexcept;

    DrawnZone drawnZone;
    juce::TextButton zoomInButton;
    juce::TextButton zoomOutButton;
    juce::Label hintLabel;
    juce::uint64 numSamples = 0;
    double lengthSeconds = 0.0;
    juce::TooltipWindow tooltipWindow;
    MyViewport viewport;
    juce::ListenerList<Listener> listeners;
    int ownJumpPosition = -1; // where the last jump to the cursor put the view, until its report arrives

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (trvAudioThumbnail)
};
