/*
 * Tests the members of the vectorised float sine-and-cosine routine, each parameterised test
 * running once per member through the kit's variant fixture, which supplies entry() and name().
 * Outputs are checked bit for bit against reference models of the vector lane, the Sse tail
 * element and the Sse scalar path, or, where no model applies, to within 0.6 ulp of
 * double-precision std::sin and std::cos. Free tests then compare the members with one another,
 * pin the large-argument reduction to known quadrants and remainders, and check the exception
 * flags each fault routine raises.
 */
#include "primitives/FloatingPointControl.h"
#include "primitives/SinCos.h"

#include "primitives/kit/Arrays.h"
#include "primitives/kit/Variants.h"
#include "primitives/reference/SinCos.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
using SinCosEntry = PrimStatus (*) (const float*, float*, float*, int);

// Fixture over one member's entry pointer; most tests branch on isAvx, because the Avx and Sse
// members differ in their slow path, their tail handling and the order of their argument checks.
class SinCos : public kit::VariantTest<SinCosEntry>
{
protected:
    // Decides by the name given at instantiation, so the Avx branches follow that name's entry and
    // not the pointer.
    bool isAvx() const { return std::string (name()) == "primSinCosAvx"; }

    // One call's results: the returned status plus sine and cosine arrays sized like the input.
    struct Outputs
    {
        PrimStatus status;
        std::vector<float> sine, cosine;
    };

    Outputs run (const std::vector<float>& x)
    {
        // The status starts at 0 and is overwritten by the call; both output vectors hold x.size()
        // floats, so the entry writes exactly n values into each.
        Outputs out { 0, std::vector<float> (x.size()), std::vector<float> (x.size()) };
        out.status = entry() (x.data(), out.sine.data(), out.cosine.data(), static_cast<int> (x.size()));
        return out;
    }
};

/** The scalar path of the member under test, as the Sse members' groups call it. */
using ScalarPath = void (*) (int, const float*, float*, float*, int*);
// Any name but primSinCosSse42 gets the Sse3 scalar path; the sweep test calls this only for Sse
// members.
ScalarPath scalarPathOf (const std::string& member)
{
    return member == "primSinCosSse42" ? &primSinCosScalarPathSse42 : &primSinCosScalarPathSse3;
}

// memcpy reinterprets the 32 bits without breaking aliasing rules, e.g. 0x3F800000 gives 1.0f.
float floatWithBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

/** Error in units of the last place of the float binade that holds the exact value. */
double ulpError (float got, double exact)
{
    // An exact zero has no binade, so +0 and -0 both score 0 and any nonzero result scores
    // infinity.
    if (exact == 0.0)
        return got == 0.0f ? 0.0 : INFINITY;
    // The ulp is 2^(e-23) for the binade exponent e of the exact value, with e floored at -126 so
    // subnormals use their fixed spacing 2^-149; e.g. exact 0.75 has e = -1, so ulp = 2^-24 and a
    // result off by 2^-25 scores 0.5.
    const double ulp = std::ldexp (1.0, std::max (std::ilogb (exact), -126) - 23);
    return std::fabs (static_cast<double> (got) - exact) / ulp;
}

// Pools the error of sine and cosine outputs over many arguments: the worst ulp error, the
// argument that produced it, and how many outputs were correctly rounded.
struct ErrorStatistics
{
    double maxUlps = 0.0;
    float worstArgument = 0.0f;
    long outputs = 0;
    long correctlyRounded = 0;

    void add (float x, float sine, float cosine)
    {
        const double exactSine = std::sin (static_cast<double> (x)), exactCosine = std::cos (static_cast<double> (x));
        for (const auto& [got, exact] : { std::pair { sine, exactSine }, std::pair { cosine, exactCosine } })
        {
            const double error = ulpError (got, exact);
            // Equal errors keep the first argument that reached the maximum.
            if (! (error <= maxUlps))
            {
                maxUlps = error;
                worstArgument = x;
            }
            ++outputs;
            // Correctly rounded means equal to the double result converted to float.
            correctlyRounded += got == static_cast<float> (exact) ? 1 : 0;
        }
    }

