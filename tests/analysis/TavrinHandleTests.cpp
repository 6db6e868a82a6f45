/*
 * Tests the handle interface of the analyser: tavrinCreate, tavrinProcess, tavrinFinish,
 * tavrinAnalyse, the two getters, tavrinReset and tavrinDestroy, called in that order on a
 * TavrinHandle. The first tests check argument validation and the status each call returns at each
 * stage. They also cover stop checks, non-finite samples, and how reset and provisional finishes
 * treat the network output. The later tests build signals from testsupport generators at 44.1 kHz,
 * feed them block by block and expect beats or none. They are skipped unless TRV_TRAINED_MODEL is
 * set. The helpers analyse, feed and createdHandle carry every stream through the whole lifecycle.
 */
#include "analysis/features/FeatureExtractor.h"
#include "analysis/TavrinAnalyser.h"
#include "analysis/TavrinHandle.h"

#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <vector>

namespace
{
// A quiet NaN, used both as a create argument and as sample data.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// The tavrinCreate arguments of one table row and the status it must return.
struct CreateCase
{
    const char* why;
    float sampleRate;
    int numChannels;
    int maxBlockSize;
    float minBpm;
    float maxBpm;
    std::vector<int> beatsPerBar;
    TavrinStatus expected;
};

// The fixture for the create table, so that each row runs as a test of its own.
class CreateChecks : public ::testing::TestWithParam<CreateCase>
{
};

// Hands mono to the handle in blocks of blockSize, the last block holding whatever is left. Every
// channel pointer points at the same mono samples, so a multichannel handle gets identical
// channels. The first status other than ok is returned at once. For example, 4 s at 44100 Hz is
// 176400 samples: 172 full blocks, then one of 272.
TavrinStatus feed (TavrinHandle& handle, const std::vector<float>& mono, int numChannels, int blockSize)
{
    for (std::size_t start = 0; start < mono.size(); start += static_cast<std::size_t> (blockSize))
    {
        const int n = static_cast<int> (std::min<std::size_t> (static_cast<std::size_t> (blockSize), mono.size() - start));
        // One pointer per channel, all to the same offset, built again for each block because the
        // offset changes.
        std::vector<const float*> channels (static_cast<std::size_t> (numChannels), mono.data() + start);
        const auto status = tavrinProcess (&handle, channels.data(), n);
        if (status != TavrinStatus::ok)
            return status;
    }
    return TavrinStatus::ok;
}

/** A handle created as the application creates it, for 44.1 kHz mono. */
TavrinHandle createdHandle()
{
    TavrinHandle handle;
    // EXPECT rather than ASSERT, because gtest's ASSERT macros return from the function and so
    // need one that returns void.
    EXPECT_EQ (tavrinCreate (&handle, 44100.0f, 1, 1024, 60.0f, 240.0f, {}), TavrinStatus::ok);
    return handle;
}
} // namespace

TEST_P (CreateChecks, InTheirOrder)
{
    const auto& c = GetParam();
    TavrinHandle handle;
    EXPECT_EQ (tavrinCreate (&handle, c.sampleRate, c.numChannels, c.maxBlockSize, c.minBpm, c.maxBpm, c.beatsPerBar),
               c.expected)
        << c.why;
    // The analyser pointer must be set exactly when create succeeds, and must stay null after any
    // refusal on a fresh handle.
    EXPECT_EQ (handle.analyser != nullptr, c.expected == TavrinStatus::ok) << c.why;
}

// The bounds: rates from 11025 Hz to 1 MHz, both finite; tempi from 50 to 250 bpm that span at
// least two tempi (100 to 101.4 is refused, 101.5 accepted); bar lengths from 1 to 10, repeats
// allowed. A bad tempo range is reported before bad bar lengths.
const CreateCase createCases[] = {
        CreateCase { "the application's settings", 44100.0f, 2, 1024, 60.0f, 240.0f, {}, TavrinStatus::ok },
        CreateCase { "lowest rate", 11025.0f, 1, 1024, 60.0f, 240.0f, {}, TavrinStatus::ok },
        CreateCase { "half a hertz below", 11024.5f, 1, 1024, 60.0f, 240.0f, {}, TavrinStatus::invalidArgument },
        CreateCase { "no channels", 44100.0f, 0, 1024, 60.0f, 240.0f, {}, TavrinStatus::invalidArgument },
        CreateCase { "no block size", 44100.0f, 1, 0, 60.0f, 240.0f, {}, TavrinStatus::invalidArgument },
        CreateCase { "widest tempo range", 44100.0f, 1, 1024, 50.0f, 250.0f, {}, TavrinStatus::ok },
        CreateCase { "equal bounds", 44100.0f, 1, 1024, 100.0f, 100.0f, {}, TavrinStatus::invalidTempoRange },
        CreateCase { "too slow", 44100.0f, 1, 1024, 49.9f, 100.0f, {}, TavrinStatus::invalidTempoRange },
        CreateCase { "too fast", 44100.0f, 1, 1024, 100.0f, 250.1f, {}, TavrinStatus::invalidTempoRange },
        CreateCase { "fewer than two tempi", 44100.0f, 1, 1024, 100.0f, 101.4f, {}, TavrinStatus::invalidTempoRange },
        CreateCase { "two tempi", 44100.0f, 1, 1024, 100.0f, 101.5f, {}, TavrinStatus::ok },
        CreateCase { "tempo that is not a number", 44100.0f, 1, 1024, notANumber, 240.0f, {}, TavrinStatus::invalidTempoRange },
        CreateCase { "upper tempo that is not a number", 44100.0f, 1, 1024, 60.0f, notANumber, {}, TavrinStatus::invalidTempoRange },
        CreateCase { "bars of one", 44100.0f, 1, 1024, 60.0f, 240.0f, { 1 }, TavrinStatus::ok },
        CreateCase { "bars of ten", 44100.0f, 1, 1024, 60.0f, 240.0f, { 10 }, TavrinStatus::ok },
        CreateCase { "repeated bar lengths", 44100.0f, 1, 1024, 60.0f, 240.0f, { 4, 3, 4 }, TavrinStatus::ok },
        CreateCase { "bars of zero", 44100.0f, 1, 1024, 60.0f, 240.0f, { 0 }, TavrinStatus::invalidBeatsPerBar },
        CreateCase { "bars of eleven", 44100.0f, 1, 1024, 60.0f, 240.0f, { 11 }, TavrinStatus::invalidBeatsPerBar },
        CreateCase { "one bad length among good", 44100.0f, 1, 1024, 60.0f, 240.0f, { 4, -1 }, TavrinStatus::invalidBeatsPerBar },
        CreateCase { "tempo error wins over bar error", 44100.0f, 1, 1024, 40.0f, 240.0f, { 11 }, TavrinStatus::invalidTempoRange },
        // The resampler refused these rates with an exception, reported as unexpectedException.
        CreateCase { "rate that is not a number", notANumber, 1, 1024, 60.0f, 240.0f, {}, TavrinStatus::invalidArgument },
        CreateCase { "infinite rate", std::numeric_limits<float>::infinity(), 1, 1024, 60.0f, 240.0f, {}, TavrinStatus::invalidArgument },
        CreateCase { "negative infinite rate", -std::numeric_limits<float>::infinity(), 1, 1024, 60.0f, 240.0f, {}, TavrinStatus::invalidArgument },
        CreateCase { "highest rate", 1000000.0f, 1, 1024, 60.0f, 240.0f, {}, TavrinStatus::ok },
        CreateCase { "a hertz above the highest rate", 1000001.0f, 1, 1024, 60.0f, 240.0f, {}, TavrinStatus::invalidArgument },
        CreateCase { "absurd rate", 1e9f, 1, 1024, 60.0f, 240.0f, {}, TavrinStatus::invalidArgument } };

