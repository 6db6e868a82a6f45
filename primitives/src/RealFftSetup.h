#pragma once

#include "primitives/RealFft.h"

#include <cstdint>

//==============================================================================
// The size query and set-up of the real FFT, written once for the three
// variants: a variant passes what sets it apart.

using PrimRealFftTableBuilder = float* (*) (std::int32_t order, const float* t, std::int32_t T, float* out);

struct PrimRealFftVariantSetup
{
    PrimRealFftVariant variant;
    /** Orders 5 .. lastHalfSizeOrder run a fixed half-size kernel; the mid band follows. */
    std::int32_t lastHalfSizeOrder;
    /** The last order set up with the mid band's tables; the large orders follow. */
    std::int32_t lastMidOrder;
    /** The recombination tables take the two-level form from this order. */
    std::int32_t twoLevelOrder;
    PrimRealFftTableBuilder forwardRecombination;
    PrimRealFftTableBuilder inverseRecombination;
    /** The mid-order twiddle table; called with the complex order m. */
    PrimRealFftTableBuilder midOrderTwiddles;
    /** The large orders: the sizes of complex order m (spec tables and work,
        without the header, recombination tables and slack) and their tables,
        built behind the header; returns where the recombination tables go. */
    void (*largeOrderSizes) (std::int32_t m, std::int64_t* specBytes, std::int64_t* workBytes);
    std::uint8_t* (*largeOrderTables) (PrimRealFftSpec* record, std::int32_t m, const float* t, std::int32_t T,
                                       std::uint8_t* area);
    /** The variant's byte-zeroing entry, which clears the header. */
    PrimStatus (*zeroBytes) (std::uint8_t* p, std::int32_t length);
    /** The variant's reciprocal-square-root estimate instruction on one value. */
    float (*rsqrtEstimate) (float value);
};

PrimStatus primRealFftGetSizeOf (const PrimRealFftVariantSetup& variant, std::int32_t order, PrimFftFlag flag,
                                 std::int32_t hint, std::int32_t* specBytes, std::int32_t* initBytes,
                                 std::int32_t* workBytes);

PrimStatus primRealFftInitOf (const PrimRealFftVariantSetup& variant, PrimRealFftSpec** spec, std::int32_t order,
                              PrimFftFlag flag, std::int32_t hint, std::uint8_t* specMem, std::uint8_t* initMem);

/** The scale of flag 4: one Newton step from the estimate y of 1/sqrt(N),
    (y ((N y) y - 3)) (-0.5), each operation rounded to float in this order. */
float primRealFftRootScale (float estimate, float n);
