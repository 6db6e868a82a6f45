#include "primitives/CpuFeatures.h"

#include <gtest/gtest.h>

struct MaskCase
{
    const char* why;
    std::uint32_t eax, ecx, edx;
    int avxUsable;
    std::uint32_t familyBEdx;
    PrimCpuFeature expected;
};

class FeatureMask : public ::testing::TestWithParam<MaskCase>
{
};

TEST_P (FeatureMask, FollowsTheLeafOneBits)
{
    const auto& c = GetParam();
    EXPECT_EQ (primFeatureMaskFromLeaf1 (c.eax, c.ecx, c.edx, c.avxUsable, c.familyBEdx), c.expected) << c.why;
}

constexpr std::uint32_t osxsaveAndAvx = (1u << 27) | (1u << 28);

INSTANTIATE_TEST_SUITE_P (
    Leaf1, FeatureMask,
    ::testing::Values (
        MaskCase { "SSE family", 0, (1u << 0) | (1u << 9) | (1u << 19) | (1u << 20), (1u << 23) | (1u << 25) | (1u << 26), 0, 0,
                   primCpuMmx | primCpuSse | primCpuSse2 | primCpuSse3 | primCpuSsse3 | primCpuSse41 | primCpuSse42 },
        MaskCase { "AVX enabled by the OS", 0, osxsaveAndAvx, 0, 1, 0, primCpuAvx | primCpuAvxEnabled },
        MaskCase { "AVX without OS support", 0, osxsaveAndAvx, 0, 0, 0, primCpuAvx },
        MaskCase { "OS support claimed without AVX", 0, 1u << 27, 0, 1, 0, 0 },
        MaskCase { "family 0xB extension", 0xB00, 0, 0, 0, 2, primCpuFamilyBExtension },
        MaskCase { "extension bit on another family", 0x600, 0, 0, 0, 2, 0 },
        MaskCase { "the rest", 0, (1u << 1) | (1u << 22) | (1u << 25) | (1u << 29) | (1u << 30), 0, 0, 0,
                   primCpuPclmulqdq | primCpuMovbe | primCpuAes | primCpuF16c | primCpuRdrand }));

TEST (CpuFeatures, GetFeaturesStoresTheMaskAndTheLeafOneRegisters)
{
    PrimCpuFeature mask = 0;
    std::int32_t record[4] = {};
    ASSERT_EQ (primGetCpuFeatures (&mask, record), primOk);
    EXPECT_NE (mask & primCpuSse2, 0u) << "every x86-64 processor has SSE2";

    std::int32_t leaf1[4];
    primCpuid (leaf1, 1, 0);
    EXPECT_EQ (record[2], leaf1[2]);
    EXPECT_EQ (record[3], leaf1[3]);

    PrimCpuFeature again = 0;
    EXPECT_EQ (primGetCpuFeatures (&again, nullptr), primOk) << "a null record is allowed";
    EXPECT_EQ (again, mask);
    EXPECT_EQ (primGetCpuFeatures (nullptr, record), primErrNullPointer);
}

TEST (CpuFeatures, PassThroughTagQueriesTheLeafInTheRecord)
{
    PrimCpuFeature mask = primCpuPassThroughTag;
    std::int32_t record[4] = { 0, 0, 0, 0 };
    ASSERT_EQ (primGetCpuFeatures (&mask, record), primOk);

    std::int32_t leaf0[4];
    primCpuid (leaf0, 0, 0);
    EXPECT_EQ (record[1], leaf0[1]) << "vendor string";
    EXPECT_NE (mask, primCpuPassThroughTag) << "the mask variable holds the features afterwards";
}
