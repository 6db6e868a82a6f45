/*
 * Tests each variant's mean and standard deviation entries against the reference model in
 * primitives/reference, then tests the complex sum kernels. The Statistics fixture takes its
 * function pointers and summation scheme from the variant table at the first
 * KIT_INSTANTIATE_VARIANTS, so every TEST_P runs once per variant. Results are compared as bit
 * patterns through kit::bitsOf, so a different order of additions fails even when only the low
 * bits change. The tests cover entry errors, lengths, offsets, page ends, block edges, special
 * values, an error bound and MXCSR control. The complex kernels are checked for keeping the two
 * parts in their own lanes and for writing empty sums when the count is below one.
 */
#include "primitives/Statistics.h"

#include "primitives/kit/Arrays.h"
#include "primitives/kit/Mxcsr.h"
#include "primitives/kit/Variants.h"
#include "primitives/reference/Statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
using reference::StatisticsScheme;
using StatisticEntry = PrimStatus (*) (const float*, int, float*, int);

/** One variant's two entries and whose sums it forms. */
struct StatisticsEntries
{
    // Called as (src, n, out, hint) and returns a status; hint 1 selects the fast mode.
    StatisticEntry mean;
    StatisticEntry stdDev;
    // Selects which reference summation order reproduces this variant's sums bit for bit; both Sse
    // variants share one scheme.
    StatisticsScheme scheme;
};

// Parameterised by StatisticsEntries; entry() is the current variant's row of the table.
class Statistics : public kit::VariantTest<StatisticsEntries>
{
protected:
    StatisticEntry mean() const { return entry().mean; }
    StatisticEntry stdDev() const { return entry().stdDev; }
    StatisticsScheme scheme() const { return entry().scheme; }

    // The output starts at -1, so an entry that returns primOk without writing shows up as -1. A
    // wrong status is a non-fatal EXPECT, so the test goes on with whatever was written.
    float meanOf (const float* src, int n, int hint)
    {
        float out = -1.0f;
        EXPECT_EQ (mean() (src, n, &out, hint), primOk);
        return out;
    }
    float stdDevOf (const float* src, int n, int hint)
    {
        float out = -1.0f;
        EXPECT_EQ (stdDev() (src, n, &out, hint), primOk);
        return out;
    }

    /** Both results for the hint against the model, bit for bit. */
    void expectModel (const float* src, int n, int hint, const std::string& where)
    {
        // The expected mean comes from the model's sum for this scheme and this hint, so the fast
        // and accurate modes each get their own exact expectation.
        const float expectedMean = reference::meanFromSum (reference::sum (scheme(), src, n, hint), n);
        EXPECT_EQ (kit::bitsOf (meanOf (src, n, hint)), kit::bitsOf (expectedMean)) << "mean, hint " << hint << ", " << where;
        // The deviation needs at least two elements; with n 1 the entry returns primErrBadLength,
        // as EntryChecksComeBeforeAnyWork shows.
        if (n < 2)
            return;
        const float expectedDeviation = reference::deviationFromSums (reference::deviationSums (scheme(), src, n, hint), n);
        EXPECT_EQ (kit::bitsOf (stdDevOf (src, n, hint)), kit::bitsOf (expectedDeviation))
            << "deviation, hint " << hint << ", " << where;
    }
};

// Only hint 1 is fast; the block-edge test checks that other hints such as 2 and -1 match hint 0.
constexpr int fast = 1;
constexpr int accurate = 0;

/** Values of mixed signs and magnitudes around an offset, so that the order of
    the additions shows in the low bits. */
float mixedValue (int i, float around = 0.0f)
{
    // (i * 7) % 13 cycles through 0 to 12, so scale runs from 1 to 445. For example, i 2 gives 14
    // % 13 = 1 and a scale of 38.
    const float scale = 1.0f + static_cast<float> ((i * 7) % 13) * 37.0f;
    return around + scale * std::sin (0.37f * static_cast<float> (i) + 0.1f);
}

void fill (float* src, int n, float around = 0.0f)
{
    for (int i = 0; i < n; ++i)
        kit::set (src, i, mixedValue (i, around));
}

