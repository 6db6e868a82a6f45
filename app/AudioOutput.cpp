#include "AudioOutput.h"

#include "NullAudioIODevice.h"
#include "NullAudioIODeviceType.h"

namespace
{
constexpr int numInputChannels = 0;
constexpr int numOutputChannels = 2;

bool hasOpenOutput (juce::AudioDeviceManager& manager)
{
    auto* device = manager.getCurrentAudioDevice();
    return device != nullptr && device->isOpen() && ! device->getActiveOutputChannels().isZero();
}

AudioOutputKind openNullDevice (juce::AudioDeviceManager& manager)
{
    manager.addAudioDeviceType (std::make_unique<NullAudioIODeviceType>());
    // Asking for the device by name makes the manager switch to its type.
    manager.initialise (numInputChannels, numOutputChannels, nullptr, false, NullAudioIODevice::deviceName);

    return hasOpenOutput (manager) ? AudioOutputKind::nullDevice : AudioOutputKind::none;
}
} // namespace

AudioOutputKind openAudioOutput (juce::AudioDeviceManager& manager, AudioOutputChoice choice)
{
    // With the null type added first the manager never creates the system's types, so a
    // forced null output does not touch the sound system at all.
    if (choice == AudioOutputChoice::nullDeviceOnly)
        return openNullDevice (manager);

    // The error text adds nothing here: without a device there is the null output.
    manager.initialise (numInputChannels, numOutputChannels, nullptr, true);

    if (hasOpenOutput (manager))
        return AudioOutputKind::systemDevice;

    return openNullDevice (manager);
}
