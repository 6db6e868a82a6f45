/*
 * Supplies the generic level. trvfInstallGeneric points the operation table's slots at the plain
 * loops below, and those loops define each slot's result, including which NaN wins and the order
 * of summation. Memory goes through trvfAllocateBytes and trvfFreeRaw. Packed spectra keep bins 0
 * and N/2 in their first two floats. The meaning of n varies: it counts floats for split, packed
 * and conjugate, and bins for multiply, phase and magnitude.
 */
#include "vectorops/GenericOperations.h"

#include "vectorops/CtrvfFFTGen.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
constexpr float extremumStart = 1e37f;          // 0x7CF0BDC2; never wins against itself

/** The result of an operation whose operands may both be NaN, as the processor
    levels give it: x86 arithmetic returns its first source's NaN, quieted, and
    the levels take the first operand of the definition as the first source
    (src + dst, c * x, a * b + dst). The compiler orders the operands of + and *
    as suits it (the plain loops gave dst's NaN), so the rule is spelled out. */
float withFirstNan (float first, float result)
{
    // When first is NaN, its payload is returned with the quiet bit set, whatever result holds;
    // otherwise result passes through untouched.
    if (! std::isnan (first))
        return result;
    std::uint32_t bits;
    std::memcpy (&bits, &first, sizeof bits);
    bits |= 0x00400000u; // quiet
    std::memcpy (&first, &bits, sizeof bits);
    return first;
}
} // namespace

// Each assignment replaces what an earlier install wrote, so calling this after a processor level
// reverts the slots it lists, the FFT slots included.
TrvfCpuLevel trvfInstallGeneric()
{
    trvfAllocate = &trvfAllocateGeneric;
    trvfFree = &trvfFreeGeneric;
    trvfZero = &trvfZeroGeneric;
    trvfMaxIndex = &trvfMaxIndexGeneric;
    trvfMinIndex = &trvfMinIndexGeneric;
    trvfMean = &trvfMeanGeneric;
    trvfStdDev = &trvfStdDevGeneric;
    trvfRms = &trvfRmsGeneric;
    trvfMaxEvery = &trvfMaxEveryGeneric;
    trvfAdd = &trvfAddGeneric;
    trvfAddConst = &trvfAddConstGeneric;
    trvfSub = &trvfSubGeneric;
    trvfMul = &trvfMulGeneric;
    trvfMulConst = &trvfMulConstGeneric;
    trvfDiv = &trvfDivGeneric;
    trvfAddProduct = &trvfAddProductGeneric;
    trvfAbs = &trvfAbsGeneric;
    trvfExp = &trvfExpGeneric;
    trvfSqrt = &trvfSqrtGeneric;
    trvfLogFloor = &trvfLogFloorGeneric;
    trvfDotProduct = &trvfDotProductGeneric;
    trvfThresholdBelow = &trvfThresholdBelowGeneric;
    trvfThresholdAbove = &trvfThresholdAboveGeneric;
    trvfSplitToPacked = &trvfSplitToPackedGeneric;
    trvfPackedToSplit = &trvfPackedToSplitGeneric;
    trvfComplexAdd = &trvfComplexAddGeneric;
    trvfMulPacked = &trvfMulPackedGeneric;
    trvfReserved = &trvfReservedGeneric;
    trvfPhasePacked = &trvfPhasePackedGeneric;
    trvfMulAddPacked = &trvfMulAddPackedGeneric;
    trvfMagnitudePacked = &trvfMagnitudePackedGeneric;
    trvfConjugatePacked = &trvfConjugatePackedGeneric;
    trvfWrapPhase = &trvfWrapPhaseGeneric;
    trvfSinCos = &trvfSinCosGeneric;
    trvfCreateFft = &trvfCreateFftGeneric;
    trvfDestroyFft = &trvfDestroyFftGeneric;
    return trvfLevelGeneric;
}

float* trvfAllocateGeneric (int n)
{
    return static_cast<float*> (trvfAllocateBytes (sizeof (float) * static_cast<std::size_t> (n), 8));
}

// Nulls the caller's variable, so a second call on the same variable does nothing.
void trvfFreeGeneric (float** buffer)
{
    if (*buffer != nullptr)
        trvfFreeRaw (*buffer);
    *buffer = nullptr;
}

void trvfZeroGeneric (float* x, int n)
{
    // With n of 0, memset is skipped, so x may then be null.
    if (n != 0)
        std::memset (x, 0, sizeof (float) * static_cast<std::size_t> (n));
}

