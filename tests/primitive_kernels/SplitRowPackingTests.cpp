// Packing rows of two float arrays into a block buffer and back, against the
// layout: per row, per group of 8 floats, a[0..3], b[0..3], a[4..7], b[4..7].

#include "primitives/SplitFft.h"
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

TEST_P (SplitRowPacking, FollowsTheLayoutAndUnpacksToTheRows)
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
        { 2, 12, 16, 0, 0, "a width that is not a multiple of 8 copies whole groups" },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE (c.why);
        const int groups = (c.width + 7) / 8;
        const std::size_t arrayFloats = static_cast<std::size_t> ((c.rows - 1) * c.stride + 8 * groups);
        const auto a = testsupport::noise (arrayFloats, 1u), b = testsupport::noise (arrayFloats, 2u);
        std::vector<float> expected (static_cast<std::size_t> (16 * groups * c.rows));
        for (int r = 0; r < c.rows; ++r)
            for (int g = 0; g < groups; ++g)
                for (int i = 0; i < 4; ++i)
                {
                    const std::size_t at = static_cast<std::size_t> (16 * (r * groups + g) + i);
                    const std::size_t from = static_cast<std::size_t> (r * c.stride + 8 * g + i);
                    expected[at] = a[from];
                    expected[at + 4] = b[from];
                    expected[at + 8] = a[from + 4];
                    expected[at + 12] = b[from + 4];
                }

        GuardedBuffer arrayA (arrayFloats, c.shiftA), arrayB (arrayFloats, c.shiftB), buffer (expected.size());
        std::copy (a.begin(), a.end(), arrayA.data);
        std::copy (b.begin(), b.end(), arrayB.data);
        entry()->pack (arrayA.data, arrayB.data, buffer.data, c.stride, c.rows, c.width);
        EXPECT_TRUE (buffer.values() == expected);
        EXPECT_TRUE (buffer.guardsIntact());

        GuardedBuffer outA (arrayFloats, c.shiftA), outB (arrayFloats, c.shiftB);
        entry()->unpack (outA.data, outB.data, buffer.data, c.stride, c.rows, c.width);
        for (int r = 0; r < c.rows; ++r)
            for (int i = 0; i < 8 * groups; ++i)
            {
                const std::size_t at = static_cast<std::size_t> (r * c.stride + i);
                EXPECT_EQ (outA.data[at], a[at]) << "a, row " << r << ", float " << i;
                EXPECT_EQ (outB.data[at], b[at]) << "b, row " << r << ", float " << i;
            }
        EXPECT_TRUE (outA.guardsIntact() && outB.guardsIntact());
    }
}

KIT_INSTANTIATE_VARIANTS (SplitRowPacking, { { "primPackSplitRowsSse42", &sse42Packing } });
} // namespace
