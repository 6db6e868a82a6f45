/*
 * Resamples interleaved float or 16-bit frames between two rates, running a filter over a history
 * buffer that carries frames from call to call; sinc, kaiserWindow and besselI0 are its kernel
 * helpers. process appends each call's input after the frames still queued and returns nothing on
 * the first block until historyLength frames have arrived. It then lets resampleChannel produce
 * every channel from the shared fractional clock time and slides the history down so that the next
 * call reads from historyLength again. processToFixedOutput wraps process with an output FIFO so
 * each call can hand out a requested frame count. getNumOutputFrames and getNumInputFrames predict
 * counts from the same state without changing it, and reset or resetForRates returns to the
 * first-block state.
 */
#include "Algorithms/CResampleBase.h"

#include "vectorops/OperationTable.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
constexpr float pi = 3.14159265358979323846f;

// Room the output FIFO keeps beyond the largest request.
constexpr int outputFifoHeadroom = 256;

// The output FIFO's alignment: enough for every processor level's vectors.
constexpr std::size_t outputFifoAlignment = 32;

// memcpy and memmove must not see null pointers, even for zero bytes.
void copyBytes (void* destination, const void* source, std::size_t bytes) noexcept
{
    if (bytes != 0)
        std::memmove (destination, source, bytes);
}
} // namespace

// The three positions start at historyLength, twice halfWidth, and the first block holds that many
// frames back as look-ahead. The margin in front of historyStart holds (halfWidth x 1000 + 1)
// frames, room that growHistory uses when a low rate factor needs a longer history. workSamples
// covers history, one block and the margin again. cutoff rises with interpolatorLength: for 16 it
// is 16 x 0.025 x 0.03125 + 0.9 = 0.9125.
CResampleBase::CResampleBase (int interpolatorLength, int blockSize, int channels, bool sixteenBit)
    : tableLength (interpolatorLength * oversampling),
      halfWidth (interpolatorLength + 1),
      historyLength (2 * interpolatorLength + 2),
      writeFrame (2 * interpolatorLength + 2),
      readFrame (2 * interpolatorLength + 2),
      time (2 * interpolatorLength + 2),
      numChannels (channels),
      marginSamples (((interpolatorLength + 1) * 1000 + 1) * channels),
      workSamples ((2 * interpolatorLength + 2 + blockSize) * channels + marginSamples),
      cutoff (static_cast<float> (static_cast<float> (interpolatorLength) * 0.025 * 0.03125 + 0.9)),
      sixteenBitSamples (sixteenBit)
{
}

// Instances come from the operation table's byte allocator with 8-byte alignment and go back
// through trvfFreeRaw, so these two stay paired.
void* CResampleBase::operator new (std::size_t bytes)
{
    return trvfAllocateBytes (bytes, 8);
}

void CResampleBase::operator delete (void* pointer) noexcept
{
    trvfFreeRaw (pointer);
}