// Runs InTheirOrder once for each row of createCases.
INSTANTIATE_TEST_SUITE_P (Table, CreateChecks, ::testing::ValuesIn (createCases));

TEST (TavrinHandle, AFailedCreateKeepsTheOldAnalyser)
{
    auto handle = createdHandle();
    const auto* before = handle.analyser.get();
    // 100 to 101 bpm is less than two tempi, so the create is refused.
    EXPECT_EQ (tavrinCreate (&handle, 44100.0f, 1, 1024, 100.0f, 101.0f, {}), TavrinStatus::invalidTempoRange);
    // A refused create must not touch the analyser already in the handle, so validation happens
    // before any replacement.
    EXPECT_EQ (handle.analyser.get(), before);
}

TEST (TavrinHandle, EveryCallOnAnEmptyHandleIsInvalid)
{
    TavrinHandle handle;
    const float sample = 0.0f;
    // A valid one-sample block, so that the empty handle is the only thing wrong with the call.
    const float* channels[] = { &sample };
    std::vector<BeatInfo> beats;
    float bpm = 0.0f;
    EXPECT_EQ (tavrinProcess (&handle, channels, 1), TavrinStatus::invalidHandle);
    EXPECT_EQ (tavrinFinish (&handle, true), TavrinStatus::invalidHandle);
    EXPECT_EQ (tavrinAnalyse (&handle), TavrinStatus::invalidHandle);
    EXPECT_EQ (tavrinGetBeats (&handle, &beats), TavrinStatus::invalidHandle);
    EXPECT_EQ (tavrinGetTempo (&handle, &bpm), TavrinStatus::invalidHandle);
    EXPECT_EQ (tavrinReset (&handle), TavrinStatus::invalidHandle);
    EXPECT_STREQ (tavrinGetVersion(), "4.2.2+77a43fc");
    // Destroying a handle that holds nothing must leave its analyser null.
    tavrinDestroy (&handle);
    EXPECT_EQ (handle.analyser, nullptr);
}

TEST (TavrinHandle, NullPointersGiveInvalidArgument)
{
    const float sample = 0.0f;
    const float* channels[] = { &sample };
    std::vector<BeatInfo> beats;
    float bpm = 0.0f;

    EXPECT_EQ (tavrinCreate (nullptr, 44100.0f, 1, 1024, 60.0f, 240.0f, {}), TavrinStatus::invalidArgument);
    EXPECT_EQ (tavrinProcess (nullptr, channels, 1), TavrinStatus::invalidArgument);
    EXPECT_EQ (tavrinFinish (nullptr, true), TavrinStatus::invalidArgument);
    EXPECT_EQ (tavrinAnalyse (nullptr), TavrinStatus::invalidArgument);
    EXPECT_EQ (tavrinGetBeats (nullptr, &beats), TavrinStatus::invalidArgument);
    EXPECT_EQ (tavrinGetTempo (nullptr, &bpm), TavrinStatus::invalidArgument);
    EXPECT_EQ (tavrinReset (nullptr), TavrinStatus::invalidArgument);
    // tavrinDestroy returns nothing, so the call with null is checked only by the test running on.
    tavrinDestroy (nullptr);

    // Results to read, and nowhere to put them.
    auto handle = createdHandle();
    // A full create, feed, finish and analyse, so the null out-pointers below are the only fault
    // in those calls.
    ASSERT_EQ (feed (handle, testsupport::clickTrack (44100.0, 4.0, 120.0), 1, 1024), TavrinStatus::ok);
    ASSERT_EQ (tavrinFinish (&handle, true), TavrinStatus::ok);
    ASSERT_EQ (tavrinAnalyse (&handle), TavrinStatus::ok);
    EXPECT_EQ (tavrinGetBeats (&handle, nullptr), TavrinStatus::invalidArgument);
    EXPECT_EQ (tavrinGetTempo (&handle, nullptr), TavrinStatus::invalidArgument);
}

TEST (TavrinHandle, AStreamLongerThanTheAnalyserTakesIsRefusedBlockByBlock)
{
    // An analyser for at most one second: the eleventh block of 1024 samples at 11025 Hz
    // would pass it.
    tarvo::TavrinAnalyser analyser (11025.0f, 1, 1024, 60.0f, 240.0f, { 3, 4 }, 1.0);
    const std::vector<float> samples (1024, 0.1f);
    const float* channels[] = { samples.data() };

    for (int block = 0; block < 10; ++block)
        ASSERT_EQ (analyser.process (channels, 1024), TavrinStatus::ok) << "block " << block;

    // Ten blocks hold 10240 samples, and an eleventh of 1024 would reach 11264. It is refused
    // whole, and the samples already taken stay.
    EXPECT_EQ (analyser.process (channels, 1024), TavrinStatus::invalidArgument);
    // 11025 - 10240 = 785 samples fill the second exactly. After that even one more sample is
    // refused.
    EXPECT_EQ (analyser.process (channels, 11025 - 10 * 1024), TavrinStatus::ok) << "the rest of the second still fits";
    EXPECT_EQ (analyser.process (channels, 1), TavrinStatus::invalidArgument);

    EXPECT_EQ (analyser.reset(), TavrinStatus::ok);
    // Reset clears the sample count, so a full block fits again.
    EXPECT_EQ (analyser.process (channels, 1024), TavrinStatus::ok) << "a new stream starts from nothing";
}

