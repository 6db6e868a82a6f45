#pragma once

#include <juce_core/juce_core.h>

/** The main window's title before any file is loaded: "Tavrin " and the analysis library's
    version up to its first "+" (all of it when it has none), as in "Tavrin 4.2.2".
*/
juce::String makeTitleText (const juce::String& analysisVersion);

/** makeTitleText() for the analysis library this program is built with. */
juce::String makeTitleText();

/** The title while a file is loaded: the title text, " - " and the file's name without its
    folders.
*/
juce::String makeTitleText (const juce::File& loadedFile);
