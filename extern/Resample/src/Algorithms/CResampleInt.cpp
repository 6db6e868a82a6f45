/*
 * Implements the 16-bit engine in fixed point, built like the float engine. init allocates the
 * zeroed history, filter tables and output FIFO and builds the filter, and release frees them for
 * both exit and the destructor. resampleChannel sums a left and a right wing of half-table taps
 * per output frame. Entries are scaled by 32767, each tap drops 8 bits and the sum 7 more, so a
 * full-scale centre tap returns the sample. The result is then scaled by the gain in 1/32768 steps
 * and saturated to the int16 range.
 */
#include "Algorithms/CResampleInt.h"

#include "vectorops/OperationTable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
std::int16_t saturate (std::int64_t value) noexcept
{
    // Clamps instead of truncating, so a result beyond the 16-bit range stays at the range's edge
    // rather than flipping sign.
    return static_cast<std::int16_t> (std::clamp<std::int64_t> (value, INT16_MIN, INT16_MAX));
}

// Zero-filled memory from the operation table's allocator.
void* allocateZeroed (std::size_t bytes)
{
    void* const memory = trvfAllocateBytes (bytes, 8);
    std::memset (memory, 0, bytes);
    return memory;
}
} // namespace

CResampleInt::CResampleInt (int interpolatorLength, int blockSize, int channels)
    : CResampleBase (interpolatorLength, blockSize, channels, true)
{
}

CResampleInt::~CResampleInt()
{
    release();
}

int CResampleInt::init()
{
    // setHistoryBuffer needs a zeroed buffer, which allocateZeroed provides.
    setHistoryBuffer (allocateZeroed (historyBufferSamples() * sizeof (std::int16_t)));

    const auto tableBytes = sizeof (std::int16_t) * static_cast<std::size_t> (tableLength);
    filterTable = static_cast<std::int16_t*> (allocateZeroed (tableBytes));
    filterDelta = static_cast<std::int16_t*> (allocateZeroed (tableBytes));
    outputBuffer = allocateZeroed (static_cast<std::size_t> (outputCapacity) * sizeof (std::int16_t));

    // Runs after both tables exist, since it fills them in place.
    buildFilter (tableLength);
    return resampleOk;
}

void CResampleInt::exit()
{
    release();
}

void CResampleInt::release() noexcept
{
    trvfFreeRaw (filterTable);
    trvfFreeRaw (filterDelta);
    trvfFreeRaw (historyBuffer);
    trvfFreeRaw (outputBuffer);
    filterTable = nullptr;
    filterDelta = nullptr;
    historyBuffer = nullptr;
    historyStart = nullptr;
    outputBuffer = nullptr;
}

void CResampleInt::buildFilter (int length)
{
    const float windowStep = 1.0f / static_cast<float> (length - 1);
    // The centre is the sinc's limit, the cutoff, scaled and truncated; every other entry is
    // rounded to nearest by lrint.
    filterTable[0] = static_cast<std::int16_t> (std::trunc (cutoff * 32767.0f));
    for (int i = 1; i < length; ++i)
    {
        const float x = static_cast<float> (i) / static_cast<float> (oversampling);
        const float t = windowStep * static_cast<float> (i);
        filterTable[i] = static_cast<std::int16_t> (std::lrint (kaiserWindow (t, kaiserBeta) * (sinc (x, cutoff) * 32767.0f)));
        // Differences of neighbouring rounded entries, kept as int16 for the tap's linear
        // interpolation.
        filterDelta[i - 1] = static_cast<std::int16_t> (filterTable[i] - filterTable[i - 1]);
    }
    filterDelta[length - 1] = 0;
}

double CResampleInt::resampleChannel (int channel, int numOutputFrames, float rateFactor, float channelGain,
                                      double startTime, void* destination) const
{
    const std::int16_t* const samples = reinterpret_cast<const std::int16_t*> (historyStart) + channel;
    std::int16_t* const output = static_cast<std::int16_t*> (destination) + channel;
    const std::int64_t stride = numChannels;
    const std::int64_t step = phaseStep;
    const std::int64_t leftEnd = static_cast<std::int64_t> (tableLength) * 128;
    const std::int64_t rightEnd = leftEnd - 128;
    const double timeStep = 1.0 / static_cast<double> (rateFactor);
    // The gain in Q15: 1 gives 32768, and 0.99 gives 32440 after truncation.
    const auto gainFactor = static_cast<std::int64_t> (channelGain * 32768.0f);

    // One tap: the table entry at p / 128, interpolated in 1/128 steps, times
    // the sample; 8 bits of the product are dropped at once.
    const auto tap = [this] (std::int64_t p, std::int64_t sample)
    {
        const auto index = p >> 7;
        // Worked example: a centre tap (entry 32767, no fraction) on sample 1000 gives 32767000 >>
        // 8 = 127996. The final >> 7 then gives 999, and gain 1 (times 32768, then >> 15) keeps
        // 999.
        return ((((filterDelta[index] * (p & 127)) >> 7) + filterTable[index]) * sample) >> 8;
    };

    double clock = startTime;
    for (int j = 0; j < numOutputFrames; ++j)
    {
        const auto position = static_cast<std::int64_t> (clock * 32768.0);
        const std::int64_t base = position >> 15;

        // The left wing holds the centre tap.
        std::int64_t left = 0;
        std::int64_t frame = base;
        // Same walk as the float engine: the fraction times the step gives the first left tap, and
        // frames step back into the margin.
        for (std::int64_t p = ((position & 0x7FFF) * step) >> 15; p < leftEnd; p += step)
            left += tap (p, samples[frame-- * stride]);

        std::int64_t right = 0;
        frame = base + 1;
        const std::int64_t distance = (-position) & 0x7FFF;
        // With no fraction, frame base + 1 is a whole frame away, so the right wing starts at one
        // step rather than at 0.
        for (std::int64_t p = distance == 0 ? step : (distance * step) >> 15; p < rightEnd; p += step)
            right += tap (p, samples[frame++ * stride]);

        // The sums stay in 64 bits so that loud input saturates instead of wrapping.
        output[j * stride] = saturate ((((left + right) >> 7) * gainFactor) >> 15);
        clock += timeStep;
    }
    return clock;
}
