/*
 * Checks the single-precision maximum and minimum entries, with and without an index, against the
 * reference model for three instruction-set variants. It then tests the kernels beneath them on
 * their own: the Avx index kernel, block kernels that find a block's extreme and then its first
 * position, and 64-bit float and 16-bit integer kernels. Arrays hold a small background with an
 * extreme planted twice, so every check also tests that the first occurrence is reported.
 * Throughout, an element replaces the running value only when it compares strictly greater or
 * less, and counts below one read nothing.
 */
#include "primitives/Extremum.h"

#include "primitives/kit/Arrays.h"
#include "primitives/kit/Mxcsr.h"
#include "primitives/kit/Variants.h"
#include "primitives/reference/Extremum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

namespace
{
using IndexEntry = PrimStatus (*) (const float*, int, float*, int*);
using ValueEntry = PrimStatus (*) (const float*, int, float*);

struct ExtremumEntries
{
    // Entries returning the value and its first index. The index pointer may be null.
    IndexEntry maxIndex;
    IndexEntry minIndex;
    // Entries returning the value alone.
    ValueEntry max;
    ValueEntry min;
};

constexpr float quietNan = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

class Extremum : public kit::VariantTest<ExtremumEntries>
{
protected:
    /** Maximum and minimum with index and alone against the model, value bits and index. */
    void expectModel (const float* src, int n, const std::string& where)
    {
        // Runs both directions. Each compares the value's bits, so a -0 against a +0 fails, and
        // compares the index with the model's.
        for (const bool greatest : { true, false })
        {
            const reference::Extreme expected = reference::extreme (src, n, greatest);
            // Outputs start at -7, a value no filling here produces, so an output left unwritten
            // fails.
            float value = -7.0f;
            int index = -7;
            ASSERT_EQ ((greatest ? entry().maxIndex : entry().minIndex) (src, n, &value, &index), primOk);
            EXPECT_EQ (kit::bitsOf (value), kit::bitsOf (expected.value)) << (greatest ? "max" : "min") << ", " << where;
            EXPECT_EQ (index, expected.index) << (greatest ? "max" : "min") << ", " << where;

            float alone = -7.0f;
            // The value-only entry must agree with the value the model found.
            ASSERT_EQ ((greatest ? entry().max : entry().min) (src, n, &alone), primOk);
            EXPECT_EQ (kit::bitsOf (alone), kit::bitsOf (expected.value)) << (greatest ? "max" : "min") << " alone, " << where;
        }
    }

    // True only for Avx variants when kit::underEmulator reports an emulator, and the page-end
    // sweep is then skipped.
    bool masksAtPageEnds() const { return std::string (name()).find ("Avx") != std::string::npos && kit::underEmulator(); }
};

/** Background values in (-0.6, 0.6), never zero, so no +0 and -0 tie. */
float background (int i)
{
    // For example, i = 0 gives 0.5 * sin 0.2 + 0.05, about 0.149.
    return 0.5f * std::sin (1.3f * static_cast<float> (i) + 0.2f) + (i % 2 == 0 ? 0.05f : -0.05f);
}

/** Pairs of positions for the extreme, placed twice: in the peel, in two lanes,
    in one lane at two steps, at the tail, in two blocks of 2048. */
std::vector<std::pair<int, int>> plantings (int n)
{
    // Candidates that do not fit are dropped below, so short arrays get fewer pairs and duplicates
    // stay. For example, n = 5 keeps {0, 4}, {1, 2} twice and {3, 4}.
    const std::pair<int, int> candidates[] = { { 0, n - 1 },       { 1, 2 },           { 2, 9 },          { n / 3, n / 3 + 1 },
                                               { n / 3, n / 3 + 4 }, { n / 2, n / 2 + 8 }, { n - 2, n - 1 }, { 100, 2148 },
                                               { 2047, 2048 },     { 2050, 4096 } };
    std::vector<std::pair<int, int>> pairs;
    // A pair is kept only when both positions are in range and the first comes before the second,
    // so the model's first occurrence is the pair's first position.
    for (const auto& [first, second] : candidates)
        if (0 <= first && first < second && second < n)
            pairs.emplace_back (first, second);
    return pairs;
}
} // namespace

