#pragma once

#include "formats/DecoderGlue.h"

/** Reads MPEG audio files (".mp3": layer III, and layers I and II, which libmpg123 decodes as
    well) through libmpg123, and MPEG audio in a WAV file whose format chunk says so (format
    tags 0x55 and 0x50), from its data chunk.

    The reader decodes from the juce::InputStream it is given, which must be able to seek. Its
    length is exact: the whole stream is scanned when the reader is made, and the encoder's
    delay and padding are left out when the file records them, so sample n of the reader is
    sample n of the audio that was encoded. A read after a seek gives the samples of a read
    from the start, exactly in the stereo MPEG-1 files measured and to within 1.2e-7 in mono
    MPEG-1 and in MPEG-2 and 2.5 files (libmpg123 restarts its synthesis filter bank at a
    frame), also in VBR files: enough frames before the target are decoded to fill the bit
    reservoir. The samples are 32-bit floats at the file's own rate and channel count.

    The container decides (see findAudioContainer): a WAV file in another encoding, an AIFF
    file and an ASF file give no reader, whatever libmpg123 would find in them. The tags
    before the audio, and the zeros that some taggers (or an unfinished download) leave around
    them, are skipped unread. libmpg123 then reads only the stream's own frames, as
    findMpegStreamFrames finds them: the first within one frame (1729 bytes) of where the tags
    end, and those that follow it in its format. libmpg123 finds false frame headers in any
    bytes (some 50 KB into 16-bit samples, in random bytes, in a run of words that look like
    headers); bytes of another file joined on behind the stream, or of another format, are
    none of its frames, and the audio ends with the stream's last frame.

    Damage does not end the stream: past it the walk searches for the stream's next frames.
    A stream joined on of the same format is read on; when its encoder's Info frame tells
    libmpg123 it is another stream, the length is counted by decoding the stream once, and a
    seek decodes forward from the start or from the position reached.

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
