#include "DrawnZone.h"

#include "formats/AudioFormatRegistration.h"

namespace
{
constexpr int sourceSamplesPerThumbnailSample = 128;
constexpr float lineWidth = 1.5f;
constexpr int labelHeight = 24;
constexpr int labelIndent = 3;

// The waveform leaves room for the labels above it and for the scroll bar below.
constexpr int waveformTop = 25;
constexpr int waveformHeightReduction = 33;

const juce::Colour cursorColour { 0xffff0000 };

// The thumbnail cache keeps the waveforms of the last few files by this hash. A file replaced
// at the same path (a mix exported again) must not be drawn from the cache as the file it
// replaced. Its modification time has whole seconds (two on some file systems), and a tool can
// put the old time back, so the hash covers what the file holds as well as its path, time and
// size: all of a small file, and of a large one stretches spread evenly over it, so that
// knowing the file costs the same few reads whatever its length.
juce::int64 hashOfFileAsItIsNow (const juce::File& file)
{
    constexpr int stretches = 64;
    constexpr juce::int64 stretchBytes = 4096;

    juce::uint64 hash = static_cast<juce::uint64> (juce::FileInputSource (file, true).hashCode());
    const auto size = file.getSize();
    const auto mix = [&hash] (const void* data, size_t numBytes)
    {
        for (size_t i = 0; i < numBytes; ++i)
            hash = (hash ^ static_cast<const unsigned char*> (data)[i]) * 0x100000001b3ull; // FNV-1a
    };

    mix (&size, sizeof (size));

    if (juce::FileInputStream stream (file); stream.openedOk())
    {
        const bool whole = size <= stretches * stretchBytes;
        juce::HeapBlock<char> bytes (whole ? size : stretchBytes);

        for (int stretch = 0; stretch < (whole ? 1 : stretches); ++stretch)
        {
            const auto length = whole ? size : stretchBytes;
            const auto start = whole ? 0 : (size - stretchBytes) * stretch / (stretches - 1);

            if (stream.setPosition (start))
                mix (bytes.get(), static_cast<size_t> (juce::jmax (0, stream.read (bytes.get(), static_cast<int> (length)))));
        }
    }

    return static_cast<juce::int64> (hash);
}

juce::Parallelogram<float> makeRectangle (float x, float width, float height)
{
    return juce::Rectangle<float> (x, 0.0f, width, height);
}

// A new marker only knows the gap to the previous one, which stands in for its region width
// until the next marker or a layout pass fixes it. The rules only hide: the pieces start
// visible. Bar lines are thinned by the running bar count so that the bars that stay visible
// are evenly spread.
void thinNewMarker (MarkerComponents& marker, float gap, int barCount)
{
    if (gap <= 8.0f && ! marker.isBar)
        marker.line->setVisible (false);

    if (gap < 3.0f)
        marker.region->setVisible (false);

    if (gap < 3.0f && barCount % 2 == 0)
        marker.line->setVisible (false);

    if (gap < 1.0f && (barCount + 1) % 4 == 0)
        marker.line->setVisible (false);
}

// The layout pass knows the real region width. It starts from a visible line: beat lines go
// below 10 pixels, regions at 3 pixels and less, and bar lines keep every second bar below
// 3 pixels and every fourth below 1 pixel.
void thinLaidOutMarker (MarkerComponents& marker, float width, int barNumber)
{
    if (width <= 8.0f)
    {
        if (! marker.isBar)
            marker.line->setVisible (false);

        marker.region->setVisible (width > 3.0f);

        if (marker.isBar && width < 3.0f && barNumber % 2 == 0)
            marker.line->setVisible (false);

        if (marker.isBar && width < 1.0f && (barNumber + 1) % 4 == 0)
            marker.line->setVisible (false);
    }
    else
    {
        marker.region->setVisible (true);

        if (! marker.isBar)
            marker.line->setVisible (width > 10.0f);
    }
}
} // namespace

DrawnZone::DrawnZone (juce::AudioFormatManager& formatManagerToUse)
    : formatManager (formatManagerToUse),
      thumbnail (sourceSamplesPerThumbnailSample, formatManager, thumbnailCache)
{
    thumbnail.addChangeListener (this);
    cursor.setFill (cursorColour);
    cursor.setVisible (true);
    addChildComponent (cursor);
}

DrawnZone::~DrawnZone()
{
    thumbnail.removeChangeListener (this);
}

