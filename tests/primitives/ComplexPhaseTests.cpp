/*
 * Tests the complex-phase primitives, which write the angle atan2(im, re) of each interleaved
 * pair, in the Avx, Sse42, Sse3 and Level23 variants. Ordinary values must match
 * reference::complexPhase bit for bit across lengths, offsets and page ends. Zero, infinite and
 * NaN parts must give the bits listed in specialRows wherever they sit in a group. Quotients
 * outside the float range and subnormal real parts must give the exactly rounded angle. Random
 * inputs must stay within 5e-7 radians of atan2 in double. Further tests cover argument checks and
 * MXCSR flags, and require the Avx, Sse42 and Sse3 members and their split kernels to give
 * identical bits.
 */
#include "primitives/ComplexPhase.h"
#include "primitives/LevelDispatch.h"
#include "primitives/FloatingPointControl.h"

#include "primitives/kit/Arrays.h"
#include "primitives/kit/Variants.h"
#include "primitives/reference/ComplexPhase.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace
{
using PhaseEntry = PrimStatus (*) (const float*, float*, int);

class ComplexPhase : public kit::VariantTest<PhaseEntry>
{
protected:
    // Returns one phase per pair. The -7 fill marks any slot left unwritten, since no phase lies
    // outside ±pi.
    std::vector<float> phases (const std::vector<float>& interleaved)
    {
        std::vector<float> out (interleaved.size() / 2, -7.0f);
        EXPECT_EQ (entry() (interleaved.data(), out.data(), static_cast<int> (out.size())), primOk);
        return out;
    }
};

// Goes through memcpy to build NaNs with a chosen sign and payload, and random floats from random
// bits.
float floatWithBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

/** The exact angle rounded to float. */
float exactPhase (float re, float im)
{
    // The target for the quotient-overflow and subnormal cases, which must match it bit for bit.
    return static_cast<float> (std::atan2 (static_cast<double> (im), static_cast<double> (re)));
}

/** Ordinary values of every sign and a wide range of quotients; every 29th real
    part is 2e36, so its group divides. */
void fillSweepValues (float* src, int n)
{
    for (int k = 0; k < n; ++k)
    {
        // k = 17, 46, 75 and so on take the 2e36 real part. The others scale a sine by 2^(k mod 11
        // - 5), that is from 2^-5 to 2^5, so the quotients span a wide range.
        const float re = k % 29 == 17 ? 2e36f : std::sin (0.7f * static_cast<float> (k) + 0.3f) * std::ldexp (1.0f, k % 11 - 5);
        // Imaginary parts are scaled from 2^-3 to 2^3 with a different period, so the two scales
        // combine in many ways.
        const float im = std::cos (1.3f * static_cast<float> (k)) * std::ldexp (1.0f, k % 7 - 3);
        kit::set (src, 2 * k, re);
        kit::set (src, 2 * k + 1, im);
    }
}

/** The table of zero, infinite and NaN parts; the NaNs carry payloads and signs
    so that "with its sign bit cleared" shows. */
struct SpecialRow
{
    float re, im;
    // Held as bits, so the sign of a zero and a NaN's payload are compared too.
    std::uint32_t expected;
    const char* why;
};

const float negativeNan = floatWithBits (0xFFC01234u);
// A second NaN with a different payload, so the row where both parts are NaN can tell which one
// came back.
const float positiveNan = floatWithBits (0x7FC05678u);

// As the row texts state, some results differ from std::atan2. Both zero parts give +0 whatever
// their signs, (inf, -3) gives +0 rather than -0, and a NaN comes back with its sign bit cleared.
const SpecialRow specialRows[] = {
    { 0.0f, 0.0f, 0x00000000u, "(+0, +0) gives +0" },
    { -0.0f, -0.0f, 0x00000000u, "(-0, -0) gives +0" },
    { 0.0f, negativeNan, 0x7FC01234u, "(0, NaN) gives im without its sign" },
    { -0.0f, 5.0f, 0x3FC90FDBu, "(-0, 5) gives pi/2" },
    { 0.0f, -5.0f, 0xBFC90FDBu, "(0, -5) gives -pi/2" },
    { 0.0f, -INFINITY, 0xBFC90FDBu, "(0, -inf) gives -pi/2" },
    { negativeNan, 3.0f, 0x7FC01234u, "a NaN real part without its sign" },
    { negativeNan, positiveNan, 0x7FC01234u, "the real NaN wins" },
    { -INFINITY, 3.0f, 0x40490FDBu, "(-inf, 3) gives pi" },
    { -INFINITY, -0.0f, 0xC0490FDBu, "(-inf, -0) gives -pi" },
    { -INFINITY, -INFINITY, 0xC016CBE4u, "(-inf, -inf) gives -3pi/4" },
    { -INFINITY, INFINITY, 0x4016CBE4u, "(-inf, inf) gives 3pi/4" },
    { -INFINITY, negativeNan, 0x7FC01234u, "(-inf, NaN) gives im without its sign" },
    { INFINITY, 3.0f, 0x00000000u, "(inf, 3) gives +0" },
    { INFINITY, -3.0f, 0x00000000u, "(inf, -3) gives +0 too" },
    { INFINITY, INFINITY, 0x3F490FDBu, "(inf, inf) gives pi/4" },
    { INFINITY, -INFINITY, 0xBF490FDBu, "(inf, -inf) gives -pi/4" },
    { INFINITY, negativeNan, 0x7FC01234u, "(inf, NaN) gives im without its sign" },
    { 2.5f, negativeNan, 0x7FC01234u, "(finite, NaN) gives im without its sign" },
    { -2.5f, INFINITY, 0x3FC90FDBu, "(finite, inf) gives pi/2" },
    { 2.5f, -INFINITY, 0xBFC90FDBu, "(finite, -inf) gives -pi/2" },
};
} // namespace

