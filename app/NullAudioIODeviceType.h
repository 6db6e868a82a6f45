#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** The device type that offers NullAudioIODevice: one output device, no inputs.

    Add it to a juce::AudioDeviceManager when no real output device opens (see
    openAudioOutput()), so that playback runs on a machine without a sound card.
*/
class NullAudioIODeviceType : public juce::AudioIODeviceType
{
public:
    /** The type's name, as the device manager lists it. */
    static const char* const typeName;

    NullAudioIODeviceType();
    ~NullAudioIODeviceType() override;

    void scanForDevices() override;
    /** The null output's name for outputs, nothing for inputs. */
    juce::StringArray getDeviceNames (bool wantInputNames = false) const override;
    int getDefaultDeviceIndex (bool forInput) const override;
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override;
    bool hasSeparateInputsAndOutputs() const override;
    /** A new NullAudioIODevice when the output name is the null output's (or empty) and no
        input is asked for; nullptr otherwise.
    */
    juce::AudioIODevice* createDevice (const juce::String& outputDeviceName, const juce::String& inputDeviceName) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NullAudioIODeviceType)
};
