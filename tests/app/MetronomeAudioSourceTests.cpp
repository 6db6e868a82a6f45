#include "MetronomeAudioSource.h"
#include "TestAudio.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int clickLength = MetronomeAudioSource::clickLength;

// The click as its definition states it: cbrt (sin (i * (100 / rate) * 2 * pi + pi / 3)) in
// double, then a rise over samples 0 to 18 by steps of 1/19 and a fall over samples 22 to 29
// by steps of 1/8, the gains stepped in single precision.
std::array<float, clickLength> referenceClick (double outputRate = sampleRate)
{
    std::array<float, clickLength> click {};

    for (int i = 0; i < clickLength; ++i)
        click[(size_t) i] = (float) std::cbrt (std::sin (i * (100.0 / outputRate) * 2.0 * 3.141592653589793 + 1.0471975511965976));

    float gain = 0.0f;

    for (int i = 0; i <= 18; ++i, gain += 1.0f / 19.0f)
        click[(size_t) i] *= gain;

    gain = 1.0f;

    for (int i = 22; i <= 29; ++i, gain -= 1.0f / 8.0f)
        click[(size_t) i] *= gain;

    return click;
}

// A beat half a sample after the given sample, so that the click's offset in its block does
// not hang on rounding.
BeatMarker beatAtSample (juce::int64 sample, bool isDownbeat = true)
{
    return { (float) (((double) sample + 0.5) / sampleRate), isDownbeat };
}

// The metronome following a playing transport over 12 s of silence read from memory; each
// block is rendered at a transport position set by the test.
class MetronomeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto silence = testaudio::makeSignal (1, 12 * (int) sampleRate, [] (int, int) { return 0.0f; });
        readerSource = std::make_unique<juce::AudioFormatReaderSource> (
            testaudio::makeWavReader (testaudio::makeWavBytes (silence, sampleRate)).release(), true);

        transport.prepareToPlay (512, sampleRate);
        transport.setSource (readerSource.get());
        metronome.prepareToPlay (512, sampleRate);
        metronome.setPositionSource (&transport);
        metronome.setVolume (1.0f);
        transport.start();
    }

    // Detaching the source stops the transport without waiting for an audio callback.
    void TearDown() override { transport.setSource (nullptr); }

    // Renders one block with the transport's next read position at `position`.
    juce::AudioBuffer<float> renderAt (juce::int64 position, int numSamples)
    {
        transport.setNextReadPosition (position);
        juce::AudioBuffer<float> block (2, numSamples);
        block.clear();
        metronome.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
        return block;
    }

    // A block of silence with click samples [first, first + count) at `offset`, times gain.
    static juce::AudioBuffer<float> expectedBlock (int numSamples, int offset, int first, int count, float gain)
    {
        const auto click = referenceClick();
        juce::AudioBuffer<float> block (2, numSamples);
        block.clear();

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < count; ++i)
                block.setSample (channel, offset + i, click[(size_t) (first + i)] * gain);

        return block;
    }

    static void expectSameSamples (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
    {
        ASSERT_EQ (actual.getNumSamples(), expected.getNumSamples());

        for (int channel = 0; channel < 2; ++channel)
            for (int i = 0; i < actual.getNumSamples(); ++i)
                ASSERT_EQ (actual.getSample (channel, i), expected.getSample (channel, i))
                    << "channel " << channel << ", sample " << i;
    }

    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    juce::AudioTransportSource transport;
    MetronomeAudioSource metronome;
};

TEST_F (MetronomeTest, ClickSamplesAndLevelsFollowTheBeatKind)
{
    struct Case
    {
        bool isDownbeat;
        float level;
        float volume;
    };

    const Case cases[] = {
        { true, 1.0f, 1.0f },  // downbeats at full level
        { false, 0.3f, 1.0f }, // other beats at 0.3
        { true, 1.0f, 0.5f },  // and everything scaled by the metronome level
    };

    for (const auto& c : cases)
    {
        metronome.setBeats ({ beatAtSample (44100, c.isDownbeat) });
        metronome.setVolume (c.volume);

        // The beat's sample is the block's first: the click starts the block.
        const auto block = renderAt (44100, 512);

        SCOPED_TRACE (c.isDownbeat ? "downbeat" : "beat");
        expectSameSamples (block, expectedBlock (512, 0, 0, clickLength, c.level * c.volume));
    }
}