TEST_P (Extremum, EntryChecksComeBeforeAnyWork)
{
    // Two equal maxima at positions 1 and 2 test which index is reported.
    const float values[4] = { 3.0f, 7.0f, 7.0f, 1.0f };
    struct Case
    {
        const float* src;
        int n;
        bool nullValue;
        PrimStatus expected;
        const char* why;
    };
    const Case cases[] = {
        { nullptr, 0, false, primErrNullPointer, "pointers are tested before the count" },
        { values, 4, true, primErrNullPointer, "null value pointer" },
        { values, 0, false, primErrBadLength, "empty array" },
        { values, -3, false, primErrBadLength, "negative count" },
    };
    // For each rejected call both outputs must stay at -1, which shows the checks come before any
    // write.
    for (const auto& c : cases)
    {
        float value = -1.0f;
        int index = -1;
        float* valuePointer = c.nullValue ? nullptr : &value;
        EXPECT_EQ (entry().maxIndex (c.src, c.n, valuePointer, &index), c.expected) << c.why;
        EXPECT_EQ (entry().minIndex (c.src, c.n, valuePointer, &index), c.expected) << c.why;
        EXPECT_EQ (entry().max (c.src, c.n, valuePointer), c.expected) << c.why;
        EXPECT_EQ (entry().min (c.src, c.n, valuePointer), c.expected) << c.why;
        EXPECT_EQ (value, -1.0f) << c.why;
        EXPECT_EQ (index, -1) << c.why;
    }

    float value = -1.0f;
    int index = -1;
    // The index entry accepts a null index pointer and still reports the value.
    EXPECT_EQ (entry().maxIndex (values, 4, &value, nullptr), primOk) << "no index pointer: the value alone";
    EXPECT_EQ (value, 7.0f);
    EXPECT_EQ (entry().maxIndex (values, 4, &value, &index), primOk);
    EXPECT_EQ (index, 1) << "the first of two equal maxima";
    // Reset, so that a stale 1 from the previous call cannot pass the final check.
    index = -1;
    EXPECT_EQ (entry().minIndex (values, 4, &value, nullptr), primOk);
    EXPECT_EQ (value, 1.0f);
    EXPECT_EQ (index, -1) << "the index is left alone";
}

TEST_P (Extremum, FirstOccurrenceOfATwicePlantedExtremeAtEveryLengthAndOffset)
{
    const auto body = [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        float* src = arrays.floats (0, static_cast<std::size_t> (n));
        // Checked first with background only, then with each planting of +2 and -2, both beyond
        // every background value.
        for (int i = 0; i < n; ++i)
            kit::set (src, i, background (i));
        expectModel (src, n, arrays.describe());
        for (const auto& [first, second] : plantings (n))
            for (const float planted : { 2.0f, -2.0f })
            {
                // Refilled each time, so only the current pair holds the planted value.
                for (int i = 0; i < n; ++i)
                    kit::set (src, i, background (i));
                kit::set (src, first, planted);
                kit::set (src, second, planted);
                expectModel (src, n, arrays.describe() + ", planted at " + std::to_string (first) + " and " + std::to_string (second));
            }
    };
    // Short lengths at each offset, then lengths near 96, 2048 and 4096, where the plantings at
    // 2047/2048 and 2050/4096 come into range.
    kit::sweepLengthsAndOffsets ({ 1, kit::lengths (1, 70), 32 }, body);
    kit::sweepLengthsAndOffsets ({ 1, { 96, 97, 2047, 2048, 2049, 4097 }, 32 }, body);
    if (! masksAtPageEnds())
        kit::sweepPageEnds (kit::lengths (1, 70), body);
}

TEST_P (Extremum, ArraysOfOneValueReportIndexZero)
{
    // Minus infinity is below the generic level's start value of -1e37, and no
    // lane of the Avx kernel starts from anything outside the array.
    const auto body = [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        float* src = arrays.floats (0, static_cast<std::size_t> (n));
        // Each value fills the whole array, including both infinities and the most negative finite
        // float, so every position ties and index 0 is expected.
        for (const float value : { -infinity, infinity, -std::numeric_limits<float>::max(), 0.25f })
        {
            for (int i = 0; i < n; ++i)
                kit::set (src, i, value);
            expectModel (src, n, arrays.describe() + ", all " + std::to_string (value));
        }
    };
    kit::sweepLengthsAndOffsets ({ 1, { 1, 5, 33, 34, 35, 48, 96, 2049 }, 32 }, body);
}

