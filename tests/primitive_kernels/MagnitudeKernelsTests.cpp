/*
 * Tests each SIMD variant of the complex magnitude kernels, which compute sqrt(re² + im²) for
 * interleaved or split arrays of int16, int32, float and double, against the reference model and
 * against worked edge cases. Each fixture derives from kit::VariantTest and is instantiated once
 * for each listed function by KIT_INSTANTIATE_VARIANTS, and entry() gives the function under test.
 * Inputs are written through memcpy helpers into PlacedArrays at chosen byte offsets, or into the
 * arrays a kit sweep hands to a body lambda. The kernel then runs, and its outputs are read back
 * and compared exactly, with NaN accepted as any NaN. Further tests pass counts below one over
 * empty arrays, run the int32 kernels under each MXCSR rounding mode, and call the four- and
 * eight-lane step functions directly.
 */
#include "primitives/MagnitudeKernels.h"

#include "primitives/FloatingPointControl.h"
#include "primitives/kit/Arrays.h"
#include "primitives/kit/Mxcsr.h"
#include "primitives/kit/Variants.h"
#include "primitives/reference/MagnitudeKernelsModel.h"

#include <gtest/gtest.h>

#include <immintrin.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace
{
//==============================================================================
// Values and arrays at any address.

template <class T>
T getAt (const void* array, std::size_t i)
{
    T value;
    // Copies through memcpy, so element i may sit at any byte address, including the odd offsets
    // the placements use, without a misaligned or type-punned load; i counts elements, not bytes.
    std::memcpy (&value, static_cast<const unsigned char*> (array) + i * sizeof (T), sizeof value);
    return value;
}

// The store counterpart of getAt: writes value as element i at byte i * sizeof (T), with no
// alignment needed.
template <class T>
void setAt (void* array, std::size_t i, T value)
{
    std::memcpy (static_cast<unsigned char*> (array) + i * sizeof (T), &value, sizeof value);
}

/** A few 64-byte-aligned arrays, each placed at a chosen byte offset. */
class PlacedArrays
{
public:
    // Reallocates slot k (0, 1 or 2) as count * sizeof (T) + 128 poison bytes, so any pointer from
    // an earlier place on the same slot is invalid afterwards. Rounding up to 64 skips at most 63
    // bytes, so the array fits for any offset up to 65. Example: data at 0x1005 rounds to 0x1040,
    // and offset 6 gives 0x1046.
    template <class T>
    T* place (int k, std::size_t count, int offset)
    {
        auto& storage = buffers[static_cast<std::size_t> (k)];
        // Every byte starts as kit::poisonByte, so all padding, and any element the kernel fails
        // to write, holds a known value.
        storage.assign (count * sizeof (T) + 128, kit::poisonByte);
        const auto base = (reinterpret_cast<std::uintptr_t> (storage.data()) + 63) & ~static_cast<std::uintptr_t> (63);
        // The offset is in bytes, so an odd offset misaligns even a 16-bit element; the tests
        // reach such arrays only through getAt and setAt.
        return reinterpret_cast<T*> (base + static_cast<std::uintptr_t> (offset));
    }

private:
    // One buffer for each array a kernel takes: source, destination and, for split kernels, the
    // second source.
    std::vector<unsigned char> buffers[3];
};

// Held as int so that values such as -32768 and the halfway sums of int16Pairs can be formed
// before they are narrowed to int16_t at the point where they are stored.
struct Pair16
{
    int re;
    int im;
};

/** A deterministic stream of 32-bit words. */
class Words
{
public:
    // A 64-bit linear congruential step that returns the high 32 bits. The fixed starting state
    // makes every run, and so every failure, reproducible.
    std::uint32_t next()
    {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t> (state >> 32);
    }

private:
    std::uint64_t state = 0x853c49e6748fea9bull;
};

/** 16-bit pairs of every kind: the full range, small values, the two zero
    signs of a lane's sum (0 and the wrapped (-32768, -32768)), exact halves at
    positive scale factors and their neighbours. */
std::vector<Pair16> int16Pairs (int count)
{
    // int16Pairs hands these out in turn as every eighth pair, so 120 pairs already cover all 15
    // of them.
    const Pair16 specials[] = { { 0, 0 },         { -32768, -32768 }, { -32768, 0 }, { 0, -32768 }, { 32767, 32767 },
                                { 3, 4 },         { 7, 0 },           { 5, 12 },     { 1, 0 },      { 16384, 0 },
                                { 16385, 0 },     { -32768, 32767 },  { 1, 1 },      { 0, 1 },      { 24, 7 } };
    std::vector<Pair16> pairs;
    Words words;
    // i counts attempts, and i % 8 picks the kind of pair; each attempt adds exactly one pair, so
    // the loop stops after count of them.
    for (int i = 0; static_cast<int> (pairs.size()) < count; ++i)
    {
        const std::uint32_t w = words.next();
        // Sign-extends the 16 bits of w that begin at bit shift, giving a value anywhere in -32768
        // .. 32767.
        const auto full = [&] (int shift) { return static_cast<int> (static_cast<std::int16_t> (w >> shift)); };
        switch (i % 8)
        {
            case 0: pairs.push_back (specials[(i / 8) % std::size (specials)]); break;
            // An arithmetic shift by 0 .. 14 gives small magnitudes of either sign. Example:
            // -20000 >> 10 is -20.
            case 1: pairs.push_back ({ full (0) >> (w % 15), full (16) >> ((w >> 4) % 15) }); break;
            case 2:
            {
                // (2q + 1) 2^(j - 1): exactly halfway at the scale factor j.
                const int j = 1 + static_cast<int> (w % 15);
                // q stays below 32768 >> j, so (2q + 1) 2^(j - 1) is at most 2^15 - 2^(j - 1).
                // Example: j = 3 and q = 5 give 44, which is 5.5 at the scale factor 3, with the
                // neighbours 43 and 45 beside it.
                const int q = static_cast<int> ((w >> 8) % static_cast<std::uint32_t> (32768 >> j));
                const int re = ((2 * q + 1) << (j - 1)) + static_cast<int> ((w >> 4) % 3) - 1;
                // Only for j = 1 can the +1 neighbour reach 32768, one above the int16 range, so
                // the clamp brings that value back to 32767.
                pairs.push_back ({ std::min (re, 32767), 0 });
                break;
            }
            // Keeps the imaginary part at -1, 0 or 1, so the magnitude lies just above |re|, which
            // puts values near rounding points when the scale factor divides exactly.
            case 3: pairs.push_back ({ full (0), static_cast<int> (w % 3) - 1 }); break;
            // The other four kinds out of every eight are full-range pairs made from both halves
            // of the word.
            default: pairs.push_back ({ full (0), full (16) }); break;
        }
    }
    return pairs;
}

//==============================================================================
// 16-bit magnitudes with a scale factor.

struct Int16Case
{
    // Written to the source as 15 copies, which checkCases runs through every path of the kernel.
    Pair16 value;
    // The result is the magnitude divided by 2^scaleFactor, rounded to nearest with ties to even
    // and saturated to 32767. Example: (3, 4) at 1 gives 2.5, which rounds to 2.
    int scaleFactor;
    int expected;
    // Added to the failure message after the input, to say which rule the case checks.
    const char* why;
};

// For (-32768, -32768) the squares sum to 2^31, which does not fit a signed 32-bit lane, and the
// expected values treat that sum as 2^31. Example: sqrt (2^31) is 46340.95, which saturates at 0
// and halves to 23170.47, or 23170, at 1.
const Int16Case int16Cases[] = {
    { { 3, 4 }, 0, 5, "plain" },
    { { 3, 4 }, -1, 10, "enlarged" },
    { { 3, 4 }, 1, 2, "2.5 ties to even" },
    { { 7, 0 }, 1, 4, "3.5 ties to even" },
    { { 5, 0 }, 1, 2, "2.5 ties to even" },
    { { 1, 0 }, 1, 0, "0.5 ties to even" },
    { { 5, 12 }, 1, 6, "6.5 ties to even" },
    { { 1, 1 }, 0, 1, "sqrt 2" },
    { { 1, 1 }, -1, 3, "2 sqrt 2" },
    { { -32768, -32768 }, 0, 32767, "the wrapped sum saturates" },
    { { -32768, -32768 }, 1, 23170, "the wrapped sum halved" },
    { { -32768, -32768 }, 15, 1, "the wrapped sum at the largest shift" },
    { { -32768, -32768 }, -15, 32767, "the wrapped sum enlarged" },
    { { -32768, 0 }, 0, 32767, "32768 saturates" },
    { { -32768, 0 }, 1, 16384, "exact half" },
    { { -32768, 0 }, 15, 1, "exactly 1" },
    { { 32767, 32767 }, 0, 32767, "32767 sqrt 2 saturates" },
    { { 1, 0 }, -15, 32767, "32768 saturates" },
    { { 32767, 0 }, 15, 1, "just below 1" },
    { { 16384, 0 }, 15, 0, "0.5 ties to even" },
    { { 16385, 0 }, 15, 1, "just above 0.5" },
    { { 0, 1 }, 15, 0, "below 0.5" },
    // Scale factors beyond -15 .. 15 still give the rounded, saturated value
    // (a shift by 32 or more, and an estimate beyond the 32-bit conversion,
    // once gave -32768 or worse).
    { { 32767, 32767 }, -16, 32767, "saturates, not -32768" },
    { { 1, 0 }, -16, 32767, "65536 saturates" },
    { { 1, 1 }, INT_MIN, 32767, "the most negative scale factor" },
    { { -32768, -32768 }, 16, 1, "46341 / 65536 = 0.71" },
    { { 32767, 32767 }, 16, 1, "0.71" },
    { { -32768, 1 }, 16, 1, "just above 0.5" },
    { { -32768, 0 }, 16, 0, "0.5 ties to even" },
    { { 23170, 23170 }, 16, 0, "just below 0.5" },
    { { -32768, -32768 }, 17, 0, "0.35" },
    { { -32768, -32768 }, INT_MAX, 0, "the largest scale factor" },
};

/** Scale factors beyond the range the kernels compute in. */
constexpr int outOfRangeScaleFactors[] = { -16, -17, -1000, INT_MIN, 16, 17, 18, 1000, INT_MAX };

/** The values every path of a kernel treats: 15 copies of a value give a head
    (for a source off its boundary), a group of eight and tails of 4, 2 and 1. */
void expectEveryPathGives (const std::vector<std::int16_t>& out, int expected, const std::string& what)
{
    // Every element must equal expected. The index in the message shows which path failed, since
    // the head, group and tails cover different indices.
    for (std::size_t i = 0; i < out.size(); ++i)
        EXPECT_EQ (out[i], expected) << what << ", value " << i;
}

// The edge-case and many-value checks are shared by the interleaved and split fixtures. Each
// fixture supplies run, which places the pairs, calls the kernel and returns its n results.
template <class Function>
class Int16ScaledTest : public kit::VariantTest<Function>
{
protected:
    // offsets gives the byte offsets of the three arrays. Each fixture decides which entry goes to
    // which array.
    virtual std::vector<std::int16_t> run (const std::vector<Pair16>& pairs, int scaleFactor, const int offsets[3]) = 0;

    // Every case and placement runs as its own call, so a fault on one path cannot hide behind
    // another.
    void checkCases()
    {
        // The nonzero offsets 1, 3 and 5 misalign the int16 elements themselves. The others shift
        // the arrays against their 16- and 64-byte boundaries, so each array's head length varies.
        const int placements[][3] = { { 0, 0, 0 }, { 4, 2, 6 }, { 2, 8, 1 }, { 5, 3, 0 } };
        for (const auto& placement : placements)
        {
            for (const Int16Case& c : int16Cases)
                expectEveryPathGives (run (std::vector<Pair16> (15, c.value), c.scaleFactor, placement), c.expected,
                                      "(" + std::to_string (c.value.re) + ", " + std::to_string (c.value.im) + ") at "
                                          + std::to_string (c.scaleFactor) + ": " + c.why);
            // The zero pair must give 0 at all 40 scale factors, those beyond -15 .. 15 included.
            std::vector<int> scaleFactors (std::begin (outOfRangeScaleFactors), std::end (outOfRangeScaleFactors));
            for (int scaleFactor = -15; scaleFactor <= 15; ++scaleFactor)
                scaleFactors.push_back (scaleFactor);
            for (const int scaleFactor : scaleFactors)
                expectEveryPathGives (run (std::vector<Pair16> (15, Pair16 { 0, 0 }), scaleFactor, placement), 0,
                                      "(0, 0) at " + std::to_string (scaleFactor));
        }
    }

    // Compares 1200 pairs from int16Pairs with reference::int16ScaledMagnitude at 40 scale factors
    // and two placements.
    void checkManyValues()
    {
        const std::vector<Pair16> pairs = int16Pairs (1200);
        const int placements[][3] = { { 0, 0, 0 }, { 12, 6, 2 } };
        std::vector<int> scaleFactors (std::begin (outOfRangeScaleFactors), std::end (outOfRangeScaleFactors));
        for (int scaleFactor = -15; scaleFactor <= 15; ++scaleFactor)
            scaleFactors.push_back (scaleFactor);
        // Out-of-range scale factors are included, because there the model, too, must return the
        // rounded and saturated value.
        for (const int scaleFactor : scaleFactors)
            for (const auto& placement : placements)
            {
                const auto out = run (pairs, scaleFactor, placement);
                int failures = 0;
                // The loop ends after the fifth mismatch in a run, which bounds the output of a
                // broken variant to five messages per scale factor and placement.
                for (std::size_t i = 0; i < pairs.size() && failures < 5; ++i)
                {
                    const auto expected = reference::int16ScaledMagnitude (pairs[i].re, pairs[i].im, scaleFactor);
                    if (out[i] != expected)
                        ++failures;
                    EXPECT_EQ (out[i], expected) << "(" << pairs[i].re << ", " << pairs[i].im << ") at scale factor "
                                                 << scaleFactor << ", value " << i;
                }
            }
    }
};

using Int16ComplexScaledFn = void (*) (const std::int16_t*, std::int16_t*, int, int);

// Interleaved source: element 2i is the real part of pair i and element 2i + 1 its imaginary part.
class Int16ComplexScaled : public Int16ScaledTest<Int16ComplexScaledFn>
{
protected:
    std::vector<std::int16_t> run (const std::vector<Pair16>& pairs, int scaleFactor, const int offsets[3]) override
    {
        const std::size_t n = pairs.size();
        // The source array uses offsets[0] and the destination offsets[1]; offsets[2] plays no
        // part here.
        auto* src = arrays.place<std::int16_t> (0, 2 * n, offsets[0]);
        auto* dst = arrays.place<std::int16_t> (1, n, offsets[1]);
        for (std::size_t i = 0; i < n; ++i)
        {
            setAt<std::int16_t> (src, 2 * i, static_cast<std::int16_t> (pairs[i].re));
            setAt<std::int16_t> (src, 2 * i + 1, static_cast<std::int16_t> (pairs[i].im));
        }
        // entry() is the function this instantiation tests; n and the scale factor pass unchanged.
        entry() (src, dst, static_cast<int> (n), scaleFactor);
        std::vector<std::int16_t> out (n);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = getAt<std::int16_t> (dst, i);
        return out;
    }

    PlacedArrays arrays;
};

using Int16SplitScaledFn = void (*) (const std::int16_t*, const std::int16_t*, std::int16_t*, int, int);

// Split source: the real parts and the imaginary parts sit in separate arrays of n elements each.
class Int16SplitScaled : public Int16ScaledTest<Int16SplitScaledFn>
{
protected:
    /** Runs with the real parts first, then again with the arrays exchanged;
        the two must agree. */
    std::vector<std::int16_t> run (const std::vector<Pair16>& pairs, int scaleFactor, const int offsets[3]) override
    {
        const std::size_t n = pairs.size();
        auto* re = arrays.place<std::int16_t> (0, n, offsets[0]);
        auto* im = arrays.place<std::int16_t> (1, n, offsets[2]);
        // The destination takes offsets[1], as in the interleaved fixture, and the imaginary parts
        // take offsets[2].
        auto* dst = arrays.place<std::int16_t> (2, n, offsets[1]);
        for (std::size_t i = 0; i < n; ++i)
        {
            setAt<std::int16_t> (re, i, static_cast<std::int16_t> (pairs[i].re));
            setAt<std::int16_t> (im, i, static_cast<std::int16_t> (pairs[i].im));
        }
        std::vector<std::int16_t> out (n);
        entry() (re, im, dst, static_cast<int> (n), scaleFactor);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = getAt<std::int16_t> (dst, i);
        // re² + im² is symmetric, so the call with the sources exchanged must write the same
        // results. It overwrites dst, and each value is compared with the first run's output.
        entry() (im, re, dst, static_cast<int> (n), scaleFactor);
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ (getAt<std::int16_t> (dst, i), out[i]) << "arrays exchanged, value " << i;
        return out;
    }

    PlacedArrays arrays;
};

/** Runs call (arrays, n) for n = 0, -1 and INT_MIN with `count` arrays of no
    elements at every offset 0 .. 15 between guard bytes, which the sweep
    checks: a count below 1 touches nothing (a head that handled a value
    before it looked at n once wrote up to three). */
template <class Call>
void sweepCountsBelowOne (int count, Call&& call)
{
    // The arrays come from the sweep with length 0, and n is passed to the kernel as it stands.
    // Slots beyond count stay null and are never passed.
    kit::sweepLengthsAndOffsets ({ count, { 0, -1, INT_MIN }, 16 }, [&] (std::int64_t n, kit::CaseArrays& cases) {
        unsigned char* arrays[3] = {};
        for (int k = 0; k < count; ++k)
            arrays[k] = cases.bytes (k, 0);
        call (arrays, static_cast<int> (n));
    });
}

/** Pairs for the alignment sweeps: each position holds a value of the pool. */
const std::vector<Pair16>& sweepPairs()
{
    // Built once and shared; 64 pairs cover the longest sweep length used here.
    static const std::vector<Pair16> pairs = int16Pairs (64);
    return pairs;
}

// One scale factor of each sign, so the zero, positive and negative paths of a kernel all run at
// each length and offset.
constexpr int sweepScaleFactors[] = { 0, 3, -2 };

/** Counts for the sweeps of three arrays: every split into a head of up to 7,
    groups of 8 and tails of 4, 2 and 1 occurs among them. */
std::vector<std::int64_t> splitSweepCounts()
{
    // Read by the three-array sweeps of int16 split and float split kernels.
    return { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 17, 19, 22, 23, 24 };
}
} // namespace

