// The division kernels for further element types, each variant against a scalar
// model of its stated arithmetic, over lengths and start offsets with guard
// bytes, and the special values each kernel defines.

#include "primitives/DivisionKernels.h"

#include "primitives/kit/Arrays.h"
#include "primitives/kit/Mxcsr.h"
#include "primitives/kit/Variants.h"
#include "primitives/reference/DivisionKernelsModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <limits>
#include <vector>

namespace
{
using kit::CaseArrays;

/** Element i of an array of T at any address. */
template <class T>
T getAt (const T* array, std::ptrdiff_t i)
{
    T value;
    // Reads through memcpy from the byte address, so a T at any offset is read without a
    // misaligned access through T*.
    std::memcpy (&value, reinterpret_cast<const unsigned char*> (array) + i * std::ptrdiff_t (sizeof (T)), sizeof value);
    return value;
}

template <class T>
void setAt (T* array, std::ptrdiff_t i, T value)
{
    // Writes the same way getAt reads.
    std::memcpy (reinterpret_cast<unsigned char*> (array) + i * std::ptrdiff_t (sizeof (T)), &value, sizeof value);
}

template <class T>
T* placeArray (CaseArrays& arrays, int k, const std::vector<T>& values)
{
    // arrays.bytes gives array k's storage for the current case; the values go in one by one with
    // setAt, since the address may suit no T.
    auto* p = reinterpret_cast<T*> (arrays.bytes (k, values.size() * sizeof (T)));
    for (std::size_t i = 0; i < values.size(); ++i)
        setAt (p, std::ptrdiff_t (i), values[i]);
    return p;
}

template <class T>
T* placeOutput (CaseArrays& arrays, int k, std::int64_t n)
{
    // The destination's contents are left as CaseArrays holds them; expectElements then reads
    // every element the kernel should have written.
    return reinterpret_cast<T*> (arrays.bytes (k, std::size_t (n) * sizeof (T)));
}

std::uintptr_t addressOf (const void* p)
{
    // Passed to the models whose results depend on where the destination starts (see
    // sweepDestinationPhases).
    return reinterpret_cast<std::uintptr_t> (p);
}

// Bit patterns for comparison, so a NaN matches only the same NaN and 0 differs from -0.
std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

std::uint64_t bitsOf (double value)
{
    std::uint64_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

// Integers compare as themselves; enable_if keeps this overload away from float and double, which
// have their own.
template <class T>
auto bitsOf (T value) -> std::enable_if_t<std::is_integral_v<T>, T>
{
    return value;
}

/** Every element of dst against the model, bit for bit; stops after the first
    difference of a case (the later ones tell nothing new). */
template <class T>
void expectElements (const T* dst, const std::vector<T>& expected, const std::string& where)
{
    for (std::size_t i = 0; i < expected.size(); ++i)
    {
        const T got = getAt (dst, std::ptrdiff_t (i));
        if (bitsOf (got) != bitsOf (expected[i]))
        {
            // Unary + prints int8_t and uint8_t values as numbers, not characters; std::dec puts
            // the stream back before each decimal value.
            ADD_FAILURE() << "element " << i << ": got " << +got << " (bits " << std::hex << +bitsOf (got) << "), expected "
                          << std::dec << +expected[i] << " (bits " << std::hex << +bitsOf (expected[i]) << ") " << std::dec << where;
            return;
        }
    }
}

/** A small deterministic generator, so that a failure repeats. */
class Numbers
{
public:
    explicit Numbers (std::uint32_t seed) : state (seed) {}

    std::uint32_t next()
    {
        // A linear congruential step modulo 2^32 through the wraparound of uint32_t; the same seed
        // gives the same sequence on every run.
        state = state * 1664525u + 1013904223u;
        // The low 8 bits, the least random of such a generator, are dropped: next gives 24 bits.
        return state >> 8;
    }

    /** Uniform in [low, high]. */
    std::int64_t between (std::int64_t low, std::int64_t high)
    {
        // The span counts both ends: between (-40, 40) has 81 values. The difference is taken in
        // int64_t before the cast, so a span of 2^32 fits.
        const auto span = std::uint64_t (high - low) + 1;
        // Two 24-bit draws make 48 bits, enough that wide % span reaches every value of the 32-bit
        // spans used here.
        const std::uint64_t wide = (std::uint64_t (next()) << 24) ^ next();
        return low + std::int64_t (wide % span);
    }

    // next() % 1000001 over 1000000 lies in [0, 1], so high itself can come out.
    float floatBetween (float low, float high) { return low + (high - low) * float (next() % 1000001) / 1000000.0f; }

private:
    std::uint32_t state;
};

/** Like kit::sweepLengthsAndOffsets, but only the last array (the destination,
    whose address decides heads, groups and store forms) takes every start
    offset; the sources take a few pairs of offsets that put them on and off
    their boundaries, which is all a kernel asks of them. A fraction of the cases,
    which matters under the sanitizers and the emulator. */
template <class Body>
void sweepDestinationPhases (const kit::Sweep& sweep, Body&& body)
{
    // Each destination offset runs with all six pairs, so a sweep runs sweep.offsets times 6 times
    // the counts: 16 offsets and 20 counts make 1920 cases.
    static constexpr int sourceOffsets[][2] = { { 0, 0 }, { 1, 2 }, { 4, 8 }, { 8, 0 }, { 2, 3 }, { 0, 12 } };
    CaseArrays arrays;
    for (int dstOffset = 0; dstOffset < sweep.offsets; ++dstOffset)
        for (const auto& sources : sourceOffsets)
            for (const std::int64_t n : sweep.counts)
            {
                // Takes arrays - 1 offsets from the pair: with 2 arrays only the first, with 3
                // both; the pairs hold two, so sweep.arrays must be 2 or 3.
                std::vector<int> offsets (sources, sources + sweep.arrays - 1);
                // The destination is always the last array, and only it takes every offset.
                offsets.push_back (dstOffset);
                arrays.setCase (n, offsets);
                body (n, arrays);
                // damagedGuards names any guard bytes around the arrays that changed, so a store
                // outside an array fails the case.
                const std::string damaged = arrays.damagedGuards();
                EXPECT_TRUE (damaged.empty()) << "wrote outside its arrays: " << damaged << " (" << arrays.describe() << ")";
                // HasFailure covers the whole test, so any failure so far, in this case or
                // earlier, ends the sweep after the current case.
                if (::testing::Test::HasFailure())
                    return;
            }
}

/** Scale factors outside [lowest, highest]: the ends' neighbours, the
    extremes of int and a few between. */
std::vector<int> scaleFactorsBeyond (int lowest, int highest)
{
    std::vector<int> all;
    // long long lets lowest - 1 and highest + 1 go past the int range without overflow; such
    // candidates are dropped below. Example: lowest -23, highest INT_MAX keeps INT_MIN, INT_MIN +
    // 1, -65536, -1024, -128, -32 and -24.
    const long long candidates[] = { INT_MIN, INT_MIN + 1LL, -65536, -1024, -128, -32, lowest - 1LL, highest + 1LL, 32, 128, 1024, 65536, INT_MAX };
    // Keeps only candidates outside the range that fit an int, once each, in list order.
    for (const long long sf : candidates)
        if ((sf < lowest || sf > highest) && sf >= INT_MIN && sf <= INT_MAX && std::find (all.begin(), all.end(), int (sf)) == all.end())
            all.push_back (int (sf));
    return all;
}

/** What num / den 2^-sf (den nonzero) rounds to beyond a kernel's range of
    scale factors: below it, the limit of T by the quotient's sign; above it, a
    value within one half of 0 with the quotient's sign, so 0, or 1 for a
    positive quotient when rounding up. */
template <class T>
T beyondRange (long long num, long long den, bool below, bool roundingUp)
{
    // A zero numerator gives 0 whatever the scale.
    if (num == 0)
        return T (0);
    const bool positive = (num > 0) == (den > 0);
    // Below the range 2^-sf is huge, so the result saturates; for unsigned T the negative limit
    // min() is 0.
    if (below)
        return positive ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
    // Above the range the scaled quotient lies within one half of 0: 0 when rounding to nearest, 1
    // when rounding a positive one up, and 0 when rounding a negative one up.
    return T (roundingUp && positive ? 1 : 0);
}

/** A zero divisor's result: the limit of T by the dividend's sign, 0 for 0. */
template <class T>
T zeroLimit (long long x)
{
    // Example for int16_t: 9 gives 32767, -9 gives -32768 and 0 gives 0.
    return x > 0 ? std::numeric_limits<T>::max() : x < 0 ? std::numeric_limits<T>::min() : T (0);
}

/** The elements a scale-factor check runs: enough for a head, two bodies and a tail. */
constexpr int beyondCount = 40;

/** For every scale factor beyond [lowest, highest], rounding to nearest and
    up, from an aligned and a misaligned start: run (sf, start, results) calls
    the kernel on elements start .. start + beyondCount - 1 of its arrays and
    returns its flag, which must be raised exactly when zeroDivisor; result k
    must be expected (start + k, below, roundingUp). */
template <class T, class Run, class Expected>
void expectRoundedAndSaturatedBeyond (int lowest, int highest, bool zeroDivisor, Run&& run, Expected&& expected)
{
    for (const int sf : scaleFactorsBeyond (lowest, highest))
        for (const int rounding : { 0, 0x4000 })
            for (const int start : { 0, 1 })
            {
                std::vector<T> results;
                // The caller's MXCSR is saved and put back straight after the call, so the checks
                // and everything after run in its own rounding.
                const int saved = cpuGetMxcsr();
                cpuSetMxcsrRounding (rounding);
                const int flag = run (sf, start, results);
                cpuSetMxcsr (saved);
                const std::string where = "sf " + std::to_string (sf) + (rounding != 0 ? ", rounding up" : "") + ", from " + std::to_string (start);
                // Only whether the flag is raised counts: it must be raised exactly when a zero
                // divisor is among the operands.
                EXPECT_EQ (flag != 0, zeroDivisor) << where;
                for (int k = 0; k < beyondCount; ++k)
                {
                    // Indexed from the arrays' start, so expected sees element start + k, the one
                    // the kernel read for result k.
                    const T want = expected (start + k, sf < lowest, rounding != 0);
                    if (results[std::size_t (k)] != want)
                    {
                        ADD_FAILURE() << "element " << k << ": got " << +results[std::size_t (k)] << ", expected " << +want << ", " << where;
                        // The first wrong element ends this combination; the loops go on with the
                        // next.
                        break;
                    }
                }
            }
}

/** Operands of the scale-factor checks, element j of an array: the extremes,
    a few small values and, when asked for, a zero divisor. */
template <class T>
T divisorAt (int j, bool withZero)
{
    // Seven divisors against five dividends: 7 and 5 share no factor, so j from 0 to 34 meets
    // every pair once, all within beyondCount + 1 elements. withZero turns the 2 at j % 7 == 5
    // into 0.
    const long long values[] = { 1, -1, 3, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), withZero ? 0 : 2, 7 };
    return T (values[j % 7]);
}

template <class T>
T dividendAt (int j)
{
    const long long values[] = { 200, std::numeric_limits<T>::min(), std::numeric_limits<T>::max(), 0, -5 };
    return T (values[j % 5]);
}

constexpr float inf = std::numeric_limits<float>::infinity();
const float nanF = std::numeric_limits<float>::quiet_NaN();
// Five times the smallest subnormal, still subnormal.
const float denormalF = std::numeric_limits<float>::denorm_min() * 5.0f;

//==============================================================================
// A float constant divided by every element

using ConstDivKernel = int (*) (const float* src, const float* constant, float* dst, int n);

class ConstDivFloat : public kit::VariantTest<ConstDivKernel>
{
};

TEST_P (ConstDivFloat, MatchesTheGroupsOfTheQuadStepAtEveryLengthAndOffset)
{
    // Plain divisors, and arrays with a zero, a NaN, an infinity and a denormal
    // scattered, so that groups of four change path with the alignment.
    struct Case
    {
        float constant;
        std::vector<std::pair<int, float>> specials;
    };
    const Case cases[] = {
        { 3.0f, {} },
        { -2.5f, { { 5, 0.0f }, { 17, -0.0f } } },
        { 0.0f, { { 2, 0.0f }, { 9, nanF } } },
        { 7.0f, { { 3, inf }, { 11, denormalF }, { 12, 0.0f }, { 30, nanF } } },
    };
    for (const auto& c : cases)
    {
        // Seeded again for each case, so every case shares the same plain divisors and differs
        // only in its specials.
        Numbers numbers (7);
        std::vector<float> divisors (40);
        for (auto& d : divisors)
            d = numbers.floatBetween (0.01f, 100.0f) * (numbers.next() % 2 != 0 ? -1.0f : 1.0f);
        // Specials at fixed indices: index 30 is reached only for counts of 31 or more.
        for (const auto& [at, value] : c.specials)
            divisors[std::size_t (at)] = value;

        // Two arrays (source, destination), these counts and 16 destination offsets, under each of
        // the six source offsets.
        sweepDestinationPhases ({ 2, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 17, 24, 25, 33, 40 }, 16 }, [&] (std::int64_t n, CaseArrays& arrays) {
            const std::vector<float> src (divisors.begin(), divisors.begin() + n);
            const float* in = placeArray (arrays, 0, src);
            float* dst = placeOutput<float> (arrays, 1, n);
            const int flag = entry() (in, &c.constant, dst, int (n));
            // The model takes both addresses: its result depends on where the source and the
            // destination start.
            const auto expected = reference::constantOverFloats (src, c.constant, addressOf (in), addressOf (dst));
            // The flag must equal the model's exactly, not just agree on zero.
            EXPECT_EQ (flag, expected.flag) << arrays.describe();
            expectElements (dst, expected.values, arrays.describe());
        });
    }
}

