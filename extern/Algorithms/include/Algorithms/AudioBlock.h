#pragma once

#include "Algorithms/Vector.h"
#include "Algorithms/VectorOperations.h"

#include <cstddef>
#include <type_traits>

namespace tarvo
{
/** A number of channels; with SampleCount it names the arguments of hasDimensions. */
struct ChannelCount
{
    ChannelCount (std::size_t count) noexcept : value (count) {}
    std::size_t value;
};

/** A number of samples per channel. */
struct SampleCount
{
    SampleCount (std::size_t count) noexcept : value (count) {}
    std::size_t value;
};

//==============================================================================
/** A view of channels x samples of audio that somebody else owns.

    Sample s of channel c is element startSample + s of channel pointer c; the
    channel pointers always point at the channels' bases. A view built over one
    sample pointer keeps that pointer in its own singleChannel member; copies of
    such a view refer to their own member.
*/
template <typename T>
class AudioBlockView
{
public:
    AudioBlockView() = default;

    /** Views numChannels channels of numSamples samples from startSample on. */
    AudioBlockView (T* const* channelPointers, std::size_t numChannels, std::size_t numSamplesToView,
                    std::size_t firstSample = 0) noexcept
        : channels (channelPointers, numChannels), numSamples (numSamplesToView), startSample (firstSample) {}

    /** Views one channel of numSamplesToView samples. */
    AudioBlockView (T* samples, std::size_t numSamplesToView) noexcept
        : singleChannel (samples), channels (&singleChannel, 1), numSamples (numSamplesToView) {}

    AudioBlockView (const AudioBlockView& other) noexcept { assign (other); }

    AudioBlockView& operator= (const AudioBlockView& other) noexcept
    {
        assign (other);
        return *this;
    }

    /** Views the same audio read-only (float -> float const). */
    template <typename Other, typename = std::enable_if_t<std::is_convertible_v<Other*, T*>
                                                          && ! std::is_same_v<Other, T>>>
    AudioBlockView (const AudioBlockView<Other>& other) noexcept { assign (other); }

    virtual ~AudioBlockView() = default;

    std::size_t getNumChannels() const noexcept { return channels.size(); }
    std::size_t getNumSamples() const noexcept { return numSamples; }

    /** True when the view has exactly these channel and sample counts. */
    bool hasDimensions (ChannelCount numChannels, SampleCount numSamplesWanted) const noexcept
    {
        return numChannels.value == channels.size() && numSamplesWanted.value == numSamples;
    }

    /** Channel c from startSample on, numSamples long. */
    VectorView<T> getChannel (std::size_t channel) const noexcept
    {
        return { channels.data[channel] + startSample, numSamples };
    }

    /** Sets numSamples samples from startSample to 0.0 in every channel. */
    void clear() const
    {
        for (std::size_t c = 0; c < channels.size(); ++c)
            tarvo::clear (getChannel (c));
    }

    /** The channel pointer of a view built over one sample pointer. */
    T* singleChannel = nullptr;
    /** The channel pointers and the number of channels. */
    VectorView<T* const> channels;
    /** Samples per channel. */
    std::size_t numSamples = 0;
    /** Offset of the first sample in each channel. */
    std::size_t startSample = 0;

private:
    template <typename Other>
    void assign (const AudioBlockView<Other>& other) noexcept
    {
        singleChannel = other.singleChannel;
        if (other.channels.data == &other.singleChannel)
            channels = VectorView<T* const> (&singleChannel, 1);
        else
            channels = VectorView<T* const> (other.channels.data, other.channels.size());
        numSamples = other.numSamples;
        startSample = other.startSample;
    }

    template <typename>
    friend class AudioBlockView;
};

//==============================================================================
/** An AudioBlockView that owns its samples (one buffer, channel after channel)
    and its channel pointers. It copies as a value: a copy has the source's
    dimensions and every channel's samples from the source's startSample on.
*/
template <typename T>
class AudioBlock : public AudioBlockView<T>
{
    static_assert (std::is_same_v<T, float>, "audio blocks hold float samples");

public:
    AudioBlock() = default;

    AudioBlock (std::size_t numChannels, std::size_t numSamplesPerChannel) { resize (numChannels, numSamplesPerChannel); }

    AudioBlock (const AudioBlock& other) : AudioBlockView<T>() { copyFrom (other); }

    AudioBlock& operator= (const AudioBlock& other)
    {
        if (this != &other)
            copyFrom (other);
        return *this;
    }

    ~AudioBlock() override = default;

    /** numChannels x numSamples samples; the same total size keeps the samples.
        With numSamples 0 every channel pointer is null. startSample becomes 0. */
    void resize (std::size_t numChannels, std::size_t numSamplesPerChannel)
    {
        storage.resize (numChannels * numSamplesPerChannel);
        channelPointers.resize (numChannels);
        for (std::size_t c = 0; c < numChannels; ++c)
            channelPointers.data[c] = numSamplesPerChannel == 0 ? nullptr
                                                                : storage.data + c * numSamplesPerChannel;
        this->channels = VectorView<T* const> (channelPointers.data, channelPointers.size());
        this->numSamples = numSamplesPerChannel;
        this->startSample = 0;
    }

    /** numChannels x numSamples samples, channel after channel. */
    Vector<T> storage;
    /** One pointer per channel into storage. */
    Vector<T*> channelPointers;

private:
    void copyFrom (const AudioBlock& other)
    {
        resize (other.getNumChannels(), other.getNumSamples());
        for (std::size_t c = 0; c < other.getNumChannels(); ++c)
            tarvo::copy (this->getChannel (c), other.getChannel (c));
    }
};
} // namespace tarvo