/** Elements from p to the next multiple of bytes. */
int elementsBefore (const float* p, int bytes)
{
    // Rounds the address up to the boundary and counts whole floats. For example, an address
    // ending in 0x08 with bytes 32 gives (32 - 8) % 32 = 24 bytes, which is 6 floats. An aligned
    // address gives (32 - 0) % 32 = 0.
    const auto address = reinterpret_cast<std::uintptr_t> (p);
    return static_cast<int> ((bytes - address % static_cast<std::uintptr_t> (bytes)) % static_cast<std::uintptr_t> (bytes) / 4);
}
} // namespace

TEST_P (Statistics, EntryChecksComeBeforeAnyWork)
{
    const float values[3] = { 1.0f, 2.0f, 4.0f };
    struct Case
    {
        const float* src;
        int n;
        bool nullOut;
        PrimStatus expectedMean;
        PrimStatus expectedDeviation;
        const char* why;
    };
    // The first row pairs a null source with a zero count and still expects primErrNullPointer, so
    // the pointer checks must run before the count check.
    const Case cases[] = {
        { nullptr, 0, false, primErrNullPointer, primErrNullPointer, "pointers are tested before the count" },
        { values, 3, true, primErrNullPointer, primErrNullPointer, "null result pointer" },
        { values, 0, false, primErrBadLength, primErrBadLength, "empty array" },
        { values, -1, false, primErrBadLength, primErrBadLength, "negative count" },
        { values, 1, false, primOk, primErrBadLength, "the deviation needs two elements" },
    };
    for (const auto& c : cases)
        for (const int hint : { fast, accurate })
        {
            // -7 is a sentinel: any write on an error path changes it.
            float out = -7.0f;
            float* outPointer = c.nullOut ? nullptr : &out;
            EXPECT_EQ (mean() (c.src, c.n, outPointer, hint), c.expectedMean) << c.why;
            // A mean that succeeds (n 1) writes its result, so the untouched check applies only to
            // errors.
            if (c.expectedMean != primOk)
            {
                EXPECT_EQ (out, -7.0f) << "an error writes nothing: " << c.why;
            }
            // Reset because a successful mean may have overwritten the sentinel.
            out = -7.0f;
            EXPECT_EQ (stdDev() (c.src, c.n, outPointer, hint), c.expectedDeviation) << c.why;
            // Unconditional because no row expects the deviation to succeed.
            EXPECT_EQ (out, -7.0f) << "an error writes nothing: " << c.why;
        }
}

TEST_P (Statistics, MatchesTheModelAtEveryLengthAndOffset)
{
    kit::Sweep sweep;
    // These counts are added to the sweep's own counts: 95 to 97 straddle a multiple of 32, and
    // 257 and 1031 leave odd tails.
    for (const int n : { 95, 96, 97, 257, 1031 })
        sweep.counts.push_back (n);
    const auto body = [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        float* src = arrays.floats (0, static_cast<std::size_t> (n));
        // Lengths divisible by 3 (96 here) are centred on 1000, so that rounding against a large
        // offset shows in the sums.
        fill (src, n, n % 3 == 0 ? 1000.0f : 0.0f);
        for (const int hint : { fast, accurate })
            expectModel (src, n, hint, arrays.describe());
    };
    kit::sweepLengthsAndOffsets (sweep, body);
    kit::sweepPageEnds (kit::lengths (1, 40), body);
}