TEST_F (MetronomeTest, ClickStartsAtTheBeatsOffsetInItsBlock)
{
    struct Case
    {
        juce::int64 position; // the transport's next read position when the block is rendered
        juce::int64 beat;
        int blockSize;
        int offset;
    };

    const Case cases[] = {
        { 44100 - 291, 44100, 512, 291 }, // a block from about 0.9934 s with a beat at 1.000 s
        { 44100, 44100, 512, 0 },
        { 88200 - 511, 88200, 512, 511 }, // the block's last sample: one sample of click fits
        { 441000 - 156, 441000, 256, 156 },
    };

    for (const auto& c : cases)
    {
        metronome.prepareToPlay (512, sampleRate); // drops the remainder of the case before
        metronome.setBeats ({ beatAtSample (c.beat) });
        const auto block = renderAt (c.position, c.blockSize);

        SCOPED_TRACE (c.offset);
        const int count = juce::jmin (clickLength, c.blockSize - c.offset);
        expectSameSamples (block, expectedBlock (c.blockSize, c.offset, 0, count, 1.0f));
    }
}

TEST_F (MetronomeTest, ClickCutAtABlockEndGoesOnInTheNextBlockAtItsOwnLevel)
{
    for (const bool isDownbeat : { true, false })
    {
        metronome.prepareToPlay (512, sampleRate);
        metronome.setBeats ({ beatAtSample (88200, isDownbeat) });
        metronome.setVolume (0.5f);

        const auto first = renderAt (88200 - 500, 512); // offset 500: click samples 0 to 11 fit
        const auto second = renderAt (88200 - 500 + 512, 512);
        const auto third = renderAt (88200 - 500 + 1024, 512);

        SCOPED_TRACE (isDownbeat ? "downbeat" : "beat");
        const float gain = (isDownbeat ? 1.0f : 0.3f) * 0.5f;
        expectSameSamples (first, expectedBlock (512, 500, 0, 12, gain));
        expectSameSamples (second, expectedBlock (512, 0, 12, 28, gain));
        expectSameSamples (third, expectedBlock (512, 0, 0, 0, 0.0f));
    }
}

TEST_F (MetronomeTest, AJumpStartsAfreshWithoutTheRestOfACutClick)
{
    // A click cut at the end of the block before a seek, and a beat right at the seek's target.
    metronome.setBeats ({ beatAtSample (88200), beatAtSample (300000, false) });

    const auto beforeJump = renderAt (88200 - 500, 512);
    const auto afterJump = renderAt (300000, 512);
    const auto backAgain = renderAt (88200 - 500, 512);

    expectSameSamples (beforeJump, expectedBlock (512, 500, 0, 12, 1.0f));
    expectSameSamples (afterJump, expectedBlock (512, 0, 0, clickLength, 0.3f));
    expectSameSamples (backAgain, expectedBlock (512, 500, 0, 12, 1.0f));
}

TEST_F (MetronomeTest, OnlyTheFirstBeatOfAWindowIsClicked)
{
    metronome.setBeats ({ beatAtSample (44100), beatAtSample (44100 + 200, false) });

    const auto block = renderAt (44100, 512);

    expectSameSamples (block, expectedBlock (512, 0, 0, clickLength, 1.0f));
}

TEST_F (MetronomeTest, VolumeZeroSilencesClicksAndRemainders)
{
    metronome.setBeats ({ beatAtSample (88200) });

    metronome.setVolume (0.0f);
    const auto withClick = renderAt (88200 - 500, 512);
    metronome.prepareToPlay (512, sampleRate);
    metronome.setVolume (1.0f);
    renderAt (88200 - 500, 512); // leaves a remainder of 28 samples
    metronome.setVolume (0.0f);
    const auto withRemainder = renderAt (88200 - 500 + 512, 512);

    expectSameSamples (withClick, expectedBlock (512, 0, 0, 0, 0.0f));
    expectSameSamples (withRemainder, expectedBlock (512, 0, 0, 0, 0.0f));
}

TEST_F (MetronomeTest, ShortBlocksAreNeverWrittenPastTheirEnd)
{
    // Blocks of 8 samples in the middle of a larger buffer whose other samples must survive:
    // a click starting 2 samples before a block end leaves a remainder four blocks long.
    constexpr int blockSize = 8;
    constexpr int start = 16;
    constexpr float untouched = 7.0f;
    metronome.setBeats ({ beatAtSample (44100) });

    std::vector<float> rendered;

    for (int block = 0; block < 6; ++block)
    {
        transport.setNextReadPosition (44100 - 6 + block * blockSize);
        juce::AudioBuffer<float> buffer (2, start + blockSize + clickLength + 8);
        for (int channel = 0; channel < 2; ++channel)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (channel), untouched, buffer.getNumSamples());

        metronome.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, start, blockSize));

        for (int channel = 0; channel < 2; ++channel)
        {
            for (int i = 0; i < buffer.getNumSamples(); ++i)
            {
                if (i < start || i >= start + blockSize)
                {
                    ASSERT_EQ (buffer.getSample (channel, i), untouched) << "block " << block << ", sample " << i;
                }
            }
        }

        for (int i = 0; i < blockSize; ++i)
            rendered.push_back (buffer.getSample (0, start + i));
    }

    // The whole click at its level, its tail carried across the short blocks.
    const auto click = referenceClick();
    std::vector<float> expected (rendered.size(), 0.0f);

    for (int i = 0; i < clickLength; ++i)
        expected[(size_t) (6 + i)] = click[(size_t) i];

    EXPECT_EQ (rendered, expected);
}

