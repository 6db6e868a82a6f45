/*
 * Checks the in-place exponential and natural-logarithm entries, and the kernels beneath them, for
 * each instruction-set variant registered at the foot of each section. Every TEST_P body reaches
 * the current variant's function pointers through entry(). Results are compared bit for bit with
 * the reference model, or in units in the last place against std::exp and std::log computed in
 * double. The logarithm tests also check the warning status, which the first special element
 * decides, and they give the model the array's address, which it needs only modulo 16. Sweeps from
 * the kit vary length and offset, and MXCSR checks compare the caller's control and flags before
 * and after each call.
 */
#include "primitives/ExpLog.h"

#include "primitives/kit/Arrays.h"
#include "primitives/kit/Mxcsr.h"
#include "primitives/kit/Variants.h"
#include "primitives/reference/ExpLog.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
using kit::fromBits;

// Compares floats by bit pattern, so NaN payloads, the sign of zero and the default NaN can be
// told apart, which == on floats cannot do.
std::uint32_t bits (float value)
{
    return kit::bitsOf (value);
}

// Gives the address as an integer. It is used both to step to a 16-byte boundary and to hand the
// model the array's alignment.
std::uintptr_t addressOf (const void* p)
{
    return reinterpret_cast<std::uintptr_t> (p);
}

/** Values for the sweeps: ordinary ones and, every 11th, one that a rule treats apart. */
float exponentAt (int i, int n)
{
    // Positions 4, 15, 26 and so on take an entry from the table. All other positions follow the
    // formula below.
    if (i % 11 == 4)
    {
        const std::uint32_t unusual[] = { 0x42B17217, 0x42B17218, 0x7F800000, 0xFF800000, 0xC2AEAC4A, 0xC2AEAC49,
                                          0x7FC12345, 0x7F800001, 0xFFC12345, 0x42AE3334, 0x00000000 };
        // Adding n rotates which table entry lands at a given position for each length. With n =
        // 5, position 4 takes entry (0 + 5) % 11 = 5 and position 15 takes entry 6.
        return fromBits (unusual[(i / 11 + n) % 11]);
    }
    // (i * 17) % 73 runs over 0..72, so ordinary values lie between -80 and -80 + 2.3 * 72 = 85.6.
    // For example, i = 1 gives -80 + 39.1 = -40.9.
    return -80.0f + 2.3f * static_cast<float> ((i * 17) % 73);
}

// Arguments for the logarithm sweeps. Positions 6, 19, 32 and so on take a table entry, and the
// rest take a positive value from the formula.
float logarithmArgumentAt (int i, int n)
{
    if (i % 13 == 6)
    {
        const std::uint32_t unusual[] = { 0x00000000, 0x80000000, 0xBF800000, 0x7F800000, 0x7FC12345,
                                          0x7F812345, 0xFFC12345, 0x00000001, 0x00654321, 0x1F000000, 0x7F000000 };
        // As for the exponential, adding n shifts which table entry each length sees at each
        // special position.
        return fromBits (unusual[(i / 13 + n) % 11]);
    }
    // For i >= 0 the result is at least 0.01, so ordinary arguments are positive. For example, i =
    // 1 gives 0.01 + 3.7 * 29 + 0.001 = 107.311.
    return 0.01f + 3.7f * static_cast<float> ((i * 29) % 97) + 1e-3f * static_cast<float> (i);
}
} // namespace

//==============================================================================
// Exponential

struct ExpVariant
{
    // In-place entry that checks its arguments and returns a status.
    PrimStatus (*entry) (float* srcDst, int n);
    // Out-of-place kernel with no status, checked for writing dst and leaving src unchanged.
    void (*kernel) (const float* src, float* dst, int n);
};

class Exponential : public kit::VariantTest<ExpVariant>
{
protected:
    // Runs the entry in place on a single element and returns the result. A status other than
    // primOk fails the test, but the value is still returned.
    float expOf (float x)
    {
        float value = x;
        EXPECT_EQ (entry().entry (&value, 1), primOk);
        return value;
    }
};

// A null pointer with count 0 yields the null-pointer error, so the pointer is tested before the
// count. The rejected calls must not write to value.
TEST_P (Exponential, ChecksPointerThenCount)
{
    float value = 1.0f;
    EXPECT_EQ (entry().entry (nullptr, 0), primErrNullPointer);
    EXPECT_EQ (entry().entry (&value, 0), primErrBadLength);
    EXPECT_EQ (entry().entry (&value, -2), primErrBadLength);
    EXPECT_EQ (value, 1.0f);
}

