#pragma once

#include <cstdint>

namespace prim
{
/** The float count of n complex values, 2n in 32-bit arithmetic: from 2^30 on
    it wraps to a count that a float function refuses as a bad length. */
inline int floatCountOfComplex (int n)
{
    return static_cast<int> (static_cast<std::uint32_t> (n) * 2u);
}
} // namespace prim
