/*
 * Tests the natural-logarithm kernels against a reference model. One group covers double input
 * with double or float output. The other covers 16- and 32-bit integer input with a power-of-two
 * scale factor. Each kernel variant is registered under a name through KIT_INSTANTIATE_VARIANTS
 * and reached through entry(). The tests sweep lengths, array offsets and arrays that end at an
 * inaccessible page, and check the returned flag: 2 when the first special input is zero-like, 4
 * when it is negative. They also check that MXCSR is kept, that the model's lookup table follows
 * its rule, and the bit patterns of the scale multiplier.
 */
#include "primitives/LogarithmKernels.h"

#include "primitives/kit/Arrays.h"
#include "primitives/kit/Mxcsr.h"
#include "primitives/kit/TypedArrays.h"
#include "primitives/kit/Variants.h"
#include "primitives/reference/LogarithmKernelsModel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
using kit::bitsOf;
using kit::put;
using kit::read;

// Copies the 64 bits into a double with memcpy rather than a pointer cast, so the bit pattern is
// reinterpreted without breaking the aliasing rules.
double doubleWithBits (std::uint64_t bits)
{
    double value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

std::uintptr_t addressOf (const void* p)
{
    return reinterpret_cast<std::uintptr_t> (p);
}

/** A 16-byte-aligned scratch area of at least the bytes a kernel may need for n. */
struct Scratch
{
    // Holds 8 + 2n + 8 floats, so 16 floats when n is 0. A vector of float is only 4-byte aligned,
    // so data() may skip up to 3 floats at the front to reach a 16-byte boundary.
    explicit Scratch (std::int64_t n) : storage (static_cast<std::size_t> (8 + 2 * n + 8)) {}
    float* data()
    {
        // Rounds the address up to the next multiple of 16: 0x1004 becomes (0x1004 + 15) / 16 * 16
        // = 0x1010, while an address already on a boundary stays put.
        auto* p = reinterpret_cast<float*> ((addressOf (storage.data()) + 15) / 16 * 16);
        return p;
    }
    std::vector<float> storage;
};
} // namespace

//==============================================================================
// 64-bit float input

namespace
{
/** The kernels as two signatures over Out (double or float), the flag as int. */
template <class Out>
using Float64Kernel = int (*) (const double* src, Out* dst, std::int64_t n);

/** Inputs for the sweeps: ordinary values over many binades and, every 7th,
    one that a rule treats apart. */
double float64ArgumentAt (std::int64_t i, std::int64_t n)
{
    // Every seventh element, starting at index 3, comes from the 11-entry table. (i / 7 + n) % 11
    // picks the entry, so the same index draws a different entry at different lengths.
    if (i % 7 == 3)
    {
        const std::uint64_t unusual[] = { 0x0000000000000000, 0x8000000000000000, 0xBFF0000000000000, 0x7FF0000000000000,
                                          0x7FF8000000001234, 0xFFF8000000001234, 0x00000000000FFFFF, 0x0000001000000000,
                                          0x3FEFF00000000000, 0x3FF0100000000000, 0x3FF0000000000000 };
        return doubleWithBits (unusual[static_cast<std::size_t> ((i / 7 + n) % 11)]);
    }
    // The significand factor runs from 1 up to 1 + 0.0371 * 26, about 1.96, and the exponent from
    // -30 to 30. For i = 1 this gives 29 % 27 = 2 and 37 % 61 - 30 = 7, so 1.0742 * 128 =
    // 137.4976.
    return std::ldexp (1.0 + 0.0371 * static_cast<double> ((i * 29) % 27), static_cast<int> ((i * 37) % 61) - 30);
}
} // namespace

template <class Out>
class Float64Logarithm : public kit::VariantTest<Float64Kernel<Out>>
{
protected:
    // Widens the result bits of either output width to one 64-bit integer, so double and float
    // results are compared the same way.
    static std::uint64_t bitsOfResult (Out value)
    {
        return bitsOf (value);
    }

    // The model works in double and reports through kind whether x is special. For float output
    // its value is then narrowed by an ordinary conversion, and the kernel must produce that
    // narrowed value.
    static std::uint64_t expectedBits (double x, int& kind)
    {
        const double value = reference::lnFloat64 (x, kind);
        return bitsOfResult (static_cast<Out> (value));
    }

    void matchesTheModelAtEveryLengthAndOffset()
    {
        kit::Sweep sweep;
        sweep.arrays = 2;
        sweep.counts = kit::lengths (1, 19);
        sweep.offsets = 17;
        // Each case writes fresh inputs into the first array, calls the variant once, and then
        // checks every element, that the source is untouched, and the flag.
        kit::sweepLengthsAndOffsets (sweep, [&] (std::int64_t n, kit::CaseArrays& arrays) {
            auto* src = reinterpret_cast<double*> (arrays.bytes (0, static_cast<std::size_t> (n) * 8));
            auto* dst = reinterpret_cast<Out*> (arrays.bytes (1, static_cast<std::size_t> (n) * sizeof (Out)));
            int expectedFlag = 0;
            for (std::int64_t i = 0; i < n; ++i)
                put (src, i, float64ArgumentAt (i, n));
            const int flag = this->entry() (src, dst, n);
            for (std::int64_t i = 0; i < n; ++i)
            {
                const double x = read (src, i);
                int kind = 0;
                const std::uint64_t expected = expectedBits (x, kind);
                // Only the first non-zero kind in element order is kept, since the kernel's flag
                // reports just the first special input.
                if (expectedFlag == 0)
                    expectedFlag = kind;
                ASSERT_EQ (bitsOfResult (read (dst, i)), expected) << "ln " << x << " at " << i << ", " << arrays.describe();
                // Regenerates the argument and compares its bits, so any write to the source array
                // shows up.
                ASSERT_EQ (bitsOf (x), bitsOf (float64ArgumentAt (i, n))) << "changed its source";
            }
            ASSERT_EQ (flag, expectedFlag) << arrays.describe();
        });
    }