TEST_P (Extremum, NaNIsTheExtremeOnlyAsTheFirstElement)
{
    // An element replaces the running value only when it compares greater (less):
    // a NaN at src[0] stays, and a NaN anywhere else is passed over.
    const auto body = [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        float* src = arrays.floats (0, static_cast<std::size_t> (n));
        for (const int at : { 0, 1, 3, 7, 8, n / 2, n - 1 })
        {
            for (int i = 0; i < n; ++i)
                kit::set (src, i, background (i));
            // The first NaN is kept inside the array, and the second sits about half an array
            // later. For example, with n = 12 and at = 7 the NaNs are at 7 and (7 + 7) % 12 = 2.
            kit::set (src, std::min (at, n - 1), quietNan);
            kit::set (src, (at + n / 2 + 1) % n, quietNan);
            expectModel (src, n, arrays.describe() + ", NaN at " + std::to_string (at));
        }
    };
    kit::sweepLengthsAndOffsets ({ 1, { 12, 33, 34, 100, 3000 }, 32 }, body);
}

TEST_P (Extremum, BeyondTwoToTheTwentyFourElements)
{
    // The Avx kernel's float lane indices are exact only to 2^24; the array
    // runs in chunks. The maximum sits at an odd position past 2^24 (not a
    // float), again further on, and the second chunk starts with a NaN.
    constexpr int n = (1 << 24) + 1000;
    constexpr int position = (1 << 24) + 501;
    std::vector<float> values (static_cast<std::size_t> (n), 0.5f);
    // 0.75 is the largest value before the planting, so a maximum of 2 must come from past 2^24.
    values[1000] = 0.75f;
    values[1 << 24] = quietNan;
    for (const float planted : { 2.0f, -2.0f })
    {
        // The second pass overwrites the same two positions with -2, so the 2 from the first pass
        // is gone.
        values[position] = planted;
        values[position + 2] = planted;
        float value = 0.0f;
        int index = -1;
        const bool greatest = planted > 0.0f;
        ASSERT_EQ ((greatest ? entry().maxIndex : entry().minIndex) (values.data(), n, &value, &index), primOk);
        EXPECT_EQ (value, planted);
        EXPECT_EQ (index, position);
    }
}

TEST_P (Extremum, LeavesMxcsrUntouched)
{
    std::vector<float> values (100);
    for (int i = 0; i < 100; ++i)
        values[static_cast<std::size_t> (i)] = background (i);
    float value;
    int index;
    kit::expectMxcsrKept ([&] {
        // An offset start and a short length, with the value-only maximum also called.
        entry().maxIndex (values.data() + 1, 99, &value, &index);
        entry().minIndex (values.data(), 20, &value, &index);
        entry().max (values.data() + 1, 99, &value);
    });
}

KIT_INSTANTIATE_VARIANTS (Extremum, { { "primMaxIndexAvx", { &primMaxIndexAvx, &primMinIndexAvx, &primMaxAvx, &primMinAvx } },
                                      { "primMaxIndexSse42", { &primMaxIndexSse42, &primMinIndexSse42, &primMaxSse42, &primMinSse42 } },
                                      { "primMaxIndexSse3", { &primMaxIndexSse3, &primMinIndexSse3, &primMaxSse3, &primMinSse3 } } });

//==============================================================================
// The Avx index kernel beneath the entries, on its own.

struct IndexKernels
{
    // Takes a starting value as its third argument and writes the value and index it ends with.
    void (*max) (const float*, int, float, float*, int*);
    void (*min) (const float*, int, float, float*, int*);
};

class ExtremumIndexKernel : public kit::VariantTest<IndexKernels>
{
};

