/*
 * Checks vectorised norm kernels (maximum magnitude, sum of magnitudes, sum of squares, each also
 * over the difference of two arrays) for float, double and int16 arrays. Each kernel is wrapped by
 * a macro into a NormKernel entry and listed in KIT_INSTANTIATE_VARIANTS, so every TEST_P runs
 * once per listed kernel and reads it through entry(). The sweeps fill arrays at many lengths,
 * placements and page ends and compare exact results with the reference model. Other tests check
 * stated values: special floating values, lane-wise summing order and how long int16 sums wrap.
 * The int16 fixture keeps the arrays of its last run so a test can hand the same data to the model
 * afterwards.
 */
#include "primitives/NormKernels.h"

#include "primitives/kit/Arrays.h"
#include "primitives/kit/Mxcsr.h"
#include "primitives/kit/TypedArrays.h"
#include "primitives/kit/Variants.h"
#include "primitives/reference/NormKernelsModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using reference::Norm;

namespace
{
using kit::bitsOf;
using kit::put;

/** One norm kernel over T: its kind, whether it takes a difference, and a
    runner (src2 is ignored by the one-array kernels). */
template <class T, class Result>
struct NormKernel
{
    // Selects the reference computation and which hand-computed expectation applies; the L2 cases
    // expect the sum of squares with no square root, so -3 gives 9.
    Norm norm;
    // True for kernels that take two arrays; the tests then fill a second array and use the
    // difference cases instead of the one-array ones.
    bool difference;
    // Every wrapper below sets the output to -1 before the call, so a kernel that never writes its
    // result shows up as -1 instead of a plausible value.
    Result (*run) (const T* src1, const T* src2, std::uint32_t n);
};

// Only used in failure messages; any value other than Inf or L1 prints as "L2".
const char* nameOf (Norm norm)
{
    return norm == Norm::Inf ? "Inf" : norm == Norm::L1 ? "L1" : "L2";
}
} // namespace

//==============================================================================
// Floats and 64-bit floats

namespace
{
/** Values whose sums depend on the order of the additions: magnitudes from
    1e-3 to 1e6 with either sign. */
template <class T>
T floatValueAt (std::int64_t i, std::int64_t n)
{
    // The mantissa is 1 + 0.1234567·k with k = (13i + n) mod 17, so it runs from 1 to about 2.975.
    // The exponent is (7i mod 30) − 10, from −10 to 19. For example, i = 1 and n = 0 give k = 13
    // and 2.6049 · 2^-3 ≈ 0.3256.
    const T magnitude = std::ldexp (T (1) + T (0.1234567) * static_cast<T> ((i * 13 + n) % 17), static_cast<int> ((i * 7) % 30) - 10);
    // About one index in three is negated, which depends on n too, so the kernels' absolute value
    // is exercised at every position across lengths.
    return (i + n) % 3 == 0 ? -magnitude : magnitude;
}
} // namespace

