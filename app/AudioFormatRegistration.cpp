/*
 * Registers the framework's basic formats, then the MP3 and WMA readers, neither as default.
 */
#include "AudioFormatRegistration.h"

#include "Mp3AudioFormat.h"
#include "WmaAudioFormat.h"

void registerAudioFormats (juce::AudioFormatManager& manager)
{
    manager.registerBasicFormats();
    manager.registerFormat (new Mp3AudioFormat(), false);
    manager.registerFormat (new WmaAudioFormat(), false);
}
