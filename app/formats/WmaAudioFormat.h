#pragma once

#include "formats/DecoderGlue.h"

/** Reads Windows Media Audio files (".wma": audio in an ASF container) through FFmpeg's
    libavformat and libavcodec.

    The reader decodes from the juce::InputStream it is given, which must be able to seek. When
    the reader is made it decodes the whole stream once: that gives the exact length (the
    container's own duration is only known to the millisecond and counts the decoder's delay)
    and an index of where each packet's audio starts. A seek goes back a few packets before the
    target through that index and decodes forward, so reading from any position gives exactly
    the samples that reading from the start would, with two exceptions. At their lowest bit
    rates (32 kbit/s for stereo at 44.1 kHz) WMA 1 and 2 code the high bands as noise, which the
    decoder draws from a table it starts again when it is opened: after a seek the music is the
    same and the noise another (20 to 30 dB below the music). And a damaged stream can carry
    the decoder's state further than the packets decoded before the target. Decoding from the
    start instead would stall playback for as long as the file takes to decode up to there. The
    samples are 32-bit floats at the file's own rate and channel count.

    Only the codecs of Windows Media Audio are read (versions 1 and 2, 9 Professional, 9
    Lossless and 9 Voice): an ASF file of MP3, PCM, ADPCM, AAC, FLAC or any other codec gives no
    reader. So does one whose audio stream's header gives a rate or channel count outside the
    limits of AudioLayoutLimits.h, as a WAV file's would.

    The header's channel count, codec, byte rate and sample rate tell the decoder how to read
    the packets; a header that is not the stream's gives no reader either. Its codec data must
    have the length of its codec's; no more than one packet in ten may be refused by the
    decoder or decode into samples beyond 4 (12 dB above full scale), which no encoder makes
    of audio; and the samples must take as long as the packets' times say, to within 2 %. In
    a stream that passes, a frame of such samples (damage) is silence, on every read alike.

    Only reading is supported.
*/
class WmaAudioFormat : public decoderglue::ReadOnlyCompressedFormat
{
public:
    WmaAudioFormat();
    ~WmaAudioFormat() override;

    /** The sample rates Windows Media Audio encoders use. */
    juce::Array<int> getPossibleSampleRates() override;

    /** Returns a reader for the stream, or nullptr when it is not an ASF stream with Windows
        Media Audio that can be decoded. On success the reader owns the stream; on failure the
        stream is deleted only when deleteStreamIfOpeningFails is true.
    */
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WmaAudioFormat)
};