//==============================================================================
void DrawnZone::zoom (float delta)
{
    zoomFactor = zoomFactor * delta + zoomFactor;

    if (zoomFactor < 1.0f)
        zoomFactor = 1.0f;
    else if (zoomFactor >= 100.0f)
        zoomFactor = 100.0f;

    setBounds (getX(), getY(), juce::roundToInt ((float) getParentWidth() * zoomFactor), getHeight());
    updateCursor();

    if (cursorShown)
        followCursor = false;
}

void DrawnZone::updateCursor()
{
    if (! cursorShown)
    {
        cursor.setVisible (false);
        return;
    }

    cursor.setVisible (true);

    // The ratio is rounded to single precision before it scales the width.
    const float x = lengthSeconds > 0.0 ? (float) (playPosition / lengthSeconds) * (float) getWidth()
                                        : 0.0f;
    cursor.setRectangle (makeRectangle (x, lineWidth, (float) getHeight()));
}

void DrawnZone::clear()
{
    thumbnail.setSource (nullptr);
    zoomFactor = 1.0f;
    followCursor = true;
    lengthSeconds = 0.0;
}

void DrawnZone::setFile (const juce::File& file)
{
    if (file.isDirectory())
        return;

    thumbnail.setReader (openAudioFile (formatManager, file), hashOfFileAsItIsNow (file));
}

//==============================================================================
void DrawnZone::addMarker (float relativePosition, juce::Colour regionColour, const juce::String& label,
                           juce::Colour lineColour, bool bar)
{
    if (bar)
        ++barCount;

    barFlags.push_back (bar);
    markerInfos.add ({ relativePosition, regionColour, label });
    const int numMarkers = markerInfos.size();

    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const float x = width * relativePosition;
    const float rest = regionEndOf (numMarkers - 1) - x;
    float gap = 0.0f;

    // The previous region ended at the zone's end (or one interval on); it now ends at this marker.
    if (numMarkers > 1)
    {
        const float previousX = width * markerInfos.getReference (numMarkers - 2).relativePosition;
        gap = x - previousX;
        const float previousWidth = regionEndOf (numMarkers - 2) - previousX;
        auto& previous = *markerComponents.getUnchecked (numMarkers - 2);
        previous.region->setRectangle (makeRectangle (previousX, previousWidth, height));
        previous.label->setBounds (juce::roundToInt (previousX) + labelIndent, 0, juce::roundToInt (previousWidth), labelHeight);
    }

    // Created region first, then line, then label, so that each lies above the one before.
    auto region = std::make_unique<juce::DrawableRectangle>();
    region->setRectangle (makeRectangle (x, rest, height));
    region->setFill (regionColour);

    if (numMarkers == 1)
        region->setAlpha (0.8f);

    addAndMakeVisible (*region);

    auto line = std::make_unique<juce::DrawableRectangle>();
    line->setRectangle (makeRectangle (x, lineWidth, height));
    line->setFill (lineColour);
    addAndMakeVisible (*line);

    auto labelComponent = std::make_unique<juce::Label>();
    labelComponent->setText (label, juce::dontSendNotification);
    labelComponent->setBounds (juce::roundToInt (x) + labelIndent, 0, juce::roundToInt (rest), labelHeight);
    addAndMakeVisible (*labelComponent);
    labelComponent->setTooltip (label);

    auto* marker = markerComponents.add (std::make_unique<MarkerComponents> (
        std::move (line), std::move (region), std::move (labelComponent), bar));

    if (numMarkers > 1)
        thinNewMarker (*marker, gap, barCount);

    // Only the drawing order changes: asking for the focus here would take it from whatever
    // holds it (the main window's key handling) whenever a marker is added.
    cursor.toFront (false);
}

void DrawnZone::layoutMarkers()
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const int numMarkers = markerInfos.size();
    int barNumber = 0;

    for (int i = 0; i < numMarkers; ++i)
    {
        if (barFlags[(size_t) i])
            ++barNumber;

        const float x = width * markerInfos.getReference (i).relativePosition;
        const float regionWidth = regionEndOf (i) - x;
        auto& marker = *markerComponents.getUnchecked (i);

        marker.line->setRectangle (makeRectangle (x, lineWidth, height));
        addAndMakeVisible (*marker.line);
        marker.label->setBounds (juce::roundToInt (x) + labelIndent, 0, juce::roundToInt (regionWidth), labelHeight);
        marker.region->setRectangle (makeRectangle (x, regionWidth, height));
        thinLaidOutMarker (marker, regionWidth, barNumber);
    }
}

