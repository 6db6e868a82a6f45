#pragma once

#include "primitives/RealFft.h"
#include "primitives/kit/Variants.h"
#include "primitives/src/RealFftKernels.h"
#include "primitives/src/RealFftTables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

// The three variants of the real FFT as one table the tests walk, with what
// sets each apart and the instruction set it needs.
namespace realfft
{
using GetSizeFn = PrimStatus (*) (std::int32_t, PrimFftFlag, std::int32_t, std::int32_t*, std::int32_t*, std::int32_t*);
using InitFn = PrimStatus (*) (PrimRealFftSpec**, std::int32_t, PrimFftFlag, std::int32_t, std::uint8_t*, std::uint8_t*);
using TransformFn = PrimStatus (*) (const float*, float*, const PrimRealFftSpec*, std::uint8_t*);
using RecombineFn = void (*) (float*, std::int32_t, std::int32_t, const float*);
using PrepassFn = void (*) (const float*, float*, std::int32_t, std::int32_t, const float*);
using MidOrderFn = void (*) (const float*, float*, std::int64_t, const float*, const std::int32_t*, float*);
using TableBuilderFn = float* (*) (std::int32_t, const float*, std::int32_t, float*);
using PlanFn = PrimRealFftPassPlan (*) (std::int32_t);

struct Variant
{
    const char* name;
    /** The forward entry's name: the kit skips the variant by it. */
    const char* entryName;
    GetSizeFn getSize;
    InitFn init;
    TransformFn forward;
    TransformFn inverse;
    /** The last order of the mid-order kernel (Sse3 17 has the mid band's tables,
        but a leaf kernel runs it). */
    int lastMidOrder;
    /** The first order of the large-order transform. */
    int firstLargeOrder;
    int lastHalfSizeOrder;
    int twoLevelOrder;
    RecombineFn recombine;
    PrepassFn inversePrepass;
    MidOrderFn midOrder;
    MidOrderFn midOrderInverse;
    TableBuilderFn forwardRecombination;
    TableBuilderFn inverseRecombination;
    TableBuilderFn midOrderTwiddles;
    PlanFn plan;
    /** The mid-order kernels' sqrt (1/2). */
    float h;
    const PrimRealFftKernelEntry* kernels;
    int kernelsPerDirection;
};

inline const std::vector<Variant>& variants()
{
    static const std::vector<Variant> all {
        { "Avx", "primRealFftForwardAvx", primRealFftGetSizeAvx, primRealFftInitAvx, primRealFftForwardAvx, primRealFftInverseAvx, 19, 20, 7,
          primRealFftTwoLevelOrderAvx, primRealFftRecombineAvx, primRealFftInversePrepassAvx,
          primRealFftMidOrderKernelAvx, primRealFftMidOrderKernelInverseAvx, primRealFftRecombineTableForwardAvx,
          primRealFftRecombineTableInverseAvx, primRealFftComplexTwiddleTableAvx, primRealFftPassPlanAvx, 0.70710677f,
          primRealFftKernelTableAvx.entries, PrimRealFftKernelTable<7>::perDirection },
        { "Sse42", "primRealFftForwardSse42", primRealFftGetSizeSse42, primRealFftInitSse42, primRealFftForwardSse42,
          primRealFftInverseSse42, 18, 19, 6, primRealFftTwoLevelOrderSse42, primRealFftRecombineSse42,
          primRealFftInversePrepassSse42, primRealFftMidOrderKernelSse42, primRealFftMidOrderKernelInverseSse42,
          primRealFftBuildForwardRecombinationSse42, primRealFftBuildInverseRecombinationSse42,
          primRealFftBuildMidOrderTwiddlesSse42, primRealFftPassPlanSse42, 0.70710683f,
          primRealFftKernelTableSse42.entries, PrimRealFftKernelTable<6>::perDirection },
        { "Sse3", "primRealFftForwardSse3", primRealFftGetSizeSse3, primRealFftInitSse3, primRealFftForwardSse3, primRealFftInverseSse3,
          16, 18, 6, primRealFftTwoLevelOrderSse3, primRealFftRecombineSse3, primRealFftInversePrepassSse3,
          primRealFftMidOrderKernelSse3, primRealFftMidOrderKernelInverseSse3, primRealFftBuildForwardRecombinationSse3,
          primRealFftBuildInverseRecombinationSse3, primRealFftBuildMidOrderTwiddlesSse3, primRealFftPassPlanSse3,
          0.70710683f, primRealFftKernelTableSse3.entries, PrimRealFftKernelTable<6>::perDirection },
    };
    return all;
}

/** False when this processor lacks the variant's instructions (the test then skips). */
inline bool runs (const Variant& variant)
{
    return kit::missingFeatures (variant.entryName).empty();
}

#define TRV_SKIP_UNLESS_RUNS(variant)                                                                         \
    if (! realfft::runs (variant))                                                                             \
    GTEST_SKIP() << (variant).entryName << " needs " << kit::missingFeatures ((variant).entryName)

/** The largest order the default tests run: 23 (orders 24 to 29, about 8 GB a
    run, are the opt-in tests of the label fft-large), or 14 under the emulator,
    which is slow and only needs to see the instructions run. Under the address
    sanitizer 21, past every block threshold: orders 22 and 23 add arithmetic the
    release build checks, at half a minute each. */
inline int largestTestedOrder()
{
#ifdef __SANITIZE_ADDRESS__
    constexpr int largestOrder = 21;
#else
    constexpr int largestOrder = 23;
#endif
    return kit::underEmulator() ? 14 : largestOrder;
}

/** The largest order of the broader checks (special inputs, round trips,
    routes through aligned and unaligned memory): 21, past every variant's
    block threshold (the copy limit at order 24 has a test of its own). */
inline int largestBroadlyTestedOrder()
{
    return kit::underEmulator() ? 14 : 21;
}

/** The largest complex order of a test of the mid-order kernel. */
inline int largestTestedMidOrder (const Variant& variant)
{
    return std::min (largestTestedOrder(), variant.lastMidOrder) - 1;
}

/** The sizes of a set-up. */
struct Sizes
{
    std::int32_t spec = 0, init = 0, work = 0;
};

inline Sizes sizesOf (const Variant& variant, int order, PrimFftFlag flag = primFftNoScale)
{
    Sizes sizes;
    EXPECT_EQ (variant.getSize (order, flag, 1, &sizes.spec, &sizes.init, &sizes.work), primOk);
    return sizes;
}

/** A record of one variant with its own memory, set up in the constructor. */
class Transform
{
public:
    Transform (const Variant& variantToUse, int orderToUse, PrimFftFlag flag = primFftNoScale)
        : variant (variantToUse), order (orderToUse), sizes (sizesOf (variant, order, flag)),
          specMemory (static_cast<std::size_t> (sizes.spec)), initMemory (static_cast<std::size_t> (sizes.init) + 1),
          workMemory (static_cast<std::size_t> (sizes.work) + 1)
    {
        EXPECT_EQ (variant.init (&spec, order, flag, 1, specMemory.data(), initMemory.data()), primOk);
    }

    Transform (const Transform&) = delete;
    Transform& operator= (const Transform&) = delete;

    std::size_t size() const { return std::size_t { 1 } << order; }

    std::vector<float> forward (const std::vector<float>& x) const
    {
        std::vector<float> y (size());
        EXPECT_EQ (variant.forward (x.data(), y.data(), spec, work()), primOk);
        return y;
    }

    std::vector<float> inverse (const std::vector<float>& spectrum) const
    {
        std::vector<float> y (size());
        EXPECT_EQ (variant.inverse (spectrum.data(), y.data(), spec, work()), primOk);
        return y;
    }

    std::uint8_t* work() const { return const_cast<std::uint8_t*> (workMemory.data()); }

    const Variant& variant;
    const int order;
    const Sizes sizes;
    std::vector<std::uint8_t> specMemory;
    std::vector<std::uint8_t> initMemory;
    std::vector<std::uint8_t> workMemory;
    PrimRealFftSpec* spec = nullptr;
};

inline void PrintTo (const Variant& variant, std::ostream* os)
{
    *os << variant.name;
}

inline std::string nameOf (const testing::TestParamInfo<Variant>& info)
{
    return info.param.name;
}
} // namespace realfft
