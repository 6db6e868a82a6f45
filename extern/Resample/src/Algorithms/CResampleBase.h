#pragma once

#include <cstddef>

/** Statuses of the resampling engine's factory functions and setters. */
constexpr int resampleOk = 0;
constexpr int resampleInvalidArgument = 5000003;
constexpr int resampleAllocationFailed = 1000001;

//==============================================================================
/** A streaming sample-rate converter by band-limited interpolation.

    Each output frame is the sum of the input frames around its position,
    weighted by a Kaiser-windowed sinc read from a table of 256 points per input
    sample with linear interpolation between entries. The read position is a
    double-precision clock in input frames; for the table lookup it is turned
    into fixed point with 15 fractional bits. For downsampling the filter is
    stretched by the rate ratio so that it band-limits as well.

    The engine keeps its own history, so a stream may be fed in blocks of any
    size. Output frame j is the input interpolated at position j * out / in
    (position 0 being the first input frame): there is no delay, but the last
    history frames of the input are held back as look-ahead until more input
    arrives.

    The two kinds differ in their sample type: CResampleFloat works on float,
    CResampleInt on 16-bit integers in fixed point. Every sample pointer below
    points at samples of the engine's kind. Frames are interleaved: a frame is
    one sample of every channel.

    Create engines with createResampler (ResampleFactory.h); the Resampler
    block wraps one float engine per channel and is what most code should use.
*/
class CResampleBase
{
public:
    /** Sets up the state for an interpolator of interpolatorLength input
        samples per wing, blocks of up to blockSize frames and up to numChannels
        channels; init allocates the buffers. */
    CResampleBase (int interpolatorLength, int blockSize, int numChannels, bool sixteenBitSamples);
    virtual ~CResampleBase() = default;

    CResampleBase (const CResampleBase&) = delete;
    CResampleBase& operator= (const CResampleBase&) = delete;

    /** Engines live in the operation table's aligned memory. */
    static void* operator new (std::size_t bytes);
    static void operator delete (void* pointer) noexcept;

    /** Consumes numFrames frames of numChannels interleaved channels from
        source and writes the frames it can produce to destination; returns
        their count, which getNumOutputFrames tells beforehand.

        numFrames must not exceed the construction's block size and numChannels
        not its channel count. The first call after construction or a reset
        holds back the history length as look-ahead; while a stream has not yet
        delivered that many frames, calls only queue their input. */
    virtual int process (const void* source, void* destination, float inputRate, float outputRate,
                         int numChannels, int numFrames);

    /** Forgets the stream: zero history, no pending input, next call is a first block. */
    virtual void reset();

    /** Copies numFrames interleaved frames to frame 0 of the history and makes
        them the end of the written input. */
    virtual void setInput (const void* source, int numChannels, int numFrames);

    /** The number of frames process would produce now for numInputFrames input frames. */
    virtual int getNumOutputFrames (int numInputFrames, float inputRate, float outputRate) const;

    /** Allocates the history, the filter tables and the output FIFO and builds
        the filter; returns resampleOk or resampleAllocationFailed. */
    virtual int init() = 0;

    /** Releases every buffer that init allocated. */
    virtual void exit() = 0;

    /** Fills the filter table of tableLength entries and its differences. */
    virtual void buildFilter (int tableLength) = 0;

    /** As process, but hands exactly numOutputFrames frames to destination when
        enough are available and keeps the surplus for the next call; returns
        the number of frames written. */
    int processToFixedOutput (const void* source, void* destination, float inputRate, float outputRate,
                              int numChannels, int numFrames, int numOutputFrames);

    /** The number of input frames needed now for numOutputFrames output frames. */
    int getNumInputFrames (int numOutputFrames, float inputRate, float outputRate) const;

    /** reset, then sizes the history for the rate pair and moves the read clock
        by offset input frames. */
    void resetForRates (float offset, float inputRate, float outputRate);

    /** Sets the output factor; values not above 0 (and NaN) return resampleInvalidArgument. */
    int setGain (float newGain);

    /** sin (x pi cutoff) / (x pi), in single precision. */
    static float sinc (float x, float cutoff);

    /** The Kaiser window at t in [-1, 1]: I0 (beta sqrt (1 - t^2)) / I0 (beta). */
    static float kaiserWindow (float t, float beta);

    /** The zeroth-order modified Bessel function of the first kind, by its power series. */
    static float besselI0 (float x);

protected:
    /** Interpolates numOutputFrames frames of one channel, starting with the
        read clock at startTime and writing every numChannels-th sample of
        destination from the channel's slot on; returns the clock after the
        last frame. */
    virtual double resampleChannel (int channel, int numOutputFrames, float rateFactor, float channelGain,
                                    double startTime, void* destination) const = 0;

    /** Points historyStart at frame 0 of a freshly zeroed buffer. */
    void setHistoryBuffer (void* buffer) noexcept;

    /** Address of a frame of the history (frames may be negative). */
    unsigned char* frameAddress (int frame) const noexcept;

    /** The history a rate factor needs: the filter's reach plus the look-ahead. */
    int requiredHistory (float rateFactor) const noexcept;

    /** Samples of the history buffer as allocated. */
    std::size_t historyBufferSamples() const noexcept;

    /** Bytes per sample: 2 for 16-bit samples, else 4. */
    std::size_t sampleBytes() const noexcept;

    static constexpr int oversampling = 256; ///< table entries per input sample

    int tableLength;               ///< entries of the filter table, interpolator length x oversampling
    int pendingFrames = 0;         ///< input frames received but not consumed; -1 after a creep
    int halfWidth;                 ///< interpolator length + 1
    int historyLength;             ///< frames kept around the read position; only grows until reset
    int writeFrame;                ///< where the next input goes (after pendingFrames)
    int readFrame;                 ///< read position at the start of a call
    double time;                   ///< read clock in input frames
    int lastOutputFrames = 0;      ///< frames produced by the last process call
    int phaseStep = 0;             ///< table step per input frame, in 1/128 entries
    int marginShift = 0;           ///< samples by which historyStart moved back into the margin
    int numChannels;               ///< interleaving stride of the current call
    int marginSamples;             ///< samples reserved in front of the history
    int workSamples;               ///< samples from historyStart on
    bool firstBlock = true;        ///< no process call since construction or reset
    float cutoff;                  ///< pass-band edge as a fraction of the lower Nyquist frequency
    float kaiserBeta = 9.0f;       ///< Kaiser window parameter
    float gain = 0.99f;            ///< output factor
    bool sixteenBitSamples;        ///< the sample type of the history and the output FIFO
    int bufferedFrames = 0;        ///< frames waiting in outputBuffer
    int outputCapacity = 512;      ///< samples outputBuffer holds
    void* outputBuffer = nullptr;  ///< FIFO of processToFixedOutput
    void* historyBuffer = nullptr; ///< the history as allocated, margin first
    unsigned char* historyStart = nullptr; ///< frame 0 of the history

private:
    static int countOutputFrames (int availableFrames, float rateFactor) noexcept;
    void growHistory (int requiredLength) noexcept;
    void moveFrames (int firstFrame, int endFrame, int destinationFrame) noexcept;
    void growOutputBuffer (std::size_t samplesNeeded);
};
