/*
 * Checks the free vector functions on small hand-worked inputs, including their results on empty,
 * single-element and all-zero vectors, and checks that a float Vector binds the operation table
 * when it is created before any initialisation. view wraps a std::vector without copying, so
 * operations write back into it. expectValues compares the sizes first, then each element with
 * float tolerance.
 */
#include "Algorithms/ComplexVector.h"
#include "Algorithms/Vector.h"
#include "Algorithms/VectorOperations.h"

#include "vectorops/OperationTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

using namespace tarvo;

namespace
{
VectorView<float> view (std::vector<float>& values)
{
    return { values.data(), values.size() };
}

void expectValues (const std::vector<float>& actual, const std::vector<float>& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_FLOAT_EQ (actual[i], expected[i]) << "element " << i;
}
} // namespace

TEST (VectorOperations, Linspace)
{
    // With the end point the step is (1 - 0) / (5 - 1) = 0.25; without it the step is (1 - 0) / 5
    // = 0.2.
    std::vector<float> withEnd (5);
    linspace (view (withEnd), 0.0f, 1.0f, true);
    expectValues (withEnd, { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f });

    std::vector<float> withoutEnd (5);
    linspace (view (withoutEnd), 0.0f, 1.0f, false);
    expectValues (withoutEnd, { 0.0f, 0.2f, 0.4f, 0.6f, 0.8f });

    // A single point with its end point gives a step of 0 / 0, so the value becomes NaN.
    std::vector<float> single { 7.0f };
    linspace (view (single), 0.0f, 1.0f, true);
    EXPECT_TRUE (std::isnan (single[0])) << "one point with its end point divides by zero";

    linspace (VectorView<float>(), 0.0f, 1.0f, true); // nothing to write
}

TEST (VectorOperations, ArgMaxIsTheFirstOccurrence)
{
    std::vector<float> values { 1.0f, 5.0f, 5.0f, 2.0f };
    EXPECT_EQ (argMax (view (values)), 1);
}

TEST (VectorOperations, NormaliseMakesAbsoluteValuesSumToOne)
{
    // Each value is divided by the sum of magnitudes 1 + 3 = 4; an all-zero vector divides 0 by 0
    // and gives NaN.
    std::vector<float> values { 1.0f, -3.0f };
    normalise (view (values));
    expectValues (values, { 0.25f, -0.75f });

    std::vector<float> zeros { 0.0f, 0.0f };
    normalise (view (zeros));
    EXPECT_TRUE (std::isnan (zeros[0]));
}

TEST (VectorOperations, FillKeepsTheSignOfNegativeZero)
{
    std::vector<float> values { 1.0f, 2.0f };
    fill (view (values), -0.0f);
    EXPECT_TRUE (std::signbit (values[0]));
    EXPECT_TRUE (std::signbit (values[1]));

    // clear writes positive zero, unlike fill with -0.0f.
    clear (view (values));
    EXPECT_FALSE (std::signbit (values[0]));
}

TEST (VectorOperations, ShiftAndAppend)
{
    std::vector<float> window { 1, 2, 3, 4, 5 };
    std::vector<float> hop { 8, 9 };
    // The window shifts left by the hop's length and the hop fills the end. A hop as long as the
    // window replaces it entirely; a longer hop throws before the window is touched.
    shiftAndAppend (view (window), view (hop));
    expectValues (window, { 3, 4, 5, 8, 9 });

    std::vector<float> whole { 6, 7, 8, 9, 10 };
    shiftAndAppend (view (window), view (whole));
    expectValues (window, whole);

    std::vector<float> tooLong (6, 1.0f);
    EXPECT_THROW (shiftAndAppend (view (window), view (tooLong)), std::runtime_error);
    expectValues (window, whole);
}

TEST (VectorOperations, CopyAllowsOverlap)
{
    std::vector<float> values { 1, 2, 3, 4, 5 };
    // The destination starts one element after the source, so a plain forward copy would spread 1
    // over every value; the expected 1, 1, 2, 3, 4 requires overlap-safe copying.
    copy (VectorView<float> (values.data() + 1, 4), VectorView<float const> (values.data(), 4));
    expectValues (values, { 1, 1, 2, 3, 4 });
}