TEST_P (Statistics, MatchesTheModelAtTheBlockEdges)
{
    // Avx: blocks of 8192 from the 32-byte boundary; Sse: the mean's blocks of
    // 32768 and the deviation's of 1024, counted after the 16-byte peel. Every
    // hint but 1 is the accurate mode.
    std::vector<float> storage (40000 + 16);
    // The first 32-byte-aligned float in storage. The 16 spare floats cover up to 7 floats of
    // shift plus 28 bytes of offset before the 40000 filled elements.
    float* boundary = storage.data() + elementsBefore (storage.data(), 32);
    // Offset 2 puts src off a float boundary altogether.
    for (const int offsetBytes : { 0, 4, 12, 16, 28, 2 })
    {
        auto* src = reinterpret_cast<float*> (reinterpret_cast<unsigned char*> (boundary) + offsetBytes);
        const int toAvxBoundary = elementsBefore (src, 32);
        const int toSseBoundary = elementsBefore (src, 16);
        fill (src, 40000, 3.0f);
        // The counts make the array end at, just before or just after a block edge measured from
        // the aligned boundary. For example, at offset 4, toAvxBoundary is 7, so n 8199 ends
        // exactly after one 8192 block.
        for (const int n : { 8192, 8193, toAvxBoundary + 8192, toAvxBoundary + 8193, toAvxBoundary + 8191,
                             toSseBoundary + 32768, toSseBoundary + 32769, toSseBoundary + 1024, toSseBoundary + 1025,
                             toSseBoundary + 2048 })
        {
            const std::string where = "n " + std::to_string (n) + ", offset " + std::to_string (offsetBytes);
            expectModel (src, n, fast, where);
            expectModel (src, n, accurate, where);
            // These hints are checked against hint 0 rather than the model, because every hint but
            // 1 is the accurate mode.
            for (const int hint : { 2, -1 })
            {
                EXPECT_EQ (kit::bitsOf (meanOf (src, n, hint)), kit::bitsOf (meanOf (src, n, accurate))) << "hint " << hint << ", " << where;
                EXPECT_EQ (kit::bitsOf (stdDevOf (src, n, hint)), kit::bitsOf (stdDevOf (src, n, accurate))) << "hint " << hint << ", " << where;
            }
        }
    }
}

TEST_P (Statistics, OneAndTwoElementsAtEveryAlignment)
{
    // The fast mode's single-precision squares of 10000 and 10001 cancel to 0
    // unless the sums are of the distances from the first element.
    const std::pair<float, float> pairs[] = { { 10000.0f, 10001.0f }, { 1.0f, 3.0f }, { -2.5f, 7.0f }, { 3e5f, -1e-3f } };
    const auto body = [&] (std::int64_t, kit::CaseArrays& arrays) {
        float* src = arrays.floats (0, 2);
        for (const auto& [a, b] : pairs)
        {
            kit::set (src, 0, a);
            kit::set (src, 1, b);
            // With two elements the mean is halfway, and the n - 1 variance is d^2 / 2. For
            // example, 1 and 3 give d -2 and a variance of 2, so the deviation is sqrt 2.
            const double difference = static_cast<double> (a) - static_cast<double> (b);
            const auto expected = static_cast<float> (std::sqrt (difference * difference / 2.0));
            for (const int hint : { fast, accurate })
            {
                // Only the first of the two elements is passed, so the mean must return a exactly.
                EXPECT_EQ (meanOf (src, 1, hint), a) << "the mean of one element is the element, " << arrays.describe();
                EXPECT_EQ (stdDevOf (src, 2, hint), expected) << a << ", " << b << ", hint " << hint << ", " << arrays.describe();
            }
        }
    };
    kit::sweepLengthsAndOffsets ({ 1, { 2 }, 32 }, body);
}

TEST_P (Statistics, EqualValuesHaveNoDeviation)
{
    // 0.1f squared does not fit a double's mantissa 1000 times over: the
    // accurate numerator n S2 - S1 S1 of these comes out negative.
    std::vector<float> equal (1000, 0.1f);
    // The numerator is recomputed from the model so the test fails loudly if the data stop
    // producing a non-positive numerator; ASSERT stops the test there.
    const reference::Sums sums = reference::deviationSums (scheme(), equal.data(), 1000, accurate);
    ASSERT_LE (1000.0 * sums.squares - sums.sum * sums.sum, 0.0) << "the fixture no longer shows the clamp";
    // The entry must clamp the non-positive numerator to a deviation of 0 instead of taking its
    // square root.
    EXPECT_EQ (stdDevOf (equal.data(), 1000, accurate), 0.0f);
    for (const float value : { 0.1f, 10000.1f, -3e30f })
    {
        std::fill (equal.begin(), equal.end(), value);
        EXPECT_EQ (stdDevOf (equal.data(), 1000, fast), 0.0f) << value << ": every distance is 0";
        // Starting one element later changes the alignment and the element the distances are taken
        // from.
        EXPECT_EQ (stdDevOf (equal.data() + 1, 999, fast), 0.0f) << value;
    }
}

