#include "formats/Mp3AudioFormat.h"

#include "formats/AudioContainer.h"
#include "formats/AudioLayoutLimits.h"
#include "formats/CheckedPcmFormats.h"
#include "formats/DecoderGlue.h"
#include "formats/MpegStreamFrames.h"

#include <mpg123.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
const char* const mp3FormatName = "MP3 file";

// libmpg123 reads through these, with the reader's juce::InputStream as its I/O handle.
mpg123_ssize_t readFromStream (void* handle, void* buffer, size_t numBytes)
{
    return decoderglue::readFromStream (*static_cast<juce::InputStream*> (handle), buffer, numBytes);
}

off_t seekInStream (void* handle, off_t offset, int whence)
{
    return static_cast<off_t> (decoderglue::seekInStream (*static_cast<juce::InputStream*> (handle), offset, whence));
}

class Mp3Reader final : public juce::AudioFormatReader
{
public:
    explicit Mp3Reader (juce::InputStream* stream)
        : AudioFormatReader (stream, mp3FormatName)
    {
        opened = open();
    }

    ~Mp3Reader() override { closeDecoder(); }

    bool isOpen() const noexcept { return opened; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                           startSampleInFile, numSamples, lengthInSamples);

        if (numSamples <= 0)
            return true;

        if (startSampleInFile != decoderPosition && ! moveDecoderTo (startSampleInFile))
        {
            decoderglue::clearChannels (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
            decoderPosition = -1;
            return false;
        }

        const int channels = static_cast<int> (numChannels);

        while (numSamples > 0)
        {
            const int framesDone = decodeNext (juce::jmin (numSamples, framesPerRead));

            if (framesDone == 0)
            {
                decoderglue::clearChannels (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
                return reachedEnd;
            }

            for (int channel = 0; channel < numDestChannels; ++channel)
            {
                if (destChannels[channel] == nullptr)
                    continue;

                auto* destination = reinterpret_cast<float*> (destChannels[channel]) + startOffsetInDestBuffer;

                if (channel < channels)
                    for (int frame = 0; frame < framesDone; ++frame)
                        destination[frame] = interleaved[static_cast<size_t> (frame * channels + channel)];
                else
                    juce::FloatVectorOperations::clear (destination, framesDone);
            }

            startOffsetInDestBuffer += framesDone;
            numSamples -= framesDone;
        }

        return true;
    }

private:
    static constexpr int framesPerRead = 4096;
    static constexpr int largestChannelCount = 2;
    static constexpr int inputBufferSize = 32768;
    // How far into the audio its first frame may start: one frame of MPEG-1 layer II at
    // 384 kbit/s and 32 kHz, with its padding byte (room for a damaged first frame).
    static constexpr juce::int64 longestFrameBytes = 1729;
    static constexpr int seekPrerollFrames = 32;

    bool open()
    {
        // The frame walk and libmpg123 read a few bytes at a time; the stream they are given (a
        // file, often) need not be buffered.
        bufferedInput = std::make_unique<juce::BufferedInputStream> (input, inputBufferSize, false);
        bufferedInput->setPosition (0);
        juce::int64 audioLength = -1;
        const auto audioStart = findMpegAudio (audioLength);

        if (audioStart < 0)
            return false;

        const auto audioEnd = audioLength >= 0 ? audioStart + audioLength : bufferedInput->getTotalLength();
        auto frames = findMpegStreamFrames (*bufferedInput, { audioStart, juce::jmax (audioStart, audioEnd) }, longestFrameBytes);

        if (frames.isEmpty())
            return false;

        audio = std::make_unique<MpegFrameStream> (*bufferedInput, std::move (frames));

        // A full scan counts the samples and fills the seek index.
        if (! openDecoder() || mpg123_scan (decoder) != MPG123_OK)
            return false;

        // Streams joined on behind the first, each with its own Info frame, leave libmpg123's
        // sample positions unreliable. The length is then what decoding gives, and a seek
        // decodes its way there.
        long stitched = 0;
        double unused = 0.0;
        positionsAreReliable = mpg123_getstate (decoder, MPG123_FRANKENSTEIN, &stitched, &unused) == MPG123_OK && stitched == 0;

        juce::int64 length = 0;

        if (positionsAreReliable)
        {
            length = mpg123_length (decoder);

            if (mpg123_seek (decoder, 0, SEEK_SET) != 0)
                return false;
        }
        else
        {
            if (! openDecoder())
                return false;

            for (int framesDone; (framesDone = decodeNext (framesPerRead)) > 0;)
                length += framesDone;

            if (! openDecoder())
                return false;
        }

        if (length <= 0 || ! isWithinLayoutLimits (static_cast<juce::uint32> (streamChannels), 32, static_cast<double> (streamRate)))
            return false;

        sampleRate = static_cast<double> (streamRate);
        numChannels = static_cast<unsigned int> (streamChannels);
        lengthInSamples = length;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        return true;
    }

    // Where the MPEG audio lies in the stream: a WAV file's data chunk, when its format chunk
    // says MPEG audio, or what follows the ID3v2 tags of a file without a container. -1 for a
    // file in another container, which is not for this reader even when libmpg123 would find
    // frame headers in it (an MS-ADPCM WAV file decoded as noise). The length stays -1 when
    // the audio runs to the end of the stream.
    juce::int64 findMpegAudio (juce::int64& length)
    {
        switch (findAudioContainer (*bufferedInput))
        {
            case AudioContainer::wav:
            {
                const auto data = findWavMpegAudio (*bufferedInput);
                length = data.getLength();
                return data.isEmpty() ? -1 : data.getStart();
            }
            case AudioContainer::none: return findAudioStart();
            case AudioContainer::aiff:
            case AudioContainer::asf: break;
        }

        return -1;
    }

    // Where the audio of a stream without a container starts: after its ID3v2 tags, and the
    // zeros that some taggers (and an unfinished download) leave around them. The tags are
    // skipped unread: the application reads no metadata, and libmpg123 allocates whatever
    // size a tag claims.
    juce::int64 findAudioStart()
    {
        auto& stream = *bufferedInput;
        std::array<char, 4096> block;

        for (juce::int64 position = 0;;)
        {
            for (int numRead; stream.setPosition (position) && (numRead = stream.read (block.data(), (int) block.size())) > 0;)
            {
                const auto zeros = std::find_if (block.begin(), block.begin() + numRead, [] (char byte) { return byte != 0; }) - block.begin();
                position += zeros;

                if (zeros < numRead)
                    break;
            }

            stream.setPosition (position);
            unsigned char header[10] = {};

            if (stream.read (header, 10) != 10 || header[0] != 'I' || header[1] != 'D' || header[2] != '3')
                return position;

            // The tag's size has 7 bits in each of 4 bytes; a footer of 10 bytes may follow it.
            const auto size = (header[6] & 0x7f) << 21 | (header[7] & 0x7f) << 14 | (header[8] & 0x7f) << 7 | (header[9] & 0x7f);
            position += 10 + size + ((header[5] & 0x10) != 0 ? 10 : 0);
        }
    }

    // Opens a fresh decoder at the start of the audio; the first frame's format becomes the
    // stream's.
    bool openDecoder()
    {
        closeDecoder();
        auto& stream = *audio;

        int error = MPG123_OK;
        decoder = mpg123_new (nullptr, &error);

        if (decoder == nullptr)
            return false;

        // Floats at each frame's own rate and channel count: no resampling, and the frames
        // of another format than the stream's can be told apart and left out. Tags met within
        // the audio are skipped unread, as those before it are.
        mpg123_param (decoder, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_SKIP_ID3V2, 0.0);
        mpg123_param (decoder, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0);

        // Search past damage of any length for the next frame: by default the decoder gives
        // up after 1024 bytes and the rest of the file is lost.
        mpg123_param (decoder, MPG123_RESYNC_LIMIT, -1, 0.0);

        // A seek decodes this many frames before the target and drops them, so that the bit
        // reservoir and the filter bank hold what they hold in a read from the start. The
        // reservoir reaches back 511 bytes (MPEG-1) or 255 (MPEG-2 and 2.5): up to 9 frames
        // of 32 kbit/s at 48 kHz, some 23 of 8 kbit/s at 24 kHz. libmpg123's default of 4
        // is short of it wherever a VBR encoder chose small frames (quiet passages): the
        // first few thousand samples after a seek differed.
        mpg123_param (decoder, MPG123_PREFRAMES, seekPrerollFrames, 0.0);

        if (! allowFloatOutputAtEveryRate() || ! stream.setPosition (0)
            || mpg123_replace_reader_handle (decoder, readFromStream, seekInStream, nullptr) != MPG123_OK
            || mpg123_open_handle (decoder, &stream) != MPG123_OK)
            return false;

        int encoding = 0;

        if (mpg123_getformat (decoder, &streamRate, &streamChannels, &encoding) != MPG123_OK
            || streamRate <= 0 || streamChannels < 1 || streamChannels > largestChannelCount || encoding != MPG123_ENC_FLOAT_32)
            return false;

        frameRate = streamRate;
        frameChannels = streamChannels;
        decoderPosition = 0;
        reachedEnd = false;
        interleaved.resize (static_cast<size_t> (framesPerRead * largestChannelCount));
        return true;
    }

    void closeDecoder()
    {
        if (decoder != nullptr)
        {
            mpg123_close (decoder);
            mpg123_delete (decoder);
            decoder = nullptr;
        }
    }

    bool allowFloatOutputAtEveryRate()
    {
        if (mpg123_format_none (decoder) != MPG123_OK)
            return false;

        const long* rates = nullptr;
        size_t numRates = 0;
        mpg123_rates (&rates, &numRates);

        bool anyAllowed = false;

        for (size_t i = 0; i < numRates; ++i)
            anyAllowed = mpg123_format (decoder, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32) == MPG123_OK
                      || anyAllowed;

        return anyAllowed;
    }

    // Decodes up to maxFrames frames of the stream's format into `interleaved` and returns how
    // many; 0 at the end of the stream (reachedEnd tells whether it ended properly). Audio in
    // another format (a frame header found in damaged data, or another file stitched on) is
    // left out, the same way on every pass, so that lengths and positions agree.
    int decodeNext (int maxFrames)
    {
        for (int emptyReads = 0; emptyReads <= 2;)
        {
            size_t bytesDone = 0;
            const int result = mpg123_read (decoder, interleaved.data(),
                                            static_cast<size_t> (maxFrames * frameChannels) * sizeof (float), &bytesDone);

            // What comes with NEW_FORMAT is still in the format before it.
            const auto framesDone = static_cast<int> (bytesDone / (sizeof (float) * static_cast<size_t> (frameChannels)));
            const bool inStreamFormat = frameRate == streamRate && frameChannels == streamChannels;

            if (result == MPG123_NEW_FORMAT)
            {
                int encoding = 0;

                if (mpg123_getformat (decoder, &frameRate, &frameChannels, &encoding) != MPG123_OK
                    || frameChannels < 1 || frameChannels > largestChannelCount || encoding != MPG123_ENC_FLOAT_32)
                    break;
            }

            if (framesDone > 0 && inStreamFormat)
            {
                decoderPosition += framesDone;
                return framesDone;
            }

            if (result == MPG123_DONE)
            {
                reachedEnd = true;
                break;
            }

            if (result != MPG123_OK && result != MPG123_NEW_FORMAT)
                break;

            emptyReads = framesDone > 0 ? 0 : emptyReads + 1;
        }

        return 0;
    }

    bool moveDecoderTo (juce::int64 target)
    {
        if (positionsAreReliable)
        {
            const auto reached = mpg123_seek (decoder, static_cast<off_t> (target), SEEK_SET);
            decoderPosition = reached;
            return reached == target;
        }

        if ((target < decoderPosition || decoderPosition < 0) && ! openDecoder())
            return false;

        while (decoderPosition < target)
            if (decodeNext (static_cast<int> (juce::jmin (static_cast<juce::int64> (framesPerRead), target - decoderPosition))) == 0)
                return false;

        return true;
    }

    std::unique_ptr<juce::BufferedInputStream> bufferedInput; // reads `input`, which the base class owns
    std::unique_ptr<juce::InputStream> audio; // the stream's own frames within bufferedInput
    mpg123_handle* decoder = nullptr;
    bool opened = false;
    bool positionsAreReliable = true;
    bool reachedEnd = false;
    long streamRate = 0, frameRate = 0;
    int streamChannels = 0, frameChannels = 0;
    // The stream sample that the next decoded frame starts at; -1 after a failed seek.
    juce::int64 decoderPosition = -1;
    std::vector<float> interleaved;
};
} // namespace

Mp3AudioFormat::Mp3AudioFormat()
    : ReadOnlyCompressedFormat (mp3FormatName, ".mp3")
{
}

Mp3AudioFormat::~Mp3AudioFormat() = default;

juce::Array<int> Mp3AudioFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
}

juce::AudioFormatReader* Mp3AudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    return decoderglue::createReader<Mp3Reader> (sourceStream, deleteStreamIfOpeningFails);
}
