#include "vectorops/GenericOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
constexpr float pi = 3.1415927f;

std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}
} // namespace

TEST (GenericOperations, MaxIndexReportsTheFirstOccurrence)
{
    const float values[] = { 3.0f, 7.0f, 7.0f, 1.0f };
    float max = 0.0f;
    int index = -1;
    trvfMaxIndexGeneric (values, &max, &index, 4);
    EXPECT_EQ (max, 7.0f);
    EXPECT_EQ (index, 1);

    const float belowStart[] = { -2e37f, -3e37f };
    trvfMaxIndexGeneric (belowStart, &max, &index, 2);
    EXPECT_EQ (bitsOf (max), 0xFCF0BDC2u) << "nothing beats the start value";
    EXPECT_EQ (index, 0);

    // Against a plain scan that keeps the first strictly larger value, on lengths
    // around the lane width, with ties, signed zeros, NaNs and infinities.
    const auto plainScan = [] (const std::vector<float>& v, float& best, int& bestIndex)
    {
        best = -1e37f;
        bestIndex = 0;
        for (int k = 0; k < static_cast<int> (v.size()); ++k)
            if (v[k] > best)
            {
                best = v[k];
                bestIndex = k;
            }
    };
    const float pool[] = { 1.0f, 2.0f, 2.0f, 0.0f, -0.0f, -5.0f, NAN, INFINITY, -INFINITY, -2e37f };
    std::uint32_t random = 12345;
    for (int trial = 0; trial < 2000; ++trial)
    {
        std::vector<float> v (static_cast<std::size_t> (trial % 21));
        for (auto& x : v)
        {
            random = random * 1664525u + 1013904223u;
            x = pool[(random >> 16) % (trial % 3 == 0 ? 10u : 6u)];
        }
        float expectedMax = 0.0f;
        int expectedIndex = 0;
        plainScan (v, expectedMax, expectedIndex);
        trvfMaxIndexGeneric (v.data(), &max, &index, static_cast<int> (v.size()));
        ASSERT_EQ (bitsOf (max), bitsOf (expectedMax)) << "trial " << trial;
        ASSERT_EQ (index, expectedIndex) << "trial " << trial;
    }

    const float mins[] = { 4.0f, -1.0f, -1.0f };
    trvfMinIndexGeneric (mins, &max, &index, 3);
    EXPECT_EQ (max, -1.0f);
    EXPECT_EQ (index, 1);
}

TEST (GenericOperations, Statistics)
{
    const float values[] = { 3.0f, 4.0f };
    float out = 0.0f;
    trvfRmsGeneric (values, &out, 2);
    EXPECT_EQ (out, std::sqrt (12.5f));
    trvfMeanGeneric (values, &out, 2);
    EXPECT_EQ (out, 3.5f);
    trvfStdDevGeneric (values, &out, 2);
    EXPECT_EQ (out, std::sqrt (0.5f));
    trvfDotProductGeneric (values, values, &out, 2);
    EXPECT_EQ (out, 25.0f);
    trvfDotProductGeneric (values, values, &out, 0);
    EXPECT_EQ (out, 0.0f);
}

TEST (GenericOperations, LogFloorReplacesValuesBelowTheFloor)
{
    float values[] = { 0.0f, 1.0f, -5.0f, 1e-12f };
    trvfLogFloorGeneric (values, 1e-10f, 1e-10f, 4);
    EXPECT_EQ (values[0], std::log (1e-10f));
    EXPECT_EQ (values[1], 0.0f);
    EXPECT_EQ (values[2], std::log (1e-10f));
    EXPECT_EQ (values[3], std::log (1e-10f));
}

TEST (GenericOperations, AbsClearsTheSignBit)
{
    float values[] = { -0.0f, -INFINITY, -3.5f };
    trvfAbsGeneric (values, 3);
    EXPECT_EQ (bitsOf (values[0]), 0u);
    EXPECT_EQ (values[1], INFINITY);
    EXPECT_EQ (values[2], 3.5f);
}

TEST (GenericOperations, ElementWiseArithmetic)
{
    float dst[] = { 1.0f, 2.0f, 3.0f };
    const float src[] = { 4.0f, 5.0f, 6.0f };
    trvfAddGeneric (dst, src, 3);
    EXPECT_EQ (dst[2], 9.0f);
    trvfSubGeneric (dst, src, 3);
    EXPECT_EQ (dst[2], 3.0f);
    trvfMulGeneric (dst, src, 3);
    EXPECT_EQ (dst[1], 10.0f);
    trvfDivGeneric (dst, src, 3);
    EXPECT_EQ (dst[1], 2.0f);
    trvfAddProductGeneric (dst, src, src, 3);
    EXPECT_EQ (dst[0], 17.0f);
    trvfMaxEveryGeneric (dst, src, 3);
    EXPECT_EQ (dst[0], 17.0f);
    EXPECT_EQ (dst[1], 27.0f);
    trvfThresholdBelowGeneric (dst, 20.0f, 0.0f, 3);
    EXPECT_EQ (dst[0], 0.0f);
    trvfThresholdAboveGeneric (dst, 20.0f, 1.0f, 3);
    EXPECT_EQ (dst[1], 1.0f);
}