// Runs int16Cases and the zero pair at all 40 scale factors, each at four placements.
TEST_P (Int16ComplexScaled, EdgeCasesOnEveryPath)
{
    checkCases();
}

// Runs the 1200 generated pairs against the model at every scale factor.
TEST_P (Int16ComplexScaled, ExactlyRoundedAtEveryScaleFactor)
{
    checkManyValues();
}

TEST_P (Int16ComplexScaled, MatchesTheModelAtEveryLengthAndOffset)
{
    // Called by both sweeps for each count and set of arrays. An ASSERT inside the lambda returns
    // from this body only, so one failing case stops there and the sweep still goes on.
    const auto body = [&] (std::int64_t count, kit::CaseArrays& cases) {
        const auto n = static_cast<std::size_t> (count);
        // 4 * n bytes hold n pairs of two int16 values; the destination needs 2 * n bytes.
        auto* src = reinterpret_cast<std::int16_t*> (cases.bytes (0, 4 * n));
        auto* dst = reinterpret_cast<std::int16_t*> (cases.bytes (1, 2 * n));
        const auto& pairs = sweepPairs();
        for (std::size_t i = 0; i < n; ++i)
        {
            setAt<std::int16_t> (src, 2 * i, static_cast<std::int16_t> (pairs[i].re));
            setAt<std::int16_t> (src, 2 * i + 1, static_cast<std::int16_t> (pairs[i].im));
        }
        for (const int scaleFactor : sweepScaleFactors)
        {
            // The same source is reused for the three scale factors, and each call overwrites the
            // destination.
            entry() (src, dst, static_cast<int> (n), scaleFactor);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ (getAt<std::int16_t> (dst, i), reference::int16ScaledMagnitude (pairs[i].re, pairs[i].im, scaleFactor))
                    << "value " << i << " at scale factor " << scaleFactor << ", " << cases.describe();
        }
    };
    // Two arrays, lengths from kit::lengths (1, 40) and 16 offsets. The same body runs again
    // through kit::sweepPageEnds.
    kit::sweepLengthsAndOffsets ({ 2, kit::lengths (1, 40), 16 }, body);
    kit::sweepPageEnds (kit::lengths (1, 40), body);
}

