#pragma once

#include "primitives/PrimStatus.h"

#include <cstdint>

namespace prim
{
/** The float count of n complex values, 2n in 32-bit arithmetic: from 2^30 on
    it wraps to a count that a float function refuses as a bad length. */
inline int floatCountOfComplex (int n)
{
    return static_cast<int> (static_cast<std::uint32_t> (n) * 2u);
}

using FloatBinaryFunction = PrimStatus (*) (const float* src1, const float* src2, float* dst, int n);

/** A complex add or subtract: n <= 0 is a bad length before any pointer is
    looked at; otherwise the float function over the 2n floats. */
inline PrimStatus complexThroughFloats (FloatBinaryFunction floats, const float* src1, const float* src2, float* dst, int n)
{
    if (n <= 0)
        return primErrBadLength;
    return floats (src1, src2, dst, floatCountOfComplex (n));
}
} // namespace prim
