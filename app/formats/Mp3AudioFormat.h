#pragma once

#include "formats/DecoderGlue.h"

/** Reads MPEG audio files (".mp3": layer III, and layers I and II, which libmpg123 decodes as
    well) through libmpg123, and MPEG audio in a WAV file whose format chunk says so (format
    tags 0x55 and 0x50), from its data chunk.

    The reader decodes from the juce::InputStream it is given, which must be able to seek. Its
    length is exact: the whole stream is scanned when the reader is made, and the encoder's
    delay and padding are left out when the file records them, so sample n of the reader is
    sample n of the audio that was encoded. A read after a seek gives the samples of a read
    from the start to within a few units in the last place of a float (libmpg123 restarts its
    synthesis filter bank at a frame), also in VBR files: enough frames before the target are
    decoded to fill the bit reservoir. The samples are 32-bit floats at the file's own rate and
    channel count.

    The container decides (see findAudioContainer): a WAV file in another encoding, an AIFF
    file and an ASF file give no reader, whatever libmpg123 would find in them. Nor does a
    stream whose first audio frame libmpg123 finds more than one frame (1729 bytes) after its
    ID3v2 tags, and the zeros that some taggers (or an unfinished download) leave around them:
    libmpg123 finds false frame headers in any bytes, some 50 KB into 16-bit samples. The tags
    are skipped unread, and libmpg123 is handed the stream from where they end, buffered.

    Damage does not end the stream: the decoder searches past it for the next frame. Audio in
    another format than the first frame's (a frame header found in damaged data, or another
    file stitched on) is left out. When the scan met either, the length is counted by decoding
    the stream once, and a seek decodes forward from the start or from the position reached.

    Only reading is supported.
*/
class Mp3AudioFormat : public decoderglue::ReadOnlyCompressedFormat
{
public:
    Mp3AudioFormat();
    ~Mp3AudioFormat() override;

    /** The sample rates MPEG audio can carry. */
    juce::Array<int> getPossibleSampleRates() override;

    /** Returns a reader for the stream, or nullptr when it holds no MPEG audio that can be
        decoded. On success the reader owns the stream; on failure the stream is deleted only
        when deleteStreamIfOpeningFails is true.
    */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Mp3AudioFormat)
};
