// The Sse42 block's division kernels: SSE and SSE2 only, but for the byte
// widening of the 8-bit constant division, which uses the SSSE3 byte shuffle.

#include "primitives/DivisionKernels.h"
#include "primitives/src/DivisionGroup.h"
#include "primitives/src/DivisionKernelSteps.h"

#include <immintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#pragma GCC push_options
#pragma GCC target ("sse3")

namespace prim::sse42
{
#include "primitives/src/kernels/DivisionKernels.h"
} // namespace prim::sse42

using namespace prim::sse42::division;

// Divides every element by the one constant through constantOverFloats. The group step
// primDivGroupSse42 is given as a template argument, so it is fixed when this entry is compiled
// rather than passed as a pointer at run time. The int from constantOverFloats is returned
// unchanged.
int primConstDivKernelSse42 (const float* src, const float* constant, float* dst, int n)
{
    return constantOverFloats<&primDivGroupSse42> (src, constant, dst, n);
}

// Divides one quad of complex values, each operand held as a low and high register. flag is
// dereferenced before the call, so it must point to a valid int; re and im must be valid too.
void primDivComplexQuadSse42 (__m128 divisorLow, __m128 divisorHigh, __m128 dividendLow, __m128 dividendHigh, __m128* re,
                              __m128* im, int* flag)
{
    // The quotient comes back as one value, and its re and im parts are then stored through the
    // two output pointers.
    const auto q = divideComplexQuad (divisorLow, divisorHigh, dividendLow, dividendHigh, *flag);
    *re = q.re;
    *im = q.im;
}

// A temporary ComplexFloatDivision bundles the four arguments and divide() runs on it at once. Its
// result is the kernel's result.
int primDivComplexKernelSse42 (const float* src1, const float* src2, float* dst, int n)
{
    return ComplexFloatDivision { src1, src2, dst, n }.divide();
}

// Uses the same bundle-then-divide pattern, for 64-bit floats.
int primDivFloat64KernelSse42 (const double* src1, const double* src2, double* dst, int n)
{
    return Float64Division { src1, src2, dst, n }.divide();
}

// Uses the same pattern again, for complex 64-bit floats.
int primDivFloat64ComplexKernelSse42 (const double* src1, const double* src2, double* dst, int n)
{
    return Float64ComplexDivision { src1, src2, dst, n }.divide();
}

// Of the element-pair divisions here, this is the only one routed to a helper carrying the block's
// own suffix. sf is passed through untouched.
int primDivInt16ScaledKernelSse42 (const std::int16_t* src1, const std::int16_t* src2, std::int16_t* dst, int n, int sf)
{
    return int16ScaledSse42 (src1, src2, dst, n, sf);
}

int primDivInt32ScaledKernelSse42 (const std::int32_t* src1, const std::int32_t* src2, std::int32_t* dst, int n, int sf)
{
    return int32Scaled (src1, src2, dst, n, sf);
}

int primDivInt32ByInt16ScaledKernelSse42 (const std::int16_t* src1, const std::int32_t* src2, std::int16_t* dst, int n, int sf)
{
    return int32ByInt16Scaled (src1, src2, dst, n, sf);
}

int primDivInt16ComplexScaledKernelSse42 (const std::int32_t* src1, const std::int32_t* src2, std::int32_t* dst, int n, int sf)
{
    return int16ComplexScaled (src1, src2, dst, n, sf);
}

// The divider is built once from c and sf, and then divide streams src into dst. Nothing is
// reported back to the caller.
void primDivConstInt16ComplexScaledKernelSse42 (const std::int32_t* src, std::int32_t c, std::int32_t* dst, int n, int sf)
{
    Int16ComplexByConstant (c, sf).divide (src, dst, n);
}

void primDivConstInt16ScaledKernelSse42 (const std::int16_t* src, std::int16_t c, std::int16_t* dst, int n, int sf)
{
    Int16ByConstant (c, sf).divide (src, dst, n);
}

// The 8-bit scaled division goes through the same bundle-then-divide pattern as the float kernels,
// carrying sf as a fifth member.
int primDivUInt8ScaledKernelSse42 (const std::uint8_t* src1, const std::uint8_t* src2, std::uint8_t* dst, int n, int sf)
{
    return UInt8ScaledDivision { src1, src2, dst, n, sf }.divide();
}

// c is converted to float before the object is built, so the object receives, for example, 3 as
// 3.0f.
int primConstDivUInt16KernelSse42 (const std::uint16_t* src, std::uint16_t c, std::uint16_t* dst, int n)
{
    return UInt16ConstantOverElements { src, float (c), dst, n }.divide();
}

#pragma GCC pop_options

// The byte widening of the 8-bit constant division: the only SSSE3 code of the block.
#pragma GCC push_options
#pragma GCC target ("ssse3")

namespace prim::sse42::bytes
{
#include "primitives/src/kernels/DivisionKernels.h"
} // namespace prim::sse42::bytes

// Uses the second copy of the division header, compiled into prim::sse42::bytes so its definitions
// do not collide with the first inclusion above.
void primDivConstUInt8ScaledKernelSse42 (const std::uint8_t* src, std::uint8_t c, std::uint8_t* dst, int n, int sf)
{
    namespace bytes = prim::sse42::bytes::division;
    // The Shuffle template argument is what selects the shuffle-based widening for this kernel.
    bytes::UInt8ByConstant<bytes::ByteWidening::Shuffle> (c, sf).divide (src, dst, n);
}

#pragma GCC pop_options
