#include "primitives/reference/DivisionKernelsModel.h"

#include "primitives/reference/DivSqrt.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstring>

namespace reference
{
KernelResult<float> constantOverFloats (const std::vector<float>& src, float constant, std::uintptr_t srcAddress,
                                        std::uintptr_t dstAddress)
{
    const int n = static_cast<int> (src.size());
    KernelResult<float> out;
    out.values.resize (src.size());
    int i = 0;
    const auto group = [&] (int count) {
        bool exact = false;
        for (int k = i; k < i + count; ++k)
            exact = exact || quotientUntrusted (src[std::size_t (k)], constant);
        for (int k = i; k < i + count; ++k)
        {
            const float d = src[std::size_t (k)];
            out.flag |= exact && d == 0.0f ? 1 : 0;
            out.values[std::size_t (k)] = exact ? exactQuotient (d, constant) : estimatedQuotient (d, constant);
        }
        i += count;
    };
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
        const float ar = src1[k], ai = src1[k + 1], br = src2[k], bi = src2[k + 1];
        float d = ar * ar + ai * ai;
        const float numeratorRe = ar * br + bi * ai;
        const float numeratorIm = ar * bi - ai * br;
        const bool zero = d == 0.0f;
        if (zero)
            d = 2.0f;
        const float r = _mm_cvtss_f32 (_mm_rcp_ss (_mm_set_ss (d)));
        float r1 = (2.0f - d * r) * r;
        if (zero)
        {
            r1 = r1 + __builtin_nanf ("");
            out.flag = 1;
        }
        out.values[k] = numeratorRe * r1;
        out.values[k + 1] = numeratorIm * r1;
    }
    return out;
}
} // namespace reference
