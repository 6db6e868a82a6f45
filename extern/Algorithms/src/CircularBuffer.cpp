/*
 * Keeps one channel of samples as a ring: push writes at writeIndex and pop reads at readIndex,
 * and both wrap at bufferLength. Equal indices mean empty, so one slot always stays unused and at
 * most bufferLength - 1 samples fit. prepare sets the size and rewinds both indices. reset needs a
 * prepared buffer, and push and pop refuse a buffer prepared with any channel count other than
 * one.
 */
#include "Algorithms/CircularBuffer.h"

#include <algorithm>
#include <stdexcept>

namespace tarvo
{
void CircularBuffer::prepare (std::size_t numChannels, std::size_t newBufferLength)
{
    block.resize (numChannels, newBufferLength);
    bufferLength = newBufferLength;

    // Indices of an earlier, longer buffer would point past the new one.
    readIndex = 0;
    writeIndex = 0;
}

void CircularBuffer::reset (std::size_t initialLatency)
{
    if (bufferLength == 0)
        throw std::runtime_error ("instance is not initialized");
    if (initialLatency >= bufferLength)
        throw std::runtime_error ("initialLatency must be less than bufferLength");

    readIndex = 0;
    // getNumAvailable reads the latency back as the queued count, so reset with 3 makes the first
    // pop of 3 return zeros.
    writeIndex = initialLatency;
    for (std::size_t channel = 0; channel < block.getNumChannels(); ++channel)
        clear (VectorView<float> (block.getChannel (channel).data, initialLatency));
}

void CircularBuffer::push (VectorView<float const> samples)
{
    checkSingleChannel();

    const std::size_t n = samples.size();
    // With length 8 and 4 samples queued, 3 slots are free; the bufferLength 0 case is caught
    // before the unsigned subtraction.
    const std::size_t freeSpace = bufferLength == 0 ? 0 : bufferLength - 1 - getNumAvailable();
    if (n > freeSpace)
        throw std::runtime_error ("Block is too big to copy it to the buffer.");
    if (n == 0)
        return;

    float* const channel = block.getChannel (0).data;
    // Writing 3 samples at writeIndex 6 of 8 puts 2 in slots 6 and 7 and 1 in slot 0, and
    // writeIndex becomes 1.
    const std::size_t untilEnd = std::min (n, bufferLength - writeIndex);
    copy ({ channel + writeIndex, untilEnd }, { samples.data, untilEnd });
    copy ({ channel, n - untilEnd }, { samples.data + untilEnd, n - untilEnd });
    writeIndex = (writeIndex + n) % bufferLength;
}

void CircularBuffer::pop (VectorView<float> destination)
{
    checkSingleChannel();

    const std::size_t n = destination.size();
    if (n > getNumAvailable())
        throw std::runtime_error ("Not enough samples to fill the block.");
    if (n == 0)
        return;

    const float* const channel = block.getChannel (0).data;
    const std::size_t untilEnd = std::min (n, bufferLength - readIndex);
    copy ({ destination.data, untilEnd }, { channel + readIndex, untilEnd });
    copy ({ destination.data + untilEnd, n - untilEnd }, { channel, n - untilEnd });
    readIndex = (readIndex + n) % bufferLength;
}

std::size_t CircularBuffer::getNumAvailable() const noexcept
{
    // With write 1, read 6 and length 8, the count is 1 + 8 - 6 = 3.
    return writeIndex >= readIndex ? writeIndex - readIndex : writeIndex + bufferLength - readIndex;
}

void CircularBuffer::checkSingleChannel() const
{
    if (block.getNumChannels() != 1)
        throw std::runtime_error ("Instance was initialized with more than one channel. You need to provide multi-mono data.");
}
} // namespace tarvo