    void countsBelowOneTouchNothing()
    {
        // Zero, minus one and the most negative count with zero-byte arrays: the kernel must
        // return 0 and, since the arrays hold nothing, must not touch either one.
        const kit::Sweep sweep { 2, { 0, -1, std::numeric_limits<std::int64_t>::min() }, 16 };
        kit::sweepLengthsAndOffsets (sweep, [&] (std::int64_t n, kit::CaseArrays& arrays) {
            const auto* src = reinterpret_cast<const double*> (arrays.bytes (0, 0));
            auto* dst = reinterpret_cast<Out*> (arrays.bytes (1, 0));
            ASSERT_EQ (this->entry() (src, dst, n), 0) << arrays.describe();
        });
    }

    void inPlaceMatchesOutOfPlace()
    {
        // Only with double output can the destination be the source itself; a float result cannot
        // overwrite a double input in place.
        if constexpr (sizeof (Out) == 8)
            for (const std::int64_t n : { 1, 2, 9, 40 })
            {
                std::vector<double> x (static_cast<std::size_t> (n)), y (x.size());
                for (std::int64_t i = 0; i < n; ++i)
                    x[static_cast<std::size_t> (i)] = float64ArgumentAt (i, n);
                // The out-of-place call runs first, while x still holds the inputs. Its results in
                // y are then what the in-place call must reproduce bit for bit, with the same
                // flag.
                const int flag = this->entry() (x.data(), y.data(), n);
                EXPECT_EQ (this->entry() (x.data(), x.data(), n), flag);
                for (std::size_t i = 0; i < x.size(); ++i)
                    EXPECT_EQ (bitsOf (x[i]), bitsOf (y[i])) << i << " of " << n;
            }
    }
};

using Float64ToFloat64 = Float64Logarithm<double>;
using Float64ToFloat32 = Float64Logarithm<float>;

TEST_P (Float64ToFloat64, MatchesTheModelAtEveryLengthAndOffset)
{
    matchesTheModelAtEveryLengthAndOffset();
    inPlaceMatchesOutOfPlace();

    // An odd count pairs the last element with 1.0, not with memory: with both
    // arrays ending against an inaccessible page, a read or write past the
    // last element faults.
    kit::sweepPageEnds ({ 1, 2, 3, 7 }, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        auto* src = reinterpret_cast<double*> (arrays.bytes (0, static_cast<std::size_t> (n) * 8));
        auto* dst = reinterpret_cast<double*> (arrays.bytes (1, static_cast<std::size_t> (n) * 8));
        for (std::int64_t i = 0; i < n; ++i)
            put (src, i, 1.5 + static_cast<double> (i));
        EXPECT_EQ (entry() (src, dst, n), 0);
        for (std::int64_t i = 0; i < n; ++i)
            EXPECT_NEAR (read (dst, i), std::log (1.5 + static_cast<double> (i)), 1e-15);
    });
}

TEST_P (Float64ToFloat32, MatchesTheModelAtEveryLengthAndOffset)
{
    matchesTheModelAtEveryLengthAndOffset();
}

TEST_P (Float64ToFloat64, CountsBelowOneTouchNothing)
{
    countsBelowOneTouchNothing();
}

TEST_P (Float64ToFloat32, CountsBelowOneTouchNothing)
{
    countsBelowOneTouchNothing();
}