TEST_P (Exponential, SaturationBoundsAndNans)
{
    // Each input alone and between ordinary neighbours, whose values must not suffer.
    struct Case
    {
        // Bit pattern fed to the entry.
        std::uint32_t input;
        std::uint32_t expected; ///< the bits, or 1 for a finite value within 5 ulp of the true one
        const char* why;
    };
    // The bit pattern 1 is a subnormal that no case expects exactly, so it can mark the cases that
    // are checked by error bound instead of by bits.
    constexpr std::uint32_t finite = 1;
    const Case cases[] = {
        { 0x42AE3333, finite, "87.1, about 6.65e37" },
        { 0x42AE3334, finite, "above 87.1 the result stays finite" },
        { 0x42B00000, finite, "88.0" },
        { 0x42B17217, finite, "88.7228317, the largest input with a finite exp" },
        { 0x42B17218, 0x7F800000, "the next float overflows" },
        { 0x7F800000, 0x7F800000, "+inf" },
        { 0x7F7FFFFF, 0x7F800000, "the largest float" },
        { 0xC2AEAC4A, 0x00000000, "-87.336502 gives +0" },
        { 0xC2C80000, 0x00000000, "-100" },
        { 0xFF800000, 0x00000000, "-inf" },
        { 0xC2AEAC49, finite, "the next float above -87.336502, about 1.1755e-38" },
        { 0x7FC12345, 0x7FC00000, "a positive quiet NaN gives the default NaN" },
        { 0x7F800001, 0x7FC00000, "a positive signalling NaN likewise" },
        { 0x7FA00000, 0x7FC00000, "a positive signalling NaN likewise" },
        { 0xFFC12345, 0xFFC12345, "a negative NaN propagates" },
        { 0xFF812345, 0xFFC12345, "... quieted" },
        { 0x3F800000, finite, "1 gives e" },
    };
    for (const auto& c : cases)
    {
        const float x = fromBits (c.input);
        // The single-element result is kept, so the same input can be checked to give the same
        // bits inside a group.
        const float alone = expOf (x);
        if (c.expected == finite)
        {
            EXPECT_TRUE (std::isfinite (alone) && alone > 0.0f) << c.why;
            EXPECT_LE (reference::ulpError (alone, std::exp (static_cast<double> (x))), 5.0) << c.why << ": " << alone;
        }
        else
            EXPECT_EQ (bits (alone), c.expected) << std::hex << c.why;

        // The input sits at positions 2 and 5 among ordinary values. A special result must not
        // change with its position, and the neighbours must still equal the model.
        const float inputs[7] = { 1.5f, -2.25f, x, 30.0f, -60.0f, x, 0.125f };
        float group[7];
        // The group is overwritten in place, so the inputs are kept apart for the comparison.
        std::memcpy (group, inputs, sizeof group);
        ASSERT_EQ (entry().entry (group, 7), primOk);
        for (int k = 0; k < 7; ++k)
            EXPECT_EQ (bits (group[k]), k == 2 || k == 5 ? bits (alone) : bits (reference::exponential (inputs[k])))
                << c.why << ", element " << k;
    }

    // The Pade quotient rests on the reciprocal estimate: exp 0 is 1 or just
    // below it (0x3F7FFFFF on the project's machines).
    EXPECT_EQ (bits (expOf (0.0f)), bits (reference::exponential (0.0f)));
    EXPECT_LE (reference::ulpError (expOf (0.0f), 1.0), 1.0);
}

