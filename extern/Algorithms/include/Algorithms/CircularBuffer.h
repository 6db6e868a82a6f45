#pragma once

#include "Algorithms/AudioBlock.h"

#include <cstddef>

namespace tarvo
{
/** A first-in first-out queue of samples between blocks of different sizes.

    It holds up to bufferLength - 1 samples per channel in a ring (one place
    always stays free, so equal read and write indices mean "empty"). push and
    pop work on one channel only; a buffer prepared with several channels
    refuses them.

    Lifecycle: prepare, then reset (which may queue an initial latency of
    zeros), then push and pop in any order. Copies are values: a copy holds
    its own samples and the same indices, so an owner can save and restore the
    queue. Errors are std::runtime_error with plain texts.
*/
class CircularBuffer
{
public:
    /** Makes room for bufferLength samples per channel and empties the queue;
        reset must follow before the first push or pop. */
    void prepare (std::size_t numChannels, std::size_t newBufferLength);

    /** Empties the queue and fills it with initialLatency zeros, which must be
        fewer than bufferLength. Throws before prepare. */
    void reset (std::size_t initialLatency);

    /** Appends samples; throws when they do not fit into the free space. */
    void push (VectorView<float const> samples);

    /** Takes the oldest destination.size() samples into destination; throws
        when fewer are queued. */
    void pop (VectorView<float> destination);

    /** The number of queued samples. */
    std::size_t getNumAvailable() const noexcept;

    /** Capacity in samples per channel; 0 until prepared. */
    std::size_t bufferLength = 0;
    /** Place of the next sample to take. */
    std::size_t readIndex = 0;
    /** Next free place. */
    std::size_t writeIndex = 0;
    /** numChannels x bufferLength samples. */
    AudioBlock<float> block;

private:
    void checkSingleChannel() const;
};
} // namespace tarvo