// Fixture parameterised by a NormKernel over float or double; both typed tests and the L1-only
// subclass call its helpers.
template <class T>
class FloatNorms : public kit::VariantTest<NormKernel<T, T>>
{
protected:
    // Fills one or two arrays with deterministic values that depend on the length, runs the
    // kernel, then requires the exact bit pattern the reference model gives for the same memory.
    void matchesTheModelAtEveryLengthAndOffset()
    {
        const auto& kernel = this->entry();
        kit::Sweep sweep;
        // Only difference kernels get a second array; for the others src2 stays nullptr, which the
        // one-array wrappers ignore.
        sweep.arrays = kernel.difference ? 2 : 1;
        // Starts from the short lengths kit::lengths(0, 27) gives, then adds two longer counts so
        // the main loops run several times.
        sweep.counts = kit::lengths (0, 27);
        sweep.counts.push_back (64);
        sweep.counts.push_back (101);
        sweep.offsets = 32;
        const auto body = [&] (std::int64_t n, kit::CaseArrays& arrays) {
            // The sweep supplies n elements of storage at the placement it is currently testing;
            // array 0 is always src1.
            auto* src1 = reinterpret_cast<T*> (arrays.bytes (0, static_cast<std::size_t> (n) * sizeof (T)));
            auto* src2 = kernel.difference ? reinterpret_cast<T*> (arrays.bytes (1, static_cast<std::size_t> (n) * sizeof (T))) : nullptr;
            for (std::int64_t i = 0; i < n; ++i)
            {
                // The second array uses index i + 5 scaled by 0.75, so its values never line up
                // with src1's and every difference is nonzero.
                put (src1, i, floatValueAt<T> (i, n));
                if (src2 != nullptr)
                    put (src2, i, floatValueAt<T> (i + 5, n) * T (0.75));
            }
            // The kernel runs first, then the model reads the same buffers, so both see identical
            // inputs at the same addresses.
            const T result = kernel.run (src1, src2, static_cast<std::uint32_t> (n));
            // sizeof(T) chooses the float or double model; only the branch matching T is
            // evaluated, so the casts in the other branch are never used.
            const T expected = sizeof (T) == 4 ? static_cast<T> (reference::floatNorm (kernel.norm, reinterpret_cast<const float*> (src1),
                                                                                       reinterpret_cast<const float*> (src2),
                                                                                       static_cast<std::uint32_t> (n)))
                                               : static_cast<T> (reference::doubleNorm (kernel.norm, reinterpret_cast<const double*> (src1),
                                                                                        reinterpret_cast<const double*> (src2),
                                                                                        static_cast<std::uint32_t> (n)));
            // Comparing bits demands identical rounding and sign; a plain == would accept −0 for
            // +0 and would reject even matching NaNs.
            ASSERT_EQ (bitsOf (result), bitsOf (expected)) << nameOf (kernel.norm) << ": " << result << " for " << expected << ", "
                                                           << arrays.describe();
        };
        // Runs the body at every count in sweep.counts and every placement the sweep generates.
        kit::sweepLengthsAndOffsets (sweep, body);
        // Arrays that end against an inaccessible page: a read past the end (or
        // of an empty array) faults.
        kit::sweepPageEnds (sweep.counts, body);
    }

    /** The kernel over values (and the second array's), src1 at byte offset
        `offset` past a 16-byte boundary, src2 at `offset2`. */
    T runAt (const std::vector<T>& values, const std::vector<T>& second, int offset, int offset2 = 0)
    {
        // Both buffers are members and are reused by each call, so a returned pointer is only
        // valid until the next runAt.
        T* src1 = kit::placeInBuffer<T> (buffer1, values.size(), offset);
        // src2 is always placed with values.size() elements, even for one-array kernels. A shorter
        // or empty second array is padded with zeros.
        T* src2 = kit::placeInBuffer<T> (buffer2, values.size(), offset2);
        for (std::size_t i = 0; i < values.size(); ++i)
        {
            put (src1, static_cast<std::int64_t> (i), values[i]);
            put (src2, static_cast<std::int64_t> (i), i < second.size() ? second[i] : T (0));
        }
        // The count comes from values alone, so entries of second past values.size() are never
        // copied or read.
        return this->entry().run (src1, src2, static_cast<std::uint32_t> (values.size()));
    }

