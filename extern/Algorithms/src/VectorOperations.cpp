/*
 * Implements the view operations. Most pass a view's pointer and int count to an operation-table
 * function, while sum, fill, copy, shiftAndAppend, linspace and sumOfMagnitudes are plain loops or
 * memory moves that do not go through the table. Two-view operations take their count from dst, or
 * from a for dotProduct, so the other view must be at least as long.
 */
#include "Algorithms/VectorOperations.h"

#include "Algorithms/Check.h"
#include "primitives/ComplexMagnitude.h"
#include "vectorops/OperationTable.h"

#include <cmath>
#include <cstring>

namespace tarvo
{
namespace
{
int count (std::size_t size)
{
    return static_cast<int> (size);
}
} // namespace

void add (VectorView<float> dst, VectorView<float const> src)
{
    trvfAdd (dst.data, src.data, count (dst.size()));
}

void add (VectorView<float> x, float scalar)
{
    trvfAddConst (x.data, scalar, count (x.size()));
}

void subtract (VectorView<float> dst, VectorView<float const> src)
{
    trvfSub (dst.data, src.data, count (dst.size()));
}

void multiply (VectorView<float> dst, VectorView<float const> src)
{
    trvfMul (dst.data, src.data, count (dst.size()));
}

void multiply (VectorView<float> x, float scalar)
{
    trvfMulConst (x.data, scalar, count (x.size()));
}

void exp (VectorView<float> x)
{
    trvfExp (x.data, count (x.size()));
}

void logWithFloor (VectorView<float> x, float floor, float replacement)
{
    trvfLogFloor (x.data, floor, replacement, count (x.size()));
}

void thresholdBelow (VectorView<float> x, float level, float value)
{
    trvfThresholdBelow (x.data, level, value, count (x.size()));
}

float dotProduct (VectorView<float const> a, VectorView<float const> b)
{
    float result = 0.0f;
    trvfDotProduct (a.data, b.data, &result, count (a.size()));
    return result;
}

float rms (VectorView<float const> x)
{
    float result = 0.0f;
    trvfRms (x.data, &result, count (x.size()));
    return result;
}

float mean (VectorView<float const> x)
{
    float result = 0.0f;
    trvfMean (x.data, &result, count (x.size()));
    return result;
}

std::int64_t argMax (VectorView<float> x)
{
    // The index from maxWithIndex is returned widened to 64 bits, and the maximum itself is
    // dropped.
    int index = 0;
    maxWithIndex (x, index);
    return index;
}

float maxWithIndex (VectorView<float const> x, int& index)
{
    float max = 0.0f;
    trvfMaxIndex (x.data, &max, &index, count (x.size()));
    return max;
}

void normalise (VectorView<float> x)
{
    // Example: [1, -3] has a magnitude sum of 4, so it becomes [0.25, -0.75]; the reciprocal is
    // formed once and multiplied in.
    const float total = sumOfMagnitudes (x);
    trvfMulConst (x.data, 1.0f / total, count (x.size()));
}

float sum (VectorView<float const> x)
{
    // Accumulates in float in index order, unlike sumOfMagnitudes, which sums in double.
    float total = 0.0f;
    const int n = count (x.size());
    for (int i = 0; i < n; ++i)
        total += x.data[i];
    return total;
}

void clear (VectorView<float> x)
{
    fill (x, 0.0f);
}

void fill (VectorView<float> x, float value)
{
    if (x.size() == 0)
        return;

    std::uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof (bits));
    // Only +0.0 has all bits zero, so it alone takes the memset path; -0.0 goes through the loop
    // and keeps its sign.
    if (bits == 0)
    {
        std::memset (x.data, 0, x.size() * sizeof (float));
        return;
    }
    for (auto& element : x)
        element = value;
}

void copy (VectorView<float> dst, VectorView<float const> src)
{
    // memmove allows overlap, and dst must hold src.size() values; the zero-size skip keeps null
    // views away from memmove.
    if (src.size() != 0)
        std::memmove (dst.data, src.data, src.size() * sizeof (float));
}

void shiftAndAppend (VectorView<float> dst, VectorView<float const> src)
{
    TRV_PROCESS_CHECK (src.size() <= dst.size());

    // With dst [a b c d e] and src [x y], kept is 3 and dst becomes [c d e x y].
    const std::size_t kept = dst.size() - src.size();
    if (kept != 0)
        std::memmove (dst.data, dst.data + src.size(), kept * sizeof (float));
    copy (VectorView<float> (dst.data + kept, src.size()), src);
}

void linspace (VectorView<float> x, float start, float end, bool includeEnd)
{
    const int n = count (x.size());
    if (n <= 0)
        return;

    // Each value is i x step + start rather than a running sum. 5 values from 0 to 1 step by 0.25
    // with includeEnd and end at 1; without it they step by 0.2 and stop at 0.8.
    const float divisions = static_cast<float> (includeEnd ? n - 1 : n);
    const float step = (end - start) / divisions;
    for (int i = 0; i < n; ++i)
        x.data[i] = static_cast<float> (i) * step + start;
}

void magnitude (ComplexVectorView<float const, ComplexInterleavedLayout> src, VectorView<float> dst)
{
    // src.start counts complex values, so the first one begins 2 x start floats into the
    // interleaved data.
    primComplexMagnitudeDispatched (src.data + 2 * src.start, dst.data, count (src.size));
}

float sumOfMagnitudes (VectorView<float const> x)
{
    double total = 0.0;
    for (const float value : x)
        total += std::fabs (static_cast<double> (value));
    return static_cast<float> (total);
}
} // namespace tarvo
