#pragma once

#include <juce_graphics/juce_graphics.h>

/** What the waveform view knows of one beat or bar marker: where it stands and how its region
    and label look. The drawn pieces themselves are held by MarkerComponents.
*/
struct MarkerInfo
{
    /** Marker time divided by the file length: 0 at the start, 1 at the end. */
    float relativePosition = 0.0f;

    /** Fill of the region that reaches from this marker to the next one. */
    juce::Colour regionColour;

    /** Text shown at the top of the marker's region. */
    juce::String label;
};
