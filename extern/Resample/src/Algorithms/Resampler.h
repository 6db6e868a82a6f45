#pragma once

#include "Algorithms/AudioBlock.h"
#include "Algorithms/Vector.h"

#include <cstddef>
#include <optional>

class CResampleBase;

namespace tarvo
{
/** Configuration of a Resampler. */
struct ResamplerParameters
{
    std::size_t numChannels = 0;          ///< channels
    float inputSampleRate = 0.0f;         ///< input rate in Hz, at most 1,000,000
    float outputSampleRate = 0.0f;        ///< output rate in Hz, within a factor of 500 of the input rate
    bool useFixedInputBlockSize = true;   ///< true: the block size fixes the input; false: the output
    std::size_t maxFixedBlockSize = 0;    ///< largest fixed block size that will be used
    std::optional<int> interpolatorLength; ///< filter half-length in input samples, 1 ... 120; 16 when absent
};

//==============================================================================
/** Converts multichannel audio from one sample rate to another, block by block.

    One float engine per channel (CResampleFloat) does the work. With a fixed
    input block size every call consumes that many input samples and produces
    what the engines yield for them (the count may vary by one from call to
    call); with a fixed output block size every call produces exactly that
    many samples and consumes what the engines need. Ask getInputBlockSize and
    getOutputBlockSize for the sizes of the very next process call.

    The output is aligned with the input (no delay), but the engines hold back
    a few input samples as look-ahead until more input arrives.
*/
class Resampler
{
public:
    Resampler() = default;
    ~Resampler();

    Resampler (const Resampler&) = delete;
    Resampler& operator= (const Resampler&) = delete;

    /** Builds one engine per channel for the rates and the mode. A violated
        precondition throws std::runtime_error and leaves the resampler as it
        was; std::bad_alloc does the same. */
    void prepare (const ResamplerParameters& parameters);

    /** Sets the fixed block size of the mode (input or output), at most the
        prepared maximum of that side. */
    void setFixedBlockSize (std::size_t newFixedBlockSize);

    /** The input sample count the next process call needs; 0 before prepare. */
    std::size_t getInputBlockSize() const;

    /** The output sample count the next process call produces; 0 before prepare. */
    std::size_t getOutputBlockSize() const;

    /** The largest output block any call can produce (for sizing buffers). */
    std::size_t getMaxOutputBlockSize() const noexcept { return maxOutputBlockSize; }

    /** The largest input block any call can need. */
    std::size_t getMaxInputBlockSize() const noexcept { return maxInputBlockSize; }

    /** Resamples inputBlock (channels x getInputBlockSize()) into outputBlock
        (channels x getOutputBlockSize()). */
    void process (AudioBlockView<float const> inputBlock, AudioBlockView<float> outputBlock);

    /** Forgets the stream: the next call is again the first block for the prepared rates. */
    void reset();

private:
    void destroyInstances() noexcept;

    float inputSampleRate = 0.0f;
    float outputSampleRate = 0.0f;
    bool useFixedInputBlockSize = true;
    std::size_t maxInputBlockSize = 0;
    std::size_t maxOutputBlockSize = 0;
    Vector<CResampleBase*> resampleInstances;
    std::size_t fixedBlockSize = 0;
};
} // namespace tarvo