//==============================================================================
int CResampleBase::process (const void* source, void* destination, float inputRate, float outputRate,
                            int channels, int numFrames)
{
    // A negative frame count is treated as none; numChannels follows each call, and frameAddress
    // and the copies below use it.
    numFrames = std::max (numFrames, 0);
    numChannels = channels;

    const float rateFactor = outputRate / inputRate;
    // With halfWidth 17, the history starts at 34 frames; at rateFactor 0.5 it must reach max (34,
    // 2 x 17 + 1) = 35, so it grows by 1.
    growHistory (requiredHistory (rateFactor));

    // Downsampling stretches the filter by 1 / rateFactor, which raises its
    // DC gain by the same factor.
    const float channelGain = rateFactor < 1.0f ? gain * rateFactor : gain;

    // New input goes after the frames that earlier calls queued, at writeFrame + pendingFrames.
    copyBytes (frameAddress (writeFrame + pendingFrames), source,
               static_cast<std::size_t> (numFrames) * static_cast<std::size_t> (numChannels) * sampleBytes());

    int availableFrames = pendingFrames + numFrames;
    if (firstBlock)
    {
        // Until the stream has delivered the look-ahead, there is nothing to
        // read: keep queueing and stay the first block.
        if (availableFrames < historyLength)
        {
            pendingFrames = availableFrames;
            lastOutputFrames = 0;
            return 0;
        }
        availableFrames -= historyLength;
        firstBlock = false;
    }
    // endFrame is one past the last frame now held in the history.
    const int endFrame = writeFrame + pendingFrames + numFrames;

    // Upsampling steps through the table at its own resolution; downsampling
    // stretches the filter by taking proportionally smaller steps.
    const float scaled = std::min (static_cast<float> (oversampling), rateFactor * oversampling) * 128.0f + 0.5f;
    // phaseStep is a fixed-point step with 128 sub-steps per table entry, rounded to nearest; at
    // rateFactor 0.5 it is about half the upsampling step.
    phaseStep = static_cast<int> (scaled);

    // Every channel starts from the same clock, so each one gets count frames; time is taken from
    // the last channel's end, and with no channels it stays unchanged.
    const int count = countOutputFrames (availableFrames, rateFactor);
    double endTime = time;
    for (int channel = 0; channel < numChannels; ++channel)
        endTime = resampleChannel (channel, count, rateFactor, channelGain, time, destination);
    time = endTime;

    lastOutputFrames = count;
    // On the block that first reads, this leaves pendingFrames at 0: with writeFrame =
    // historyLength and F frames in all, endFrame is historyLength + F and availableFrames is F -
    // historyLength, and their difference less 2 x historyLength is 0.
    pendingFrames = endFrame - availableFrames - 2 * historyLength;

    // Rebase the clock on the consumed frames. Whole frames the clock ran
    // ahead by ("creep") move into the frame index as well; through
    // writeFrame they shorten the call after next by that many frames.
    readFrame += availableFrames;
    time -= availableFrames;
    // creep is the whole-frame part of how far time ran past historyLength, truncated toward zero,
    // so it can be negative; afterwards time keeps only the fraction.
    const int creep = static_cast<int> (time - historyLength);
    if (creep != 0)
    {
        readFrame += creep;
        time -= creep;
    }

    // Moves the frames from 2 x historyLength before the read position up to endFrame down by
    // readFrame - historyLength frames. The frame at readFrame then lands at historyLength, where
    // the next call reads, and memmove handles the overlap.
    moveFrames (readFrame - 2 * historyLength, endFrame, -historyLength);
    // This uses the rebased readFrame, so it has to come before readFrame is reset.
    writeFrame = 3 * historyLength - readFrame + availableFrames;
    readFrame = historyLength;
    return count;
}

int CResampleBase::processToFixedOutput (const void* source, void* destination, float inputRate, float outputRate,
                                         int channels, int numFrames, int numOutputFrames)
{
    numOutputFrames = std::max (numOutputFrames, 0);

    // The FIFO must take everything this call produces after what it already
    // holds, however much input it is given.
    const auto expected = static_cast<std::size_t> (getNumOutputFrames (numFrames, inputRate, outputRate));
    // The FIFO must hold the request plus headroom and also the frames already buffered plus what
    // this input is predicted to yield; it is sized in samples, channels x frames.
    const auto framesNeeded = std::max (static_cast<std::size_t> (numOutputFrames) + outputFifoHeadroom,
                                        static_cast<std::size_t> (bufferedFrames) + expected);
    growOutputBuffer (static_cast<std::size_t> (channels) * framesNeeded);

    const std::size_t frameBytes = static_cast<std::size_t> (channels) * sampleBytes();
    auto* const fifo = static_cast<unsigned char*> (outputBuffer);
    // process writes straight behind the buffered frames, so the output keeps its order.
    const int produced = process (source, fifo + static_cast<std::size_t> (bufferedFrames) * frameBytes,
                                  inputRate, outputRate, channels, numFrames);

    const int available = bufferedFrames + produced;
    const int handedOut = std::min (numOutputFrames, available);
    copyBytes (destination, fifo, static_cast<std::size_t> (handedOut) * frameBytes);

    const int rest = available - numOutputFrames;
    // When short of the request, everything is handed out and the FIFO empties; the return value
    // then tells the caller how many frames it got.
    if (rest < 0)
    {
        bufferedFrames = 0;
        return handedOut;
    }
    // Example: with 10 buffered, 500 produced and 480 asked for, 480 are handed out and the last
    // 30 move to the FIFO's front.
    copyBytes (fifo, fifo + static_cast<std::size_t> (numOutputFrames) * frameBytes,
               static_cast<std::size_t> (rest) * frameBytes);
    bufferedFrames = rest;
    return numOutputFrames;
}

int CResampleBase::getNumOutputFrames (int numInputFrames, float inputRate, float outputRate) const
{
    // Predicts what process would return without changing state. On the first block it subtracts
    // the history that process would grow to, because process grows the history before subtracting
    // historyLength. A negative count gives 0 in both branches of countOutputFrames.
    const float rateFactor = outputRate / inputRate;
    int availableFrames = std::max (numInputFrames, 0) + pendingFrames;
    if (firstBlock)
        availableFrames -= requiredHistory (rateFactor);
    return countOutputFrames (availableFrames, rateFactor);
}

