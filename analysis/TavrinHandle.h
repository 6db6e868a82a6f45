#pragma once

#include "analysis/BeatInfo.h"
#include "analysis/TavrinStatus.h"

#include <functional>
#include <memory>
#include <vector>

namespace tarvo
{
class TavrinAnalyser;
}

//==============================================================================
// The analysis handle interface: the one entry to the beat and metre analysis.
//
// For one stream: tavrinCreate, tavrinProcess any number of times, tavrinFinish,
// tavrinAnalyse, then tavrinGetBeats and tavrinGetTempo as often as wanted. A
// finish that is not final gives provisional results and the stream may go on;
// tavrinReset starts a new stream on the same settings. No exception leaves
// these functions: every failure is a TavrinStatus, a null handle pointer or a
// null result pointer included (invalidArgument). One thread at a time per
// handle; separate handles are independent.

/** Owns at most one analyser; empty when default-constructed. Not copyable. */
struct TavrinHandle
{
    TavrinHandle();
    ~TavrinHandle();
    TavrinHandle (TavrinHandle&&) noexcept;
    TavrinHandle& operator= (TavrinHandle&&) noexcept;

    std::unique_ptr<tarvo::TavrinAnalyser> analyser;
};

/** The bar lengths used when tavrinCreate is given none: {3, 4}. */
extern const std::vector<int> defaultBeatsPerBar;

/** The longest stream the analysis takes: 3 hours. The analysis keeps every frame of the
    stream until it finishes, about 0.8 GB per hour of audio (2.5 GB at this
    limit); a caller that knows the length beforehand can refuse a longer stream before
    anything is allocated. */
constexpr double tavrinLongestStreamSeconds = 3.0 * 60.0 * 60.0;

/** Opens the handle for a stream of sampleRate Hz (11025 to 1,000,000) and
    numChannels channels, fed in blocks of at most maxBlockSize samples, looking
    for tempi from minBpm to maxBpm (within 50 to 250) and bars of the given
    lengths (1 to 10; empty: defaultBeatsPerBar). A handle that held an analyser
    gets a new one once the arguments have passed their checks. A null handle, and
    a rate that is not a number, is infinite or lies outside that range, give
    invalidArgument. */
TavrinStatus tavrinCreate (TavrinHandle* handle, float sampleRate, int numChannels, int maxBlockSize,
                           float minBpm, float maxBpm, std::vector<int> beatsPerBar);

/** Feeds numSamples samples of each of the stream's channels. A block that would take
    the stream past tavrinLongestStreamSeconds is refused with invalidArgument. */
TavrinStatus tavrinProcess (TavrinHandle* handle, const float* const* channels, int numSamples);

/** Asked on the calling thread between the steps of a long finish or analyse
    (every frame of the network's recurrences and of the decoder's search); once
    it returns true, the call ends at once with TavrinStatus::stopped. */
using TavrinStopCheck = std::function<bool()>;

/** Runs the network over everything fed so far. A final finish closes the stream.
    A stopped finish keeps the network output of the last finish that ended (a
    final one still closes the stream). */
TavrinStatus tavrinFinish (TavrinHandle* handle, bool isFinal, const TavrinStopCheck& shouldStop = {});

/** Decodes the network output of the last finish into beats and bars. After a
    stopped analyse there are no results until the next analyse. */
TavrinStatus tavrinAnalyse (TavrinHandle* handle, const TavrinStopCheck& shouldStop = {});

/** Replaces the contents of beats with the beats of the last analyse. */
TavrinStatus tavrinGetBeats (TavrinHandle* handle, std::vector<BeatInfo>* beats);

/** Writes the mean tempo between the first and the last beat, in beats per minute. */
TavrinStatus tavrinGetTempo (TavrinHandle* handle, float* bpm);

/** Starts a new stream on the same settings; the last network output stays. */
TavrinStatus tavrinReset (TavrinHandle* handle);

/** The library's version text. */
const char* tavrinGetVersion();

/** Releases the analyser; the handle is empty afterwards. */
void tavrinDestroy (TavrinHandle* handle);
