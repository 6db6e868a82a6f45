/*
 * Sizes and builds the real-FFT set-up record for whichever variant is passed; the variant
 * supplies its order bounds, table builders, zeroing routine and square-root estimate. A caller
 * first asks primRealFftGetSizeOf for the spec, init and work byte counts and allocates them. It
 * then hands that memory to primRealFftInitOf, which clears the header at the 32-byte-aligned
 * start of the spec memory and stores order, hint, variant and scale. Init then chains the table
 * builders behind the header, each one starting where the previous one returned, and orders above
 * 10 first compute their sine table into the init memory.
 */
#include "primitives/src/RealFftSetup.h"

#include "primitives/src/RealFftTables.h"

namespace
{
constexpr std::int32_t headerBytes = static_cast<std::int32_t> (sizeof (PrimRealFftSpec));
/** Orders up to this one read the static sine table and need no init memory. */
constexpr std::int32_t lastStaticSineOrder = 10;
// Orders up to this one build no tables, so their spec is the header plus 32 bytes of alignment
// slack, and they need neither init nor work memory.
constexpr std::int32_t lastDirectOrder = 4;

bool knownFlag (PrimFftFlag flag)
{
    return flag == primFftScaleForward || flag == primFftScaleInverse || flag == primFftScaleBoth
           || flag == primFftNoScale;
}

/** Bytes of one recombination table. */
std::int64_t recombinationBytes (const PrimRealFftVariantSetup& variant, std::int32_t order)
{
    const std::int64_t n = std::int64_t { 1 } << order;
    // The direct form holds N/4 pairs of floats, 2N bytes, so order 12 takes 8192. The two-level
    // form holds 1024 fine pairs plus N/4096 coarse pairs, so order 20 with a two-level order of
    // 19 takes 8192 + 2048.
    if (order >= variant.twoLevelOrder)
        return 8 * primRealFftFineBins + n / 512;
    return 2 * n;
}
} // namespace

// With an exact estimate y = 1/sqrt(N), N y y is 1, the product is -2y and the result is y again,
// so the step only corrects the estimate's error.
float primRealFftRootScale (float estimate, float n)
{
    const float y = estimate;
    const float ny = n * y;
    const float nyy = ny * y;
    const float step = y * (nyy - 3.0f);
    return step * -0.5f;
}

PrimStatus primRealFftGetSizeOf (const PrimRealFftVariantSetup& variant, std::int32_t order, PrimFftFlag flag,
                                 std::int32_t, std::int32_t* specBytes, std::int32_t* initBytes,
                                 std::int32_t* workBytes)
{
    if (order < 0 || order > 30)
        return primErrBadFftOrder;
    if (specBytes == nullptr || initBytes == nullptr || workBytes == nullptr)
        return primErrNullPointer;
    if (! knownFlag (flag))
        return primErrBadFftFlag;
    // Orders inside 0 .. 30 but above primRealFftMaxOrder are refused here, after the pointer and
    // flag checks.
    if (order > primRealFftMaxOrder)
        return primErrBadFftOrder;

    const std::int64_t n = std::int64_t { 1 } << order;
    std::int64_t spec = headerBytes + 32;
    std::int64_t init = 0;
    std::int64_t work = 0;

    if (order > lastDirectOrder)
    {
        // Two recombination tables, plus the header and the slack of a record
        // rounded up to 32 bytes with its tables each starting on a boundary.
        spec = 2 * recombinationBytes (variant, order) + 192;
        if (order > variant.lastMidOrder)
        {
            std::int64_t tables = 0, need = 0;
            variant.largeOrderSizes (order - 1, &tables, &need);
            spec += tables;
            work = need + 32;
        }
        else if (order > variant.lastHalfSizeOrder)
        {
            // There are M = N/2 complex points. The twiddle table takes 8 M bytes and the
            // bit-reversal table M/4 + 1 ints (M + 4 bytes), and each gets 32 bytes of slack.
            const std::int64_t points = n / 2;
            spec += (8 * points + 32) + (points + 32); // twiddle and bit-reversal tables
            work = 8 * points + 32;
        }
        // The computed sine table holds N/4 + 1 floats (N + 4 bytes), plus slack for rounding
        // initMem up to 32, so order 11 asks for 2112 bytes.
        if (order > lastStaticSineOrder)
            init = n + 64;
    }

    *specBytes = static_cast<std::int32_t> (spec);
    *initBytes = static_cast<std::int32_t> (init);
    *workBytes = static_cast<std::int32_t> (work);
    return primOk;
}