    // With no outputs added this is 0/0, a NaN.
    double correctlyRoundedShare() const { return static_cast<double> (correctlyRounded) / static_cast<double> (outputs); }
};

/** Arguments over every quadrant; every 19th is large enough to send its group
    to the slow path, every 23rd is -0 (whose sine depends on the path). */
float sweepArgument (int i)
{
    // The order of the checks matters where both apply: an index with i % 19 == 11 gets 12345.678
    // even if i % 23 == 5.
    if (i % 19 == 11)
        return 12345.678f;
    if (i % 23 == 5)
        return -0.0f;
    // Other indices step through 37 small offsets around a base that grows by 271.3 every 37
    // indices; e.g. i = 0 gives -10.98 and i = 40 gives (3 - 18) * 0.61 + 271.3 = 262.15.
    return (static_cast<float> (i % 37) - 18.0f) * 0.61f + static_cast<float> (i / 37) * 271.3f;
}
} // namespace

//==============================================================================
TEST_P (SinCos, MatchesTheVectorPathModelsAtEveryLengthAndOffset)
{
    const bool avx = isAvx();
    // Run by both kit sweeps for each length and placement; arrays 0, 1 and 2 are the argument,
    // sine and cosine buffers.
    const auto body = [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        float* src = arrays.floats (0, static_cast<std::size_t> (n));
        float* sinOut = arrays.floats (1, static_cast<std::size_t> (n));
        float* cosOut = arrays.floats (2, static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
            kit::set (src, i, sweepArgument (i));
        ASSERT_EQ (entry() (src, sinOut, cosOut, n), primOk) << arrays.describe();

        // n rounded down to a multiple of eight: indices below it lie in full groups, the rest
        // form the tail; e.g. n = 19 gives 16, leaving 16 to 18 as tail.
        const int groups = n & ~7;
        for (int i = 0; i < n; ++i)
        {
            const float x = kit::get (src, i);
            const float sine = kit::get (sinOut, i), cosine = kit::get (cosOut, i);
            // A group element takes its group's path, so all eight arguments are checked; a tail
            // element is checked alone. For i = 10 and n = 19, first = 8 and last = 16.
            const int first = i < groups ? i & ~7 : i, last = i < groups ? first + 8 : i + 1;
            bool slow = false;
            for (int k = first; k < last; ++k)
                slow = slow || (avx ? reference::avxTakesSlowPath (sweepArgument (k)) : reference::sseTakesSlowPath (sweepArgument (k)));

            if (! slow)
            {
                // Avx elements use the lane model even in the tail; Sse elements use it inside
                // groups and the separate tail model after.
                const auto expected = avx || i < groups ? (avx ? reference::avxVectorLane (x) : reference::sseVectorLane (x))
                                                        : reference::sseTailElement (x);
                ASSERT_EQ (kit::bitsOf (sine), kit::bitsOf (expected.sine)) << "sine of " << x << " at " << i << ", " << arrays.describe();
                ASSERT_EQ (kit::bitsOf (cosine), kit::bitsOf (expected.cosine)) << "cosine of " << x << " at " << i << ", " << arrays.describe();
            }
            else if (! avx)
            {
                // The whole group went through the scalar path, element by element.
                float expectedSine, expectedCosine;
                int status = 0;
                const float alone[1] = { x };
                // Each element goes through the scalar path alone, so its expectation does not
                // depend on its neighbours; the status it writes is not checked.
                scalarPathOf (name()) (0, alone, &expectedSine, &expectedCosine, &status);
                ASSERT_EQ (kit::bitsOf (sine), kit::bitsOf (expectedSine)) << "element " << i << ", " << arrays.describe();
                ASSERT_EQ (kit::bitsOf (cosine), kit::bitsOf (expectedCosine)) << "element " << i << ", " << arrays.describe();
            }
            else
            {
                // No model covers the Avx slow path, so it is held only to 0.6 ulp of the double
                // result.
                ASSERT_LE (ulpError (sine, std::sin (static_cast<double> (x))), 0.6) << "element " << i << ", " << arrays.describe();
                ASSERT_LE (ulpError (cosine, std::cos (static_cast<double> (x))), 0.6) << "element " << i << ", " << arrays.describe();
            }
        }
    };
    // Lengths 1 to 70 cover tails with no group, exactly one group, and several groups followed by
    // tails.
    kit::sweepLengthsAndOffsets ({ 3, kit::lengths (1, 70), 8 }, body);
    kit::sweepPageEnds (kit::lengths (1, 70), body);
}

TEST_P (SinCos, SpecialArguments)
{
    {
        SCOPED_TRACE ("zero");
        const auto out = run ({ 0.0f });
        EXPECT_EQ (out.status, primOk);
        // Checked by bits, so a -0 sine of +0 fails here.
        EXPECT_EQ (kit::bitsOf (out.sine[0]), 0u);
        EXPECT_EQ (out.cosine[0], 1.0f);
    }
    for (const float infinity : { INFINITY, -INFINITY })
    {
        // In the tail and inside a group: NaN pairs there, the others computed.
        for (const int length : { 3, 11 })
        {
            SCOPED_TRACE (std::to_string (infinity) + " among " + std::to_string (length));
            std::vector<float> x (static_cast<std::size_t> (length));
            for (int i = 0; i < length; ++i)
                x[static_cast<std::size_t> (i)] = 1.0f + static_cast<float> (i);
            x[1] = infinity;
            const auto out = run (x);
            // One infinity makes the whole call report a domain warning while its neighbours are
            // still computed.
            EXPECT_EQ (out.status, primWarnDomain);
            // Both outputs must match one exact bit pattern, so another NaN encoding fails.
            EXPECT_EQ (kit::bitsOf (out.sine[1]), 0xFFC00000u);
            EXPECT_EQ (kit::bitsOf (out.cosine[1]), 0xFFC00000u);
            // For length 3 the last index is 2, checked twice; for 11 it is the tail element 10.
            for (int i : { 0, 2, length - 1 })
            {
                const auto k = static_cast<std::size_t> (i);
                EXPECT_LE (ulpError (out.sine[k], std::sin (static_cast<double> (x[k]))), 0.6) << i;
                EXPECT_LE (ulpError (out.cosine[k], std::cos (static_cast<double> (x[k]))), 0.6) << i;
            }
        }
    }
    for (const int length : { 1, 8 })
    {
        SCOPED_TRACE ("NaN among " + std::to_string (length));
        std::vector<float> x (static_cast<std::size_t> (length), 0.5f);
        x[0] = NAN;
        const auto out = run (x);
        // Unlike an infinity, a NaN argument leaves the status at primOk.
        EXPECT_EQ (out.status, primOk);
        EXPECT_TRUE (std::isnan (out.sine[0]));
        EXPECT_TRUE (std::isnan (out.cosine[0]));
        if (length > 1)
        {
            // The remaining elements are all 0.5, so checking the last one covers a computed
            // neighbour.
            EXPECT_LE (ulpError (out.sine.back(), std::sin (0.5)), 0.6) << "the others are computed";
        }
    }
    // The edges of the vector path and the top of the float range, alone and in a group.
    for (const float x : { 10000.0f, std::nextafter (10000.0f, INFINITY), -10000.0f, 1e30f, FLT_MAX, -FLT_MAX })
        for (const int length : { 1, 8 })
        {
            // Length 8 fills a whole group with x, so the group goes down whichever path x
            // selects.
            const auto out = run (std::vector<float> (static_cast<std::size_t> (length), x));
            EXPECT_EQ (out.status, primOk);
            EXPECT_LE (ulpError (out.sine[0], std::sin (static_cast<double> (x))), 0.6) << "sine of " << x << " among " << length;
            EXPECT_LE (ulpError (out.cosine[0], std::cos (static_cast<double> (x))), 0.6) << "cosine of " << x << " among " << length;
        }
}

TEST_P (SinCos, EntryChecksInTheMembersOrder)
{
    const float x[1] = { 1.0f };
    // Sentinels: the checks after the calls confirm that no rejected call wrote an output.
    float sine = -1.0f, cosine = -1.0f;
    // The Avx member looks at the count first, the Sse members at the pointers.
    EXPECT_EQ (entry() (nullptr, &sine, &cosine, 0), isAvx() ? primErrBadLength : primErrNullPointer);
    // Zero and negative counts are both rejected as bad length once the pointers are valid.
    EXPECT_EQ (entry() (x, &sine, &cosine, 0), primErrBadLength);
    EXPECT_EQ (entry() (x, &sine, &cosine, -3), primErrBadLength);
    EXPECT_EQ (entry() (nullptr, &sine, &cosine, 1), primErrNullPointer);
    EXPECT_EQ (entry() (x, nullptr, &cosine, 1), primErrNullPointer);
    EXPECT_EQ (entry() (x, &sine, nullptr, 1), primErrNullPointer);
    EXPECT_EQ (sine, -1.0f);
    EXPECT_EQ (cosine, -1.0f);
}

TEST_P (SinCos, VectorPathsFollowTheirModelsWithinAboutHalfAnUlpUpTo10000)
{
    // A dense grid, every binade from 2^-20 up, and the floats nearest k pi/2
    // (where the reduction cancels most) with their neighbours.
    std::vector<float> x;
    // 2^18 + 1 evenly spaced points from -10000 to 10000 inclusive, step 20000 / 2^18, about
    // 0.0763.
    for (int i = 0; i <= (1 << 18); ++i)
        x.push_back (-10000.0f + static_cast<float> (i) * (20000.0f / (1 << 18)));
    // Binades 2^-20 to 2^13 with 256 significands each; the top binade reaches about 16352 and is
    // trimmed below.
    for (int e = -20; e < 14; ++e)
        for (int i = 0; i < 256; ++i)
            for (const float sign : { 1.0f, -1.0f })
                x.push_back (sign * std::ldexp (1.0f + static_cast<float> (i) / 256.0f, e));
    // 6366 * pi/2 is about 9999.7, the last multiple below 10000.
    for (int k = 1; k <= 6366; ++k)
    {
        float nearest = static_cast<float> (k * 1.5707963267948966);
        // Two steps toward zero, then five pushes going up, give the float nearest k pi/2 and the
        // two floats on each side of it.
        for (int step = 0; step < 2; ++step)
            nearest = std::nextafter (nearest, 0.0f);
        for (int step = 0; step < 5; ++step, nearest = std::nextafter (nearest, INFINITY))
            for (const float sign : { 1.0f, -1.0f })
                x.push_back (sign * nearest);
    }
    // Keeps only the range where the lane and tail models are expected to match.
    x.erase (std::remove_if (x.begin(), x.end(), [] (float v) { return std::fabs (v) > 10000.0f; }), x.end());

    const auto out = run (x);
    // Full groups end here; the model chosen below mirrors the sweep test's split.
    const std::size_t groups = x.size() & ~std::size_t { 7 };
    ErrorStatistics statistics;
    int mismatches = 0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        statistics.add (x[i], out.sine[i], out.cosine[i]);
        const auto expected = isAvx() ? reference::avxVectorLane (x[i])
                                      : (i < groups ? reference::sseVectorLane (x[i]) : reference::sseTailElement (x[i]));
        if (kit::bitsOf (out.sine[i]) != kit::bitsOf (expected.sine) || kit::bitsOf (out.cosine[i]) != kit::bitsOf (expected.cosine))
        {
            // The running count reports only the first three mismatches; the EXPECT_EQ after the
            // loop still fails on any.
            EXPECT_LT (++mismatches, 4) << "the model gives " << expected.sine << ", " << expected.cosine << " for " << x[i];
        }
    }
    EXPECT_EQ (mismatches, 0);
    // Written to the test report as properties so accuracy can be followed across runs.
    RecordProperty ("maxUlps", std::to_string (statistics.maxUlps));
    RecordProperty ("correctlyRounded", std::to_string (statistics.correctlyRoundedShare()));

    // The Avx polynomial alone is 0.101 ulp off sin near pi/2, so that path
    // reaches 0.605 ulp (over every float up to 10000), just above 0.6.
    EXPECT_LE (statistics.maxUlps, isAvx() ? 0.61 : 0.6) << "at " << statistics.worstArgument;
}