TEST_P (Int16ComplexScaled, CountsBelowOneTouchNothing)
{
    // One scale factor of each sign, since each sign takes a different path before the count is
    // looked at.
    for (const int scaleFactor : { 0, 3, -2 })
        sweepCountsBelowOne (2, [&] (unsigned char* const* arrays, int n) {
            entry() (reinterpret_cast<const std::int16_t*> (arrays[0]), reinterpret_cast<std::int16_t*> (arrays[1]), n, scaleFactor);
        });
}

TEST_P (Int16ComplexScaled, LeavesMxcsrControl)
{
    // A plain pair, the wrapped pair and a zero pair, run at scale factor 1 so the rounding path
    // is taken too.
    const std::int16_t src[6] = { 3, 4, -32768, -32768, 0, 0 };
    std::int16_t dst[3];
    // The control part of MXCSR must come back unchanged; MayRaise is passed because sqrt can be
    // inexact here.
    kit::expectMxcsrKept ([&] { entry() (src, dst, 3, 1); }, kit::MxcsrFlags::MayRaise);
}

KIT_INSTANTIATE_VARIANTS (Int16ComplexScaled,
                          { { "primMagnitudeComplexInt16ScaledAvx", &primMagnitudeComplexInt16ScaledAvx },
                            { "primMagnitudeComplexInt16ScaledSse42", &primMagnitudeComplexInt16ScaledSse42 },
                            { "primMagnitudeInt16ComplexScaledKernelSse3", &primMagnitudeInt16ComplexScaledKernelSse3 },
                            { "primMagnitudeInt16ComplexScaledKernelLevel23", &primMagnitudeInt16ComplexScaledKernelLevel23 } });

// checkCases through the split run, so every case is checked with the two source arrays either way
// round.
TEST_P (Int16SplitScaled, EdgeCasesOnEveryPathWithTheArraysEitherWay)
{
    checkCases();
}

TEST_P (Int16SplitScaled, ExactlyRoundedAtEveryScaleFactor)
{
    checkManyValues();
}

