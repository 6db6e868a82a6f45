/*
 * Tests the owning containers and the views over them. Vector keeps or replaces its buffer on
 * resize, copies deeply and hands its buffer over on move. AudioBlock stores every channel in one
 * storage, with a table of channel pointers into it. AudioBlockView sees a sample range of outside
 * channels, and ComplexAudioBlock keeps one spectrum per channel. Most checks compare raw pointers
 * and ownership flags rather than values, so they pin down when memory is reused and when it is
 * reallocated.
 */
#include "Algorithms/AudioBlock.h"
#include "Algorithms/ComplexAudioBlock.h"
#include "Algorithms/ComplexVector.h"
#include "Algorithms/Vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using namespace tarvo;

namespace
{
bool isAligned (const void* pointer, std::uintptr_t alignment)
{
    // Compares the address as an integer; the alignment need not be a power of two for this test.
    return reinterpret_cast<std::uintptr_t> (pointer) % alignment == 0;
}
} // namespace

TEST (Vector, ResizeToTheSameSizeKeepsBufferAndValues)
{
    Vector<float> v (4);
    for (int i = 0; i < 4; ++i)
        v[i] = static_cast<float> (i + 1);
    const float* before = v.data;

    v.resize (4);

    EXPECT_EQ (v.data, before);
    EXPECT_EQ (v[3], 4.0f);
    EXPECT_TRUE (v.ownsData);
}

TEST (Vector, ResizeToZeroReleasesEverything)
{
    Vector<int> v (3);
    v.resize (0);
    EXPECT_EQ (v.data, nullptr);
    EXPECT_EQ (v.size(), 0u);
    EXPECT_FALSE (v.ownsData);
}

TEST (Vector, ViewOfForeignMemoryGetsItsOwnBufferOnResize)
{
    float foreign[3] = { 1.0f, 2.0f, 3.0f };
    // Wraps the array without owning it, so the resize that follows must allocate a buffer of its
    // own and leave foreign untouched.
    Vector<float> v (foreign, 3);
    EXPECT_FALSE (v.ownsData);

    v.resize (3);

    EXPECT_TRUE (v.ownsData);
    EXPECT_NE (v.data, foreign);
    EXPECT_EQ (foreign[0], 1.0f);
}

TEST (Vector, FloatBuffersAreAlignedForTheInstalledLevel)
{
    Vector<float> v (17);
    EXPECT_TRUE (isAligned (v.data, 8));
}

TEST (Vector, CopiesAreDeepAndMovesTransferOwnership)
{
    Vector<float> a (2);
    a[0] = 5.0f;
    a[1] = 6.0f;

    Vector<float> copy (a);
    EXPECT_NE (copy.data, a.data);
    EXPECT_EQ (copy[1], 6.0f);

    Vector<float> assigned;
    assigned = a;
    EXPECT_NE (assigned.data, a.data);
    EXPECT_EQ (assigned[0], 5.0f);

    const float* buffer = a.data;
    // After the move the source holds a null buffer and no ownership, so only moved refers to the
    // buffer.
    Vector<float> moved (std::move (a));
    EXPECT_EQ (moved.data, buffer);
    EXPECT_EQ (a.data, nullptr);
    EXPECT_FALSE (a.ownsData);
}

TEST (Vector, ComplexVectorElementsAreDefaultConstructedAndCopiedDeeply)
{
    Vector<ComplexVector<float>> spectra (2);
    // Each element starts as an empty ComplexVector, with null data and zero capacity.
    EXPECT_EQ (spectra[1].data, nullptr);
    EXPECT_EQ (spectra[1].capacity, 0u);

    spectra[0].resize (3);
    // Index 5 lies within 3 complex values stored as 6 floats.
    spectra[0].data[5] = 7.0f;

    Vector<ComplexVector<float>> copy (spectra);
    EXPECT_NE (copy[0].data, spectra[0].data);
    EXPECT_EQ (copy[0].data[5], 7.0f);
    EXPECT_EQ (copy[0].size, 3u);
}

//==============================================================================
TEST (AudioBlock, ResizeLaysChannelsOutOneAfterAnother)
{
    AudioBlock<float> block (3, 5);
    EXPECT_EQ (block.getNumChannels(), 3u);
    EXPECT_EQ (block.getNumSamples(), 5u);
    // Channel 2 of a 3 by 5 block starts 2 × 5 = 10 floats into the shared storage.
    EXPECT_EQ (block.channels.data[2], block.storage.data + 10);
    EXPECT_TRUE (block.hasDimensions (3, 5));
    EXPECT_FALSE (block.hasDimensions (5, 3));
}

TEST (AudioBlock, ResizeWithZeroSamplesGivesNullChannels)
{
    AudioBlock<float> block;
    block.resize (2, 0);
    EXPECT_EQ (block.getNumChannels(), 2u);
    // With no samples the channel pointers are null rather than pointing into an empty storage.
    EXPECT_EQ (block.channels.data[0], nullptr);
    EXPECT_EQ (block.channels.data[1], nullptr);
    EXPECT_EQ (block.getNumSamples(), 0u);
}

