#include "formats/Mp3AudioFormat.h"

#include "formats/DecoderGlue.h"

#include <mpg123.h>

#include <cstdio>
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

    ~Mp3Reader() override
    {
        if (decoder != nullptr)
        {
            mpg123_close (decoder);
            mpg123_delete (decoder);
        }
    }

    bool isOpen() const noexcept { return opened; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                           startSampleInFile, numSamples, lengthInSamples);

        if (numSamples <= 0)
            return true;

        if (startSampleInFile != decoderPosition)
        {
            const auto reached = mpg123_seek (decoder, static_cast<off_t> (startSampleInFile), SEEK_SET);

            if (reached < 0)
            {
                decoderglue::clearChannels (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
                decoderPosition = -1;
                return false;
            }

            decoderPosition = reached;
        }

        const int channels = static_cast<int> (numChannels);
        int emptyReads = 0;

        while (numSamples > 0)
        {
            const int framesWanted = juce::jmin (numSamples, framesPerRead);
            size_t bytesDone = 0;
            const int result = mpg123_read (decoder, interleaved.data(),
                                            static_cast<size_t> (framesWanted * channels) * sizeof (float), &bytesDone);
            const int framesDone = static_cast<int> (bytesDone / (sizeof (float) * static_cast<size_t> (channels)));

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

            decoderPosition += framesDone;
            startOffsetInDestBuffer += framesDone;
            numSamples -= framesDone;

            // The format table allows one format only, so NEW_FORMAT can only announce the
            // format found when opening; anything else without data ends the stream here.
            const bool mayContinue = result == MPG123_OK || result == MPG123_NEW_FORMAT;

            if (framesDone == 0 && (! mayContinue || ++emptyReads > 2))
            {
                decoderglue::clearChannels (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
                return result == MPG123_DONE;
            }
        }

        return true;
    }

private:
    static constexpr int framesPerRead = 4096;

    bool open()
    {
        int error = MPG123_OK;
        decoder = mpg123_new (nullptr, &error);

        if (decoder == nullptr)
            return false;

        // Decode to floats at the file's own rate: no resampling, and a stream whose format
        // changes part-way is ended there rather than handed on at another rate.
        mpg123_param (decoder, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_GAPLESS | MPG123_NO_FRANKENSTEIN, 0.0);
        mpg123_param (decoder, MPG123_REMOVE_FLAGS, MPG123_AUTO_RESAMPLE, 0.0);

        if (! allowFloatOutputAtEveryRate())
            return false;

        if (mpg123_replace_reader_handle (decoder, readFromStream, seekInStream, nullptr) != MPG123_OK
            || mpg123_open_handle (decoder, input) != MPG123_OK)
            return false;

        long rate = 0;
        int channels = 0;
        int encoding = 0;

        if (mpg123_getformat (decoder, &rate, &channels, &encoding) != MPG123_OK
            || rate <= 0 || (channels != 1 && channels != 2) || encoding != MPG123_ENC_FLOAT_32)
            return false;

        // Pin the format found so that it stays the same to the end.
        mpg123_format_none (decoder);

        if (mpg123_format (decoder, rate, channels == 1 ? MPG123_MONO : MPG123_STEREO, MPG123_ENC_FLOAT_32) != MPG123_OK)
            return false;

        // A full scan gives the exact length and fills the seek index.
        if (mpg123_scan (decoder) != MPG123_OK)
            return false;

        const auto length = mpg123_length (decoder);

        if (length <= 0)
            return false;

        const auto start = mpg123_seek (decoder, 0, SEEK_SET);

        if (start != 0)
            return false;

        sampleRate = static_cast<double> (rate);
        numChannels = static_cast<unsigned int> (channels);
        lengthInSamples = length;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        decoderPosition = 0;
        interleaved.resize (static_cast<size_t> (framesPerRead * channels));
        return true;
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

    mpg123_handle* decoder = nullptr;
    bool opened = false;
    juce::int64 decoderPosition = -1;
    std::vector<float> interleaved;
};
} // namespace

Mp3AudioFormat::Mp3AudioFormat()
    : AudioFormat (mp3FormatName, ".mp3")
{
}

Mp3AudioFormat::~Mp3AudioFormat() = default;

juce::Array<int> Mp3AudioFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
}

juce::Array<int> Mp3AudioFormat::getPossibleBitDepths()
{
    return { 32 };
}

bool Mp3AudioFormat::canDoStereo()
{
    return true;
}

bool Mp3AudioFormat::canDoMono()
{
    return true;
}

bool Mp3AudioFormat::isCompressed()
{
    return true;
}

juce::AudioFormatReader* Mp3AudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    return decoderglue::createReader<Mp3Reader> (sourceStream, deleteStreamIfOpeningFails);
}

juce::AudioFormatWriter* Mp3AudioFormat::createWriterFor (juce::OutputStream*, double, unsigned int, int,
                                                          const juce::StringPairArray&, int)
{
    return nullptr;
}