TEST (VectorOperations, Reductions)
{
    std::vector<float> values { 3.0f, 4.0f };
    // rms is sqrt((9 + 16) / 2).
    EXPECT_FLOAT_EQ (rms (view (values)), std::sqrt (12.5f));
    EXPECT_EQ (dotProduct (view (values), view (values)), 25.0f);
    EXPECT_EQ (sum (view (values)), 7.0f);
    EXPECT_EQ (sum (VectorView<float const>()), 0.0f);
    EXPECT_EQ (mean (view (values)), 3.5f);
    EXPECT_EQ (sumOfMagnitudes (VectorView<float const>()), 0.0f);
    std::vector<float> mixedSigns { -3.0f, 4.0f, -4.0f };
    EXPECT_EQ (sumOfMagnitudes (view (mixedSigns)), 11.0f);
    int index = -1;
    // maxWithIndex compares signed values, so 4 wins over -4 and the index is the position of 4.
    EXPECT_EQ (maxWithIndex (view (mixedSigns), index), 4.0f);
    EXPECT_EQ (index, 1);

    std::vector<float> other { 2.0f, 0.5f };
    multiply (view (values), view (other));
    add (view (values), view (other));
    multiply (view (values), 2.0f);
    // {3, 4} times {2, 0.5} is {6, 2}; adding {2, 0.5} gives {8, 2.5}; times 2 gives {16, 5}.
    expectValues (values, { 16.0f, 5.0f });
    exp (view (other));
    // At a processor level exp is the primitive's, within a few units in the last place.
    EXPECT_FLOAT_EQ (other[0], std::exp (2.0f));
}

TEST (VectorOperations, ElementWiseOperationsWithAConstant)
{
    struct Case
    {
        const char* operation;
        void (*apply) (VectorView<float>);
        std::vector<float> input, expected;
    };
    // 0.5 lies below the floor of 1, so it yields ln e = 1, while 1 itself yields ln 1 = 0.
    // thresholdBelow keeps 0 because only values strictly below the threshold are replaced.
    const Case cases[] = {
        { "add 1.5", [] (VectorView<float> x) { add (x, 1.5f); }, { -1.0f, 0.5f }, { 0.5f, 2.0f } },
        { "subtract", [] (VectorView<float> x) { const float b[] { 0.5f, 4.0f }; subtract (x, VectorView<float const> (b, 2)); },
          { 1.0f, 1.0f }, { 0.5f, -3.0f } },
        { "log with floor 1, replacement e", [] (VectorView<float> x) { logWithFloor (x, 1.0f, std::exp (1.0f)); },
          { 0.5f, 1.0f }, { 1.0f, 0.0f } },
        { "threshold below 0 to -1", [] (VectorView<float> x) { thresholdBelow (x, 0.0f, -1.0f); },
          { -0.5f, 0.0f, 2.0f }, { -1.0f, 0.0f, 2.0f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.operation);
        auto values = c.input;
        c.apply (view (values));
        expectValues (values, c.expected);
    }
}

TEST (VectorOperations, MagnitudeStartsAtTheViewsFirstValue)
{
    std::vector<float> storage { 100, 100, 3, 4, 0, -2 };
    // Of the pairs (100, 100), (3, 4) and (0, -2), the expected 5 and 2 are the magnitudes of the
    // last two, so the view must begin at the second pair.
    ComplexVectorView<float const> spectrum (storage.data(), 3, 1, 2);
    std::vector<float> out (2);
    magnitude (spectrum, view (out));
    EXPECT_FLOAT_EQ (out[0], 5.0f);
    EXPECT_FLOAT_EQ (out[1], 2.0f);
}

TEST (VectorOperations, AFloatBufferAskedForBeforeAnyInitBindsTheTable)
{
    // As during static initialisation: nothing bound yet.
    trvfInitialised = false;
    // Both globals are process-wide, so after this test the table stays bound for every test that
    // follows.
    trvfAllocate = nullptr;

    // Allocating the buffer must bind the table first, which sets the flag and fills the allocate
    // pointer.
    Vector<float> buffer (4);
    EXPECT_NE (buffer.data, nullptr);
    EXPECT_TRUE (trvfInitialised);
    EXPECT_NE (trvfAllocate, nullptr);
}