// The same checks as the interleaved sweep, with three arrays of 2 * n bytes each.
TEST_P (Int16SplitScaled, MatchesTheModelAtEveryLengthAndOffset)
{
    const auto body = [&] (std::int64_t count, kit::CaseArrays& cases) {
        const auto n = static_cast<std::size_t> (count);
        auto* re = reinterpret_cast<std::int16_t*> (cases.bytes (0, 2 * n));
        auto* im = reinterpret_cast<std::int16_t*> (cases.bytes (1, 2 * n));
        auto* dst = reinterpret_cast<std::int16_t*> (cases.bytes (2, 2 * n));
        const auto& pairs = sweepPairs();
        for (std::size_t i = 0; i < n; ++i)
        {
            setAt<std::int16_t> (re, i, static_cast<std::int16_t> (pairs[i].re));
            setAt<std::int16_t> (im, i, static_cast<std::int16_t> (pairs[i].im));
        }
        for (const int scaleFactor : sweepScaleFactors)
        {
            entry() (re, im, dst, static_cast<int> (n), scaleFactor);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ (getAt<std::int16_t> (dst, i), reference::int16ScaledMagnitude (pairs[i].re, pairs[i].im, scaleFactor))
                    << "value " << i << " at scale factor " << scaleFactor << ", " << cases.describe();
        }
    };
    // Counts from splitSweepCounts, which include each split into head, groups and tails for three
    // arrays.
    kit::sweepLengthsAndOffsets ({ 3, splitSweepCounts(), 16 }, body);
    kit::sweepPageEnds (kit::lengths (1, 24), body);
}

TEST_P (Int16SplitScaled, CountsBelowOneTouchNothing)
{
    for (const int scaleFactor : { 0, 3, -2 })
        sweepCountsBelowOne (3, [&] (unsigned char* const* arrays, int n) {
            // The third array is the destination; the first two are the real and imaginary
            // sources.
            entry() (reinterpret_cast<const std::int16_t*> (arrays[0]), reinterpret_cast<const std::int16_t*> (arrays[1]),
                     reinterpret_cast<std::int16_t*> (arrays[2]), n, scaleFactor);
        });
}

KIT_INSTANTIATE_VARIANTS (Int16SplitScaled, { { "primMagnitudeSplitInt16ScaledAvx", &primMagnitudeSplitInt16ScaledAvx },
                                              { "primMagnitudeSplitInt16ScaledSse42", &primMagnitudeSplitInt16ScaledSse42 },
                                              { "primMagnitudeInt16SplitScaledKernelSse3", &primMagnitudeInt16SplitScaledKernelSse3 },
                                              { "primMagnitudeInt16SplitScaledKernelLevel23", &primMagnitudeInt16SplitScaledKernelLevel23 } });

namespace
{
/** The three four-lane steps of one block. */
struct Int16Steps
{
    // Takes four interleaved pairs and the factor. Used when the scale factor is 0.
    __m128i (*zero) (__m128i, __m128);
    // Takes the factor, a rounding bias and a shift of 2 |scaleFactor|. Used for positive scale
    // factors.
    __m128i (*positive) (__m128i, __m128, __m128i, int);
    // Takes the factor and the shift, without a bias. Used for negative scale factors.
    __m128i (*negative) (__m128i, __m128, int);
};

// Runs the step functions on one vector at a time, outside any kernel loop.
class Int16StepsOfABlock : public kit::VariantTest<Int16Steps>
{
};
} // namespace

TEST_P (Int16StepsOfABlock, FourResultsInTheLowHalfWithTheCallersConstants)
{
    // 64 pairs make 16 vectors of four pairs for each scale factor.
    const std::vector<Pair16> pairs = int16Pairs (64);
    for (int scaleFactor = -15; scaleFactor <= 15; ++scaleFactor)
    {
        // These constants are what the test itself passes in. Example: scale factor 3 gives shift
        // 6, factor 0.5 * 2^-3 = 0.0625 and bias 1 << 4 = 16; scale factor -2 gives shift 4,
        // factor 2 and bias 0.
        const int shift = 2 * std::abs (scaleFactor);
        const __m128 factor = _mm_set1_ps (std::ldexp (0.5f, -scaleFactor));
        // For positive scale factors the shift is at least 2, so shift - 2 is never negative.
        // Example: scale factor 1 gives bias 1.
        const __m128i bias = _mm_set1_epi32 (scaleFactor > 0 ? 1 << (shift - 2) : 0);
        for (std::size_t first = 0; first + 4 <= pairs.size(); first += 4)
        {
            alignas (16) std::int16_t in[8];
            for (std::size_t k = 0; k < 4; ++k)
            {
                in[2 * k] = static_cast<std::int16_t> (pairs[first + k].re);
                in[2 * k + 1] = static_cast<std::int16_t> (pairs[first + k].im);
            }
            const __m128i vector = _mm_load_si128 (reinterpret_cast<const __m128i*> (in));
            // Picks the step by the sign of the scale factor, as a kernel would.
            const __m128i result = scaleFactor == 0  ? entry().zero (vector, factor)
                                   : scaleFactor > 0 ? entry().positive (vector, factor, bias, shift)
                                                     : entry().negative (vector, factor, shift);
            alignas (16) std::int16_t out[8];
            _mm_store_si128 (reinterpret_cast<__m128i*> (out), result);
            // Only the low four int16 lanes hold results; the upper four are not checked.
            for (std::size_t k = 0; k < 4; ++k)
                EXPECT_EQ (out[k], reference::int16ScaledMagnitude (pairs[first + k].re, pairs[first + k].im, scaleFactor))
                    << "(" << pairs[first + k].re << ", " << pairs[first + k].im << ") at scale factor " << scaleFactor;
        }
    }
}

KIT_INSTANTIATE_VARIANTS (Int16StepsOfABlock,
                          { { "primMagnitudeInt16StepZeroScaleSse3",
                              { &primMagnitudeInt16StepZeroScaleSse3, &primMagnitudeInt16StepPositiveScaleSse3,
                                &primMagnitudeInt16StepNegativeScaleSse3 } },
                            { "primMagnitudeInt16StepZeroScaleLevel23",
                              { &primMagnitudeInt16StepZeroScaleLevel23, &primMagnitudeInt16StepPositiveScaleLevel23,
                                &primMagnitudeInt16StepNegativeScaleLevel23 } } });

//==============================================================================
// 16-bit pairs to float magnitudes.

namespace
{
using Int16ToFloatFn = void (*) (const std::int16_t*, float*, int);
// Interleaved int16 pairs in, one float magnitude out for each pair, with no scale factor.
class Int16ToFloat : public kit::VariantTest<Int16ToFloatFn>
{
};
} // namespace

TEST_P (Int16ToFloat, ZeroAndTheWrappedSumOnEveryPath)
{
    struct Case
    {
        Pair16 value;
        double magnitude;
        const char* why;
    };
    // The wrapped pair has the exact magnitude sqrt (2^31), about 46340.950001, even though its
    // sum of squares does not fit a signed 32-bit lane.
    const Case cases[] = {
        { { 0, 0 }, 0.0, "+0 exactly" },
        { { -32768, -32768 }, 46340.950001, "the wrapped sum taken as 2^31" },
        { { -32768, 0 }, 32768.0, "-32768 alone" },
        { { 3, 4 }, 5.0, "plain" },
    };
    PlacedArrays arrays;
    // Only the destination moves; offset 2 misaligns its floats.
    for (const int offset : { 0, 4, 8, 2 })
        for (const Case& c : cases)
        {
            auto* src = arrays.place<std::int16_t> (0, 30, 0);
            // Both slots are placed again for each case, so stale results from the previous case
            // are overwritten by poison.
            auto* dst = arrays.place<float> (1, 15, offset);
            for (std::size_t i = 0; i < 15; ++i)
            {
                setAt<std::int16_t> (src, 2 * i, static_cast<std::int16_t> (c.value.re));
                setAt<std::int16_t> (src, 2 * i + 1, static_cast<std::int16_t> (c.value.im));
            }
            entry() (src, dst, 15);
            for (std::size_t i = 0; i < 15; ++i)
            {
                const float out = getAt<float> (dst, i);
                // The bits must equal the model's, so +0 against -0, or a one-ulp error, fails.
                EXPECT_EQ (kit::bitsOf (out), kit::bitsOf (reference::int16ToFloatMagnitude (c.value.re, c.value.im)))
                    << c.why << ", value " << i << ", destination offset " << offset;
                // The tolerance is relative. For the zero case it is 0, so only an exact 0 passes.
                EXPECT_NEAR (out, c.magnitude, c.magnitude * 1e-6) << c.why;
            }
        }
}

