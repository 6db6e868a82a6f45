#pragma once

#include <cstdint>

//==============================================================================
// The kernels behind the real FFT's entry points, per variant. They check
// nothing: the entry points have validated the record and the pointers, and
// the tables come from the same variant's set-up for the same size.

/** A fixed kernel of the kernel table: src may equal dst. */
using PrimRealFftKernel = void (*) (const float* src, float* dst);
/** Its scaled twin: the result times scale. */
using PrimRealFftScaledKernel = void (*) (const float* src, float* dst, float scale);

/** One entry of a kernel table; exactly one of the two is set. */
struct PrimRealFftKernelEntry
{
    PrimRealFftKernel unscaled;
    PrimRealFftScaledKernel scaled;
};

/**
    A variant's fixed kernels, the forward half first, then the inverse half
    (same positions plus perDirection). Within a half:
    - [order], [6 + order]: the direct real kernels of orders 0 .. 5, unscaled
      and scaled (the entry points use orders 0 .. 4);
    - [11 + b], [11 + halfSizeOrders + b]: the half-size complex kernels of the
      real orders b = 1 .. halfSizeOrders (d = 2^(b-1) points), unscaled and
      scaled (the entry points use b = 5 .. halfSizeOrders).
*/
template <int halfSizeOrders>
struct PrimRealFftKernelTable
{
    static constexpr int perDirection = 12 + 2 * halfSizeOrders;

    static constexpr int direct (int order) { return order; }
    static constexpr int directScaled (int order) { return 6 + order; }
    static constexpr int halfSize (int order) { return 11 + order; }
    static constexpr int halfSizeScaled (int order) { return 11 + halfSizeOrders + order; }

    PrimRealFftKernelEntry entries[2 * perDirection];
};

/** 52 entries: half-size kernels up to real order 7. */
extern const PrimRealFftKernelTable<7> primRealFftKernelTableAvx;
/** 48 entries each: half-size kernels up to real order 6. */
extern const PrimRealFftKernelTable<6> primRealFftKernelTableSse42;
extern const PrimRealFftKernelTable<6> primRealFftKernelTableSse3;

//==============================================================================
// Recombination (forward, in place) and inverse pre-pass on d complex slots,
// d a power of two >= 16; slot 0 is the caller's. direction is not used.
// The table is the record's, in the form the variant uses for this d.

void primRealFftRecombineAvx (float* data, std::int32_t d, std::int32_t direction, const float* table);
void primRealFftRecombineSse42 (float* data, std::int32_t d, std::int32_t direction, const float* table);
void primRealFftRecombineSse3 (float* data, std::int32_t d, std::int32_t direction, const float* table);

void primRealFftInversePrepassAvx (const float* src, float* dst, std::int32_t d, std::int32_t direction,
                                   const float* table);
void primRealFftInversePrepassSse42 (const float* src, float* dst, std::int32_t d, std::int32_t direction,
                                     const float* table);
void primRealFftInversePrepassSse3 (const float* src, float* dst, std::int32_t d, std::int32_t direction,
                                    const float* table);

//==============================================================================
// Mid-order complex kernels: the n-point DFT (forward e^-, inverse e^+,
// unnormalised) of the interleaved complex values at src into natural order at
// dst; src may equal dst and neither needs aligning. twiddles and bitReversal
// are the record's tables for n; work holds n complex values, 32-byte aligned.
// n from 8 (Avx: from 64) up to the variant's largest mid order.

void primRealFftMidOrderKernelAvx (const float* src, float* dst, std::int64_t n, const float* twiddles,
                                   const std::int32_t* bitReversal, float* work);
void primRealFftMidOrderKernelInverseAvx (const float* src, float* dst, std::int64_t n, const float* twiddles,
                                          const std::int32_t* bitReversal, float* work);
void primRealFftMidOrderKernelSse42 (const float* src, float* dst, std::int64_t n, const float* twiddles,
                                     const std::int32_t* bitReversal, float* work);
void primRealFftMidOrderKernelInverseSse42 (const float* src, float* dst, std::int64_t n, const float* twiddles,
                                            const std::int32_t* bitReversal, float* work);
void primRealFftMidOrderKernelSse3 (const float* src, float* dst, std::int64_t n, const float* twiddles,
                                    const std::int32_t* bitReversal, float* work);
void primRealFftMidOrderKernelInverseSse3 (const float* src, float* dst, std::int64_t n, const float* twiddles,
                                           const std::int32_t* bitReversal, float* work);

//==============================================================================
/** The transforms' own work buffer: primMalloc (bytes) for bytes > 0, else null. */
std::uint8_t* primRealFftAllocWork (std::int32_t bytes);

/** Releases a buffer of primRealFftAllocWork; null is ignored. */
void primRealFftFreeWork (void* buffer);

//==============================================================================
// The members the kernel tables share, in baseline code so that every level can
// run them: the bit-for-bit copies of real order 0 (all three tables) and of
// the 1-point half-size kernel (all three), and the direct members of orders 0
// to 2 and half-size members of orders 1 and 2 that the two 128-bit tables share.

namespace prim::sse2
{
void copyReal (const float* src, float* dst);
void copyComplex (const float* src, float* dst);

void scaledReal0 (const float* src, float* dst, float scale);
void real1 (const float* src, float* dst);
void scaledReal1 (const float* src, float* dst, float scale);
void forwardReal2 (const float* src, float* dst);
void scaledForwardReal2 (const float* src, float* dst, float scale);
void inverseReal2 (const float* src, float* dst);
void scaledInverseReal2 (const float* src, float* dst, float scale);

void scaledComplex1 (const float* src, float* dst, float scale);
void complex2 (const float* src, float* dst);
void scaledComplex2 (const float* src, float* dst, float scale);
} // namespace prim::sse2
