#include "primitives/reference/SqrtKernelsModel.h"

#include "primitives/src/FloatBits.h"

#include <emmintrin.h>

#include <cfloat>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace reference
{
using prim::bitsOf;
using prim::doubleWithBits;

float reciprocalRootEstimate (float x)
{
    return _mm_cvtss_f32 (_mm_rsqrt_ss (_mm_set_ss (x)));
}

namespace
{
bool signBit (float x)
{
    return (bitsOf (x) >> 31) != 0;
}

/** k r (3 - v r^2), in that order. */
template <class Real>
Real newtonReciprocalRoot (Real v, Real r, Real k)
{
    return (k * r) * (Real (3) - v * (r * r));
}

/** k v r (3 - v r^2), in that order: sqrt (v) * 2k. */
float newtonRoot (float v, float r, float k)
{
    return ((k * v) * r) * (3.0f - v * (r * r));
}

std::uint32_t upperHalf (double x)
{
    return static_cast<std::uint32_t> (bitsOf (x) >> 32);
}
} // namespace

//==============================================================================
// 64-bit floats

double estimatedRootFloat64 (double x)
{
    const std::uint64_t bits = bitsOf (x);
    const double m = doubleWithBits ((bits & 0x001FFFFFFFFFFFFFull) | 0x3FE0000000000000ull);
    const auto k = static_cast<std::int32_t> (upperHalf (x) - upperHalf (m)) / 2;

    const auto mSingle = static_cast<float> (m);
    const float r1 = newtonReciprocalRoot (mSingle, reciprocalRootEstimate (mSingle), 0.5f);
    const double y = newtonReciprocalRoot (m, static_cast<double> (r1), 0.5);
    const double s = m * y;
    const double root = (0.5 * s) * (3.0 - y * s);

    const std::uint32_t upper = upperHalf (root) + static_cast<std::uint32_t> (k);
    return doubleWithBits ((static_cast<std::uint64_t> (upper) << 32) | (bitsOf (root) & 0xFFFFFFFFull));
}

Float64Roots sqrtFloat64 (const std::vector<double>& x, std::uintptr_t dstAddress)
{
    const std::size_t n = x.size();
    Float64Roots out;
    out.values.resize (n);
    for (const double value : x)
        out.negative = out.negative || value < 0.0;

    std::size_t i = 0;
    if ((dstAddress & 8) != 0)
    {
        out.values[0] = std::sqrt (x[0]);
        i = 1;
    }
    for (; n - i >= 4; i += 4)
    {
        bool exact = false;
        for (std::size_t k = i; k < i + 4; ++k)
            exact = exact || ! (x[k] > DBL_MIN) || x[k] == INFINITY;
        for (std::size_t k = i; k < i + 4; ++k)
            out.values[k] = exact ? std::sqrt (x[k]) : estimatedRootFloat64 (x[k]);
    }
    for (; i < n; ++i)
        out.values[i] = std::sqrt (x[i]);
    return out;
}

//==============================================================================
// Complex values

namespace
{
/** |z|^2 / 4 of the halved parts, in single precision. */
float quarterSquare (std::complex<float> z, bool imaginaryFirst)
{
    const float a = 0.5f * z.real(), b = 0.5f * z.imag();
    return imaginaryFirst ? b * b + a * a : a * a + b * b;
}

/** Whether |z|^2 / 4 overflows single precision while both parts are finite. */
bool quarterSquareOverflows (std::complex<float> z)
{
    return std::isinf (quarterSquare (z, false)) && std::isfinite (z.real()) && std::isfinite (z.imag());
}

/** Whether a |z|^2 / 4 of s lies below the smallest normal value while a part
    is nonzero: then it has lost bits, or all of them. */
template <class Real>
bool tinySquare (std::complex<Real> z, Real s)
{
    return s < std::numeric_limits<Real>::min() && ! (z.real() == 0 && z.imag() == 0);
}

/** x rounded to 24 significant bits, halfway cases to even, as a float would
    hold it if its exponent had no bounds. */
double roundedToFloatBits (double x)
{
    int exponent;
    const double fraction = std::frexp (x, &exponent);
    return std::ldexp (std::nearbyint (std::ldexp (fraction, 24)), exponent - 24);
}

/** sqrt (|a| + sqrt (a^2 + b^2)) in correctly rounded single-precision
    operations without bounds on the exponent, for halved parts a, b (floats,
    or the exact halves of floats) whose squares overflow or underflow a float.
    Each operation is done in double and rounded to 24 bits: rounding twice
    gives the once-rounded result for these operations (53 >= 2 * 24 + 2). */
double unboundedRootOfSum (double a, double b)
{
    const double s = roundedToFloatBits (roundedToFloatBits (a * a) + roundedToFloatBits (b * b));
    const double t = roundedToFloatBits (std::fabs (a) + roundedToFloatBits (std::sqrt (s)));
    return roundedToFloatBits (std::sqrt (t));
}

/** w and q of the correctly rounded form: sqrt (|a| + sqrt (s)), |b| / w (/ 0.5
    for a w of 0), with a = x / 2 and b = y / 2 in single precision. An s that
    overflows for finite parts takes w as if the exponent had no bounds (w
    itself is in range); a tiny s takes w and q so, from the exact halves of
    the parts (0.5f * x rounds a subnormal x). */
void exactParts (std::complex<float> z, float s, float& w, float& q)
{
    if (tinySquare (z, s))
    {
        const double exactA = 0.5 * double (z.real()), exactB = 0.5 * double (z.imag());
        const double unboundedW = unboundedRootOfSum (exactA, exactB);
        w = static_cast<float> (unboundedW);
        q = static_cast<float> (roundedToFloatBits (std::fabs (exactB) / unboundedW));
        return;
    }
    const float a = 0.5f * z.real(), b = 0.5f * z.imag();
    const bool overflows = std::isinf (s) && std::isfinite (a) && std::isfinite (b);
    w = overflows ? static_cast<float> (unboundedRootOfSum (a, b)) : std::sqrt (std::fabs (a) + std::sqrt (s));
    q = std::fabs (b) / (w == 0.0f ? 0.5f : w);
}

/** One value of the Sse42 kernel, in a group that takes the correctly rounded
    form or the estimates. */
std::complex<float> sqrtComplexSse42Value (std::complex<float> z, bool exactGroup)
{
    const float a = 0.5f * z.real(), b = 0.5f * z.imag();
    const float s = a * a + b * b;
    float w = 0.0f, q = 0.0f;
    if (exactGroup)
        exactParts (z, s, w, q);
    else if (s != 0.0f)
    {
        const float t = std::fabs (a) + newtonRoot (s, reciprocalRootEstimate (s), 0.5f);
        const float u = newtonReciprocalRoot (t, reciprocalRootEstimate (t), 0.5f);
        w = t * u;
        q = std::fabs (b) * u;
    }
    // The imaginary sign by y itself; the real one by a, or by x for a tiny
    // value (the half of -2^-149 is -0).
    const bool realNonNegative = 0.0f <= (tinySquare (z, s) ? z.real() : a);
    const float magnitude = realNonNegative ? q : w;
    return { realNonNegative ? w : q, magnitude * (0.0f <= z.imag() ? 1.0f : -1.0f) };
}
} // namespace

std::vector<std::complex<float>> sqrtComplexSse42 (const std::vector<std::complex<float>>& z, std::uintptr_t dstAddress)
{
    const std::size_t n = z.size();
    std::vector<std::complex<float>> out (n);
    // The groups: a head value alone, fours, a pair, a last value (their
    // spare lanes hold 3.0 or copies, which never make a group exact).
    const auto group = [&] (std::size_t first, std::size_t count) {
        bool exact = false;
        for (std::size_t k = first; k < first + count; ++k)
            exact = exact || tinySquare (z[k], quarterSquare (z[k], false)) || quarterSquareOverflows (z[k]);
        for (std::size_t k = first; k < first + count; ++k)
            out[k] = sqrtComplexSse42Value (z[k], exact);
    };
    std::size_t i = 0;
    if (n > 0 && (dstAddress & 8) != 0)
        group (i++, 1);
    for (; n - i >= 4; i += 4)
        group (i, 4);
    if (n - i >= 2)
    {
        group (i, 2);
        i += 2;
    }
    if (i < n)
        group (i, 1);
    return out;
}

std::vector<std::complex<float>> sqrtComplexSse3 (const std::vector<std::complex<float>>& z, std::uintptr_t dstAddress)
{
    const std::size_t n = z.size();
    std::vector<std::complex<float>> out (n);
    // One sign rule everywhere: a sign bit set counts as negative; the
    // imaginary part is m - 2m there, so a zero stays +0.
    const auto withSigns = [] (std::complex<float> value, float w, float q) -> std::complex<float> {
        const float magnitude = signBit (value.real()) ? w : q;
        return { signBit (value.real()) ? q : w, signBit (value.imag()) ? magnitude - 2.0f * magnitude : magnitude };
    };

    std::size_t i = 0;
    if (n > 0 && (dstAddress & 8) != 0)
    {
        // A zero gives (+0, +0) through the correctly rounded form too.
        float w, q;
        exactParts (z[0], quarterSquare (z[0], true), w, q);
        out[0] = withSigns (z[0], w, q);
        i = 1;
    }

    for (; i < n; i += 8)
    {
        const std::size_t end = std::min (n, i + 8);
        bool exact = false;
        for (std::size_t k = i; k < end; ++k)
            exact = exact || quarterSquare (z[k], true) < FLT_MIN || quarterSquareOverflows (z[k]);
        for (std::size_t k = i; k < end; ++k)
        {
            const float a = 0.5f * z[k].real(), b = 0.5f * z[k].imag();
            const float s = quarterSquare (z[k], true);
            float w, q;
            if (exact)
                exactParts (z[k], s, w, q);
            else
            {
                const float t = newtonRoot (s, reciprocalRootEstimate (s), 0.5f) + std::fabs (a);
                const float u = newtonReciprocalRoot (t, reciprocalRootEstimate (t), 0.5f);
                w = t * u;
                q = std::fabs (b) * u;
            }
            out[k] = withSigns (z[k], w, q);
        }
    }
    return out;
}

std::vector<std::complex<double>> sqrtFloat64Complex (const std::vector<std::complex<double>>& z)
{
    const std::size_t n = z.size();
    std::vector<std::complex<double>> out (n);
    // A tiny value divides its scaled |b| by its scaled w and scales the
    // quotient back by 2^e (0 for the others).
    std::vector<double> w (n), divisor (n), numerator (n);
    std::vector<int> backExponent (n, 0);
    std::vector<bool> overflows (n), tiny (n);
    for (std::size_t k = 0; k < n; ++k)
    {
        const double a = 0.5 * z[k].real(), b = 0.5 * z[k].imag();
        const double s = a * a + b * b;
        overflows[k] = std::isinf (s) && std::isfinite (a) && std::isfinite (b);
        tiny[k] = tinySquare (z[k], s);
        numerator[k] = std::fabs (b);
        if (overflows[k])
        {
            // The same operations on the parts times 2^-2e, with the larger part
            // then in [1, 4); the smaller one's loss lies far below their rounding.
            int e;
            std::frexp (std::max (std::fabs (a), std::fabs (b)), &e);
            e = (e - 1) / 2;
            const double scaledA = std::ldexp (std::fabs (a), -2 * e), scaledB = std::ldexp (std::fabs (b), -2 * e);
            w[k] = std::ldexp (std::sqrt (scaledA + std::sqrt (scaledA * scaledA + scaledB * scaledB)), e);
        }
        else if (tiny[k])
        {
            // The same on the exact halves of the parts times 2^-2e, the larger
            // then in [0.5, 2) (0.5 * x rounds a subnormal x).
            const int e = static_cast<int> (std::floor (std::ilogb (std::max (std::fabs (z[k].real()), std::fabs (z[k].imag()))) / 2.0));
            const double scaledA = std::ldexp (std::fabs (z[k].real()), -2 * e - 1), scaledB = std::ldexp (std::fabs (z[k].imag()), -2 * e - 1);
            w[k] = std::ldexp (std::sqrt (scaledA + std::sqrt (scaledA * scaledA + scaledB * scaledB)), e);
            numerator[k] = scaledB;
            backExponent[k] = e;
        }
        else
            w[k] = std::sqrt (std::fabs (a) + std::sqrt (s));
        divisor[k] = tiny[k] ? std::ldexp (w[k], -backExponent[k]) : w[k] == 0.0 ? 1.0 : w[k];
    }

    std::vector<double> reciprocal (n);
    std::size_t i = 0;
    for (; n - i >= 4; i += 4)
    {
        // A group holding an overflowing value, or one whose w1 w2 is not
        // finite and nonzero (an infinite or NaN value), divides value by value.
        bool alone = false;
        for (std::size_t k = 0; k < 2; ++k)
        {
            const double product = divisor[i + k] * divisor[i + k + 2];
            alone = alone || overflows[i + k] || overflows[i + k + 2] || ! (std::isfinite (product) && product != 0.0);
        }
        for (std::size_t k = 0; k < 2; ++k)
        {
            const double inverse = 1.0 / (divisor[i + k] * divisor[i + k + 2]);
            reciprocal[i + k] = alone ? 1.0 / divisor[i + k] : divisor[i + k + 2] * inverse;
            reciprocal[i + k + 2] = alone ? 1.0 / divisor[i + k + 2] : divisor[i + k] * inverse;
        }
    }
    for (; i < n; ++i)
        reciprocal[i] = 1.0 / divisor[i];

    for (std::size_t k = 0; k < n; ++k)
    {
        const double q = std::ldexp (numerator[k] * reciprocal[k], backExponent[k]);
        // The imaginary sign by y itself; the real one by a, or by x for a tiny
        // value (the half of -2^-1074 is -0).
        const bool realNegative = tiny[k] ? z[k].real() < 0.0 : 0.5 * z[k].real() < 0.0;
        const double magnitude = realNegative ? w[k] : q;
        out[k] = { realNegative ? q : w[k], magnitude * (z[k].imag() < 0.0 ? -1.0 : 1.0) };
    }
    return out;
}

//==============================================================================
// Integers

namespace
{
/** floor (sqrt (x)) of a 128-bit value. */
unsigned __int128 floorRoot (unsigned __int128 x)
{
    // A double's root is within one of it below 2^52; long double for the rest.
    auto r = x < (static_cast<unsigned __int128> (1) << 52) ? static_cast<unsigned __int128> (std::sqrt (static_cast<double> (x)))
                                                            : static_cast<unsigned __int128> (std::sqrt (static_cast<long double> (x)));
    while (r * r > x)
        --r;
    while ((r + 1) * (r + 1) <= x)
        ++r;
    return r;
}

/** The estimate of sqrt (v): v times the processor's reciprocal-root estimate,
    or the correctly rounded root in a group that takes it. */
float estimatedRoot (float v, bool exact)
{
    return exact ? std::sqrt (v) : v * reciprocalRootEstimate (v);
}

std::int16_t sqrtInt16Lane (std::int16_t input, int s, bool exact)
{
    std::int64_t x = std::max<std::int64_t> (input, 0);
    if (s == 0)
    {
        const auto y = static_cast<std::int64_t> (estimatedRoot (static_cast<float> (x), exact));
        return static_cast<std::int16_t> (x - y > y * y ? y + 1 : y);
    }
    if (s == 1)
    {
        const auto y = static_cast<std::int64_t> (estimatedRoot (static_cast<float> (x), exact));
        const std::int64_t h = y >> 1;
        return static_cast<std::int16_t> (std::min<std::int64_t> (x + (h & 1), 32767) > (y | 1) * (y | 1) ? h + 1 : h);
    }
    if (s >= 2)
    {
        float factor = 1.0f;
        for (int k = 0; k < s; ++k)
            factor *= 0.25f;
        const auto y = static_cast<std::int64_t> (estimatedRoot (static_cast<float> (x) * factor, exact));
        const std::int64_t boundRoot = ((2 * y + 1) << (s - 1)) & 0xFFFF;
        const std::int64_t bound = (boundRoot * boundRoot) & 0xFFFF;
        return static_cast<std::int16_t> (std::min<std::int64_t> (x + (y & 1), 32767) > bound ? y + 1 : y);
    }
    if (s <= -9)
        x = std::min<std::int64_t> (x, 65535 >> std::min (-2 * s - 15, 16));
    const std::int64_t v = x << (-2 * s);
    const auto value = static_cast<float> (v);
    const float e = s >= -3 || exact ? estimatedRoot (value, exact) : newtonRoot (value, reciprocalRootEstimate (value), 0.5f);
    const auto y = static_cast<std::int64_t> (e);
    if (y >= 32767)
        return 32767;
    return static_cast<std::int16_t> (v - y > y * y ? y + 1 : y);
}
} // namespace

std::uint64_t roundedScaledRoot (std::uint64_t x, int s)
{
    if (s <= 0)
    {
        if (x != 0 && -2 * s > 62)
            return UINT64_MAX;
        const unsigned __int128 v = static_cast<unsigned __int128> (x) << (-2 * s);
        const unsigned __int128 r = floorRoot (v);
        // No ties: v is an integer, (r + 1/2)^2 is not.
        const unsigned __int128 rounded = v > r * r + r ? r + 1 : r;
        return rounded > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t> (rounded);
    }
    if (s > 40)
        return 0;
    // q = floor (sqrt (x) / 2^s); sqrt (x) 2^-s against q + 1/2: x against (2q + 1)^2 4^(s - 1).
    const unsigned __int128 q = floorRoot (x) >> s;
    const unsigned __int128 bound = (2 * q + 1) * (2 * q + 1) << (2 * (s - 1));
    if (x > bound || (x == bound && (q & 1) != 0))
        return static_cast<std::uint64_t> (q + 1);
    return static_cast<std::uint64_t> (q);
}

Int16Roots sqrtInt16Scaled (const std::vector<std::int16_t>& x, std::uintptr_t dstAddress, int s)
{
    const std::size_t n = x.size();
    Int16Roots out;
    out.values.resize (n);
    const auto group = [&] (std::size_t first, std::size_t count) {
        bool exact = false;
        for (std::size_t k = first; k < first + count; ++k)
        {
            exact = exact || x[k] <= 0;
            out.negative = out.negative || x[k] < 0;
        }
        for (std::size_t k = first; k < first + count; ++k)
            out.values[k] = sqrtInt16Lane (x[k], s, exact);
    };

    std::size_t i = 0;
    if ((dstAddress & 14) != 0)
    {
        i = std::min (n, 8 - (dstAddress & 14) / 2);
        group (0, i);
    }
    for (; i < n; i += 8)
        group (i, std::min<std::size_t> (8, n - i));
    return out;
}

namespace
{
/** Conversions in the current rounding mode, as the processor makes them
    (0x80000000 for what does not fit). */
std::int32_t convertInCurrentMode (float x)
{
    return _mm_cvtss_si32 (_mm_set_ss (x));
}

std::int32_t convertInCurrentMode (double x)
{
    return _mm_cvtsd_si32 (_mm_set_sd (x));
}

std::int16_t saturated16 (std::int64_t x)
{
    return static_cast<std::int16_t> (std::clamp<std::int64_t> (x, -32768, 32767));
}

/** sqrt of a non-negative integer: the estimate of a (of 0.5 for 0) refined on a itself. */
float rootOfInt (std::int64_t a)
{
    const auto value = static_cast<float> (a);
    return newtonRoot (value, reciprocalRootEstimate (a == 0 ? 0.5f : value), 0.5f);
}

double halfQuarterPower (int s)
{
    return doubleWithBits (static_cast<std::uint64_t> (511 - s) << 53);
}

/** |z| from the 32-bit x^2 + y^2, whose one overflow (-32768, -32768) wraps
    to -2^31 and is taken back by the absolute value. */
double magnitudeOf (Int16Complex z)
{
    const std::int64_t squared = std::int64_t (z.re) * z.re + std::int64_t (z.im) * z.im;
    const auto wrapped = static_cast<std::int32_t> (static_cast<std::uint32_t> (squared));
    return std::sqrt (std::fabs (static_cast<double> (wrapped)));
}
} // namespace

Int16Complex sqrtInt16Complex (Int16Complex z)
{
    // x^2 + y^2 wraps only for (-32768, -32768), to 2^31 - 1 here.
    const std::int64_t m = std::min<std::int64_t> (std::int64_t (z.re) * z.re + std::int64_t (z.im) * z.im, 2147483647);
    const float v = m == 0 ? 0.5f : static_cast<float> (m);
    const auto truncated = static_cast<std::int64_t> (newtonRoot (v, reciprocalRootEstimate (v), 0.5f));
    const std::int64_t magnitude = m > truncated * truncated + truncated ? truncated + 1 : truncated;
    const std::int64_t p = magnitude + z.re, q = magnitude - z.re;
    const std::int32_t real = convertInCurrentMode (rootOfInt ((p >> 1) + (p & 1)));
    const std::int32_t imaginary = convertInCurrentMode (rootOfInt ((q >> 1) + (q & 1)));
    return { saturated16 (real), saturated16 (z.im < 0 ? -std::int64_t (imaginary) : imaginary) };
}

Int16Complex sqrtInt16ComplexScaled (Int16Complex z, int s)
{
    const double f = halfQuarterPower (s), magnitude = magnitudeOf (z);
    const std::int32_t real = convertInCurrentMode (std::min (std::sqrt ((magnitude + z.re) * f), 2147483647.0));
    const std::int32_t imaginary = convertInCurrentMode (std::min (std::sqrt ((magnitude - z.re) * f), 2147483647.0));
    return { saturated16 (real), saturated16 (z.im < 0 ? -std::int64_t { imaginary } : imaginary) };
}

Int16Complex sqrtInt16ComplexScaledClamped (Int16Complex z, int s)
{
    const double f = halfQuarterPower (s), magnitude = magnitudeOf (z);
    const double w = std::sqrt ((magnitude + std::fabs (double (z.re))) * f);
    const double q = (std::fabs (double (z.im)) * f) / (w == 0.0 ? f : w);
    const double real = std::min (z.re < 0 ? q : w, 2147483647.0);
    const double imaginaryMagnitude = z.re < 0 ? w : q;
    const double imaginary = std::clamp (z.im < 0 ? -imaginaryMagnitude : imaginaryMagnitude, -2147483648.0, 2147483647.0);
    return { saturated16 (convertInCurrentMode (real)), saturated16 (convertInCurrentMode (imaginary)) };
}
} // namespace reference