TEST_P (ComplexPhase, MatchesTheEstimateModelAtEveryLengthAndOffset)
{
    const auto body = [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        float* src = arrays.floats (0, 2 * static_cast<std::size_t> (n));
        float* dst = arrays.floats (1, static_cast<std::size_t> (n));
        fillSweepValues (src, n);
        ASSERT_EQ (entry() (src, dst, n), primOk) << arrays.describe();
        // reference::complexPhase gives an optional per pair. The sweep values are all ordinary,
        // so every entry must hold a value, which is then compared bit for bit.
        const auto expected = reference::complexPhase (src, n);
        for (int k = 0; k < n; ++k)
        {
            ASSERT_TRUE (expected[static_cast<std::size_t> (k)].has_value()) << "the sweep holds ordinary values only";
            ASSERT_EQ (kit::bitsOf (kit::get (dst, k)), kit::bitsOf (*expected[static_cast<std::size_t> (k)]))
                << "value " << k << ", " << arrays.describe();
        }
    };
    // The same two sweeps as the magnitude tests: lengths and offsets over two arrays, then page
    // ends for lengths 1 to 70.
    kit::sweepLengthsAndOffsets ({ 2 }, body);
    kit::sweepPageEnds (kit::lengths (1, 70), body);
}

TEST_P (ComplexPhase, SpecialValuesFollowTheTableBesideOrdinaryValues)
{
    // Each row at every position of a group of four and of a padded last group.
    for (const SpecialRow& row : specialRows)
        for (const int length : { 4, 7 })
            for (int position = 0; position < length; ++position)
            {
                // With length 7 the last three pairs form the padded group. Every pair except the
                // special one keeps its sweep value and must still match the model, so a special
                // value must not change its neighbours.
                std::vector<float> src (2 * static_cast<std::size_t> (length));
                fillSweepValues (src.data(), length);
                src[2 * static_cast<std::size_t> (position)] = row.re;
                src[2 * static_cast<std::size_t> (position) + 1] = row.im;
                const auto out = phases (src);
                const auto expected = reference::complexPhase (src.data(), length);
                for (int k = 0; k < length; ++k)
                {
                    const auto got = kit::bitsOf (out[static_cast<std::size_t> (k)]);
                    if (k == position)
                        EXPECT_EQ (got, row.expected) << row.why << ", at " << k << " of " << length;
                    else
                        EXPECT_EQ (got, kit::bitsOf (*expected[static_cast<std::size_t> (k)])) << "beside: " << row.why << ", at " << k;
                }
            }
}

TEST_P (ComplexPhase, QuotientsBeyondTheFloatRangeAndSubnormalRealPartsGiveTheExactAngle)
{
    // The first three have |im/re| above FLT_MAX (for example 1e30 / 1e-30 = 1e60); the rest have
    // real parts below FLT_MIN.
    const float pairs[][2] = {
        { 1e-30f, 1e30f },    { -1e-30f, -3e38f }, { 1.5e-38f, 3e38f }, // the quotient overflows
        { 1e-40f, 1e-40f },   { -1e-41f, 3e-41f }, { 1e-40f, -2.0f },    // subnormal real parts
        { -1e-40f, -0.0f },   { 1e-45f, 0.0f },
    };
    for (const auto& pair : pairs)
    {
        // Alone (in a padded group) and in a full group of ordinary values.
        std::vector<float> src { pair[0], pair[1], 1.0f, 2.0f, -3.0f, 0.5f, 0.25f, -4.0f };
        const auto out = phases (src);
        EXPECT_EQ (kit::bitsOf (out[0]), kit::bitsOf (exactPhase (pair[0], pair[1]))) << "(" << pair[0] << ", " << pair[1] << ")";
        EXPECT_EQ (kit::bitsOf (phases ({ pair[0], pair[1] })[0]), kit::bitsOf (exactPhase (pair[0], pair[1])));
    }
}

