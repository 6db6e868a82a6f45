// The Sse3 block's dot products of further element types.

#include "primitives/DotProductKernels.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>
#include <utility>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse3
{
#include "primitives/src/kernels/ScalarAccess.h"
#include "primitives/src/kernels/DotProductKernels.h"
} // namespace prim::sse3

// Each entry in this file forwards its arguments unchanged to the matching template in
// prim::sse3::dot. That template is compiled inside the sse3 target region opened above. The count
// n is 64-bit, and results go only through the output pointer.
void primDotProductRealComplexKernelSse3 (const float* a, const float* bComplex, std::int64_t n, float* outComplex)
{
    prim::sse3::dot::dotRealComplex (a, bComplex, n, outComplex);
}

// Both inputs are complex here, unlike the real-by-complex entry above, which takes one real
// array.
void primDotProductComplexKernelSse3 (const float* aComplex, const float* bComplex, std::int64_t n, float* outComplex)
{
    prim::sse3::dot::dotComplex (aComplex, bComplex, n, outComplex);
}

// The 64-bit float form writes its single result through out.
void primDotProductFloat64KernelSse3 (const double* a, const double* b, std::int64_t n, double* out)
{
    prim::sse3::dot::dotFloat64 (a, b, n, out);
}

// Takes a real 64-bit array against a complex one; outComplex receives the complex result.
void primDotProductFloat64RealComplexKernelSse3 (const double* a, const double* bComplex, std::int64_t n, double* outComplex)
{
    prim::sse3::dot::dotFloat64RealComplex (a, bComplex, n, outComplex);
}

// Takes two complex 64-bit float inputs.
void primDotProductFloat64ComplexKernelSse3 (const double* aComplex, const double* bComplex, std::int64_t n, double* outComplex)
{
    prim::sse3::dot::dotFloat64Complex (aComplex, bComplex, n, outComplex);
}

// The scaled integer entries take multiplier as a pointer to a double and hand that pointer on
// rather than its value.
void primDotProductInt32ScaledKernelSse3 (const std::int32_t* a, const std::int32_t* b, std::int64_t n, std::int32_t* out,
                                          const double* multiplier)
{
    prim::sse3::dot::dotInt32Scaled (a, b, n, out, multiplier);
}

// Takes a real int32 array against a complex one, scaled by the same multiplier pointer.
void primDotProductInt32RealComplexScaledKernelSse3 (const std::int32_t* a, const std::int32_t* bComplex, std::int64_t n,
                                                     std::int32_t* outComplex, const double* multiplier)
{
    prim::sse3::dot::dotInt32RealComplexScaled (a, bComplex, n, outComplex, multiplier);
}

// Both int32 inputs are complex; the multiplier pointer is passed along as in the other scaled
// forms.
void primDotProductInt32ComplexScaledKernelSse3 (const std::int32_t* aComplex, const std::int32_t* bComplex, std::int64_t n,
                                                 std::int32_t* outComplex, const double* multiplier)
{
    prim::sse3::dot::dotInt32ComplexScaled (aComplex, bComplex, n, outComplex, multiplier);
}

// Mixes element widths: a is int16 while b and out are int32.
void primDotProductInt16Int32ScaledKernelSse3 (const std::int16_t* a, const std::int32_t* b, std::int64_t n, std::int32_t* out,
                                               const double* multiplier)
{
    prim::sse3::dot::dotInt16Int32Scaled (a, b, n, out, multiplier);
}

// Takes int16 inputs and writes an int64 output, with no multiplier argument.
void primDotProductInt16ToInt64KernelSse3 (const std::int16_t* a, const std::int16_t* b, std::int64_t n, std::int64_t* out)
{
    prim::sse3::dot::dotInt16ToInt64 (a, b, n, out);
}

// A second entry with the same signature as the one above, forwarding to dotInt16ToInt64NoPeel
// instead, so a caller can pick either.
void primDotProductInt16ToInt64NoPeelKernelSse3 (const std::int16_t* a, const std::int16_t* b, std::int64_t n, std::int64_t* out)
{
    prim::sse3::dot::dotInt16ToInt64NoPeel (a, b, n, out);
}

// Takes a real int16 array against a complex one, writing a complex int64 result.
void primDotProductInt16RealComplexToInt64KernelSse3 (const std::int16_t* a, const std::int16_t* bComplex, std::int64_t n,
                                                      std::int64_t* outComplex)
{
    prim::sse3::dot::dotInt16RealComplexToInt64 (a, bComplex, n, outComplex);
}

// Both int16 inputs are complex; the result is again written as int64.
void primDotProductInt16ComplexToInt64KernelSse3 (const std::int16_t* aComplex, const std::int16_t* bComplex, std::int64_t n,
                                                  std::int64_t* outComplex)
{
    prim::sse3::dot::dotInt16ComplexToInt64 (aComplex, bComplex, n, outComplex);
}

#pragma GCC pop_options
