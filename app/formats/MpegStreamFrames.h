#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Where the frames of one MPEG audio stream (layers I to III of MPEG-1, 2 and 2.5) lie among
    the bytes of a file, found from their headers alone, without decoding.

    libmpg123 takes a frame header wherever it finds one, and it finds them in any bytes: in a
    WAV file joined on behind the audio, in random bytes, in a run of words that look like
    headers (each taken for a frame of noise, up to 37 dB above full scale). The walk takes
    only the stream's own frames, each in the format of the first (MPEG version, layer, sample
    rate, mono or not) and confirmed by what follows it: the next frame's header exactly where
    the frame ends, the end of the audio, or a gap that is no damage (zeros, an ID3v2 tag). The
    last frame that the encoder's Info (or Xing) frame counts is confirmed whatever follows it.
    A frame that nothing confirms is left out, and the walk searches on for the stream's next
    frames: three in a row, each where the one before ends (fewer where the audio ends after
    them). So damage inside the stream is crossed, and the stream ends where what follows its
    last frame is not more of it.

    The audio ends before the tags that players append to a file (ID3v1, APE, Lyrics3), and
    before the zeros that end it. The first frame must start within maxFirstFrameOffset bytes
    of the start; a free-format stream's frames are as long as its first.

    The file is read once, through a window of its bytes; the search never reads a byte more
    than a few frames' length again, whatever lies in the file.
*/
struct MpegStreamFrames
{
    /** The stretches of the stream's frames, in order: each holds whole frames back to back. */
    std::vector<juce::Range<juce::int64>> runs;

    /** True when the stream has no frames. */
    bool isEmpty() const noexcept { return runs.empty(); }

    /** The number of the stream's bytes. */
    juce::int64 getTotalBytes() const noexcept;
};

/** Finds the frames of the MPEG audio stream that starts within maxFirstFrameOffset bytes of
    the start of audio, a range of the stream's bytes. The stream's position is left anywhere. */
MpegStreamFrames findMpegStreamFrames (juce::InputStream& stream, juce::Range<juce::int64> audio, juce::int64 maxFirstFrameOffset);

/** Reads the bytes of a stream's frames as one stream, leaving out what lies between them.
    Where something was left out, four zero bytes stand for it: no frame header, so that
    libmpg123 knows the stream broke there, and does not decode the next frame from a bit
    reservoir of frames that the encoder did not put before it (noise up to 48 times full
    scale). The source must outlive it; it is not owned. */
class MpegFrameStream final : public juce::InputStream
{
public:
    MpegFrameStream (juce::InputStream& source, MpegStreamFrames frames);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;

private:
    juce::InputStream& source;
    MpegStreamFrames frames;
    static constexpr juce::int64 breakBytes = 4;

    std::vector<juce::int64> runStarts; // where each run starts in this stream
    juce::int64 totalLength = 0;
    juce::int64 position = 0;
};