TEST_P (ComplexPhase, NamedValues)
{
    // The pairs are (1,1), (-1,0), (-1,-0), (1,-0) and (2e36,2e36). The first and last share the
    // angle pi/4, about 0.785398, and the sign of the zero decides between pi and -pi when re =
    // -1.
    const auto out = phases ({ 1.0f, 1.0f, -1.0f, 0.0f, -1.0f, -0.0f, 1.0f, -0.0f, 2e36f, 2e36f });
    // Only near, not bit-exact: (1, 1) takes the estimate path, which has to be within 5e-7.
    EXPECT_NEAR (out[0], 0.7853981633974483, 5e-7);
    EXPECT_EQ (kit::bitsOf (out[1]), 0x40490FDBu) << "(-1, 0) gives pi";
    EXPECT_EQ (kit::bitsOf (out[2]), 0xC0490FDBu) << "(-1, -0) gives -pi";
    EXPECT_EQ (kit::bitsOf (out[3]), 0x80000000u) << "(1, -0) gives -0";
    EXPECT_NEAR (out[4], 0.7853981633974483, 5e-7) << "a large real part divides";
}

TEST_P (ComplexPhase, StaysWithin5e7RadiansOfTheExactAngle)
{
    // Random finite parts of every magnitude and sign.
    std::mt19937 random (11);
    // Raw 32-bit patterns give finite floats of every exponent; NaNs and infinities are skipped by
    // the isfinite check.
    std::uniform_int_distribution<std::uint32_t> bits (0, 0xFFFFFFFFu);
    std::vector<float> src;
    // 400000 floats make 200000 pairs, and the moderate loop adds another 200000.
    while (src.size() < 400000)
    {
        const float value = floatWithBits (bits (random));
        if (std::isfinite (value))
            src.push_back (value);
    }
    // And parts of moderate size, where most values lie.
    std::uniform_real_distribution<float> moderate (-100.0f, 100.0f);
    for (int k = 0; k < 400000; ++k)
        src.push_back (moderate (random));

    const auto out = phases (src);
    double worst = 0.0;
    for (std::size_t k = 0; k < out.size(); ++k)
        worst = std::max (worst, std::fabs (out[k] - std::atan2 (static_cast<double> (src[2 * k + 1]), static_cast<double> (src[2 * k]))));
    char text[32];
    std::snprintf (text, sizeof text, "%.3g", worst);
    // Stores the worst error in the test report with three significant digits.
    RecordProperty ("maxRadians", text);
    EXPECT_LE (worst, 5e-7);
}

TEST_P (ComplexPhase, ClearsOnlyTheFlagsItRaisedOfInvalidAndUnderflow)
{
    // A NaN raises invalid in the comparisons, a tiny quotient underflow.
    const std::vector<float> src { NAN, 1.0f, 1.0f, 1e-30f, 2.0f, 3.0f };
    std::vector<float> out (3);
    const int saved = cpuGetMxcsr();
    // In MXCSR, 0x01 is the invalid flag and 0x10 the underflow flag. The call starts with no
    // flags set, all of them, or only one of the two.
    for (const int flagsBefore : { 0, cpuMxcsrFlags, 0x01, 0x10 })
    {
        const int before = cpuMxcsrDefault | flagsBefore;
        // MXCSR is read back and then restored to the saved value before the checks, so the checks
        // and later tests run under the saved setting.
        cpuSetMxcsr (before);
        entry() (src.data(), out.data(), 3);
        const int after = cpuGetMxcsr();
        cpuSetMxcsr (saved);
        EXPECT_EQ (after & ~cpuMxcsrFlags, before & ~cpuMxcsrFlags) << std::hex << "control bits: 0x" << after;
        // Invalid and underflow come out exactly as they went in: flags the call raised are
        // cleared, and flags already set stay set.
        EXPECT_EQ (after & 0x11, flagsBefore & 0x11) << std::hex << "MXCSR 0x" << before << " became 0x" << after;
        // No flag that was already set may be cleared.
        EXPECT_EQ (after & flagsBefore, flagsBefore) << std::hex << "MXCSR 0x" << before << " became 0x" << after;
    }
}

