// The processor levels' division, square root, exponential and logarithm with
// floor: each adapter reorders the arguments for its level's primitive (the
// logarithm first takes the level's threshold below), so it gives the bits of
// that primitive's model.

#include "vectorops/GenericOperations.h"
#include "vectorops/ProcessorAdapters.h"

#include "primitives/kit/Arrays.h"
#include "primitives/kit/Variants.h"
#include "primitives/reference/DivSqrt.h"
#include "primitives/reference/ExpLog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
/** One level's adapters; the name carries the variant suffix of the primitives they call. */
struct EstimateAdapters
{
    TrvfBinaryFn div;
    TrvfUnaryFn sqrt;
    TrvfUnaryFn exp;
    TrvfLogFloorFn logFloor;
    reference::DivisionGroups divisionGroups;
    int sqrtAlignBytes, sqrtGroupSize;
};

class EstimateSlots : public kit::VariantTest<EstimateAdapters>
{
protected:
    /** Runs check (n, arrays) over lengths 1 to 40 and 300 (two logarithm chunks) at a few offsets. */
    template <class Check>
    void sweep (int arrays, Check&& check)
    {
        kit::Sweep sweep;
        sweep.arrays = arrays;
        sweep.counts = kit::lengths (1, 40);
        sweep.counts.push_back (300);
        sweep.offsets = 8;
        kit::sweepLengthsAndOffsets (sweep, [&] (std::int64_t count, kit::CaseArrays& cases) { check (static_cast<int> (count), cases); });
    }
};

std::uintptr_t addressOf (const void* p)
{
    return reinterpret_cast<std::uintptr_t> (p);
}

/** Ordinary positive and negative values with a zero every 17th. */
float valueAt (int i)
{
    if (i % 17 == 9)
        return 0.0f;
    return (i % 3 == 0 ? -1.0f : 1.0f) * (0.3f + 0.61f * static_cast<float> ((i * 7) % 23));
}

/** Array k of a case, holding valueAt (i + shift), transformed. */
struct Filled
{
    float* array;
    std::vector<float> values;
};

template <class Transform>
Filled fill (kit::CaseArrays& cases, int k, int n, int shift, Transform transform)
{
    Filled filled { cases.floats (k, static_cast<std::size_t> (n)), std::vector<float> (static_cast<std::size_t> (n)) };
    for (int i = 0; i < n; ++i)
        kit::set (filled.array, i, filled.values[static_cast<std::size_t> (i)] = transform (valueAt (i + shift)));
    return filled;
}

Filled fill (kit::CaseArrays& cases, int k, int n, int shift)
{
    return fill (cases, k, n, shift, [] (float x) { return x; });
}

void expectBits (const float* actual, const std::vector<float>& expected, const kit::CaseArrays& cases)
{
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ (kit::bitsOf (kit::get (actual, static_cast<std::ptrdiff_t> (i))), kit::bitsOf (expected[i]))
            << "element " << i << ", " << cases.describe();
}
} // namespace

TEST_P (EstimateSlots, DivisionDividesTheDestinationByTheSource)
{
    sweep (2, [&] (int n, kit::CaseArrays& cases) {
        const Filled src = fill (cases, 0, n, 0);
        const Filled dst = fill (cases, 1, n, 5);
        entry().div (dst.array, src.array, n);
        const auto expected = reference::division (entry().divisionGroups, src.values, dst.values, addressOf (src.array),
                                                   addressOf (dst.array), addressOf (dst.array));
        expectBits (dst.array, expected.values, cases);
    });
}

TEST_P (EstimateSlots, SquareRootExponentialAndLogarithmWorkInPlace)
{
    sweep (1, [&] (int n, kit::CaseArrays& cases) {
        const Filled roots = fill (cases, 0, n, 0, [] (float x) { return std::fabs (x); });
        entry().sqrt (roots.array, n);
        expectBits (roots.array, reference::squareRoot (roots.values, addressOf (roots.array), entry().sqrtAlignBytes, entry().sqrtGroupSize), cases);

        const Filled powers = fill (cases, 0, n, 3);
        entry().exp (powers.array, n);
        std::vector<float> expected;
        for (const float x : powers.values)
            expected.push_back (reference::exponential (x));
        expectBits (powers.array, expected, cases);

        // Values below the floor (zeros and negatives among them) become the replacement first.
        const Filled logs = fill (cases, 0, n, 7);
        entry().logFloor (logs.array, 0.5f, 1e-10f, n);
        std::vector<float> floored;
        for (const float x : logs.values)
            floored.push_back (x < 0.5f ? 1e-10f : x);
        expectBits (logs.array, reference::ln (floored, addressOf (logs.array)).values, cases);
    });
}

KIT_INSTANTIATE_VARIANTS (EstimateSlots,
                          { { "trvfEstimatesAvx", { &trvfDivAvx, &trvfSqrtAvx, &trvfExpAvx, &trvfLogFloorAvx, reference::DivisionGroups::Avx, 32, 32 } },
                            { "trvfEstimatesSse42", { &trvfDivSse4, &trvfSqrtSse4, &trvfExpSse4, &trvfLogFloorSse4, reference::DivisionGroups::Sse, 16, 16 } },
                            { "trvfEstimatesSse3", { &trvfDivSse3, &trvfSqrtSse3, &trvfExpSse3, &trvfLogFloorSse3, reference::DivisionGroups::Sse, 16, 16 } } });