TEST_P (Int16ToFloat, MatchesTheModelAtEveryLengthAndOffset)
{
    const auto body = [&] (std::int64_t count, kit::CaseArrays& cases) {
        const auto n = static_cast<std::size_t> (count);
        // 4 * n bytes of int16 pairs; the destination is taken through cases.floats.
        auto* src = reinterpret_cast<std::int16_t*> (cases.bytes (0, 4 * n));
        auto* dst = cases.floats (1, n);
        const auto& pairs = sweepPairs();
        for (std::size_t i = 0; i < n; ++i)
        {
            setAt<std::int16_t> (src, 2 * i, static_cast<std::int16_t> (pairs[i].re));
            setAt<std::int16_t> (src, 2 * i + 1, static_cast<std::int16_t> (pairs[i].im));
        }
        entry() (src, dst, static_cast<int> (n));
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ (kit::bitsOf (kit::get (dst, static_cast<std::ptrdiff_t> (i))),
                       kit::bitsOf (reference::int16ToFloatMagnitude (pairs[i].re, pairs[i].im)))
                << "(" << pairs[i].re << ", " << pairs[i].im << "), value " << i << ", " << cases.describe();
    };
    // Two arrays, lengths from kit::lengths (1, 40) and 16 offsets, then the same body through
    // kit::sweepPageEnds.
    kit::sweepLengthsAndOffsets ({ 2, kit::lengths (1, 40), 16 }, body);
    kit::sweepPageEnds (kit::lengths (1, 40), body);
}

TEST_P (Int16ToFloat, CountsBelowOneTouchNothing)
{
    // No scale factor here, so one sweep covers the kernel.
    sweepCountsBelowOne (2, [&] (unsigned char* const* arrays, int n) {
        entry() (reinterpret_cast<const std::int16_t*> (arrays[0]), reinterpret_cast<float*> (arrays[1]), n);
    });
}

// These variants take no scale factor; Int16ComplexScaled tests the scaled ones.
KIT_INSTANTIATE_VARIANTS (Int16ToFloat,
                          { { "primMagnitudeComplexInt16ToFloatSse42", &primMagnitudeComplexInt16ToFloatSse42 },
                            { "primMagnitudeInt16ComplexKernelSse3", &primMagnitudeInt16ComplexKernelSse3 },
                            { "primMagnitudeInt16ComplexKernelLevel23", &primMagnitudeInt16ComplexKernelLevel23 } });

//==============================================================================
// 32-bit magnitudes with a scale factor, in double precision.

namespace
{
using Int32ScaledFn = void (*) (const std::int32_t*, std::int32_t*, int, int);
// Interleaved int32 pairs in, int32 magnitudes out, divided by 2^scaleFactor.
class Int32Scaled : public kit::VariantTest<Int32ScaledFn>
{
protected:
    /** Three copies of (re, im): one pair step and the odd last value. */
    std::vector<std::int32_t> magnitudes (std::int32_t re, std::int32_t im, int scaleFactor, int offset = 0)
    {
        // Both arrays share the offset. Offset 3 misaligns the int32 elements, and offset 4 moves
        // them off an 8-byte boundary.
        auto* src = arrays.place<std::int32_t> (0, 6, offset);
        auto* dst = arrays.place<std::int32_t> (1, 3, offset);
        for (std::size_t i = 0; i < 3; ++i)
        {
            setAt<std::int32_t> (src, 2 * i, re);
            setAt<std::int32_t> (src, 2 * i + 1, im);
        }
        entry() (src, dst, 3, scaleFactor);
        // All three results are returned, so both the pair step and the last odd value are
        // checked.
        return { getAt<std::int32_t> (dst, 0), getAt<std::int32_t> (dst, 1), getAt<std::int32_t> (dst, 2) };
    }

    PlacedArrays arrays;
};

// Shorthands for the int32 limits used in int32Cases.
constexpr std::int32_t int32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t int32Max = std::numeric_limits<std::int32_t>::max();

struct Int32Case
{
    std::int32_t re;
    std::int32_t im;
    int scaleFactor;
    std::int32_t expected;
    const char* why;
};

// Rounding is to nearest with ties to even, with saturation at int32Max. Example: int32Min twice
// at 1 gives 2^31.5 / 2 = 1518500249.99, or 1518500250, and int32Max twice at 1 gives
// 1518500249.28, or 1518500249.
const Int32Case int32Cases[] = {
    { 3, 4, 0, 5, "plain" },
    { 0, 0, 0, 0, "zero" },
    { 3, 0, 1, 2, "1.5 ties to even" },
    { 5, 0, 1, 2, "2.5 ties to even" },
    { 7, 0, 1, 4, "3.5 ties to even" },
    { 3, 4, 1, 2, "2.5 ties to even" },
    { 3, 4, -2, 20, "enlarged" },
    { int32Min, int32Min, 0, int32Max, "2^31 sqrt 2 saturates" },
    { int32Min, int32Min, 1, 1518500250, "2^30 sqrt 2 rounded, no clamp" },
    { int32Min, 0, 0, int32Max, "2^31 saturates" },
    { int32Max, int32Max, 1, 1518500249, "(2^31 - 1) sqrt 2 / 2" },
    { 1, 0, -30, 1 << 30, "enlarged exactly" },
    { 1, 0, -31, int32Max, "2^31 saturates" },
    { 1, 1, -1023, int32Max, "the largest enlargement" },
    { 0, 0, -1023, 0, "zero enlarged" },
    { int32Max, 0, 1022, 0, "the largest reduction" },
    { int32Min, int32Min, 32, 1, "2^31.5 / 2^32 = 0.71" },
    { int32Min, int32Min, 33, 0, "0.35" },
    // Beyond -1023 .. 1022 the factor's exponent field once overflowed.
    { 3, 4, 2000, 0, "rounds to 0, not -2^31" },
    { int32Min, int32Min, int32Max, 0, "the largest scale factor" },
    { 1, 0, -1024, int32Max, "saturates" },
    { 0, 0, -1024, 0, "zero stays 0, not the saturated NaN of 0 times infinity" },
    { 1, 0, int32Min, int32Max, "the most negative scale factor" },
    { 0, 0, int32Min, 0, "zero at the most negative scale factor" },
};
} // namespace

TEST_P (Int32Scaled, EdgeCases)
{
    // Each case runs at three offsets, and all three results of each run must match.
    for (const Int32Case& c : int32Cases)
        for (const int offset : { 0, 4, 3 })
            for (const std::int32_t out : magnitudes (c.re, c.im, c.scaleFactor, offset))
                EXPECT_EQ (out, c.expected) << "(" << c.re << ", " << c.im << ") at " << c.scaleFactor << ": " << c.why;
}

