#pragma once

#include <cstdint>

namespace reference
{
/** A complex result, real part first. */
template <class T>
struct Complex
{
    T re;
    T im;
};

// The float and double dot products, accumulator by accumulator in the order
// the kernels take their elements; the arrays' addresses choose the path as
// in the kernels. Arrays may lie at any address.
Complex<float> dotRealComplex (const float* a, const float* b, std::int64_t n);
Complex<float> dotComplex (const float* a, const float* b, std::int64_t n);
double dotFloat64 (const double* a, const double* b, std::int64_t n);
Complex<double> dotFloat64RealComplex (const double* a, const double* b, std::int64_t n);
Complex<double> dotFloat64Complex (const double* a, const double* b, std::int64_t n);

/** v saturated to int32 (NaN to -2^31), rounded to nearest, ties to even. */
std::int32_t saturatedNearest (double v);

// The scaled integer dot products: double sums in the kernels' order, times
// the multiplier, saturated and rounded to nearest.
std::int32_t dotInt32Scaled (const std::int32_t* a, const std::int32_t* b, std::int64_t n, double multiplier);
Complex<std::int32_t> dotInt32RealComplexScaled (const std::int32_t* a, const std::int32_t* b, std::int64_t n, double multiplier);
Complex<std::int32_t> dotInt32ComplexScaled (const std::int32_t* a, const std::int32_t* b, std::int64_t n, double multiplier);
std::int32_t dotInt16Int32Scaled (const std::int16_t* a, const std::int32_t* b, std::int64_t n, double multiplier);
} // namespace reference
