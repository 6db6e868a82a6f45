#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** Registers the audio formats of the files the application opens with a format manager:
    WAV (the default) and AIFF through JUCE's readers with their headers checked against the
    file, ".wma" through FFmpeg and ".mp3" through libmpg123. No other format is read: a file
    the application does not offer to open cannot reach a reader by its content either.

    Every format manager of the application is set up by this function.
*/
void registerAudioFormats (juce::AudioFormatManager& manager);

/** Opens the file with the first format that reads its content, whatever its extension says
    (a WAV file named ".mp3" is read as the WAV file it is); nullptr when none does. The
    container decides (findAudioContainer): a file that begins as a WAV, AIFF or ASF file is
    read by that container's reader or by none (MPEG audio in a WAV file is the MP3 reader's),
    and only a file without a container is searched for MPEG frames. The formats are asked in
    the order registerAudioFormats gives them, MP3 last.

    The engine, the analysis and the waveform view all open files through this function, so
    they read a file the same way.
*/
juce::AudioFormatReader* openAudioFile (juce::AudioFormatManager& manager, const juce::File& file);
