/*
 * Offers a JUCE device manager exactly one device, the null output, and no input device.
 * createDevice() makes a new NullAudioIODevice for that name or an empty one.
 */
#include "NullAudioIODeviceType.h"

#include "NullAudioIODevice.h"

const char* const NullAudioIODeviceType::typeName = "No sound card";

NullAudioIODeviceType::NullAudioIODeviceType()
    : AudioIODeviceType (typeName)
{
}

NullAudioIODeviceType::~NullAudioIODeviceType() = default;

// Nothing to scan: the single device exists on every machine.
void NullAudioIODeviceType::scanForDevices()
{
}

juce::StringArray NullAudioIODeviceType::getDeviceNames (bool wantInputNames) const
{
    if (wantInputNames)
        return {};

    return { NullAudioIODevice::deviceName };
}

int NullAudioIODeviceType::getDefaultDeviceIndex (bool forInput) const
{
    return forInput ? -1 : 0;
}

int NullAudioIODeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    // Any NullAudioIODevice is output index 0; inputs and every other device get -1.
    return ! asInput && dynamic_cast<NullAudioIODevice*> (device) != nullptr ? 0 : -1;
}

bool NullAudioIODeviceType::hasSeparateInputsAndOutputs() const
{
    return true;
}

juce::AudioIODevice* NullAudioIODeviceType::createDevice (const juce::String& outputDeviceName,
                                                         const juce::String& inputDeviceName)
{
    // Any named input is refused, since the type lists none.
    if (inputDeviceName.isNotEmpty())
        return nullptr;

    if (outputDeviceName.isNotEmpty() && outputDeviceName != NullAudioIODevice::deviceName)
        return nullptr;

    return new NullAudioIODevice (getTypeName());
}