TEST (TavrinHandle, LifecycleStatuses)
{
    auto handle = createdHandle();
    // A sentinel beat and bpm, so the test can see whether a refused call wrote anything.
    std::vector<BeatInfo> beats { { 9.0f, 9, 9 } };
    float bpm = -1.0f;

    // Before any audio, finish refuses; analyse needs a finished network output; the getters need
    // an analyse.
    EXPECT_EQ (tavrinFinish (&handle, true), TavrinStatus::noAudioProcessed);
    EXPECT_EQ (tavrinAnalyse (&handle), TavrinStatus::noNetworkOutput);
    EXPECT_EQ (tavrinGetBeats (&handle, &beats), TavrinStatus::notAnalysed);
    EXPECT_EQ (tavrinGetTempo (&handle, &bpm), TavrinStatus::notAnalysed);
    EXPECT_EQ (beats.size(), 1u) << "a refused call leaves the list alone";
    EXPECT_EQ (bpm, -1.0f);

    const std::vector<float> samples (1024, 0.1f);
    const float* channels[] = { samples.data() };
    const float* nullChannel[] = { nullptr };
    // A block may not be empty or longer than the 1024 given at create, and neither the channel
    // array nor any channel pointer may be null.
    EXPECT_EQ (tavrinProcess (&handle, channels, 0), TavrinStatus::invalidArgument);
    EXPECT_EQ (tavrinProcess (&handle, channels, 1025), TavrinStatus::invalidArgument);
    EXPECT_EQ (tavrinProcess (&handle, nullptr, 1024), TavrinStatus::invalidArgument);
    EXPECT_EQ (tavrinProcess (&handle, nullChannel, 1024), TavrinStatus::invalidArgument);
    EXPECT_EQ (tavrinFinish (&handle, true), TavrinStatus::noAudioProcessed) << "refused blocks are no audio";

    EXPECT_EQ (tavrinProcess (&handle, channels, 1024), TavrinStatus::ok);
    EXPECT_EQ (tavrinFinish (&handle, true), TavrinStatus::ok);
    // After a final finish (true) the stream is closed: more audio and a further finish of either
    // kind are refused, but analyse still runs.
    EXPECT_EQ (tavrinProcess (&handle, channels, 1024), TavrinStatus::alreadyFinished);
    EXPECT_EQ (tavrinFinish (&handle, false), TavrinStatus::alreadyFinished);
    EXPECT_EQ (tavrinAnalyse (&handle), TavrinStatus::ok);

    EXPECT_EQ (tavrinReset (&handle), TavrinStatus::ok);
    EXPECT_EQ (tavrinProcess (&handle, channels, 1024), TavrinStatus::ok);
    EXPECT_EQ (tavrinGetBeats (&handle, &beats), TavrinStatus::notAnalysed) << "reset forgets the results";
    // Reset forgets beats and tempo but keeps the network output of the last finish, so analyse
    // succeeds with no new finish.
    EXPECT_EQ (tavrinAnalyse (&handle), TavrinStatus::ok) << "the last network output survives reset";
}

TEST (TavrinHandle, TooFewBeatsForATempoLeaveTheCallersValuesAlone)
{
    // 2048 samples make five frames with the end: room for one beat at most, even at 240 bpm.
    auto handle = createdHandle();
    const std::vector<float> samples (2048, 0.25f);
    ASSERT_EQ (feed (handle, samples, 1, 1024), TavrinStatus::ok);
    ASSERT_EQ (tavrinFinish (&handle, true), TavrinStatus::ok);
    ASSERT_EQ (tavrinAnalyse (&handle), TavrinStatus::ok);

    float bpm = -1.0f;
    // The tempo needs more beats than a five-frame stream can hold, so it is refused and bpm keeps
    // its -1.
    EXPECT_EQ (tavrinGetTempo (&handle, &bpm), TavrinStatus::noBeats);
    EXPECT_EQ (bpm, -1.0f);

    std::vector<BeatInfo> beats { { 9.0f, 9, 9 } };
    const auto status = tavrinGetBeats (&handle, &beats);
    // Either outcome for the beat list is accepted: noBeats leaves the sentinel in place, and ok
    // replaces it with exactly one beat.
    if (status == TavrinStatus::noBeats)
    {
        ASSERT_EQ (beats.size(), 1u);
        EXPECT_EQ (beats[0].beatInBar, 9) << "a list without beats is left alone";
    }
    else
    {
        EXPECT_EQ (status, TavrinStatus::ok);
        EXPECT_EQ (beats.size(), 1u);
    }
}

