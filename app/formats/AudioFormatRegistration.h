#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Registers the audio formats of the files the application opens with a format manager:
    WAV (the default) and AIFF through JUCE's readers with their headers checked against the
    file, ".mp3" through libmpg123 and ".wma" through FFmpeg. No other format is read: a file
    the application does not offer to open cannot reach a reader by its content either.

    Every format manager of the application is set up by this function, so the engine, the
    analysis and the waveform view all open the same files the same way.
*/
void registerAudioFormats (juce::AudioFormatManager& manager);
