/*
 * Models what each float and integer division kernel writes, lane by lane, and whether it raises
 * its zero-divisor flag. The float paths reuse the estimate, trust and exact helpers of DivSqrt.
 * Data and the destination address decide which lanes take a hardware-estimate path and which take
 * exact arithmetic. The vector models return a KernelResult whose values follow the input order
 * and whose flag becomes 1 once a zero divisor or squared magnitude is met.
 */
#include "primitives/reference/DivisionKernelsModel.h"

#include "primitives/reference/DivSqrt.h"

#include <emmintrin.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace reference
{
KernelResult<float> constantOverFloats (const std::vector<float>& src, float constant, std::uintptr_t srcAddress,
                                        std::uintptr_t dstAddress)
{
    const int n = static_cast<int> (src.size());
    KernelResult<float> out;
    out.values.resize (src.size());
    int i = 0;
    // The constant is the dividend and each source element the divisor; a zero source lane is
    // always untrusted, so its group goes exact.
    const auto group = [&] (int count) {
        bool exact = false;
        for (int k = i; k < i + count; ++k)
            exact = exact || quotientUntrusted (src[std::size_t (k)], constant);
        for (int k = i; k < i + count; ++k)
        {
            const float d = src[std::size_t (k)];
            // The flag is raised only together with the exact path, which every zero divisor
            // takes.
            out.flag |= exact && d == 0.0f ? 1 : 0;
            out.values[std::size_t (k)] = exact ? exactQuotient (d, constant) : estimatedQuotient (d, constant);
        }
        i += count;
    };
    // The alignment steps match the Sse division but with no groups of eight: after at most one
    // single and one pair, the rest goes in fours.
    if (((srcAddress | dstAddress) & 3) == 0)
    {
        if ((dstAddress & 4) != 0)
            group (1);
        if (((dstAddress + 4 * std::uintptr_t (i)) & 8) != 0 && n - i >= 2)
            group (2);
    }
    while (n - i >= 4)
        group (4);
    for (const int count : { 2, 1 })
        if (n - i >= count)
            group (count);
    return out;
}

KernelResult<float> complexFloatDivision (const std::vector<float>& src1, const std::vector<float>& src2)
{
    KernelResult<float> out;
    out.values.resize (src1.size());
    for (std::size_t k = 0; k + 1 < src1.size(); k += 2)
    {
        // Each pair computes src2 / src1 as b conj(a) / |a|^2, using one refined reciprocal of
        // |a|^2.
        const float ar = src1[k], ai = src1[k + 1], br = src2[k], bi = src2[k + 1];
        float d = ar * ar + ai * ai;
        const float numeratorRe = ar * br + bi * ai;
        const float numeratorIm = ar * bi - ai * br;
        const bool zero = d == 0.0f;
        // A zero |a|^2 is replaced by 2 to keep the estimate finite. The NaN added below then
        // makes both parts NaN, and the flag records the zero. A square that underflows to zero
        // also takes this path.
        if (zero)
            d = 2.0f;
        const float r = _mm_cvtss_f32 (_mm_rcp_ss (_mm_set_ss (d)));
        float r1 = (2.0f - d * r) * r;
        if (zero)
        {
            r1 = r1 + __builtin_nanf ("");
            out.flag = 1;
        }
        float re = numeratorRe * r1, im = numeratorIm * r1;
        const bool finiteOperands = std::isfinite (ar) && std::isfinite (ai) && std::isfinite (br) && std::isfinite (bi);
        // Finite operands whose estimate or products leave the float range are redone in double.
        // E.g. ar = 1e20, ai = 0 makes d infinite and r = 0, and the double path still returns the
        // finite quotient.
        if (! zero && finiteOperands && (r == 0.0f || std::isinf (r) || ! std::isfinite (re) || ! std::isfinite (im)))
        {
            const double exactD = double (ar) * ar + double (ai) * ai;
            re = float ((double (ar) * br + double (bi) * ai) / exactD);
            im = float ((double (ar) * bi - double (ai) * br) / exactD);
        }
        out.values[k] = re;
        out.values[k + 1] = im;
    }
    return out;
}

namespace
{
double zeroDivisorQuotient (double x)
{
    // Infinity with the dividend's sign; a zero or NaN dividend gives NaN.
    return x > 0.0 ? INFINITY : x < 0.0 ? -INFINITY : __builtin_nan ("");
}

bool normal (double v)
{
    // Zero, subnormals, infinities and NaN all fail, NaN because its comparisons are false.
    return std::fabs (v) >= DBL_MIN && std::fabs (v) <= DBL_MAX;
}

double roundToFourUnits (double q)
{
    std::uint64_t bits;
    std::memcpy (&bits, &q, sizeof bits);
    // Adding 2 and clearing the low two bits rounds the pattern to a multiple of four units in the
    // last place, half up. E.g. a pattern ending in binary 01 drops to 00, and one ending in 10
    // rises to 100.
    bits = (bits + 2) & ~std::uint64_t (3);
    std::memcpy (&q, &bits, sizeof q);
    return q;
}
} // namespace

KernelResult<double> float64Division (const std::vector<double>& d, const std::vector<double>& x, std::uintptr_t dstAddress)
{
    const std::size_t n = d.size();
    KernelResult<double> out;
    out.values.resize (n);
    std::size_t i = 0;
    const auto scalar = [&] (std::size_t k) {
        if (d[k] == 0.0)
        {
            out.flag = 1;
            out.values[k] = zeroDivisorQuotient (x[k]);
        }
        else
            out.values[k] = x[k] / d[k];
    };
    // A dst with address bit 3 set takes one scalar lane first.
    if ((dstAddress & 8) != 0)
        scalar (i++);
    // Groups of eight share two divisions. Lanes l, l + 2, l + 4 and l + 6 for each l in {0, 1}
    // multiply into p[l], so each quotient is x times the other three divisors over p, which is x
    // / d for that lane.
    for (; i < n && n - i >= 8; i += 8)
    {
        double a[2], b[2], p[2];
        bool careful = false;
        for (std::size_t l = 0; l < 2; ++l)
        {
            a[l] = d[i + l] * d[i + 4 + l];
            b[l] = d[i + 2 + l] * d[i + 6 + l];
            p[l] = a[l] * b[l];
            // Any non-normal partial product, or any zero or subnormal divisor, sends all eight
            // lanes to scalar division. This also catches the four-way product overflowing.
            careful = careful || ! normal (p[l]) || ! normal (a[l]) || ! normal (b[l]);
        }
        for (std::size_t k = i; k < i + 8; ++k)
            careful = careful || std::fabs (d[k]) < DBL_MIN;
        for (std::size_t l = 0; l < 2; ++l)
        {
            // Each careful pass covers lanes i + l, i + l + 2, i + l + 4 and i + l + 6, so the two
            // passes cover all eight.
            if (careful)
                for (std::size_t k = i + l; k < i + 8; k += 2)
                    scalar (k);
            else
            {
                const double r = 1.0 / p[l];
                const double br = b[l] * r, ar = a[l] * r;
                out.values[i + l] = roundToFourUnits ((d[i + 4 + l] * br) * x[i + l]);
                out.values[i + 2 + l] = roundToFourUnits ((d[i + 6 + l] * ar) * x[i + 2 + l]);
                out.values[i + 4 + l] = roundToFourUnits ((d[i + l] * br) * x[i + 4 + l]);
                out.values[i + 6 + l] = roundToFourUnits ((d[i + 2 + l] * ar) * x[i + 6 + l]);
            }
        }
    }
    // Any tail under eight, or a whole array shorter than eight, is divided lane by lane.
    for (; i < n; ++i)
        scalar (i);
    return out;
}

KernelResult<double> float64ComplexDivision (const std::vector<double>& a, const std::vector<double>& x)
{
    const std::size_t n = a.size() / 2;
    KernelResult<double> out;
    out.values.resize (a.size());
    // Each element is x conj(a) / |a|^2, so the function divides x by a.
    const auto quotient = [&] (std::size_t k, double reciprocal) {
        const double ar = a[2 * k], ai = a[2 * k + 1], xr = x[2 * k], xi = x[2 * k + 1];
        out.values[2 * k] = (ar * xr + xi * ai) * reciprocal;
        out.values[2 * k + 1] = (ar * xi - ai * xr) * reciprocal;
    };
    const auto squaredMagnitude = [&] (std::size_t k) { return a[2 * k] * a[2 * k] + a[2 * k + 1] * a[2 * k + 1]; };
    std::size_t k = 0;
    for (; k + 2 <= n; k += 2)
    {
        const double d0 = squaredMagnitude (k), d1 = squaredMagnitude (k + 1), p = d0 * d1;
        // Two elements share one division when both squared magnitudes and their product are
        // normal.
        if (normal (p) && normal (d0) && normal (d1))
        {
            const double r = 1.0 / p;
            // d1 / (d0 d1) is 1 / d0, so each element gets its own reciprocal from the shared one.
            quotient (k, d1 * r);
            quotient (k + 1, d0 * r);
            continue;
        }
        // Otherwise each element divides alone; a zero |a|^2 turns into NaN, making both parts NaN
        // and raising the flag.
        for (const std::size_t m : { k, k + 1 })
        {
            double dm = squaredMagnitude (m);
            if (dm == 0.0)
            {
                out.flag = 1;
                dm = __builtin_nan ("");
            }
            quotient (m, 1.0 / dm);
        }
    }
    // For an odd last element, a zero or NaN |a|^2 gives NaN parts directly, and only a zero
    // raises the flag.
    if (k < n)
    {
        const double d = squaredMagnitude (k);
        if (d == 0.0 || std::isnan (d))
        {
            out.values[2 * k] = out.values[2 * k + 1] = __builtin_nan ("");
            out.flag = d == 0.0 ? 1 : out.flag;
        }
        else
            quotient (k, 1.0 / d);
    }
    return out;
}

namespace
{
float reciprocalEstimate (float d)
{
    return _mm_cvtss_f32 (_mm_rcp_ss (_mm_set_ss (d)));
}

std::uint32_t patternOf (float v)
{
    std::uint32_t bits;
    std::memcpy (&bits, &v, sizeof bits);
    return bits;
}

float withPattern (std::uint32_t bits)
{
    float v;
    std::memcpy (&v, &bits, sizeof v);
    return v;
}

/** Converted in MXCSR's rounding mode (0x80000000 out of range), saturated. */
std::int16_t saturated16 (float q)
{
    const int v = _mm_cvtss_si32 (_mm_set_ss (q));
    // A NaN or out-of-range float converts to 0x80000000 and so ends at -32768, whatever its sign.
    return std::int16_t (v > 32767 ? 32767 : v < -32768 ? -32768 : v);
}

std::int16_t clamped16 (double q)
{
    // Clamping before the conversion keeps a large positive q at 32767; fmax drops a NaN, so a NaN
    // gives -32768.
    q = std::fmin (std::fmax (q, -32768.0), 32767.0);
    return std::int16_t (_mm_cvtsd_si32 (_mm_set_sd (q)));
}

template <class T>
T limitBySign (long long x)
{
    // The zero-divisor result: the type's maximum or minimum by the dividend's sign, 0 for 0 / 0.
    return x > 0 ? std::numeric_limits<T>::max() : x < 0 ? std::numeric_limits<T>::min() : T (0);
}

float cubicCorrected (float d, float x)
{
    const float r = reciprocalEstimate (d);
    const float e = 1.0f - d * r;
    const float y = x * r;
    const float y1 = y + e * y;
    // y1 (1 + e e) is y (1 + e)(1 + e e) = y (1 + e + e^2 + e^3), the cubic series for x / d.
    return (e * e) * y1 + y1;
}

std::int32_t shiftedLeft (std::int32_t v, int shift)
{
    // The shift is done unsigned, so bits pushed into the sign bit wrap; e.g. 0x4000 shifted by 17
    // becomes negative.
    return std::int32_t (std::uint32_t (v) << shift);
}
} // namespace

KernelResult<std::int16_t> int16ScaledSse42 (const std::vector<std::int16_t>& d, const std::vector<std::int16_t>& x, int sf)
{
    KernelResult<std::int16_t> out;
    for (std::size_t k = 0; k < d.size(); ++k)
    {
        if (d[k] == 0)
            out.flag = 1;
        // Scale factors of -6 and below take double precision: x 2^-sf over d, clamped, then
        // rounded.
        if (sf <= -6)
        {
            out.values.push_back (d[k] == 0 ? limitBySign<std::int16_t> (x[k]) : clamped16 (std::ldexp (double (x[k]), -sf) / double (d[k])));
            continue;
        }
        // Both operands count as 65536 times their value. A zero divisor becomes 2^-sf, so after
        // the exponent step below q is about 65536 x and saturates to the sign limit, or to 0 when
        // x is 0.
        const float divisor = d[k] == 0 ? std::ldexp (1.0f, -sf) : float (d[k] * 65536);
        const float r = reciprocalEstimate (divisor);
        float q = float (x[k] * 65536) * ((2.0f - divisor * r) * r);
        if (q != 0.0f)
            q = withPattern ((patternOf (q) + std::uint32_t (-sf * (1 << 23) + 1)) & ~3u);
        out.values.push_back (saturated16 (q));
    }
    return out;
}

KernelResult<std::int16_t> int16ScaledSse3 (const std::vector<std::int16_t>& d, const std::vector<std::int16_t>& x, int sf,
                                            std::uintptr_t dstAddress)
{
    // These scale factors give the same results as the Sse42 model.
    if (sf <= -6)
        return int16ScaledSse42 (d, x, sf);
    KernelResult<std::int16_t> out;
    const std::size_t n = d.size();
    std::size_t head = 0;
    // Scalar head lanes run until dst reaches a 16-byte boundary, then a body of whole groups of
    // eight, then a scalar tail. E.g. dst at 10 mod 16 gives a head of 3.
    while (head < n && ((dstAddress + 2 * head) & 0xE) != 0)
        ++head;
    const std::size_t bodyEnd = head + (n - head) / 8 * 8;
    // A positive sf shifts the divisor left and a negative one the dividend, so the float quotient
    // needs no scaling afterwards.
    const int divisorShift = sf > 0 ? sf : 0, dividendShift = sf < 0 ? -sf : 0;
    for (std::size_t k = 0; k < n; ++k)
    {
        const float divisor = float (shiftedLeft (d[k], divisorShift)), dividend = float (shiftedLeft (x[k], dividendShift));
        if (d[k] == 0)
            out.flag = 1;
        if (k < head || k >= bodyEnd)
        {
            out.values.push_back (d[k] == 0 ? limitBySign<std::int16_t> (x[k]) : saturated16 (dividend / divisor));
            continue;
        }
        // In the body a zero divisor becomes 2^(dividendShift - 15), giving 32768 x, which
        // saturates to the sign limit or stays 0. The +1 and cleared low bits nudge the cubic
        // result before conversion.
        const float substituted = d[k] == 0 ? std::ldexp (1.0f, dividendShift - 15) : divisor;
        out.values.push_back (saturated16 (withPattern ((patternOf (cubicCorrected (substituted, dividend)) + 1) & ~3u)));
    }
    return out;
}

KernelResult<std::int32_t> int32Scaled (const std::vector<std::int32_t>& d, const std::vector<std::int32_t>& x, int sf)
{
    KernelResult<std::int32_t> out;
    for (std::size_t k = 0; k < d.size(); ++k)
    {
        if (d[k] == 0)
        {
            out.flag = 1;
            out.values.push_back (limitBySign<std::int32_t> (x[k]));
            continue;
        }
        // The quotient is formed in double as x 2^-sf / d, clamped to the int32 range, then
        // rounded in MXCSR's mode.
        const double q = std::fmin (std::fmax ((double (x[k]) * std::ldexp (1.0, -sf)) / double (d[k]), -2147483648.0), 2147483647.0);
        out.values.push_back (_mm_cvtsd_si32 (_mm_set_sd (q)));
    }
    return out;
}

KernelResult<std::int16_t> int32ByInt16Scaled (const std::vector<std::int16_t>& d, const std::vector<std::int32_t>& x, int sf,
                                               std::uintptr_t dstAddress)
{
    const std::size_t n = d.size();
    const double s = std::ldexp (1.0, -sf);
    const auto convert = [&] (double q) {
        // For sf of 0 or less the quotient can lie far beyond int32, so it is clamped in double
        // first; for positive sf it converts directly and then saturates.
        if (sf <= 0)
            return clamped16 (q);
        const int v = _mm_cvtsd_si32 (_mm_set_sd (q));
        return std::int16_t (v > 32767 ? 32767 : v < -32768 ? -32768 : v);
    };
    KernelResult<std::int16_t> out;
    out.values.resize (n);
    std::size_t head = 0;
    // Head lanes run until dst reaches an 8-byte boundary, then groups of four; e.g. dst at 2 mod
    // 8 gives a head of 3.
    while (head < n && ((dstAddress + 2 * head) & 6) != 0)
        ++head;
    const std::size_t bodyEnd = head + (n - head) / 4 * 4;
    // The flag and all zero-divisor lanes are settled before the group pass, which leaves zero
    // lanes untouched.
    for (std::size_t k = 0; k < n; ++k)
        if (d[k] == 0)
            out.flag = 1;
    for (std::size_t k = 0; k < n; ++k)
    {
        if (d[k] == 0)
            out.values[k] = limitBySign<std::int16_t> (x[k]);
        else if (k < head || k >= bodyEnd)
            out.values[k] = convert ((double (x[k]) / double (d[k])) * s);
    }
    for (std::size_t g = head; g < bodyEnd; g += 4)
    {
        double dd[4];
        // A zero divisor counts as 1 only to keep the shared reciprocals finite; its lane keeps
        // the sign limit.
        for (std::size_t l = 0; l < 4; ++l)
            dd[l] = d[g + l] == 0 ? 1.0 : double (d[g + l]);
        // Lanes 0 and 2 share s / (d0 d2), and lanes 1 and 3 share s / (d1 d3); multiplying by the
        // partner divisor leaves s / d. E.g. d0 = 2 and d2 = 4 give r = s / 8, so lane 0 gets 4 (s
        // / 8) x = s x / 2.
        const double r[2] = { s / (dd[0] * dd[2]), s / (dd[1] * dd[3]) };
        const double q[4] = { (dd[2] * r[0]) * double (x[g]), (dd[3] * r[1]) * double (x[g + 1]), (dd[0] * r[0]) * double (x[g + 2]),
                              (dd[1] * r[1]) * double (x[g + 3]) };
        for (std::size_t l = 0; l < 4; ++l)
            if (d[g + l] != 0)
                out.values[g + l] = convert (q[l]);
    }
    return out;
}

std::int32_t int16ComplexQuotient (std::int32_t a, std::int32_t x, int sf)
{
    // An a with both parts zero gives 0 in both halves.
    if (a == 0)
        return 0;
    // Each word packs a signed real part in its low 16 bits and a signed imaginary part in its
    // high 16 bits.
    const auto re16 = [] (std::int32_t word) { return std::int64_t (std::int16_t (word & 0xFFFF)); };
    const auto im16 = [] (std::int32_t word) { return std::int64_t (std::int16_t (std::uint32_t (word) >> 16)); };
    const std::int64_t ar = re16 (a), ai = im16 (a), xr = re16 (x), xi = im16 (x);
    // x / a is taken as x conj(a) / |a|^2 scaled by 2^-sf; the int16 products fit easily in int64.
    const double f = std::ldexp (1.0, -sf) / double (ar * ar + ai * ai);
    const auto part = [&] (std::int64_t numerator) {
        const double q = double (numerator) * f;
        // From sf -16 down, q is clamped in double before converting; above that, the int32
        // conversion is saturated.
        if (sf <= -16)
            return std::uint16_t (clamped16 (q));
        const int v = _mm_cvtsd_si32 (_mm_set_sd (q));
        return std::uint16_t (v > 32767 ? 32767 : v < -32768 ? -32768 : v);
    };
    return std::int32_t ((std::uint32_t (part (xi * ar - xr * ai)) << 16) | part (xr * ar + xi * ai));
}

namespace
{
float scaleOf (int sf)
{
    // From sf 127 up, the scale is taken as 0.
    return sf >= 127 ? 0.0f : std::ldexp (1.0f, -sf);
}
} // namespace

std::int16_t int16ByConstant (std::int16_t x, std::int16_t c, int sf)
{
    // One factor k is formed once and x is multiplied by it, so a result can differ from x 2^-sf /
    // c in the last bit.
    const float k = scaleOf (sf) / float (c);
    // 2147483520 is the largest float below 2^31, so the clamped p converts without overflow.
    const float p = std::fmin (std::fmax (float (x) * k, -2147483648.0f), 2147483520.0f);
    return saturated16 (p);
}

std::uint8_t uint8ByConstant (std::uint8_t x, std::uint8_t c, int sf)
{
    const float k = scaleOf (sf) / float (c);
    const float p = float (x) * k;
    // Returning 255 here also keeps a huge p from converting to 0x80000000, which the clamp would
    // turn into 0.
    if (p >= 255.5f)
        return 255;
    const int v = _mm_cvtss_si32 (_mm_set_ss (p));
    return std::uint8_t (v > 255 ? 255 : v < 0 ? 0 : v);
}

KernelResult<std::uint8_t> uint8Scaled (const std::vector<std::uint8_t>& d, const std::vector<std::uint8_t>& x, int sf,
                                        std::uintptr_t dstAddress)
{
    const std::size_t n = d.size();
    std::size_t head = 0;
    // Head lanes run until dst is 8-byte aligned, then a body of groups of eight, then a scalar
    // tail.
    while (head < n && (dstAddress + head) % 8 != 0)
        ++head;
    const std::size_t bodyEnd = head + (n - head) / 8 * 8;
    const int divisorShift = sf > 0 ? sf : 0, dividendShift = sf < 0 ? -sf : 0;
    KernelResult<std::uint8_t> out;
    for (std::size_t k = 0; k < n; ++k)
    {
        const auto saturate = [] (int v) { return std::uint8_t (v > 255 ? 255 : v < 0 ? 0 : v); };
        if (d[k] == 0)
        {
            out.flag = 1;
            // A zero divisor gives 255 for a nonzero x and 0 for x = 0.
            out.values.push_back (x[k] == 0 ? 0 : 255);
            continue;
        }
        const float dividend = float (shiftedLeft (x[k], dividendShift));
        if (k >= head && k < bodyEnd)
        {
            // Body divisors are shifted within 16 bits, so high bits are lost and a shift of 16 or
            // more gives 0. A divisor of 0 then makes the cubic result NaN, which converts to
            // 0x80000000 and saturates to 0.
            const int shifted16 = divisorShift < 16 ? int ((unsigned (d[k]) << divisorShift) & 0xFFFF) : 0;
            const int v = _mm_cvtss_si32 (_mm_set_ss (cubicCorrected (float (shifted16), dividend)));
            out.values.push_back (saturate (v < -32768 ? -32768 : v));
        }
        else if (sf >= 0)
        {
            // With sf >= 0 the divisor is shifted in 32 bits, giving 0 from a shift of 32 on. Only
            // the low byte of the conversion is kept, so the 0x80000000 of an infinite quotient
            // becomes 0.
            const float divisor = float (sf < 32 ? shiftedLeft (d[k], sf) : 0);
            out.values.push_back (std::uint8_t (_mm_cvtss_si32 (_mm_set_ss (float (x[k]) / divisor)) & 0xFF));
        }
        else
            out.values.push_back (saturate (_mm_cvtss_si32 (_mm_set_ss (dividend / float (d[k])))));
    }
    return out;
}

KernelResult<std::uint16_t> uint16ConstantOver (const std::vector<std::uint16_t>& d, std::uint16_t c, std::uintptr_t dstAddress)
{
    const std::size_t n = d.size();
    std::size_t head = 0;
    // Head lanes run until dst reaches a 16-byte boundary, then a body of groups of eight, then a
    // scalar tail.
    while (head < n && ((dstAddress + 2 * head) & 0xE) != 0)
        ++head;
    const std::size_t bodyEnd = head + (n - head) / 8 * 8;
    KernelResult<std::uint16_t> out;
    for (std::size_t k = 0; k < n; ++k)
    {
        if (d[k] == 0)
        {
            out.flag = 1;
            // A zero divisor gives 65535 and raises the flag, even when c is 0.
            out.values.push_back (65535);
        }
        else if (k >= head && k < bodyEnd)
            out.values.push_back (std::uint16_t (_mm_cvtss_si32 (_mm_set_ss (cubicCorrected (float (d[k]), float (c))))));
        else
            out.values.push_back (std::uint16_t (_mm_cvtss_si32 (_mm_set_ss (float (c) / float (d[k]))) & 0xFFFF));
    }
    return out;
}
} // namespace reference
