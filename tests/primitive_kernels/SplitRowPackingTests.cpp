// Packing rows of two float arrays into a block buffer and back, against the
// layout: per row, per group of 8 floats, a[0..3], b[0..3], a[4..7], b[4..7].
// Exactly `width` floats of each row move; a row's last group may be partial,
// and the buffer slots and row floats beyond the width stay as they were.

#include "primitives/SplitFft.h"
#include "primitives/kit/Arrays.h"
#include "primitives/kit/Variants.h"
#include "support/GuardedBuffer.h"
#include "support/TestSignals.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

using testsupport::GuardedBuffer;

namespace
{
using PackFn = void (*) (const float*, const float*, float*, std::int64_t, int, int);
using UnpackFn = void (*) (float*, float*, const float*, std::int64_t, int, int);

struct RowPacking
{
    PackFn pack;
    UnpackFn unpack;
};

const RowPacking sse42Packing { primPackSplitRowsSse42, primUnpackSplitRowsSse42 };

class SplitRowPacking : public kit::VariantTest<const RowPacking*>
{
};

int groupsOf (int width)
{
    return width < 1 ? 0 : (width + 7) / 8;
}

/** Floats a case's arrays hold: the rows up to the last one's width. */
std::size_t arrayFloats (int rows, int width, std::int64_t stride)
{
    return rows < 1 || width < 1 ? 16 : static_cast<std::size_t> ((rows - 1) * stride + width);
}

/** Float i (< width) of row r: where a's and b's copies lie in the buffer. */
std::size_t slotOfA (int r, int width, int i)
{
    const int j = i % 8;
    return static_cast<std::size_t> (16 * (r * groupsOf (width) + i / 8) + j + (j >= 4 ? 4 : 0));
}

std::size_t slotOfB (int r, int width, int i)
{
    return slotOfA (r, width, i) + 4;
}

/** The buffer a pack leaves: `buffer` with the rows' floats in their slots. */
std::vector<float> packed (const std::vector<float>& a, const std::vector<float>& b, std::vector<float> buffer,
                           std::int64_t stride, int rows, int width)
{
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < width; ++i)
        {
            buffer[slotOfA (r, width, i)] = a[static_cast<std::size_t> (r * stride + i)];
            buffer[slotOfB (r, width, i)] = b[static_cast<std::size_t> (r * stride + i)];
        }
    return buffer;
}

/** The array an unpack leaves: `array` with the rows' floats from their slots. */
std::vector<float> unpacked (std::vector<float> array, const std::vector<float>& buffer, bool ofB, std::int64_t stride,
                             int rows, int width)
{
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < width; ++i)
            array[static_cast<std::size_t> (r * stride + i)] = buffer[ofB ? slotOfB (r, width, i) : slotOfA (r, width, i)];
    return array;
}

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

TEST_P (SplitRowPacking, MovesExactlyTheWidthOfEachRow)
{
    struct Case
    {
        int rows, width;
        std::int64_t stride;
        int shiftA, shiftB; ///< floats past a 32-byte boundary
        const char* why;
    };
    const Case cases[] = {
        { 1, 8, 8, 0, 0, "one group" },
        { 2, 16, 32, 0, 0, "the second row from float 32 on follows the first" },
        { 2, 16, 32, 1, 0, "a unaligned: the same buffer" },
        { 3, 8, 12, 0, 3, "b unaligned, rows 12 floats apart" },
        { 2, 8, 10, 0, 0, "aligned first rows, a stride that leaves the second row unaligned" },
        { 2, 12, 16, 0, 0, "width 12, stride 16: floats 12 .. 15 of each row are the caller's" },
        { 2, 12, 16, 1, 1, "the same through unaligned moves" },
        { 3, 5, 5, 0, 2, "a group of 5: one chunk and one float of the next, rows back to back" },
        { 2, 1, 3, 3, 0, "one float a row" },
        { 2, 23, 24, 0, 0, "two whole groups and 7 floats" },
        { 0, 8, 8, 0, 0, "no rows: nothing moves" },
        { 2, 0, 8, 0, 0, "width 0: nothing moves" },
        { -1, -8, 8, 0, 0, "negative counts: nothing moves" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.why);
        const std::size_t floats = arrayFloats (c.rows, c.width, c.stride);
        const std::size_t bufferFloats = static_cast<std::size_t> (16 * (c.rows < 1 ? 1 : c.rows) * (groupsOf (c.width) + 1));
        const auto a = testsupport::noise (floats, 1u), b = testsupport::noise (floats, 2u);

        GuardedBuffer arrayA (floats, c.shiftA), arrayB (floats, c.shiftB), buffer (bufferFloats);
        std::copy (a.begin(), a.end(), arrayA.data);
        std::copy (b.begin(), b.end(), arrayB.data);
        const auto bufferBefore = buffer.values();
        entry()->pack (arrayA.data, arrayB.data, buffer.data, c.stride, c.rows, c.width);
        const auto expectedBuffer = packed (a, b, bufferBefore, c.stride, c.rows, c.width);
        EXPECT_TRUE (sameBits (buffer.values(), expectedBuffer)) << "pack";
        EXPECT_TRUE (buffer.guardsIntact());

        // Into rows that hold the caller's other values: only the widths change.
        const auto callerA = testsupport::noise (floats, 3u), callerB = testsupport::noise (floats, 4u);
        GuardedBuffer outA (floats, c.shiftA), outB (floats, c.shiftB);
        std::copy (callerA.begin(), callerA.end(), outA.data);
        std::copy (callerB.begin(), callerB.end(), outB.data);
        entry()->unpack (outA.data, outB.data, buffer.data, c.stride, c.rows, c.width);
        EXPECT_TRUE (sameBits (outA.values(), unpacked (callerA, expectedBuffer, false, c.stride, c.rows, c.width))) << "a";
        EXPECT_TRUE (sameBits (outB.values(), unpacked (callerB, expectedBuffer, true, c.stride, c.rows, c.width))) << "b";
        EXPECT_TRUE (outA.guardsIntact() && outB.guardsIntact());
    }
}

