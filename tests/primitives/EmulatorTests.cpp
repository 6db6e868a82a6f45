// Under an emulated processor (the qemu tests set TRV_QEMU_CPU), an instruction
// of a set the model lacks must trap: otherwise the emulator runs would not show
// that each variant keeps to its set.

#include "primitives/CpuFeatures.h"

#include "primitives/kit/Variants.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <string>

namespace instructionProbe
{
// One instruction of each set, written out so that no target pragma is needed.
// The instruction-set audit allows this namespace everything.
__attribute__ ((noinline)) void sse3() { __asm__ volatile ("haddps %%xmm0, %%xmm0" ::: "xmm0"); }
__attribute__ ((noinline)) void ssse3() { __asm__ volatile ("pshufb %%xmm0, %%xmm0" ::: "xmm0"); }
__attribute__ ((noinline)) void sse41() { __asm__ volatile ("pminsd %%xmm0, %%xmm0" ::: "xmm0"); }
__attribute__ ((noinline)) void sse42() { __asm__ volatile ("pcmpgtq %%xmm0, %%xmm0" ::: "xmm0"); }
__attribute__ ((noinline)) void avx() { __asm__ volatile ("vxorps %%ymm0, %%ymm0, %%ymm0\n\tvzeroupper" ::: "xmm0"); }
__attribute__ ((noinline)) void avx2() { __asm__ volatile ("vpaddd %%ymm0, %%ymm0, %%ymm0\n\tvzeroupper" ::: "xmm0"); }
} // namespace instructionProbe

namespace
{
struct Probe
{
    const char* set;
    void (*run)();
};

constexpr Probe probes[] = { { "SSE3", &instructionProbe::sse3 },     { "SSSE3", &instructionProbe::ssse3 },
                             { "SSE4.1", &instructionProbe::sse41 },  { "SSE4.2", &instructionProbe::sse42 },
                             { "AVX", &instructionProbe::avx },       { "AVX2", &instructionProbe::avx2 } };

struct Model
{
    const char* name;
    std::set<std::string> sets;
};

const Model models[] = {
    { "SandyBridge", { "SSE3", "SSSE3", "SSE4.1", "SSE4.2", "AVX" } },
    { "Nehalem", { "SSE3", "SSSE3", "SSE4.1", "SSE4.2" } },
    { "core2duo", { "SSE3", "SSSE3" } },
    { "qemu64,-pni", {} },
};
} // namespace

TEST (EmulatedProcessor, RunsTheSetsOfItsModelAndTrapsOnTheOthers)
{
    const std::string model = kit::emulatedModel();
    if (model.empty())
        GTEST_SKIP() << "runs under the emulator only";

    const Model* found = nullptr;
    for (const auto& candidate : models)
        if (model == candidate.name)
            found = &candidate;
    ASSERT_NE (found, nullptr) << "no instruction sets listed for the model " << model;

    GTEST_FLAG_SET (death_test_style, "fast"); // fork only: a re-executed child would run natively
    for (const auto& probe : probes)
    {
        if (found->sets.count (probe.set) != 0)
        {
            probe.run();
            SUCCEED() << probe.set << " ran";
        }
        else
        {
            EXPECT_EXIT (probe.run(), ::testing::KilledBySignal (SIGILL), "") << probe.set << " under " << model;
        }
    }
}

TEST (EmulatedProcessor, FeatureMaskMatchesTheModel)
{
    const std::string model = kit::emulatedModel();
    if (model.empty())
        GTEST_SKIP() << "runs under the emulator only";
    const PrimCpuFeature mask = kit::processorFeatures();
    for (const auto& candidate : models)
        if (model == candidate.name)
        {
            EXPECT_EQ ((mask & primCpuSse3) != 0, candidate.sets.count ("SSE3") != 0);
            EXPECT_EQ ((mask & primCpuSse41) != 0, candidate.sets.count ("SSE4.1") != 0);
            EXPECT_EQ ((mask & primCpuSse42) != 0, candidate.sets.count ("SSE4.2") != 0);
            EXPECT_EQ ((mask & primCpuAvxEnabled) != 0, candidate.sets.count ("AVX") != 0);
        }
}
