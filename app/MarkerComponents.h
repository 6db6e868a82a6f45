#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** The three components that draw one marker inside the zone: a thin vertical line, the
    coloured region up to the next marker and a label at the top of that region.

    Deleting the pieces takes them out of the zone; they go label first, then region, then line
    (the reverse of the member order).
*/
struct MarkerComponents
{
    MarkerComponents (std::unique_ptr<juce::DrawableRectangle> lineToUse,
                      std::unique_ptr<juce::DrawableRectangle> regionToUse,
                      std::unique_ptr<juce::Label> labelToUse,
                      bool startsBar)
        : isBar (startsBar),
          line (std::move (lineToUse)),
          region (std::move (regionToUse)),
          label (std::move (labelToUse))
    {
    }

    /** True when the marker starts a bar. */
    bool isBar;

    /** The 1.5-pixel line at the marker's position. */
    std::unique_ptr<juce::DrawableRectangle> line;

    /** The region from this marker to the next one (or to the end of the zone). */
    std::unique_ptr<juce::DrawableRectangle> region;

    /** The label at the top of the region. */
    std::unique_ptr<juce::Label> label;

    JUCE_DECLARE_NON_COPYABLE (MarkerComponents)
};
