#pragma once

#include "primitives/CpuFeatures.h"
#include "primitives/VariantMatrix.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>

namespace kit
{
/** What a processor must report to run code built for isa. */
PrimCpuFeature featuresFor (PrimIsa isa);

/** The features of the processor this program runs on: asked of the real
    processor (or the emulated one), whatever source a test installed. */
PrimCpuFeature processorFeatures();

/** The instruction set the code of the function named needs: from the variant
    matrix for a name with a variant suffix (primZeroSse42, primZeroKernelAvx),
    the baseline for one without (primCopyKernelMovs). */
PrimIsa isaOf (std::string_view function);

/** The features the function named needs that this processor lacks, as text
    ("SSE4.1 SSE4.2"); empty when it can run the function. */
std::string missingFeatures (std::string_view function);

/** The QEMU model this program runs under (the TRV_QEMU_CPU variable that the
    emulator tests set), empty when it runs on the processor itself. */
std::string emulatedModel();
inline bool underEmulator()
{
    return ! emulatedModel().empty();
}

/** One variant of an operation: its name as the matrix spells it, and its entry. */
template <class Function>
struct Variant
{
    const char* name;
    Function entry;
};

/** Failure messages name the variant. */
template <class Function>
void PrintTo (const Variant<Function>& variant, std::ostream* out)
{
    *out << variant.name;
}

/** A test run once per variant. SetUp skips, by name, a variant whose
    instruction set the processor lacks, and fails for a name the variant matrix
    does not know (a suffix without a matrix cell).

        using ZeroEntry = PrimStatus (*) (float*, int);
        class ZeroEntries : public kit::VariantTest<ZeroEntry> {};
        TEST_P (ZeroEntries, ...) { entry() (dst, n); }
        KIT_INSTANTIATE_VARIANTS (ZeroEntries, { { "primZeroAvx", &primZeroAvx }, ... });
*/
template <class Function>
class VariantTest : public ::testing::TestWithParam<Variant<Function>>
{
protected:
    void SetUp() override
    {
        const char* name = this->GetParam().name;
        if (isaOf (name) == PrimIsa::none)
            FAIL() << name << " is not a variant the variant matrix knows";
        const std::string missing = missingFeatures (name);
        if (! missing.empty())
            GTEST_SKIP() << name << " needs " << missing << ", which this processor lacks";
    }

    Function entry() const { return this->GetParam().entry; }
    const char* name() const { return this->GetParam().name; }
};

/** Names each instance of a variant test after its variant. */
struct VariantName
{
    template <class Parameter>
    std::string operator() (const ::testing::TestParamInfo<Parameter>& info) const
    {
        return info.param.name;
    }
};
} // namespace kit

#define KIT_INSTANTIATE_VARIANTS(Suite, ...)                                                                        \
    INSTANTIATE_TEST_SUITE_P (Variants, Suite, ::testing::ValuesIn (std::vector<Suite::ParamType> __VA_ARGS__),      \
                              ::kit::VariantName())