TEST (TavrinHandle, AnalysingAgainAfterResetDecodesTheSameOutput)
{
    auto handle = createdHandle();
    ASSERT_EQ (feed (handle, testsupport::clickTrack (44100.0, 8.0, 120.0), 1, 1024), TavrinStatus::ok);
    ASSERT_EQ (tavrinFinish (&handle, true), TavrinStatus::ok);
    ASSERT_EQ (tavrinAnalyse (&handle), TavrinStatus::ok);
    std::vector<BeatInfo> before, after;
    const auto statusBefore = tavrinGetBeats (&handle, &before);

    ASSERT_EQ (tavrinReset (&handle), TavrinStatus::ok);
    // Reset keeps the network output, so a second analyse decodes the same output and must give
    // the same beats and status, compared field by field.
    ASSERT_EQ (tavrinAnalyse (&handle), TavrinStatus::ok);
    EXPECT_EQ (tavrinGetBeats (&handle, &after), statusBefore);
    ASSERT_EQ (after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
    {
        EXPECT_EQ (after[i].time, before[i].time);
        EXPECT_EQ (after[i].beatInBar, before[i].beatInBar);
        EXPECT_EQ (after[i].beatsInBar, before[i].beatsInBar);
    }
}

TEST (TavrinHandle, AnalysingAClickTrackAtEveryRateAndChannelCount)
{
    for (const float rate : { 44100.0f, 48000.0f, 22050.0f })
        for (const int numChannels : { 1, 2 })
        {
            TavrinHandle handle;
            ASSERT_EQ (tavrinCreate (&handle, rate, numChannels, 1024, 60.0f, 240.0f, {}), TavrinStatus::ok);
            const auto samples = testsupport::clickTrack (rate, 8.0, 120.0);
            ASSERT_EQ (feed (handle, samples, numChannels, 1024), TavrinStatus::ok);
            ASSERT_EQ (tavrinFinish (&handle, true), TavrinStatus::ok);
            ASSERT_EQ (tavrinAnalyse (&handle), TavrinStatus::ok);

            // The network saw every frame the front end made of the stream and its end.
            tarvo::FeatureExtractor frontEnd;
            // A front end run separately on the mono samples the handle was fed on every channel,
            // with the same block size. Its frame count after a final flush is what the network
            // should have produced.
            frontEnd.prepare ({ rate, 1024 });
            std::vector<float> features;
            for (std::size_t start = 0; start < samples.size(); start += 1024)
                frontEnd.process (tarvo::AudioBlockView<const float> (samples.data() + start, std::min<std::size_t> (1024, samples.size() - start)), features);
            frontEnd.flush (features, true);
            const auto& core = handle.analyser->getCore();
            // The network yields one output row for each feature frame the front end makes,
            // including those from the flushed end.
            EXPECT_EQ (static_cast<std::int64_t> (core.getNetworkOutput().getNumRows()), frontEnd.getFrameCount (features).first)
                << rate << " Hz, " << numChannels << " channels";

            std::vector<BeatInfo> beats { { 9.0f, 9, 9 } };
            const auto status = tavrinGetBeats (&handle, &beats);
            EXPECT_TRUE (status == TavrinStatus::ok || status == TavrinStatus::noBeats);
            if (status == TavrinStatus::ok)
            {
                // The list started with the sentinel, so a first beat with beatInBar other than 9
                // shows the list was replaced.
                EXPECT_NE (beats.front().beatInBar, 9) << "the list was emptied first";
            }
        }
}

TEST (TavrinHandle, ProvisionalFinishesPredictTheZeroExtendedEndAndGiveItBack)
{
    auto handle = createdHandle();
    const std::vector<float> samples (2048, 0.25f);
    const float* channels[] = { samples.data() };
    ASSERT_EQ (tavrinProcess (&handle, channels, 1024), TavrinStatus::ok);
    const float* secondHalf[] = { samples.data() + 1024 };
    ASSERT_EQ (tavrinProcess (&handle, secondHalf, 1024), TavrinStatus::ok);

    const auto& core = handle.analyser->getCore();
    // 320 feature values are one frame.
    ASSERT_EQ (core.getFeatureBuffer().size(), 320u) << "2048 samples hold one frame";

    ASSERT_EQ (tavrinFinish (&handle, false), TavrinStatus::ok);
    // A provisional finish runs the network over the buffered frame plus four hops made from a
    // zero-extended end: 5 rows.
    EXPECT_EQ (core.getNetworkOutput().getNumRows(), 5u) << "the flush adds four hops";
    // The zero-extended frames are not kept in the buffer, so the stream can continue as if no
    // finish had happened.
    EXPECT_EQ (core.getFeatureBuffer().size(), 320u);
    const auto first = core.getNetworkOutput();

    // A second provisional finish with no new audio must reproduce the first output value for
    // value.
    ASSERT_EQ (tavrinFinish (&handle, false), TavrinStatus::ok);
    EXPECT_EQ (core.getNetworkOutput().getNumRows(), first.getNumRows());
    for (std::size_t i = 0; i < first.getNumValues(); ++i)
        ASSERT_EQ (core.getNetworkOutput().getData()[i], first.getData()[i]);

    ASSERT_EQ (tavrinProcess (&handle, channels, 1024), TavrinStatus::ok);
    ASSERT_EQ (tavrinFinish (&handle, false), TavrinStatus::ok);
    // The new block adds frames, so the next provisional finish gives more rows than the first.
    EXPECT_GT (core.getNetworkOutput().getNumRows(), first.getNumRows());

    for (std::size_t frame = 0; frame < core.getNetworkOutput().getNumRows(); ++frame)
    {
        const auto& output = core.getNetworkOutput();
        // The three outputs of every row sum to one within 1e-6.
        EXPECT_NEAR (output.get (frame, 0) + output.get (frame, 1) + output.get (frame, 2), 1.0f, 1e-6f);
    }
}

TEST (TavrinHandle, SamplesThatAreNotFiniteNumbersCountAsSilence)
{
    // A damaged float file: single samples and a whole block that are not numbers,
    // in one of two channels. The other channel and the rest of the stream stay.
    const auto left = testsupport::clickTrack (44100.0, 6.0, 120.0);
    auto damaged = left;
    const float infinity = std::numeric_limits<float>::infinity();
    // Every 5000th sample from 100 on is damaged. i % 3 picks NaN, +infinity or -infinity, so all
    // three kinds appear.
    for (std::size_t i = 100; i < damaged.size(); i += 5000)
        damaged[i] = i % 3 == 0 ? notANumber : (i % 3 == 1 ? infinity : -infinity);
    // Samples 44100 to 45123, one second in, form a whole block of NaN.
    std::fill (damaged.begin() + 44100, damaged.begin() + 44100 + 1024, notANumber);
    // The reference copy sets every non-finite sample to zero. The damaged stream must give
    // exactly the same network output as this copy.
    auto silenced = damaged;
    for (auto& sample : silenced)
        if (! std::isfinite (sample))
            sample = 0.0f;

    // Runs a stereo handle with the clean click track on the left and the given samples on the
    // right, finishes it finally, and returns the network output flattened into one vector.
    const auto networkOutputOf = [&left] (const std::vector<float>& right)
    {
        TavrinHandle handle;
        EXPECT_EQ (tavrinCreate (&handle, 44100.0f, 2, 1024, 60.0f, 240.0f, {}), TavrinStatus::ok);
        for (std::size_t start = 0; start < left.size(); start += 1024)
        {
            const float* channels[] = { left.data() + start, right.data() + start };
            EXPECT_EQ (tavrinProcess (&handle, channels, static_cast<int> (std::min<std::size_t> (1024, left.size() - start))),
                       TavrinStatus::ok);
        }
        EXPECT_EQ (tavrinFinish (&handle, true), TavrinStatus::ok);
        const auto& output = handle.analyser->getCore().getNetworkOutput();
        return std::vector<float> (output.getData(), output.getData() + output.getNumValues());
    };

    const auto fromDamaged = networkOutputOf (damaged);
    EXPECT_EQ (fromDamaged, networkOutputOf (silenced));
    // No non-finite sample may reach the output.
    EXPECT_TRUE (std::all_of (fromDamaged.begin(), fromDamaged.end(), [] (float value) { return std::isfinite (value); }));
}

TEST (TavrinHandle, AStopRequestEndsAFinishOrAnAnalyseAndLeavesNoResults)
{
    // The check is asked between the frames of the network and of the decoder;
    // it says stop from its stopAt-th call on (never when stopAt is 0).
    struct Case
    {
        const char* why;
        bool stopTheFinish;
        int stopAt;
    };
    const Case cases[] = {
        { "a finish stopped before the network starts", true, 1 },
        { "a finish stopped in the middle of a recurrence", true, 1500 },
        { "an analyse stopped at the decoder's first frame", false, 1 },
        { "an analyse stopped in the middle of the search", false, 500 },
    };

    const auto samples = testsupport::clickTrack (44100.0, 8.0, 120.0);
    auto reference = createdHandle();
    ASSERT_EQ (feed (reference, samples, 1, 1024), TavrinStatus::ok);
    int finishCalls = 0, analyseCalls = 0;
    // A reference run with checks that never stop counts how often finish and analyse ask. Its
    // beats are what each stopped and retried analyse must give again.
    ASSERT_EQ (tavrinFinish (&reference, true, [&] { ++finishCalls; return false; }), TavrinStatus::ok);
    ASSERT_EQ (tavrinAnalyse (&reference, [&] { ++analyseCalls; return false; }), TavrinStatus::ok);
    std::vector<BeatInfo> expectedBeats;
    ASSERT_EQ (tavrinGetBeats (&reference, &expectedBeats), TavrinStatus::ok);

    // At least once per frame: a stop waits for one frame's work at most.
    const auto frames = static_cast<int> (reference.analyser->getCore().getNetworkOutput().getNumRows());
    // The finish must ask at least six times per output frame, and the analyse at least once per
    // frame. A stop requested at any point therefore waits for one frame's work at most.
    EXPECT_GE (finishCalls, 6 * frames) << "three layers, two directions";
    EXPECT_GE (analyseCalls, frames);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        auto handle = createdHandle();
        ASSERT_EQ (feed (handle, samples, 1, 1024), TavrinStatus::ok);
        int calls = 0;
        // Returns true from the stopAt-th call on. calls therefore also records how many times the
        // check was asked.
        const TavrinStopCheck stopAtCall = [&] { return ++calls >= c.stopAt; };

        if (c.stopTheFinish)
        {
            EXPECT_EQ (tavrinFinish (&handle, true, stopAtCall), TavrinStatus::stopped);
            // Exactly stopAt calls: once the check says stop, it is not asked again.
            EXPECT_EQ (calls, c.stopAt) << "nothing is asked after the stop";
            // A stopped final finish leaves no network output for analyse. It still closes the
            // stream, so a second final finish is refused.
            EXPECT_EQ (tavrinAnalyse (&handle), TavrinStatus::noNetworkOutput);
            EXPECT_EQ (tavrinFinish (&handle, true), TavrinStatus::alreadyFinished) << "a final finish closes the stream";
            continue;
        }

        ASSERT_EQ (tavrinFinish (&handle, true), TavrinStatus::ok);
        EXPECT_EQ (tavrinAnalyse (&handle, stopAtCall), TavrinStatus::stopped);
        EXPECT_EQ (calls, c.stopAt);
        std::vector<BeatInfo> beats;
        float bpm = 0.0f;
        // A stopped analyse leaves neither beats nor tempo.
        EXPECT_EQ (tavrinGetBeats (&handle, &beats), TavrinStatus::notAnalysed);
        EXPECT_EQ (tavrinGetTempo (&handle, &bpm), TavrinStatus::notAnalysed);

        // The network output stays: analysing again finds what an unstopped analyse found.
        ASSERT_EQ (tavrinAnalyse (&handle), TavrinStatus::ok);
        ASSERT_EQ (tavrinGetBeats (&handle, &beats), TavrinStatus::ok);
        ASSERT_EQ (beats.size(), expectedBeats.size());
        for (std::size_t i = 0; i < beats.size(); ++i)
            EXPECT_EQ (beats[i].time, expectedBeats[i].time);
    }
}