void trvfMaxIndexGeneric (const float* src, float* max, int* index, int n)
{
    // The result of one scan that keeps the first strictly larger value, found in
    // two passes that run far faster: the largest value over eight independent
    // lanes (which the compiler keeps in vector registers), then the first
    // element that equals it. A NaN never wins either way, and the equality also
    // finds a -0 that came before a +0.
    constexpr int numLanes = 8;
    float lanes[numLanes];
    std::fill (lanes, lanes + numLanes, -extremumStart);
    int i = 0;
    for (; i + numLanes <= n; i += numLanes)
        for (int k = 0; k < numLanes; ++k)
            lanes[k] = src[i + k] > lanes[k] ? src[i + k] : lanes[k];

    float best = -extremumStart;
    for (const float lane : lanes)
        best = lane > best ? lane : best;
    for (; i < n; ++i)
        best = src[i] > best ? src[i] : best;

    *max = -extremumStart;
    *index = 0;
    // For example, src = {3, NaN, 5, 5} is shorter than eight, so only the tail loop runs; best
    // ends at 5 because the NaN compares false, and the scan returns index 2. If nothing beats the
    // start value, as when every element is NaN, the outputs keep the start value and index 0.
    if (! (best > -extremumStart))
        return;
    for (int j = 0; j < n; ++j)
        if (src[j] == best)
        {
            *max = src[j];
            *index = j;
            return;
        }
}

void trvfMinIndexGeneric (const float* src, float* min, int* index, int n)
{
    float best = extremumStart;
    int bestIndex = 0;
    // The strict < keeps the first of equal minima and passes over NaN; when no element lies below
    // the start value, the outputs are 1e37 and index 0.
    for (int i = 0; i < n; ++i)
        if (src[i] < best)
        {
            best = src[i];
            bestIndex = i;
        }
    *min = best;
    *index = bestIndex;
}

namespace
{
float sumInIndexOrder (const float* src, int n)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += src[i];
    return sum;
}
} // namespace

void trvfMeanGeneric (const float* src, float* out, int n)
{
    *out = sumInIndexOrder (src, n) / static_cast<float> (n);
}

void trvfStdDevGeneric (const float* src, float* out, int n)
{
    // Works in two passes: the mean first, then the squared deviations from it, whose sum is
    // divided by n - 1.
    const float mean = sumInIndexOrder (src, n) / static_cast<float> (n);
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        const float deviation = src[i] - mean;
        sum += deviation * deviation;
    }
    *out = std::sqrt (sum / static_cast<float> (n - 1));
}

void trvfRmsGeneric (const float* src, float* out, int n)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += src[i] * src[i];
    *out = std::sqrt (sum / static_cast<float> (n));
}

void trvfMaxEveryGeneric (float* dst, const float* src, int n)
{
    // On a tie, or when dst is NaN, src's value is taken, so +0 against -0 yields src's zero.
    for (int i = 0; i < n; ++i)
        dst[i] = dst[i] > src[i] ? dst[i] : src[i];
}

void trvfAddGeneric (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = withFirstNan (src[i], src[i] + dst[i]);
}

void trvfAddConstGeneric (float* x, float c, int n)
{
    // c goes first, so a NaN constant wins over any NaN in x.
    for (int i = 0; i < n; ++i)
        x[i] = withFirstNan (c, c + x[i]);
}

void trvfSubGeneric (float* dst, const float* src, int n)
{
    // Not commutative: the compiler keeps dst as the first source.
    for (int i = 0; i < n; ++i)
        dst[i] = dst[i] - src[i];
}

void trvfMulGeneric (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = withFirstNan (src[i], src[i] * dst[i]);
}

void trvfMulConstGeneric (float* x, float c, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = withFirstNan (c, c * x[i]);
}

void trvfDivGeneric (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
        dst[i] = dst[i] / src[i];
}

void trvfAddProductGeneric (float* dst, const float* a, const float* b, int n)
{
    for (int i = 0; i < n; ++i)
    {
        // Rounds twice, product then sum, with a's NaN chosen over b's and the product's over
        // dst's.
        const float product = withFirstNan (a[i], a[i] * b[i]);
        dst[i] = withFirstNan (product, product + dst[i]);
    }
}

void trvfAbsGeneric (float* x, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = std::fabs (x[i]);
}

void trvfExpGeneric (float* x, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = std::exp (x[i]);
}

void trvfSqrtGeneric (float* x, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = std::sqrt (x[i]);
}

void trvfLogFloorGeneric (float* x, float floor, float replacement, int n)
{
    // A NaN compares false and reaches log unchanged; an input of 0 with floor 1e-10 and
    // replacement 1e-10 yields log (1e-10).
    for (int i = 0; i < n; ++i)
        x[i] = std::log (x[i] < floor ? replacement : x[i]);
}

void trvfDotProductGeneric (const float* a, const float* b, float* out, int n)
{
    float sum = 0.0f;
    for (int i = 0; i < n; ++i)
        sum += a[i] * b[i];
    *out = sum;
}

