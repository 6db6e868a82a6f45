#pragma once

#include <string_view>

/** An instruction set, as the ceiling of a variant's code: the code uses nothing
    above it. none: the variant does not exist. */
enum class PrimIsa
{
    none,
    sse2,  ///< the x86-64 baseline (SSE, SSE2)
    sse3,  ///< SSE3
    sse42, ///< SSSE3, SSE4.1 and SSE4.2 as well
    avx,   ///< AVX with the operating system's support; no AVX2, FMA or F16C
};

/** One vector operation and the ceilings of its three variants. */
struct PrimVariantRow
{
    const char* operation; ///< the name without the variant suffix
    PrimIsa avx;
    PrimIsa sse42;
    PrimIsa sse3;
};

/** The variant matrix: which variants of each operation exist and what their
    code may use. The tests read it to skip a variant the processor cannot run,
    and the instruction-set audit (tools/isa/isa_audit.py) parses these rows, so
    keep one row per line in this form.

    The Sse3 set lacks add constant, add, subtract, multiply and add product: the
    operation table binds the Sse42 entries at the SSE3 and SSE2 levels, so those
    are built for SSE2. The Sse3 complex magnitude is built for SSE2 as well: the
    library's own dispatch entry runs it on every processor. */
inline constexpr PrimVariantRow primVariantMatrix[] = {
    { "primZero", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primThresholdBelow", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primThresholdAbove", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primAddConst", PrimIsa::avx, PrimIsa::sse2, PrimIsa::none },
    { "primMulConst", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primAdd", PrimIsa::avx, PrimIsa::sse2, PrimIsa::none },
    { "primSub", PrimIsa::avx, PrimIsa::sse2, PrimIsa::none },
    { "primMul", PrimIsa::avx, PrimIsa::sse2, PrimIsa::none },
    { "primAddProduct", PrimIsa::avx, PrimIsa::sse2, PrimIsa::none },
    { "primDiv", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primSqrt", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primAbs", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primComplexMagnitude", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse2 },
    { "primExp", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primLn", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primSinCos", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primComplexPhase", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primMean", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primStdDev", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primMaxIndex", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primMinIndex", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primMaxEvery", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primDotProduct", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primNormL2", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primMulPacked", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primRealFftGetSize", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primRealFftInit", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primRealFftForward", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    { "primRealFftInverse", PrimIsa::avx, PrimIsa::sse42, PrimIsa::sse3 },
    // Split complex FFTs, the pieces of a large complex FFT, row packing: the Sse42 block uses SSE3 at most.
    { "primComplexFftSplitForward", PrimIsa::avx, PrimIsa::sse3, PrimIsa::sse3 },
    { "primComplexFftSplitInverse", PrimIsa::avx, PrimIsa::sse3, PrimIsa::sse3 },
    { "primComplexFftSplitBitReversedForward", PrimIsa::avx, PrimIsa::sse3, PrimIsa::sse3 },
    { "primComplexFftSplitBitReversedInverse", PrimIsa::avx, PrimIsa::sse3, PrimIsa::sse3 },
    { "primComplexFftPolyphaseForward", PrimIsa::none, PrimIsa::sse3, PrimIsa::none },
    { "primComplexFftPolyphaseInverse", PrimIsa::none, PrimIsa::sse3, PrimIsa::none },
    { "primComplexFftSplitPolyphaseForward", PrimIsa::none, PrimIsa::sse3, PrimIsa::none },
    { "primComplexFftSplitPolyphaseInverse", PrimIsa::none, PrimIsa::sse3, PrimIsa::none },
    { "primComplexFftFinalRadix8Forward", PrimIsa::none, PrimIsa::sse3, PrimIsa::none },
    { "primComplexFftFinalRadix8Inverse", PrimIsa::none, PrimIsa::sse3, PrimIsa::none },
    { "primComplexFftFinalRadix8SplitForward", PrimIsa::none, PrimIsa::sse3, PrimIsa::none },
    { "primComplexFftFinalRadix8SplitInverse", PrimIsa::none, PrimIsa::sse3, PrimIsa::none },
    { "primPackSplitRows", PrimIsa::none, PrimIsa::sse3, PrimIsa::none },
    { "primUnpackSplitRows", PrimIsa::none, PrimIsa::sse3, PrimIsa::none },
    // Bit-reversal permutations: the Sse42 block uses SSE3 at most.
    { "primBitReverseBySwapList32InPlace", PrimIsa::avx, PrimIsa::sse3, PrimIsa::sse3 },
    { "primBitReverseBySwapList64InPlace", PrimIsa::avx, PrimIsa::sse3, PrimIsa::sse3 },
    { "primBitReverseBySwapList32", PrimIsa::avx, PrimIsa::sse3, PrimIsa::sse3 },
    { "primBitReverseBySwapList64", PrimIsa::avx, PrimIsa::sse3, PrimIsa::sse3 },
    { "primBitReverseByBlocks32InPlace", PrimIsa::avx, PrimIsa::sse3, PrimIsa::sse3 },
    { "primBitReverseByBlocks64InPlace", PrimIsa::avx, PrimIsa::sse3, PrimIsa::sse3 },
    { "primBitReverseByBlocks128InPlace", PrimIsa::avx, PrimIsa::sse3, PrimIsa::sse3 },
    { "primBitReverseByBlocks32", PrimIsa::avx, PrimIsa::sse3, PrimIsa::sse3 },
    { "primBitReverseByBlocks64", PrimIsa::avx, PrimIsa::sse3, PrimIsa::sse3 },
    { "primBitReverseByBlocks128", PrimIsa::avx, PrimIsa::sse3, PrimIsa::sse3 },
};

/** The ceiling of a function named prim, an operation and a variant suffix (Avx,
    Sse42, Sse3): its matrix cell when the matrix lists the operation, else the
    suffix's own set (kernels such as primZeroKernelSse42). PrimIsa::none for a
    name without a suffix or a cell the matrix leaves empty. */
constexpr PrimIsa primVariantIsa (std::string_view entry)
{
    struct Suffix
    {
        std::string_view text;
        PrimIsa PrimVariantRow::*column;
        PrimIsa ownSet;
    };
    constexpr Suffix suffixes[] = { { "Avx", &PrimVariantRow::avx, PrimIsa::avx },
                                    { "Sse42", &PrimVariantRow::sse42, PrimIsa::sse42 },
                                    { "Sse3", &PrimVariantRow::sse3, PrimIsa::sse3 } };
    for (const auto& suffix : suffixes)
    {
        if (entry.size() <= suffix.text.size() || entry.substr (entry.size() - suffix.text.size()) != suffix.text)
            continue;
        const auto operation = entry.substr (0, entry.size() - suffix.text.size());
        for (const auto& row : primVariantMatrix)
            if (operation == row.operation)
                return row.*suffix.column;
        return suffix.ownSet;
    }
    return PrimIsa::none;
}