TEST_P (Float64ToFloat64, SpecialValuesAndTheFirstSpecialsFlag)
{
    struct Case
    {
        std::uint64_t input, expected;
        int flag;
        const char* why;
    };
    const std::uint64_t nan = 0xFFF8000000000000, minusInfinity = 0xFFF0000000000000, infinity = 0x7FF0000000000000;
    // Each case's third field is the expected flag: 2 for a zero-like input, 4 for a negative sign
    // bit, 0 otherwise. A NaN follows its sign bit, not its NaN-ness.
    const Case cases[] = {
        { 0x3FF0000000000000, 0x0000000000000000, 0, "ln 1 is +0 exactly" },
        { 0x4000000000000000, bitsOf (0.69314718055989 + 5.49792301870837e-14), 0, "ln 2 is ln2lo + ln2hi" },
        { 0x3FE0000000000000, bitsOf (-(0.69314718055989 + 5.49792301870837e-14)), 0, "ln 0.5 its negation" },
        { 0x0000000000000000, minusInfinity, 2, "+0" },
        { 0x8000000000000000, nan, 4, "-0: the sign bit decides" },
        { 0xBFF0000000000000, nan, 4, "-1" },
        { 0xFFF0000000000000, nan, 4, "-inf" },
        { 0x7FF0000000000000, infinity, 0, "+inf" },
        { 0x7FF8000000000001, infinity, 0, "a NaN without the sign bit gives +inf" },
        { 0x7FF0000000000001, infinity, 0, "a signalling one too" },
        { 0xFFF8000000000001, nan, 4, "a NaN with the sign bit" },
        { 0x000000000000FFFF, minusInfinity, 2, "a subnormal with a zero upper word counts as zero" },
        { 0x0000000080000000, minusInfinity, 2, "2^-1043 likewise" },
    };
    for (const auto& c : cases)
    {
        // The tested value sits between 3.0 and 5.0, so an odd count of 3 also exercises a paired
        // path. The neighbours show that a special input does not spill into adjacent results.
        const double x[3] = { 3.0, doubleWithBits (c.input), 5.0 };
        double y[3];
        EXPECT_EQ (entry() (x, y, 3), c.flag) << c.why;
        EXPECT_EQ (bitsOf (y[1]), c.expected) << std::hex << c.why << ": " << y[1];
        int kind = 0;
        EXPECT_EQ (bitsOf (y[0]), bitsOf (reference::lnFloat64 (3.0, kind))) << c.why << ": the neighbours keep their values";
        EXPECT_EQ (bitsOf (y[2]), bitsOf (reference::lnFloat64 (5.0, kind))) << c.why;
    }

    // ln 2 comes out three units in the last place below the correctly rounded value.
    double two = 2.0, lnTwo = 0.0;
    // The count is 1, so the only element is paired with something other than memory, as the
    // page-end sweep above requires.
    entry() (&two, &lnTwo, 1);
    EXPECT_EQ (bitsOf (lnTwo), bitsOf (std::log (2.0)) - 3);

    // A subnormal with a non-zero upper word counts as (1 + f) 2^-1023.
    struct Subnormal
    {
        double x, expected;
    };
    // 2^-1042 is 2^32 units of the smallest subnormal, so the upper 32-bit word is 1 and the
    // fraction is 2^32 / 2^52 = 2^-20. Read as (1 + 2^-20) 2^-1023, its logarithm is log1p(2^-20)
    // - 1023 ln 2. The same reasoning gives f = 2^-8 for 2^-1030.
    for (const auto& s : { Subnormal { std::ldexp (1.0, -1042), std::log1p (std::ldexp (1.0, -20)) - 1023 * std::log (2.0) },
                           Subnormal { std::ldexp (1.0, -1030), std::log1p (std::ldexp (1.0, -8)) - 1023 * std::log (2.0) } })
    {
        double y = 0.0;
        EXPECT_EQ (entry() (&s.x, &y, 1), 0);
        EXPECT_NEAR (y, s.expected, 1e-12) << s.x;
    }

    // Only the first special input decides the flag.
    const double zeroFirst[] = { 1.0, 0.0, -1.0, 0.0 };
    const double negativeFirst[] = { 1.0, -1.0, 0.0, 2.0, 0.0 };
    double y[5];
    // In zeroFirst the zero at index 1 comes before the -1, so the flag is 2. In negativeFirst the
    // -1 at index 1 wins, so the flag is 4, and the later zeros do not change it.
    EXPECT_EQ (entry() (zeroFirst, y, 4), 2);
    EXPECT_EQ (entry() (negativeFirst, y, 5), 4);

    const double mixed[] = { 0.0, -1.0, 3.0, 1e-310 };
    // The mix of zero, negative, ordinary and subnormal inputs may raise status flags, but the
    // rest of MXCSR, including the rounding mode, must come back as it was.
    kit::expectMxcsrKept ([&] { entry() (mixed, y, 4); }, kit::MxcsrFlags::MayRaise);
}

TEST_P (Float64ToFloat64, AccurateAwayFromOneAndCloseToIt)
{
    // Far from 1 the error is a few units in the last place. Between 0.5 and 2
    // the table's a + b holds -ln r to about 6e-16, so there the error is
    // bounded absolutely, except right around 1 (rows 0 and 64), where the
    // reduction keeps the relative accuracy.
    double worstFar = 0.0, worstNear = 0.0, worstAroundOne = 0.0;
    for (int k = 0; k < 20000; ++k)
    {
        // Exponents step by 97 from -1000 up to 19 * 97 - 1000 = 843. The 1000 samples per
        // exponent spread the significand over [1, 2). Block 10 alone is shifted from -30 to -25.
        const double far = std::ldexp (1.0 + static_cast<double> (k % 1000) / 1000.0, (k / 1000) * 97 - 1000 + (k / 1000 == 10 ? 5 : 0));
        // Covers 0.5 up to 0.5 + 19999 * 7.5e-5, about 1.9999, the span where the error is
        // measured absolutely.
        const double near = 0.5 + static_cast<double> (k) * 7.5e-5;
        // Starts at 0.99609375 and spans 0.01171875 in 20000 steps, so it ends just below
        // 1.0078125, closely sampling both sides of 1.
        const double aroundOne = 0.99609375 + static_cast<double> (k) * (0.01171875 / 20000);
        for (const double x : { far, near, aroundOne })
        {
            double y = 0.0;
            entry() (&x, &y, 1);
            const long double exact = std::log (static_cast<long double> (x));
            // The exact logarithm is zero only at x = 1, where the kernel must give exactly 0 and
            // a relative error would divide by a zero-sized ulp.
            if (exact == 0)
            {
                EXPECT_EQ (y, 0.0);
                continue;
            }
            const long double error = std::fabs (static_cast<long double> (y) - exact);
            // The ulp is taken at the double nearest the exact value, so the error ratio is in
            // units of the result's last place.
            const double ulp = std::nextafter (std::fabs (static_cast<double> (exact)), INFINITY) - std::fabs (static_cast<double> (exact));
            // A sample equal to more than one of the three sequences is counted in the first group
            // it matches.
            if (x == far)
                worstFar = std::max (worstFar, static_cast<double> (error / ulp));
            else if (x == near)
                worstNear = std::max (worstNear, static_cast<double> (error));
            else
                worstAroundOne = std::max (worstAroundOne, static_cast<double> (error / ulp));
        }
    }
    EXPECT_LE (worstFar, 6.0) << "ln 2 alone is 3 units low";
    EXPECT_LE (worstNear, 1e-15);
    EXPECT_LE (worstAroundOne, 4.0);
}

