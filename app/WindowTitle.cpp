#include "WindowTitle.h"

#include "FileAnalysis.h"

juce::String makeTitleText (const juce::String& analysisVersion)
{
    // The part after "+" names the library's build, which means nothing to a user.
    return "Tavrin " + analysisVersion.upToFirstOccurrenceOf ("+", false, false);
}

juce::String makeTitleText()
{
    return makeTitleText (FileAnalysis::getVersionString());
}

juce::String makeTitleText (const juce::File& loadedFile)
{
    return makeTitleText() + " - " + loadedFile.getFileName();
}
