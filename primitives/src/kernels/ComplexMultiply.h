// The out-of-place complex product, written once against a 128-bit operations
// struct with SSE3's duplicating loads and alternating subtract-add. A target
// header (see simd/Sse2Ops.h).

/** Four complex products per step, two per vector: a times b's real parts,
    minus (even lanes) or plus (odd lanes) the pair-swapped a times b's
    imaginary parts. */
template <class Ops, bool alignedA, bool alignedB, bool alignedDst>
void multiplyComplexBlocks (const float* a, const float* b, float* dst, std::uint64_t blocks)
{
    for (std::uint64_t block = 0; block < blocks; ++block)
        for (std::uint64_t half = 0; half < 2; ++half)
        {
            const std::uint64_t i = 8 * block + 4 * half;
            const auto x = loadFrom<Ops, alignedA> (a + i);
            const auto y = loadFrom<Ops, alignedB> (b + i);
            const auto byReal = Ops::mul (x, Ops::duplicateEven (y));
            const auto byImaginary = Ops::mul (Ops::swapPairs (x), Ops::duplicateOdd (y));
            const auto product = Ops::subAdd (byReal, byImaginary);
            if constexpr (alignedDst)
                Ops::store (dst + i, product);
            else
                Ops::storeu (dst + i, product);
        }
}

/** One loop of four chosen once by alignment: everything aligned; a alone
    unaligned; b unaligned (dst aligned); dst unaligned (everything unaligned).
    No peel; the last n mod 4 values one at a time. */
template <class Ops>
void multiplyComplex (const float* a, const float* b, float* dst, std::uint32_t n)
{
    const std::uint64_t blocks = n / 4;
    if (! isAlignedTo<16> (dst))
        multiplyComplexBlocks<Ops, false, false, false> (a, b, dst, blocks);
    else if (! isAlignedTo<16> (b))
        multiplyComplexBlocks<Ops, false, false, true> (a, b, dst, blocks);
    else if (! isAlignedTo<16> (a))
        multiplyComplexBlocks<Ops, false, true, true> (a, b, dst, blocks);
    else
        multiplyComplexBlocks<Ops, true, true, true> (a, b, dst, blocks);

    for (std::uint64_t k = 4 * blocks; k < n; ++k)
    {
        const float aRe = Ops::loadOne (a + 2 * k), aIm = Ops::loadOne (a + 2 * k + 1);
        const float bRe = Ops::loadOne (b + 2 * k), bIm = Ops::loadOne (b + 2 * k + 1);
        const float re = aRe * bRe - aIm * bIm;
        const float im = aIm * bRe + aRe * bIm;
        Ops::storeOne (dst + 2 * k, re);
        Ops::storeOne (dst + 2 * k + 1, im);
    }
}