TEST_P (Int32Scaled, SameResultsAndRoundingBackUnderEveryRoundingMode)
{
    // Saved so that every EXPECT below runs under the caller's MXCSR, not under the mode being
    // tested.
    const int saved = cpuGetMxcsr();
    // The three values of the MXCSR rounding-control field other than round-to-nearest: toward
    // negative infinity, toward positive infinity and toward zero.
    for (const int rounding : { 0x2000, 0x4000, 0x6000 })
    {
        for (const Int32Case& c : int32Cases)
        {
            // Set just before the call and read back just after it, so nothing else runs under the
            // changed mode.
            cpuSetMxcsr (cpuMxcsrDefault | rounding);
            const auto out = magnitudes (c.re, c.im, c.scaleFactor);
            const int after = cpuGetMxcsr();
            cpuSetMxcsr (saved);
            for (const std::int32_t value : out)
                EXPECT_EQ (value, c.expected) << c.why << ", rounding field 0x" << std::hex << rounding;
            // Flag bits are masked out, so only the control part is compared with what was set.
            EXPECT_EQ (after & ~cpuMxcsrFlags, cpuMxcsrDefault | rounding) << std::hex << "MXCSR after the call 0x" << after;
        }
        // A flag raised during the call (inexact, by sqrt 2) stays raised.
        cpuSetMxcsr (cpuMxcsrDefault | rounding);
        // (1, 1) has the irrational magnitude sqrt 2, so the conversion cannot be exact.
        magnitudes (1, 1, 0);
        const int after = cpuGetMxcsr();
        cpuSetMxcsr (saved);
        // 0x20 is the MXCSR precision (inexact) flag.
        EXPECT_NE (after & 0x20, 0) << std::hex << "MXCSR after the call 0x" << after;
    }
    // Finally checks under the saved mode that the control part comes back as it was.
    kit::expectMxcsrKept ([&] { magnitudes (1, 1, 0); }, kit::MxcsrFlags::MayRaise);
}

TEST_P (Int32Scaled, MatchesTheModelAtEveryLengthAndOffset)
{
    // Pseudo-random words shifted right by i % 31, so the parts range from full 32-bit values down
    // to 0 and -1.
    std::vector<std::int32_t> values (80);
    Words words;
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::int32_t> (words.next()) >> (i % 31);
    // These put int32Min in the imaginary part of pair 2 and in the real part of pair 3.
    values[5] = int32Min;
    values[6] = int32Min;
    const auto body = [&] (std::int64_t count, kit::CaseArrays& cases) {
        const auto n = static_cast<std::size_t> (count);
        auto* src = reinterpret_cast<std::int32_t*> (cases.bytes (0, 8 * n));
        auto* dst = reinterpret_cast<std::int32_t*> (cases.bytes (1, 4 * n));
        // Each count uses the first 2n values; the longest sweep needs 24 of the 80.
        for (std::size_t i = 0; i < 2 * n; ++i)
            setAt<std::int32_t> (src, i, values[i]);
        // Scale factors of both signs and zero; 5 divides by 32.
        for (const int scaleFactor : { 0, 1, 5, -3 })
        {
            entry() (src, dst, static_cast<int> (n), scaleFactor);
            for (std::size_t i = 0; i < n; ++i)
                ASSERT_EQ (getAt<std::int32_t> (dst, i), reference::int32ScaledMagnitude (values[2 * i], values[2 * i + 1], scaleFactor))
                    << "value " << i << " at scale factor " << scaleFactor << ", " << cases.describe();
        }
    };
    kit::sweepLengthsAndOffsets ({ 2, kit::lengths (1, 12), 16 }, body);
    kit::sweepPageEnds (kit::lengths (1, 12), body);
}

TEST_P (Int32Scaled, CountsBelowOneTouchNothing)
{
    sweepCountsBelowOne (2, [&] (unsigned char* const* arrays, int n) {
        entry() (reinterpret_cast<const std::int32_t*> (arrays[0]), reinterpret_cast<std::int32_t*> (arrays[1]), n, 1);
    });
}

KIT_INSTANTIATE_VARIANTS (Int32Scaled,
                          { { "primMagnitudeComplexInt32ScaledSse42", &primMagnitudeComplexInt32ScaledSse42 },
                            { "primMagnitudeInt32ComplexScaledKernelSse3", &primMagnitudeInt32ComplexScaledKernelSse3 },
                            { "primMagnitudeInt32ComplexScaledKernelLevel23", &primMagnitudeInt32ComplexScaledKernelLevel23 } });

//==============================================================================
// Split float arrays to float magnitudes.

namespace
{
using SplitFloatFn = void (*) (const float*, const float*, float*, int);
// Split float sources in, float magnitudes out.
class SplitFloat : public kit::VariantTest<SplitFloatFn>
{
};

/** Ordinary values with zeros, NaN and sums below FLT_MIN or beyond FLT_MAX among them. */
float splitFloatValue (std::size_t i)
{
    // Deterministic in i. The imaginary parts use i + 5, so the special values of the two parts
    // fall at different indices.
    switch (i % 11)
    {
        case 3: return 0.0f;
        // NaN when i is divisible by 3; otherwise 1e-21 i, whose square, about 1e-42 i², lies
        // below FLT_MIN.
        case 7: return i % 3 == 0 ? NAN : 1e-21f * static_cast<float> (i);
        // 3e19 squared is 9e38, beyond FLT_MAX. Odd i give -0.
        case 9: return i % 2 == 0 ? 3e19f : -0.0f;
        // An integer in -1000 .. 1000 times 2^(i % 17 - 8). Example: i = 0 gives -1000 * 2^-8 =
        // -3.90625.
        default: return std::ldexp (static_cast<float> (static_cast<int> (i * 2654435761u % 2001u) - 1000), static_cast<int> (i % 17) - 8);
    }
}
} // namespace

TEST_P (SplitFloat, SpecialValuesOnEveryPath)
{
    struct Case
    {
        float re;
        float im;
        float expected; ///< NaN: any NaN
        const char* why;
    };
    // NaN in expected accepts any NaN. Every other result must match the model's bits, lie within
    // 1e-3 relative of expected, or equal infinity where that is expected, and must not have its
    // sign bit set.
    const Case cases[] = {
        { 0.0f, 0.0f, 0.0f, "+0 for a zero value" },
        { -0.0f, -0.0f, 0.0f, "+0 for negative zeros" },
        { NAN, 1.0f, NAN, "NaN real part" },
        { 1.0f, NAN, NAN, "NaN imaginary part" },
        { 3.0f, 4.0f, 5.0f, "the estimate, close to 5" },
        // Sums the estimate cannot take give their square root instead of -inf or NaN.
        { 1e-20f, 0.0f, 1e-20f, "a sum below FLT_MIN" },
        { 2e19f, 0.0f, INFINITY, "an overflowing sum" },
        { INFINITY, 1.0f, INFINITY, "an infinite part" },
    };
    PlacedArrays arrays;
    // Offsets 1, 2 and 3 misalign the floats; the others shift the arrays against 16-byte
    // boundaries.
    const int placements[][3] = { { 0, 0, 0 }, { 4, 8, 12 }, { 12, 6, 8 }, { 3, 1, 2 } };
    for (const auto& placement : placements)
        for (const Case& c : cases)
        {
            auto* re = arrays.place<float> (0, 15, placement[0]);
            auto* im = arrays.place<float> (1, 15, placement[1]);
            auto* dst = arrays.place<float> (2, 15, placement[2]);
            for (std::size_t i = 0; i < 15; ++i)
            {
                setAt<float> (re, i, c.re);
                setAt<float> (im, i, c.im);
            }
            entry() (re, im, dst, 15);
            for (std::size_t i = 0; i < 15; ++i)
            {
                const float out = getAt<float> (dst, i);
                // NaN results skip the bit and sign checks through the continue.
                if (std::isnan (c.expected))
                {
                    EXPECT_TRUE (std::isnan (out)) << c.why << ", value " << i;
                    continue;
                }
                EXPECT_EQ (kit::bitsOf (out), kit::bitsOf (reference::splitFloatMagnitude (c.re, c.im))) << c.why << ", value " << i;
                if (std::isinf (c.expected))
                    EXPECT_EQ (out, c.expected) << c.why << ", value " << i;
                else
                    EXPECT_NEAR (out, c.expected, c.expected * 1e-3f) << c.why << ", value " << i;
                // Zero inputs of either sign must give +0.
                EXPECT_FALSE (std::signbit (out)) << c.why;
            }
        }
}

