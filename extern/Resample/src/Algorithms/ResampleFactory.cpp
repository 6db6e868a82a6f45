/*
 * Builds and destroys engines. The requested sizes are checked against an estimate of the engine's
 * history buffer, then an engine of the chosen kind is constructed and initialised. Only a fully
 * initialised engine is handed to the caller.
 */
#include "Algorithms/ResampleFactory.h"

#include "Algorithms/CResampleFloat.h"
#include "Algorithms/CResampleInt.h"
#include "vectorops/OperationTable.h"

#include <climits>
#include <cstdint>
#include <memory>

namespace
{
constexpr int minInterpolatorLength = 1;
constexpr int maxInterpolatorLength = 120;

// The engine counts samples and frames in ints: its whole history buffer
// (margin, look-ahead and block, twice the margin in all) must fit.
bool fitsEngine (int interpolatorLength, int blockSize, int numChannels)
{
    if (interpolatorLength < minInterpolatorLength || interpolatorLength > maxInterpolatorLength
        || blockSize < 0 || numChannels < 1)
        return false;

    // Example: interpolator length 16, block 512 and 2 channels give a margin of 17001 and work of
    // 546 frames, so (2 x 17001 + 546) x 2 = 69096 samples.
    const std::int64_t marginFrames = (interpolatorLength + 1) * std::int64_t { 1000 } + 1;
    const std::int64_t workFrames = 2 * interpolatorLength + 2 + std::int64_t { blockSize };
    return (2 * marginFrames + workFrames) * numChannels <= INT_MAX;
}
} // namespace

int createResampleInstance (CResampleBase** engine, int kind, int interpolatorLength, int blockSize, int numChannels)
{
    // Prepares the operation table before any engine exists, since engines and their buffers are
    // allocated from it.
    trvfInit (trvfLevelBest);
    *engine = nullptr;

    if ((kind != resampleKindFloat && kind != resampleKindInt) || ! fitsEngine (interpolatorLength, blockSize, numChannels))
        return resampleInvalidArgument;

    // Owns the engine until init succeeds; on a failing init, or an exception from new or init, it
    // destroys the engine.
    std::unique_ptr<CResampleBase> built;
    if (kind == resampleKindFloat)
        built.reset (new CResampleFloat (interpolatorLength, blockSize, numChannels));
    else
        built.reset (new CResampleInt (interpolatorLength, blockSize, numChannels));

    const int status = built->init();
    if (status == resampleOk)
        *engine = built.release();
    return status;
}

int createResampler (CResampleBase** engine, int interpolatorLength, int blockSize, int numChannels, int kind)
{
    // Checked here too, so a refused length leaves *engine untouched, whereas the instance
    // function nulls it first.
    if (interpolatorLength < minInterpolatorLength || interpolatorLength > maxInterpolatorLength)
        return resampleInvalidArgument;
    return createResampleInstance (engine, kind, interpolatorLength, blockSize, numChannels);
}

int destroyResampler (CResampleBase** engine)
{
    // Deleting a null engine does nothing, so an already destroyed slot may be passed again.
    delete *engine;
    *engine = nullptr;
    return resampleOk;
}