    void specialValues()
    {
        const auto& kernel = this->entry();
        // Nineteen ordinary values at byte offset 4 reach the kernel's start, body and tail. Only
        // the MXCSR behaviour is checked here, through kit::expectMxcsrKept with
        // MxcsrFlags::MayRaise.
        std::vector<T> values (19, T (1.5));
        kit::expectMxcsrKept ([&] { runAt (values, values, 4); }, kit::MxcsrFlags::MayRaise);

        const T inf = std::numeric_limits<T>::infinity(), nan = std::numeric_limits<T>::quiet_NaN();
        if (kernel.difference)
        {
            // +inf - +inf is NaN: the sums are NaN; the maximum keeps it only
            // while nothing later meets it in its lane.
            const T result = runAt ({ inf, T (1) }, { inf, T (0) }, 0);
            // For Inf the NaN from inf − inf is followed by 0 − 1 in the same place, which the
            // existing note says the maximum loses; for L1 and L2 the NaN stays in the sum.
            EXPECT_EQ (std::isnan (result), kernel.norm != Norm::Inf) << nameOf (kernel.norm);
            // −2 − 3 = −5: its magnitude 5 is both the maximum and the sum, while L2 squares it to
            // 25.
            EXPECT_EQ (bitsOf (runAt ({ T (-2) }, { T (3) }, 0)), bitsOf (kernel.norm == Norm::L2 ? T (25) : T (5)));
            // The checks that follow feed one array only, so they do not apply to difference
            // kernels.
            return;
        }
        EXPECT_EQ (bitsOf (runAt ({ T (-0.0) }, {}, 0)), bitsOf (T (0))) << "-0 contributes +0";
        // |−inf| is +inf; adding 1 to it or taking a maximum with 1 leaves +inf, so all three
        // norms give +inf.
        EXPECT_EQ (runAt ({ -inf, T (1) }, {}, 0), inf);
        // A single −3 gives 3 as maximum or sum and 9 as the sum of squares, so the sign must be
        // dropped before either step.
        EXPECT_EQ (bitsOf (runAt ({ T (-3) }, {}, 0)), bitsOf (kernel.norm == Norm::L2 ? T (9) : T (3)));
        if (kernel.norm == Norm::Inf)
        {
            EXPECT_EQ (bitsOf (runAt ({ nan }, {}, 0)), bitsOf (T (0))) << "the NaN lane loses the final maximum against +0";
            // The maximum must be taken over magnitudes: |−3| = 3 beats 2, although −3 < 2.
            EXPECT_EQ (runAt ({ T (-3), T (2) }, {}, 0), T (3));
        }
        else
            EXPECT_TRUE (std::isnan (runAt ({ T (1), nan, T (2) }, {}, 0)));
    }

    // Shared by every runAt call of the fixture; see runAt for how long its pointers stay valid.
    std::vector<unsigned char> buffer1, buffer2;
};

using Float32Norms = FloatNorms<float>;
using Float64Norms = FloatNorms<double>;

// The TEST_P bodies only forward to the fixture, so the float and double suites run identical code
// over their own kernel lists.
TEST_P (Float32Norms, MatchesTheModelAtEveryLengthAndOffset)
{
    matchesTheModelAtEveryLengthAndOffset();
}

TEST_P (Float64Norms, MatchesTheModelAtEveryLengthAndOffset)
{
    matchesTheModelAtEveryLengthAndOffset();
}

TEST_P (Float32Norms, SpecialValues)
{
    specialValues();
}

TEST_P (Float64Norms, SpecialValues)
{
    specialValues();

    // The peel of an address 8 modulo 16 takes one element before it looks at
    // n: with n = 0 it must not (it would read before the array and run the
    // count down through zero).
    std::vector<double> storage (4, std::numeric_limits<double>::quiet_NaN());
    // Rounds storage.data() up to a multiple of 16 and adds 8. Since a double is 8-aligned, this
    // lands 8 or 16 bytes into the 32-byte storage, at an address 8 modulo 16.
    auto* src = reinterpret_cast<double*> ((reinterpret_cast<std::uintptr_t> (storage.data()) + 15) / 16 * 16 + 8);
    // The NaN-filled storage is passed as both arrays with n = 0; the expected result is the bit
    // pattern of +0.0, which a NaN could never match.
    EXPECT_EQ (bitsOf (entry().run (src, src, 0)), bitsOf (0.0)) << "an empty array";
}

// Subclass only so the lane-order test can be instantiated with the one-array float L1 kernels
// alone.
class Float32L1Norm : public Float32Norms
{
};

TEST_P (Float32L1Norm, SumsInLanesNotOneRunningSum)
{
    // 2^24 then seven ones, 16-byte aligned: the ones go to lanes A1..A3 and
    // B0..B3, the 2^24 lane gains nothing, and the reduction adds the six
    // lanes of ones (6) to 2^24: 16777222, where one running sum would stop
    // at 2^24 and the exact sum is 16777223.
    std::vector<float> values (8, 1.0f);
    values[0] = 16777216.0f;
    EXPECT_EQ (runAt (values, {}, 0), 16777222.0f);
    // Three elements 4 bytes past a boundary are too few for the peel: the
    // result is that of the same values at an aligned address.
    const std::vector<float> three = { 1e8f, 3.0f, 5.0f };
    // The unit in the last place of 1e8f is 8, larger than 3 and 5, so adding them one at a time
    // or together can round differently. Matching bits show the misaligned start groups the
    // additions the same way.
    EXPECT_EQ (bitsOf (runAt (three, {}, 4)), bitsOf (runAt (three, {}, 0)));
}