TEST_P (SplitFloat, MatchesTheModelAtEveryLengthAndOffsetWithTheArraysEitherWay)
{
    const auto body = [&] (std::int64_t count, kit::CaseArrays& cases) {
        const auto n = static_cast<std::size_t> (count);
        float* re = cases.floats (0, n);
        float* im = cases.floats (1, n);
        float* dst = cases.floats (2, n);
        for (std::size_t i = 0; i < n; ++i)
        {
            kit::set (re, static_cast<std::ptrdiff_t> (i), splitFloatValue (i));
            kit::set (im, static_cast<std::ptrdiff_t> (i), splitFloatValue (i + 5));
        }
        for (const bool exchanged : { false, true })
        {
            // The second run exchanges the sources, while the expected value still comes from the
            // model with the real part first, so the kernel must be symmetric bit for bit.
            entry() (exchanged ? im : re, exchanged ? re : im, dst, static_cast<int> (n));
            for (std::size_t i = 0; i < n; ++i)
            {
                // Recomputed from splitFloatValue rather than read back from the arrays, so the
                // expected value does not depend on what the kernel left in them.
                const float expected = reference::splitFloatMagnitude (splitFloatValue (i), splitFloatValue (i + 5));
                const float out = kit::get (dst, static_cast<std::ptrdiff_t> (i));
                if (std::isnan (expected))
                    ASSERT_TRUE (std::isnan (out)) << "value " << i << ", " << cases.describe();
                else
                    ASSERT_EQ (kit::bitsOf (out), kit::bitsOf (expected))
                        << "value " << i << (exchanged ? ", arrays exchanged, " : ", ") << cases.describe();
            }
        }
    };
    kit::sweepLengthsAndOffsets ({ 3, splitSweepCounts(), 16 }, body);
    kit::sweepPageEnds (kit::lengths (1, 24), body);
}

TEST_P (SplitFloat, LeavesMxcsrControl)
{
    // One ordinary pair, one whose sum of squares falls below FLT_MIN, and one zero pair.
    const float re[3] = { 3.0f, 1e-20f, 0.0f };
    const float im[3] = { 4.0f, 0.0f, 0.0f };
    float dst[3];
    kit::expectMxcsrKept ([&] { entry() (re, im, dst, 3); }, kit::MxcsrFlags::MayRaise);
}

TEST_P (SplitFloat, CountsBelowOneTouchNothing)
{
    sweepCountsBelowOne (3, [&] (unsigned char* const* arrays, int n) {
        entry() (reinterpret_cast<const float*> (arrays[0]), reinterpret_cast<const float*> (arrays[1]),
                 reinterpret_cast<float*> (arrays[2]), n);
    });
}

KIT_INSTANTIATE_VARIANTS (SplitFloat, { { "primMagnitudeSplitFloatSse42", &primMagnitudeSplitFloatSse42 },
                                        { "primMagnitudeSplitKernelSse3", &primMagnitudeSplitKernelSse3 },
                                        { "primMagnitudeSplitKernelLevel23", &primMagnitudeSplitKernelLevel23 } });

namespace
{
/** In a struct: vector types in a function pointer's parameters lose their attributes as a template argument. */
struct SplitStep
{
    // Takes the real parts of eight lanes as two vectors, then the imaginary parts likewise, and
    // stores two result vectors to the pointer.
    void (*step) (__m128, __m128, __m128, __m128, __m128*);
};

class SplitFloatStep : public kit::VariantTest<SplitStep>
{
};
} // namespace

TEST_P (SplitFloatStep, EightLanesAsTheKernel)
{
    // Aligned, because the lanes go through _mm_load_ps and _mm_store_ps.
    alignas (16) float re[8], im[8], out[8];
    for (std::size_t first = 0; first < 64; first += 8)
    {
        for (std::size_t k = 0; k < 8; ++k)
        {
            re[k] = splitFloatValue (first + k);
            im[k] = splitFloatValue (first + k + 5);
        }
        __m128 results[2];
        // Lanes 0 .. 3 come from the first vector of each part, and lanes 4 .. 7 from the second.
        entry().step (_mm_load_ps (re), _mm_load_ps (re + 4), _mm_load_ps (im), _mm_load_ps (im + 4), results);
        _mm_store_ps (out, results[0]);
        _mm_store_ps (out + 4, results[1]);
        for (std::size_t k = 0; k < 8; ++k)
        {
            const float expected = reference::splitFloatMagnitude (re[k], im[k]);
            if (std::isnan (expected))
                EXPECT_TRUE (std::isnan (out[k])) << "lane " << k;
            else
                EXPECT_EQ (kit::bitsOf (out[k]), kit::bitsOf (expected)) << "(" << re[k] << ", " << im[k] << "), lane " << k;
        }
    }
}

// Each step alone, compared with the model lane by lane over eight groups of eight values.
KIT_INSTANTIATE_VARIANTS (SplitFloatStep, { { "primMagnitudeSplitStepSse3", { &primMagnitudeSplitStepSse3 } },
                                            { "primMagnitudeSplitStepLevel23", { &primMagnitudeSplitStepLevel23 } } });

//==============================================================================
// Double magnitudes, interleaved and split.

namespace
{
using ComplexDoubleFn = void (*) (const double*, double*, int);
using SplitDoubleFn = void (*) (const double*, const double*, double*, int);

struct DoubleCase
{
    double re;
    double im;
    double expected; ///< NaN: any NaN
    const char* why;
};

// The sum of squares is not rescaled: 1e200 squared overflows to infinity, and 1e-200 squared
// underflows to 0, and these are the results expected.
const DoubleCase doubleCases[] = {
    { 3.0, 4.0, 5.0, "exactly 5" },
    { 0.0, 0.0, 0.0, "+0" },
    { -0.0, -0.0, 0.0, "+0 for negative zeros" },
    { INFINITY, 1.0, INFINITY, "an infinite part" },
    { 1.0, -INFINITY, INFINITY, "an infinite part" },
    { NAN, 1.0, NAN, "a NaN part" },
    { 1e200, 0.0, INFINITY, "the square overflows" },
    { 1e-200, 0.0, 0.0, "the square underflows" },
};

double doubleValue (std::size_t i)
{
    // At i % 13 == 6: 0 for even i, NaN for odd i.
    if (i % 13 == 6)
        return i % 2 == 0 ? 0.0 : NAN;
    // Otherwise an integer in -100000 .. 100000 times 2^(i % 40 - 20).
    return std::ldexp (static_cast<double> (static_cast<int> (i * 2654435761u % 200001u) - 100000), static_cast<int> (i % 40) - 20);
}

// Shared checks for interleaved and split double kernels; each fixture supplies run and runPlaced.
template <class Function>
class DoubleMagnitude : public kit::VariantTest<Function>
{
protected:
    virtual std::vector<double> run (const std::vector<double>& re, const std::vector<double>& im, const int offsets[3]) = 0;