TEST (GenericOperations, MagnitudeOfAPackedSpectrumDropsTheNyquistValue)
{
    float spectrum[] = { 3.0f, 5.0f, -4.0f, 0.0f };
    float out[2] = {};
    trvfMagnitudePackedGeneric (out, spectrum, 2);
    EXPECT_EQ (out[0], 3.0f);
    EXPECT_EQ (out[1], 4.0f);

    float inPlace[] = { -3.0f, 5.0f, 6.0f, 8.0f };
    trvfMagnitudePackedGeneric (inPlace, inPlace, 2);
    EXPECT_EQ (inPlace[0], 3.0f);
    EXPECT_EQ (inPlace[1], 10.0f) << "element 1 holds bin 1's magnitude, not the Nyquist value";
}

TEST (GenericOperations, PhaseOfBinZeroIsAlwaysPi)
{
    float spectrum[] = { 2.0f, 1.0f, 0.0f, 1.0f };
    float out[2] = {};
    trvfPhasePackedGeneric (out, spectrum, 2);
    EXPECT_EQ (out[0], pi);
    EXPECT_EQ (out[1], std::atan2 (1.0f, 0.0f));
}

TEST (GenericOperations, WrapPhase)
{
    const float angles[] = { -pi, 3.0f * pi / 2.0f, 0.0f, pi };
    float out[4] = {};
    trvfWrapPhaseGeneric (out, angles, 4);
    EXPECT_EQ (out[0], pi) << "-pi becomes +pi";
    EXPECT_NEAR (out[1], -pi / 2.0f, 1e-6f);
    EXPECT_EQ (out[2], 0.0f);
    EXPECT_EQ (out[3], pi);
}

TEST (GenericOperations, ConjugateNegatesOnlyTheImaginaryParts)
{
    float packed[] = { 1, 2, 3, 4, 5, 6, 7, 8 };
    trvfConjugatePackedGeneric (packed, 8);
    const float expected[] = { 1, 2, 3, -4, 5, -6, 7, -8 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (packed[i], expected[i]) << i;
}

TEST (GenericOperations, SplitAndPackedLayoutsRoundTrip)
{
    const float re[] = { 1, 2, 3, 4, 5 };  // bins 0 ... N/2 of N = 8
    const float im[] = { 20, 30, 40 };     // bins 1 ... N/2 - 1
    float packed[8];
    trvfSplitToPackedGeneric (packed, re, im, 8);
    const float expected[] = { 1, 5, 2, 20, 3, 30, 4, 40 };
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ (packed[i], expected[i]) << i;

    float reBack[5] = {};
    float imBack[3] = {};
    trvfPackedToSplitGeneric (reBack, imBack, packed, 8);
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ (reBack[k], re[k]);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ (imBack[k], im[k]);
}

TEST (GenericOperations, PackedProducts)
{
    float dst[] = { 2, 3, 1, 2 };         // bin 0: 2, Nyquist: 3, bin 1: 1 + 2i
    const float src[] = { 5, 7, 3, -1 };  // bin 1: 3 - i
    trvfMulPackedGeneric (dst, src, 2);
    EXPECT_EQ (dst[0], 10.0f);
    EXPECT_EQ (dst[1], 21.0f);
    EXPECT_EQ (dst[2], 5.0f);  // (1 + 2i)(3 - i) = 5 + 5i
    EXPECT_EQ (dst[3], 5.0f);

    float acc[] = { 1, 1, 1, 1 };
    trvfMulAddPackedGeneric (acc, src, src, 2);
    EXPECT_EQ (acc[0], 26.0f);
    EXPECT_EQ (acc[1], 50.0f);
    EXPECT_EQ (acc[2], 9.0f);   // (3 - i)^2 = 8 - 6i
    EXPECT_EQ (acc[3], -5.0f);
}

TEST (GenericOperations, ZeroWritesPositiveZero)
{
    float values[] = { -1.0f, -0.0f };
    trvfZeroGeneric (values, 2);
    EXPECT_EQ (bitsOf (values[0]), 0u);
    EXPECT_EQ (bitsOf (values[1]), 0u);
}