namespace
{
// Wraps a one-array kernel of the form kernel(src, n, &out) into an entry whose runner returns the
// written output.
#define ONE_ARRAY(kernel, T, norm)                                                                       \
    NormKernel<T, T>                                                                                     \
    {                                                                                                    \
        Norm::norm, false, [] (const T* src1, const T*, std::uint32_t n) {                               \
            T out = T (-1);                                                                              \
            kernel (src1, n, &out);                                                                      \
            return out;                                                                                  \
        }                                                                                                \
    }
// Same as ONE_ARRAY for kernels of the form kernel(src1, src2, n, &out), with difference set.
#define TWO_ARRAYS(kernel, T, norm)                                                                      \
    NormKernel<T, T>                                                                                     \
    {                                                                                                    \
        Norm::norm, true, [] (const T* src1, const T* src2, std::uint32_t n) {                           \
            T out = T (-1);                                                                              \
            kernel (src1, src2, n, &out);                                                                \
            return out;                                                                                  \
        }                                                                                                \
    }
} // namespace

// Every TEST_P of Float32Norms runs once for each entry listed here, under the given name.
KIT_INSTANTIATE_VARIANTS (Float32Norms, {
                                            { "primNormInfFloatAvx", ONE_ARRAY (primNormInfFloatAvx, float, Inf) },
                                            { "primNormInfKernelSse42", ONE_ARRAY (primNormInfKernelSse42, float, Inf) },
                                            { "primNormInfKernelSse3", ONE_ARRAY (primNormInfKernelSse3, float, Inf) },
                                            { "primNormL1FloatAvx", ONE_ARRAY (primNormL1FloatAvx, float, L1) },
                                            { "primNormL1KernelSse42", ONE_ARRAY (primNormL1KernelSse42, float, L1) },
                                            { "primNormL1KernelSse3", ONE_ARRAY (primNormL1KernelSse3, float, L1) },
                                            { "primNormDiffInfFloatAvx", TWO_ARRAYS (primNormDiffInfFloatAvx, float, Inf) },
                                            { "primNormDiffInfKernelSse42", TWO_ARRAYS (primNormDiffInfKernelSse42, float, Inf) },
                                            { "primNormDiffInfKernelSse3", TWO_ARRAYS (primNormDiffInfKernelSse3, float, Inf) },
                                            { "primNormDiffL1FloatAvx", TWO_ARRAYS (primNormDiffL1FloatAvx, float, L1) },
                                            { "primNormDiffL1KernelSse42", TWO_ARRAYS (primNormDiffL1KernelSse42, float, L1) },
                                            { "primNormDiffL1KernelSse3", TWO_ARRAYS (primNormDiffL1KernelSse3, float, L1) },
                                            { "primNormDiffL2SqrFloatAvx", TWO_ARRAYS (primNormDiffL2SqrFloatAvx, float, L2) },
                                            { "primNormDiffL2KernelSse42", TWO_ARRAYS (primNormDiffL2KernelSse42, float, L2) },
                                            { "primNormDiffL2KernelSse3", TWO_ARRAYS (primNormDiffL2KernelSse3, float, L2) },
                                        });

// The lane-order test is meaningful only for the float sums of one array, so only those three
// kernels are listed.
KIT_INSTANTIATE_VARIANTS (Float32L1Norm, {
                                             { "primNormL1FloatAvx", ONE_ARRAY (primNormL1FloatAvx, float, L1) },
                                             { "primNormL1KernelSse42", ONE_ARRAY (primNormL1KernelSse42, float, L1) },
                                             { "primNormL1KernelSse3", ONE_ARRAY (primNormL1KernelSse3, float, L1) },
                                         });

