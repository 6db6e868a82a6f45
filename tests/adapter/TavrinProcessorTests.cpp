/*
 * Tests the Tavrin juce::dsp processor adapter through its public members and its analyser handle.
 * The checks cover four cases: a default instance has no analyser and empty results; processing
 * works on an unprepared instance; process reads audio from a sub-block's own start sample; blocks
 * whose length or channel count differ from the prepared spec are dropped. They also check that
 * reset clears the analyser's processed state. Two helpers build a ProcessSpec and count the
 * analyser core's buffered feature values.
 */
#include "analysis/TavrinAnalyser.h"
#include "analysis/adapter/Tavrin.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
juce::dsp::ProcessSpec specFor (double sampleRate, juce::uint32 blockSize, juce::uint32 channels)
{
    // The aggregate order is sample rate, maximum block size, then channel count.
    return { sampleRate, blockSize, channels };
}

std::size_t bufferedValues (const tarvo::dsp::Tavrin& processor)
{
    // This dereferences the analyser handle, so it must only be called on a prepared processor;
    // before prepare the analyser is null.
    return processor.handle.analyser->getCore().getFeatureBuffer().size();
}
} // namespace

TEST (TavrinProcessor, ANewInstanceIsEmptyAndCanBeDestroyedUnprepared)
{
    tarvo::dsp::Tavrin processor;
    // No analyser exists until prepare is called.
    EXPECT_EQ (processor.handle.analyser, nullptr);
    EXPECT_TRUE (processor.beats.empty());
    EXPECT_EQ (processor.tempo, 0.0f);
    EXPECT_EQ (processor.timeSignatureNumerator, 0);

    juce::AudioBuffer<float> buffer (2, 64);
    buffer.clear();
    juce::dsp::AudioBlock<float> block (buffer);
    // Processing and resetting an unprepared instance must simply do nothing, without touching the
    // null analyser.
    processor.process (juce::dsp::ProcessContextReplacing<float> (block)); // nothing to feed
    processor.reset();
}

TEST (TavrinProcessor, ProcessPassesPointersFromTheBlocksStartSample)
{
    // Samples before 100 are silence, after it a loud tone: the features tell
    // which part reached the analyser.
    juce::AudioBuffer<float> buffer (1, 100 + 2048);
    buffer.clear();
    const auto tone = testsupport::sine (2048, 0.03, 0.8);
    buffer.copyFrom (0, 100, tone.data(), 2048);

    tarvo::dsp::Tavrin fromStart100;
    fromStart100.prepare (specFor (44100.0, 4096, 1));
    juce::dsp::AudioBlock<float> whole (buffer);
    // The sub-block views samples 100 to 2147 of the buffer, which is exactly the tone region.
    auto tail = whole.getSubBlock (100, 2048);
    fromStart100.process (juce::dsp::ProcessContextReplacing<float> (tail));

    tarvo::dsp::Tavrin reference;
    reference.prepare (specFor (44100.0, 4096, 1));
    juce::AudioBuffer<float> copy (1, 2048);
    // The reference gets the same 2048 samples copied to offset 0. Equal feature buffers then show
    // that the sub-block's start offset was honoured rather than sample 0 of the parent buffer.
    copy.copyFrom (0, 0, buffer, 0, 100, 2048);
    juce::dsp::AudioBlock<float> copied (copy);
    reference.process (juce::dsp::ProcessContextReplacing<float> (copied));

    // The ASSERT halts the test if the reference produced an unexpected count, so the equality
    // below compares buffers of a known size.
    ASSERT_EQ (bufferedValues (reference), 320u);
    EXPECT_EQ (reference.handle.analyser->getCore().getFeatureBuffer(),
               fromStart100.handle.analyser->getCore().getFeatureBuffer());
}

TEST (TavrinProcessor, BlocksThatDoNotFitThePreparedStreamAreIgnored)
{
    tarvo::dsp::Tavrin processor;
    processor.prepare (specFor (44100.0, 1024, 2));

    // One sample more than the prepared block size of 1024.
    juce::AudioBuffer<float> tooLong (2, 1025);
    tooLong.clear();
    juce::dsp::AudioBlock<float> longBlock (tooLong);
    processor.process (juce::dsp::ProcessContextReplacing<float> (longBlock));

    // The right length but one channel fewer than the prepared two.
    juce::AudioBuffer<float> oneChannel (1, 1024);
    oneChannel.clear();
    juce::dsp::AudioBlock<float> monoBlock (oneChannel);
    processor.process (juce::dsp::ProcessContextReplacing<float> (monoBlock));

    // Neither mismatched block reached the analyser.
    EXPECT_FALSE (processor.handle.analyser->getCore().hasProcessedAudio());

    juce::AudioBuffer<float> fits (2, 1024);
    fits.clear();
    juce::dsp::AudioBlock<float> fittingBlock (fits);
    processor.process (juce::dsp::ProcessContextReplacing<float> (fittingBlock));
    // A block matching both the prepared length and the channel count is processed.
    EXPECT_TRUE (processor.handle.analyser->getCore().hasProcessedAudio());

    processor.reset();
    // After reset the core again reports that it has processed no audio.
    EXPECT_FALSE (processor.handle.analyser->getCore().hasProcessedAudio());
}
