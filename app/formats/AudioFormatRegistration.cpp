#include "formats/AudioFormatRegistration.h"

#include "formats/Mp3AudioFormat.h"
#include "formats/WmaAudioFormat.h"

void registerAudioFormats (juce::AudioFormatManager& manager)
{
    manager.registerBasicFormats();
    manager.registerFormat (new Mp3AudioFormat(), false);
    manager.registerFormat (new WmaAudioFormat(), false);
}
