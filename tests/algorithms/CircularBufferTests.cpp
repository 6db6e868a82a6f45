/*
 * Tests a single-channel sample queue. prepare sizes it, reset fills it with zeros, push feeds it
 * and pop drains it, all through vector views. With a length of 8 one place stays free, so at most
 * 7 samples queue. Pushing more, or popping more than are queued, throws a fixed text and leaves
 * the contents as they were. Some tests read writeIndex and readIndex directly to follow the wrap.
 */
#include "Algorithms/CircularBuffer.h"

#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tarvo;
using testsupport::messageOf;

namespace
{
constexpr const char* tooBig = "Block is too big to copy it to the buffer.";
constexpr const char* notEnough = "Not enough samples to fill the block.";

// Takes the vector by value so a braced list can be passed; the view exists only for this push.
void push (CircularBuffer& buffer, std::vector<float> samples)
{
    buffer.push (VectorView<float const> (samples.data(), samples.size()));
}

std::vector<float> pop (CircularBuffer& buffer, std::size_t count)
{
    // Sized first because pop fills a view of exactly count places; a count of 0 gives an empty
    // vector.
    std::vector<float> samples (count);
    buffer.pop (VectorView<float> (samples.data(), count));
    return samples;
}

/** One channel of 8 places (7 usable) holding 3 zeros. */
CircularBuffer preparedWithLatency3()
{
    CircularBuffer buffer;
    buffer.prepare (1, 8);
    buffer.reset (3);
    return buffer;
}
} // namespace

TEST (CircularBuffer, ResetQueuesTheLatencyAsZeros)
{
    CircularBuffer buffer;
    buffer.prepare (1, 8);
    push (buffer, { 5, 5, 5, 5, 5 });
    pop (buffer, 5);

    buffer.reset (3);

    EXPECT_EQ (buffer.getNumAvailable(), 3u);
    EXPECT_EQ (pop (buffer, 3), (std::vector<float> { 0, 0, 0 }));
}

TEST (CircularBuffer, OnePlaceAlwaysStaysFree)
{
    auto buffer = preparedWithLatency3();
    // The 3 zeros and these 4 samples fill all 7 usable places, so the single sample after them is
    // refused and the count stays at 7.
    push (buffer, { 1, 2, 3, 4 });
    EXPECT_EQ (buffer.getNumAvailable(), 7u);

    EXPECT_EQ (messageOf ([&] { push (buffer, { 5 }); }), tooBig);
    EXPECT_EQ (buffer.getNumAvailable(), 7u);
    EXPECT_EQ (pop (buffer, 7), (std::vector<float> { 0, 0, 0, 1, 2, 3, 4 }));
}

TEST (CircularBuffer, SamplesComeOutInOrderAcrossTheWrap)
{
    auto buffer = preparedWithLatency3();
    pop (buffer, 2);
    push (buffer, { 1, 2, 3, 4, 5 });                // ends exactly at the end of the ring
    // Index 0 comes from the 3 zeros and 5 samples, 8 writes modulo 8; the 2 + 6 reads below also
    // end at 0.
    EXPECT_EQ (buffer.writeIndex, 0u);
    EXPECT_EQ (pop (buffer, 6), (std::vector<float> { 0, 1, 2, 3, 4, 5 }));
    EXPECT_EQ (buffer.readIndex, 0u);

    // Reading continues at 4 and writing at 6. The next 5 samples make 6 + 5 = 11, which wraps to
    // 3, and 10 and 11 plus the five new ones give 7 queued.
    push (buffer, { 6, 7, 8, 9, 10, 11 });
    EXPECT_EQ (pop (buffer, 4), (std::vector<float> { 6, 7, 8, 9 }));
    push (buffer, { 12, 13, 14, 15, 16 });           // two at the end, three from the start
    EXPECT_EQ (buffer.writeIndex, 3u);
    EXPECT_EQ (buffer.getNumAvailable(), 7u);

    EXPECT_EQ (pop (buffer, 7), (std::vector<float> { 10, 11, 12, 13, 14, 15, 16 }));
    EXPECT_EQ (buffer.readIndex, buffer.writeIndex);
    EXPECT_EQ (buffer.getNumAvailable(), 0u);
}

TEST (CircularBuffer, PopNeedsEnoughQueuedSamples)
{
    auto buffer = preparedWithLatency3();
    // The refused pop must leave all 3 zeros queued, and a pop of 0 samples is accepted.
    EXPECT_EQ (messageOf ([&] { pop (buffer, 4); }), notEnough);
    EXPECT_EQ (buffer.getNumAvailable(), 3u);
    EXPECT_EQ (pop (buffer, 0), std::vector<float>());
    EXPECT_EQ (pop (buffer, 3), (std::vector<float> { 0, 0, 0 }));
}

TEST (CircularBuffer, RefusesMisuseWithPlainTexts)
{
    CircularBuffer unprepared;
    EXPECT_EQ (messageOf ([&] { unprepared.reset (0); }), "instance is not initialized");

    CircularBuffer buffer;
    buffer.prepare (1, 8);
    // Asking for 8 zeros in a buffer of 8 places is one more than can ever be queued.
    EXPECT_EQ (messageOf ([&] { buffer.reset (8); }), "initialLatency must be less than bufferLength");

    CircularBuffer stereo;
    stereo.prepare (2, 8);
    stereo.reset (2);
    const char* multiMono = "Instance was initialized with more than one channel. You need to provide multi-mono data.";
    // Single-channel views are refused in both directions on a buffer prepared for two channels.
    EXPECT_EQ (messageOf ([&] { push (stereo, { 1 }); }), multiMono);
    EXPECT_EQ (messageOf ([&] { pop (stereo, 1); }), multiMono);
}

TEST (CircularBuffer, CopyIsAnIndependentValue)
{
    auto buffer = preparedWithLatency3();
    push (buffer, { 1, 2 });

    // The copy carries its own samples and indices, so assigning it back undoes the pop and the
    // later push and restores exactly 5 queued values.
    const CircularBuffer saved = buffer;
    pop (buffer, 4);
    push (buffer, { 7, 8, 9, 10 });
    buffer = saved;

    EXPECT_EQ (buffer.getNumAvailable(), 5u);
    EXPECT_EQ (pop (buffer, 5), (std::vector<float> { 0, 0, 0, 1, 2 }));
}

// A queue left in a long buffer must not carry its indices into a shorter one.
TEST (CircularBuffer, PrepareEmptiesTheQueue)
{
    CircularBuffer buffer;
    buffer.prepare (1, 32);
    buffer.reset (20);
    push (buffer, std::vector<float> (10, 1.0f));

    // Preparing again drops the 30 queued samples. A full 7 then go in and out in order, so no
    // index is left past the 8 places.
    buffer.prepare (1, 8);

    EXPECT_EQ (buffer.getNumAvailable(), 0u);
    push (buffer, { 1, 2, 3, 4, 5, 6, 7 });
    EXPECT_EQ (pop (buffer, 7), (std::vector<float> { 1, 2, 3, 4, 5, 6, 7 }));
}