TEST_P (Exponential, MatchesTheModelAtEveryLengthAndOffset)
{
    // Runs once per length and layout the sweep chooses, with arrays supplying the storage for
    // that case.
    const auto body = [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        float* srcDst = arrays.floats (0, static_cast<std::size_t> (n));
        // The inputs are kept in x because srcDst is overwritten in place.
        std::vector<float> x (static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
        {
            x[static_cast<std::size_t> (i)] = exponentAt (i, n);
            kit::set (srcDst, i, x[static_cast<std::size_t> (i)]);
        }
        ASSERT_EQ (entry().entry (srcDst, n), primOk);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (bits (kit::get (srcDst, i)), bits (reference::exponential (x[static_cast<std::size_t> (i)])))
                << "exp of " << x[static_cast<std::size_t> (i)] << " at " << i << ", " << arrays.describe();
    };
    // The same body serves the default length-and-offset sweep and the page-end sweep over
    // kit::lengths (1, 70).
    kit::sweepLengthsAndOffsets ({}, body);
    kit::sweepPageEnds (kit::lengths (1, 70), body);
}

TEST_P (Exponential, KernelLeavesItsSource)
{
    // Two arrays, so the kernel reads one and writes the other. The source is regenerated from
    // exponentAt for the comparison rather than copied.
    kit::Sweep sweep;
    sweep.arrays = 2;
    sweep.counts = kit::lengths (1, 13);
    sweep.offsets = 8;
    kit::sweepLengthsAndOffsets (sweep, [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        float* src = arrays.floats (0, static_cast<std::size_t> (n));
        float* dst = arrays.floats (1, static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
            kit::set (src, i, exponentAt (i, n));
        entry().kernel (src, dst, n);
        for (int i = 0; i < n; ++i)
        {
            // The source must still hold its inputs bit for bit after the call.
            ASSERT_EQ (bits (kit::get (src, i)), bits (exponentAt (i, n))) << arrays.describe();
            ASSERT_EQ (bits (kit::get (dst, i)), bits (reference::exponential (exponentAt (i, n)))) << arrays.describe();
        }
    });
}

TEST_P (Exponential, WithinFiveUlpsOnADenseSample)
{
    // Every 4099th float from just above the underflow bound to the largest
    // input with a finite result (the by-hand run over all 2^32 is in the notes).
    std::vector<float> x;
    // Bit patterns from 0x80000000 upward are -0 and then negatives of growing magnitude, stopping
    // just before the underflow bound named in the cases.
    for (std::uint64_t b = 0x80000000u; b < 0xC2AEAC4Au; b += 4099)
        x.push_back (fromBits (static_cast<std::uint32_t> (b)));
    // Positive floats from +0 up. Stepping by 4099 need not land on 0x42B17217, so that input is
    // appended after the loop.
    for (std::uint64_t b = 0; b <= 0x42B17217u; b += 4099)
        x.push_back (fromBits (static_cast<std::uint32_t> (b)));
    x.push_back (fromBits (0x42B17217));

    std::vector<float> y = x;
    // One call covers the whole sample. y starts as a copy of x because the entry works in place.
    ASSERT_EQ (entry().entry (y.data(), static_cast<int> (y.size())), primOk);
    double worst = 0.0;
    float worstInput = 0.0f;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        // Error against the double-precision exp of the same input, measured by the reference's
        // ulp function.
        const double error = reference::ulpError (y[i], std::exp (static_cast<double> (x[i])));
        if (error > worst)
        {
            worst = error;
            worstInput = x[i];
        }
    }
    // Only the largest error is asserted, and its input goes into the message.
    EXPECT_LE (worst, 5.0) << "at " << worstInput;
}

TEST_P (Exponential, CallersFlagsComeBackAndRaisedOnesDoNot)
{
    // Overflowing, underflowing and NaN inputs raise flags in the arithmetic;
    // only the precision flag may stay.
    float values[8] = { 100.0f, -100.0f, INFINITY, -INFINITY, fromBits (0x7FC12345), 88.5f, -87.3f, 1e30f };
    // Copying inside the callable keeps values unchanged however often the checker invokes it.
    kit::expectMxcsrKept ([&] {
        float copy[8];
        std::memcpy (copy, values, sizeof copy);
        entry().entry (copy, 8);
    }, kit::MxcsrFlags::RestoredButPrecision);
}

// Each variant pairs its entry with the kernel of the same instruction set. The quoted name labels
// the test instances.
KIT_INSTANTIATE_VARIANTS (Exponential, { { "primExpAvx", { &primExpAvx, &primExpKernelAvx } },
                                         { "primExpSse42", { &primExpSse42, &primExpKernelSse42 } },
                                         { "primExpSse3", { &primExpSse3, &primExpKernelSse3 } } });

//==============================================================================
// Natural logarithm

using LnEntry = PrimStatus (*) (float* srcDst, int n);

class Logarithm : public kit::VariantTest<LnEntry>
{
protected:
    /** ln over a 16-byte-aligned copy, with the status. */
    std::vector<float> lnOf (const std::vector<float>& x, PrimStatus& status)
    {
        // Four spare floats let the start advance by up to three floats (12 bytes) to a 16-byte
        // boundary and still hold x.size() elements.
        std::vector<float> storage (x.size() + 4);
        float* aligned = storage.data();
        while (addressOf (aligned) % 16 != 0)
            ++aligned;
        std::memcpy (aligned, x.data(), x.size() * sizeof (float));
        status = entry() (aligned, static_cast<int> (x.size()));
        // The results are copied out, so the caller indexes them from 0 whatever the alignment
        // step was.
        return std::vector<float> (aligned, aligned + x.size());
    }
};

TEST_P (Logarithm, ChecksPointerThenCount)
{
    float value = 2.0f;
    // A null pointer with a negative count still yields the null-pointer error, not the length
    // error.
    EXPECT_EQ (entry() (nullptr, -1), primErrNullPointer);
    EXPECT_EQ (entry() (&value, 0), primErrBadLength);
    EXPECT_EQ (entry() (&value, -1), primErrBadLength);
    EXPECT_EQ (value, 2.0f);
}

TEST_P (Logarithm, SpecialInputsAndTheirWarnings)
{
    struct Case
    {
        // input and expected are bit patterns of consecutive elements, and expected covers the
        // same positions as input.
        std::vector<std::uint32_t> input, expected;
        PrimStatus status;
        const char* why;
    };
    // Where two specials appear, the status is that of the first one. Each element still gets its
    // own result.
    const Case cases[] = {
        { { 0x00000000, 0xBF800000 }, { 0xFF800000, 0xFFC00000 }, primWarnLogOfZero, "[0, -1]: the first special decides" },
        { { 0xBF800000, 0x00000000 }, { 0xFFC00000, 0xFF800000 }, primWarnLogOfNegative, "[-1, 0]" },
        { { 0x80000000 }, { 0xFFC00000 }, primWarnLogOfNegative, "-0 counts as negative" },
        { { 0xFF800000 }, { 0xFFC00000 }, primWarnLogOfNegative, "-inf" },
        { { 0xFFC12345 }, { 0xFFC00000 }, primWarnLogOfNegative, "a NaN with its sign bit" },
        { { 0x7FC12345 }, { 0x7FC12345 }, primOk, "a positive quiet NaN is copied" },
        { { 0x7F812345 }, { 0x7FC12345 }, primOk, "a positive signalling NaN is quieted" },
        { { 0x7F800000 }, { 0x7F800000 }, primOk, "+inf" },
        { { 0x3F800000 }, { 0x00000000 }, primOk, "ln 1 = 0" },
        { { 0x40000000 }, { 0x3F317218 }, primOk, "ln 2 is the constant" },
    };
    for (const auto& c : cases)
    {
        std::vector<float> x;
        for (const std::uint32_t b : c.input)
            x.push_back (fromBits (b));
        // alone, then inside a run of 40 ordinary values (a chunk with an eight-wide run)
        for (const int at : { -1, 0, 9, 20 })
        {
            std::vector<float> input = x;
            // at = -1 runs the specials alone. Otherwise they are written from position at within
            // 40 elements of 1.75.
            if (at >= 0)
            {
                input.assign (40, 1.75f);
                for (std::size_t k = 0; k < x.size(); ++k)
                    input[static_cast<std::size_t> (at) + k] = x[k];
            }
            // Starts from primErrBadLength, which no case expects, so a status the call never sets
            // shows up as a failure.
            PrimStatus status = primErrBadLength;
            const auto out = lnOf (input, status);
            EXPECT_EQ (status, c.status) << c.why << " at " << at;
            // Results are read from where the specials were placed, or from 0 when they ran alone.
            const std::size_t first = at < 0 ? 0 : static_cast<std::size_t> (at);
            for (std::size_t k = 0; k < c.expected.size(); ++k)
                EXPECT_EQ (bits (out[first + k]), c.expected[k]) << std::hex << c.why << " at " << at;
            // Element 39 is always ordinary, because the specials end at position 21 at most.
            if (at >= 0)
            {
                // the copy is 16-byte aligned, and the model needs the address only modulo 16
                EXPECT_EQ (bits (out[39]), bits (reference::ln (input, 0).values[39])) << c.why << ": a neighbour";
            }
        }
    }
}

TEST_P (Logarithm, SubnormalsGetTheirTrueLogarithm)
{
    // Subnormals from the smallest to the largest, in bit order.
    for (const std::uint32_t b : { 0x00000001u, 0x00000002u, 0x00012345u, 0x00400000u, 0x007FFFFFu })
    {
        PrimStatus status = primErrBadLength;
        const float x = fromBits (b);
        // Single-element call through the aligned copy, held to 3 ulp against the double-precision
        // log.
        const float out = lnOf ({ x }, status)[0];
        EXPECT_EQ (status, primOk);
        EXPECT_LE (reference::ulpError (out, std::log (static_cast<double> (x))), 3.0) << std::hex << b << ": " << out;
    }
}

TEST_P (Logarithm, TheFirstSpecialElementOfTheArrayDecidesAcrossChunks)
{
    // 300 elements: two chunks, 256 and 44.
    std::vector<float> x (300, 3.0f);
    PrimStatus status = primErrBadLength;
    // The zero lies in the second chunk and the negative in the first, so the first special in
    // array order is the negative.
    x[260] = 0.0f;
    x[10] = -1.0f;
    auto out = lnOf (x, status);
    EXPECT_EQ (status, primWarnLogOfNegative);
    EXPECT_EQ (bits (out[10]), 0xFFC00000u);
    EXPECT_EQ (bits (out[260]), 0xFF800000u);
    EXPECT_EQ (out[299], out[298]) << "every chunk is processed";

    // Swapped positions: the zero now comes first. The -1 in the second chunk must still get the
    // same result the -1 at position 10 got.
    x[260] = -1.0f;
    x[10] = 0.0f;
    out = lnOf (x, status);
    EXPECT_EQ (status, primWarnLogOfZero);
    EXPECT_EQ (bits (out[260]), 0xFFC00000u);
}

TEST_P (Logarithm, MatchesTheModelAtEveryLengthAndAlignment)
{
    kit::Sweep sweep;
    // Lengths cluster around 32, 40, 64 and 256 and their neighbours, up to 520 elements, which
    // spans more than two chunks of 256.
    sweep.counts = { 1, 2, 3, 4, 5, 7, 8, 9, 31, 32, 33, 34, 35, 36, 39, 40, 41, 63, 64, 65, 255, 256, 257, 260, 300, 520 };
    const auto body = [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        float* srcDst = arrays.floats (0, static_cast<std::size_t> (n));
        std::vector<float> x (static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
        {
            x[static_cast<std::size_t> (i)] = logarithmArgumentAt (i, n);
            kit::set (srcDst, i, x[static_cast<std::size_t> (i)]);
        }
        const PrimStatus status = entry() (srcDst, n);
        // The model is told the array's address, so its values and status follow the same layout
        // the entry sees.
        const auto expected = reference::ln (x, addressOf (srcDst));
        ASSERT_EQ (status, expected.status) << arrays.describe();
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (bits (kit::get (srcDst, i)), bits (expected.values[static_cast<std::size_t> (i)]))
                << "ln of " << x[static_cast<std::size_t> (i)] << " at " << i << ", " << arrays.describe();
    };
    kit::sweepLengthsAndOffsets (sweep, body);
    kit::sweepPageEnds (kit::lengths (1, 70), body);
}

TEST_P (Logarithm, WithinThreeUlpsFourWideAndFiveEightWide)
{
    // Every 4099th positive normal float: in runs of 31 (all four-wide) and in
    // aligned chunks of 256 (all eight-wide; each element's partner is the
    // sample four places away).
    std::vector<float> x;
    // Positive normal floats only, by bit pattern, from the smallest normal up to but not
    // including +inf.
    for (std::uint64_t b = 0x00800000u; b < 0x7F800000u; b += 4099)
        x.push_back (fromBits (static_cast<std::uint32_t> (b)));
    // Trimmed to whole multiples of 256, so the eight-wide pass reads full chunks.
    x.resize (x.size() / 256 * 256);

    struct Path
    {
        int run;
        double bound;
        const char* name;
    };
    // Each path has its own bound: 3 ulp for runs of 31 and 5 for aligned chunks of 256.
    for (const Path path : { Path { 31, 3.0, "four-wide" }, Path { 256, 5.0, "eight-wide" } })
    {
        // 16-byte aligned, so every batch of both run lengths starts on the same alignment.
        alignas (16) float y[256];
        double worst = 0.0;
        float worstInput = 0.0f;
        // Batches step by the run length and drop any remainder shorter than a run.
        for (std::size_t start = 0; start + static_cast<std::size_t> (path.run) <= x.size(); start += static_cast<std::size_t> (path.run))
        {
            std::memcpy (y, x.data() + start, static_cast<std::size_t> (path.run) * sizeof (float));
            ASSERT_EQ (entry() (y, path.run), primOk);
            for (int k = 0; k < path.run; ++k)
            {
                const float input = x[start + static_cast<std::size_t> (k)];
                const double error = reference::ulpError (y[k], std::log (static_cast<double> (input)));
                if (error > worst)
                {
                    worst = error;
                    worstInput = input;
                }
            }
        }
        EXPECT_LE (worst, path.bound) << path.name << ", at " << worstInput;
    }
}

TEST_P (Logarithm, LeavesMxcsrControlAndEarlierFlags)
{
    // Ordinary arguments, with table entries at positions 6, 19 and 32.
    float values[40];
    for (int k = 0; k < 40; ++k)
        values[k] = logarithmArgumentAt (k, 40);
    // Unlike the exponential, the logarithm is checked in the mode that lets it raise flags.
    kit::expectMxcsrKept ([&] {
        float copy[40];
        std::memcpy (copy, values, sizeof copy);
        entry() (copy, 40);
    }, kit::MxcsrFlags::MayRaise);
}

KIT_INSTANTIATE_VARIANTS (Logarithm, { { "primLnAvx", &primLnAvx }, { "primLnSse42", &primLnSse42 }, { "primLnSse3", &primLnSse3 } });

/** The kernel without a caller, in the Sse42 and Sse3 sets. */
using LnOutOfPlaceKernel = int (*) (const float* src, float* dst, int count, void* workspace);

class LogarithmOutOfPlaceKernel : public kit::VariantTest<LnOutOfPlaceKernel>
{
};

TEST_P (LogarithmOutOfPlaceKernel, FollowsItsSource)
{
    kit::Sweep sweep;
    sweep.arrays = 2;
    sweep.counts = { 1, 3, 31, 32, 33, 45, 256 };
    kit::sweepLengthsAndOffsets (sweep, [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        float* src = arrays.floats (0, static_cast<std::size_t> (n));
        float* dst = arrays.floats (1, static_cast<std::size_t> (n));
        std::vector<float> x (static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
        {
            // Shifting the position by five moves the table entries to i = 1, 14, 27 and so on, so
            // the kernel sees them at other places than the entry did.
            x[static_cast<std::size_t> (i)] = logarithmArgumentAt (i + 5, n);
            kit::set (src, i, x[static_cast<std::size_t> (i)]);
        }
        // Workspace of the size the header declares, 16-byte aligned, handed to the kernel for
        // each call.
        alignas (16) unsigned char workspace[primLnWorkspaceBytes];
        const int result = entry() (src, dst, n, workspace);
        const auto expected = reference::ln (x, addressOf (src));
        // The kernel reports 2 where the entry warns of a zero, 4 where it warns of a negative,
        // and 0 otherwise.
        ASSERT_EQ (result, expected.status == primWarnLogOfZero ? 2 : expected.status == primWarnLogOfNegative ? 4 : 0);
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (bits (kit::get (dst, i)), bits (expected.values[static_cast<std::size_t> (i)])) << i << ", " << arrays.describe();
            // Out of place: the source must be unchanged.
            ASSERT_EQ (bits (kit::get (src, i)), bits (x[static_cast<std::size_t> (i)])) << "the source changed";
        }
    });
}

TEST_P (LogarithmOutOfPlaceKernel, ACountBelowOneTouchesNothing)
{
    // The arrays have zero size, and the kernel must return 0 for each count below one.
    kit::sweepCountsBelowOne (2, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        alignas (16) unsigned char workspace[primLnWorkspaceBytes];
        EXPECT_EQ (entry() (arrays.floats (0, 0), arrays.floats (1, 0), static_cast<int> (n), workspace), 0) << arrays.describe();
    });
}

KIT_INSTANTIATE_VARIANTS (LogarithmOutOfPlaceKernel, { { "primLnOutOfPlaceKernelSse42", &primLnOutOfPlaceKernelSse42 },
                                                       { "primLnOutOfPlaceKernelSse3", &primLnOutOfPlaceKernelSse3 } });