TEST_P (SinCos, SlowPathsAreNearlyAlwaysCorrectlyRoundedInEveryBinade)
{
    // Seven arguments of a binade and 1e20 per group of eight: the whole group
    // takes the slow path in every member.
    constexpr int groupsPerBinade = 586; // 4102 arguments
    std::mt19937 random (27);
    // 24 random bits: the lowest becomes the sign and the upper 23 the significand.
    std::uniform_int_distribution<std::uint32_t> significandAndSign (0, 0xFFFFFF);
    // Biased exponents 103 to 254, every normal binade from 2^-24 to 2^127.
    for (int e = -24; e < 128; ++e)
    {
        std::vector<float> x;
        for (int g = 0; g < groupsPerBinade; ++g)
        {
            for (int k = 0; k < 7; ++k)
            {
                const std::uint32_t bits = significandAndSign (random);
                x.push_back (floatWithBits (((bits & 1u) << 31) | (static_cast<std::uint32_t> (e + 127) << 23) | (bits >> 1)));
            }
            // The eighth element, 1e20, forces its whole group onto the slow path.
            x.push_back (1e20f);
        }
        const auto out = run (x);
        ErrorStatistics statistics;
        // Skips index 7 of each group, the 1e20 filler.
        for (std::size_t i = 0; i < x.size(); ++i)
            if (i % 8 != 7)
                statistics.add (x[i], out.sine[i], out.cosine[i]);
        EXPECT_LE (statistics.maxUlps, 0.6) << "binade 2^" << e << ", at " << statistics.worstArgument;
        // At least 99.9 per cent of the sine and cosine outputs in each binade must be correctly
        // rounded.
        EXPECT_GE (statistics.correctlyRoundedShare(), 0.999) << "binade 2^" << e;
    }
}

