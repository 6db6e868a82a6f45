#include "primitives/ComplexMagnitude.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
/** The magnitude computed the plain way, in double precision. */
float referenceMagnitude (float re, float im)
{
    return static_cast<float> (std::sqrt (static_cast<double> (re) * re + static_cast<double> (im) * im));
}

float magnitudeOf (float re, float im)
{
    const float in[2] = { re, im };
    float out = -1.0f;
    EXPECT_EQ (primComplexMagnitudeSse3 (in, &out, 1), primOk);
    return out;
}
} // namespace

TEST (ComplexMagnitude, SingleValues)
{
    EXPECT_FLOAT_EQ (magnitudeOf (3.0f, 4.0f), 5.0f);
    EXPECT_EQ (magnitudeOf (0.0f, 0.0f), 0.0f);
    EXPECT_EQ (magnitudeOf (1e-20f, 0.0f), 1e-20f) << "r below FLT_MIN takes the exact path";
    EXPECT_EQ (magnitudeOf (3e-30f, 4e-30f), referenceMagnitude (3e-30f, 4e-30f)) << "r underflows to 0";
    EXPECT_EQ (magnitudeOf (2e19f, 0.0f), 2e19f) << "an overflowing square keeps the true magnitude";
    EXPECT_EQ (magnitudeOf (-3e38f, 3e38f), referenceMagnitude (-3e38f, 3e38f));
    EXPECT_TRUE (std::isnan (magnitudeOf (NAN, 1.0f)));
    EXPECT_EQ (magnitudeOf (INFINITY, 1.0f), INFINITY);
}

TEST (ComplexMagnitude, EntryChecksComeBeforeAnyWork)
{
    float value[2] = { 3.0f, 4.0f };
    float out = -1.0f;
    EXPECT_EQ (primComplexMagnitudeSse3 (nullptr, &out, 0), primErrNullPointer) << "pointers are tested first";
    EXPECT_EQ (primComplexMagnitudeSse3 (value, nullptr, 1), primErrNullPointer);
    EXPECT_EQ (primComplexMagnitudeSse3 (value, &out, 0), primErrBadLength);
    EXPECT_EQ (out, -1.0f);
}

TEST (ComplexMagnitude, GroupsWithAnUnusualValueAreExactThroughout)
{
    // 16-byte aligned destination, so the eight values form one body group.
    alignas (16) float out[8];
    alignas (16) float in[16];
    for (int k = 0; k < 8; ++k)
    {
        in[2 * k] = 1.0f + 0.37f * static_cast<float> (k);
        in[2 * k + 1] = 0.5f;
    }
    in[6] = 0.0f;
    in[7] = 0.0f;
    ASSERT_EQ (primComplexMagnitudeSse3 (in, out, 8), primOk);
    for (int k = 0; k < 8; ++k)
    {
        const float re = in[2 * k], im = in[2 * k + 1];
        EXPECT_EQ (out[k], std::sqrt (re * re + im * im)) << "value " << k;
    }

    in[6] = 2e19f; // overflowing square instead of a zero
    ASSERT_EQ (primComplexMagnitudeSse3 (in, out, 8), primOk);
    EXPECT_EQ (out[3], 2e19f);
    EXPECT_EQ (out[0], std::sqrt (in[0] * in[0] + in[1] * in[1]));
}

TEST (ComplexMagnitude, EveryLengthAndAlignmentStaysInsideItsArrays)
{
    constexpr float guard = 12345.0f;
    constexpr int pad = 8;
    for (int n = 1; n <= 20; ++n)
        for (int srcOffset = 0; srcOffset < 8; ++srcOffset)
            for (int dstOffset = 0; dstOffset < 8; ++dstOffset)
            {
                // The source ends exactly where its values end, so that a read
                // past them is caught by AddressSanitizer.
                std::vector<float> source (srcOffset + 2 * n, guard);
                std::vector<float> destination (n + dstOffset + 2 * pad, guard);
                float* src = source.data() + srcOffset;
                float* dst = destination.data() + pad + dstOffset;
                for (int i = 0; i < 2 * n; ++i)
                    src[i] = 0.25f * static_cast<float> (i + 1);

                ASSERT_EQ (primComplexMagnitudeDispatched (src, dst, n), primOk);

                for (int k = 0; k < n; ++k)
                    ASSERT_NEAR (dst[k], referenceMagnitude (src[2 * k], src[2 * k + 1]), 2e-6f * dst[k])
                        << "n " << n << " value " << k;
                for (std::size_t i = 0; i < destination.size(); ++i)
                {
                    const bool outside = destination.data() + i < dst || destination.data() + i >= dst + n;
                    if (outside)
                    {
                        ASSERT_EQ (destination[i], guard) << "wrote outside: n " << n << " at " << i;
                    }
                }
            }
}

TEST (ComplexMagnitude, DispatchedEntryMatchesTheSse3MemberBitForBit)
{
    std::vector<float> in (2 * 37);
    for (std::size_t i = 0; i < in.size(); ++i)
        in[i] = std::sin (static_cast<float> (i)) * 100.0f;
    std::vector<float> viaDispatch (37), direct (37);
    primComplexMagnitudeDispatched (in.data(), viaDispatch.data(), 37);
    primComplexMagnitudeSse3 (in.data(), direct.data(), 37);
    EXPECT_EQ (std::memcmp (viaDispatch.data(), direct.data(), 37 * sizeof (float)), 0);
}
