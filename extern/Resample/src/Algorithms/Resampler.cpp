/*
 * Resampler runs one single-channel float engine per channel of a block. prepare checks every
 * parameter first and derives the largest input and output blocks for the chosen fixed side. It
 * then builds all engines into an EngineSet and swaps them in only at the end, so a failure leaves
 * the old engines in place. The fixed side's size is fixedBlockSize; the other side is asked of
 * engine 0 before each process call, since it varies with the clock carried between calls.
 * process, reset and the size queries rely on every engine having seen the same rates and block
 * lengths.
 */
#include "Algorithms/Resampler.h"
#include "Algorithms/Check.h"
#include "Algorithms/ResampleFactory.h"

#include <new>
#include <utility>

namespace tarvo
{
void Resampler::setFixedBlockSize (std::size_t newFixedBlockSize)
{
    // The bound is the maximum that prepare derived for whichever side is fixed.
    TRV_PREPARE_CHECK (newFixedBlockSize <= (useFixedInputBlockSize ? maxInputBlockSize : maxOutputBlockSize));
    fixedBlockSize = newFixedBlockSize;
}

namespace
{
constexpr int defaultInterpolatorLength = 16;

// Beyond these the engines' history would outgrow the margin they reserve
// (and their int frame counts), so the rates are a precondition of prepare.
constexpr float maxInputSampleRate = 1000000.0f;
constexpr float maxRateRatio = 500.0f;
constexpr std::size_t maxFixedBlockSizeLimit = std::size_t { 1 } << 20;

/** Engines built for a prepare; released unless handed over. */
class EngineSet
{
public:
    explicit EngineSet (std::size_t numEngines) : engines (numEngines)
    {
        // Slots start null so that the destructor can pass each one to destroyResampler, whether
        // or not create reached it.
        for (auto& engine : engines)
            engine = nullptr;
    }

    ~EngineSet()
    {
        // Frees whatever a throwing create left built, or nothing once prepare has swapped in the
        // emptied vector.
        for (auto& engine : engines)
            destroyResampler (&engine);
    }

    EngineSet (const EngineSet&) = delete;
    EngineSet& operator= (const EngineSet&) = delete;

    /** Creates a float engine with gain 1 in slot index; std::bad_alloc when none comes. */
    void create (std::size_t index, int interpolatorLength, std::size_t blockSize)
    {
        createResampler (&engines[index], interpolatorLength, static_cast<int> (blockSize), 1, resampleKindFloat);
        // createResampler leaves the slot null both for an invalid argument and for a failed init,
        // and both become std::bad_alloc here.
        if (engines[index] == nullptr)
            throw std::bad_alloc();
        // Without this, the engines' default gain of 0.99 would scale every output.
        engines[index]->setGain (1.0f);
    }