TEST_P (SinCos, ControlRegister)
{
    // A vector group with a subnormal, a group with an infinity, a tail.
    const std::vector<float> x { 0.1f, 1e-40f, 2.5f, -7.0f, 0.3f, 100.0f, -0.7f, 3.0f,
                                 1.0f, INFINITY, 2.0f, 5.5f, -1e-39f, 9.0f, 40.0f, 0.25f, 1e-40f, 2.5f };
    // The baseline runs in default modes, and the caller's register is restored straight after so
    // later assertions run under it.
    const int saved = cpuGetMxcsr();
    cpuSetMxcsr (cpuMxcsrDefault);
    const auto inDefaultModes = run (x);
    cpuSetMxcsr (saved);

    struct Mode
    {
        const char* name;
        int bits;
    };
    // Mode bits are ORed onto the default value; "all of them" combines flush to zero, denormals
    // are zero and round toward zero.
    const Mode modes[] = { { "default", 0 },          { "flush to zero", 0x8000 }, { "denormals are zero", 0x40 },
                           { "round down", 0x2000 },  { "round up", 0x4000 },      { "round toward zero", 0x6000 },
                           { "all of them", 0xE040 } };
    for (const Mode& mode : modes)
    {
        // Modes with the denormals-are-zero bit run only when cpuHasDaz reports support.
        if ((mode.bits & 0x40) != 0 && cpuHasDaz() == 0)
            continue;
        // The second pass sets every sticky flag beforehand to check that none is cleared.
        for (const int flagsBefore : { 0, cpuMxcsrFlags })
        {
            SCOPED_TRACE (std::string (mode.name) + (flagsBefore != 0 ? ", flags set before" : ", flags clear before"));
            const int before = cpuMxcsrDefault | mode.bits | flagsBefore;
            cpuSetMxcsr (before);
            const auto out = run (x);
            const int after = cpuGetMxcsr();
            // Restored before any assertion runs, so gtest works under the caller's modes.
            cpuSetMxcsr (saved);

            EXPECT_EQ (out.status, primWarnDomain);
            // Outside the flag bits, the register must come back exactly as it was set; flags may
            // only be added.
            EXPECT_EQ (after & ~cpuMxcsrFlags, before & ~cpuMxcsrFlags) << std::hex << "MXCSR 0x" << before << " became 0x" << after;
            EXPECT_EQ (after & flagsBefore, flagsBefore) << std::hex << "MXCSR 0x" << before << " became 0x" << after;
            EXPECT_NE (after & 0x1, 0) << "the infinity raises invalid operation";
            if (! isAvx())
                for (std::size_t i = 0; i < x.size(); ++i)
                {
                    // The Sse members run in the default modes whatever the caller's.
                    EXPECT_EQ (kit::bitsOf (out.sine[i]), kit::bitsOf (inDefaultModes.sine[i])) << i;
                    EXPECT_EQ (kit::bitsOf (out.cosine[i]), kit::bitsOf (inDefaultModes.cosine[i])) << i;
                }
        }
    }
}

