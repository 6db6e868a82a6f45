#pragma once

#include <juce_core/juce_core.h>

/** The containers of the files the application reads, told apart by their first bytes. */
enum class AudioContainer
{
    /** "RIFF" or "RF64": a WAV file, read by the WAV reader, or by the MP3 reader when its
        format chunk says MPEG audio. */
    wav,
    /** "FORM": an AIFF or AIFF-C file, read by the AIFF reader. */
    aiff,
    /** The ASF header object's GUID: a Windows Media file, read by the WMA reader. */
    asf,
    /** No container: MPEG audio, which the MP3 reader finds by searching, or no audio at all. */
    none
};

/** The container that the stream's bytes from its position on begin with. The container
    decides which reader may read a file: each reader refuses a stream in another's, so that
    no bytes of one format are misread by the reader of another (libmpg123 finds false frame
    headers in any bytes). The stream's position is restored. */
AudioContainer findAudioContainer (juce::InputStream& stream);

/** The container's name as a user knows it ("WAV", "AIFF", "Windows Media"); empty for none. */
juce::String getContainerName (AudioContainer container);
