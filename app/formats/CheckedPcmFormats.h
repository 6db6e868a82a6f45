#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

/** The largest sample frame (all channels of one sample), in bytes, that the checked readers
    accept: JUCE's readers decode through a buffer of 5760 bytes and cannot take a frame larger
    than that (a WAV header claiming 3,000 channels of 16 bits would never finish reading). */
constexpr int maxPcmBytesPerFrame = 4096;

/** JUCE's WAV reader, with its header checked against the file it describes.

    The reader's length is cut to the audio the file holds: a header that claims more (a file
    cut short, or a damaged size field) gives the samples that are there and no invented
    silence after them. A header whose sample layout the reader cannot decode (a sample size
    other than 8, 16, 24 or 32 bits, float samples of other than 32 bits, a frame of more than
    maxPcmBytesPerFrame bytes, a length below 0) gives no reader, and so does a chunk that the reader loads whole (smpl, inst,
    cue, bext) claiming more bytes than the file holds: the reader would allocate what the
    header claims, up to 4 GB.

    A size field claiming more than the file holds means "to the end of the file", however
    near 2^64 it is (RF64's sizes are 64-bit). A RIFF size of 0, or one that ends before the
    audio, is what an unfinished recording leaves: it is taken as unknown and the chunks are
    walked to the end of the file, where a data size of 0 then means audio up to the end too.
    JUCE's reader is shown these sizes in place of the header's.
*/
class CheckedWavAudioFormat : public juce::WavAudioFormat
{
public:
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
    using juce::WavAudioFormat::createReaderFor;
};

/** JUCE's AIFF reader, with its header checked against the file in the same way as
    CheckedWavAudioFormat's.
*/
class CheckedAiffAudioFormat : public juce::AiffAudioFormat
{
public:
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
    using juce::AiffAudioFormat::createReaderFor;
};

/** Where the sample data of a WAV (RIFF or RF64) stream starts, found by walking its chunks from
    the stream's position the way the reader does with the sizes that CheckedWavAudioFormat shows
    it; -1 when it has no data chunk, or when a chunk that the reader loads whole claims more
    bytes than the stream holds. The stream is left wherever the walk ended. */
juce::int64 findWavAudioStart (juce::InputStream& stream);

/** Where the sample data of an AIFF or AIFF-C stream starts (its SSND chunk's data, after the
    offset that chunk gives), found the way the reader finds it; -1 when it has none, or when an
    INST chunk claims more bytes than the stream holds. */
juce::int64 findAiffAudioStart (juce::InputStream& stream);