KIT_INSTANTIATE_VARIANTS (SinCos, { { "primSinCosAvx", &primSinCosAvx },
                                    { "primSinCosSse42", &primSinCosSse42 },
                                    { "primSinCosSse3", &primSinCosSse3 } });

//==============================================================================
TEST (SinCosMembers, Sse42EqualsSse3AndAvxIsWithinAnUlpOfThem)
{
    const bool sse = kit::missingFeatures ("primSinCosSse42").empty();
    const bool avx = kit::missingFeatures ("primSinCosAvx").empty();
    if (! sse)
        GTEST_SKIP() << "needs SSE4.2";

    std::vector<float> x;
    std::mt19937 random (5);
    std::uniform_real_distribution<float> moderate (-10000.0f, 10000.0f);
    for (int i = 0; i < 100000; ++i)
        x.push_back (i % 50 == 0 ? moderate (random) * 1e5f : moderate (random));
    const int n = static_cast<int> (x.size());
    std::vector<float> sin3 (x.size()), cos3 (x.size()), sin42 (x.size()), cos42 (x.size()), sinAvx (x.size()), cosAvx (x.size());
    ASSERT_EQ (primSinCosSse3 (x.data(), sin3.data(), cos3.data(), n), primOk);
    ASSERT_EQ (primSinCosSse42 (x.data(), sin42.data(), cos42.data(), n), primOk);
    // The Sse42 and Sse3 members must agree in every bit, the sign of zero included.
    EXPECT_EQ (std::memcmp (sin3.data(), sin42.data(), x.size() * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (cos3.data(), cos42.data(), x.size() * sizeof (float)), 0);
    if (! avx)
        return;
    ASSERT_EQ (primSinCosAvx (x.data(), sinAvx.data(), cosAvx.data(), n), primOk);
    // Distance between the magnitudes' bit patterns, so neighbouring floats of the same sign are 1
    // apart.
    const auto ulpsApart = [] (float a, float b) { return std::abs (static_cast<std::int64_t> (kit::bitsOf (a) & 0x7FFFFFFF) - static_cast<std::int64_t> (kit::bitsOf (b) & 0x7FFFFFFF)); };
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        // Zeros compare by value (the vector paths give sin (-0) = +0, the Sse tail -0).
        if (sinAvx[i] != sin3[i])
        {
            ASSERT_LE (ulpsApart (sinAvx[i], sin3[i]), 1) << "sine of " << x[i];
        }
        if (cosAvx[i] != cos3[i])
        {
            ASSERT_LE (ulpsApart (cosAvx[i], cos3[i]), 1) << "cosine of " << x[i];
        }
    }
}

