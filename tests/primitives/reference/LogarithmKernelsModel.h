#pragma once

#include <cstdint>
#include <vector>

namespace reference
{
/** ln of a double by the stated table arithmetic (the special values too); kind
    receives 2 for an input that counts as zero, 4 for one with its sign bit
    set, else 0. */
double lnFloat64 (double x, int& kind);

struct LnFloat64Row
{
    double r, a, b;
};

/** Row j (0 to 64) of the double logarithm's table, as the kernels hold it. */
LnFloat64Row lnFloat64TableRow (int j);

/** Where the eight-wide run of an integer logarithm kernel lies: elements
    first .. first + count - 1 (count 0: none). */
struct EightWideRun
{
    std::int64_t first = 0;
    std::int64_t count = 0;
};

struct IntegerLogarithms
{
    std::vector<std::int32_t> values; ///< before the 16-bit saturation
    int flag = 0;
};

/** 2^-scaleFactor by its bits, 0x3F800000 - scaleFactor 2^23, for scaleFactor
    in -127 .. 126; +0 above, +infinity below. */
float scaleMultiplier (std::int32_t scaleFactor);

/** What an integer logarithm kernel writes (as int32, clamped to +-2147483520;
    a zero or negative input gives INT32_MIN) for x with multiplier m: single
    precision, s by division, except in the run, where each group of eight
    shares one division between its halves. */
IntegerLogarithms lnIntegers (const std::vector<std::int32_t>& x, float m, EightWideRun run);

/** value saturated to -32768 .. 32767. */
std::int16_t saturate16 (std::int32_t value);
} // namespace reference