PrimStatus primRealFftInitOf (const PrimRealFftVariantSetup& variant, PrimRealFftSpec** spec, std::int32_t order,
                              PrimFftFlag flag, std::int32_t hint, std::uint8_t* specMem, std::uint8_t* initMem)
{
    if (spec == nullptr)
        return primErrNullPointer;
    if (order < 0 || order > primRealFftMaxOrder)
        return primErrBadFftOrder;
    if (specMem == nullptr)
        return primErrNullPointer;

    // Cleared first, so that id reads 0 (the transforms refuse the memory) until
    // the very last store, whatever an earlier record left there.
    auto* record = reinterpret_cast<PrimRealFftSpec*> (primRoundUp32 (specMem));
    variant.zeroBytes (reinterpret_cast<std::uint8_t*> (record), headerBytes);
    record->order = order;
    record->hint = hint;
    record->variant = variant.variant;

    const auto n = static_cast<float> (std::int64_t { 1 } << order);
    switch (flag)
    {
        case primFftNoScale:
            break;
        case primFftScaleBoth:
            record->forwardScaled = 1;
            record->inverseScaled = 1;
            record->scale = primRealFftRootScale (variant.rsqrtEstimate (n), n);
            break;
        case primFftScaleForward:
            record->forwardScaled = 1;
            record->scale = 1.0f / n;
            break;
        case primFftScaleInverse:
            record->inverseScaled = 1;
            record->scale = 1.0f / n;
            break;
        default:
            return primErrBadFftFlag;
    }

    if (order > lastDirectOrder)
    {
        const float* sine = primRealFftStaticTwiddles;
        std::int32_t sineOrder = lastStaticSineOrder;
        if (order > lastStaticSineOrder)
        {
            if (initMem == nullptr)
                return primErrNullPointer;
            auto* computed = reinterpret_cast<float*> (primRoundUp32 (initMem));
            primRealFftComputeTwiddles (order, computed);
            sine = computed;
            sineOrder = order;
        }

        auto* tables = reinterpret_cast<std::uint8_t*> (record) + headerBytes;
        float* forwardTable = reinterpret_cast<float*> (primRoundUp32 (tables));
        if (order > variant.lastMidOrder)
        {
            forwardTable = reinterpret_cast<float*> (variant.largeOrderTables (record, order - 1, sine, sineOrder, tables));
        }
        else if (order > variant.lastHalfSizeOrder)
        {
            const std::int32_t m = order - 1;
            auto* bitReversal = reinterpret_cast<std::int32_t*> (tables);
            auto* twiddles = reinterpret_cast<float*> (primRealFftBitReversalTable (m, bitReversal));
            forwardTable = variant.midOrderTwiddles (m, sine, sineOrder, twiddles);
            record->bitReversal = bitReversal;
            record->twiddles = twiddles;
            record->workBytes = static_cast<std::int32_t> (4 * (std::int64_t { 1 } << order));
        }

        float* inverseTable = variant.forwardRecombination (order, sine, sineOrder, forwardTable);
        variant.inverseRecombination (order, sine, sineOrder, inverseTable);
        record->recombineForward = forwardTable;
        record->recombineInverse = inverseTable;
    }

    // Only now does the record pass the transforms' id check; any earlier return leaves id at 0
    // and *spec unset.
    record->id = primRealFftSpecId;
    *spec = record;
    return primOk;
}
