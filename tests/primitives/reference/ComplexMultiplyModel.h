#pragma once

namespace reference
{
/** (re, im) of a times b: each product rounded to float, then one subtraction
    or addition. */
struct ComplexProduct
{
    float re;
    float im;
};

inline ComplexProduct complexProduct (float aRe, float aIm, float bRe, float bIm)
{
    const float reByRe = aRe * bRe, imByIm = aIm * bIm;
    const float imByRe = aIm * bRe, reByIm = aRe * bIm;
    return { reByRe - imByIm, imByRe + reByIm };
}
} // namespace reference