TEST_P (ConstDivFloat, ZeroDivisorsGiveTheConstantsInfinityOrNaNAndRaiseTheFlag)
{
    struct Case
    {
        float constant, divisor;
        std::uint32_t bits;
    };
    // 0x7F800000 is +infinity, 0xFF800000 -infinity and 0x7FC00000 a quiet NaN: the infinity takes
    // the constant's sign alone, so 2 / -0 gives +infinity, and 0 over either zero gives the NaN.
    const Case cases[] = {
        { 2.0f, 0.0f, 0x7F800000 },  { 2.0f, -0.0f, 0x7F800000 }, { -2.0f, 0.0f, 0xFF800000 },
        { -2.0f, -0.0f, 0xFF800000 }, { 0.0f, 0.0f, 0x7FC00000 },  { 0.0f, -0.0f, 0x7FC00000 },
    };
    for (const auto& c : cases)
        for (const int n : { 1, 2, 3, 4, 8, 9 })
        {
            // dst has one element more, set to -1, to catch a store past n; the zero divisor is
            // the last element.
            std::vector<float> src (std::size_t (n), 4.0f), dst (std::size_t (n) + 1, -1.0f);
            src[std::size_t (n) - 1] = c.divisor;
            EXPECT_EQ (entry() (src.data(), &c.constant, dst.data(), n), 1) << "n " << n;
            EXPECT_EQ (bitsOf (dst[std::size_t (n) - 1]), c.bits) << c.constant << " / " << c.divisor << ", n " << n;
            EXPECT_EQ (dst[std::size_t (n)], -1.0f) << "wrote past the end, n " << n;
            if (n > 1)
            {
                // 4 is a power of two, so c / 4 is exact: 0.5, -0.5 or 0.
                EXPECT_EQ (dst[0], c.constant / 4.0f) << "the exact quotient beside a zero divisor, n " << n;
            }
        }
}

TEST_P (ConstDivFloat, FillerLanesNeverRaiseTheFlagAndInfiniteDivisorsGiveZero)
{
    const float constant = 1.0f;
    // n of 1 to 3 fills less than four elements, and no divisor is zero, so the flag must stay 0.
    for (const int n : { 1, 2, 3 })
    {
        const std::vector<float> src (std::size_t (n), 3.0f);
        std::vector<float> dst (static_cast<std::size_t> (n));
        EXPECT_EQ (entry() (src.data(), &constant, dst.data(), n), 0) << "n " << n;
    }
    // c / inf is 0, where the refined estimate would give NaN (inf * 0).
    std::vector<float> src (16, 2.0f), dst (16);
    // Infinities of both signs, at different positions among the 16.
    src[5] = inf;
    src[10] = -inf;
    EXPECT_EQ (entry() (src.data(), &constant, dst.data(), 16), 0);
    // 1 / inf is +0 and 1 / -inf is -0: the zero takes the sign of the infinity.
    EXPECT_EQ (bitsOf (dst[5]), 0u);
    EXPECT_EQ (bitsOf (dst[10]), 0x80000000u);
}

KIT_INSTANTIATE_VARIANTS (ConstDivFloat, { { "primConstDivKernelSse42", &primConstDivKernelSse42 },
                                           { "primConstDivKernelSse3", &primConstDivKernelSse3 } });

//==============================================================================
// Complex floats

using ComplexDivKernel = int (*) (const float* src1, const float* src2, float* dst, int n);

class DivComplexFloat : public kit::VariantTest<ComplexDivKernel>
{
};

TEST_P (DivComplexFloat, MatchesTheModelAtEveryLengthAndOffset)
{
    // Plain values first; from the eighth on, zero divisors (one underflowing to
    // a zero squared magnitude) and a denormal, infinite and NaN squared magnitude.
    const std::vector<std::pair<int, std::pair<float, float>>> specials = {
        { 8, { 0.0f, 0.0f } }, { 11, { -0.0f, 1e-23f } }, { 14, { 1e-20f, 3e-20f } }, { 17, { inf, 1.0f } }, { 19, { nanF, 0.0f } },
    };
    {
        Numbers numbers (11);
        // 2 times 22 floats hold 22 complex values, each real part followed by its imaginary part.
        std::vector<float> divisors (2 * 22), dividends (2 * 22);
        for (std::size_t k = 0; k < divisors.size(); ++k)
        {
            divisors[k] = numbers.floatBetween (-50.0f, 50.0f);
            dividends[k] = numbers.floatBetween (-1000.0f, 1000.0f);
        }
        for (const auto& [at, value] : specials)
        {
            // Element at's real part is float 2 at, its imaginary part float 2 at + 1.
            divisors[2 * std::size_t (at)] = value.first;
            divisors[2 * std::size_t (at) + 1] = value.second;
        }
        // Three arrays (divisors, dividends, destination) at every count from 1 to 22.
        sweepDestinationPhases ({ 3, kit::lengths (1, 22), 16 }, [&] (std::int64_t n, CaseArrays& arrays) {
            // 2 n floats for n complex values.
            const std::vector<float> a (divisors.begin(), divisors.begin() + 2 * n), b (dividends.begin(), dividends.begin() + 2 * n);
            const float* src1 = placeArray (arrays, 0, a);
            const float* src2 = placeArray (arrays, 1, b);
            float* dst = placeOutput<float> (arrays, 2, 2 * n);
            const int flag = entry() (src1, src2, dst, int (n));
            // The complex float model takes no address: its result does not depend on the phase.
            const auto expected = reference::complexFloatDivision (a, b);
            // Only whether the flag is raised is compared.
            EXPECT_EQ (flag != 0, expected.flag != 0) << arrays.describe();
            expectElements (dst, expected.values, arrays.describe());
        });
    }
}

TEST_P (DivComplexFloat, ZeroDivisorIsNaNBesideNormalQuotientsAndNearlyExact)
{
    // (3 + 4j) / (1 + 2j) = 2.2 - 0.4j; (0 + 0j) gives NaN + j NaN.
    const std::vector<float> a = { 1.0f, 2.0f, 0.0f, 0.0f, 1.0f, 2.0f };
    const std::vector<float> b = { 3.0f, 4.0f, 3.0f, 4.0f, 3.0f, 4.0f };
    for (const int n : { 1, 2, 3 })
    {
        std::vector<float> dst (2 * std::size_t (n));
        const int flag = entry() (a.data(), b.data(), dst.data(), n);
        // The zero divisor is element 1, so the flag rises from n = 2 on.
        EXPECT_EQ (flag != 0, n >= 2) << "n " << n;
        // Within one part in 10^6 of the exact values: (3 + 4j)(1 - 2j) / 5 = (11 - 2j) / 5.
        EXPECT_NEAR (dst[0], 2.2f, 2.2f * 1e-6f);
        EXPECT_NEAR (dst[1], -0.4f, 0.4f * 1e-6f);
        if (n >= 2)
        {
            // Both parts are the quiet NaN 0x7FC00000.
            EXPECT_EQ (bitsOf (dst[2]), 0x7FC00000u);
            EXPECT_EQ (bitsOf (dst[3]), 0x7FC00000u);
        }
    }
}