namespace
{
// Converts the AVX entry point's result to int so it fits the Float64Kernel signature that the
// other variants already have.
int lnDoubleAvx (const double* src, double* dst, std::int64_t n)
{
    return static_cast<int> (primLnDoubleAvx (src, dst, n));
}

int lnDoubleToFloatAvx (const double* src, float* dst, std::int64_t n)
{
    return static_cast<int> (primLnDoubleToFloatAvx (src, dst, n));
}
} // namespace

// Registers three double-to-double variants under their names; each TEST_P on Float64ToFloat64
// runs once per variant.
KIT_INSTANTIATE_VARIANTS (Float64ToFloat64, { { "primLnDoubleAvx", &lnDoubleAvx },
                                              { "primLnFloat64KernelSse42", &primLnFloat64KernelSse42 },
                                              { "primLnFloat64KernelSse3", &primLnFloat64KernelSse3 } });
KIT_INSTANTIATE_VARIANTS (Float64ToFloat32, { { "primLnDoubleToFloatAvx", &lnDoubleToFloatAvx },
                                              { "primLnFloat64ToFloat32KernelSse42", &primLnFloat64ToFloat32KernelSse42 },
                                              { "primLnFloat64ToFloat32KernelSse3", &primLnFloat64ToFloat32KernelSse3 } });

TEST (LnFloat64Table, FollowsItsRule)
{
    // Rows 0 through 64 are checked, one more than 64, so both ends of the reduction (r = 1 and r
    // = 0.5) are covered.
    for (int j = 0; j <= 64; ++j)
    {
        const auto row = reference::lnFloat64TableRow (j);
        // r is 262144 / (64 + j) rounded to an integer and then divided by 4096. For j = 1, 262144
        // / 65 is 4032.98, which rounds to 4033 and gives the 4033 / 4096 of the fixed row below.
        EXPECT_EQ (row.r, std::nearbyint (262144.0 / (64 + j)) / 4096.0) << j;
        EXPECT_NEAR (static_cast<long double> (row.a) + row.b, -std::log (static_cast<long double> (row.r)), 6e-16L) << j;
        // The bound on b leaves a carrying -ln r rounded to a multiple of 2^-43, so a times a
        // small integer stays exact.
        EXPECT_LT (std::fabs (row.b), 0x1p-42) << j << ": a holds -ln r to a multiple of 2^-43";
    }
    struct Row
    {
        int j;
        double r, a, b;
    };
    // Fixed rows pin the exact stored doubles, not just the rule. Row 0 is all zero, so ln of
    // values near 1 gets no added rounding.
    const Row fixed[] = {
        { 0, 1.0, 0.0, 0.0 },
        { 1, 4033.0 / 4096, 0.0155003718459739, 1.70895308583292e-15 },
        { 2, 3972.0 / 4096, 0.0307411415542447, 3.5824456269582e-14 },
        { 32, 2731.0 / 4096, 0.405343045245559, 8.00626972340654e-14 },
        { 44, 2427.0 / 4096, 0.52335496099272, 2.28342953893418e-14 },
        { 63, 2064.0 / 4096, 0.685365040117858, 3.19898201408802e-14 },
        { 64, 0.5, 0.69314718055989, 5.49792301870837e-14 },
    };
    for (const auto& f : fixed)
    {
        const auto row = reference::lnFloat64TableRow (f.j);
        EXPECT_EQ (row.r, f.r) << f.j;
        EXPECT_EQ (row.a, f.a) << f.j;
        EXPECT_EQ (row.b, f.b) << f.j;
    }
}

//==============================================================================
// Integer input with a scale factor

namespace
{
// The arguments common to every integer variant. Each runner passes on only the fields its kernel
// takes.
struct IntegerCall
{
    const void* src;
    void* dst;
    std::int64_t n;
    std::int32_t scaleFactor;
    float* scratch;
};

/** One integer kernel: its element types, whether it works in place, and a
    runner that calls it (the int32-output ones with the multiplier of the
    scale factor). */
struct IntegerKernel
{
    // int16In and int16Out pick 2-byte rather than 4-byte elements; inPlace means the kernel takes
    // only the destination pointer.
    bool int16In, int16Out, inPlace;
    int (*run) (const IntegerCall&);

    std::size_t inBytes() const { return int16In ? 2 : 4; }
    std::size_t outBytes() const { return int16Out ? 2 : 4; }

