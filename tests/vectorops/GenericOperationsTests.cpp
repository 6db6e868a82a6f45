/*
 * Checks the generic vector operations against a table of hand-worked cases, and checks the
 * max-index routine against a plain scan. Each row pairs an Operation with its input, its expected
 * output and a reason that PrintTo shows on failure. An Operation is a small wrapper that adapts
 * one C-style function signature to a common form: it takes an Input and returns a float vector.
 * The parameterised test runs each row's wrapper on a copy of its input and compares the result
 * element by element, bit for bit unless the row sets a tolerance.
 */
#include "vectorops/GenericOperations.h"

#include "primitives/kit/Variants.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <ostream>
#include <utility>
#include <vector>

namespace
{
// pi rounded to float; the wrap-phase rows compare bits, so they expect exactly this value at ±pi.
constexpr float pi = 3.1415927f;

// Reads a float's bits through memcpy, so comparisons see what == hides: -0 and +0 differ, and a
// NaN matches only a NaN with the same bits.
std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

// The reverse of bitsOf, used to build NaNs with chosen payloads and to give exact expected
// values.
float floatOfBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

/** What an operation works on: x, which in-place operations overwrite, and
    other, the second operand of binary operations (empty for the others). */
struct Input
{
    // other defaults to empty for single-array operations; the binary wrappers take their count
    // from x alone, so a row using them must give other at least x.size() elements.
    Input (std::vector<float> xValues, std::vector<float> otherValues = {})
        : x (std::move (xValues)), other (std::move (otherValues)) {}