TEST (TavrinHandle, AStoppedFinishKeepsTheNetworkOutputOfTheFinishBefore)
{
    auto handle = createdHandle();
    ASSERT_EQ (feed (handle, testsupport::clickTrack (44100.0, 6.0, 120.0), 1, 1024), TavrinStatus::ok);
    // A provisional finish first, so there is a network output for the stopped finish to keep.
    ASSERT_EQ (tavrinFinish (&handle, false), TavrinStatus::ok);
    const auto& core = handle.analyser->getCore();
    const auto before = core.getNetworkOutput().getNumRows();
    const auto bufferBefore = core.getFeatureBuffer().size();

    ASSERT_EQ (feed (handle, testsupport::clickTrack (44100.0, 2.0, 120.0), 1, 1024), TavrinStatus::ok);
    const auto bufferFed = core.getFeatureBuffer().size();
    // A check that always says stop ends the provisional finish at its first question.
    EXPECT_EQ (tavrinFinish (&handle, false, [] { return true; }), TavrinStatus::stopped);

    // The earlier output stays, with its row count unchanged.
    EXPECT_EQ (core.getNetworkOutput().getNumRows(), before);
    // The buffer keeps the 2 s fed after the first finish and drops the zero-extended end the
    // stopped finish began.
    EXPECT_EQ (core.getFeatureBuffer().size(), bufferFed) << "the zero-extended end never stays";
    EXPECT_GT (bufferFed, bufferBefore);
    const auto more = testsupport::clickTrack (44100.0, 1.0, 120.0);
    const float* channels[] = { more.data() };
    EXPECT_EQ (tavrinProcess (&handle, channels, 1024), TavrinStatus::ok) << "a stopped provisional finish leaves the stream open";
}

namespace
{
// Every signal below is built at this rate, and the seconds-based helpers use it to count samples.
constexpr double analysisRate = 44100.0;

// Sums the parts sample by sample, at the length of the first part. It needs at least one part,
// since it reads the first part's size, and no later part may be shorter than the first.
std::vector<float> mix (std::initializer_list<std::vector<float>> parts)
{
    std::vector<float> sum (parts.begin()->size(), 0.0f);
    for (const auto& part : parts)
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] += part[i];
    return sum;
}

// Returns first with second appended. first is taken by value, so the caller's vector is left
// alone.
std::vector<float> then (std::vector<float> first, const std::vector<float>& second)
{
    first.insert (first.end(), second.begin(), second.end());
    return first;
}

/** A steady square wave as a naive generator makes it (the sign of a sine). */
std::vector<float> square (std::size_t n, double hertz, double amplitude)
{
    // The sine generator takes cycles per sample, hence hertz divided by the rate. Zero samples
    // map to +amplitude.
    auto x = testsupport::sine (n, hertz / analysisRate);
    for (auto& value : x)
        value = static_cast<float> (value >= 0.0f ? amplitude : -amplitude);
    return x;
}

/** The samples times a gain. */
std::vector<float> scaled (std::vector<float> samples, double gain)
{
    for (auto& value : samples)
        value = static_cast<float> (value * gain);
    return samples;
}

// Root mean square over all samples. An empty vector divides zero by zero and gives NaN.
double rmsOf (const std::vector<float>& samples)
{
    double sum = 0.0;
    for (const float value : samples)
        sum += static_cast<double> (value) * value;
    return std::sqrt (sum / static_cast<double> (samples.size()));
}

/** The samples with pink noise mixed in at a signal-to-noise ratio (of their RMS levels) in dB. */
std::vector<float> underPinkNoise (const std::vector<float>& samples, double snrDecibels)
{
    // Seed 7 gives the same noise on every call. The gain sets the noise RMS snrDecibels below the
    // samples' RMS: 10 dB scales the matched noise by about 0.316, and 0 dB leaves the two RMS
    // levels equal.
    const auto noise = testsupport::colouredNoise (samples.size(), 7u, testsupport::NoiseColour::pink, 1.0f);
    const double gain = rmsOf (samples) / rmsOf (noise) * std::pow (10.0, -snrDecibels / 20.0);
    return mix ({ samples, scaled (noise, gain) });
}

/** seconds of the samples from second start on. */
std::vector<float> excerpt (const std::vector<float>& samples, double start, double seconds)
{
    // Start and length are converted to samples by truncation, with no bounds check. start +
    // seconds must lie within the samples: excerpt (drums, 5.0, 2.0) takes samples 220500 to
    // 308699.
    const auto first = samples.begin() + static_cast<std::ptrdiff_t> (start * analysisRate);
    return { first, first + static_cast<std::ptrdiff_t> (seconds * analysisRate) };
}

/** A siren wailing between 650 and 1500 Hz and back every period seconds. */
std::vector<float> siren (double seconds, double period, double amplitude)
{
    const double twoPi = 2.0 * std::acos (-1.0);
    // The frequency is 650 Hz at t = 0, rises to 650 + 2 * 425 = 1500 Hz at half a period, and
    // returns to 650 Hz at a full period.
    return testsupport::glide (analysisRate, seconds, [=] (double t) { return 650.0 + 425.0 * (1.0 - std::cos (twoPi * t / period)); }, amplitude);
}

/** A sweep from 100 Hz to 5 kHz (rising by equal ratios) that starts again every period seconds. */
std::vector<float> restartingSweep (double seconds, double period, double amplitude)
{
    // fmod gives the position within the current period from 0 to 1, so the frequency runs from
    // 100 Hz to 100 * 50 = 5000 Hz and jumps back at each restart.
    return testsupport::glide (analysisRate, seconds, [=] (double t) { return 100.0 * std::pow (50.0, std::fmod (t, period) / period); }, amplitude);
}

/** The handle's beats for a mono stream at 44.1 kHz: the status of tavrinGetBeats, the beats and
    the tempo. */
TavrinStatus analyse (const std::vector<float>& samples, std::vector<BeatInfo>& beats, float& bpm)
{
    auto handle = createdHandle();
    // EXPECT rather than ASSERT, because this helper returns a status. Failures are recorded and
    // the run goes on.
    EXPECT_EQ (feed (handle, samples, 1, 1024), TavrinStatus::ok);
    EXPECT_EQ (tavrinFinish (&handle, true), TavrinStatus::ok);
    EXPECT_EQ (tavrinAnalyse (&handle), TavrinStatus::ok);
    const auto status = tavrinGetBeats (&handle, &beats);
    // The tempo must report the same status as the beats: ok with both, or noBeats with neither.
    EXPECT_EQ (tavrinGetTempo (&handle, &bpm), status);
    return status;
}

