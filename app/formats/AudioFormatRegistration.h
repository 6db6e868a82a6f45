#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Registers every audio format the application reads with a format manager: JUCE's basic
    formats (WAV first, as the default, then AIFF, FLAC and Ogg Vorbis), then ".mp3" through
    libmpg123 and ".wma" through FFmpeg.

    Every format manager of the application is set up by this function, so the engine, the
    analysis and the waveform view all open the same files the same way.
*/
void registerAudioFormats (juce::AudioFormatManager& manager);