TEST_P (DivComplexFloat, FiniteDivisorsTheEstimateCannotServeGiveTheExactQuotient)
{
    // Each case in every position of five values (the others (3 + 4j) / (1 + 2j))
    // and from two destination phases: single values, pairs and the loop.
    struct Case
    {
        float ar, ai, br, bi, qr, qi;
        const char* why;
    };
    // 1.5 times 2^127, near the float maximum; its square overflows.
    const float big = std::ldexp (1.5f, 127);
    const Case cases[] = {
        { std::ldexp (1.0f, -66), 0.0f, std::ldexp (3.0f, -66), std::ldexp (4.0f, -66), 3.0f, 4.0f, "D = 2^-132 is subnormal: its estimate is infinite" },
        { std::ldexp (3.0f, 62), std::ldexp (4.0f, 62), std::ldexp (3.0f, 62), std::ldexp (4.0f, 62), 1.0f, 0.0f, "D = 25 2^124 overflows" },
        { std::ldexp (1.0f, 63), std::ldexp (1.0f, 63), std::ldexp (1.0f, 63), std::ldexp (1.0f, 63), 1.0f, 0.0f, "D = 2^127: its estimate is 0" },
        { 2.0f, 0.0f, big, -big, std::ldexp (1.5f, 126), -std::ldexp (1.5f, 126), "the numerator overflows, the quotient does not" },
        { 0.5f, 0.0f, big, 0.0f, inf, 0.0f, "a quotient that overflows stays infinite" },
    };
    for (const auto& c : cases)
        for (int at = 0; at < 5; ++at)
            for (const int start : { 0, 1 })
            {
                // Six complex values in 16-byte aligned arrays: start 0 begins on the boundary,
                // start 1 eight bytes past it.
                alignas (16) float a[12], b[12], q[12];
                const auto put = [&] (int k, float ar, float ai, float br, float bi) {
                    a[2 * k] = ar;
                    a[2 * k + 1] = ai;
                    b[2 * k] = br;
                    b[2 * k + 1] = bi;
                };
                for (int k = 0; k < 6; ++k)
                    put (k, 1.0f, 2.0f, 3.0f, 4.0f);
                // The special value goes at position at of the five the call covers; the other
                // five slots keep 1 + 2j over 3 + 4j.
                put (start + at, c.ar, c.ai, c.br, c.bi);
                const std::string where = std::string (c.why) + ", value " + std::to_string (at) + " from " + std::to_string (start);
                // No case has a zero divisor, so the flag must stay 0.
                EXPECT_EQ (entry() (a + 2 * start, b + 2 * start, q + 2 * start, 5), 0) << where;
                EXPECT_EQ (q[2 * (start + at)], c.qr) << where;
                EXPECT_EQ (q[2 * (start + at) + 1], c.qi) << where;
                // Position (at + 1) % 5 is another of the five, wrapping to the first when at is
                // 4; it holds 3 + 4j over 1 + 2j, so its real part is near 2.2.
                EXPECT_NEAR (q[2 * ((at + 1) % 5 + start)], 2.2f, 2.2f * 1e-6f) << where << ": the value beside it";
            }
}

KIT_INSTANTIATE_VARIANTS (DivComplexFloat, { { "primDivComplexKernelSse42", &primDivComplexKernelSse42 },
                                             { "primDivComplexKernelSse3", &primDivComplexKernelSse3 } });

//==============================================================================
// 64-bit floats

using Float64DivKernel = int (*) (const double* src1, const double* src2, double* dst, int n);

struct Float64Kernels
{
    // The real and complex kernels of one variant, run by one parameter.
    Float64DivKernel real, complex;
};

class DivFloat64 : public kit::VariantTest<Float64Kernels>
{
};

constexpr double infD = std::numeric_limits<double>::infinity();

TEST_P (DivFloat64, MatchesTheModelAtEveryLengthAndOffset)
{
    // Each set of divisors from its seventeenth element on, after plain ones.
    const std::vector<std::pair<int, double>> specialSets[] = {
        {},
        { { 17, 0.0 }, { 26, -0.0 }, { 33, 0.0 } },                       // zeros with their dividends 0, NaN, signed
        { { 16, 0.0 }, { 18, infD } },                                    // one lane: 0 times inf, the plain form
        { { 16, 1e-100 }, { 18, 1e-100 }, { 20, 1e-100 }, { 22, 1e-100 } }, // the product underflows: careful
        { { 16, 1e-160 }, { 18, 1e150 }, { 20, 1e-160 }, { 22, 1e150 } },  // a half of the product is subnormal
        { { 17, 1e-310 } },                                               // a subnormal divisor
    };
    for (const auto& specials : specialSets)
    {
        // Seeded again for each set, so every set has the same plain values.
        Numbers numbers (5);
        std::vector<double> divisors (36), dividends (36);
        for (std::size_t k = 0; k < divisors.size(); ++k)
        {
            // Divisors up to about 1003 in magnitude with fractional parts, dividends up to about
            // 76923.
            divisors[k] = double (numbers.between (-1000000, 1000000)) / 997.0;
            dividends[k] = double (numbers.between (-1000000, 1000000)) / 13.0;
        }
        for (const auto& [at, value] : specials)
            divisors[std::size_t (at)] = value;
        // A signed zero whose sign is the opposite of the random value it replaces: -x times 0.0.
        dividends[26] = -dividends[26] * 0.0;
        // Fixed dividends meet the zeros that some sets put at 33 and 16: NaN over zero at 33,
        // zero over zero at 16.
        dividends[33] = std::numeric_limits<double>::quiet_NaN();
        dividends[16] = 0.0;

        // Counts around multiples of 8 and across the special positions 16 to 33.
        const std::vector<std::int64_t> counts = { 1, 2, 3, 7, 8, 9, 10, 16, 17, 18, 24, 25, 26, 33, 34, 35, 36 };
        sweepDestinationPhases ({ 3, counts, 16 }, [&] (std::int64_t n, CaseArrays& arrays) {
            const std::vector<double> d (divisors.begin(), divisors.begin() + n), x (dividends.begin(), dividends.begin() + n);
            const double* src1 = placeArray (arrays, 0, d);
            const double* src2 = placeArray (arrays, 1, x);
            double* dst = placeOutput<double> (arrays, 2, n);
            const int flag = entry().real (src1, src2, dst, int (n));
            // This model takes the destination address: its result depends on where the
            // destination starts.
            const auto expected = reference::float64Division (d, x, addressOf (dst));
            EXPECT_EQ (flag != 0, expected.flag != 0) << arrays.describe();
            expectElements (dst, expected.values, arrays.describe());
        });
    }
}

TEST_P (DivFloat64, ProductFormStaysWithinAFewUnitsAndDecisionsOnFaults)
{
    alignas (16) double d[8] = { 3.0, 7.0, 11.0, 13.0, 17.0, 19.0, 23.0, 29.0 };
    alignas (16) double x[8] = { 1.0, 2.0, 3.0, 5.0, 8.0, 13.0, 21.0, 34.0 };
    alignas (16) double q[8];
    EXPECT_EQ (entry().real (d, x, q, 8), 0);
    for (int k = 0; k < 8; ++k)
    {
        // Each of these quotients must have its two low significand bits clear and lie within 8
        // times 2^-52 of the exact quotient's magnitude.
        EXPECT_EQ (bitsOf (q[k]) & 3, 0u) << k;
        EXPECT_NEAR (q[k], x[k] / d[k], 8 * std::ldexp (std::fabs (x[k] / d[k]), -52)) << k;
    }

    // A half of the lane product is subnormal (1e-320) while the product
    // (1e-20) is normal: the product form would give inf for x / 1e-160.
    alignas (16) double tiny[8] = { 1e-160, 1.0, 1e150, 1.0, 1e-160, 1.0, 1e150, 1.0 };
    alignas (16) double ones[8] = { 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 };
    EXPECT_EQ (entry().real (tiny, ones, q, 8), 0);
    // Exact equality: each quotient must be the correctly rounded one.
    EXPECT_EQ (q[0], 1.0 / 1e-160);
    EXPECT_EQ (q[2], 1.0 / 1e150);

    // A subnormal divisor in a normal product: its reciprocal alone overflows.
    alignas (16) double subnormal[8] = { 1e-310, 1.0, 1.0, 1.0, 1e10, 1.0, 1.0, 1.0 };
    alignas (16) double small[8] = { 1e-20, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0 };
    EXPECT_EQ (entry().real (subnormal, small, q, 8), 0);
    // 1e-20 / 1e-310 is 1e290, in range, though 1 / 1e-310, 1e310, is not.
    EXPECT_EQ (q[0], 1e-20 / 1e-310);
}

TEST_P (DivFloat64, ZeroDivisorsAtEveryPositionGiveSignedInfinityOrNaN)
{
    // Beside ordinary divisors, and with an infinite or NaN divisor in the same
    // lane of its group of eight: 0 times that makes the lane's product NaN, not
    // zero, and the zero must still be found.
    for (const double companion : { 0.5, infD, -infD, std::numeric_limits<double>::quiet_NaN() })
        for (int at = 0; at < 19; ++at)
        {
            alignas (16) double d[19], x[19], q[19];
            for (int k = 0; k < 19; ++k)
            {
                d[k] = 2.0 + k;
                x[k] = k % 3 == 0 ? -1.5 : 1.5;
            }
            // The companion goes two positions after the zero when that stays in the same group of
            // eight and in the array, else two before: position 6 puts it at 4, 16 at 18, 17 at
            // 15.
            d[at % 8 < 6 && at + 2 < 19 ? at + 2 : at - 2] = companion;
            // Zeros alternate in sign with the position: 0 at even positions, -0 at odd ones.
            d[at] = at % 2 == 0 ? 0.0 : -0.0;
            for (const double dividend : { 4.0, -4.0, 0.0 })
            {
                x[at] = dividend;
                EXPECT_NE (entry().real (d, x, q, 19), 0) << "position " << at << ", beside " << companion;
                // +infinity, -infinity or the quiet NaN by the dividend's sign alone: at odd
                // positions the divisor is -0, and 4 still gives +infinity.
                EXPECT_EQ (bitsOf (q[at]), dividend > 0.0 ? 0x7FF0000000000000u : dividend < 0.0 ? 0xFFF0000000000000u : 0x7FF8000000000000u)
                    << "position " << at << ", dividend " << dividend << ", beside " << companion;
            }
        }
}

TEST_P (DivFloat64, ComplexMatchesTheModelAtEveryLengthAndOffset)
{
    // A zero; a divisor whose squared magnitude 2e-340 underflows to 0; at 13 and 14 two of
    // squared magnitude 2e200 side by side, whose product overflows; an infinite part; and 1e-155,
    // whose square 1e-310 is subnormal.
    const std::vector<std::pair<int, std::pair<double, double>>> specials = {
        { 8, { 0.0, -0.0 } }, { 11, { 1e-170, 1e-170 } }, { 13, { 1e100, -1e100 } }, { 14, { 1e100, 1e100 } },
        { 16, { infD, 1.0 } }, { 19, { 1e-155, 0.0 } },
    };
    Numbers numbers (3);
    std::vector<double> divisors (2 * 21), dividends (2 * 21);
    for (std::size_t k = 0; k < divisors.size(); ++k)
    {
        divisors[k] = double (numbers.between (-100000, 100000)) / 77.0;
        dividends[k] = double (numbers.between (-100000, 100000)) / 3.0;
    }
    for (const auto& [at, value] : specials)
    {
        divisors[2 * std::size_t (at)] = value.first;
        divisors[2 * std::size_t (at) + 1] = value.second;
    }
    sweepDestinationPhases ({ 3, kit::lengths (1, 21), 16 }, [&] (std::int64_t n, CaseArrays& arrays) {
        const std::vector<double> a (divisors.begin(), divisors.begin() + 2 * n), x (dividends.begin(), dividends.begin() + 2 * n);
        const double* src1 = placeArray (arrays, 0, a);
        const double* src2 = placeArray (arrays, 1, x);
        double* dst = placeOutput<double> (arrays, 2, 2 * n);
        const int flag = entry().complex (src1, src2, dst, int (n));
        // No address: the complex double model's result does not depend on the phase.
        const auto expected = reference::float64ComplexDivision (a, x);
        EXPECT_EQ (flag != 0, expected.flag != 0) << arrays.describe();
        expectElements (dst, expected.values, arrays.describe());
    });
}