TEST (AudioBlock, SameTotalSizeKeepsSamples)
{
    AudioBlock<float> block (2, 4);
    block.storage.data[5] = 9.0f;
    // Going from 2 by 4 to 4 by 2 keeps all 8 floats in place, so storage index 5 becomes channel
    // 2, sample 1 (2 × 2 + 1).
    block.resize (4, 2);
    EXPECT_EQ (block.channels.data[2][1], 9.0f);
}

TEST (AudioBlock, CopyIsAValueFromTheSourceStartSample)
{
    AudioBlock<float> source (2, 4);
    for (std::size_t i = 0; i < 8; ++i)
        source.storage.data[i] = static_cast<float> (i);

    AudioBlock<float> copy (source);
    EXPECT_NE (copy.storage.data, source.storage.data);
    EXPECT_EQ (copy.channels.data[1], copy.storage.data + 4);
    EXPECT_EQ (copy.channels.data[1][3], 7.0f);

    source.startSample = 1;
    source.numSamples = 3;
    AudioBlock<float> shifted;
    // Assigning a source narrowed to samples 1 to 3 copies only those 3 per channel, rebased to
    // start 0. Channel 0 begins with source value 1, and channel 1 ends with 7, the last of
    // storage 4 to 7.
    shifted = source;
    EXPECT_TRUE (shifted.hasDimensions (2, 3));
    EXPECT_EQ (shifted.startSample, 0u);
    EXPECT_EQ (shifted.channels.data[0][0], 1.0f);
    EXPECT_EQ (shifted.channels.data[1][2], 7.0f);
}

TEST (AudioBlockView, ClearTouchesOnlyTheViewedRange)
{
    std::vector<float> samples (20, 1.0f);
    float* channelPointers[] = { samples.data() };
    // One channel of 10 samples starting at sample 5 of 20, so clear zeroes indices 5 to 14 and
    // nothing else.
    AudioBlockView<float> view (channelPointers, 1, 10, 5);

    view.clear();

    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (samples[i], (i >= 5 && i < 15) ? 0.0f : 1.0f) << "sample " << i;
}

TEST (AudioBlockView, CopiesOfASingleChannelViewReferToTheirOwnChannel)
{
    std::vector<float> samples { 1.0f, 2.0f };
    // Allocated on the heap so the copy outlives the original in the inner scope.
    auto copy = std::make_unique<AudioBlockView<float>>();
    {
        AudioBlockView<float> original (samples.data(), samples.size());
        // A single-channel view points its channel table at its own member. A copy that kept the
        // original's table would point into a destroyed object.
        EXPECT_EQ (original.channels.data, &original.singleChannel);
        *copy = original;
    } // the original is gone; the copy must not read its member

    EXPECT_EQ (copy->channels.data, &copy->singleChannel);
    EXPECT_EQ (copy->getChannel (0)[1], 2.0f);

    // Converting to a read-only view must rebind the table to the new object's member as well.
    AudioBlockView<float const> readOnly (*copy);
    EXPECT_EQ (readOnly.channels.data, &readOnly.singleChannel);
    EXPECT_EQ (readOnly.getChannel (0)[0], 1.0f);
}

TEST (AudioBlockView, ChannelsSeeSamplesFromStartSample)
{
    float left[] = { 0, 1, 2, 3 };
    float right[] = { 4, 5, 6, 7 };
    float* channelPointers[] = { left, right };
    // Two channels of 2 samples from sample 1. The table keeps the base pointers and getChannel
    // applies the offset, so channel 1 begins at right[1], which is 5.
    AudioBlockView<float const> view (channelPointers, 2, 2, 1);

    EXPECT_EQ (view.channels.data[1], right) << "channel pointers stay at the base";
    EXPECT_EQ (view.getChannel (1)[0], 5.0f);
    EXPECT_EQ (view.getChannel (0).size(), 2u);
}

//==============================================================================
TEST (ComplexAudioBlock, ResizeGivesOneSpectrumPerChannel)
{
    ComplexAudioBlock<float> block;
    block.resize (1, 513);
    EXPECT_EQ (block.getNumChannels(), 1u);
    EXPECT_EQ (block.getNumBins(), 513u);
    EXPECT_EQ (block.capacity, 513u);
    EXPECT_EQ (block.start, 0u);

    auto channel = block.getChannel (0);
    // Bin 512 is the last of 513, and its imaginary part is float 2 × 512 + 1. Resizing to the
    // same shape below must keep both the buffer and this value.
    channel.data[2 * 512 + 1] = 3.5f;
    const float* storage = channel.data;

    block.resize (1, 513);
    EXPECT_EQ (block.getChannel (0).data, storage);
    EXPECT_EQ (block.getChannel (0).data[2 * 512 + 1], 3.5f);
}

TEST (ComplexAudioBlock, ZeroChannelsLeavesNoSpectra)
{
    ComplexAudioBlock<float> block (2, 8);
    // Dropping to zero channels empties the storage but keeps the bin count of 8.
    block.resize (0, 8);
    EXPECT_EQ (block.getNumChannels(), 0u);
    EXPECT_EQ (block.storage.size(), 0u);
    EXPECT_EQ (block.getNumBins(), 8u);
}