// The double list also has one-array L2 kernels, which the float list lacks, so SpecialValues also
// covers a one-array L2 for doubles.
KIT_INSTANTIATE_VARIANTS (Float64Norms, {
                                            { "primNormInfDoubleAvx", ONE_ARRAY (primNormInfDoubleAvx, double, Inf) },
                                            { "primNormInfFloat64KernelSse42", ONE_ARRAY (primNormInfFloat64KernelSse42, double, Inf) },
                                            { "primNormInfFloat64KernelSse3", ONE_ARRAY (primNormInfFloat64KernelSse3, double, Inf) },
                                            { "primNormL1DoubleAvx", ONE_ARRAY (primNormL1DoubleAvx, double, L1) },
                                            { "primNormL1Float64KernelSse42", ONE_ARRAY (primNormL1Float64KernelSse42, double, L1) },
                                            { "primNormL1Float64KernelSse3", ONE_ARRAY (primNormL1Float64KernelSse3, double, L1) },
                                            { "primNormL2SqrDoubleAvx", ONE_ARRAY (primNormL2SqrDoubleAvx, double, L2) },
                                            { "primNormL2Float64KernelSse42", ONE_ARRAY (primNormL2Float64KernelSse42, double, L2) },
                                            { "primNormL2Float64KernelSse3", ONE_ARRAY (primNormL2Float64KernelSse3, double, L2) },
                                            { "primNormDiffInfDoubleAvx", TWO_ARRAYS (primNormDiffInfDoubleAvx, double, Inf) },
                                            { "primNormDiffInfFloat64KernelSse42", TWO_ARRAYS (primNormDiffInfFloat64KernelSse42, double, Inf) },
                                            { "primNormDiffInfFloat64KernelSse3", TWO_ARRAYS (primNormDiffInfFloat64KernelSse3, double, Inf) },
                                            { "primNormDiffL1DoubleAvx", TWO_ARRAYS (primNormDiffL1DoubleAvx, double, L1) },
                                            { "primNormDiffL1Float64KernelSse42", TWO_ARRAYS (primNormDiffL1Float64KernelSse42, double, L1) },
                                            { "primNormDiffL1Float64KernelSse3", TWO_ARRAYS (primNormDiffL1Float64KernelSse3, double, L1) },
                                            { "primNormDiffL2SqrDoubleAvx", TWO_ARRAYS (primNormDiffL2SqrDoubleAvx, double, L2) },
                                            { "primNormDiffL2Float64KernelSse42", TWO_ARRAYS (primNormDiffL2Float64KernelSse42, double, L2) },
                                            { "primNormDiffL2Float64KernelSse3", TWO_ARRAYS (primNormDiffL2Float64KernelSse3, double, L2) },
                                        });

//==============================================================================
// 16-bit integers

namespace
{
using Int16NormKernel = NormKernel<std::int16_t, std::int64_t>;

// Each index with i mod 11 == 7 gets an extreme value, −32768 or 32767 depending on the parity of
// i/11 + n; for example, i = 7 and n = 0 give −32768. The rest is (7919i + 31n) mod 65536 − 32768,
// spread over the whole int16 range; i = 1 and n = 0 give −24849.
std::int16_t int16ValueAt (std::int64_t i, std::int64_t n)
{
    if (i % 11 == 7)
        return (i / 11 + n) % 2 == 0 ? std::int16_t (-32768) : std::int16_t (32767);
    return static_cast<std::int16_t> ((i * 7919 + n * 31) % 65536 - 32768);
}
} // namespace

class Int16Norms : public kit::VariantTest<Int16NormKernel>
{
protected:
    // Places a at byte offset `offset` and b at offset 0, with b padded by zeros. It records both
    // pointers so a test can give the same memory to the model after the run.
    std::int64_t run (const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b = {}, int offset = 0)
    {
        src1 = kit::placeInBuffer<std::int16_t> (buffer1, a.size(), offset);
        src2 = kit::placeInBuffer<std::int16_t> (buffer2, a.size(), 0);
        for (std::size_t i = 0; i < a.size(); ++i)
        {
            put (src1, static_cast<std::int64_t> (i), a[i]);
            put (src2, static_cast<std::int64_t> (i), i < b.size() ? b[i] : std::int16_t (0));
        }
        return entry().run (src1, src2, static_cast<std::uint32_t> (a.size()));
    }