TEST (SinCosLargeReduction, LeavesAnAccurateRemainderWithinAQuarterOfPi)
{
    if (! kit::missingFeatures ("primSinCosLargeReductionSse3").empty())
        GTEST_SKIP() << "needs SSE3";
    // Cody-Waite with four parts (below 2^23), five parts (below 2^30), then Payne-Hanek.
    for (const float x : { 131072.0f, 1e6f, -3000000.5f, 8388609.0f, 1e9f, -1073741696.0f, 1073741824.0f, 1e22f, -1e30f, FLT_MAX })
        for (const auto reduce : { &primSinCosLargeReductionSse42, &primSinCosLargeReductionSse3 })
        {
            double remainder[2];
            // Returns the quadrant and writes the remainder as a high and low double.
            const int quadrant = reduce (x, remainder);
            ASSERT_GE (quadrant, 0);
            ASSERT_LE (quadrant, 3);
            // The remainder must lie within pi/4 of the nearest multiple of pi/2.
            EXPECT_LE (std::fabs (remainder[0]), 0.7853981633974484) << x;
            // The low part must be at most 2^-52 of the high part, a renormalised pair.
            EXPECT_LE (std::fabs (remainder[1]), std::ldexp (std::fabs (remainder[0]), -52)) << x << ": not renormalised";

            // sin x from the quadrant and the remainder, against the maths library.
            const double sinY = std::sin (remainder[0]) + std::cos (remainder[0]) * remainder[1];
            const double cosY = std::cos (remainder[0]) - std::sin (remainder[0]) * remainder[1];
            // Quadrants 0 to 3 rebuild sin x as sin y, cos y, -sin y and -cos y, where y is the
            // remainder.
            const double rebuilt[4] = { sinY, cosY, -sinY, -cosY };
            // An absolute tolerance of 1e-15 against the double library result.
            EXPECT_NEAR (rebuilt[quadrant], std::sin (static_cast<double> (x)), 1e-15) << x;
        }
}