TEST_P (Statistics, SpecialValues)
{
    for (const int hint : { fast, accurate })
    {
        std::vector<float> values (40);
        fill (values.data(), 40);
        values[17] = std::numeric_limits<float>::quiet_NaN();
        EXPECT_TRUE (std::isnan (meanOf (values.data(), 40, hint))) << "hint " << hint;
        // A NaN anywhere must give a deviation of 0, not NaN, while the mean above stays NaN.
        EXPECT_EQ (stdDevOf (values.data(), 40, hint), 0.0f) << "a NaN numerator gives 0, hint " << hint;
        values[17] = std::numeric_limits<float>::infinity();
        EXPECT_EQ (stdDevOf (values.data(), 40, hint), 0.0f) << "an infinite element gives 0, hint " << hint;
    }

    // Four elements of 3e38 sum to a finite double beyond the float range: the
    // mean divides the double sum rather than an infinite float.
    const auto body = [&] (std::int64_t n, kit::CaseArrays& arrays) {
        float* src = arrays.floats (0, static_cast<std::size_t> (n));
        for (const float value : { 3e38f, -3e38f })
        {
            for (int i = 0; i < n; ++i)
                kit::set (src, i, value);
            // n copies of 3e38 summed in double and divided by n round back to 3e38 exactly. A
            // float running sum would already be infinite at the second element. Only the accurate
            // hint is checked.
            EXPECT_EQ (meanOf (src, static_cast<int> (n), accurate), value) << arrays.describe();
        }
    };
    kit::sweepLengthsAndOffsets ({ 1, { 4, 9, 33 }, 32 }, body);
}

TEST_P (Statistics, ErrorStaysWithinTheBoundOfTheMagnitudes)
{
    // |error| <= n 2^-24 (sum of |x|) / n against a double reference.
    for (const int n : { 1000, 4096, 100000 })
    {
        // One spare element lets the loop below start at either index 0 or index 1 with the same
        // n.
        std::vector<float> values (static_cast<std::size_t> (n) + 1);
        fill (values.data(), n + 1, 10.0f);
        for (const float* src : { values.data(), values.data() + 1 })
        {
            double exact = 0.0, magnitudes = 0.0;
            for (int i = 0; i < n; ++i)
            {
                exact += src[i];
                magnitudes += std::fabs (src[i]);
            }
            // magnitudes * 2^-24 equals the commented n 2^-24 (sum of |x|) / n.
            const double bound = std::ldexp (magnitudes, -24);
            for (const int hint : { fast, accurate })
                EXPECT_LE (std::fabs (meanOf (src, n, hint) - exact / n), bound) << "n " << n << ", hint " << hint;
        }
    }
}

TEST_P (Statistics, LeavesMxcsrControl)
{
    std::vector<float> values (300);
    // Values near 1e30 overflow float when squared, and starting at values.data() + 1 misaligns
    // the array. MayRaise lets status flags change while the control bits must stay.
    fill (values.data(), 300, 1e30f);
    float out;
    kit::expectMxcsrKept (
        [&] {
            for (const int hint : { fast, accurate })
            {
                // Statuses are ignored; only the MXCSR state is checked.
                mean() (values.data() + 1, 299, &out, hint);
                stdDev() (values.data() + 1, 299, &out, hint);
            }
        },
        kit::MxcsrFlags::MayRaise);
}

KIT_INSTANTIATE_VARIANTS (Statistics, { { "primMeanAvx", { &primMeanAvx, &primStdDevAvx, StatisticsScheme::Avx } },
                                        { "primMeanSse42", { &primMeanSse42, &primStdDevSse42, StatisticsScheme::Sse } },
                                        { "primMeanSse3", { &primMeanSse3, &primStdDevSse3, StatisticsScheme::Sse } } });

//==============================================================================
// The complex sums that no code of the system calls.

using ComplexSumKernel = void (*) (const float*, int, double*);
// Kernel (src, n, sum): n complex values in 2n interleaved floats, with the real sum written to
// sum[0] and the imaginary sum to sum[1].
class ComplexSums : public kit::VariantTest<ComplexSumKernel>
{
};