std::vector<float> silence (double seconds)
{
    return std::vector<float> (static_cast<std::size_t> (seconds * analysisRate), 0.0f);
}

/** Expects the beats of samples to be copies of own, one beginning at each of copiesAt (in
    seconds), each numbered in bars of its own, none elsewhere, and the tempo to be ownBpm. */
void expectCopiesOfOwnBeats (const std::vector<float>& samples, const std::vector<BeatInfo>& own, float ownBpm,
                             const std::vector<double>& copiesAt)
{
    std::vector<BeatInfo> beats;
    float bpm = 0.0f;
    ASSERT_EQ (analyse (samples, beats, bpm), TavrinStatus::ok);
    // The count must be exact, so a single beat in the silence or the floor between copies fails
    // the test.
    ASSERT_EQ (beats.size(), own.size() * copiesAt.size());
    for (std::size_t i = 0; i < beats.size(); ++i)
    {
        const auto& expected = own[i % own.size()];
        const auto offset = static_cast<float> (copiesAt[i / own.size()]);
        EXPECT_NEAR (beats[i].time - offset, expected.time, 0.0101f) << "beat " << i;
        EXPECT_EQ (beats[i].beatInBar, expected.beatInBar) << "beat " << i;
        EXPECT_EQ (beats[i].beatsInBar, expected.beatsInBar) << "beat " << i;
    }
    EXPECT_NEAR (bpm, ownBpm, 0.01f * ownBpm);
}
} // namespace

TEST (TavrinHandle, AudioWithoutAPulseHasNoBeatsAndNoTempo)
{
#if ! TRV_TRAINED_MODEL
    // Without the trained model the remaining assertions would test nothing meaningful, so the
    // test is skipped.
    GTEST_SKIP() << "the placeholder network hears nothing in particular";
#endif
    using testsupport::NoiseColour;
    // 12 s of samples, 529200 at 44.1 kHz.
    const auto n = static_cast<std::size_t> (12.0 * analysisRate);
    const auto sine = [n] (double hertz, double amplitude) { return testsupport::sine (n, hertz / analysisRate, amplitude); };
    const auto noise = [n] (NoiseColour colour, float peak) { return testsupport::colouredNoise (n, 3u, colour, peak); };

    // Every sound starts at full level at the first sample and stops at the last. Noise
    // levels are peaks; sox's "vol" sets the same.
    const struct
    {
        const char* why;
        std::vector<float> samples;
    } cases[] = {
        { "digital silence", std::vector<float> (n, 0.0f) },
        { "samples that are not numbers", std::vector<float> (n, notANumber) },
        { "a 1 kHz tone", sine (1000.0, 0.3) },
        { "an 8 kHz tone at -40 dB", sine (8000.0, 0.01) },
        { "a chord of three sines", mix ({ sine (220.0, 0.2), sine (277.2, 0.2), sine (329.6, 0.2) }) },
        { "a square wave", square (n, 110.0, 0.3) },
        { "a chord of four square waves", mix ({ square (n, 55.0, 0.1), square (n, 82.4, 0.1), square (n, 110.0, 0.1), square (n, 164.8, 0.1) }) },
        { "white noise at -60 dB", noise (NoiseColour::white, 0.001f) },
        { "white noise at -30 dB", noise (NoiseColour::white, 0.03f) },
        { "white noise at -10 dB", noise (NoiseColour::white, 0.3f) },
        { "white noise at full scale", noise (NoiseColour::white, 1.0f) },
        { "pink noise at -20 dB", noise (NoiseColour::pink, 0.1f) },
        { "pink noise at -6 dB", noise (NoiseColour::pink, 0.5f) },
        { "brown noise at -40 dB", noise (NoiseColour::brown, 0.01f) },
        { "brown noise at -6 dB, clicking at its bounds", noise (NoiseColour::brown, 0.5f) },
        // Sounds that repeat slowly: the network hears moments in every repetition. A siren's
        // turns begin no sound; a sweep's start does, but the grid holds little else.
        { "a siren wailing every 2 s at -3 dB", siren (30.0, 2.0, 0.7) },
        { "a siren wailing every 4 s at -20 dB", siren (30.0, 4.0, 0.1) },
        { "a sweep starting again every 5 s at -3 dB", restartingSweep (30.0, 5.0, 0.7) },
        { "a sweep starting again every 10 s at -20 dB", restartingSweep (30.0, 10.0, 0.1) },
    };

    // Every case must give noBeats, leave the beat list empty and leave bpm at its -1.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        std::vector<BeatInfo> beats;
        float bpm = -1.0f;
        EXPECT_EQ (analyse (c.samples, beats, bpm), TavrinStatus::noBeats);
        EXPECT_TRUE (beats.empty());
        EXPECT_EQ (bpm, -1.0f);
    }
}

