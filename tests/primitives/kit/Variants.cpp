/*
 * Works out whether this machine can run a given variant. featuresFor maps an instruction set to
 * the cumulative feature mask it needs, processorFeatures reads the machine itself, and
 * missingFeatures names the difference for skip messages.
 */
#include "primitives/kit/Variants.h"

#include "primitives/ProcessorSource.h"

#include <cstdlib>

namespace kit
{
PrimCpuFeature featuresFor (PrimIsa isa)
{
    // Each set includes every lower one, so avx also requires SSE through SSE4.2.
    const PrimCpuFeature sse2 = primCpuSse | primCpuSse2;
    const PrimCpuFeature sse3 = sse2 | primCpuSse3;
    const PrimCpuFeature sse42 = sse3 | primCpuSsse3 | primCpuSse41 | primCpuSse42;
    switch (isa)
    {
        case PrimIsa::none: return 0;
        case PrimIsa::sse2: return sse2;
        case PrimIsa::sse3: return sse3;
        case PrimIsa::sse42: return sse42;
        case PrimIsa::avx: return sse42 | primCpuAvx | primCpuAvxEnabled;
    }
    return 0;
}

PrimCpuFeature processorFeatures()
{
    std::int32_t leaf1[4];
    // Calls primRealProcessor directly, so a FakeProcessor installed by a test does not change the
    // answer.
    primRealProcessor.cpuid (leaf1, 1, 0);
    const auto ecx = static_cast<std::uint32_t> (leaf1[2]);
    // Requires both ecx bits 27 and 28 (OSXSAVE and AVX), then XCR0 bits 1 and 2, meaning the
    // operating system saves both SSE and AVX state.
    const bool osxsaveAndAvx = ((ecx >> 27) & 3u) == 3u;
    const int avxUsable = osxsaveAndAvx && (primRealProcessor.xgetbv (0) & 6u) == 6u ? 1 : 0;
    return primFeatureMaskFromLeaf1 (static_cast<std::uint32_t> (leaf1[0]), ecx, static_cast<std::uint32_t> (leaf1[3]),
                                     avxUsable, 0);
}

PrimIsa isaOf (std::string_view function)
{
    // Only names that end in one of these suffixes, with something before it, go to the matrix:
    // primZeroSse42 asks it, while primCopyKernelMovs gets the baseline sse2.
    for (const std::string_view suffix : { "Avx", "Sse42", "Sse3" })
        if (function.size() > suffix.size() && function.substr (function.size() - suffix.size()) == suffix)
            return primVariantIsa (function);
    return PrimIsa::sse2;
}

std::string missingFeatures (std::string_view function)
{
    struct Named
    {
        PrimCpuFeature feature;
        const char* name;
    };
    static constexpr Named names[] = { { primCpuSse, "SSE" },     { primCpuSse2, "SSE2" },   { primCpuSse3, "SSE3" },
                                       { primCpuSsse3, "SSSE3" }, { primCpuSse41, "SSE4.1" }, { primCpuSse42, "SSE4.2" },
                                       { primCpuAvx, "AVX" },     { primCpuAvxEnabled, "the AVX state enabled" } };

    // On a processor with SSE3 but not SSSE3, a Sse42 variant yields "SSSE3 SSE4.1 SSE4.2".
    const PrimCpuFeature lacking = featuresFor (isaOf (function)) & ~processorFeatures();
    std::string text;
    for (const auto& named : names)
        if ((lacking & named.feature) != 0)
            text += (text.empty() ? "" : " ") + std::string (named.name);
    return text;
}

std::string emulatedModel()
{
    const char* model = std::getenv ("TRV_QEMU_CPU");
    return model != nullptr ? model : "";
}
} // namespace kit
