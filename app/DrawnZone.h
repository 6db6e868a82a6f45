#pragma once

#include "MarkerComponents.h"
#include "MarkerInfo.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include <vector>

/** The zoomable content of the waveform view: the loaded file's waveform, the red play cursor
    and the beat and bar markers.

    The zone is as wide as its parent times its zoom factor (1 to 100), so a viewport around it
    scrolls over the file. It turns a mouse click into a time in seconds for its listeners and
    carries the follow-the-cursor flag that the view consults when it scrolls.

    Markers are added in ascending time order with a position relative to the file length.
    A marker's region reaches to the next marker, or to the zone's end after the last one; where
    the beats stop for more than twice the interval before that marker (a silence in the music,
    or the file's end), it is only as wide as that interval. Whenever markers crowd together on
    screen their lines and regions are thinned out by their distance in pixels, and laid out
    again whenever the zone's size changes.

    The waveform is read by the thumbnail cache's background thread ("thumb cache"); everything
    else runs on the message thread.
*/
class DrawnZone : public juce::Component,
                  public juce::ChangeListener,
                  public juce::ChangeBroadcaster
{
public:
    /** Told when the user clicks in the zone; read the time with getClickedPosition(). */
    class Listener
    {
    public:
        /** Called after a click has set the clicked position. */
        virtual void positionClicked() = 0;

    protected:
        // Listeners are never deleted through this interface.
        ~Listener() = default;
    };

    /** Creates an empty zone that opens files through the given format manager (see
        openAudioFile), which must outlive the zone.
    */
    explicit DrawnZone (juce::AudioFormatManager& formatManager);
    ~DrawnZone() override;

    //==============================================================================
    /** Grows the zoom factor by the fraction delta of itself (+0.1 is 10 % more), keeps it in
        1 to 100 and resizes the zone to its parent's width times the factor. A zoom while the
        cursor is shown stops the following.
    */
    virtual void zoom (float delta);

    /** Places the cursor at the play position, or hides it when it is not shown. */
    void updateCursor();

    /** Removes the thumbnail's source and resets the zoom factor, the following and the
        length. The width, the cursor and the markers stay as they are.
    */
    void clear();

    /** Starts loading the waveform of the file; a directory is ignored and the previous source
        stays. A waveform kept in the thumbnail cache is used only for the file as it is now
        (the same path, modification time, size and content).
    */
    void setFile (const juce::File& file);

    //==============================================================================
    /** Adds a marker at the position relative to the file length; bar is true when it starts a
        bar. Markers must be added in ascending order.
    */
    void addMarker (float relativePosition, juce::Colour regionColour, const juce::String& label,
                    juce::Colour lineColour, bool bar);

    /** Places every marker for the current size and thins out the ones that crowd together. */
    void layoutMarkers();

    /** Pins the label of the region under the view's left edge (viewPositionX, in zone
        pixels) to that edge, so that the current bar's label stays readable while scrolling.
    */
    void updateStickyLabel (int viewPositionX);

    /** Deletes every marker and restarts the bar count. */
    void clearMarkers();

    /** Returns the number of markers. */
    int getNumMarkers() const noexcept;

    /** Returns the drawn pieces of marker index (0 <= index < getNumMarkers()). */
    const MarkerComponents& getMarkerComponents (int index) const;

    /** Returns the number of bar markers added since the markers were last cleared. */
    int getBarCount() const noexcept;

    //==============================================================================
    /** Returns the time in seconds of the last click. */
    double getClickedPosition() const noexcept;

    /** Sets the length of the loaded file in seconds. */
    void setLength (double newLengthSeconds) noexcept;

    /** Sets the play position in seconds; the cursor moves at the next updateCursor(). */
    void setPlayPosition (double newPositionSeconds) noexcept;

    /** Shows or hides the cursor; showing a hidden cursor turns following on. */
    void setCursorShown (bool shouldBeShown) noexcept;

    /** Returns true while the cursor is displayed. */
    bool isCursorShown() const noexcept;

    /** Turns following of the cursor off. */
    void stopFollowingCursor() noexcept;

    /** Returns true when the view should keep the cursor in sight. */
    bool isFollowingCursor() const noexcept;

    /** Returns the cursor's x position in the zone, in whole pixels. */
    int getCursorX() const noexcept;

    /** Returns the zoom factor, 1 to 100. */
    float getZoomFactor() const noexcept;

    /** Returns the thumbnail that draws the waveform. */
    const juce::AudioThumbnail& getThumbnail() const noexcept;

    /** Registers a listener for clicks; it is not owned. */
    void addListener (Listener* listener);

    /** Removes a listener added with addListener(). */
    void removeListener (Listener* listener);

    //==============================================================================
    /** @internal */
    void mouseDown (const juce::MouseEvent& event) override;
    /** @internal */
    void paint (juce::Graphics& g) override;
    /** @internal */
    void resized() override;
    /** @internal */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

private:
    float regionEndOf (int index) const;

    std::vector<bool> barFlags;
    juce::AudioFormatManager& formatManager;
    juce::AudioThumbnailCache thumbnailCache { 5 };
    juce::AudioThumbnail thumbnail;
    juce::Array<MarkerInfo> markerInfos;
    juce::OwnedArray<MarkerComponents> markerComponents;
    juce::DrawableRectangle cursor;
    float zoomFactor = 1.0f;
    bool followCursor = true;
    bool cursorShown = false;
    double playPosition = 0.0;
    double lengthSeconds = 0.0;
    double clickedPosition = 0.0;
    int barCount = 0;
    juce::ListenerList<Listener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DrawnZone)
};