int CResampleBase::getNumInputFrames (int numOutputFrames, float inputRate, float outputRate) const
{
    // Inverse estimate, rounded up and never negative. On the first block the look-ahead reach,
    // computed like requiredHistory but in double, is added and the queued input subtracted.
    // Later, the queued input and the FIFO's buffered output, converted to input frames by ratio,
    // are subtracted.
    const float ratio = inputRate / outputRate;
    if (firstBlock)
    {
        const double reach = std::max (static_cast<double> (historyLength),
                                       std::max (1.0, static_cast<double> (ratio)) * halfWidth + 1.0);
        const double needed = std::ceil (static_cast<double> (static_cast<float> (numOutputFrames) * ratio) + reach)
                              - pendingFrames;
        return static_cast<int> (std::max (0.0, needed));
    }
    const float needed = std::ceil (static_cast<float> (numOutputFrames) * ratio - static_cast<float> (pendingFrames)
                                    - static_cast<float> (bufferedFrames) * ratio);
    return static_cast<int> (std::max (0.0f, needed));
}

//==============================================================================
void CResampleBase::reset()
{
    // Zeroes margin and work area together; setHistoryBuffer then puts historyStart back at the
    // margin's end, which undoes every growHistory shift, so marginShift returns to 0 as well.
    std::memset (historyBuffer, 0, historyBufferSamples() * sampleBytes());
    setHistoryBuffer (historyBuffer);
    pendingFrames = 0;
    marginShift = 0;
    bufferedFrames = 0;
    lastOutputFrames = 0;
    phaseStep = 0;
    // The history returns to its constructed length of twice halfWidth.
    historyLength = 2 * halfWidth;
    writeFrame = historyLength;
    readFrame = historyLength;
    time = historyLength;
    firstBlock = true;
}

void CResampleBase::resetForRates (float offset, float inputRate, float outputRate)
{
    reset();

    // The history is all zeros, so it can grow without moving historyStart.
    const int growth = requiredHistory (outputRate / inputRate) - historyLength;
    if (growth > 0)
    {
        historyLength += growth;
        writeFrame += growth;
        readFrame += growth;
        time += growth;
    }
    // The starting clock is moved by offset frames, which may be fractional.
    time += offset;
}

void CResampleBase::setInput (const void* source, int channels, int numFrames)
{
    numFrames = std::max (numFrames, 0);
    numChannels = channels;
    copyBytes (historyStart, source,
               static_cast<std::size_t> (numFrames) * static_cast<std::size_t> (numChannels) * sampleBytes());
    writeFrame = numFrames;
}

int CResampleBase::setGain (float newGain)
{
    // Written so that NaN is refused too.
    if (! (newGain > 0.0f))
        return resampleInvalidArgument;
    gain = newGain;
    return resampleOk;
}

//==============================================================================
float CResampleBase::sinc (float x, float cutoffFactor)
{
    // sin (pi x cutoffFactor) / (pi x) is the ideal low-pass response with its edge at
    // cutoffFactor of the Nyquist frequency, and its area is 1 for any cutoffFactor.
    const float xPi = x * pi;
    return std::sin (xPi * cutoffFactor) / xPi;
}

float CResampleBase::kaiserWindow (float t, float beta)
{
    // Divided by I0 (beta), the window is 1 at t = 0 and 1 / I0 (beta) at t = -1 and t = 1.
    return besselI0 (std::sqrt (1.0f - t * t) * beta) * (1.0f / besselI0 (beta));
}

float CResampleBase::besselI0 (float x)
{
    // Power series of I0: the k-th term is ((x/2)^k / k!)^2, made from the one before by
    // multiplying by (x / 2k)^2. The loop stops once a term falls below 1e-21 of the sum; for x =
    // 0 the first term is 0, so the result is 1.
    const float half = x * 0.5f;
    float sum = 1.0f;
    float term = 1.0f;
    for (int k = 1;; ++k)
    {
        const float ratio = half / static_cast<float> (k);
        term *= ratio * ratio;
        sum += term;
        if (static_cast<double> (term) < static_cast<double> (sum) * 1e-21)
            return sum;
    }
}

//==============================================================================
void CResampleBase::setHistoryBuffer (void* buffer) noexcept
{
    historyBuffer = buffer;
    // historyStart, frame 0, sits after marginSamples samples, which leaves the margin in front
    // for growHistory to move into.
    historyStart = static_cast<unsigned char*> (buffer) + static_cast<std::size_t> (marginSamples) * sampleBytes();
}