    std::vector<float> x;
    std::vector<float> other;
};

/** Runs one generic implementation on an input and returns what it leaves:
    the overwritten array, or the values (and the index) a reduction reports. */
using Operation = std::function<std::vector<float> (Input)>;

// Vector sizes converted to the int counts that the generic functions take.
int countOf (const std::vector<float>& values)
{
    return static_cast<int> (values.size());
}

// Runs an in-place function of (array, count) on the lambda's own by-value Input and returns that
// copy, so the row's stored input stays as written.
Operation unary (void (*function) (float*, int))
{
    return [function] (Input in)
    {
        function (in.x.data(), countOf (in.x));
        return in.x;
    };
}

// x is dst and other is src; the count comes from x alone.
Operation binary (void (*function) (float*, const float*, int))
{
    return [function] (Input in)
    {
        function (in.x.data(), in.other.data(), countOf (in.x));
        return in.x;
    };
}

/** x += other * other, or another operation of (dst, a, b) with a = b = other. */
Operation withSquareOf (void (*function) (float*, const float*, const float*, int))
{
    return [function] (Input in)
    {
        // Passing other as both a and b makes the product other squared: for x = 1 and other = 4
        // the result is 1 + 16 = 17.
        function (in.x.data(), in.other.data(), in.other.data(), countOf (in.x));
        return in.x;
    };
}

Operation withConstant (void (*function) (float*, float, int), float c)
{
    // Captures the constant by value, so the function receives the row's constant, for example
    // nanC.
    return [=] (Input in)
    {
        function (in.x.data(), c, countOf (in.x));
        return in.x;
    };
}

// For log floor, level and value are both 1e-10; for the thresholds, level is the boundary and
// value is what replaces the values beyond it, for example 20 and 0.
Operation withLevelAndValue (void (*function) (float*, float, float, int), float level, float value)
{
    return [=] (Input in)
    {
        function (in.x.data(), level, value, countOf (in.x));
        return in.x;
    };
}

// Reductions read x only and write a single value through a pointer.
Operation reduction (void (*function) (const float*, float*, int))
{
    return [function] (Input in)
    {
        // Preset to 99, so a function that never writes out leaves a value that no row expects.
        float out = 99.0f;
        function (in.x.data(), &out, countOf (in.x));
        return std::vector<float> { out };
    };
}

Operation dotProductWithOther()
{
    return [] (Input in)
    {
        float out = 99.0f;
        // x and other are the two vectors; an empty pair must yield 0, not the preset 99.
        trvfDotProductGeneric (in.x.data(), in.other.data(), &out, countOf (in.x));
        return std::vector<float> { out };
    };
}

/** The extreme value and its index (as a float). */
Operation extremum (void (*function) (const float*, float*, int*, int))
{
    return [function] (Input in)
    {
        float value = 99.0f;
        // 99 and -1 are answers no row expects, so an extremum that writes neither fails both
        // comparisons; the index returned as a float stays exact for these small lengths.
        int index = -1;
        function (in.x.data(), &value, &index, countOf (in.x));
        return std::vector<float> { value, static_cast<float> (index) };
    };
}

/** A packed-spectrum operation of n = x.size() / 2 bins into a fresh array of n values. */
Operation packedToBins (void (*function) (float*, float*, int))
{
    return [function] (Input in)
    {
        // One output per bin: 4 packed floats give 2 bins.
        std::vector<float> out (in.x.size() / 2, 99.0f);
        function (out.data(), in.x.data(), countOf (out));
        return out;
    };
}

/** The same written over its own input. */
Operation packedToBinsInPlace (void (*function) (float*, float*, int))
{
    return [function] (Input in)
    {
        // Source and destination are the same pointer, and only the first n values are kept
        // afterwards; the in-place row shows that bin 1's magnitude must land in element 1 after
        // the Nyquist value there has been read.
        function (in.x.data(), in.x.data(), countOf (in.x) / 2);
        in.x.resize (in.x.size() / 2);
        return in.x;
    };
}

/** Binary operations on packed spectra take n = x.size() / 2 bins. */
Operation packedBinary (void (*function) (float*, const float*, int))
{
    return [function] (Input in)
    {
        // The count is bins, not floats: 4 floats are 2 bins, with bin 0 and the Nyquist value
        // sharing the first pair.
        function (in.x.data(), in.other.data(), countOf (in.x) / 2);
        return in.x;
    };
}

Operation packedWithSquareOf (void (*function) (float*, const float*, const float*, int))
{
    return [function] (Input in)
    {
        function (in.x.data(), in.other.data(), in.other.data(), countOf (in.x) / 2);
        return in.x;
    };
}

Operation wrapPhase()
{
    return [] (Input in)
    {
        // Writes to a separate array of the input's length.
        std::vector<float> out (in.x.size(), 99.0f);
        trvfWrapPhaseGeneric (out.data(), in.x.data(), countOf (in.x));
        return out;
    };
}

/** x holds the N/2 + 1 real parts, other the N/2 - 1 imaginary parts. */
Operation splitToPacked()
{
    return [] (Input in)
    {
        // 5 real parts give N = 2 * (5 - 1) = 8 packed values, so other must hold N/2 - 1 = 3
        // imaginary parts.
        const int n = 2 * (countOf (in.x) - 1);
        std::vector<float> packed (static_cast<std::size_t> (n), 99.0f);
        trvfSplitToPackedGeneric (packed.data(), in.x.data(), in.other.data(), n);
        return packed;
    };
}

/** The real parts, then the imaginary parts. */
Operation packedToSplit()
{
    return [] (Input in)
    {
        const int n = countOf (in.x);
        // For N = 8 this makes 5 real and 3 imaginary slots, joined below into one vector of 8 for
        // comparison.
        std::vector<float> re (static_cast<std::size_t> (n / 2 + 1), 99.0f);
        std::vector<float> im (static_cast<std::size_t> (n / 2 - 1), 99.0f);
        trvfPackedToSplitGeneric (re.data(), im.data(), in.x.data(), n);
        re.insert (re.end(), im.begin(), im.end());
        return re;
    };
}

// One table row: a label, the wrapped operation, its input, the expected output and a reason for
// failure messages.
struct OperationCase
{
    const char* operation;
    Operation run;
    Input input;
    std::vector<float> expected;
    const char* why;
    float tolerance = 0.0f; // 0: bit for bit
    bool processorsNanRule = false; ///< NaN meets NaN in an instruction: QEMU 7.2 keeps another NaN than processors do
};

// Lets GoogleTest name a failing row by its label and reason instead of dumping its bytes.
void PrintTo (const OperationCase& c, std::ostream* stream)
{
    *stream << c.operation << ": " << c.why;
}

class GenericOperationTable : public testing::TestWithParam<OperationCase>
{
};

// ln(1e-10) computed in float; the zero, negative and tiny inputs of the log-floor rows must all
// produce it.
const float logOfFloor = std::log (1e-10f);

// NaNs told apart by their payloads; a signalling one comes out quieted.
const float nanX = floatOfBits (0x7FC000D0u);
const float signallingX = floatOfBits (0x7F8000D0u);
const float nanS = floatOfBits (0xFFC000A0u);
const float signallingS = floatOfBits (0xFF8000A0u);
// The constant handed to the add-constant and multiply-by-constant rows, which expect it in every
// output, whatever NaN x held.
const float nanC = floatOfBits (0x7FC000C0u);

// Every row is independent: its own input, its own expected output.
const OperationCase operationCases[] = {
    // Extremes
    { "max index", extremum (trvfMaxIndexGeneric), { { 3.0f, 7.0f, 7.0f, 1.0f } }, { 7.0f, 1.0f }, "the first of equal maxima" },
    { "max index", extremum (trvfMaxIndexGeneric), { { -2e37f, -3e37f } }, { floatOfBits (0xFCF0BDC2u), 0.0f },
      "nothing beats the start value -1e37: it is reported with index 0" },
    { "min index", extremum (trvfMinIndexGeneric), { { 4.0f, -1.0f, -1.0f } }, { -1.0f, 1.0f }, "the first of equal minima" },

    // Statistics
    { "rms", reduction (trvfRmsGeneric), { { 3.0f, 4.0f } }, { std::sqrt (12.5f) }, "root of the mean square" },
    { "mean", reduction (trvfMeanGeneric), { { 3.0f, 4.0f } }, { 3.5f }, "arithmetic mean" },
    { "standard deviation", reduction (trvfStdDevGeneric), { { 3.0f, 4.0f } }, { std::sqrt (0.5f) },
      "sample deviation: divisor n - 1" },
    { "dot product", dotProductWithOther(), { { 3.0f, 4.0f }, { 3.0f, 4.0f } }, { 25.0f }, "sum of products" },
    { "dot product", dotProductWithOther(), { {}, {} }, { 0.0f }, "of nothing is 0" },

    // Logarithm with a floor of 1e-10, values below it replaced by 1e-10
    { "log floor", withLevelAndValue (trvfLogFloorGeneric, 1e-10f, 1e-10f), { { 0.0f } }, { logOfFloor }, "0 lies below the floor" },
    { "log floor", withLevelAndValue (trvfLogFloorGeneric, 1e-10f, 1e-10f), { { 1.0f } }, { 0.0f }, "ln 1 = 0" },
    { "log floor", withLevelAndValue (trvfLogFloorGeneric, 1e-10f, 1e-10f), { { -5.0f } }, { logOfFloor },
      "a negative value takes the replacement, never NaN" },
    { "log floor", withLevelAndValue (trvfLogFloorGeneric, 1e-10f, 1e-10f), { { 1e-12f } }, { logOfFloor },
      "a positive value below the floor" },

    // Element-wise
    { "abs", unary (trvfAbsGeneric), { { -0.0f } }, { 0.0f }, "-0 becomes +0: the sign bit is cleared" },
    { "abs", unary (trvfAbsGeneric), { { -INFINITY } }, { INFINITY }, "-infinity" },
    { "abs", unary (trvfAbsGeneric), { { -3.5f } }, { 3.5f }, "a negative value" },
    { "zero", unary (trvfZeroGeneric), { { -1.0f, -0.0f } }, { 0.0f, 0.0f }, "+0 everywhere, -0 included" },
    { "add", binary (trvfAddGeneric), { { 1.0f, 2.0f, 3.0f }, { 4.0f, 5.0f, 6.0f } }, { 5.0f, 7.0f, 9.0f }, "dst += src" },
    { "subtract", binary (trvfSubGeneric), { { 5.0f, 7.0f, 9.0f }, { 4.0f, 5.0f, 6.0f } }, { 1.0f, 2.0f, 3.0f }, "dst -= src" },
    { "multiply", binary (trvfMulGeneric), { { 1.0f, 2.0f, 3.0f }, { 4.0f, 5.0f, 6.0f } }, { 4.0f, 10.0f, 18.0f }, "dst *= src" },
    { "divide", binary (trvfDivGeneric), { { 4.0f, 10.0f, 18.0f }, { 4.0f, 5.0f, 6.0f } }, { 1.0f, 2.0f, 3.0f }, "dst /= src" },
    { "add product", withSquareOf (trvfAddProductGeneric), { { 1.0f, 2.0f, 3.0f }, { 4.0f, 5.0f, 6.0f } },
      { 17.0f, 27.0f, 39.0f }, "dst += a * b" },

    // NaN meets NaN: the NaN of the operand the levels take as the first source
    // (src + dst, src * dst, dst - src, c + x, c * x, a * b + dst), quieted
    { "add", binary (trvfAddGeneric), { { nanX, signallingX, 1.0f }, { signallingS, nanS, nanS } }, { nanS, nanS, nanS }, "src's NaN" },
    { "multiply", binary (trvfMulGeneric), { { nanX, signallingX, 1.0f }, { signallingS, nanS, nanS } }, { nanS, nanS, nanS }, "src's NaN" },
    { "subtract", binary (trvfSubGeneric), { { nanX, signallingX, 1.0f }, { signallingS, nanS, nanS } }, { nanX, nanX, nanS }, "dst's NaN",
      0.0f, true },
    { "add constant", withConstant (trvfAddConstGeneric, nanC), { { nanX, signallingX } }, { nanC, nanC }, "the constant's NaN" },
    { "multiply by constant", withConstant (trvfMulConstGeneric, nanC), { { nanX, signallingX } }, { nanC, nanC }, "the constant's NaN" },
    { "add product", withSquareOf (trvfAddProductGeneric), { { nanX, signallingX, nanX }, { signallingS, nanS, 2.0f } }, { nanS, nanS, nanX },
      "the product's NaN, else dst's" },
    { "max every", binary (trvfMaxEveryGeneric), { { 17.0f, 27.0f, 39.0f }, { 4.0f, 5.0f, 6.0f } }, { 17.0f, 27.0f, 39.0f },
      "dst keeps its larger values" },
    { "threshold below 20 to 0", withLevelAndValue (trvfThresholdBelowGeneric, 20.0f, 0.0f), { { 17.0f, 27.0f, 39.0f } },
      { 0.0f, 27.0f, 39.0f }, "only values below the level change" },
    { "threshold above 20 to 1", withLevelAndValue (trvfThresholdAboveGeneric, 20.0f, 1.0f), { { 0.0f, 27.0f, 39.0f } },
      { 0.0f, 1.0f, 1.0f }, "only values above the level change" },

    // Phases
    { "wrap phase", wrapPhase(), { { -pi } }, { pi }, "-pi becomes +pi" },
    { "wrap phase", wrapPhase(), { { 3.0f * pi / 2.0f } }, { -pi / 2.0f }, "3 pi / 2 comes round to -pi / 2", 1e-6f },
    { "wrap phase", wrapPhase(), { { 0.0f } }, { 0.0f }, "0 stays" },
    { "wrap phase", wrapPhase(), { { pi } }, { pi }, "+pi stays" },

    // Packed spectra: bin 0, the Nyquist value, then (re, im) of bins 1 ... N/2 - 1
    { "magnitude packed", packedToBins (trvfMagnitudePackedGeneric), { { 3.0f, 5.0f, -4.0f, 0.0f } }, { 3.0f, 4.0f },
      "the Nyquist value is dropped" },
    { "magnitude packed in place", packedToBinsInPlace (trvfMagnitudePackedGeneric), { { -3.0f, 5.0f, 6.0f, 8.0f } },
      { 3.0f, 10.0f }, "element 1 holds bin 1's magnitude, not the Nyquist value" },
    { "phase packed", packedToBins (trvfPhasePackedGeneric), { { 2.0f, 1.0f, 0.0f, 1.0f } }, { pi, std::atan2 (1.0f, 0.0f) },
      "the phase of bin 0 is always pi" },
    { "conjugate packed", unary (trvfConjugatePackedGeneric), { { 1, 2, 3, 4, 5, 6, 7, 8 } }, { 1, 2, 3, -4, 5, -6, 7, -8 },
      "only the imaginary parts are negated, bin 0 and the Nyquist value stay" },
    { "split to packed", splitToPacked(), { { 1, 2, 3, 4, 5 }, { 20, 30, 40 } }, { 1, 5, 2, 20, 3, 30, 4, 40 },
      "N = 8: the Nyquist real part goes to element 1" },
    { "packed to split", packedToSplit(), { { 1, 5, 2, 20, 3, 30, 4, 40 } }, { 1, 2, 3, 4, 5, 20, 30, 40 },
      "N = 8: real parts of bins 0 ... 4, then imaginary parts of bins 1 ... 3" },
    { "multiply packed", packedBinary (trvfMulPackedGeneric), { { 2, 3, 1, 2 }, { 5, 7, 3, -1 } }, { 10, 21, 5, 5 },
      "bin 0 and Nyquist real products; (1 + 2i)(3 - i) = 5 + 5i" },
    { "multiply-add packed", packedWithSquareOf (trvfMulAddPackedGeneric), { { 1, 1, 1, 1 }, { 5, 7, 3, -1 } }, { 26, 50, 9, -5 },
      "acc += a * b with a = b: 1 + 25, 1 + 49, 1 + (3 - i)^2 = 1 + 8 - 6i" },
};

// Runs LeavesTheExpectedValues once for each row of operationCases.
INSTANTIATE_TEST_SUITE_P (GenericOperations, GenericOperationTable, testing::ValuesIn (operationCases));
} // namespace