TEST (TavrinHandle, MusicKeepsItsBeatsAtAnyLevelUnderNoiseAndInShortClips)
{
#if ! TRV_TRAINED_MODEL
    GTEST_SKIP() << "the placeholder network hears nothing in particular";
#endif
    using testsupport::NoiseColour;
    const auto intro = static_cast<std::size_t> (20.0 * analysisRate);
    // The reference music: 15 s of drums at 110 bpm. Several cases place it after an intro or
    // change its level.
    const auto drums = testsupport::drumPattern (analysisRate, 15.0, 110.0);

    // 15 s at 110 bpm hold 27 beats, a 2-s clip 3 or 4: the grid covers the music at its tempo
    // or half of it.
    const struct
    {
        const char* why;
        std::vector<float> samples;
        double musicStart;
        int leastBeats;
    } cases[] = {
        { "a drum pattern", drums, 0.0, 12 },
        { "a click track", testsupport::clickTrack (analysisRate, 15.0, 110.0), 0.0, 12 },
        { "20 s of silence, then drums", then (std::vector<float> (intro, 0.0f), drums), 20.0, 12 },
        { "20 s of white noise, then drums", then (testsupport::colouredNoise (intro, 5u, NoiseColour::white, 0.1f), drums), 20.0, 12 },
        { "20 s of clicking brown noise, then drums", then (testsupport::colouredNoise (intro, 5u, NoiseColour::brown, 0.5f), drums), 20.0, 12 },
        { "drums 30 dB down", scaled (drums, std::pow (10.0, -30.0 / 20.0)), 0.0, 12 },
        { "drums 45 dB down", scaled (drums, std::pow (10.0, -45.0 / 20.0)), 0.0, 12 },
        { "drums under pink noise, 10 dB below them", underPinkNoise (drums, 10.0), 0.0, 12 },
        { "a 2-s clip of drums", excerpt (drums, 5.0, 2.0), 0.0, 2 },
        { "a 3-s clip of drums", excerpt (drums, 5.0, 3.0), 0.0, 3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        std::vector<BeatInfo> beats;
        float bpm = -1.0f;
        ASSERT_EQ (analyse (c.samples, beats, bpm), TavrinStatus::ok);
        EXPECT_GT (bpm, 0.0f);
        // Only beats from musicStart on count, so beats wrongly found in an intro do not make up
        // the number. 12 lies below the 13 or 14 beats a half-tempo grid gives over 15 s.
        const auto inMusic = std::count_if (beats.begin(), beats.end(), [&] (const BeatInfo& beat) { return beat.time >= c.musicStart; });
        EXPECT_GE (inMusic, c.leastBeats);
    }
}

TEST (TavrinHandle, TheLevelOfAStreamDecidesNothing)
{
#if ! TRV_TRAINED_MODEL
    GTEST_SKIP() << "the placeholder network hears nothing in particular";
#endif
    const auto drums = testsupport::drumPattern (analysisRate, 15.0, 110.0);
    std::vector<BeatInfo> expected;
    float expectedBpm = 0.0f;
    ASSERT_EQ (analyse (drums, expected, expectedBpm), TavrinStatus::ok);

    // Every stream is heard at one level: a quieter copy gives the same beats.
    for (const double decibels : { -20.0, -40.0, -50.0 })
    {
        SCOPED_TRACE (decibels);
        std::vector<BeatInfo> beats;
        float bpm = 0.0f;
        // Factors of 0.1, 0.01 and about 0.00316 for -20, -40 and -50 dB.
        ASSERT_EQ (analyse (scaled (drums, std::pow (10.0, decibels / 20.0)), beats, bpm), TavrinStatus::ok);
        // Exact equality: each quieter copy must give the same tempo and beat times, not just
        // similar ones.
        EXPECT_EQ (bpm, expectedBpm);
        ASSERT_EQ (beats.size(), expected.size());
        for (std::size_t i = 0; i < beats.size(); ++i)
        {
            EXPECT_EQ (beats[i].time, expected[i].time);
            EXPECT_EQ (beats[i].beatInBar, expected[i].beatInBar);
        }
    }
}

TEST (TavrinHandle, NearSilenceHasNoBeats)
{
#if ! TRV_TRAINED_MODEL
    GTEST_SKIP() << "the placeholder network hears nothing in particular";
#endif
    // What the quiet background of a 16-bit recording holds: values of one or two steps.
    const auto sixteenBit = [] (std::vector<float> samples)
    {
        for (auto& value : samples)
            value = std::round (value * 32768.0f) / 32768.0f;
        return samples;
    };
    const auto n = static_cast<std::size_t> (5.0 * analysisRate);
    // A peak of 3.2e-5 is a little more than one 16-bit step (1/32768, about 3.05e-5). After
    // rounding, the samples take only a few step values. Three seeds guard against one lucky
    // noise.
    const auto brown = [&] (unsigned seed) { return sixteenBit (testsupport::colouredNoise (n, seed, testsupport::NoiseColour::brown, 3.2e-5f)); };
    // Silence dithered to 16 bits: the sum of two uniform values of one step each.
    const auto dither = [&] (std::size_t length)
    {
        return sixteenBit (mix ({ testsupport::noise (length, 21u, 0.5f / 32768.0f), testsupport::noise (length, 22u, 0.5f / 32768.0f) }));
    };
    const struct
    {
        const char* why;
        std::vector<float> samples;
    } cases[] = {
        { "brown noise at -90 dBFS", brown (1u) },
        { "brown noise at -90 dBFS, another seed", brown (2u) },
        { "brown noise at -90 dBFS, a third seed", brown (3u) },
        { "dithered silence, 5 s", dither (n) },
        { "dithered silence, 2 s", dither (static_cast<std::size_t> (2.0 * analysisRate)) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        std::vector<BeatInfo> beats;
        float bpm = -1.0f;
        // Unlike the earlier noBeats test, only the status is checked here.
        EXPECT_EQ (analyse (c.samples, beats, bpm), TavrinStatus::noBeats);
    }
}

namespace
{
/** Mains hum: 50 Hz and its harmonics up to 400 Hz, the odd ones stronger, at peak level about amplitude. */
std::vector<float> hum (double seconds, double amplitude)
{
    const auto n = static_cast<std::size_t> (seconds * analysisRate);
    std::vector<float> sum (n, 0.0f);
    // Harmonics 1 to 8 of 50 Hz. The odd ones start at 0.3, the even ones at 0.15, each divided by
    // its number: harmonic 3 gets 0.1 * amplitude and harmonic 2 gets 0.075 * amplitude.
    for (int harmonic = 1; harmonic <= 8; ++harmonic)
    {
        const auto partial = testsupport::sine (n, 50.0 * harmonic / analysisRate, (harmonic % 2 == 1 ? 0.3 : 0.15) * amplitude / harmonic);
        for (std::size_t i = 0; i < n; ++i)
            sum[i] += partial[i];
    }
    return sum;
}

/** The samples with a floor mixed in under them, its RMS level the given dB below theirs. */
std::vector<float> overFloor (const std::vector<float>& samples, const std::vector<float>& floor, double belowDecibels)
{
    // Scales the floor to the samples' RMS and then down by belowDecibels: 60 dB multiplies the
    // matched floor by 0.001.
    return mix ({ samples, scaled (floor, rmsOf (samples) / rmsOf (floor) * std::pow (10.0, -belowDecibels / 20.0)) });
}
} // namespace

TEST (TavrinHandle, SilenceOrAFloorAroundAndBetweenMusicChangesNothingAboutItsBeats)
{
#if ! TRV_TRAINED_MODEL
    GTEST_SKIP() << "the placeholder network hears nothing in particular";
#endif
    // The quiet background of a 16-bit recording, below the level at which a stream sounds.
    const auto hiss = [] (double seconds)
    {
        auto samples = testsupport::colouredNoise (static_cast<std::size_t> (seconds * analysisRate), 4u, testsupport::NoiseColour::white, 3.2e-5f);
        for (auto& value : samples)
            value = std::round (value * 32768.0f) / 32768.0f;
        return samples;
    };
    // The drums are heard with the 1.5 s of silence before and after them: any more changes nothing.
    const auto drums = then (then (silence (2.0), testsupport::drumPattern (analysisRate, 15.0, 110.0)), silence (2.0));
    // The padded length, used to place the second copy in the two-copy cases.
    const double drumsSeconds = static_cast<double> (drums.size()) / analysisRate;
    std::vector<BeatInfo> own;
    float ownBpm = 0.0f;
    ASSERT_EQ (analyse (drums, own, ownBpm), TavrinStatus::ok);
    // Enough beats that a copy shifted or cut short in the cases below shows up as a count
    // mismatch.
    ASSERT_GE (own.size(), 20u);

    // A floor of hiss or hum far below the drums is silence too: it lies under all of each
    // file, and alone for 6 s (longer than any rest) before and after the drums and between
    // two copies. Heard as music, it had beats all through.
    const auto around = then (then (silence (4.0), drums), silence (4.0));
    const auto pair = then (then (then (silence (4.0), drums), silence (2.0)), then (drums, silence (4.0)));
    const auto seconds = [] (const std::vector<float>& samples) { return static_cast<double> (samples.size()) / analysisRate; };
    const auto noiseFor = [] (const std::vector<float>& samples, testsupport::NoiseColour colour)
    {
        // Seed 9 at full scale. overFloor then sets the level, so only the noise's shape matters
        // here.
        return testsupport::colouredNoise (samples.size(), 9u, colour, 1.0f);
    };
    const struct
    {
        const char* why;
        std::vector<float> samples;
        std::vector<double> drumsAt; // where each copy of the drums (with its 2 s of silence) begins
    } cases[] = {
        { "30 s of silence before, 60 s after", then (then (silence (28.0), drums), silence (58.0)), { 28.0 } },
        { "30 s of hiss at -90 dBFS before", then (hiss (30.0), drums), { 30.0 } },
        { "two copies 10 s apart", then (then (drums, silence (6.0)), drums), { 0.0, drumsSeconds + 6.0 } },
        { "two copies a minute apart", then (then (drums, silence (56.0)), drums), { 0.0, drumsSeconds + 56.0 } },
        { "white hiss 60 dB below, under and 6 s around", overFloor (around, noiseFor (around, testsupport::NoiseColour::white), 60.0), { 4.0 } },
        { "pink noise 60 dB below, under and 6 s around", overFloor (around, noiseFor (around, testsupport::NoiseColour::pink), 60.0), { 4.0 } },
        { "mains hum 60 dB below, under and 6 s around", overFloor (around, hum (seconds (around), 1.0), 60.0), { 4.0 } },
        { "two copies 6 s apart over white hiss 60 dB below", overFloor (pair, noiseFor (pair, testsupport::NoiseColour::white), 60.0),
          { 4.0, 6.0 + drumsSeconds } },
    };
    for (const auto& c : cases)
    {
        // Each copy has the drums' own beats; none lies in the silence or the floor.
        SCOPED_TRACE (c.why);
        // The beats analysed from the padded drums alone are the template every case must
        // reproduce at its offsets.
        expectCopiesOfOwnBeats (c.samples, own, ownBpm, c.drumsAt);
    }
}

TEST (TavrinHandle, AClipBetweenSilencesIsJudgedOverTheSilenceItIsHeardWith)
{
#if ! TRV_TRAINED_MODEL
    GTEST_SKIP() << "the placeholder network hears nothing in particular";
#endif
    // Heard with silence around it, a burst of noise begins and ends like a hit. Short clips
    // are asked for less evidence of a pulse than long streams, and the length that counts
    // is that of all the frames heard: a noise burst between silences has no beats, where
    // clips of music keep theirs.
    const auto drums = testsupport::drumPattern (analysisRate, 15.0, 110.0);
    // 2.5 s of white noise with a peak of 0.3, seeded per case so that four different bursts are
    // tried.
    const auto noise = [] (unsigned seed) { return testsupport::colouredNoise (static_cast<std::size_t> (2.5 * analysisRate), seed, testsupport::NoiseColour::white, 0.3f); };
    const struct
    {
        const char* why;
        std::vector<float> clip;
        TavrinStatus expected;
    } cases[] = {
        { "1.5 s of drums", excerpt (drums, 5.0, 1.5), TavrinStatus::ok },
        { "2.5 s of drums under pink noise as loud as they are", underPinkNoise (excerpt (drums, 5.0, 2.5), 0.0), TavrinStatus::ok },
        { "2.5 s of white noise", noise (1u), TavrinStatus::noBeats },
        { "2.5 s of white noise, another seed", noise (2u), TavrinStatus::noBeats },
        { "2.5 s of white noise, a third seed", noise (3u), TavrinStatus::noBeats },
        { "2.5 s of white noise, a fourth seed", noise (4u), TavrinStatus::noBeats },
    };
    // This local vector hides the silence() helper inside this test. Each clip is placed between
    // two 10 s stretches of it.
    const std::vector<float> silence (static_cast<std::size_t> (10.0 * analysisRate), 0.0f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        std::vector<BeatInfo> beats;
        float bpm = 0.0f;
        EXPECT_EQ (analyse (then (then (silence, c.clip), silence), beats, bpm), c.expected);
        // A frame's spectra reach 23 ms on either side of it: the first and last frames that
        // sound lie up to two frames outside the clip.
        for (const auto& beat : beats)
            EXPECT_TRUE (beat.time >= 9.98f && beat.time <= 10.02f + static_cast<float> (c.clip.size()) / analysisRate) << beat.time;
    }
}

TEST (TavrinHandle, AQuietPassageOfMusicKeepsItsBeats)
{
#if ! TRV_TRAINED_MODEL
    GTEST_SKIP() << "the placeholder network hears nothing in particular";
#endif
    // Quiet music lies as far below the rest of it as a floor does, but it holds a beat of
    // its own: it keeps the beats it has, and a floor before it has none.
    constexpr double bpm = 110.0;
    // 24 s of drums at 110 bpm, which quieter and the intro cases scale in part.
    const auto drums = testsupport::drumPattern (analysisRate, 24.0, bpm);
    const auto quieter = [&drums] (double from, double to, double decibels)
    {
        auto samples = drums;
        // Only samples in [from, to) seconds are scaled, by 10^(-decibels / 20). The rest of the
        // copy keeps the drums' level.
        for (auto i = static_cast<std::size_t> (from * analysisRate); i < static_cast<std::size_t> (to * analysisRate); ++i)
            samples[i] = static_cast<float> (samples[i] * std::pow (10.0, -decibels / 20.0));
        return samples;
    };
    // 6 s of silence, then drums whose first 8 s are 40 dB down, so the quiet music runs from 6 to
    // 14 s.
    const auto quietIntro = then (silence (6.0), quieter (0.0, 8.0, 40.0));
    // As long as the intro stream, as overFloor's mix requires.
    const auto hiss = testsupport::colouredNoise (quietIntro.size(), 9u, testsupport::NoiseColour::white, 1.0f);
    const struct
    {
        const char* why;
        std::vector<float> samples;
        double musicFrom, quietFrom, quietTo;
    } cases[] = {
        { "the middle third 40 dB down", quieter (8.0, 16.0, 40.0), 0.0, 8.0, 16.0 },
        { "the middle third 50 dB down", quieter (8.0, 16.0, 50.0), 0.0, 8.0, 16.0 },
        { "a quiet intro after silence", quietIntro, 6.0, 6.0, 14.0 },
        { "a quiet intro after white hiss 60 dB below the drums", overFloor (quietIntro, hiss, 60.0), 6.0, 6.0, 14.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.why);
        std::vector<BeatInfo> beats;
        float tempo = 0.0f;
        ASSERT_EQ (analyse (c.samples, beats, tempo), TavrinStatus::ok);
        EXPECT_NEAR (tempo, bpm, 0.01 * bpm);
        // A beat in every beat interval of the quiet music, and none before the music.
        const auto within = [&beats] (double from, double to)
        {
            return std::count_if (beats.begin(), beats.end(), [&] (const BeatInfo& beat) { return beat.time >= from && beat.time < to; });
        };
        // At least one beat per beat interval of the quiet span: 8 s at 110 bpm is 14.67,
        // truncated to 14.
        EXPECT_GE (within (c.quietFrom, c.quietTo), static_cast<std::ptrdiff_t> ((c.quietTo - c.quietFrom) * bpm / 60.0));
        // No beat may come before the music, allowing 0.03 s of lead. When the music starts at 0
        // the window is empty and the check holds trivially.
        EXPECT_EQ (within (0.0, c.musicFrom - 0.03), 0);
    }
}
