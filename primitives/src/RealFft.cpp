/*
 * Defines, in baseline code, the wrappers that the variant kernel tables share: each fixes a
 * direct or half-size kernel template and its scaling choice behind a plain function pointer type.
 * Also provides the allocation and release of the transforms' work buffers, through primMalloc and
 * primFree.
 */
#include "primitives/src/RealFftKernels.h"

#include "primitives/Allocation.h"

#include <cstring>

// The shared members are compiled for the x86-64 baseline, so that the tables
// of every variant may hold them.
namespace prim::sse2
{
#include "primitives/src/kernels/RealFftDirect.h"
#include "primitives/src/kernels/RealFftSmallComplex.h"

void copyReal (const float* src, float* dst) { direct::copy0 (src, dst); }
void copyComplex (const float* src, float* dst) { halfsize::copy1 (src, dst); }

void scaledReal0 (const float* src, float* dst, float scale) { direct::scaled0 (src, dst, scale); }
void real1 (const float* src, float* dst) { direct::both1 (src, dst); }
void scaledReal1 (const float* src, float* dst, float scale) { direct::scaledBoth1 (src, dst, scale); }
// The unscaled forms pass false to the template together with 1.0f, so the scale argument is a
// filler the template does not apply.
void forwardReal2 (const float* src, float* dst) { direct::forward2<false> (src, dst, 1.0f); }
void scaledForwardReal2 (const float* src, float* dst, float scale) { direct::forward2<true> (src, dst, scale); }
void inverseReal2 (const float* src, float* dst) { direct::inverse2<false> (src, dst, 1.0f); }
void scaledInverseReal2 (const float* src, float* dst, float scale) { direct::inverse2<true> (src, dst, scale); }

void scaledComplex1 (const float* src, float* dst, float scale) { halfsize::scaled1 (src, dst, scale); }
void complex2 (const float* src, float* dst) { halfsize::points2<false> (src, dst, 1.0f); }
void scaledComplex2 (const float* src, float* dst, float scale) { halfsize::points2<true> (src, dst, scale); }
} // namespace prim::sse2

//==============================================================================
std::uint8_t* primRealFftAllocWork (std::int32_t bytes)
{
    // The pointer comes straight from primMalloc, only cast to bytes, so it must be released
    // through primRealFftFreeWork, which hands it to primFree.
    return static_cast<std::uint8_t*> (primMalloc (bytes));
}

void primRealFftFreeWork (void* buffer)
{
    primFree (buffer);
}