TEST_P (DivFloat64, ComplexSpecialValues)
{
    // (3 + 4j) / (1 + 2j) = 2.2 - 0.4j; two divisors of magnitude 1e100, whose
    // squared magnitudes multiply to infinity, still give their quotients; a
    // zero divisor gives NaN + j NaN, alone at the end with the result 1.
    const double a[] = { 1.0, 2.0 }, x[] = { 3.0, 4.0 };
    double q[6];
    // (3 + 4j) / (1 + 2j) with a flag of 0.
    EXPECT_EQ (entry().complex (a, x, q, 1), 0);
    EXPECT_NEAR (q[0], 2.2, 1e-15);
    EXPECT_NEAR (q[1], -0.4, 1e-15);

    // Divisors 1e100, 1e100 j and 0; dividends 1e150, 2e150 j and 5 + 5j. So 1e150 / 1e100 = 1e50
    // and 2e150 j / 1e100 j = 2e50, both real.
    const double big[] = { 1e100, 0.0, 0.0, 1e100, 0.0, 0.0 }, huge[] = { 1e150, 0.0, 0.0, 2e150, 5.0, 5.0 };
    // The flag is exactly 1 for the zero divisor.
    EXPECT_EQ (entry().complex (big, huge, q, 3), 1);
    EXPECT_DOUBLE_EQ (q[0], 1e50);
    EXPECT_DOUBLE_EQ (q[2], 2e50);
    EXPECT_TRUE (std::isnan (q[4]) && std::isnan (q[5]));
}

KIT_INSTANTIATE_VARIANTS (DivFloat64, { { "primDivFloat64KernelSse42", { &primDivFloat64KernelSse42, &primDivFloat64ComplexKernelSse42 } },
                                        { "primDivFloat64KernelSse3", { &primDivFloat64KernelSse3, &primDivFloat64ComplexKernelSse3 } } });

//==============================================================================
// 16-bit integers with a scale factor

using Int16ScaledKernel = int (*) (const std::int16_t* src1, const std::int16_t* src2, std::int16_t* dst, int n, int sf);

struct Int16ScaledVariant
{
    Int16ScaledKernel kernel;
    // The model takes the divisors, dividends, scale factor and destination address.
    reference::KernelResult<std::int16_t> (*model) (const std::vector<std::int16_t>&, const std::vector<std::int16_t>&, int,
                                                    std::uintptr_t);
    std::vector<int> scaleFactors; ///< ends and inner points of the variant's range
};

// Fits the Sse42 model, which has no address argument, to the shared signature; its result does
// not depend on the destination.
reference::KernelResult<std::int16_t> int16ScaledSse42Model (const std::vector<std::int16_t>& d, const std::vector<std::int16_t>& x,
                                                             int sf, std::uintptr_t)
{
    return reference::int16ScaledSse42 (d, x, sf);
}

class DivInt16Scaled : public kit::VariantTest<Int16ScaledVariant>
{
};

/** Divisors small and large with a zero now and then, dividends over the whole range. */
void fillInt16Operands (std::vector<std::int16_t>& d, std::vector<std::int16_t>& x, std::uint32_t seed)
{
    Numbers numbers (seed);
    for (std::size_t k = 0; k < d.size(); ++k)
    {
        // One divisor in 8 is zero, three in 8 lie in -40 to 40 (zero included), the rest span the
        // whole range; every eleventh dividend from index 3 is -32768.
        const auto pick = numbers.next() % 8;
        d[k] = std::int16_t (pick == 0 ? 0 : pick < 4 ? numbers.between (-40, 40) : numbers.between (-32768, 32767));
        x[k] = std::int16_t (k % 11 == 3 ? -32768 : numbers.between (-32768, 32767));
    }
}

TEST_P (DivInt16Scaled, MatchesTheModelAtEveryLengthAndOffset)
{
    std::vector<std::int16_t> divisors (33), dividends (33);
    fillInt16Operands (divisors, dividends, 21);
    const std::vector<std::int64_t> counts = { 1, 2, 3, 7, 8, 9, 15, 16, 17, 18, 25, 33 };
    // Only sf 0 in the phase sweep; the next test covers the variant's other scale factors at full
    // length.
    for (const int sf : { 0 })
        sweepDestinationPhases ({ 3, counts, 16 }, [&] (std::int64_t n, CaseArrays& arrays) {
            const std::vector<std::int16_t> d (divisors.begin(), divisors.begin() + n), x (dividends.begin(), dividends.begin() + n);
            const auto* src1 = placeArray (arrays, 0, d);
            const auto* src2 = placeArray (arrays, 1, x);
            auto* dst = placeOutput<std::int16_t> (arrays, 2, n);
            const int flag = entry().kernel (src1, src2, dst, int (n), sf);
            // Each variant brings its own model, so the expected values follow that variant's
            // arithmetic.
            const auto expected = entry().model (d, x, sf, addressOf (dst));
            EXPECT_EQ (flag != 0, expected.flag != 0) << "sf " << sf << ", " << arrays.describe();
            expectElements (dst, expected.values, "sf " + std::to_string (sf) + ", " + arrays.describe());
        });
}

TEST_P (DivInt16Scaled, MatchesTheModelOverItsScaleFactors)
{
    std::vector<std::int16_t> d (37), x (37);
    fillInt16Operands (d, x, 4);
    for (const int sf : entry().scaleFactors)
        kit::sweepLengthsAndOffsets ({ 1, { 37 }, 16 }, [&] (std::int64_t n, CaseArrays& arrays) {
            auto* dst = placeOutput<std::int16_t> (arrays, 0, n);
            const int flag = entry().kernel (d.data(), x.data(), dst, int (n), sf);
            const auto expected = entry().model (d, x, sf, addressOf (dst));
            EXPECT_EQ (flag != 0, expected.flag != 0) << "sf " << sf;
            expectElements (dst, expected.values, "sf " + std::to_string (sf) + ", " + arrays.describe());
        });
}

TEST_P (DivInt16Scaled, RoundsHalfwayToEvenSaturatesAndHandlesZeroDivisorsEverywhere)
{
    struct Case
    {
        std::int16_t x, d;
        int sf;
        std::int16_t expected;
        const char* why;
    };
    // Examples: 1 / 3 at sf -6 is 64 / 3 = 21.33, so 21; 100 / 3 at sf 16 is 0.0005, so 0; -32768
    // / 1 at sf 16 is exactly -0.5, which goes to even 0. The zero-divisor cases at sf -5 and -6
    // sit on either side of the change between single and double precision named in their labels;
    // a zero divisor gives the limit by the dividend's sign, or 0 for 0, whatever sf is.
    const Case cases[] = {
        { 7, 2, 0, 4, "3.5 goes to even" },
        { 5, 2, 0, 2, "2.5 goes to even" },
        { -32768, -1, 0, 32767, "2^15 saturates" },
        { 1, 3, -6, 21, "64 / 3 in double precision" },
        { 100, 3, 16, 0, "sf 16 leaves nothing" },
        { -32768, 1, 16, 0, "-0.5 goes to even 0" },
        { 9, 0, 0, 32767, "zero divisor, positive dividend" },
        { -9, 0, -20, -32768, "zero divisor, negative dividend" },
        { 0, 0, 5, 0, "zero divisor, zero dividend" },
        { 1, 0, -5, 32767, "zero divisor at the lowest single-precision scale" },
        { 1, 0, -6, 32767, "zero divisor at the highest double-precision scale" },
    };
    for (const auto& c : cases)
    {
        // 27 elements from an aligned and a misaligned dst: heads, bodies and tails
        alignas (16) std::int16_t d[28], x[28], q[28];
        for (int k = 0; k < 28; ++k)
        {
            d[k] = c.d;
            x[k] = c.x;
        }
        for (const int start : { 0, 1 })
        {
            // Filled with 0x5555 before each run, so an element the kernel did not write shows as
            // a wrong value.
            std::fill (std::begin (q), std::end (q), std::int16_t (0x5555));
            const int flag = entry().kernel (d + start, x + start, q + start, 27, c.sf);
            // Every element has the same divisor, so the flag rises exactly when that divisor is
            // zero.
            EXPECT_EQ (flag != 0, c.d == 0) << c.why;
            for (int k = start; k < start + 27; ++k)
                EXPECT_EQ (q[k], c.expected) << c.why << ", element " << k - start << " from " << start;
        }
    }
}

TEST_P (DivInt16Scaled, ScaleFactorsBeyondItsRangeRoundAndSaturateOnEveryPath)
{
    // 200 / 1 at sf 32 gave 200 in the single elements and 32767 with the flag
    // in the body; at sf 17 the body took -32768 shifted left for a zero divisor.
    for (const bool withZero : { false, true })
    {
        alignas (16) std::int16_t d[beyondCount + 1], x[beyondCount + 1];
        for (int j = 0; j <= beyondCount; ++j)
        {
            d[j] = divisorAt<std::int16_t> (j, withZero);
            x[j] = dividendAt<std::int16_t> (j);
        }
        // The range is the first and last entry of the variant's list, which must stay sorted: for
        // Sse42, -1022 to 111, so the checks run sf INT_MIN, INT_MIN + 1, -65536, -1024, -1023,
        // 112, 128, 1024, 65536 and INT_MAX.
        expectRoundedAndSaturatedBeyond<std::int16_t> (
            entry().scaleFactors.front(), entry().scaleFactors.back(), withZero,
            [&] (int sf, int start, std::vector<std::int16_t>& results) {
                alignas (16) std::int16_t q[beyondCount + 1];
                const int flag = entry().kernel (d + start, x + start, q + start, beyondCount, sf);
                results.assign (q + start, q + start + beyondCount);
                return flag;
            },
            [&] (int j, bool below, bool up) { return d[j] == 0 ? zeroLimit<std::int16_t> (x[j]) : beyondRange<std::int16_t> (x[j], d[j], below, up); });
    }
}

// Sse3's range is -127 to 16, so beyond it run -128, 17 and 32 as well as the far values.
KIT_INSTANTIATE_VARIANTS (DivInt16Scaled,
                          { { "primDivInt16ScaledKernelSse42",
                              { &primDivInt16ScaledKernelSse42, &int16ScaledSse42Model, { -1022, -127, -7, -6, -5, -2, 0, 1, 9, 16, 40, 111 } } },
                            { "primDivInt16ScaledKernelSse3",
                              { &primDivInt16ScaledKernelSse3, &reference::int16ScaledSse3, { -127, -7, -6, -5, -2, -1, 0, 1, 9, 15, 16 } } } });

//==============================================================================
// 32-bit integers with a scale factor

using Int32ScaledKernel = int (*) (const std::int32_t* src1, const std::int32_t* src2, std::int32_t* dst, int n, int sf);
using Int32ByInt16ScaledKernel = int (*) (const std::int16_t* src1, const std::int32_t* src2, std::int16_t* dst, int n, int sf);

struct Int32ScaledKernels
{
    Int32ScaledKernel int32;
    Int32ByInt16ScaledKernel int32ByInt16;
};

class DivInt32Scaled : public kit::VariantTest<Int32ScaledKernels>
{
};