TEST_P (ExtremumIndexKernel, ACountBelowOneReadsNothingAndGivesTheStart)
{
    // The masked head to the 32-byte boundary took a negative count as its
    // length and read its mask from outside the mask table.
    kit::sweepCountsBelowOne (1, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        // A zero-byte array.
        const auto* src = reinterpret_cast<const float*> (arrays.bytes (0, 0));
        for (const auto kernel : { entry().max, entry().min })
        {
            float value = -7.0f;
            int index = -7;
            kernel (src, static_cast<int> (n), 0.25f, &value, &index);
            EXPECT_EQ (value, 0.25f) << arrays.describe();
            EXPECT_EQ (index, 0) << arrays.describe();
        }
    });
}

KIT_INSTANTIATE_VARIANTS (ExtremumIndexKernel, { { "primMaxIndexKernelAvx", { &primMaxIndexKernelAvx, &primMinIndexKernelAvx } } });

//==============================================================================
// The block method's kernels.

struct BlockKernels
{
    float (*blockMax) (const float*, int);
    float (*blockMin) (const float*, int);
    // Returns the position of the first element bitwise equal to the value, or the length when
    // there is none.
    int (*findFirstEqual) (const float*, int, float);
};

class ExtremumBlocks : public kit::VariantTest<BlockKernels>
{
};

TEST_P (ExtremumBlocks, SearchStaysInsideItsBlock)
{
    alignas (16) float block[48];
    for (int i = 0; i < 48; ++i)
        block[i] = background (i);
    // Two equal 3.0s, and a larger 3.5 past the first 32 elements.
    block[19] = 3.0f;
    block[35] = 3.0f;
    block[40] = 3.5f;
    EXPECT_EQ (entry().findFirstEqual (block, 48, 3.0f), 19) << "the first of two";
    EXPECT_EQ (entry().findFirstEqual (block, 32, 3.5f), 32) << "a value past the block is not found: the block length bounds the search";
    block[8] = -0.0f;
    EXPECT_EQ (entry().findFirstEqual (block, 48, 0.0f), 48) << "bit patterns: -0 is not +0";
    EXPECT_EQ (entry().findFirstEqual (block, 48, -0.0f), 8);

    // The first eight elements become NaN. The maximum then comes from the other 40, and the
    // minimum must match the model over elements 8 to 47.
    for (int i = 0; i < 8; ++i)
        block[i] = quietNan;
    EXPECT_EQ (entry().blockMax (block, 48), 3.5f) << "NaN in the first eight never enters";
    EXPECT_EQ (entry().blockMin (block, 48), reference::extreme (block + 8, 40, false).value);
    // With only NaN, the results are the starting accumulators: -inf for the maximum and +inf for
    // the minimum.
    EXPECT_EQ (entry().blockMax (block, 8), -infinity) << "only NaN: nothing beats the running value";
    EXPECT_EQ (entry().blockMin (block, 8), infinity);
}

TEST_P (ExtremumBlocks, ACountBelowOneReadsNothing)
{
    // The accumulators started from the first eight elements whatever the count.
    kit::sweepCountsBelowOne (1, [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        const auto* block = reinterpret_cast<const float*> (arrays.bytes (0, 0));
        EXPECT_EQ (entry().blockMax (block, n), -infinity) << "what any element replaces, " << arrays.describe();
        EXPECT_EQ (entry().blockMin (block, n), infinity) << arrays.describe();
        // When the value is absent, the search returns the count n itself.
        EXPECT_EQ (entry().findFirstEqual (block, n, kit::fromBits (0xCDCDCDCDu)), n) << "nothing found, " << arrays.describe();
    });
}

KIT_INSTANTIATE_VARIANTS (ExtremumBlocks,
                          { { "primBlockMaxKernelSse42", { &primBlockMaxKernelSse42, &primBlockMinKernelSse42, &primFindFirstEqualKernelSse42 } },
                            { "primBlockMaxKernelSse3", { &primBlockMaxKernelSse3, &primBlockMinKernelSse3, &primFindFirstEqualKernelSse3 } } });

//==============================================================================
// 64-bit float and 16-bit integer kernels that no code of the system calls.

template <class Element>
struct Scalar
{
    // Value and position found by the scalar search.
    Element value;
    int index;
};