TEST (SinCosLargeReduction, GivesTheExactQuadrantAndRemainderOfEveryDouble)
{
    if (! kit::missingFeatures ("primSinCosLargeReductionSse3").empty())
        GTEST_SKIP() << "needs SSE3";
    // Expected values from exact rational arithmetic with pi to 2600 bits: the
    // quadrant of the nearest multiple of pi/2 and the remainder as the double
    // nearest it plus the double nearest the rest.
    struct Case
    {
        double x;
        int quadrant;
        double remainderHigh, remainderLow;
        const char* why;
    };
    const Case cases[] = {
        { 0x1.0000000000000p+17, 3, 0x1.58e8ec12c0aa8p-5, 0x1.95c955afd3e7bp-59, "the smallest argument" },
        { 0x1.0000000000001p+17, 3, 0x1.58e8ec16c0aa8p-5, 0x1.95c955afd3e7bp-59, "a 53-bit significand at the bottom" },
        { 0x1.bf9b3c6059d24p+17, 1, -0x1.6c8132f84c309p-52, 0x1.ce17b8d75fe99p-107, "2^-52 quarter turns from a multiple of pi/2 (pi/4 in four parts)" },
        { 0x1.9eb7148f354d6p+22, 0, 0x1.d0afa32c646cap-53, 0x1.8a3e8edd44243p-109, "2^-53 quarter turns away (four parts)" },
        { 0x1.b951f1572eba5p+23, 3, -0x1.f54f5227a4e84p-60, 0x1.01b19345a7a1cp-118, "2^-60 quarter turns away (five parts)" },
        { 0x1.b951f1572eba5p+29, 0, -0x1.f54f5227a4e84p-54, 0x1.01b19345a7a1cp-112, "2^-54 quarter turns away, just below 2^30" },
        { 0x1.fffffffffffffp+29, 0, -0x1.54a76bd1830eep-1, -0x1.c66f1d081359ap-55, "the last argument of the Cody-Waite steps" },
        { 0x1.0000000000000p+30, 0, -0x1.54a767d1830eep-1, -0x1.c66f1d081359ap-55, "the first argument of the Payne-Hanek step" },
        { 0x1.2b1e1b4e5d2a7p+53, 1, -0x1.6e7e4cc317226p-4, 0x1.895531d748885p-58, "2/pi read from the last bit of a word" },
        { 0x1.23456789abcdfp+54, 2, 0x1.08541d915f91ep-1, 0x1.235e50a150f15p-55, "2/pi read from the first bit of a word" },
        { 0x1.0000000000030p+60, 1, 0x1.47fdca67d66bbp-1, -0x1.53e97c121290cp-55, "2^60 + 12345: sin is +0.8017 (a 24-bit product gave -0.8309)" },
        { 0x1.93e5940000000p+99, 3, -0x1.50f0d49e8d06fp-1, 0x1.1d81cb768d9ebp-55, "1e30 as a float" },
        { 0x1.fffffe0000000p+127, 0, -0x1.191cfe681daf7p-1, 0x1.27fb0413a1020p-55, "the largest float" },
        { 0x1.0000000000001p+200, 0, -0x1.0b23f473b801fp-1, 0x1.db50bd84d06b3p-56, "2/pi needed beyond its first 300 bits" },
        { 0x1.7e43c8800759cp+996, 3, -0x1.39e51e3b9d3d4p-1, 0x1.be718ff3ea04ap-57, "1e300" },
        { 0x1.6ac5b262ca1ffp+849, 1, 0x1.14ae72e6ba22fp-61, -0x1.73eef1477d90ep-118, "2^-61.5 quarter turns away: the nearest any double comes" },
        { 0x1.fffffffffffffp+1023, 2, -0x1.453020ff06b39p-8, -0x1.afad1027849e8p-62, "the largest double" },
        { -0x1.fffffffffffffp+1023, 2, 0x1.453020ff06b39p-8, 0x1.afad1027849e8p-62, "the most negative double: remainder and quadrant negated" },
        { -0x1.0f0cf064dd592p+73, 1, -0x1.19eab99633cd8p-1, 0x1.269e0fc062c98p-57, "-1e22" },
    };
    for (const auto reduce : { &primSinCosLargeReductionSse42, &primSinCosLargeReductionSse3 })
        for (const Case& c : cases)
        {
            SCOPED_TRACE (c.why);
            // Sentinels that no correct remainder equals, so an unwritten output fails.
            double remainder[2] = { -9.0, -9.0 };
            EXPECT_EQ (reduce (c.x, remainder), c.quadrant);
            // The high part must match exactly, not merely closely.
            EXPECT_EQ (remainder[0], c.remainderHigh);
            // Renormalisation here is held to 2^-53, tighter than the 2^-52 of the previous test.
            EXPECT_LE (std::fabs (remainder[1]), std::ldexp (std::fabs (remainder[0]), -53)) << "not renormalised";
            // The pair keeps at least 58 bits of the remainder: the pi/4 of the
            // Cody-Waite steps (below 2^30) allows no more for the nearest
            // doubles; the Payne-Hanek step keeps at least 75.
            const double error = (remainder[0] - c.remainderHigh) + (remainder[1] - c.remainderLow);
            // Summing both differences measures the error of the pair as a whole.
            EXPECT_LE (std::fabs (error), std::ldexp (std::fabs (c.remainderHigh), -58)) << "the low part is " << remainder[1];
        }
}

