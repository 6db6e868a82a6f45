#pragma once

#include "formats/AudioLayoutLimits.h"

#include <juce_audio_formats/juce_audio_formats.h>

/** JUCE's WAV reader, with its header checked against the file it describes.

    The header is walked before JUCE's reader exists, the way the reader walks it. A file whose
    format chunk holds a layout the reader cannot read sanely gives no reader: a sample size other
    than 8, 16, 24 or 32 bits (32 for float samples), no channels, a frame of more than
    maxPcmBytesPerFrame bytes, a sample rate outside lowestPcmSampleRate to highestPcmSampleRate.
    The same check serves every container (RIFF, RF64, AIFF, AIFF-C). A byte rate or block align
    that disagrees with the layout (as some writers leave them) is ignored, as JUCE's reader
    ignores it. A reader that took another layout than the walk (or a length below 0) is refused.

    The reader's length is cut to the audio the file holds: a header that claims more (a file
    cut short, or a damaged size field) gives the samples that are there and no invented
    silence after them. A data chunk before the format chunk is read too (JUCE's reader finds
    its audio, but counts it as 0 samples).

    A size field claiming more than the file holds means "to the end of the file", however
    near 2^64 it is (RF64's sizes are 64-bit). A RIFF size of 0, or one that ends before the
    audio, is what an unfinished recording leaves: it is taken as unknown and the chunks are
    walked to the end of the file, where a data size of 0 then means audio up to the end too.
    JUCE's reader is shown these sizes in place of the header's, and is shown the chunks of
    metadata that it would parse (LIST, bext, smpl, inst, cue, axml, iXML, acid, Trkn; AIFF's
    MARK, COMT, INST, basc, cate) under an id it skips: the application reads no metadata, and
    JUCE's parsers of it loop for ever, overflow the stack or allocate what a damaged size
    claims. A file whose audio lies in a chunk that claims more than the file holds before it
    (so that the walk ends without meeting the audio) has no audio to read.
*/
class CheckedWavAudioFormat : public juce::WavAudioFormat
{
public:
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
    using juce::WavAudioFormat::createReaderFor;
};

/** JUCE's AIFF reader, with its header checked against the file in the same way as
    CheckedWavAudioFormat's. The SSND chunk's offset to its samples is unsigned: one that puts
    the samples beyond the chunk (or that JUCE's reader, which takes it as signed, would take as
    negative) gives no reader, and so does an SSND chunk too small to hold its own offset.
*/
class CheckedAiffAudioFormat : public juce::AiffAudioFormat
{
public:
    juce::AudioFormatReader* createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
    using juce::AiffAudioFormat::createReaderFor;
};

/** Where the sample data of a WAV (RIFF or RF64) stream starts, found by walking its chunks from
    the stream's position the way the reader does with the sizes that CheckedWavAudioFormat shows
    it; -1 when it has no data chunk or no format chunk, or when a format chunk holds a layout
    that CheckedWavAudioFormat refuses. The stream is left wherever the walk ended. */
juce::int64 findWavAudioStart (juce::InputStream& stream);

/** Where the sample data of an AIFF or AIFF-C stream starts (its SSND chunk's data, after the
    offset that chunk gives), found the way the reader finds it; -1 when it has none, or when
    its COMM or SSND chunk is one that CheckedAiffAudioFormat refuses. */
juce::int64 findAiffAudioStart (juce::InputStream& stream);

/** Where the MPEG audio of a WAV (RIFF or RF64) stream lies: the bytes of its data chunk, when
    its format chunk says MPEG audio (format tag 0x50, layers I and II, or 0x55, layer III),
    found by the walk of findWavAudioStart; an empty range for any other stream. */
juce::Range<juce::int64> findWavMpegAudio (juce::InputStream& stream);
