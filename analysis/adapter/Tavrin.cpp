/*
 * Maps the DSP processor calls onto the handle functions and discards the statuses they return.
 */
#include "analysis/adapter/Tavrin.h"

namespace tarvo::dsp
{
Tavrin::~Tavrin()
{
    tavrinDestroy (&handle);
}

void Tavrin::prepare (const juce::dsp::ProcessSpec& spec)
{
    // Asks for 60 to 240 bpm with an empty bar list, which selects defaultBeatsPerBar. If creation
    // fails, the handle stays empty, and later process and reset calls return invalidHandle with
    // no effect.
    tavrinCreate (&handle, static_cast<float> (spec.sampleRate), static_cast<int> (spec.numChannels),
                  static_cast<int> (spec.maximumBlockSize), 60.0f, 240.0f, {});
    preparedChannels = spec.numChannels;
    preparedBlockSize = spec.maximumBlockSize;
}

void Tavrin::process (const juce::dsp::ProcessContextReplacing<float>& context)
{
    const auto& block = context.getInputBlock();

    // The analyser reads as many channel pointers as it was prepared for.
    if (block.getNumChannels() != preparedChannels || block.getNumSamples() > preparedBlockSize)
        return;

    // Collects the block's channel pointers into the array of read-only pointers that
    // tavrinProcess takes, once per block.
    std::vector<const float*> channels (block.getNumChannels());
    for (std::size_t channel = 0; channel < channels.size(); ++channel)
        channels[channel] = block.getChannelPointer (channel);

    tavrinProcess (&handle, channels.data(), static_cast<int> (block.getNumSamples()));
}

void Tavrin::reset()
{
    tavrinReset (&handle);
}
} // namespace tarvo::dsp