TEST_P (SplitRowPacking, ReadsAndWritesNothingPastTheLastRow)
{
    // Three rows of width n, back to back and a stride of whole vectors apart
    // (aligned moves when the arrays are), each array and the buffer ending
    // against an inaccessible page.
    constexpr int rows = 3;
    kit::sweepPageEnds (kit::lengths (1, 24), [&] (std::int64_t n, kit::CaseArrays& arrays) {
        const int width = static_cast<int> (n);
        for (const std::int64_t stride : { n, (n + 3) / 4 * 4 })
        {
            SCOPED_TRACE (testing::Message() << "width " << width << ", stride " << stride);
            const std::size_t floats = arrayFloats (rows, width, stride);
            const std::size_t bufferFloats = static_cast<std::size_t> (16 * rows * groupsOf (width));
            const auto a = testsupport::noise (floats, 5u), b = testsupport::noise (floats, 6u);

            float* inA = arrays.floats (0, floats);
            float* inB = arrays.floats (1, floats);
            float* buffer = arrays.floats (2, bufferFloats);
            for (std::size_t i = 0; i < floats; ++i)
            {
                kit::set (inA, static_cast<std::ptrdiff_t> (i), a[i]);
                kit::set (inB, static_cast<std::ptrdiff_t> (i), b[i]);
            }
            const std::vector<float> bufferBefore (buffer, buffer + bufferFloats);
            entry()->pack (inA, inB, buffer, stride, rows, width);
            const std::vector<float> after (buffer, buffer + bufferFloats);
            const auto expectedBuffer = packed (a, b, bufferBefore, stride, rows, width);
            EXPECT_TRUE (sameBits (after, expectedBuffer)) << "pack";

            float* outA = arrays.floats (0, floats);
            float* outB = arrays.floats (1, floats);
            std::vector<float> beforeA (floats), beforeB (floats);
            for (std::size_t i = 0; i < floats; ++i)
            {
                beforeA[i] = kit::get (outA, static_cast<std::ptrdiff_t> (i));
                beforeB[i] = kit::get (outB, static_cast<std::ptrdiff_t> (i));
            }
            entry()->unpack (outA, outB, buffer, stride, rows, width);
            std::vector<float> resultA (floats), resultB (floats);
            for (std::size_t i = 0; i < floats; ++i)
            {
                resultA[i] = kit::get (outA, static_cast<std::ptrdiff_t> (i));
                resultB[i] = kit::get (outB, static_cast<std::ptrdiff_t> (i));
            }
            EXPECT_TRUE (sameBits (resultA, unpacked (beforeA, expectedBuffer, false, stride, rows, width))) << "a";
            EXPECT_TRUE (sameBits (resultB, unpacked (beforeB, expectedBuffer, true, stride, rows, width))) << "b";
        }
    });
}

KIT_INSTANTIATE_VARIANTS (SplitRowPacking, { { "primPackSplitRowsSse42", &sse42Packing } });
} // namespace