TEST_P (DivInt32Scaled, MatchesTheModelAtEveryLengthAndOffset)
{
    Numbers numbers (9);
    std::vector<std::int32_t> divisors (21), dividends (21);
    std::vector<std::int16_t> shortDivisors (21);
    for (std::size_t k = 0; k < divisors.size(); ++k)
    {
        // One pick serves both divisor arrays, so the 16-bit and 32-bit divisors are zero at the
        // same positions.
        const auto pick = numbers.next() % 6;
        shortDivisors[k] = std::int16_t (pick == 0 ? 0 : pick < 3 ? numbers.between (-60, 60) : numbers.between (-32768, 32767));
        divisors[k] = pick == 0 ? 0 : pick < 3 ? std::int32_t (numbers.between (-60, 60)) : std::int32_t (numbers.between (INT32_MIN, INT32_MAX));
        // Every seventh dividend from index 2 is INT32_MIN.
        dividends[k] = k % 7 == 2 ? INT32_MIN : std::int32_t (numbers.between (INT32_MIN, INT32_MAX));
    }
    const std::vector<std::int64_t> counts = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 20, 21 };
    // sf 0, -17 and 20: no scale, a scale up and a scale down.
    for (const int sf : { 0, -17, 20 })
        sweepDestinationPhases ({ 3, counts, 16 }, [&] (std::int64_t n, CaseArrays& arrays) {
            const std::vector<std::int32_t> d (divisors.begin(), divisors.begin() + n), x (dividends.begin(), dividends.begin() + n);
            const std::vector<std::int16_t> d16 (shortDivisors.begin(), shortDivisors.begin() + n);
            const std::string where = "sf " + std::to_string (sf) + ", " + arrays.describe();
            {
                // Both blocks place arrays 0 to 2 again for the same case: same offsets, but the
                // second holds 16-bit divisors and results.
                const auto* src1 = placeArray (arrays, 0, d);
                const auto* src2 = placeArray (arrays, 1, x);
                auto* dst = placeOutput<std::int32_t> (arrays, 2, n);
                const auto expected = reference::int32Scaled (d, x, sf);
                EXPECT_EQ (entry().int32 (src1, src2, dst, int (n), sf) != 0, expected.flag != 0) << where;
                expectElements (dst, expected.values, "32 by 32, " + where);
            }
            {
                const auto* src1 = placeArray (arrays, 0, d16);
                const auto* src2 = placeArray (arrays, 1, x);
                auto* dst = placeOutput<std::int16_t> (arrays, 2, n);
                // The 32-by-16 model takes the destination address; the 32-bit one above does not.
                const auto expected = reference::int32ByInt16Scaled (d16, x, sf, addressOf (dst));
                EXPECT_EQ (entry().int32ByInt16 (src1, src2, dst, int (n), sf) != 0, expected.flag != 0) << where;
                expectElements (dst, expected.values, "32 by 16, " + where);
            }
        });
}

TEST_P (DivInt32Scaled, EdgeCases)
{
    struct Case
    {
        std::int32_t x, d;
        int sf;
        std::int32_t expected;
        const char* why;
    };
    // Examples: 1 / 3 at sf -2 is 4 / 3 = 1.33, so 1; INT32_MAX saturates at sf -1023 and becomes
    // 0 at 1023, the two ends of the range where 2^-sf is a double.
    const Case cases[] = {
        { INT32_MIN, -1, 0, INT32_MAX, "2^31 saturates" },
        { 7, 2, 0, 4, "3.5 goes to even" },
        { 5, 2, 0, 2, "2.5 goes to even" },
        { 1, 3, -2, 1, "4 / 3" },
        { 9, 0, 3, INT32_MAX, "zero divisor, positive dividend" },
        { -9, 0, -3, INT32_MIN, "zero divisor, negative dividend" },
        { 0, 0, 0, 0, "zero divisor, zero dividend" },
        { INT32_MAX, 1, -1023, INT32_MAX, "the largest scale saturates" },
        { INT32_MAX, 1, 1023, 0, "the smallest scale leaves nothing" },
    };
    for (const auto& c : cases)
    {
        // Six elements, five per run: from element 0 and from element 1.
        alignas (16) std::int32_t d[6], x[6], q[6];
        std::fill (std::begin (d), std::end (d), c.d);
        std::fill (std::begin (x), std::end (x), c.x);
        for (const int start : { 0, 1 })
        {
            EXPECT_EQ (entry().int32 (d + start, x + start, q + start, 5, c.sf) != 0, c.d == 0) << c.why;
            for (int k = start; k < start + 5; ++k)
                EXPECT_EQ (q[k], c.expected) << c.why << ", element " << k - start;
        }
    }

    struct ShortCase
    {
        std::int32_t x;
        std::int16_t d;
        int sf;
        std::int16_t expected;
        const char* why;
    };
    // 100000 / 3 at sf 1 is 16666.67, so 16667; a zero divisor ignores sf, so -9 at sf 40 still
    // gives -32768.
    const ShortCase shortCases[] = {
        { INT32_MIN, 1, 0, -32768, "saturates" },
        { 100000, 3, 1, 16667, "16666.67" },
        { 9, 0, 0, 32767, "zero divisor, positive dividend" },
        { -9, 0, 40, -32768, "zero divisor, negative dividend" },
        { 0, 0, 0, 0, "zero divisor, zero dividend" },
    };
    for (const auto& c : shortCases)
    {
        alignas (16) std::int16_t d[12], q[12];
        alignas (16) std::int32_t x[12];
        std::fill (std::begin (d), std::end (d), c.d);
        std::fill (std::begin (x), std::end (x), c.x);
        for (const int start : { 0, 1 })
        {
            EXPECT_EQ (entry().int32ByInt16 (d + start, x + start, q + start, 11, c.sf) != 0, c.d == 0) << c.why;
            for (int k = start; k < start + 11; ++k)
                EXPECT_EQ (q[k], c.expected) << c.why << ", element " << k - start;
        }
    }
}

TEST_P (DivInt32Scaled, TheGroupsProductFormMayMoveAHalfwayQuotient)
{
    // 3 / 2 at the first position of a group whose third divisor is 49: the
    // product form gives 1.4999999999999998 and 1; alone (head, tail) 1.5 and 2.
    // A zero divisor counts as 1 in its pair's product.
    alignas (16) std::int16_t d[8] = { 2, 5, 49, 7, 0, 3, 0, 2 };
    alignas (16) std::int32_t x[8] = { 3, 10, 98, 14, 6, 9, 0, 3 };
    alignas (16) std::int16_t q[8];
    // Zero divisors at 4 and 6 raise the flag; at 4, 6 over 0 gives 32767, and at 6, 0 over 0
    // gives 0.
    EXPECT_NE (entry().int32ByInt16 (d, x, q, 8, 0), 0);
    const std::int16_t expected[8] = { 1, 2, 2, 2, 32767, 3, 0, 2 };
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ (q[k], expected[k]) << k;
}

TEST_P (DivInt32Scaled, ScaleFactorsBeyondTheirRangeRoundAndSaturate)
{
    // 2^-sf is a double from sf -1023 to 1022; beyond, it wrapped its exponent
    // field (and -sf overflowed for INT_MIN).
    for (const bool withZero : { false, true })
    {
        alignas (16) std::int32_t d[beyondCount + 1], x[beyondCount + 1];
        // 16-bit divisors from the same table, so their extremes are -32768 and 32767.
        alignas (16) std::int16_t d16[beyondCount + 1];
        for (int j = 0; j <= beyondCount; ++j)
        {
            d[j] = divisorAt<std::int32_t> (j, withZero);
            d16[j] = divisorAt<std::int16_t> (j, withZero);
            x[j] = dividendAt<std::int32_t> (j);
        }
        // Both kernels' range is -1023 to 1022: the checks run INT_MIN, INT_MIN + 1, -65536,
        // -1024, 1023, 1024, 65536 and INT_MAX.
        expectRoundedAndSaturatedBeyond<std::int32_t> (
            -1023, 1022, withZero,
            [&] (int sf, int start, std::vector<std::int32_t>& results) {
                alignas (16) std::int32_t q[beyondCount + 1];
                const int flag = entry().int32 (d + start, x + start, q + start, beyondCount, sf);
                results.assign (q + start, q + start + beyondCount);
                return flag;
            },
            [&] (int j, bool below, bool up) { return d[j] == 0 ? zeroLimit<std::int32_t> (x[j]) : beyondRange<std::int32_t> (x[j], d[j], below, up); });
        expectRoundedAndSaturatedBeyond<std::int16_t> (
            -1023, 1022, withZero,
            [&] (int sf, int start, std::vector<std::int16_t>& results) {
                alignas (16) std::int16_t q[beyondCount + 1];
                const int flag = entry().int32ByInt16 (d16 + start, x + start, q + start, beyondCount, sf);
                results.assign (q + start, q + start + beyondCount);
                return flag;
            },
            [&] (int j, bool below, bool up) { return d16[j] == 0 ? zeroLimit<std::int16_t> (x[j]) : beyondRange<std::int16_t> (x[j], d16[j], below, up); });
    }
}

KIT_INSTANTIATE_VARIANTS (DivInt32Scaled,
                          { { "primDivInt32ScaledKernelSse42", { &primDivInt32ScaledKernelSse42, &primDivInt32ByInt16ScaledKernelSse42 } },
                            { "primDivInt32ScaledKernelSse3", { &primDivInt32ScaledKernelSse3, &primDivInt32ByInt16ScaledKernelSse3 } } });

//==============================================================================
// 16-bit complex values with a scale factor

using Int16ComplexScaledKernel = int (*) (const std::int32_t* src1, const std::int32_t* src2, std::int32_t* dst, int n, int sf);
using ConstInt16ComplexScaledKernel = void (*) (const std::int32_t* src, std::int32_t c, std::int32_t* dst, int n, int sf);

struct Int16ComplexKernels
{
    Int16ComplexScaledKernel array;
    // Divides each source word by one constant word and returns no flag, unlike the array kernel.
    ConstInt16ComplexScaledKernel constant;
};

class DivInt16Complex : public kit::VariantTest<Int16ComplexKernels>
{
};

std::int32_t complexWord (int re, int im)
{
    // re in the low 16 bits, im in the high 16: complexWord (3, -5) is 0xFFFB0003.
    return std::int32_t ((std::uint32_t (std::uint16_t (im)) << 16) | std::uint16_t (re));
}

/** Words with parts over the whole range, the extremes often (they are where
    16-bit multiply-adds wrap), a zero word now and then. */
std::vector<std::int32_t> complexWords (std::size_t count, std::uint32_t seed, bool zeros)
{
    Numbers numbers (seed);
    const auto part = [&] {
        const auto pick = numbers.next() % 6;
        // One part in 6 is -32768, one 32767, one lies in -9 to 9, the rest span the whole range.
        return pick == 0 ? -32768 : pick == 1 ? 32767 : pick == 2 ? int (numbers.between (-9, 9)) : int (numbers.between (-32768, 32767));
    };
    std::vector<std::int32_t> words (count);
    for (auto& word : words)
        word = zeros && numbers.next() % 7 == 0 ? 0 : complexWord (part(), part());
    return words;
}