// Plays a silent file at one rate through a transport that resamples it to the output's rate,
// the metronome rendering each block before the transport reads it, as in the engine's mixer.
class ResampledPlayback
{
public:
    ResampledPlayback (double fileRate, double outputRateToUse, double seconds)
        : outputRate (outputRateToUse)
    {
        const auto silence = testaudio::makeSignal (1, (int) (seconds * fileRate), [] (int, int) { return 0.0f; });
        readerSource = std::make_unique<juce::AudioFormatReaderSource> (
            testaudio::makeWavReader (testaudio::makeWavBytes (silence, fileRate)).release(), true);
        transport.setSource (readerSource.get(), 0, nullptr, fileRate);
        transport.prepareToPlay (1024, outputRate);
        metronome.prepareToPlay (1024, outputRate);
        metronome.setPositionSource (&transport);
        metronome.setVolume (1.0f);
        transport.start();
    }

    ~ResampledPlayback() { transport.setSource (nullptr); }

    // Renders one block; returns the transport's position when the metronome rendered it.
    double renderBlock (int numSamples)
    {
        juce::AudioBuffer<float> block (2, numSamples);
        block.clear();
        const double position = transport.getCurrentPosition();
        metronome.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
        output.insert (output.end(), block.getReadPointer (0), block.getReadPointer (0) + numSamples);

        juce::AudioBuffer<float> music (2, numSamples);
        transport.getNextAudioBlock (juce::AudioSourceChannelInfo (music));
        return position;
    }

    const double outputRate;
    std::unique_ptr<juce::AudioFormatReaderSource> readerSource;
    juce::AudioTransportSource transport;
    MetronomeAudioSource metronome;
    std::vector<float> output;
};

struct HeardClick
{
    size_t start;
    float gain; // 0 when the click is not whole at one of the two levels
};

// The clicks of a metronome output: each starts with a sample faded to nothing, so the sample
// before the first that sounds, and is whole when all its 40 samples are those of the click at
// one of the two levels.
std::vector<HeardClick> findClicks (const std::vector<float>& output, double outputRate)
{
    const auto click = referenceClick (outputRate);
    std::vector<HeardClick> clicks;

    for (size_t i = 1; i < output.size(); ++i)
    {
        if (output[i] == 0.0f)
            continue;

        const size_t start = i - 1;
        float gain = 0.0f;

        for (const float level : { 1.0f, 0.3f })
        {
            bool whole = start + clickLength <= output.size();

            for (size_t j = 0; whole && j < (size_t) clickLength; ++j)
                whole = output[start + j] == click[j] * level;

            if (whole)
                gain = level;
        }

        clicks.push_back ({ start, gain });
        i = start + clickLength - 1;
    }

    return clicks;
}