    /** The eight-wide run the kernel's alignment rule selects. */
    reference::EightWideRun runFor (const void* src, const void* dst, std::int64_t n) const
    {
        // Returns an empty run below 32 elements or when the addresses fail the rule. Otherwise it
        // returns the number of leading elements handled one at a time before a 16-byte boundary,
        // and the count of the eight-wide part.
        const auto s = addressOf (src), d = addressOf (dst);
        bool eightWide;
        std::uintptr_t aligning;
        if (inPlace)
        {
            // In place, only the source's alignment to its element size matters, and the boundary
            // is reached on the source.
            eightWide = s % inBytes() == 0;
            aligning = s;
        }
        else if (! int16In && int16Out)
        {
            // From int32 to int16 the source alone is checked for 4-byte alignment and aligned,
            // whatever the destination's address.
            eightWide = s % 4 == 0;
            aligning = s;
        }
        else
        {
            // The unsigned difference wraps modulo 2^64, a multiple of 16, so the test holds
            // whichever address is higher. With both at the same offset modulo 16, aligning the
            // destination aligns the source too.
            eightWide = s % inBytes() == 0 && d % inBytes() == 0 && (s - d) % 16 == 0;
            aligning = d;
        }
        if (n < 32 || ! eightWide)
            return {};
        // For an in-place int16 array at an address 6 above a boundary, peel = (16 - 6) % 16 / 2 =
        // 5. With n = 40 the run is then 5 peeled elements and (40 - 5) / 8 * 8 = 32 eight-wide
        // ones.
        const auto peel = static_cast<std::int64_t> ((16 - aligning % 16) % 16 / inBytes());
        return { peel, (n - peel) / 8 * 8 };
    }
};

} // namespace

class IntegerLogarithm : public kit::VariantTest<IntegerKernel>
{
protected:
    /** Inputs: ordinary values of every size, zeros, negatives, the extremes. */
    std::int32_t argumentAt (std::int64_t i, std::int64_t n) const
    {
        // The input range follows the input type, so int32-to-int16 kernels still get full 32-bit
        // inputs.
        const bool narrow = entry().int16In;
        if (i % 9 == 5)
        {
            // Every ninth element, starting at index 5, comes from this table: zero, negatives,
            // the type's extremes and small values. (i / 9 + n) % 7 picks the entry.
            const std::int32_t unusual[] = { 0, -1, 1, narrow ? 32767 : 2147483647, narrow ? -32768 : -2147483647 - 1, 2, -5 };
            return unusual[static_cast<std::size_t> ((i / 9 + n) % 7)];
        }
        // Gives values from 1 up to the type's largest. Every index divisible by 3 is cut to 1 ..
        // 1000, so small and large magnitudes alternate. No index is both, since i % 9 == 5
        // implies i % 3 == 2.
        const std::int64_t value = 1 + (i * 7919 + n * 104729) % (narrow ? 32767 : 2147483647);
        return static_cast<std::int32_t> (i % 3 == 0 ? value % 1000 + 1 : value);
    }

    std::int32_t outputAt (const void* dst, std::int64_t i) const
    {
        return entry().int16Out ? read (static_cast<const std::int16_t*> (dst), i) : read (static_cast<const std::int32_t*> (dst), i);
    }

    void putInput (void* src, std::int64_t i, std::int32_t value) const
    {
        if (entry().int16In)
            put (static_cast<std::int16_t*> (src), i, static_cast<std::int16_t> (value));
        else
            put (static_cast<std::int32_t*> (src), i, value);
    }

    /** The kernel on inputs x (at the given src and dst; dst unused in place),
        checked against the model element by element, with the flag and the
        scratch area's head. */
    void runAndCheck (const std::vector<std::int32_t>& x, void* src, void* dst, std::int32_t scaleFactor, const std::string& where)
    {
        const auto n = static_cast<std::int64_t> (x.size());
        for (std::int64_t i = 0; i < n; ++i)
            putInput (src, i, x[static_cast<std::size_t> (i)]);
        // In-place kernels read and write the same array, so the outputs are checked where the
        // inputs were written.
        if (entry().inPlace)
            dst = src;
        Scratch scratch (n);
        const int flag = entry().run ({ src, dst, n, scaleFactor, scratch.data() });

        const float m = reference::scaleMultiplier (scaleFactor);
        // The model also needs the eight-wide run chosen by the alignment rule, since the expected
        // results and flag depend on which path handled each element.
        const auto expected = reference::lnIntegers (x, m, entry().runFor (src, dst, n));
        ASSERT_EQ (flag, expected.flag) << where;
        for (std::int64_t i = 0; i < n; ++i)
        {
            const std::int32_t value = expected.values[static_cast<std::size_t> (i)];
            // The model gives 32-bit values; for int16 output they are saturated, as the kernel
            // must do.
            ASSERT_EQ (outputAt (dst, i), entry().int16Out ? reference::saturate16 (value) : value)
                << "ln " << x[static_cast<std::size_t> (i)] << " at " << i << ", scale factor " << scaleFactor << ", " << where;
        }
        // Whatever the count, the kernel must leave four copies of the multiplier in the first
        // four floats of the scratch area. The next four must hold the multiplier times the fixed
        // constant, both compared bit for bit.
        for (int k = 0; k < 4; ++k)
        {
            EXPECT_EQ (kit::bitsOf (scratch.data()[k]), kit::bitsOf (m)) << where;
            EXPECT_EQ (kit::bitsOf (scratch.data()[4 + k]), kit::bitsOf (m * kit::fromBits (0x3F317218))) << where;
        }
    }

