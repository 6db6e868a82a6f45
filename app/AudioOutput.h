#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** Which output device openAudioOutput() may use. */
enum class AudioOutputChoice
{
    /** The system's default output device; the null output when that does not open. */
    defaultDeviceElseNull,
    /** The null output only, without looking at the system's devices (tests, headless runs). */
    nullDeviceOnly
};

/** The device that openAudioOutput() opened. */
enum class AudioOutputKind
{
    /** A real output device of the system. */
    systemDevice,
    /** The paced null output (NullAudioIODevice). */
    nullDevice,
    /** Nothing opened. */
    none
};

/** Opens the application's audio output on a device manager: no inputs and two outputs on
    the system's default device or, when no output device opens, on the null output, so that
    playback runs the same on a machine without a sound card.

    Call it once, on a manager that has opened nothing yet. The device is running when this
    returns; add the audio callback to the manager as usual.
*/
AudioOutputKind openAudioOutput (juce::AudioDeviceManager& manager,
                                 AudioOutputChoice choice = AudioOutputChoice::defaultDeviceElseNull);
