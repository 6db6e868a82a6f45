#pragma once

#include "Algorithms/AudioBlock.h"
#include "Algorithms/Check.h"
#include "Algorithms/VectorOperations.h"

namespace tarvo
{
/** Mixes a block of any number of channels to one channel: their mean. */
class Downmixer
{
public:
    /** Writes the mean of inputBlock's channels to outputBlock, which must be as
        long as one channel of inputBlock. Mono input is copied unchanged. */
    static void process (AudioBlockView<float const> inputBlock, VectorView<float> outputBlock)
    {
        TRV_PROCESS_CHECK (inputBlock.getNumChannels() >= 1);
        TRV_PROCESS_CHECK (inputBlock.getNumSamples() == outputBlock.size());

        const auto numChannels = inputBlock.getNumChannels();
        copy (outputBlock, inputBlock.getChannel (0));
        for (std::size_t channel = 1; channel < numChannels; ++channel)
            add (outputBlock, inputBlock.getChannel (channel));

        // Scaling by the single-precision reciprocal, not dividing, fixes the result bits.
        multiply (outputBlock, 1.0f / static_cast<float> (numChannels));
    }
};
} // namespace tarvo
