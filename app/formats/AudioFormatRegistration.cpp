/*
 * Sets up every format manager with WAV as the default, then AIFF, WMA and MP3, and opens files by
 * their content through it. The manager owns each format object it is given.
 */
#include "formats/AudioFormatRegistration.h"

#include "formats/CheckedPcmFormats.h"
#include "formats/Mp3AudioFormat.h"
#include "formats/WmaAudioFormat.h"

void registerAudioFormats (juce::AudioFormatManager& manager)
{
    manager.registerFormat (new CheckedWavAudioFormat(), true);
    manager.registerFormat (new CheckedAiffAudioFormat(), false);
    manager.registerFormat (new WmaAudioFormat(), false);
    manager.registerFormat (new Mp3AudioFormat(), false);
}

juce::AudioFormatReader* openAudioFile (juce::AudioFormatManager& manager, const juce::File& file)
{
    return manager.createReaderFor (file.createInputStream());
}