TEST_P (DivInt16Complex, MatchesTheModelAtEveryLengthAndOffset)
{
    const auto divisors = complexWords (19, 2, true), dividends = complexWords (19, 3, false);
    const std::vector<std::int64_t> counts = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 13, 18, 19 };
    // Only sf -16 in the phase sweep; the edge cases and the beyond test take others.
    for (const int sf : { -16 })
        sweepDestinationPhases ({ 3, counts, 16 }, [&] (std::int64_t n, CaseArrays& arrays) {
            const std::vector<std::int32_t> a (divisors.begin(), divisors.begin() + n), x (dividends.begin(), dividends.begin() + n);
            const auto* src1 = placeArray (arrays, 0, a);
            const auto* src2 = placeArray (arrays, 1, x);
            auto* dst = placeOutput<std::int32_t> (arrays, 2, n);
            std::vector<std::int32_t> expected;
            bool zero = false;
            for (std::size_t k = 0; k < a.size(); ++k)
            {
                // The divisor is int16ComplexQuotient's first argument, the dividend its second.
                expected.push_back (reference::int16ComplexQuotient (a[k], x[k], sf));
                zero = zero || a[k] == 0;
            }
            // The flag must be exactly 1 when any divisor word is zero and 0 otherwise.
            EXPECT_EQ (entry().array (src1, src2, dst, int (n), sf), zero ? 1 : 0) << arrays.describe();
            expectElements (dst, expected, "sf " + std::to_string (sf) + ", " + arrays.describe());
        });
}

TEST_P (DivInt16Complex, ConstantMatchesTheModelForEveryKindOfConstant)
{
    const auto sources = complexWords (19, 8, false);
    // None of the constants is zero; they mix -32768 parts, a zero part and plain values.
    const std::int32_t constants[] = { complexWord (1, 2), complexWord (-32768, -32768), complexWord (5, -32768),
                                       complexWord (-32768, 7), complexWord (0, 1), complexWord (-3, 0) };
    for (const std::int32_t c : constants)
        for (const int sf : { -16, 0, 4 })
            sweepDestinationPhases ({ 2, { 1, 2, 3, 5, 7, 11, 19 }, 16 }, [&] (std::int64_t n, CaseArrays& arrays) {
                const std::vector<std::int32_t> x (sources.begin(), sources.begin() + n);
                const auto* src = placeArray (arrays, 0, x);
                auto* dst = placeOutput<std::int32_t> (arrays, 1, n);
                entry().constant (src, c, dst, int (n), sf);
                std::vector<std::int32_t> expected;
                for (const auto value : x)
                    expected.push_back (reference::int16ComplexQuotient (c, value, sf));
                expectElements (dst, expected, "constant " + std::to_string (c) + ", sf " + std::to_string (sf) + ", " + arrays.describe());
            });
}

TEST_P (DivInt16Complex, EdgeCases)
{
    struct Case
    {
        int xr, xi, ar, ai, sf, qr, qi;
        const char* why;
    };
    // Examples: (3 + 4j) / (1 + 2j) = 2.2 - 0.4j rounds to (2, 0); (-32768, 0) / (-1, 0) at sf -16
    // is 2^31 and saturates to 32767; a zero divisor gives (0, 0) and raises the flag.
    const Case cases[] = {
        { 3, 4, 1, 2, 0, 2, 0, "2.2 - 0.4j" },
        { -32768, -32768, -32768, -32768, 0, 1, 0, "D and the real sum are 2^31" },
        { 0, -32768, 0, -32768, 0, 1, 0, "the conjugate of -32768j" },
        { -32768, 0, -1, 0, -16, 32767, 0, "2^31 saturates" },
        { -32768, 0, -1, 0, -15, 32767, 0, "2^30 saturates" },
        { 5, 0, 2, 0, 0, 2, 0, "2.5 goes to even" },
        { 7, 9, 0, 0, 0, 0, 0, "a zero divisor" },
    };
    for (const auto& c : cases)
    {
        std::vector<std::int32_t> a (11, complexWord (c.ar, c.ai)), x (11, complexWord (c.xr, c.xi)), q (11);
        EXPECT_EQ (entry().array (a.data(), x.data(), q.data(), 11, c.sf), c.ar == 0 && c.ai == 0 ? 1 : 0) << c.why;
        for (int k = 0; k < 11; ++k)
            EXPECT_EQ (q[std::size_t (k)], complexWord (c.qr, c.qi)) << c.why << ", value " << k;
        // The constant kernel runs only for nonzero divisors, against the same expected words.
        if (c.ar != 0 || c.ai != 0)
        {
            entry().constant (x.data(), complexWord (c.ar, c.ai), q.data(), 11, c.sf);
            for (int k = 0; k < 11; ++k)
                EXPECT_EQ (q[std::size_t (k)], complexWord (c.qr, c.qi)) << c.why << ", constant, value " << k;
        }
    }
    std::int32_t q[3];
    const std::int32_t x[3] = { complexWord (5, 3), complexWord (5, 3), complexWord (5, 3) };
    entry().constant (x, complexWord (0, 1), q, 3, 0);
    // (5 + 3j) / j = 3 - 5j.
    EXPECT_EQ (q[2], complexWord (3, -5)) << "(5 + 3j) / j";
    const std::int32_t big[3] = { complexWord (32767, 32767), complexWord (32767, 32767), complexWord (32767, 32767) };
    entry().constant (big, complexWord (-32768, -32768), q, 3, -16);
    // The quotient's real part is -32767 / 32768; times 2^16 it is about -65534 and saturates to
    // -32768, while the imaginary part is 0.
    EXPECT_EQ (q[2], complexWord (-32768, 0)) << "(32767 + 32767j) / (-32768 - 32768j) 2^16";
}

TEST_P (DivInt16Complex, ScaleFactorsBeyondTheirRangeRoundAndSaturate)
{
    const int parts[][2] = { { 1, 0 }, { -32768, -32768 }, { 0, -32768 }, { 3, -4 }, { 0, 0 }, { -1, 1 }, { 32767, 5 } };
    const int dividendParts[][2] = { { 200, 0 }, { -32768, 32767 }, { 0, 0 }, { 5, -3 }, { 1, 1 } };
    // each part's exact numerator over D
    const auto expected = [] (const int* a, const int* x, bool below, bool up) {
        // D is the divisor's squared magnitude, at most 2^31, so long long holds it and the
        // numerators.
        const long long d = 1LL * a[0] * a[0] + 1LL * a[1] * a[1];
        if (d == 0)
            return complexWord (0, 0);
        // Real numerator xr ar + xi ai, imaginary xi ar - xr ai: the dividend times the divisor's
        // conjugate.
        return complexWord (beyondRange<std::int16_t> (1LL * x[0] * a[0] + 1LL * x[1] * a[1], d, below, up),
                            beyondRange<std::int16_t> (1LL * x[1] * a[0] - 1LL * x[0] * a[1], d, below, up));
    };
    for (const bool withZero : { false, true })
    {
        std::int32_t a[beyondCount + 1], x[beyondCount + 1];
        // Without zeros, the zero divisor at j % 7 == 4 gives way to the next part, (-1, 1).
        const auto divisor = [&] (int j) { return parts[j % 7][0] == 0 && parts[j % 7][1] == 0 && ! withZero ? parts[(j + 1) % 7] : parts[j % 7]; };
        for (int j = 0; j <= beyondCount; ++j)
        {
            a[j] = complexWord (divisor (j)[0], divisor (j)[1]);
            x[j] = complexWord (dividendParts[j % 5][0], dividendParts[j % 5][1]);
        }
        expectRoundedAndSaturatedBeyond<std::int32_t> (
            -1023, 1022, withZero,
            [&] (int sf, int start, std::vector<std::int32_t>& results) {
                std::int32_t q[beyondCount + 1];
                const int flag = entry().array (a + start, x + start, q + start, beyondCount, sf);
                results.assign (q + start, q + start + beyondCount);
                return flag;
            },
            [&] (int j, bool below, bool up) { return expected (divisor (j), dividendParts[j % 5], below, up); });
    }
    // The constant kernel for each nonzero divisor part; it returns no flag, so run reports 0 and
    // no zero divisor is expected.
    for (const auto& c : parts)
        if (c[0] != 0 || c[1] != 0)
        {
            std::int32_t x[beyondCount + 1];
            for (int j = 0; j <= beyondCount; ++j)
                x[j] = complexWord (dividendParts[j % 5][0], dividendParts[j % 5][1]);
            expectRoundedAndSaturatedBeyond<std::int32_t> (
                -1023, 1022, false,
                [&] (int sf, int start, std::vector<std::int32_t>& results) {
                    std::int32_t q[beyondCount + 1];
                    entry().constant (x + start, complexWord (c[0], c[1]), q + start, beyondCount, sf);
                    results.assign (q + start, q + start + beyondCount);
                    return 0;
                },
                [&] (int j, bool below, bool up) { return expected (c, dividendParts[j % 5], below, up); });
        }
}

KIT_INSTANTIATE_VARIANTS (DivInt16Complex,
                          { { "primDivInt16ComplexScaledKernelSse42", { &primDivInt16ComplexScaledKernelSse42, &primDivConstInt16ComplexScaledKernelSse42 } },
                            { "primDivInt16ComplexScaledKernelSse3", { &primDivInt16ComplexScaledKernelSse3, &primDivConstInt16ComplexScaledKernelSse3 } } });

//==============================================================================
// Integers divided by a constant with a scale factor

using ConstInt16ScaledKernel = void (*) (const std::int16_t* src, std::int16_t c, std::int16_t* dst, int n, int sf);
using ConstUInt8ScaledKernel = void (*) (const std::uint8_t* src, std::uint8_t c, std::uint8_t* dst, int n, int sf);

struct ConstScaledKernels
{
    ConstInt16ScaledKernel int16;
    ConstUInt8ScaledKernel uint8;
};

class DivByConstantScaled : public kit::VariantTest<ConstScaledKernels>
{
};

TEST_P (DivByConstantScaled, MatchesTheModelAtEveryLengthAndOffset)
{
    Numbers numbers (17);
    std::vector<std::int16_t> shorts (40);
    std::vector<std::uint8_t> bytes (40);
    for (std::size_t k = 0; k < shorts.size(); ++k)
    {
        shorts[k] = std::int16_t (k % 9 == 4 ? -32768 : numbers.between (-32768, 32767));
        bytes[k] = std::uint8_t (numbers.between (0, 255));
    }
    struct Setting
    {
        std::int16_t c16;
        std::uint8_t c8;
        int sf;
    };
    // Each setting pairs a 16-bit and an 8-bit constant with one sf.
    const Setting settings[] = { { 14, 3, 0 }, { -1, 1, -16 }, { 7, 200, -5 }, { 3, 7, 3 } };
    const std::vector<std::int64_t> counts = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15, 16, 17, 18, 31, 32, 33, 40 };
    for (const auto& setting : settings)
        sweepDestinationPhases ({ 2, counts, 16 }, [&] (std::int64_t n, CaseArrays& arrays) {
            const std::string where = "sf " + std::to_string (setting.sf) + ", " + arrays.describe();
            {
                const std::vector<std::int16_t> x (shorts.begin(), shorts.begin() + n);
                const auto* src = placeArray (arrays, 0, x);
                auto* dst = placeOutput<std::int16_t> (arrays, 1, n);
                entry().int16 (src, setting.c16, dst, int (n), setting.sf);
                std::vector<std::int16_t> expected;
                for (const auto value : x)
                    expected.push_back (reference::int16ByConstant (value, setting.c16, setting.sf));
                expectElements (dst, expected, "16-bit, " + where);
            }
            {
                const std::vector<std::uint8_t> x (bytes.begin(), bytes.begin() + n);
                // The byte kernel reuses the case's offsets for arrays 0 and 1 after the 16-bit
                // run.
                const auto* src = placeArray (arrays, 0, x);
                auto* dst = placeOutput<std::uint8_t> (arrays, 1, n);
                entry().uint8 (src, setting.c8, dst, int (n), setting.sf);
                std::vector<std::uint8_t> expected;
                for (const auto value : x)
                    expected.push_back (reference::uint8ByConstant (value, setting.c8, setting.sf));
                expectElements (dst, expected, "8-bit, " + where);
            }
        });
}

