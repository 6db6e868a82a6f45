#pragma once

#include "Algorithms/ComplexVector.h"
#include "Algorithms/Vector.h"

#include <type_traits>

namespace tarvo
{
/** A view of one complex spectrum per channel that somebody else owns.

    Channel c is the ComplexVectorView {channels.data[c], capacity, start, numBins}.
*/
template <typename T, typename Layout = ComplexInterleavedLayout>
class ComplexAudioBlockView
{
public:
    ComplexAudioBlockView() = default;

    ComplexAudioBlockView (T** channelPointers, std::size_t numChannels, std::size_t numBinsToView,
                           std::size_t capacityInValues, std::size_t startValue = 0) noexcept
        : channels (channelPointers, numChannels),
          numBins (numBinsToView), capacity (capacityInValues), start (startValue) {}

    ComplexAudioBlockView (const ComplexAudioBlockView&) = default;
    ComplexAudioBlockView& operator= (const ComplexAudioBlockView&) = default;
    virtual ~ComplexAudioBlockView() = default;

    std::size_t getNumChannels() const noexcept { return channels.size(); }
    std::size_t getNumBins() const noexcept { return numBins; }

    /** Channel c as a complex vector view. */
    ComplexVectorView<T, Layout> getChannel (std::size_t channel) const noexcept
    {
        return { channels.data[channel], capacity, start, numBins };
    }

    /** Each channel's complex storage, and the number of channels. */
    VectorView<T*> channels;
    /** Complex values in use per channel. */
    std::size_t numBins = 0;
    /** Complex values each channel's storage holds. */
    std::size_t capacity = 0;
    /** Index of the first complex value in use. */
    std::size_t start = 0;
};

/** A ComplexAudioBlockView that owns one ComplexVector per channel.
    Not copyable: spectra are recomputed, never duplicated. */
template <typename T, typename Layout = ComplexInterleavedLayout>
class ComplexAudioBlock : public ComplexAudioBlockView<T, Layout>
{
    static_assert (std::is_same_v<T, float>, "complex blocks hold float values");

public:
    ComplexAudioBlock() = default;

    ComplexAudioBlock (std::size_t numChannels, std::size_t numBinsPerChannel) { resize (numChannels, numBinsPerChannel); }

    ComplexAudioBlock (const ComplexAudioBlock&) = delete;
    ComplexAudioBlock& operator= (const ComplexAudioBlock&) = delete;
    ~ComplexAudioBlock() override = default;

    /** numChannels spectra of numBinsPerChannel values each. Unchanged sizes keep the values. */
    void resize (std::size_t numChannels, std::size_t numBinsPerChannel)
    {
        storage.resize (numChannels); // keeps the complex vectors when the count is unchanged

        channelPointers.resize (numChannels);
        for (std::size_t c = 0; c < numChannels; ++c)
        {
            auto& spectrum = storage.data[c];
            spectrum.resize (numBinsPerChannel);
            channelPointers.data[c] = spectrum.data + 2 * spectrum.start;
        }

        this->channels = VectorView<T*> (channelPointers.data, channelPointers.size());
        this->numBins = numBinsPerChannel;
        this->capacity = numBinsPerChannel;
        this->start = 0;
    }

    /** One complex vector per channel. */
    Vector<ComplexVector<T, Layout>> storage;
    /** One pointer per channel into each complex vector's storage. */
    Vector<T*> channelPointers;
};
} // namespace tarvo
