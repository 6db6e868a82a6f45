/*
 * Adapts juce::InputStream to the C-style read and seek callbacks of decoder libraries, and clears
 * the float output of a reader.
 */
#include "formats/DecoderGlue.h"

#include <cstdio>
#include <limits>

namespace decoderglue
{
int readFromStream (juce::InputStream& stream, void* buffer, std::size_t numBytes)
{
    // InputStream::read takes an int count, so larger requests are cut to INT_MAX; a negative
    // result becomes 0.
    const auto bytesToRead = static_cast<int> (juce::jmin (numBytes, static_cast<std::size_t> (std::numeric_limits<int>::max())));
    return juce::jmax (0, stream.read (buffer, bytesToRead));
}

juce::int64 seekInStream (juce::InputStream& stream, juce::int64 offset, int whence)
{
    juce::int64 base = 0;

    switch (whence)
    {
        case SEEK_SET: base = 0; break;
        case SEEK_CUR: base = stream.getPosition(); break;
        case SEEK_END: base = stream.getTotalLength(); break;
        default: return -1;
    }

    // Refuses targets before byte 0 or past the int64 range: at position 100, SEEK_CUR with offset
    // -150 gives -1.
    if (base < 0 || offset < -base || offset > std::numeric_limits<juce::int64>::max() - base)
        return -1;

    if (! stream.setPosition (base + offset))
        return -1;

    return stream.getPosition();
}

void clearChannels (int* const* destChannels, int numDestChannels, int startOffset, int numSamples)
{
    if (numSamples <= 0)
        return;

    for (int channel = 0; channel < numDestChannels; ++channel)
        if (destChannels[channel] != nullptr)
            juce::FloatVectorOperations::clear (reinterpret_cast<float*> (destChannels[channel]) + startOffset, numSamples);
}
} // namespace decoderglue