unsigned char* CResampleBase::frameAddress (int frame) const noexcept
{
    // Frames may be negative, as moveFrames uses them. Frame 3 of 2 float channels lies 3 x 2 x 4
    // = 24 bytes after historyStart.
    const auto offset = static_cast<std::ptrdiff_t> (frame) * numChannels * static_cast<std::ptrdiff_t> (sampleBytes());
    return historyStart + offset;
}

int CResampleBase::requiredHistory (float rateFactor) const noexcept
{
    // Downsampling widens the reach by 1 / rateFactor, and the result never falls below the
    // current historyLength, so history only grows. With halfWidth 17 at rateFactor 0.25 the reach
    // is 4 x 17 + 1 = 69.
    const float reach = std::max (1.0f, 1.0f / rateFactor) * static_cast<float> (halfWidth) + 1.0f;
    return static_cast<int> (std::max (static_cast<float> (historyLength), reach));
}

std::size_t CResampleBase::historyBufferSamples() const noexcept
{
    return static_cast<std::size_t> (marginSamples) + static_cast<std::size_t> (workSamples);
}

std::size_t CResampleBase::sampleBytes() const noexcept
{
    return sixteenBitSamples ? sizeof (std::int16_t) : sizeof (float);
}

// Output positions are rounded to 1/100 of a frame, so the count depends on
// the available frames and the rate factor only, never on the clock's phase.
int CResampleBase::countOutputFrames (int availableFrames, float rateFactor) noexcept
{
    if (rateFactor >= 1.0f)
    {
        // The product is rounded to hundredths, then the ceiling is taken. 10 frames at rateFactor
        // 1.234 give 1234, hence 13 frames; at 1.5 they give exactly 15.
        const long limit = std::lrint (static_cast<float> (availableFrames) * rateFactor * 100.0f);
        return limit <= 0 ? 0 : static_cast<int> ((limit + 99) / 100);
    }

    // The smallest k whose rounded position k / rateFactor reaches the end.
    const float step = 1.0f / rateFactor;
    const long target = 100L * availableFrames;
    const auto reaches = [step, target] (long k)
    { return std::lrint (static_cast<float> (k) * step * 100.0f) >= target; };

    // The search starts two below the estimate, steps down while the previous k still reaches the
    // end, then steps up to the first k that does. For 10 frames at rateFactor 0.5 the step is 2,
    // the target 1000 and the start 3; 3 and 4 reach only 600 and 800 and 5 reaches 1000, so the
    // result is 5 frames.
    long k = std::max (0L, static_cast<long> (std::floor (static_cast<double> (availableFrames) * rateFactor)) - 2);
    while (k > 0 && reaches (k - 1))
        --k;
    while (! reaches (k))
        ++k;
    return static_cast<int> (k);
}

void CResampleBase::growHistory (int requiredLength) noexcept
{
    const int growth = requiredLength - historyLength;
    if (growth <= 0)
        return;

    // Moving historyStart back into the margin keeps every sample at its
    // place relative to the clock.
    historyLength += growth;
    writeFrame += growth;
    readFrame += growth;
    time += growth;
    // marginShift counts, in samples, how far historyStart has moved into the margin since reset.
    marginShift += growth * numChannels;
    historyStart -= static_cast<std::size_t> (growth) * static_cast<std::size_t> (numChannels) * sampleBytes();
}

void CResampleBase::moveFrames (int firstFrame, int endFrame, int destinationFrame) noexcept
{
    // An empty range or a zero shift leaves nothing to move; otherwise the copy allows overlap.
    if (endFrame <= firstFrame || firstFrame == destinationFrame)
        return;
    copyBytes (frameAddress (destinationFrame), frameAddress (firstFrame),
               static_cast<std::size_t> (endFrame - firstFrame) * static_cast<std::size_t> (numChannels) * sampleBytes());
}

void CResampleBase::growOutputBuffer (std::size_t samplesNeeded)
{
    // outputCapacity counts samples, not bytes, and only grows; a request beyond INT_MAX samples
    // cannot be stored in it, so it fails the way an allocation would.
    if (samplesNeeded <= static_cast<std::size_t> (outputCapacity))
        return;
    if (samplesNeeded > static_cast<std::size_t> (INT_MAX))
        throw std::bad_alloc();
    outputBuffer = trvfReallocateBytes (outputBuffer, samplesNeeded * sampleBytes(), outputFifoAlignment);
    outputCapacity = static_cast<int> (samplesNeeded);
}