void DrawnZone::updateStickyLabel (int viewPositionX)
{
    const int numMarkers = markerComponents.size();

    if (numMarkers == 0)
        return;

    auto lineX = [this] (int index) { return markerComponents.getUnchecked (index)->line->getX(); };
    int index = -1;

    for (int i = 0; i + 1 < numMarkers; ++i)
    {
        if (lineX (i) <= viewPositionX && lineX (i + 1) >= viewPositionX)
        {
            index = i;
            break;
        }
    }

    if (index < 0)
    {
        // The view starts left of the first marker: no region lies under its edge.
        if (lineX (numMarkers - 1) > viewPositionX)
            return;

        index = numMarkers - 1;
    }

    const float right = regionEndOf (index);
    if (right <= (float) viewPositionX)
        return; // the music stopped before the edge: no region lies under it

    markerComponents.getUnchecked (index)->label->setBounds (viewPositionX + labelIndent, 0,
                                                             juce::roundToInt (right - (float) viewPositionX) - 2 * labelIndent,
                                                             labelHeight);
}

float DrawnZone::regionEndOf (int index) const
{
    const auto width = (float) getWidth();
    const auto positionOf = [&] (int i) { return width * markerInfos.getReference (i).relativePosition; };
    const float x = positionOf (index);
    const float end = index + 1 < markerInfos.size() ? positionOf (index + 1) : width;
    if (index == 0)
        return end;

    // No beat for more than twice the interval before: the music stopped, and the bar with it.
    const float interval = x - positionOf (index - 1);
    return end - x > 2.0f * interval ? x + interval : end;
}

void DrawnZone::clearMarkers()
{
    markerComponents.clear();
    markerInfos.clearQuick();
    markerInfos.minimiseStorageOverheads();
    barFlags.clear();
    barFlags.shrink_to_fit();
    barCount = 0;
}

int DrawnZone::getNumMarkers() const noexcept
{
    return markerInfos.size();
}

const MarkerComponents& DrawnZone::getMarkerComponents (int index) const
{
    jassert (juce::isPositiveAndBelow (index, markerComponents.size()));
    return *markerComponents.getUnchecked (index);
}

int DrawnZone::getBarCount() const noexcept
{
    return barCount;
}

//==============================================================================
double DrawnZone::getClickedPosition() const noexcept
{
    return clickedPosition;
}

void DrawnZone::setLength (double newLengthSeconds) noexcept
{
    lengthSeconds = newLengthSeconds;
}

void DrawnZone::setPlayPosition (double newPositionSeconds) noexcept
{
    playPosition = newPositionSeconds;
}

void DrawnZone::setCursorShown (bool shouldBeShown) noexcept
{
    if (shouldBeShown && ! cursorShown)
        followCursor = true;

    cursorShown = shouldBeShown;
}

bool DrawnZone::isCursorShown() const noexcept
{
    return cursorShown;
}

void DrawnZone::stopFollowingCursor() noexcept
{
    followCursor = false;
}

bool DrawnZone::isFollowingCursor() const noexcept
{
    return followCursor;
}

int DrawnZone::getCursorX() const noexcept
{
    return cursor.getX();
}

float DrawnZone::getZoomFactor() const noexcept
{
    return zoomFactor;
}

const juce::AudioThumbnail& DrawnZone::getThumbnail() const noexcept
{
    return thumbnail;
}

void DrawnZone::addListener (Listener* listener)
{
    listeners.add (listener);
}

void DrawnZone::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

//==============================================================================
void DrawnZone::mouseDown (const juce::MouseEvent& event)
{
    // The ratio in single precision, the time in double; a zone without width has no position.
    const int width = getWidth();
    clickedPosition = width > 0 ? (double) ((float) event.getMouseDownX() / (float) width) * lengthSeconds
                                : 0.0;
    followCursor = true;
    // GCC 12 mistakes the list's iterator, which unlinks itself when the loop ends, for a
    // dangling pointer.
    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdangling-pointer")
    listeners.call ([] (Listener& listener) { listener.positionClicked(); });
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE
}

void DrawnZone::paint (juce::Graphics& g)
{
    // Drawn in the context's default colour, opaque black, with the markers on top.
    thumbnail.drawChannels (g, { 0, waveformTop, getWidth(), getParentHeight() - waveformHeightReduction },
                            0.0, thumbnail.getTotalLength(), 1.0f);
}

void DrawnZone::resized()
{
    layoutMarkers();
}

void DrawnZone::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source == &thumbnail)
        repaint();
}