TEST_P (ComplexSums, KeepRealAndImaginaryPartsApart)
{
    // Whole numbers add exactly in any order, so each part's sum is exact
    // whichever lanes the kernel takes: a part in the wrong lane shows.
    const auto body = [&] (std::int64_t n, kit::CaseArrays& arrays) {
        float* src = arrays.floats (0, 2 * static_cast<std::size_t> (n));
        double expected[2] = {};
        for (int k = 0; k < n; ++k)
        {
            // Real parts run 0 to 16 and imaginary parts -1000 to -1004, so swapped or mixed lanes
            // change both sums.
            kit::set (src, 2 * k, static_cast<float> (k % 17));
            kit::set (src, 2 * k + 1, static_cast<float> (-1000 - k % 5));
            expected[0] += k % 17;
            expected[1] += -1000 - k % 5;
        }
        // Starting both sums at -1 catches a kernel that never writes them.
        double sum[2] = { -1.0, -1.0 };
        entry() (src, static_cast<int> (n), sum);
        EXPECT_EQ (sum[0], expected[0]) << arrays.describe();
        EXPECT_EQ (sum[1], expected[1]) << arrays.describe();
    };
    kit::Sweep sweep;
    sweep.counts = kit::lengths (1, 40);
    sweep.counts.push_back (20000); // past one block of 32768 floats
    kit::sweepLengthsAndOffsets (sweep, body);
}

/** A count below 1 gives the empty sums and reads nothing: a value read from
    the guard bytes would show in a sum. */
template <class Element, class Kernel>
void expectEmptySumsForCountsBelowOne (Kernel kernel)
{
    // The array is zero bytes long, and the sums start at -1 so the kernel must actively write 0.0
    // to both.
    kit::sweepCountsBelowOne (1, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        double sum[2] = { -1.0, -1.0 };
        kernel (reinterpret_cast<const Element*> (arrays.bytes (0, 0)), static_cast<int> (n), sum);
        EXPECT_EQ (sum[0], 0.0) << arrays.describe();
        EXPECT_EQ (sum[1], 0.0) << arrays.describe();
    });
}

TEST_P (ComplexSums, ACountBelowOneGivesTheEmptySums)
{
    // 2n overflowed below -2^30: INT_MIN + 1 read two floats.
    expectEmptySumsForCountsBelowOne<float> (entry());
}

KIT_INSTANTIATE_VARIANTS (ComplexSums, { { "primComplexSumFastKernelSse42", &primComplexSumFastKernelSse42 },
                                         { "primComplexSumFastKernelSse3", &primComplexSumFastKernelSse3 },
                                         { "primComplexSumAccurateKernelSse3", &primComplexSumAccurateKernelSse3 } });

using ComplexF64SumKernel = void (*) (const double*, int, double*);
class ComplexF64Sums : public kit::VariantTest<ComplexF64SumKernel>
{
};

TEST_P (ComplexF64Sums, KeepRealAndImaginaryPartsApart)
{
    const auto body = [&] (std::int64_t n, kit::CaseArrays& arrays) {
        // Each complex double takes 16 bytes.
        auto* bytes = arrays.bytes (0, 16 * static_cast<std::size_t> (n));
        double expected[2] = {};
        for (int k = 0; k < 2 * n; ++k)
        {
            // Even k give real parts that are multiples of 0.5, and odd k give -3 to -6. For
            // example, k 4 gives 2.0 and k 3 gives -6.0. All are exact, so any order of additions
            // gives the same sum.
            const double value = k % 2 == 0 ? 0.5 * (k % 9) : -3.0 - k % 4;
            // memcpy stores each double whatever the alignment of bytes at the current offset.
            std::memcpy (bytes + 8 * k, &value, sizeof value);
            expected[k % 2] += value;
        }
        double sum[2] = { -1.0, -1.0 };
        entry() (reinterpret_cast<const double*> (bytes), static_cast<int> (n), sum);
        EXPECT_EQ (sum[0], expected[0]) << arrays.describe();
        EXPECT_EQ (sum[1], expected[1]) << arrays.describe();
    };
    kit::sweepLengthsAndOffsets ({ 1, kit::lengths (1, 20), 32 }, body);
}

TEST_P (ComplexF64Sums, ACountBelowOneGivesTheEmptySums)
{
    // From 8 bytes past a 16-byte boundary the sums started with src[0].
    expectEmptySumsForCountsBelowOne<double> (entry());
}

KIT_INSTANTIATE_VARIANTS (ComplexF64Sums, { { "primComplexF64SumKernelSse42", &primComplexF64SumKernelSse42 },
                                            { "primComplexF64SumKernelSse3", &primComplexF64SumKernelSse3 } });
