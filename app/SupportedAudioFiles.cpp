#include "SupportedAudioFiles.h"

juce::StringArray getSupportedExtensions()
{
    return { ".wav", ".aiff", ".aif", ".mp3", ".wma" };
}

bool isSupportedAudioFile (const juce::File& file)
{
    // getFileExtension() looks only after the last path separator, so a dot in a folder's
    // name never passes for the file's extension.
    const auto extension = file.getFileExtension();
    return extension.isNotEmpty() && getSupportedExtensions().contains (extension, true);
}

juce::String makeChooserPattern()
{
    juce::StringArray patterns;

    for (const auto& extension : getSupportedExtensions())
        patterns.add ("*" + extension);

    return patterns.joinIntoString (";");
}