template <class Element>
Scalar<Element> scalarExtreme (const unsigned char* bytes, int n, bool greatest)
{
    // Reads through memcpy, so elements at any byte offset can be read without an aligned cast.
    const auto at = [&] (int i) {
        Element x;
        std::memcpy (&x, bytes + i * static_cast<int> (sizeof x), sizeof x);
        return x;
    };
    // Starts from element 0, so n must be at least 1. Strict comparisons keep the first of equal
    // extremes.
    Scalar<Element> best { at (0), 0 };
    for (int i = 1; i < n; ++i)
        if (greatest ? at (i) > best.value : at (i) < best.value)
            best = { at (i), i };
    return best;
}

struct WideKernels
{
    // Returns the extreme of n doubles. greatest says which direction both kernels of this variant
    // take.
    double (*f64) (const double*, int);
    std::int16_t (*i16) (const std::int16_t*, int);
    bool greatest;
};

class ExtremumOfOtherTypes : public kit::VariantTest<WideKernels>
{
};

TEST_P (ExtremumOfOtherTypes, MatchesAScalarSearch)
{
    const auto body = [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        unsigned char* doubles = arrays.bytes (0, 8 * static_cast<std::size_t> (n));
        unsigned char* shorts = arrays.bytes (1, 2 * static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
        {
            // A ±9 at n/2 stands out in the kernel's direction, since sin(0.9 i) * (1 + i % 5)
            // never exceeds 5 in magnitude.
            const double d = std::sin (0.9 * i) * (1 + i % 5) + (i == n / 2 ? (entry().greatest ? 9.0 : -9.0) : 0.0);
            // Spread over the int16 range from -32768 to 32767. For example, i = 1 gives 7919 -
            // 32768 = -24849.
            const auto s = static_cast<std::int16_t> ((i * 7919) % 65536 - 32768);
            std::memcpy (doubles + 8 * i, &d, 8);
            std::memcpy (shorts + 2 * i, &s, 2);
        }
        // Expected values come from the scalar search over the same bytes in the same direction.
        EXPECT_EQ (entry().f64 (reinterpret_cast<const double*> (doubles), n), scalarExtreme<double> (doubles, n, entry().greatest).value)
            << arrays.describe();
        EXPECT_EQ (entry().i16 (reinterpret_cast<const std::int16_t*> (shorts), n), scalarExtreme<std::int16_t> (shorts, n, entry().greatest).value)
            << arrays.describe();
    };
    kit::sweepLengthsAndOffsets ({ 2, kit::lengths (1, 70), 16 }, body);
}

TEST_P (ExtremumOfOtherTypes, ACountBelowOneReadsNothing)
{
    // Both read src[0] first; the 16-bit one also read two elements before the
    // array through its load from the back.
    kit::sweepCountsBelowOne (2, [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        const auto* doubles = reinterpret_cast<const double*> (arrays.bytes (0, 0));
        const auto* shorts = reinterpret_cast<const std::int16_t*> (arrays.bytes (1, 0));
        const bool greatest = entry().greatest;
        // With nothing read, the double kernel returns -inf for the maximum and +inf for the
        // minimum, and the 16-bit kernel returns INT16_MIN or INT16_MAX.
        EXPECT_EQ (entry().f64 (doubles, n), greatest ? -infinity : infinity) << arrays.describe();
        EXPECT_EQ (entry().i16 (shorts, n), greatest ? INT16_MIN : INT16_MAX) << arrays.describe();
    });
}

// The Avx set is tested in both directions, and Sse42 and Sse3 only for the minimum.
KIT_INSTANTIATE_VARIANTS (ExtremumOfOtherTypes, { { "primMaxKernelF64Avx", { &primMaxKernelF64Avx, &primMaxKernelI16Avx, true } },
                                                  { "primMinKernelF64Avx", { &primMinKernelF64Avx, &primMinKernelI16Avx, false } },
                                                  { "primMinKernelF64Sse42", { &primMinKernelF64Sse42, &primMinKernelI16Sse42, false } },
                                                  { "primMinKernelF64Sse3", { &primMinKernelF64Sse3, &primMinKernelI16Sse3, false } } });

struct OtherTypeBlockKernels
{
    // Index kernels write the value and first index. For a count below one they write neither.
    void (*maxIndexF64) (const double*, int, double*, int*);
    void (*minIndexF64) (const double*, int, double*, int*);
    std::int16_t (*blockMax) (const std::int16_t*, int);
    std::int16_t (*blockMin) (const std::int16_t*, int);
    int (*findFirstEqual) (const std::int16_t*, int, std::int16_t);
};

class ExtremumOfOtherTypesWithIndex : public kit::VariantTest<OtherTypeBlockKernels>
{
};

TEST_P (ExtremumOfOtherTypesWithIndex, FirstOccurrenceInsideTheArray)
{
    std::vector<double> storage (40);
    // Offsets of 0 and 1 double shift the start by 8 bytes.
    for (int offset = 0; offset < 2; ++offset)
        for (const int n : { 1, 2, 7, 8, 33 })
        {
            double* src = storage.data() + offset;
            for (int i = 0; i < n; ++i)
                src[i] = std::cos (1.1 * i);
            // 5 exceeds every cosine, so it is the maximum, planted at n / 2 and at n - 1. With n
            // = 1 both are element 0.
            src[n / 2] = 5.0;
            src[n - 1] = 5.0;
            double value = 0.0;
            int index = -1;
            entry().maxIndexF64 (src, n, &value, &index);
            EXPECT_EQ (value, 5.0);
            EXPECT_EQ (index, n / 2) << "n " << n << ", offset " << offset;
            // The minimum has no planting, so the scalar search supplies its expectation.
            entry().minIndexF64 (src, n, &value, &index);
            const auto expected = scalarExtreme<double> (reinterpret_cast<const unsigned char*> (src), n, false);
            EXPECT_EQ (value, expected.value);
            EXPECT_EQ (index, expected.index) << "n " << n << ", offset " << offset;
        }

    alignas (16) std::int16_t block[48];
    // Values rise by 13 from -300 to 311, so the largest of the first 16 is at 15: 15 * 13 - 300 =
    // -105.
    for (int i = 0; i < 48; ++i)
        block[i] = static_cast<std::int16_t> (i * 13 - 300);
    // The int16 extremes at 21 and 37 outrank every other value.
    block[21] = -32768;
    block[37] = 32767;
    EXPECT_EQ (entry().blockMax (block, 48), 32767);
    EXPECT_EQ (entry().blockMin (block, 48), -32768);
    EXPECT_EQ (entry().blockMax (block, 16), 15 * 13 - 300);
    EXPECT_EQ (entry().findFirstEqual (block, 48, 32767), 37);
    EXPECT_EQ (entry().findFirstEqual (block, 32, 32767), 32) << "the block length bounds the search";
}

TEST_P (ExtremumOfOtherTypesWithIndex, ACountBelowOneReadsNothingAndWritesNoIndex)
{
    kit::sweepCountsBelowOne (1, [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        const auto* doubles = reinterpret_cast<const double*> (arrays.bytes (0, 0));
        // The shorts alias the same zero-size storage as the doubles.
        const auto* shorts = reinterpret_cast<const std::int16_t*> (doubles);
        for (const auto kernel : { entry().maxIndexF64, entry().minIndexF64 })
        {
            double value = -7.0;
            int index = -7;
            kernel (doubles, n, &value, &index);
            EXPECT_EQ (value, -7.0) << arrays.describe();
            EXPECT_EQ (index, -7) << "no element, no position: " << arrays.describe();
        }
        EXPECT_EQ (entry().blockMax (shorts, n), INT16_MIN) << arrays.describe();
        EXPECT_EQ (entry().blockMin (shorts, n), INT16_MAX) << arrays.describe();
        EXPECT_EQ (entry().findFirstEqual (shorts, n, -12851), n) << "nothing found (-12851 is 0xCDCD), " << arrays.describe();
    });
}

KIT_INSTANTIATE_VARIANTS (ExtremumOfOtherTypesWithIndex,
                          { { "primMaxIndexKernelF64Sse42",
                              { &primMaxIndexKernelF64Sse42, &primMinIndexKernelF64Sse42, &primBlockMaxKernelI16Sse42,
                                &primBlockMinKernelI16Sse42, &primFindFirstEqualKernelI16Sse42 } },
                            { "primMaxIndexKernelF64Sse3",
                              { &primMaxIndexKernelF64Sse3, &primMinIndexKernelF64Sse3, &primBlockMaxKernelI16Sse3,
                                &primBlockMinKernelI16Sse3, &primFindFirstEqualKernelI16Sse3 } } });
