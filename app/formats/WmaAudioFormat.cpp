#include "formats/WmaAudioFormat.h"

#include "formats/AudioLayoutLimits.h"
#include "formats/DecoderGlue.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace
{
const char* const wmaFormatName = "Windows Media Audio file";

// libavformat reads through these, with the reader's juce::InputStream as the opaque pointer.
int readFromStream (void* opaque, std::uint8_t* buffer, int numBytes)
{
    const int bytesRead = decoderglue::readFromStream (*static_cast<juce::InputStream*> (opaque), buffer,
                                                       static_cast<std::size_t> (juce::jmax (0, numBytes)));
    return bytesRead > 0 ? bytesRead : AVERROR_EOF;
}

std::int64_t seekInStream (void* opaque, std::int64_t offset, int whence)
{
    auto& stream = *static_cast<juce::InputStream*> (opaque);
    whence &= ~AVSEEK_FORCE;

    if (whence == AVSEEK_SIZE)
        return stream.getTotalLength() >= 0 ? stream.getTotalLength() : AVERROR (ENOSYS);

    const auto position = decoderglue::seekInStream (stream, offset, whence);
    return position >= 0 ? position : AVERROR (EIO);
}

struct IoContextDeleter
{
    void operator() (AVIOContext* context) const
    {
        av_freep (&context->buffer);
        avio_context_free (&context);
    }
};

struct FormatContextDeleter
{
    void operator() (AVFormatContext* context) const { avformat_close_input (&context); }
};

struct CodecContextDeleter
{
    void operator() (AVCodecContext* context) const { avcodec_free_context (&context); }
};

struct PacketDeleter
{
    void operator() (AVPacket* packet) const { av_packet_free (&packet); }
};

struct FrameDeleter
{
    void operator() (AVFrame* frame) const { av_frame_free (&frame); }
};

float toFloat (float sample) { return sample; }
float toFloat (double sample) { return static_cast<float> (sample); }
float toFloat (std::int16_t sample) { return static_cast<float> (sample) * (1.0f / 32768.0f); }
float toFloat (std::int32_t sample) { return static_cast<float> (static_cast<double> (sample) * (1.0 / 2147483648.0)); }
float toFloat (std::uint8_t sample) { return static_cast<float> (static_cast<int> (sample) - 128) * (1.0f / 128.0f); }

template <typename Sample>
void convertFrame (const AVFrame& frame, bool planar, juce::AudioBuffer<float>& destination)
{
    const int numChannels = destination.getNumChannels();

    for (int channel = 0; channel < numChannels; ++channel)
    {
        auto* out = destination.getWritePointer (channel);

        if (planar)
        {
            const auto* in = reinterpret_cast<const Sample*> (frame.extended_data[channel]);

            for (int i = 0; i < frame.nb_samples; ++i)
                out[i] = toFloat (in[i]);
        }
        else
        {
            const auto* in = reinterpret_cast<const Sample*> (frame.extended_data[0]) + channel;

            for (int i = 0; i < frame.nb_samples; ++i)
                out[i] = toFloat (in[i * numChannels]);
        }
    }
}

/** The codecs of Windows Media Audio. An ASF file can hold audio of any codec FFmpeg decodes
    (MP3, PCM at any rate it claims, AAC, FLAC...): only these make it a ".wma" file. */
bool isWindowsMediaAudio (AVCodecID codec)
{
    switch (codec)
    {
        case AV_CODEC_ID_WMAV1:
        case AV_CODEC_ID_WMAV2:
        case AV_CODEC_ID_WMAPRO:
        case AV_CODEC_ID_WMALOSSLESS:
        case AV_CODEC_ID_WMAVOICE:
            return true;
        default:
            return false;
    }
}

/** False when a sample lies beyond 4 (12 dB above full scale) or is not a finite number: no
    encoder makes such samples of audio within full scale, whatever its loss. */
bool isWithinDecodedRange (const juce::AudioBuffer<float>& samples)
{
    constexpr float largestDecodedMagnitude = 4.0f;

    for (int channel = 0; channel < samples.getNumChannels(); ++channel)
    {
        const auto* sample = samples.getReadPointer (channel);

        for (int i = 0; i < samples.getNumSamples(); ++i)
            if (! (std::abs (sample[i]) <= largestDecodedMagnitude))
                return false;
    }

    return true;
}

/** False when the codec data of the stream's header is not of the length that its codec's
    has: 4 bytes for WMA 1, 10 for WMA 2 (the decoder reads the flags that shape the bit
    stream from 2 and 4 bytes in). A WMA 2 stream whose header says WMA 1 decoded as quiet
    noise throughout. */
bool hasItsCodecsData (const AVCodecParameters& parameters)
{
    switch (parameters.codec_id)
    {
        case AV_CODEC_ID_WMAV1: return parameters.extradata_size == 4;
        case AV_CODEC_ID_WMAV2: return parameters.extradata_size >= 6;
        default: return true;
    }
}

bool isConvertible (int sampleFormat)
{
    switch (av_get_packed_sample_fmt (static_cast<AVSampleFormat> (sampleFormat)))
    {
        case AV_SAMPLE_FMT_U8:
        case AV_SAMPLE_FMT_S16:
        case AV_SAMPLE_FMT_S32:
        case AV_SAMPLE_FMT_FLT:
        case AV_SAMPLE_FMT_DBL:
            return true;
        default:
            return false;
    }
}

class WmaReader final : public juce::AudioFormatReader
{
public:
    explicit WmaReader (juce::InputStream* stream)
        : AudioFormatReader (stream, wmaFormatName)
    {
        opened = open();
    }

    ~WmaReader() override
    {
        // The decoder and demuxer go before the base class deletes the stream they read.
        codec.reset();
        formatContext.reset();
        ioContext.reset();
    }

    bool isOpen() const noexcept { return opened; }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                           startSampleInFile, numSamples, lengthInSamples);

        if (numSamples <= 0)
            return true;

        if (! positionDecoderAt (startSampleInFile))
        {
            decoderglue::clearChannels (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
            return false;
        }

        auto position = startSampleInFile;

        while (numSamples > 0)
        {
            const auto frameEnd = frameStart + frameBuffer.getNumSamples();

            if (position >= frameEnd)
            {
                if (! decodeNextFrame())
                {
                    // The stream ended before the length found when opening: this can only be
                    // a stream that changed underneath the reader.
                    decoderglue::clearChannels (destChannels, numDestChannels, startOffsetInDestBuffer, numSamples);
                    return false;
                }

                continue;
            }

            const int offsetInFrame = static_cast<int> (position - frameStart);
            const int count = static_cast<int> (juce::jmin (static_cast<juce::int64> (numSamples), frameEnd - position));

            for (int channel = 0; channel < numDestChannels; ++channel)
            {
                if (destChannels[channel] == nullptr)
                    continue;

                auto* destination = reinterpret_cast<float*> (destChannels[channel]) + startOffsetInDestBuffer;

                if (channel < frameBuffer.getNumChannels())
                    juce::FloatVectorOperations::copy (destination, frameBuffer.getReadPointer (channel, offsetInFrame), count);
                else
                    juce::FloatVectorOperations::clear (destination, count);
            }

            position += count;
            startOffsetInDestBuffer += count;
            numSamples -= count;
        }

        return true;
    }

private:
    // Where the output of one packet starts: decoding the stream from its start, the samples
    // that come out once this packet has been sent begin at firstSample.
    struct PacketStart
    {
        std::int64_t pts;
        juce::int64 firstSample;
        bool refused = false; // by the decoder, when the stream was scanned
    };

    static constexpr int ioBufferSize = 32768;
    // Packets decoded and thrown away before the packet that holds a seek target, so that the
    // decoder's overlap and bit reservoir are the same as when decoding from the start.
    static constexpr int prerollPackets = 4;

    bool open()
    {
        packet.reset (av_packet_alloc());
        decodedFrame.reset (av_frame_alloc());

        if (packet == nullptr || decodedFrame == nullptr || ! restartFromBeginning())
            return false;

        const auto* parameters = formatContext->streams[streamIndex]->codecpar;

        // The rate and channel count come from the file's header, as a WAV file's do, and are
        // held to the same limits: playback resamples whatever rate the reader gives.
        if (parameters->ch_layout.nb_channels <= 0
            || ! isWithinLayoutLimits (static_cast<juce::uint32> (parameters->ch_layout.nb_channels), 32,
                                       static_cast<double> (parameters->sample_rate)))
            return false;

        sampleRate = parameters->sample_rate;
        numChannels = static_cast<unsigned int> (parameters->ch_layout.nb_channels);
        bitsPerSample = 32;
        usesFloatingPointData = true;

        if (! scanWholeStream() || ! restartFromBeginning())
            return false;

        frameBuffer.setSize (static_cast<int> (numChannels), 0);
        return true;
    }

    // Decodes the stream once to count its samples and index its packets.
    bool scanWholeStream()
    {
        recordingPacketStarts = true;

        while (decodeNextFrame())
        {
        }

        recordingPacketStarts = false;
        lengthInSamples = outputPosition;
        for (size_t i = 1; i < packetStarts.size() && canSeekThroughIndex; ++i)
            canSeekThroughIndex = packetStarts[i].pts > packetStarts[i - 1].pts;

        return lengthInSamples > 0 && headerDescribesTheStream();
    }

    // A header whose channel count, codec version, byte rate or rate is not the stream's sends
    // the decoder through the packets on wrong terms: it refuses a fifth to nine tenths of
    // them, or makes noise of them far beyond full scale (a stereo stream read as mono: peaks
    // of 60; a mono one read as stereo: 2 million). Damage does that to a packet here and
    // there. A rate far from the stream's also gives its samples another duration than the
    // container's clock, the packets' times.
    bool headerDescribesTheStream() const
    {
        const auto packets = static_cast<int> (packetStarts.size());
        const auto packetsRefused = std::count_if (packetStarts.begin(), packetStarts.end(),
                                                   [] (const PacketStart& start) { return start.refused; });

        if (10 * (packetsRefused + framesBeyondFullScale) > packets)
            return false;

        // The rate that the packets' times give: the samples of a packet over its time, typical
        // of the stream (damage loses a packet here and there, and its time with it).
        const auto timeBase = av_q2d (formatContext->streams[streamIndex]->time_base);
        std::vector<double> rates;

        for (size_t packet = 0; packet + 1 < packetStarts.size(); ++packet)
        {
            const auto& start = packetStarts[packet];
            const auto& next = packetStarts[packet + 1];
            const auto seconds = static_cast<double> (next.pts - start.pts) * timeBase;

            if (! start.refused && seconds > 0.0 && next.firstSample > start.firstSample)
                rates.push_back (static_cast<double> (next.firstSample - start.firstSample) / seconds);
        }

        if (rates.empty())
            return true;

        // Within 2 %: the times are whole milliseconds.
        std::nth_element (rates.begin(), rates.begin() + static_cast<std::ptrdiff_t> (rates.size() / 2), rates.end());
        return std::abs (rates[rates.size() / 2] - sampleRate) <= 0.02 * sampleRate;
    }

    bool restartFromBeginning()
    {
        codec.reset();
        formatContext.reset();
        ioContext.reset();

        if (! input->setPosition (0))
            return false;

        auto* ioBuffer = static_cast<unsigned char*> (av_malloc (ioBufferSize));

        if (ioBuffer == nullptr)
            return false;

        ioContext.reset (avio_alloc_context (ioBuffer, ioBufferSize, 0, input, readFromStream, nullptr, seekInStream));

        if (ioContext == nullptr)
        {
            av_free (ioBuffer);
            return false;
        }

        // Only the ASF container: probing would let any format FFmpeg knows pass as ".wma".
        const auto* asf = av_find_input_format ("asf");
        auto* context = asf != nullptr ? avformat_alloc_context() : nullptr;

        if (context == nullptr)
            return false;

        context->pb = ioContext.get();

        // On failure this frees the context (but not the I/O context, which stays ours).
        if (avformat_open_input (&context, nullptr, asf, nullptr) < 0)
            return false;

        formatContext.reset (context);
        streamIndex = av_find_best_stream (context, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);

        if (streamIndex < 0 || ! openDecoder())
            return false;

        outputPosition = 0;
        frameStart = 0;
        frameBuffer.setSize (frameBuffer.getNumChannels(), 0, false, false, true);
        return true;
    }

    bool openDecoder()
    {
        codec.reset();
        decoderDrained = false;

        const auto* parameters = formatContext->streams[streamIndex]->codecpar;
        const auto* decoder = isWindowsMediaAudio (parameters->codec_id) && hasItsCodecsData (*parameters)
                                ? avcodec_find_decoder (parameters->codec_id)
                                : nullptr;

        if (decoder == nullptr)
            return false;

        codec.reset (avcodec_alloc_context3 (decoder));

        if (codec == nullptr || avcodec_parameters_to_context (codec.get(), parameters) < 0)
            return false;

        codec->pkt_timebase = formatContext->streams[streamIndex]->time_base;
        codec->thread_count = 1;

        return avcodec_open2 (codec.get(), decoder, nullptr) >= 0;
    }

    // Reads the next packet of the audio stream into `packet`.
    bool readStreamPacket()
    {
        for (;;)
        {
            av_packet_unref (packet.get());

            if (av_read_frame (formatContext.get(), packet.get()) < 0)
                return false;

            if (packet->stream_index == streamIndex)
                return true;
        }
    }

    // Sends the next packet to the decoder, or the end-of-stream signal after the last one.
    bool sendNextPacket()
    {
        if (decoderDrained)
            return false;

        while (readStreamPacket())
        {
            if (recordingPacketStarts)
                packetStarts.push_back ({ packet->pts, outputPosition, false });

            // A damaged packet is skipped, the same way on every pass over the stream.
            const int sent = avcodec_send_packet (codec.get(), packet.get());
            av_packet_unref (packet.get());

            if (recordingPacketStarts && sent < 0)
                packetStarts.back().refused = true;

            if (sent >= 0)
                return true;
        }

        avcodec_send_packet (codec.get(), nullptr);
        decoderDrained = true;
        return true;
    }

    bool isUsable (const AVFrame& frame) const
    {
        return frame.nb_samples > 0
            && frame.ch_layout.nb_channels == static_cast<int> (numChannels)
            && frame.sample_rate == static_cast<int> (sampleRate)
            && isConvertible (frame.format);
    }

    // Decodes the next frame: it becomes the frame buffer, holding the samples from frameStart
    // on. Every pass over the stream runs through here, so the packets are always sent and the
    // frames received in the same pattern and the sample counts agree. False at the end of the
    // stream, or at a frame whose layout differs from the stream's.
    bool decodeNextFrame()
    {
        for (;;)
        {
            const int received = avcodec_receive_frame (codec.get(), decodedFrame.get());

            if (received == 0)
            {
                if (! isUsable (*decodedFrame))
                    return false;

                frameStart = outputPosition;
                outputPosition += decodedFrame->nb_samples;
                storeDecodedFrame();

                av_frame_unref (decodedFrame.get());
                return true;
            }

            if (received == AVERROR_EOF || ! sendNextPacket())
                return false;
        }
    }

    void storeDecodedFrame()
    {
        const auto& frame = *decodedFrame;
        frameBuffer.setSize (static_cast<int> (numChannels), frame.nb_samples, false, false, true);
        const bool planar = av_sample_fmt_is_planar (static_cast<AVSampleFormat> (frame.format)) != 0;

        switch (av_get_packed_sample_fmt (static_cast<AVSampleFormat> (frame.format)))
        {
            case AV_SAMPLE_FMT_U8:  convertFrame<std::uint8_t> (frame, planar, frameBuffer); break;
            case AV_SAMPLE_FMT_S16: convertFrame<std::int16_t> (frame, planar, frameBuffer); break;
            case AV_SAMPLE_FMT_S32: convertFrame<std::int32_t> (frame, planar, frameBuffer); break;
            case AV_SAMPLE_FMT_FLT: convertFrame<float> (frame, planar, frameBuffer); break;
            case AV_SAMPLE_FMT_DBL: convertFrame<double> (frame, planar, frameBuffer); break;
            default: frameBuffer.clear(); break;
        }

        // Samples far beyond full scale are no audio that was encoded: a damaged packet, or
        // a stream that its header does not describe. The frame is silence, on every pass.
        if (! isWithinDecodedRange (frameBuffer))
        {
            frameBuffer.clear();

            if (recordingPacketStarts)
                ++framesBeyondFullScale;
        }
    }

    // Makes the next decoded frames run up to `target` without a gap.
    bool positionDecoderAt (juce::int64 target)
    {
        const auto decodedEnd = frameStart + frameBuffer.getNumSamples();
        const bool closeAhead = target >= frameStart && target - decodedEnd < static_cast<juce::int64> (sampleRate);

        if (codec != nullptr && closeAhead)
            return true;

        return (canSeekThroughIndex && seekThroughIndex (target)) || restartFromBeginning();
    }

    bool seekThroughIndex (juce::int64 target)
    {
        const auto after = std::upper_bound (packetStarts.begin(), packetStarts.end(), target,
                                             [] (juce::int64 t, const PacketStart& start) { return t < start.firstSample; });
        const auto holder = static_cast<int> (after - packetStarts.begin()) - 1;
        const auto firstPreroll = holder - prerollPackets;

        // Near the start a fresh decoder from the beginning is both exact and quick. Without a
        // demuxer (a restart that failed to read the stream) there is nothing to seek in.
        if (firstPreroll <= 0 || formatContext == nullptr)
            return false;

        const auto& prerollStart = packetStarts[static_cast<size_t> (firstPreroll)];
        const auto& anchor = packetStarts[static_cast<size_t> (holder)];

        if (av_seek_frame (formatContext.get(), streamIndex, prerollStart.pts, AVSEEK_FLAG_BACKWARD) < 0 || ! openDecoder())
            return false;

        frameBuffer.setSize (frameBuffer.getNumChannels(), 0, false, false, true);
        bool firstPacket = true;

        while (readStreamPacket())
        {
            const auto pts = packet->pts;

            // The demuxer must land at or before the preroll and then meet the anchor packet
            // itself; otherwise the sample count cannot be picked up again here.
            if (pts == AV_NOPTS_VALUE || pts > anchor.pts || (firstPacket && pts > prerollStart.pts))
                return false;

            firstPacket = false;

            if (pts == anchor.pts)
            {
                discardReceivableFrames();
                outputPosition = anchor.firstSample;
                frameStart = anchor.firstSample;
                avcodec_send_packet (codec.get(), packet.get());
                av_packet_unref (packet.get());
                return true;
            }

            avcodec_send_packet (codec.get(), packet.get());
            discardReceivableFrames();
        }

        return false;
    }

    void discardReceivableFrames()
    {
        while (avcodec_receive_frame (codec.get(), decodedFrame.get()) == 0)
            av_frame_unref (decodedFrame.get());
    }

    std::unique_ptr<AVIOContext, IoContextDeleter> ioContext;
    std::unique_ptr<AVFormatContext, FormatContextDeleter> formatContext;
    std::unique_ptr<AVCodecContext, CodecContextDeleter> codec;
    std::unique_ptr<AVPacket, PacketDeleter> packet;
    std::unique_ptr<AVFrame, FrameDeleter> decodedFrame;
    int streamIndex = -1;
    bool opened = false;
    bool decoderDrained = false;

    std::vector<PacketStart> packetStarts;
    bool recordingPacketStarts = false;
    // Of the frames met in the scan: those the decoder made of samples far beyond full scale.
    int framesBeyondFullScale = 0;
    bool canSeekThroughIndex = true;

    // outputPosition: the stream sample at which the next decoded frame starts.
    juce::int64 outputPosition = 0;
    juce::int64 frameStart = 0;
    juce::AudioBuffer<float> frameBuffer;
};
} // namespace

WmaAudioFormat::WmaAudioFormat()
    : ReadOnlyCompressedFormat (wmaFormatName, ".wma")
{
    // FFmpeg reports each damaged packet and each step of a seek's search on stderr. The
    // reader deals with both itself, and the application keeps no log.
    av_log_set_level (AV_LOG_QUIET);
}

WmaAudioFormat::~WmaAudioFormat() = default;

juce::Array<int> WmaAudioFormat::getPossibleSampleRates()
{
    return { 8000, 11025, 16000, 22050, 32000, 44100, 48000 };
}

juce::AudioFormatReader* WmaAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    return decoderglue::createReader<WmaReader> (sourceStream, deleteStreamIfOpeningFails);
}