    // Kept as members so src1 and src2 stay valid after run returns, until the next run.
    std::vector<unsigned char> buffer1, buffer2;
    std::int16_t* src1 = nullptr; ///< where the last run placed its arrays
    std::int16_t* src2 = nullptr;
};

TEST_P (Int16Norms, MatchesTheModelAtEveryLengthAndOffset)
{
    const auto& kernel = entry();
    kit::Sweep sweep;
    sweep.arrays = kernel.difference ? 2 : 1;
    // Lengths 0 to 40 from kit::lengths, plus two longer counts, 77 and 200.
    sweep.counts = kit::lengths (0, 40);
    sweep.counts.push_back (77);
    sweep.counts.push_back (200);
    sweep.offsets = 32;
    const auto body = [&] (std::int64_t n, kit::CaseArrays& arrays) {
        // Two bytes per int16 element.
        auto* src1 = reinterpret_cast<std::int16_t*> (arrays.bytes (0, static_cast<std::size_t> (n) * 2));
        auto* src2 = kernel.difference ? reinterpret_cast<std::int16_t*> (arrays.bytes (1, static_cast<std::size_t> (n) * 2)) : nullptr;
        for (std::int64_t i = 0; i < n; ++i)
        {
            // src2 takes index i + 3 at length n + 1, so its extremes and pattern fall at
            // different places than src1's.
            put (src1, i, int16ValueAt (i, n));
            if (src2 != nullptr)
                put (src2, i, int16ValueAt (i + 3, n + 1));
        }
        const std::int64_t expected = reference::int16Norm (kernel.norm, src1, src2, static_cast<std::uint32_t> (n));
        // Every wrapper widens its output to int64, so one comparison serves all output types.
        ASSERT_EQ (kernel.run (src1, src2, static_cast<std::uint32_t> (n)), expected) << nameOf (kernel.norm) << ", " << arrays.describe();
    };
    kit::sweepLengthsAndOffsets (sweep, body);
    kit::sweepPageEnds (sweep.counts, body);
}

TEST_P (Int16Norms, StatedValues)
{
    const auto& kernel = entry();
    // Hand-computed inputs with the expected maximum, sum and sum of squares; why is printed on
    // failure.
    struct Case
    {
        std::vector<std::int16_t> a, b;
        std::int64_t inf, l1, l2;
        const char* why;
    };
    // For example, {5, −7, 3} gives a maximum of 7, a sum of 15 and squares of 25 + 49 + 9 = 83.
    // Two −32768 entries give 2 · 2^30 = 2^31.
    const std::vector<Case> oneArray = {
        { { -32768 }, {}, 32768, 32768, 1073741824, "|-32768| is 32768" },
        { { 5, -7, 3 }, {}, 7, 15, 83, "" },
        { { -1, 0 }, {}, 1, 1, 1, "" },
        { { 0 }, {}, 0, 0, 0, "" },
        { { -32768, -32768 }, {}, 32768, 65536, 2147483648, "a pair of squares fills 32 unsigned bits" },
    };
    // 32767 − (−32768) = 65535, whose square is 4294836225. An empty b is padded with zeros, so
    // eight ones give differences of 1.
    const std::vector<Case> difference = {
        { { 32767 }, { -32768 }, 65535, 65535, 4294836225, "the largest difference" },
        { { 1, 1, 1, 1, 1, 1, 1, 1 }, {}, 1, 8, 8, "eight differences of 1" },
        { { -5 }, { 2 }, 7, 7, 49, "n = 1" },
    };
    for (const auto& c : kernel.difference ? difference : oneArray)
    {
        const std::int64_t expected = kernel.norm == Norm::Inf ? c.inf : kernel.norm == Norm::L1 ? c.l1 : c.l2;
        // Offset 1 puts src1 at an odd byte address, and 6 moves it off a 16-byte boundary by
        // three elements.
        for (const int offset : { 0, 1, 6 })
            EXPECT_EQ (run (c.a, c.b, offset), expected) << nameOf (kernel.norm) << " " << c.why << ", offset " << offset;
    }
    // No elements: 0, also for the largest magnitude of one array (whose
    // starting minimum and maximum would give 32768).
    EXPECT_EQ (run ({}), 0) << "n = 0";
}