    /** Lengths around the eight-wide threshold and its remainders. */
    static std::vector<std::int64_t> sweepCounts()
    {
        // Lengths 31 to 33 straddle the 32-element threshold in runFor. The others leave
        // remainders of 1, 3, 7 and 0 after the eight-wide part, or are several blocks long.
        auto counts = kit::lengths (1, 9);
        for (const std::int64_t n : { 31, 32, 33, 35, 39, 40, 41, 47, 70 })
            counts.push_back (n);
        return counts;
    }
};

TEST_P (IntegerLogarithm, MatchesTheModelAtEveryLengthAndOffset)
{
    kit::Sweep sweep;
    // An in-place kernel gets a single array, so its source and destination can never be placed
    // apart.
    sweep.arrays = entry().inPlace ? 1 : 2;
    sweep.counts = sweepCounts();
    sweep.offsets = 18;
    const auto body = [&] (std::int64_t n, kit::CaseArrays& arrays) {
        std::vector<std::int32_t> x (static_cast<std::size_t> (n));
        for (std::int64_t i = 0; i < n; ++i)
            x[static_cast<std::size_t> (i)] = argumentAt (i, n);
        void* src = arrays.bytes (0, static_cast<std::size_t> (n) * entry().inBytes());
        void* dst = entry().inPlace ? src : arrays.bytes (1, static_cast<std::size_t> (n) * entry().outBytes());
        // The scale factor cycles with n % 3: n = 31 runs at 0, 32 at -24 and 33 at -12.
        const std::int32_t scaleFactor = static_cast<std::int32_t> (n % 3 == 0 ? -12 : n % 3 == 1 ? 0 : -24);
        runAndCheck (x, src, dst, scaleFactor, arrays.describe());
    };
    kit::sweepLengthsAndOffsets (sweep, body);
    // Arrays that end against an inaccessible page: a read or write past the
    // last element faults, on the short path and on the eight-wide one.
    kit::sweepPageEnds (sweep.counts, body);
}

TEST_P (IntegerLogarithm, LongAlignedArraysAndScaleFactors)
{
    // Includes both ends of the range whose multiplier is a normal float, -127 and 126, as well as
    // 127's neighbours 3 and -1.
    for (const std::int32_t scaleFactor : { -31, -28, -12, -1, 0, 3, 126, -127 })
        for (const std::int64_t n : { 256, 1027 })
        {
            std::vector<std::int32_t> x (static_cast<std::size_t> (n));
            for (std::int64_t i = 0; i < n; ++i)
                x[static_cast<std::size_t> (i)] = argumentAt (i, n);
            // Vectors of int32 are 4-byte aligned and have four spare elements, so int16 kernels
            // use only the first half of the bytes.
            std::vector<std::int32_t> src (x.size() + 4), dst (x.size() + 4);
            runAndCheck (x, src.data(), dst.data(), scaleFactor, "long array");
        }
}