TEST (SinCosFaultRoutine, EachCodeRaisesItsException)
{
    struct Case
    {
        int code;
        int flag;
    };
    // Code 7 is not one of the named codes and must raise no flag.
    const Case cases[] = { { primSinCosFaultInvalid, 0x01 }, { primSinCosFaultDivideByZero, 0x04 },
                           { primSinCosFaultOverflow, 0x08 }, { primSinCosFaultUnderflow, 0x10 }, { 7, 0 } };
    using Routine = void (*) (int, int, const float*, float*, float*, const char*);
    // Each fault routine is run only where the processor has its member's instructions.
    for (const auto& [routine, member] : { std::pair<Routine, const char*> { &primRaiseFpFaultAvx, "primRaiseFpFaultAvx" },
                                           { &primRaiseFpFaultSse42, "primRaiseFpFaultSse42" },
                                           { &primRaiseFpFaultSse3, "primRaiseFpFaultSse3" } })
    {
        if (! kit::missingFeatures (member).empty())
            continue;
        for (const Case& c : cases)
        {
            const int saved = cpuGetMxcsr();
            // Starting from the default register with no flags set, any flag found afterwards was
            // raised by the routine.
            cpuSetMxcsr (cpuMxcsrDefault);
            routine (c.code, 0, nullptr, nullptr, nullptr, "sSinCos_HA");
            // The inexact flag is masked out, so only the one flag each code expects is compared.
            const int raised = cpuGetMxcsr() & cpuMxcsrFlags & ~0x20; // inexact aside
            cpuSetMxcsr (saved);
            EXPECT_EQ (raised, c.flag) << member << " code " << c.code;
        }
    }
}