// Checks the results the kernels give once their sums exceed their accumulators, and that the
// model gives the same results.
TEST_P (Int16Norms, LongRunsWrapAsStated)
{
    const auto& kernel = entry();
    if (kernel.norm == Norm::Inf)
        GTEST_SKIP() << "nothing wraps in a maximum";
    if (! kernel.difference)
    {
        // 65536 × 32768 = 2^31 and 131072 × 32768 = 2^32 as sums of magnitudes.
        const std::vector<std::int16_t> half (65536, -32768), whole (131072, -32768);
        if (kernel.norm == Norm::L1)
        {
            // The one-array L1 output is int32, so 2^31 reads back as INT32_MIN, and the wrapper
            // widens it with that sign.
            EXPECT_EQ (run (half), std::numeric_limits<std::int32_t>::min()) << "2^31 as a 32-bit pattern";
            EXPECT_EQ (run (whole), 0) << "2^32 wraps to 0";
        }
        else
            EXPECT_EQ (run (half), std::int64_t (1) << 46);
        return;
    }
    // Differences of 65535: exact up to 262,144 elements; beyond, each partial
    // sum of the blocks wraps and the result falls short by multiples of 2^32.
    for (const std::size_t n : { std::size_t (262144), std::size_t (262144 + 8 * 1000 + 5) })
    {
        // Each element differs by the largest possible amount, 32767 − (−32768) = 65535.
        const std::vector<std::int16_t> a (n, 32767), b (n, -32768);
        // The exact value is n · 65535 for L1 and n · 65535² for L2; at n = 262144 the L1 value is
        // 17179607040.
        const std::int64_t exact = static_cast<std::int64_t> (n) * (kernel.norm == Norm::L1 ? 65535 : 65535LL * 65535);
        // The two-byte offset keeps src1 int16-aligned but off a 16-byte boundary.
        const std::int64_t result = run (a, b, 2);
        // L2 must be exact at both lengths; L1 only at 262144. Past that, L1 falls short.
        if (kernel.norm == Norm::L2 || n == 262144)
            EXPECT_EQ (result, exact) << n;
        else
        {
            EXPECT_LT (result, exact);
            // Whatever is lost must be whole multiples of 2^32, which is what wrapping 32-bit
            // partial sums would lose.
            EXPECT_EQ ((exact - result) % (std::int64_t (1) << 32), 0);
        }
        // src1 and src2 still hold the data of the run just made, so the model must reproduce the
        // same wrapped value.
        EXPECT_EQ (result, reference::int16Norm (kernel.norm, src1, src2, static_cast<std::uint32_t> (n)));
    }
}