TEST_P (DivByConstantScaled, EdgeCases)
{
    struct Case
    {
        int x, c, sf, expected;
        const char* why;
    };
    // Examples: 100 / 3 = 33.3 gives 33; 91 / 14 is exactly 6.5 yet gives 7, not the even 6; 32767
    // at sf 16 is 0.49998, so 0; 3 at sf -127 saturates to 32767.
    const Case int16Cases[] = {
        { 100, 3, 0, 33, "33.3" },
        { 5, 2, 0, 2, "2.5 goes to even" },
        { 7, 2, 0, 4, "3.5 goes to even" },
        { 91, 14, 0, 7, "the factor float (1/14) is above 1/14: 6.5 moves up" },
        { -32768, -1, -16, 32767, "2^31 is clamped, then saturates" },
        { 32767, 1, -1, 32767, "saturates" },
        { -32768, 1, -1, -32768, "saturates" },
        { -32768, 1, 16, 0, "-0.5 goes to even 0" },
        { 32767, 1, 16, 0, "0.49998" },
        { 32767, 1, 127, 0, "2^-127 counts as 0" },
        { 3, 1, -127, 32767, "2^127 x is clamped" },
    };
    // 255 / 2 at sf 1 is 63.75, so 64; 200 at sf -1 is 400 and saturates to 255.
    const Case uint8Cases[] = {
        { 255, 2, 0, 128, "127.5 goes to even" },
        { 200, 1, -1, 255, "400 saturates" },
        { 200, 1, -24, 255, "beyond the 32-bit range, still 255" },
        { 1, 1, -127, 255, "2^127" },
        { 0, 1, -127, 0, "0 stays 0" },
        { 255, 2, 1, 64, "63.75" },
    };
    for (const auto& c : int16Cases)
    {
        std::vector<std::int16_t> x (13, std::int16_t (c.x)), q (13);
        entry().int16 (x.data(), std::int16_t (c.c), q.data(), 13, c.sf);
        for (std::size_t k = 0; k < q.size(); ++k)
            EXPECT_EQ (q[k], c.expected) << c.why << ", element " << k;
    }
    for (const auto& c : uint8Cases)
    {
        std::vector<std::uint8_t> x (37, std::uint8_t (c.x)), q (37);
        entry().uint8 (x.data(), std::uint8_t (c.c), q.data(), 37, c.sf);
        for (std::size_t k = 0; k < q.size(); ++k)
            EXPECT_EQ (q[k], c.expected) << c.why << ", element " << k;
    }
}

TEST_P (DivByConstantScaled, ScaleFactorsBeyondTheirRangeRoundAndSaturate)
{
    // 2^-sf is a float from sf -127 to 126; beyond, 0 times an infinite factor
    // gave 255 for a zero byte.
    for (const std::int16_t c : { 1, -1, 3, -32768, 32767 })
    {
        std::int16_t x[beyondCount + 1];
        for (int j = 0; j <= beyondCount; ++j)
            x[j] = dividendAt<std::int16_t> (j);
        // The range is -127 to 126, so the checks run INT_MIN, INT_MIN + 1, -65536, -1024, -128,
        // 127, 128, 1024, 65536 and INT_MAX.
        expectRoundedAndSaturatedBeyond<std::int16_t> (
            -127, 126, false,
            [&] (int sf, int start, std::vector<std::int16_t>& results) {
                std::int16_t q[beyondCount + 1];
                entry().int16 (x + start, c, q + start, beyondCount, sf);
                results.assign (q + start, q + start + beyondCount);
                return 0;
            },
            [&] (int j, bool below, bool up) { return beyondRange<std::int16_t> (x[j], c, below, up); });
    }
    for (const std::uint8_t c : { 1, 3, 255 })
    {
        std::uint8_t x[beyondCount + 1];
        for (int j = 0; j <= beyondCount; ++j)
            x[j] = std::uint8_t (j % 4 == 0 ? 0 : j % 4 == 1 ? 255 : j % 4 == 2 ? 1 : 200);
        expectRoundedAndSaturatedBeyond<std::uint8_t> (
            -127, 126, false,
            [&] (int sf, int start, std::vector<std::uint8_t>& results) {
                std::uint8_t q[beyondCount + 1];
                entry().uint8 (x + start, c, q + start, beyondCount, sf);
                results.assign (q + start, q + start + beyondCount);
                return 0;
            },
            [&] (int j, bool below, bool up) { return beyondRange<std::uint8_t> (x[j], c, below, up); });
    }
}

KIT_INSTANTIATE_VARIANTS (DivByConstantScaled,
                          { { "primDivConstInt16ScaledKernelSse42", { &primDivConstInt16ScaledKernelSse42, &primDivConstUInt8ScaledKernelSse42 } },
                            { "primDivConstInt16ScaledKernelSse3", { &primDivConstInt16ScaledKernelSse3, &primDivConstUInt8ScaledKernelSse3 } } });

//==============================================================================
// Unsigned 8-bit division and unsigned 16-bit constant over elements

using UInt8ScaledKernel = int (*) (const std::uint8_t* src1, const std::uint8_t* src2, std::uint8_t* dst, int n, int sf);
using ConstDivUInt16Kernel = int (*) (const std::uint16_t* src, std::uint16_t c, std::uint16_t* dst, int n);

struct UnsignedKernels
{
    UInt8ScaledKernel uint8;
    // Divides one constant by each element and returns a zero-divisor flag.
    ConstDivUInt16Kernel uint16;
};

class DivUnsigned : public kit::VariantTest<UnsignedKernels>
{
};

TEST_P (DivUnsigned, UInt8MatchesTheModelAtEveryLengthAndOffset)
{
    Numbers numbers (23);
    std::vector<std::uint8_t> divisors (35), dividends (35);
    for (std::size_t k = 0; k < divisors.size(); ++k)
    {
        const auto pick = numbers.next() % 8;
        // One divisor in 8 is zero, three in 8 lie in 1 to 9, the rest in 1 to 255; every
        // thirteenth dividend from index 5 is 0.
        divisors[k] = std::uint8_t (pick == 0 ? 0 : pick < 4 ? numbers.between (1, 9) : numbers.between (1, 255));
        dividends[k] = std::uint8_t (k % 13 == 5 ? 0 : numbers.between (0, 255));
    }
    // Its vector body has no alignment forms: offsets 0 to 7 are every phase of its head.
    const std::vector<std::int64_t> counts = { 1, 2, 3, 5, 7, 8, 9, 10, 15, 16, 17, 23, 24, 25, 35 };
    sweepDestinationPhases ({ 3, counts, 8 }, [&] (std::int64_t n, CaseArrays& arrays) {
        const std::vector<std::uint8_t> d (divisors.begin(), divisors.begin() + n), x (dividends.begin(), dividends.begin() + n);
        const auto* src1 = placeArray (arrays, 0, d);
        const auto* src2 = placeArray (arrays, 1, x);
        auto* dst = placeOutput<std::uint8_t> (arrays, 2, n);
        const int sf = int (n % 5) - 2; // -2 to 2 across the lengths
        const auto expected = reference::uint8Scaled (d, x, sf, addressOf (dst));
        EXPECT_EQ (entry().uint8 (src1, src2, dst, int (n), sf) != 0, expected.flag != 0) << arrays.describe();
        expectElements (dst, expected.values, "sf " + std::to_string (sf) + ", " + arrays.describe());
    });
    // At full length 35, scale factors far beyond the phase sweep's -2 to 2, up to INT_MAX.
    for (const int sf : { -23, -9, -1, 0, 1, 8, 9, 15, 16, 23, 24, 31, 32, 40, INT_MAX })
        kit::sweepLengthsAndOffsets ({ 1, { 35 }, 8 }, [&] (std::int64_t n, CaseArrays& arrays) {
            auto* dst = placeOutput<std::uint8_t> (arrays, 0, n);
            const auto expected = reference::uint8Scaled (divisors, dividends, sf, addressOf (dst));
            EXPECT_EQ (entry().uint8 (divisors.data(), dividends.data(), dst, int (n), sf) != 0, expected.flag != 0);
            expectElements (dst, expected.values, "sf " + std::to_string (sf) + ", " + arrays.describe());
        });
}

TEST_P (DivUnsigned, UInt16MatchesTheModelAtEveryLengthAndOffset)
{
    Numbers numbers (29);
    std::vector<std::uint16_t> divisors (35);
    for (std::size_t k = 0; k < divisors.size(); ++k)
    {
        const auto pick = numbers.next() % 8;
        divisors[k] = std::uint16_t (pick == 0 ? 0 : pick < 4 ? numbers.between (1, 9) : numbers.between (1, 65535));
    }
    const std::vector<std::int64_t> counts = { 1, 2, 3, 5, 7, 8, 9, 10, 15, 16, 17, 23, 24, 25, 35 };
    // c 0 checks a zero constant, 65535 the top of the range.
    for (const std::uint16_t c : { 0, 1000, 65535 })
        sweepDestinationPhases ({ 2, counts, 16 }, [&] (std::int64_t n, CaseArrays& arrays) {
            const std::vector<std::uint16_t> d (divisors.begin(), divisors.begin() + n);
            const auto* src = placeArray (arrays, 0, d);
            auto* dst = placeOutput<std::uint16_t> (arrays, 1, n);
            // The constant over each element: the source holds the divisors.
            const auto expected = reference::uint16ConstantOver (d, c, addressOf (dst));
            EXPECT_EQ (entry().uint16 (src, c, dst, int (n)) != 0, expected.flag != 0) << arrays.describe();
            expectElements (dst, expected.values, "c " + std::to_string (c) + ", " + arrays.describe());
        });
}

