#pragma once

#include <cstdint>

namespace reference
{
/** The double sum in the kernels' order: src[0] alone into lane 0 of A0 when
    the array starts 8 bytes past a 16-byte boundary; pairs into A0..A3 in turn
    over steps of 8; A0 = (A0 + A1) + (A2 + A3); the rest into A0 (pairs, then
    one into lane 0); lane 1 + lane 0. src may lie at any address. */
double sumFloat64 (const double* src, int n);

/** The complex float sums widened to double, in the order of the four complex
    accumulators: {re, im}. */
struct ComplexSum
{
    double re;
    double im;
};
ComplexSum sumComplex (const float* src, std::int64_t n);

/** x times 2^-sf rounded once, for every sf, clamped to the int32 range (NaN
    to -2^31), rounded in the current rounding mode. */
std::int32_t convertScaled (double x, int sf);
} // namespace reference
