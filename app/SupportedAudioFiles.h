#pragma once

#include <juce_core/juce_core.h>

/** The extensions of the audio files the application opens, dot included, in the order the
    file chooser lists them: ".wav", ".aiff", ".aif", ".mp3", ".wma".
*/
juce::StringArray getSupportedExtensions();

/** True when the file's extension (from the last dot of its name, dot included) is one of the
    supported extensions, whatever its letter case. A name without a dot, or whose only dot lies
    in a folder's name, has no extension and is refused.
*/
bool isSupportedAudioFile (const juce::File& file);

/** The file chooser's pattern: "*" before each supported extension, joined with ";". */
juce::String makeChooserPattern();