TEST_P (DivUnsigned, EdgeCasesAtEveryPosition)
{
    struct Case
    {
        int x, d, sf, expected;
        const char* why;
    };
    // Examples: 200 / 3 = 66.7 gives 67, at sf 1 33.3 gives 33, and at sf -2 266.7 saturates to
    // 255; 255 / 1 at sf 9 is 255 / 512 = 0.498, so 0; a zero divisor gives 255 for a nonzero
    // dividend and 0 for 0.
    const Case uint8Cases[] = {
        { 200, 3, 0, 67, "66.7" }, { 200, 3, 1, 33, "33.3" }, { 200, 3, -2, 255, "266.7 saturates" },
        { 0, 0, 0, 0, "zero over zero" }, { 7, 0, 3, 255, "zero divisor" }, { 7, 0, -5, 255, "zero divisor, shifted dividend" },
        { 255, 1, 9, 0, "the divisor shifted past 16 bits" }, { 255, 1, 40, 0, "the divisor shifted past 32 bits" },
    };
    for (const auto& c : uint8Cases)
    {
        std::vector<std::uint8_t> d (27, std::uint8_t (c.d)), x (27, std::uint8_t (c.x)), q (27);
        EXPECT_EQ (entry().uint8 (d.data(), x.data(), q.data(), 27, c.sf) != 0, c.d == 0) << c.why;
        for (std::size_t k = 0; k < q.size(); ++k)
            EXPECT_EQ (q[k], c.expected) << c.why << ", element " << k;
    }
    // Unlike the bytes, a zero divisor gives 65535 even for a zero constant.
    const Case uint16Cases[] = {
        { 1000, 3, 0, 333, "333.3" }, { 65535, 1, 0, 65535, "the constant itself" }, { 0, 7, 0, 0, "zero constant" },
        { 1234, 0, 0, 65535, "zero divisor" }, { 0, 0, 0, 65535, "zero divisor, zero constant" },
    };
    for (const auto& c : uint16Cases)
    {
        std::vector<std::uint16_t> d (27, std::uint16_t (c.d)), q (27);
        EXPECT_EQ (entry().uint16 (d.data(), std::uint16_t (c.x), q.data(), 27) != 0, c.d == 0) << c.why;
        for (std::size_t k = 0; k < q.size(); ++k)
            EXPECT_EQ (q[k], c.expected) << c.why << ", element " << k;
    }
}

TEST_P (DivUnsigned, HalfwayQuotientsGoToEvenInTheSingleElements)
{
    // 5 / 2 and 65535 / 2 alone (n below the head's reach at a misaligned dst)
    alignas (16) std::uint8_t d8[2] = { 2, 2 }, x8[2] = { 5, 5 }, q8[2];
    // A single element at a destination one byte past alignment; 5 / 2 = 2.5 must go to the even
    // 2.
    EXPECT_EQ (entry().uint8 (d8, x8, q8 + 1, 1, 0), 0);
    EXPECT_EQ (q8[1], 2);
    alignas (16) std::uint16_t d16[2] = { 2, 2 }, q16[2];
    // 65535 / 2 = 32767.5 goes to the even 32768.
    EXPECT_EQ (entry().uint16 (d16, 65535, q16 + 1, 1), 0);
    EXPECT_EQ (q16[1], 32768);
    // in the vector body the corrected estimate lies next to 32767.5: either neighbour
    alignas (16) std::uint16_t d[8] = { 2, 2, 2, 2, 2, 2, 2, 2 }, q[8];
    EXPECT_EQ (entry().uint16 (d, 65535, q, 8), 0);
    for (const auto value : q)
        EXPECT_TRUE (value == 32767 || value == 32768) << value;
}

TEST_P (DivUnsigned, UInt8ScaleFactorsBelowItsRangeSaturate)
{
    // Below -23 the shifted dividend left 31 bits (200 at sf -24 wrapped to a
    // negative quotient and 0), and at -32 the shift itself was undefined.
    for (const bool withZero : { false, true })
    {
        std::uint8_t d[beyondCount + 1], x[beyondCount + 1];
        for (int j = 0; j <= beyondCount; ++j)
        {
            // Divisors by j % 5: 0 (or 9 without zeros), 1, 255, 6 and 7; dividends by j % 3: 200,
            // 0 and 255.
            d[j] = std::uint8_t (j % 5 == 0 ? (withZero ? 0 : 9) : j % 5 == 1 ? 1 : j % 5 == 2 ? 255 : 3 + j % 5);
            x[j] = std::uint8_t (j % 3 == 0 ? 200 : j % 3 == 1 ? 0 : 255);
        }
        // Range -23 to INT_MAX: only scale factors below it run, INT_MIN, INT_MIN + 1, -65536,
        // -1024, -128, -32 and -24, each expecting 255 for a nonzero dividend and 0 for 0.
        expectRoundedAndSaturatedBeyond<std::uint8_t> (
            -23, INT_MAX, withZero,
            [&] (int sf, int start, std::vector<std::uint8_t>& results) {
                std::uint8_t q[beyondCount + 1];
                const int flag = entry().uint8 (d + start, x + start, q + start, beyondCount, sf);
                results.assign (q + start, q + start + beyondCount);
                return flag;
            },
            [&] (int j, bool below, bool up) { return d[j] == 0 ? std::uint8_t (x[j] == 0 ? 0 : 255) : beyondRange<std::uint8_t> (x[j], d[j], below, up); });
    }
}

KIT_INSTANTIATE_VARIANTS (DivUnsigned, { { "primDivUInt8ScaledKernelSse42", { &primDivUInt8ScaledKernelSse42, &primConstDivUInt16KernelSse42 } },
                                         { "primDivUInt8ScaledKernelSse3", { &primDivUInt8ScaledKernelSse3, &primConstDivUInt16KernelSse3 } } });

//==============================================================================
// Counts below 1

/** Every division kernel of one block. */
struct DivisionBlock
{
    // Every kernel of one variant, so one parameter runs them all at counts below 1.
    ConstDivKernel constOverFloats;
    ComplexDivKernel complexFloats;
    Float64DivKernel float64, float64Complex;
    Int16ScaledKernel int16;
    Int32ScaledKernel int32;
    Int32ByInt16ScaledKernel int32ByInt16;
    Int16ComplexScaledKernel int16Complex;
    ConstInt16ComplexScaledKernel int16ComplexByConstant;
    ConstInt16ScaledKernel int16ByConstant;
    ConstUInt8ScaledKernel uint8ByConstant;
    UInt8ScaledKernel uint8;
    ConstDivUInt16Kernel constOverUInt16;
};

class DivisionCounts : public kit::VariantTest<DivisionBlock>
{
};

TEST_P (DivisionCounts, ACountBelowOneTouchesNothing)
{
    // Heads that peeled an element before looking at the count wrote one
    // element for n = 0 at some destination phases; the Sse42 16-bit kernel's
    // head block copied a negative count. The sources hold zero divisors only,
    // so that an element read would raise the flag.
    alignas (16) static const unsigned char zeros[64] = {};
    const auto f32 = reinterpret_cast<const float*> (zeros);
    const auto f64 = reinterpret_cast<const double*> (zeros);
    const auto i16 = reinterpret_cast<const std::int16_t*> (zeros);
    const auto i32 = reinterpret_cast<const std::int32_t*> (zeros);
    const auto u8 = reinterpret_cast<const std::uint8_t*> (zeros);
    const auto u16 = reinterpret_cast<const std::uint16_t*> (zeros);
    const float one = 1.0f;
    const DivisionBlock& k = entry();
    struct Call
    {
        const char* name;
        // One shape for all: kernels without a scale factor ignore sf, and those that return
        // nothing report 0.
        std::function<int (void* dst, int n, int sf)> run;
    };
    const Call calls[] = {
        { "constant over floats", [&] (void* dst, int n, int) { return k.constOverFloats (f32, &one, static_cast<float*> (dst), n); } },
        { "complex floats", [&] (void* dst, int n, int) { return k.complexFloats (f32, f32, static_cast<float*> (dst), n); } },
        { "doubles", [&] (void* dst, int n, int) { return k.float64 (f64, f64, static_cast<double*> (dst), n); } },
        { "complex doubles", [&] (void* dst, int n, int) { return k.float64Complex (f64, f64, static_cast<double*> (dst), n); } },
        { "16-bit", [&] (void* dst, int n, int sf) { return k.int16 (i16, i16, static_cast<std::int16_t*> (dst), n, sf); } },
        { "32-bit", [&] (void* dst, int n, int sf) { return k.int32 (i32, i32, static_cast<std::int32_t*> (dst), n, sf); } },
        { "32 by 16-bit", [&] (void* dst, int n, int sf) { return k.int32ByInt16 (i16, i32, static_cast<std::int16_t*> (dst), n, sf); } },
        { "16-bit complex", [&] (void* dst, int n, int sf) { return k.int16Complex (i32, i32, static_cast<std::int32_t*> (dst), n, sf); } },
        { "16-bit complex by a constant", [&] (void* dst, int n, int sf) {
             k.int16ComplexByConstant (i32, 1, static_cast<std::int32_t*> (dst), n, sf);
             return 0;
         } },
        { "16-bit by a constant", [&] (void* dst, int n, int sf) {
             k.int16ByConstant (i16, 1, static_cast<std::int16_t*> (dst), n, sf);
             return 0;
         } },
        { "bytes by a constant", [&] (void* dst, int n, int sf) {
             k.uint8ByConstant (u8, 1, static_cast<std::uint8_t*> (dst), n, sf);
             return 0;
         } },
        { "bytes", [&] (void* dst, int n, int sf) { return k.uint8 (u8, u8, static_cast<std::uint8_t*> (dst), n, sf); } },
        { "constant over 16-bit", [&] (void* dst, int n, int) { return k.constOverUInt16 (u16, 7, static_cast<std::uint16_t*> (dst), n); } },
    };
    CaseArrays arrays;
    for (const auto& call : calls)
        for (const int n : { 0, -1, -9 })
            for (const int sf : { 0, -8 })
                for (int offset = 0; offset < 16; ++offset)
                {
                    // One array at this offset for the count n.
                    arrays.setCase (n, { offset });
                    // Asked for zero bytes, so the kernel has no room to write; damagedGuards
                    // below reports any store.
                    void* dst = arrays.bytes (0, 0);
                    const std::string where = std::string (call.name) + ", n " + std::to_string (n) + ", sf " + std::to_string (sf)
                                              + ", offset " + std::to_string (offset);
                    // Flag 0 for every call, so no element was read as a divisor.
                    EXPECT_EQ (call.run (dst, n, sf), 0) << where;
                    EXPECT_EQ (arrays.damagedGuards(), "") << where;
                }
}

// Each block takes its name from its complex float kernel and lists its kernels in DivisionBlock's
// member order.
KIT_INSTANTIATE_VARIANTS (DivisionCounts,
                          { { "primDivComplexKernelSse42",
                              { &primConstDivKernelSse42, &primDivComplexKernelSse42, &primDivFloat64KernelSse42, &primDivFloat64ComplexKernelSse42,
                                &primDivInt16ScaledKernelSse42, &primDivInt32ScaledKernelSse42, &primDivInt32ByInt16ScaledKernelSse42,
                                &primDivInt16ComplexScaledKernelSse42, &primDivConstInt16ComplexScaledKernelSse42, &primDivConstInt16ScaledKernelSse42,
                                &primDivConstUInt8ScaledKernelSse42, &primDivUInt8ScaledKernelSse42, &primConstDivUInt16KernelSse42 } },
                            { "primDivComplexKernelSse3",
                              { &primConstDivKernelSse3, &primDivComplexKernelSse3, &primDivFloat64KernelSse3, &primDivFloat64ComplexKernelSse3,
                                &primDivInt16ScaledKernelSse3, &primDivInt32ScaledKernelSse3, &primDivInt32ByInt16ScaledKernelSse3,
                                &primDivInt16ComplexScaledKernelSse3, &primDivConstInt16ComplexScaledKernelSse3, &primDivConstInt16ScaledKernelSse3,
                                &primDivConstUInt8ScaledKernelSse3, &primDivUInt8ScaledKernelSse3, &primConstDivUInt16KernelSse3 } } });
} // namespace