TEST_P (GenericOperationTable, LeavesTheExpectedValues)
{
    const auto& c = GetParam();
    // Rows marked processorsNanRule are skipped under the emulator, because the NaN that survives
    // there differs from what the processor keeps.
    if (c.processorsNanRule && kit::underEmulator())
        GTEST_SKIP() << "the emulator keeps the NaN of the larger significand";
    // run takes the Input by value, so c.input is unchanged.
    const auto actual = c.run (c.input);

    // ASSERT stops the test before the loop could index past a shorter expected vector.
    ASSERT_EQ (actual.size(), c.expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        // EXPECT_NEAR treats -0 and +0 as equal; rows without a tolerance compare bits, so the
        // sign of zero and the NaN payload count.
        if (c.tolerance > 0.0f)
            EXPECT_NEAR (actual[i], c.expected[i], c.tolerance) << "element " << i;
        else
            EXPECT_EQ (bitsOf (actual[i]), bitsOf (c.expected[i])) << "element " << i << ": " << actual[i] << ", expected "
                                                                    << c.expected[i];
    }
}

TEST (GenericOperations, MaxIndexMatchesAPlainScanOnRandomValues)
{
    // Against a plain scan that keeps the first strictly larger value, on lengths
    // around the lane width, with ties, signed zeros, NaNs and infinities.
    const auto plainScan = [] (const std::vector<float>& v, float& best, int& bestIndex)
    {
        // Same start as the routine under test, -1e37 at index 0: an empty array, or one holding
        // only NaN, -infinity or -2e37, reports -1e37 and 0, and NaN never wins because every
        // comparison with it is false.
        best = -1e37f;
        bestIndex = 0;
        for (int k = 0; k < static_cast<int> (v.size()); ++k)
            if (v[k] > best)
            {
                best = v[k];
                bestIndex = k;
            }
    };
    // The first six entries are finite; the last four add NaN, both infinities and a value below
    // the start.
    const float pool[] = { 1.0f, 2.0f, 2.0f, 0.0f, -0.0f, -5.0f, NAN, INFINITY, -INFINITY, -2e37f };
    // Fixed seed, so every run draws the same arrays.
    std::uint32_t random = 12345;
    for (int trial = 0; trial < 2000; ++trial)
    {
        // Lengths 0 to 20 recur across the 2000 trials.
        std::vector<float> v (static_cast<std::size_t> (trial % 21));
        for (auto& x : v)
        {
            // A linear congruential step; its upper 16 bits pick the pool entry.
            random = random * 1664525u + 1013904223u;
            // Every third trial draws from all ten entries and the others from the six finite
            // ones, so ties and signed zeros also come up in arrays without NaN.
            x = pool[(random >> 16) % (trial % 3 == 0 ? 10u : 6u)];
        }
        float expectedMax = 0.0f;
        int expectedIndex = 0;
        plainScan (v, expectedMax, expectedIndex);
        float max = 0.0f;
        int index = -1;
        trvfMaxIndexGeneric (v.data(), &max, &index, static_cast<int> (v.size()));
        // Compared as bits: neither zero is larger than the other, so the scan keeps whichever
        // came first, and returning the other zero counts as a difference.
        ASSERT_EQ (bitsOf (max), bitsOf (expectedMax)) << "trial " << trial;
        ASSERT_EQ (index, expectedIndex) << "trial " << trial;
    }
}