TEST_P (ComplexPhase, EntryChecks)
{
    const float src[2] = { 1.0f, 1.0f };
    float dst = -7.0f;
    EXPECT_EQ (entry() (nullptr, &dst, 0), primErrNullPointer) << "pointers first";
    EXPECT_EQ (entry() (src, nullptr, 1), primErrNullPointer);
    EXPECT_EQ (entry() (src, &dst, 0), primErrBadLength);
    EXPECT_EQ (entry() (src, &dst, -1), primErrBadLength);
    // dst still holds -7 after every failing call.
    EXPECT_EQ (dst, -7.0f);
}

// Unlike the magnitude tests, Level23 also runs the parameterized tests here.
KIT_INSTANTIATE_VARIANTS (ComplexPhase, { { "primComplexPhaseAvx", &primComplexPhaseAvx },
                                          { "primComplexPhaseSse42", &primComplexPhaseSse42 },
                                          { "primComplexPhaseSse3", &primComplexPhaseSse3 },
                                          { "primComplexPhaseLevel23", &primComplexPhaseLevel23 } });

//==============================================================================
TEST (ComplexPhaseMembers, AllGiveTheSameBitsAndTheSplitKernelsTheSameAsTheInterleaved)
{
    // Pairs each variant's interleaved entry with its split kernel, which takes the real and
    // imaginary parts in separate arrays and returns no status.
    struct Member
    {
        const char* name;
        PhaseEntry entry;
        void (*split) (const float*, const float*, float*, int);
    };
    const Member members[] = { { "primComplexPhaseAvx", &primComplexPhaseAvx, &primSplitPhaseKernelAvx },
                               { "primComplexPhaseSse42", &primComplexPhaseSse42, &primSplitPhaseKernelSse42 },
                               { "primComplexPhaseSse3", &primComplexPhaseSse3, &primSplitPhaseKernelSse3 } };

    // Ordinary values with special ones and large real parts among them.
    constexpr int n = 4003;
    // 4003 pairs leave a partial last group after whole groups of four or eight.
    std::vector<float> src (2 * n), re (n), im (n);
    fillSweepValues (src.data(), n);
    // Every 37th pair takes the real part of the next row in specialRows and keeps the sweep's
    // imaginary part, so special values land at varied positions within their groups.
    for (int k = 0; k < n; k += 37)
        src[2 * static_cast<std::size_t> (k)] = specialRows[k % std::size (specialRows)].re;
    for (int k = 0; k < n; ++k)
    {
        re[static_cast<std::size_t> (k)] = src[2 * static_cast<std::size_t> (k)];
        im[static_cast<std::size_t> (k)] = src[2 * static_cast<std::size_t> (k) + 1];
    }

    std::vector<float> first;
    for (const Member& member : members)
    {
        // Variants the processor cannot run are skipped; the first one that runs becomes the
        // reference for the others.
        if (! kit::missingFeatures (member.name).empty())
            continue;
        std::vector<float> interleaved (n), split (n);
        ASSERT_EQ (member.entry (src.data(), interleaved.data(), n), primOk);
        member.split (re.data(), im.data(), split.data(), n);
        // The split kernel must match its own interleaved entry byte for byte.
        EXPECT_EQ (std::memcmp (interleaved.data(), split.data(), n * sizeof (float)), 0) << member.name;
        if (first.empty())
            first = interleaved;
        // For the first member this compares it with itself; each later one must match it.
        EXPECT_EQ (std::memcmp (interleaved.data(), first.data(), n * sizeof (float)), 0) << member.name;
    }
}

TEST (ComplexPhaseMembers, SplitKernelsTouchNothingForACountBelowOne)
{
    const std::pair<const char*, void (*) (const float*, const float*, float*, int)> kernels[] = {
        { "primSplitPhaseKernelAvx", &primSplitPhaseKernelAvx },
        { "primSplitPhaseKernelSse42", &primSplitPhaseKernelSse42 },
        { "primSplitPhaseKernelSse3", &primSplitPhaseKernelSse3 },
    };
    for (const auto& [name, kernel] : kernels)
    {
        if (! kit::missingFeatures (name).empty())
            continue;
        SCOPED_TRACE (name);
        // Passes zero-size arrays with each count below one. The split kernels return no status,
        // so touching no memory is the only requirement.
        kit::sweepCountsBelowOne (3, [&] (std::int64_t n, kit::CaseArrays& arrays) {
            kernel (arrays.floats (0, 0), arrays.floats (1, 0), arrays.floats (2, 0), static_cast<int> (n));
        });
    }
}