    Vector<CResampleBase*> engines;
};
} // namespace

std::size_t Resampler::getInputBlockSize() const
{
    if (resampleInstances.size() == 0)
        return 0;
    if (useFixedInputBlockSize)
        return fixedBlockSize;
    // Varies per call, because the count depends on the engine's clock and pending input; callers
    // ask again before each process.
    const int needed = resampleInstances[0]->getNumInputFrames (static_cast<int> (fixedBlockSize), inputSampleRate,
                                                                outputSampleRate);
    return static_cast<std::size_t> (needed);
}

// Fixed input: the largest output is the rounded rate ratio times the
// largest input, plus one for the clock's carried fraction. Fixed output: the
// largest input is what the first block needs, look-ahead included.
void Resampler::prepare (const ResamplerParameters& parameters)
{
    // Every check comes first: a refused prepare changes nothing.
    TRV_PREPARE_CHECK (parameters.numChannels > 0);
    TRV_PREPARE_CHECK (parameters.inputSampleRate > 0.f);
    TRV_PREPARE_CHECK (parameters.outputSampleRate > 0.f);
    TRV_PREPARE_CHECK (parameters.maxFixedBlockSize > 0);
    TRV_PREPARE_CHECK (parameters.inputSampleRate <= maxInputSampleRate);
    TRV_PREPARE_CHECK (parameters.outputSampleRate <= parameters.inputSampleRate * maxRateRatio && parameters.inputSampleRate <= parameters.outputSampleRate * maxRateRatio);
    TRV_PREPARE_CHECK (parameters.maxFixedBlockSize <= maxFixedBlockSizeLimit);

    const int interpolatorLength = parameters.interpolatorLength.value_or (defaultInterpolatorLength);

    // The range createResampler accepts; outside it, create would report std::bad_alloc instead of
    // a failed check.
    TRV_PREPARE_CHECK (interpolatorLength > 0 && interpolatorLength <= 120);

    std::size_t newMaxInputBlockSize = parameters.maxFixedBlockSize;
    std::size_t newMaxOutputBlockSize = parameters.maxFixedBlockSize;
    if (parameters.useFixedInputBlockSize)
    {
        const float rateFactor = parameters.outputSampleRate / parameters.inputSampleRate;
        // Example: 44100 to 48000 Hz with blocks of 512 gives 1.0884 x 512 + 0.5 = 557.78,
        // truncated to 557, and 558 with the carried fraction.
        const float largest = rateFactor * static_cast<float> (parameters.maxFixedBlockSize) + 0.5f;
        newMaxOutputBlockSize = static_cast<std::size_t> (largest) + 1;
    }
    else
    {
        // A throwaway engine with a one-frame block answers for a fresh stream and is destroyed at
        // the end of this branch.
        EngineSet probe (1);
        probe.create (0, interpolatorLength, 1);
        newMaxInputBlockSize = static_cast<std::size_t> (probe.engines[0]->getNumInputFrames (
            static_cast<int> (newMaxOutputBlockSize), parameters.inputSampleRate, parameters.outputSampleRate));
    }

    EngineSet built (parameters.numChannels);
    for (std::size_t channel = 0; channel < parameters.numChannels; ++channel)
    {
        // Each engine's block size is the largest input it may be fed in one call.
        built.create (channel, interpolatorLength, newMaxInputBlockSize);
        // Sizes each history for this rate pair before the first block.
        built.engines[channel]->resetForRates (0.0f, parameters.inputSampleRate, parameters.outputSampleRate);
    }

    // Nothing below can fail. The old engines go only now, and the swap leaves the set holding the
    // emptied vector, so its destructor frees nothing.
    destroyInstances();
    std::swap (resampleInstances, built.engines);
    inputSampleRate = parameters.inputSampleRate;
    outputSampleRate = parameters.outputSampleRate;
    useFixedInputBlockSize = parameters.useFixedInputBlockSize;
    maxInputBlockSize = newMaxInputBlockSize;
    maxOutputBlockSize = newMaxOutputBlockSize;
    fixedBlockSize = parameters.maxFixedBlockSize;
}

// All engines are always in the same state, so engine 0 answers for all.
std::size_t Resampler::getOutputBlockSize() const
{
    if (resampleInstances.size() == 0)
        return 0;
    if (! useFixedInputBlockSize)
        return fixedBlockSize;
    // With fixed input, the output count changes from call to call as the clock's fraction carries
    // over.
    const int produced = resampleInstances[0]->getNumOutputFrames (static_cast<int> (fixedBlockSize), inputSampleRate,
                                                                   outputSampleRate);
    return static_cast<std::size_t> (produced);
}

void Resampler::reset()
{
    for (auto* engine : resampleInstances)
        engine->resetForRates (0.0f, inputSampleRate, outputSampleRate);
}

// Each engine sees one channel (stride 1) from the channel's startSample on.
void Resampler::process (AudioBlockView<float const> inputBlock, AudioBlockView<float> outputBlock)
{
    // Both sizes come from engine 0's current state, so a block sized by an earlier query passes
    // only if no process call came in between.
    TRV_PROCESS_CHECK (inputBlock.hasDimensions (ChannelCount{ resampleInstances.size() }, SampleCount{ getInputBlockSize() }));
    TRV_PROCESS_CHECK (outputBlock.hasDimensions (ChannelCount{ resampleInstances.size() }, SampleCount{ getOutputBlockSize() }));

    const auto numInputSamples = static_cast<int> (inputBlock.getNumSamples());
    const auto numOutputSamples = static_cast<int> (outputBlock.getNumSamples());
    for (std::size_t channel = 0; channel < resampleInstances.size(); ++channel)
    {
        const float* const input = inputBlock.getChannel (channel).data;
        float* const output = outputBlock.getChannel (channel).data;
        auto* const engine = resampleInstances[channel];
        if (useFixedInputBlockSize)
            engine->process (input, output, inputSampleRate, outputSampleRate, 1, numInputSamples);
        else
            engine->processToFixedOutput (input, output, inputSampleRate, outputSampleRate, 1, numInputSamples,
                                          numOutputSamples);
    }
}

Resampler::~Resampler()
{
    destroyInstances();
}

void Resampler::destroyInstances() noexcept
{
    for (auto& engine : resampleInstances)
        destroyResampler (&engine);
    // Emptied so that the size queries return 0 until the next prepare.
    resampleInstances.resize (0);
}
} // namespace tarvo