namespace
{
// Out is the kernel's output type. The result is widened to int64; when Out is unsigned, the
// initial −1 is its maximum value.
#define INT16_ONE(kernel, norm, Out)                                                                     \
    Int16NormKernel                                                                                      \
    {                                                                                                    \
        Norm::norm, false, [] (const std::int16_t* src1, const std::int16_t*, std::uint32_t n) {         \
            Out out = Out (-1);                                                                          \
            kernel (src1, n, &out);                                                                      \
            return static_cast<std::int64_t> (out);                                                      \
        }                                                                                                \
    }
// Two-array form of INT16_ONE, with difference set.
#define INT16_TWO(kernel, norm, Out)                                                                     \
    Int16NormKernel                                                                                      \
    {                                                                                                    \
        Norm::norm, true, [] (const std::int16_t* src1, const std::int16_t* src2, std::uint32_t n) {     \
            Out out = Out (-1);                                                                          \
            kernel (src1, src2, n, &out);                                                                \
            return static_cast<std::int64_t> (out);                                                      \
        }                                                                                                \
    }
/** The Avx members that also return their result: both must agree. */
#define INT16_ONE_RETURNING(kernel, norm, Out)                                                           \
    Int16NormKernel                                                                                      \
    {                                                                                                    \
        Norm::norm, false, [] (const std::int16_t* src1, const std::int16_t*, std::uint32_t n) {         \
            Out out = Out (-1);                                                                          \
            const auto returned = kernel (src1, n, &out);                                                \
            return returned == out ? static_cast<std::int64_t> (out) : std::int64_t (-999);              \
        }                                                                                                \
    }
// Two-array form of INT16_ONE_RETURNING; a disagreement between the returned and written values
// shows as −999 instead of passing through.
#define INT16_TWO_RETURNING(kernel, norm, Out)                                                           \
    Int16NormKernel                                                                                      \
    {                                                                                                    \
        Norm::norm, true, [] (const std::int16_t* src1, const std::int16_t* src2, std::uint32_t n) {     \
            Out out = Out (-1);                                                                          \
            const auto returned = kernel (src1, src2, n, &out);                                          \
            return returned == out ? static_cast<std::int64_t> (out) : std::int64_t (-999);              \
        }                                                                                                \
    }
} // namespace

// Output types differ by kernel: int32 for the one-array maximum and sum, int64 for sums of
// squares and most difference kernels, and uint64 for primNormDiffInfInt16Avx. The wrappers widen
// all of them to int64.
KIT_INSTANTIATE_VARIANTS (Int16Norms, {
                                          { "primNormInfInt16Avx", INT16_ONE_RETURNING (primNormInfInt16Avx, Inf, std::int32_t) },
                                          { "primNormInfInt16KernelSse42", INT16_ONE (primNormInfInt16KernelSse42, Inf, std::int32_t) },
                                          { "primNormInfInt16KernelSse3", INT16_ONE (primNormInfInt16KernelSse3, Inf, std::int32_t) },
                                          { "primNormL1Int16Avx", INT16_ONE (primNormL1Int16Avx, L1, std::int32_t) },
                                          { "primNormL1Int16KernelSse42", INT16_ONE (primNormL1Int16KernelSse42, L1, std::int32_t) },
                                          { "primNormL1Int16KernelSse3", INT16_ONE (primNormL1Int16KernelSse3, L1, std::int32_t) },
                                          { "primNormL2SqrInt16Avx", INT16_ONE (primNormL2SqrInt16Avx, L2, std::int64_t) },
                                          { "primNormL2Int16KernelSse42", INT16_ONE (primNormL2Int16KernelSse42, L2, std::int64_t) },
                                          { "primNormL2Int16KernelSse3", INT16_ONE (primNormL2Int16KernelSse3, L2, std::int64_t) },
                                          { "primNormDiffInfInt16Avx", INT16_TWO_RETURNING (primNormDiffInfInt16Avx, Inf, std::uint64_t) },
                                          { "primNormDiffInfInt16KernelSse42", INT16_TWO (primNormDiffInfInt16KernelSse42, Inf, std::int64_t) },
                                          { "primNormDiffInfInt16KernelSse3", INT16_TWO (primNormDiffInfInt16KernelSse3, Inf, std::int64_t) },
                                          { "primNormDiffL1Int16Avx", INT16_TWO_RETURNING (primNormDiffL1Int16Avx, L1, std::int64_t) },
                                          { "primNormDiffL1Int16KernelSse42", INT16_TWO (primNormDiffL1Int16KernelSse42, L1, std::int64_t) },
                                          { "primNormDiffL1Int16KernelSse3", INT16_TWO (primNormDiffL1Int16KernelSse3, L1, std::int64_t) },
                                          { "primNormDiffL2SqrInt16Avx", INT16_TWO_RETURNING (primNormDiffL2SqrInt16Avx, L2, std::int64_t) },
                                          { "primNormDiffL2Int16KernelSse42", INT16_TWO (primNormDiffL2Int16KernelSse42, L2, std::int64_t) },
                                          { "primNormDiffL2Int16KernelSse3", INT16_TWO (primNormDiffL2Int16KernelSse3, L2, std::int64_t) },
                                      });