void trvfThresholdBelowGeneric (float* x, float level, float value, int n)
{
    for (int i = 0; i < n; ++i)
        if (x[i] < level)
            x[i] = value;
}

void trvfThresholdAboveGeneric (float* x, float level, float value, int n)
{
    for (int i = 0; i < n; ++i)
        if (x[i] > level)
            x[i] = value;
}

void trvfSplitToPackedGeneric (float* packed, const float* re, const float* im, int n)
{
    // Here n counts floats; for n = 8, packed becomes [re0, re4, re1, im0, re2, im1, re3, im2],
    // with im starting at bin 1.
    packed[0] = re[0];
    packed[1] = re[n / 2];
    if (n >= 4)
        for (int k = 1; k < n / 2; ++k)
        {
            packed[2 * k] = re[k];
            packed[2 * k + 1] = im[k - 1];
        }
}

void trvfPackedToSplitGeneric (float* re, float* im, const float* packed, int n)
{
    if (n >= 4)
        for (int k = 1; k < n / 2; ++k)
        {
            re[k] = packed[2 * k];
            im[k - 1] = packed[2 * k + 1];
        }
    re[0] = packed[0];
    re[n / 2] = packed[1];
}

void trvfComplexAddGeneric (float* dst, const float* src, int n)
{
    // Calls the table's trvfAdd, so it runs the installed level's add over the 2n floats of n
    // complex values.
    trvfAdd (dst, src, 2 * n);
}

void trvfMulPackedGeneric (float* dst, const float* src, int n)
{
    // Here n counts bins: floats 0 and 1 hold the real bins 0 and N/2 and are multiplied on their
    // own, then bins 1 to n - 1 take complex products, 2n floats in all.
    dst[0] = dst[0] * src[0];
    dst[1] = dst[1] * src[1];
    for (int k = 1; k < n; ++k)
    {
        // Both parts are computed before either store, because the imaginary part still needs the
        // old dst[2k].
        const float re = dst[2 * k] * src[2 * k] - dst[2 * k + 1] * src[2 * k + 1];
        const float im = dst[2 * k] * src[2 * k + 1] + dst[2 * k + 1] * src[2 * k];
        dst[2 * k] = re;
        dst[2 * k + 1] = im;
    }
}

void trvfReservedGeneric() {}

void trvfPhasePackedGeneric (float* dst, float* src, int n)
{
    // Bin 0's phase is reported as pi whatever its sign.
    dst[0] = trvfPi;
    for (int k = 1; k < n; ++k)
        dst[k] = std::atan2 (src[2 * k + 1], src[2 * k]);
}

void trvfMulAddPackedGeneric (float* acc, const float* a, const float* b, int n)
{
    // The same layout and bin count as trvfMulPacked, but the products are added onto acc, and a
    // and b stay unchanged.
    acc[0] = acc[0] + a[0] * b[0];
    acc[1] = acc[1] + a[1] * b[1];
    for (int k = 1; k < n; ++k)
    {
        const float re = a[2 * k] * b[2 * k] - a[2 * k + 1] * b[2 * k + 1];
        const float im = a[2 * k] * b[2 * k + 1] + a[2 * k + 1] * b[2 * k];
        acc[2 * k] = acc[2 * k] + re;
        acc[2 * k + 1] = acc[2 * k + 1] + im;
    }
}

void trvfMagnitudePackedGeneric (float* dst, float* src, int n)
{
    // In place, bin k's output lands on element k, which bins k/2 and later
    // have already been read from; increasing k reads every bin before it is
    // overwritten.
    dst[0] = std::fabs (src[0]);
    for (int k = 1; k < n; ++k)
    {
        const float re = src[2 * k];
        const float im = src[2 * k + 1];
        dst[k] = std::sqrt (im * im + re * re);
    }
}

void trvfConjugatePackedGeneric (float* packed, int n)
{
    // n counts floats; bins 0 and N/2 are real and stay as they are, so an n below 4 leaves
    // nothing to negate.
    if (n < 4)
        return;
    for (int k = 1; k < n / 2; ++k)
        packed[2 * k + 1] = -packed[2 * k + 1];
}

void trvfWrapPhaseGeneric (float* dst, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
    {
        // Shifts by pi, removes whole turns with floor and shifts back: src = 4 gives y = 7.142,
        // turns = floor (-1.137) = -2 and dst = -2.283, which is 4 - 2 pi.
        const float y = src[i] + trvfPi;
        const float turns = std::floor (y * trvfMinusOneOverTwoPi);
        dst[i] = turns * trvfTwoPi + y + trvfPi;
    }
}

void trvfSinCosGeneric (float* sinOut, float* cosOut, const float* src, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const float angle = src[i];
        sinOut[i] = std::sin (angle);
        cosOut[i] = std::cos (angle);
    }
}
