/*
 * Implements the float engine. init allocates and zeroes the history and the output FIFO,
 * allocates the filter table and its differences, and fills them with buildFilter. resampleChannel
 * then reads both tables to produce one channel at a time. release frees every buffer and is
 * shared by exit and the destructor. The filter is stored from the centre outwards only, so each
 * output frame sums two wings over the same half table: a left wing walking back from the frame at
 * or before the clock, and a right wing walking forward from the next frame.
 */
#include "Algorithms/CResampleFloat.h"

#include "vectorops/OperationTable.h"

#include <cstdint>

CResampleFloat::CResampleFloat (int interpolatorLength, int blockSize, int channels)
    : CResampleBase (interpolatorLength, blockSize, channels, false)
{
}

CResampleFloat::~CResampleFloat()
{
    release();
}

int CResampleFloat::init()
{
    const auto historySamples = static_cast<int> (historyBufferSamples());
    auto* const history = trvfAllocate (historySamples);
    if (history == nullptr)
        return resampleAllocationFailed;
    // Zeroed before setHistoryBuffer, which expects a fresh all-zero buffer; the first outputs
    // then see silence before the stream.
    trvfZero (history, historySamples);
    setHistoryBuffer (history);

    const auto tableBytes = sizeof (float) * static_cast<std::size_t> (tableLength);
    filterTable = static_cast<float*> (trvfAllocateBytes (tableBytes, 8));
    filterDelta = static_cast<float*> (trvfAllocateBytes (tableBytes, 8));

    auto* const fifo = trvfAllocate (outputCapacity);
    if (fifo == nullptr)
        return resampleAllocationFailed;
    trvfZero (fifo, outputCapacity);
    outputBuffer = fifo;

    // Comes last because it writes into both tables and reads the cutoff and kaiserBeta already
    // set.
    buildFilter (tableLength);
    return resampleOk;
}

void CResampleFloat::exit()
{
    release();
}

void CResampleFloat::release() noexcept
{
    trvfFreeRaw (filterTable);
    trvfFreeRaw (filterDelta);
    // Nulled because the destructor runs release again after any exit.
    filterTable = nullptr;
    filterDelta = nullptr;

    auto* history = static_cast<float*> (historyBuffer);
    if (history != nullptr)
        trvfFree (&history);
    historyBuffer = nullptr;
    historyStart = nullptr;

    auto* fifo = static_cast<float*> (outputBuffer);
    if (fifo != nullptr)
        trvfFree (&fifo);
    outputBuffer = nullptr;
}

void CResampleFloat::buildFilter (int length)
{
    const float windowStep = 1.0f / static_cast<float> (length - 1);
    // At x = 0 the sinc's limit is the cutoff and the window is 1, so the centre entry is set
    // directly instead of dividing by zero.
    filterTable[0] = cutoff;
    for (int i = 1; i < length; ++i)
    {
        const float x = static_cast<float> (i) / static_cast<float> (oversampling);
        // t runs from 0 to exactly 1 at the last entry, so the window reaches its edge where the
        // table ends; x is the distance in input samples, e.g. entry 512 lies 2 samples from the
        // centre.
        const float t = windowStep * static_cast<float> (i);
        filterTable[i] = kaiserWindow (t, kaiserBeta) * sinc (x, cutoff);
        filterDelta[i - 1] = filterTable[i] - filterTable[i - 1];
    }
    // A zero difference at the end makes a tap on the last entry read just that entry.
    filterDelta[length - 1] = 0.0f;
}

double CResampleFloat::resampleChannel (int channel, int numOutputFrames, float rateFactor, float channelGain,
                                        double startTime, void* destination) const
{
    const float* const samples = reinterpret_cast<const float*> (historyStart) + channel;
    float* const output = static_cast<float*> (destination) + channel;
    const std::int64_t stride = numChannels;
    const std::int64_t step = phaseStep;
    // Wing ends in the 1/128 units of p; the right wing stops one table entry before the left.
    const std::int64_t leftEnd = static_cast<std::int64_t> (tableLength) * 128;
    const std::int64_t rightEnd = leftEnd - 128;
    const double timeStep = 1.0f / rateFactor;

    // One tap: the table entry at p / 128, interpolated linearly in 1/128 steps.
    const auto tap = [this] (std::int64_t p)
    {
        const auto index = p >> 7;
        return static_cast<float> (p & 127) * (1.0f / 128.0f) * filterDelta[index] + filterTable[index];
    };

    double clock = startTime;
    for (int j = 0; j < numOutputFrames; ++j)
    {
        // The clock in fixed point with 15 fractional bits: base is the input frame at or before
        // it, and the low 15 bits are its fraction.
        const auto position = static_cast<std::int64_t> (clock * 32768.0);
        const std::int64_t base = position >> 15;

        // The left wing holds the centre tap.
        float left = 0.0f;
        std::int64_t frame = base;
        // The first left tap is the fraction scaled by the step. E.g. with a step of 32768 (256
        // entries, one unstretched input frame), a fraction of 0x4000 starts at p = 16384, entry
        // 128, half a frame from the centre. Frames step back and may go negative, into the
        // history's margin.
        for (std::int64_t p = ((position & 0x7FFF) * step) >> 15; p < leftEnd; p += step)
            left += tap (p) * samples[frame-- * stride];

        float right = 0.0f;
        frame = base + 1;
        const std::int64_t distance = (-position) & 0x7FFF;
        // distance is how far frame base + 1 lies ahead. With no fraction it lies a whole frame
        // away, which the masked value 0 would miss, so the wing starts at one step.
        for (std::int64_t p = distance == 0 ? step : (distance * step) >> 15; p < rightEnd; p += step)
            right += tap (p) * samples[frame++ * stride];

        output[j * stride] = (right + left) * channelGain;
        clock += timeStep;
    }
    return clock;
}