TEST_P (IntegerLogarithm, StatedValuesFlagsAndEmptyArrays)
{
    struct Case
    {
        std::int32_t x, scaleFactor, expected;
        const char* why;
    };
    // The zero and negative result is the smallest value of the output type, so it depends on
    // int16Out, not on the input width.
    const bool narrow = entry().int16Out;
    const std::int32_t smallest = narrow ? -32768 : -2147483647 - 1;
    std::vector<Case> cases = {
        { 1, 0, 0, "ln 1 is 0" },
        { 1, -20, 0, "for every scale factor" },
        { 2, 0, 1, "ln 2 rounds to 1" },
        { 2, -10, 710, "0.6931472 x 1024 = 709.78" },
        { 2, -12, 2839, "0.6931472 x 4096 = 2839.04" },
        { 10, 0, 2, "ln 10 = 2.30" },
        { 0, 0, smallest, "zero" },
        { -5, -3, smallest, "a negative input" },
    };
    // The out-of-range scale factors are tested only where the kernel takes the raw scale factor,
    // since int32-output kernels receive a multiplier already computed by the model.
    if (narrow)
    {
        cases.push_back ({ 32767, -12, 32767, "10.397 x 4096 = 42587 saturates" });
        // Scale factors beyond -127 .. 126, whose multiplier's bits once
        // wrapped (or gave +0 or +infinity, and ln 1 the NaN of 0 times it).
        cases.push_back ({ 1, -128, 0, "ln 1 stays 0" });
        cases.push_back ({ 1, INT_MIN, 0, "ln 1 stays 0 at the most negative scale factor" });
        cases.push_back ({ 2, -128, 32767, "saturates" });
        cases.push_back ({ 2, INT_MIN, 32767, "saturates at the most negative scale factor" });
        cases.push_back ({ 2, 200, 0, "rounds to 0, not a wrapped multiplier's -32768" });
        cases.push_back ({ 32767, INT_MAX, 0, "rounds to 0 at the largest scale factor" });
        cases.push_back ({ 0, INT_MAX, smallest, "zero is still special" });
    }
    else
    {
        cases.push_back ({ 4, -31, 2147483520, "clamped to the largest float below 2^31" });
        // These inputs exceed the int16 range, so they run only on the 32-bit input kernels.
        if (! entry().int16In)
        {
            cases.push_back ({ 1 << 30, -28, 2147483520, "ln 2^30 x 2^28 = 5.58e9" });
            cases.push_back ({ 2147483647, 0, 21, "ln (2^31 - 1) = 21.49" });
        }
    }
    for (const auto& c : cases)
    {
        // Four zeroed int32 elements give room for either element width. Only element 0 holds
        // input, and the count is 1.
        std::vector<std::int32_t> src (4, 0), dst (4, 0);
        putInput (src.data(), 0, c.x);
        Scratch scratch (1);
        const int flag = entry().run ({ src.data(), entry().inPlace ? src.data() : dst.data(), 1, c.scaleFactor, scratch.data() });
        EXPECT_EQ (outputAt (entry().inPlace ? src.data() : dst.data(), 0), c.expected) << c.why;
        // With one element the flag follows the input alone: 2 for zero, 4 for negative, 0
        // otherwise.
        EXPECT_EQ (flag, c.x == 0 ? 2 : c.x < 0 ? 4 : 0) << c.why;
    }

    // (2, 4, 8) at scale factor -12: three elements, each its own value.
    if (entry().int16Out)
    {
        // The destination is pre-filled with 0x55555555, so an element the kernel never writes
        // cannot match any expected value.
        std::vector<std::int32_t> src (4, 0), dst (4, 0x55555555);
        for (int i = 0; i < 3; ++i)
            putInput (src.data(), i, 2 << i);
        Scratch scratch (3);
        void* out = entry().inPlace ? static_cast<void*> (src.data()) : dst.data();
        entry().run ({ src.data(), out, 3, -12, scratch.data() });
        // ln 2, ln 4 and ln 8 times 4096 are 2839.04, 5678.08 and 8517.12, which round to 2839,
        // 5678 and 8517.
        EXPECT_EQ (outputAt (out, 0), 2839);
        EXPECT_EQ (outputAt (out, 1), 5678);
        EXPECT_EQ (outputAt (out, 2), 8517);
    }

    // Only the first zero or negative input decides the flag, on both paths.
    for (const std::int64_t n : { 2, 40 })
        for (const bool zeroFirst : { true, false })
        {
            // At n = 2 only the short path runs; at n = 40 the last two elements may fall past the
            // eight-wide run, and the model's flag must still agree.
            std::vector<std::int32_t> x (static_cast<std::size_t> (n), 7);
            x[static_cast<std::size_t> (n - 2)] = zeroFirst ? 0 : -1;
            x[static_cast<std::size_t> (n - 1)] = zeroFirst ? -1 : 0;
            std::vector<std::int32_t> src (x.size()), dst (x.size());
            runAndCheck (x, src.data(), dst.data(), 0, zeroFirst ? "zero first" : "negative first");
        }

    // A count below 1: nothing written, the scratch area's head included.
    for (const std::int64_t n : { std::int64_t { 0 }, std::int64_t { -1 }, std::numeric_limits<std::int64_t>::min() })
    {
        // The count is 3, not zero, so only the count's sign keeps the kernel from writing.
        std::int32_t src[2] = { 5, 5 }, dst[2] = { 9, 9 };
        Scratch scratch (0);
        // Filling the whole storage, not just the aligned part, shows a write anywhere in the
        // scratch area, including its multiplier head.
        std::fill (scratch.storage.begin(), scratch.storage.end(), 7.0f);
        EXPECT_EQ (entry().run ({ src, entry().inPlace ? src : dst, n, 3, scratch.data() }), 0) << n;
        EXPECT_EQ (src[0], 5) << n;
        EXPECT_EQ (dst[0], 9) << n;
        for (const float head : scratch.storage)
            EXPECT_EQ (head, 7.0f) << n;
    }

    // The rounding mode is the caller's, and stays so.
    {
        // A zero at index 40 of 64 makes the eight-wide path meet a special input while the
        // rounding mode is checked.
        std::vector<std::int32_t> src (64, 3), dst (64);
        src[40] = 0;
        Scratch scratch (64);
        kit::expectMxcsrKept ([&] { entry().run ({ src.data(), entry().inPlace ? src.data() : dst.data(), 64, -5, scratch.data() }); },
                              kit::MxcsrFlags::MayRaise);
    }
}

namespace
{
// Builds a variant for the int32 kernels that take a pointer to the multiplier, which the runner
// computes from the scale factor. The captureless lambda converts to the plain function pointer
// IntegerKernel stores.
#define LN_INT32_SCALED(kernel)                                                                                               \
    IntegerKernel                                                                                                             \
    {                                                                                                                         \
        false, false, false, [] (const IntegerCall& c) {                                                                      \
            const float m = reference::scaleMultiplier (c.scaleFactor);                                                       \
            return static_cast<int> (kernel (static_cast<const std::int32_t*> (c.src), static_cast<std::int32_t*> (c.dst), c.n, \
                                             &m, c.scratch));                                                                 \
        }                                                                                                                     \
    }
// The in-place int32 form passes only the destination, which runAndCheck has set to the source.
#define LN_INT32_IN_PLACE(kernel)                                                                                             \
    IntegerKernel                                                                                                             \
    {                                                                                                                         \
        false, false, true, [] (const IntegerCall& c) {                                                                       \
            const float m = reference::scaleMultiplier (c.scaleFactor);                                                       \
            return static_cast<int> (kernel (static_cast<std::int32_t*> (c.dst), c.n, &m, c.scratch));                       \
        }                                                                                                                     \
    }
// The int32-to-int16 kernels take the scale factor itself, not a multiplier, so the runner passes
// it through.
#define LN_INT32_TO_INT16(kernel)                                                                                             \
    IntegerKernel                                                                                                             \
    {                                                                                                                         \
        false, true, false, [] (const IntegerCall& c) {                                                                       \
            return static_cast<int> (kernel (static_cast<const std::int32_t*> (c.src), static_cast<std::int16_t*> (c.dst), c.n, \
                                             c.scaleFactor, c.scratch));                                                      \
        }                                                                                                                     \
    }
// Both source and destination are int16; the scale factor goes to the kernel unchanged.
#define LN_INT16(kernel)                                                                                                      \
    IntegerKernel                                                                                                             \
    {                                                                                                                         \
        true, true, false, [] (const IntegerCall& c) {                                                                        \
            return static_cast<int> (kernel (static_cast<const std::int16_t*> (c.src), static_cast<std::int16_t*> (c.dst), c.n, \
                                             c.scaleFactor, c.scratch));                                                      \
        }                                                                                                                     \
    }
// The in-place int16 form, like the in-place int32 one, receives only the destination and the
// scale factor.
#define LN_INT16_IN_PLACE(kernel)                                                                                             \
    IntegerKernel                                                                                                             \
    {                                                                                                                         \
        true, true, true, [] (const IntegerCall& c) {                                                                         \
            return static_cast<int> (kernel (static_cast<std::int16_t*> (c.dst), c.n, c.scaleFactor, c.scratch));            \
        }                                                                                                                     \
    }
} // namespace

