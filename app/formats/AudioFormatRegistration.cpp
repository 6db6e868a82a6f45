#include "formats/AudioFormatRegistration.h"

#include "formats/CheckedPcmFormats.h"
#include "formats/Mp3AudioFormat.h"
#include "formats/WmaAudioFormat.h"

void registerAudioFormats (juce::AudioFormatManager& manager)
{
    manager.registerFormat (new CheckedWavAudioFormat(), true);
    manager.registerFormat (new CheckedAiffAudioFormat(), false);
    manager.registerFormat (new Mp3AudioFormat(), false);
    manager.registerFormat (new WmaAudioFormat(), false);
}
