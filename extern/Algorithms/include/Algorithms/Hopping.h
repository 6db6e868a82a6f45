#pragma once

#include "Algorithms/AudioBlock.h"
#include "Algorithms/Check.h"
#include "Algorithms/VectorOperations.h"

#include <cstddef>

namespace tarvo
{
/** Sizes of a Hopping block. */
struct HoppingParameters
{
    std::size_t blockSize = 0;   ///< samples per output block
    std::size_t hopSize = 0;     ///< samples per input hop
    std::size_t numChannels = 0; ///< channels of hops and blocks
};

//==============================================================================
/** Turns hops into overlapping analysis blocks.

    Each hop of hopSize samples drops the oldest hopSize samples of a block of
    blockSize samples per channel and is appended at its end; the whole block
    is then copied out. Until blockSize samples have arrived the block starts
    with zeros.

    Hopping copies as a value (samples, sizes and counter), so an owner can
    save its state and restore it later. Use CircularBuffer to cut a stream of
    arbitrary blocks into hops first.
*/
class Hopping
{
public:
    /** Stores the sizes and restarts with a zeroed block and hopCount 0. A block
        of the same size keeps its buffer. */
    void prepare (const HoppingParameters& prepareParameters)
    {
        // The sizes are unsigned, so the "> 0" checks reject 0 only. Every
        // check runs before anything changes: a refused prepare leaves the
        // block, its sizes and its counter as they were (an owner may go on
        // with the old configuration).

        TRV_PREPARE_CHECK (prepareParameters.blockSize > 0);
        TRV_PREPARE_CHECK (prepareParameters.hopSize > 0);
        TRV_PREPARE_CHECK (prepareParameters.hopSize <= prepareParameters.blockSize);
        TRV_PREPARE_CHECK (prepareParameters.numChannels > 0);

        blockSize = prepareParameters.blockSize;
        hopSize = prepareParameters.hopSize;
        numChannels = prepareParameters.numChannels;
        block.resize (numChannels, blockSize);
        block.clear();
        hopCount = 0;
    }

    /** Appends inputHop (numChannels x hopSize) to the block and copies the
        block to outputBlock (numChannels x blockSize). After k hops the output
        ends with the last k * hopSize input samples. */
    void process (AudioBlockView<float const> inputHop, AudioBlockView<float> outputBlock)
    {
        // numChannels always equals the block's channel count (prepare sets
        // both); a wrong hop is refused before any channel is touched.

        TRV_PROCESS_CHECK (inputHop.hasDimensions (numChannels, hopSize));
        TRV_PROCESS_CHECK (outputBlock.hasDimensions (numChannels, blockSize));

        for (std::size_t channel = 0; channel < block.getNumChannels(); ++channel)
        {
            shiftAndAppend (block.getChannel (channel), inputHop.getChannel (channel));
            copy (outputBlock.getChannel (channel), block.getChannel (channel));
        }
        ++hopCount;
    }

    /** Starts again on the prepared sizes: a zeroed block and hopCount 0. */
    void reset()
    {
        block.clear();
        hopCount = 0;
    }

    /** The last blockSize samples of every channel. */
    AudioBlock<float> block;
    /** Samples per output block. */
    std::size_t blockSize = 0;
    /** Samples per input hop. */
    std::size_t hopSize = 0;
    /** Channels of hops and blocks. */
    std::size_t numChannels = 0;
    /** Hops processed since prepare or reset. */
    std::size_t hopCount = 0;
};
} // namespace tarvo