    // Five copies of each case: enough for a pair step and an odd last value.
    void checkCases()
    {
        // Offsets 3 and 4 misalign doubles, 8 keeps them off a 16-byte boundary, and 0 and 16 keep
        // them on it.
        const int placements[][3] = { { 0, 0, 0 }, { 8, 8, 8 }, { 0, 8, 16 }, { 4, 3, 8 } };
        for (const auto& placement : placements)
            for (const DoubleCase& c : doubleCases)
            {
                const auto out = run (std::vector<double> (5, c.re), std::vector<double> (5, c.im), placement);
                for (std::size_t i = 0; i < out.size(); ++i)
                {
                    if (std::isnan (c.expected))
                        EXPECT_TRUE (std::isnan (out[i])) << c.why << ", value " << i;
                    else
                        EXPECT_EQ (out[i], c.expected) << c.why << ", value " << i;
                    // This check runs for NaN results too, so a NaN output must have its sign bit
                    // clear.
                    EXPECT_FALSE (std::signbit (out[i])) << c.why;
                }
            }
    }

    /** arrays: how many arrays the member takes. */
    void checkSweep (int arrays)
    {
        // An ASSERT here returns from the lambda only, which ends that case and lets the sweep go
        // on.
        const auto body = [&] (std::int64_t count, kit::CaseArrays& cases) {
            const auto n = static_cast<std::size_t> (count);
            std::vector<double> re (n), im (n);
            for (std::size_t i = 0; i < n; ++i)
            {
                re[i] = doubleValue (i);
                im[i] = doubleValue (i + 7);
            }
            // runPlaced writes re and im into the case's arrays in the fixture's layout.
            const auto out = runPlaced (re, im, cases);
            for (std::size_t i = 0; i < n; ++i)
            {
                const double expected = reference::doubleMagnitude (re[i], im[i]);
                if (std::isnan (expected))
                    ASSERT_TRUE (std::isnan (out[i])) << "value " << i << ", " << cases.describe();
                else
                    ASSERT_EQ (out[i], expected) << "value " << i << ", " << cases.describe();
            }
        };
        // Lengths from kit::lengths (1, 9), with 16 offsets, then the same body through
        // kit::sweepPageEnds.
        kit::sweepLengthsAndOffsets ({ arrays, kit::lengths (1, 9), 16 }, body);
        kit::sweepPageEnds (kit::lengths (1, 9), body);
    }

    /** The same run with arrays from the sweep's case. */
    virtual std::vector<double> runPlaced (const std::vector<double>& re, const std::vector<double>& im, kit::CaseArrays& cases) = 0;
};

class ComplexDouble : public DoubleMagnitude<ComplexDoubleFn>
{
protected:
    // Writes the pairs interleaved into src, runs the kernel and returns n results read from dst.
    std::vector<double> call (double* src, double* dst, const std::vector<double>& re, const std::vector<double>& im)
    {
        const std::size_t n = re.size();
        for (std::size_t i = 0; i < n; ++i)
        {
            setAt<double> (src, 2 * i, re[i]);
            setAt<double> (src, 2 * i + 1, im[i]);
        }
        entry() (src, dst, static_cast<int> (n));
        std::vector<double> out (n);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = getAt<double> (dst, i);
        return out;
    }

    std::vector<double> run (const std::vector<double>& re, const std::vector<double>& im, const int offsets[3]) override
    {
        // The source takes offsets[0] and the destination offsets[2]; offsets[1] is not used.
        return call (arrays.place<double> (0, 2 * re.size(), offsets[0]), arrays.place<double> (1, re.size(), offsets[2]), re, im);
    }

    // 16 bytes for each interleaved pair and 8 for each result.
    std::vector<double> runPlaced (const std::vector<double>& re, const std::vector<double>& im, kit::CaseArrays& cases) override
    {
        return call (reinterpret_cast<double*> (cases.bytes (0, 16 * re.size())),
                     reinterpret_cast<double*> (cases.bytes (1, 8 * re.size())), re, im);
    }

    PlacedArrays arrays;
};

class SplitDouble : public DoubleMagnitude<SplitDoubleFn>
{
protected:
    /** Runs with the real parts first, then with the arrays exchanged; the two must agree. */
    std::vector<double> call (double* reArray, double* imArray, double* dst, const std::vector<double>& re,
                              const std::vector<double>& im)
    {
        const std::size_t n = re.size();
        for (std::size_t i = 0; i < n; ++i)
        {
            setAt<double> (reArray, i, re[i]);
            setAt<double> (imArray, i, im[i]);
        }
        // First with the real parts first, then with the sources exchanged.
        entry() (reArray, imArray, dst, static_cast<int> (n));
        std::vector<double> out (n);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = getAt<double> (dst, i);
        entry() (imArray, reArray, dst, static_cast<int> (n));
        for (std::size_t i = 0; i < n; ++i)
            EXPECT_EQ (std::memcmp (&out[i], static_cast<unsigned char*> (static_cast<void*> (dst)) + 8 * i, 8), 0)
                << "arrays exchanged, value " << i;
        return out;
    }

    // The real parts take offsets[0], the imaginary parts offsets[1] and the destination
    // offsets[2].
    std::vector<double> run (const std::vector<double>& re, const std::vector<double>& im, const int offsets[3]) override
    {
        return call (arrays.place<double> (0, re.size(), offsets[0]), arrays.place<double> (1, re.size(), offsets[1]),
                     arrays.place<double> (2, re.size(), offsets[2]), re, im);
    }

    // Three arrays of 8 bytes for each value.
    std::vector<double> runPlaced (const std::vector<double>& re, const std::vector<double>& im, kit::CaseArrays& cases) override
    {
        return call (reinterpret_cast<double*> (cases.bytes (0, 8 * re.size())), reinterpret_cast<double*> (cases.bytes (1, 8 * re.size())),
                     reinterpret_cast<double*> (cases.bytes (2, 8 * re.size())), re, im);
    }

    PlacedArrays arrays;
};
} // namespace

TEST_P (ComplexDouble, EdgeCasesOnEveryPath)
{
    checkCases();
}

TEST_P (ComplexDouble, MatchesTheModelAtEveryLengthAndOffset)
{
    // Two arrays: the interleaved source and the destination.
    checkSweep (2);
}

TEST_P (ComplexDouble, CountsBelowOneTouchNothing)
{
    sweepCountsBelowOne (2, [&] (unsigned char* const* arrays, int n) {
        entry() (reinterpret_cast<const double*> (arrays[0]), reinterpret_cast<double*> (arrays[1]), n);
    });
}

KIT_INSTANTIATE_VARIANTS (ComplexDouble, { { "primMagnitudeComplexDoubleSse42", &primMagnitudeComplexDoubleSse42 },
                                           { "primMagnitudeFloat64ComplexKernelSse3", &primMagnitudeFloat64ComplexKernelSse3 },
                                           { "primMagnitudeFloat64ComplexKernelLevel23", &primMagnitudeFloat64ComplexKernelLevel23 } });

TEST_P (SplitDouble, EdgeCasesOnEveryPathWithTheArraysEitherWay)
{
    checkCases();
}

TEST_P (SplitDouble, MatchesTheModelAtEveryLengthAndOffsetWithTheArraysEitherWay)
{
    // Three arrays: the two sources and the destination.
    checkSweep (3);
}

TEST_P (SplitDouble, CountsBelowOneTouchNothing)
{
    // n is passed as the sweep gives it; the second array is the imaginary source and the third
    // the destination.
    sweepCountsBelowOne (3, [&] (unsigned char* const* arrays, int n) {
        entry() (reinterpret_cast<const double*> (arrays[0]), reinterpret_cast<const double*> (arrays[1]),
                 reinterpret_cast<double*> (arrays[2]), n);
    });
}

KIT_INSTANTIATE_VARIANTS (SplitDouble, { { "primMagnitudeSplitDoubleSse42", &primMagnitudeSplitDoubleSse42 },
                                         { "primMagnitudeFloat64SplitKernelSse3", &primMagnitudeFloat64SplitKernelSse3 },
                                         { "primMagnitudeFloat64SplitKernelLevel23", &primMagnitudeFloat64SplitKernelLevel23 } });