// Fifteen variants, three per kernel form. Each integer TEST_P runs once for each, and the flags
// in its IntegerKernel select the element widths and the in-place handling.
KIT_INSTANTIATE_VARIANTS (IntegerLogarithm,
                          { { "primLnInt32ScaledAvx", LN_INT32_SCALED (primLnInt32ScaledAvx) },
                            { "primLnInt32ScaledKernelSse42", LN_INT32_SCALED (primLnInt32ScaledKernelSse42) },
                            { "primLnInt32ScaledKernelSse3", LN_INT32_SCALED (primLnInt32ScaledKernelSse3) },
                            { "primLnInt32ScaledInPlaceAvx", LN_INT32_IN_PLACE (primLnInt32ScaledInPlaceAvx) },
                            { "primLnInt32InPlaceScaledKernelSse42", LN_INT32_IN_PLACE (primLnInt32InPlaceScaledKernelSse42) },
                            { "primLnInt32InPlaceScaledKernelSse3", LN_INT32_IN_PLACE (primLnInt32InPlaceScaledKernelSse3) },
                            { "primLnInt32ToInt16ScaledAvx", LN_INT32_TO_INT16 (primLnInt32ToInt16ScaledAvx) },
                            { "primLnInt32ToInt16ScaledKernelSse42", LN_INT32_TO_INT16 (primLnInt32ToInt16ScaledKernelSse42) },
                            { "primLnInt32ToInt16ScaledKernelSse3", LN_INT32_TO_INT16 (primLnInt32ToInt16ScaledKernelSse3) },
                            { "primLnInt16ScaledAvx", LN_INT16 (primLnInt16ScaledAvx) },
                            { "primLnInt16ScaledKernelSse42", LN_INT16 (primLnInt16ScaledKernelSse42) },
                            { "primLnInt16ScaledKernelSse3", LN_INT16 (primLnInt16ScaledKernelSse3) },
                            { "primLnInt16ScaledInPlaceAvx", LN_INT16_IN_PLACE (primLnInt16ScaledInPlaceAvx) },
                            { "primLnInt16InPlaceScaledKernelSse42", LN_INT16_IN_PLACE (primLnInt16InPlaceScaledKernelSse42) },
                            { "primLnInt16InPlaceScaledKernelSse3", LN_INT16_IN_PLACE (primLnInt16InPlaceScaledKernelSse3) } });

using ScaleMultiplierForm = void (*) (std::int32_t, float*);
class ScaleMultiplier : public kit::VariantTest<ScaleMultiplierForm>
{
};

// The expected bits are those of 2^-scaleFactor while that is a normal float. From 127 up the
// result is +0, and from -128 down +infinity, however far out the scale factor goes.
TEST_P (ScaleMultiplier, IsTwoToTheMinusScaleFactorByItsBits)
{
    struct Case
    {
        std::int32_t scaleFactor;
        std::uint32_t expected;
    };
    const Case cases[] = {
        { 0, 0x3F800000 },   { 3, 0x3E000000 },   { -2, 0x40800000 },
        { 126, 0x00800000 }, { -127, 0x7F000000 }, { 127, 0x00000000 },
        { -128, 0x7F800000 },
        // Beyond, +0 and +infinity go on where the bits once wrapped.
        { 128, 0x00000000 }, { 1000, 0x00000000 }, { INT_MAX, 0x00000000 },
        { -129, 0x7F800000 }, { -1000, 0x7F800000 }, { INT_MIN, 0x7F800000 },
    };
    for (const auto& c : cases)
    {
        // Starting from -1.0f, whose bits match no expected pattern, a variant that writes nothing
        // cannot pass.
        float m = -1.0f;
        entry() (c.scaleFactor, &m);
        EXPECT_EQ (kit::bitsOf (m), c.expected) << c.scaleFactor;
    }
}

// Registers the three scale-multiplier variants that the table above checks one by one.
KIT_INSTANTIATE_VARIANTS (ScaleMultiplier, { { "primLnScaleFromFactorAvx", &primLnScaleFromFactorAvx },
                                             { "primScaleMultiplierSse42", &primScaleMultiplierSse42 },
                                             { "primScaleMultiplierSse3", &primScaleMultiplierSse3 } });