TEST (MetronomeOverAResamplingTransport, ClicksEveryBeatOnceWholeAndAtItsLevelAtEveryRate)
{
    struct Case
    {
        double fileRate;
        double outputRate;
        std::vector<int> blockSizes; // repeated in turn
    };

    const Case cases[] = {
        { 32000.0, 44100.0, { 512 } },
        { 48000.0, 44100.0, { 512 } },
        { 11025.0, 44100.0, { 512 } },
        { 192000.0, 44100.0, { 512 } },
        { 44100.0, 48000.0, { 480 } },
        { 96000.0, 48000.0, { 256 } },
        { 1000.0, 44100.0, { 512 } }, // the lowest rate read: the transport's read-ahead is longest
        { 22050.0, 44100.0, { 512, 441, 64, 1024, 17 } }, // blocks of changing length
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fileRate) + " Hz to " + juce::String (c.outputRate) + " Hz");
        constexpr double seconds = 8.0;

        // A first pass finds the transport's position at the start of every block: where it
        // runs ahead of the end of the last block, or lags behind it, by the few samples its
        // resampler keeps in hand, a beat lies in the gap or the overlap of windows that start
        // at the position. Beats go there, and on block boundaries, one in every eight blocks.
        std::vector<double> blockPositions;
        std::vector<int> blockSizes;
        {
            ResampledPlayback dryRun (c.fileRate, c.outputRate, seconds);

            for (size_t k = 0; dryRun.transport.getCurrentPosition() < seconds - 0.5; ++k)
            {
                blockSizes.push_back (c.blockSizes[k % c.blockSizes.size()]);
                blockPositions.push_back (dryRun.renderBlock (blockSizes.back()));
            }
        }

        std::vector<BeatMarker> beats;
        std::vector<size_t> beatBlocks;

        for (size_t k = 8; k < blockPositions.size(); k += 8)
        {
            const double lastEnd = blockPositions[k - 1] + blockSizes[k - 1] / c.outputRate;
            const double time = lastEnd != blockPositions[k] ? (lastEnd + blockPositions[k]) / 2.0 : blockPositions[k];
            beats.push_back ({ (float) time, beats.size() % 4 == 0 });
            beatBlocks.push_back (k);
        }

        ASSERT_GT (beats.size(), 40u);

        ResampledPlayback playback (c.fileRate, c.outputRate, seconds);
        playback.metronome.setBeats (beats);
        std::vector<size_t> blockStarts;

        for (const int blockSize : blockSizes)
        {
            blockStarts.push_back (playback.output.size());
            playback.renderBlock (blockSize);
        }

        const auto clicks = findClicks (playback.output, c.outputRate);

        for (const auto& heard : clicks)
            EXPECT_NE (heard.gain, 0.0f) << "a click not whole at its level at sample " << heard.start;

        ASSERT_EQ (clicks.size(), beats.size());

        for (size_t b = 0; b < beats.size(); ++b)
        {
            // A beat before the end of the last block's window is clicked near the end of that
            // block; any other at its place in its own block, or at the block's first sample
            // when its time lies just before the block's position.
            size_t k = beatBlocks[b];
            const double time = beats[b].time;

            if (time < blockPositions[k - 1] + blockSizes[k - 1] / c.outputRate)
                --k;

            const double offset = std::max (0.0, (time - blockPositions[k]) * c.outputRate);
            const size_t expectedStart = blockStarts[k] + (size_t) offset;
            EXPECT_LE ((double) clicks[b].start, (double) expectedStart + 1.0) << "beat " << b;
            EXPECT_GE ((double) clicks[b].start, (double) expectedStart - 1.0) << "beat " << b;
            EXPECT_EQ (clicks[b].gain, beats[b].isDownbeat ? 1.0f : 0.3f) << "beat " << b;
        }
    }
}

TEST (MetronomeSilence, NothingSoundsWithoutAPreparedSourceAPlayingFileAndABeatInTheWindow)
{
    const auto silence = testaudio::makeSignal (1, 44100 * 3, [] (int, int) { return 0.0f; });
    juce::AudioFormatReaderSource readerSource (
        testaudio::makeWavReader (testaudio::makeWavBytes (silence, sampleRate)).release(), true);
    juce::AudioTransportSource transport;
    transport.prepareToPlay (512, sampleRate);

    struct Case
    {
        const char* why;
        bool prepared;
        bool hasTransport;
        bool playing;
        juce::int64 position;
    };

    // A beat at 1 s lies in a block rendered from 1 s - 100 samples.
    const Case cases[] = {
        { "never prepared", false, true, true, 44100 - 100 },
        { "no transport (no file loaded)", true, false, true, 44100 - 100 },
        { "transport stopped just before a beat", true, true, false, 44100 - 100 },
        { "transport rewound to the start", true, true, true, 0 },
    };

    for (const auto& c : cases)
    {
        MetronomeAudioSource metronome;
        metronome.setBeats ({ beatAtSample (44100) });
        metronome.setVolume (1.0f);

        if (c.prepared)
            metronome.prepareToPlay (512, sampleRate);

        if (c.hasTransport)
            metronome.setPositionSource (&transport);

        // A freshly attached source leaves the transport stopped.
        transport.setSource (&readerSource);

        if (c.playing)
            transport.start();

        transport.setNextReadPosition (c.position);

        for (int block = 0; block < 3; ++block)
        {
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            metronome.getNextAudioBlock (juce::AudioSourceChannelInfo (buffer));
            EXPECT_EQ (buffer.getMagnitude (0, 512), 0.0f) << c.why;
        }

        transport.setSource (nullptr);
    }
}
} // namespace
