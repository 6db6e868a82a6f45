// The threshold kernels for complex values in every variant against their
// scalar models, bit for bit at every count up to 40 from every peel length and
// body copy; the cases each kind singles out; and the in-place kernels that
// leave unchanged memory unwritten.

#include "primitives/ThresholdKernels.h"

#include "primitive_kernels/ThresholdKernelSweep.h"
#include "primitives/kit/Mxcsr.h"
#include "primitives/reference/ThresholdKernelsModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace
{
using thresholdtest::Copies;
using thresholdtest::CopyTest;
using thresholdtest::KernelCase;
using thresholdtest::addCopies;
using thresholdtest::variantsOf;

// The element type of every case here; the conversions and componentsOf below reach its parts only
// as re and im, or as a run of T from its address.
template <class T>
using Complex = thresholdtest::Complex<T>;

// A quiet NaN for the double clamp's checks, where the same NaN component is decided one way
// inside a pair and the other way as the last single value.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

template <class T>
reference::ComplexValue<T> toModel (Complex<T> x)
{
    // Copies part by part into the model's own complex type, so the model and the kernels' element
    // type need share nothing but the member names re and im.
    return { x.re, x.im };
}

template <class T>
Complex<T> fromModel (reference::ComplexValue<T> x)
{
    // The reverse of toModel, turning a model result back into the element type that the kernel's
    // output is compared with.
    return { x.re, x.im };
}

/** A complex array as the kernels take it, at any address (a member access
    through a misaligned pointer would not be valid). */
template <class T>
const T* componentsOf (const Complex<T>* p)
{
    // Only the pointer changes type; no member is read, so an array placed at an odd byte offset
    // is never touched through Complex<T>.
    return reinterpret_cast<const T*> (p);
}

template <class T>
T* componentsOf (Complex<T>* p)
{
    // The writable form, for destinations and for the in-place kernels' single array.
    return reinterpret_cast<T*> (p);
}

/** One bound set of a kernel: a label part, its level, its flag (the clamps'
    above flag; for the thresholds 1 below, 0 above) and the results it singles out. */
template <class T, class Level = T>
struct Bound
{
    // Joined to each copy's name with an underscore, so one bound yields one case name per copy.
    const char* label;
    // int for the 16-bit clamps, which take their level by value as int; T elsewhere, passed to
    // the float and double clamps through a pointer.
    Level level;
    int flag;
    // Input and expected output pairs handed to each case as its listed results; an empty list
    // leaves the model and the specials to decide.
    std::vector<std::pair<Complex<T>, Complex<T>>> listed;
};

/** Values of magnitude exactly level (for level 5), zeros of both signs, NaN
    components, and values whose squared magnitude overflows or is subnormal. */
template <class T>
std::vector<Complex<T>> complexSpecials (T level)
{
    // Large enough that its square leaves the range: 1e20 squared is 1e40, past the float maximum
    // near 3.4e38; 1e160 squared is 1e320, past the double maximum near 1.8e308.
    const T huge = std::is_same_v<T, float> ? T (1e20) : T (1e160);
    // Small enough that its square is subnormal: 1e-40 in float, below the smallest normal near
    // 1.2e-38; 1e-320 in double, below the smallest normal near 2.2e-308.
    const T tiny = std::is_same_v<T, float> ? T (1e-20) : T (1e-160);
    const T qnan = std::numeric_limits<T>::quiet_NaN();
    // The first value has magnitude level only before rounding: 0.36 and 0.64 of level squared add
    // to level squared, so its rounded magnitude sits on the boundary the kernels compare against;
    // huge with -huge overflows both squares at once.
    return { { T (0.6) * level, T (0.8) * level }, { level, 0 }, { 0, -level }, { 0, 0 }, { -T (0), 0 }, { 0, -T (0) },
             { qnan, 0 }, { 1, qnan }, { huge, 1 }, { -huge, huge }, { T (0.001), T (-0.002) }, { tiny, T (-0.3) * tiny } };
}

//==============================================================================
// Clamping the magnitude of float and double complex values.

using ClampMagnitudeFloat = void (*) (const float*, const float*, float*, int, int);
using ClampMagnitudeFloatInPlace = void (*) (const float*, float*, int, int);
using ClampMagnitudeDouble = void (*) (const double*, const double*, double*, int, int);

// The three copies of the out-of-place float clamp, each listed as its name and its address.
const Copies<ClampMagnitudeFloat> clampMagnitudeFloat {
    "primThresholdMagnitudeComplexFloatAvx", &primThresholdMagnitudeComplexFloatAvx,
    "primThresholdMagnitudeComplexFloatSse42", &primThresholdMagnitudeComplexFloatSse42,
    "primClampMagnitudeComplexKernelSse3", &primClampMagnitudeComplexKernelSse3
};
// The in-place float clamps, which read and write one array and so take no separate source.
const Copies<ClampMagnitudeFloatInPlace> clampMagnitudeFloatInPlace {
    "primThresholdMagnitudeComplexFloatInPlaceAvx", &primThresholdMagnitudeComplexFloatInPlaceAvx,
    "primThresholdMagnitudeComplexFloatInPlaceSse42", &primThresholdMagnitudeComplexFloatInPlaceSse42,
    "primClampMagnitudeComplexInPlaceKernelSse3", &primClampMagnitudeComplexInPlaceKernelSse3
};
// The double clamps have no in-place copies in this list; their in-place behaviour is tested
// further down by passing the same pointer as source and destination.
const Copies<ClampMagnitudeDouble> clampMagnitudeDouble {
    "primThresholdMagnitudeComplexDoubleAvx", &primThresholdMagnitudeComplexDoubleAvx,
    "primThresholdMagnitudeComplexDoubleSse42", &primThresholdMagnitudeComplexDoubleSse42,
    "primClampMagnitudeFloat64ComplexKernelSse3", &primClampMagnitudeFloat64ComplexKernelSse3
};

/** Whether value i is the double kernel's last single value: no peel, pairs,
    one value at the end of an odd count. */
bool lastOfPairs (const void*, const void*, int n, int i)
{
    // n = 5: values 0-1 and 2-3 are pairs and 4 is the single one, so only i = 4 is true; n = 4
    // has no single value. The two pointers are unused.
    return i == n - 1 && n % 2 == 1;
}

// Worked from the listed results: at level 5, flag 1, (2^66, 0) has squared magnitude 2^132, past
// the float range, and still becomes (5, 0); at level 2, flag 0, (-3 2^-70, 4 2^-70) of magnitude
// 5 2^-70 becomes (-1.2, 1.6), and (0, -0) becomes (2, -0), keeping the imaginary zero's sign. At
// level 0, flag 1, (-3, 4) becomes (-0, 0): each part keeps its sign when scaled.
void addClampMagnitudeCases (std::vector<KernelCase<Complex<float>>>& cases)
{
    // The float kernels select above for the flag 1 only: 2 selects below.
    // Squared magnitudes that overflow (2^132, 25 * 2^128) or are subnormal
    // (2^-140, 25 * 2^-140), and levels so far from a magnitude that the
    // estimate's factor leaves the float range (2^100 over 2^-50: infinite;
    // 2^-100 over 5 * 2^33: subnormal), are scaled in double, to the level.
    const std::vector<Bound<float>> bounds {
        { "LevelFiveAbove1", 5.0f, 1,
          { { { 3, 4 }, { 3, 4 } }, { { 0, -5 }, { 0, -5 } }, { { 0, 0 }, { 0, 0 } }, { { 0x1p66f, 0 }, { 5, 0 } },
            { { -0x3p64f, 0x4p64f }, { -3, 4 } } } },
        { "LevelTwoAbove0", 2.0f, 0,
          { { { 0, 0 }, { 2, 0 } }, { { 0, -0.0f }, { 2, -0.0f } }, { { 3, 4 }, { 3, 4 } }, { { 0x1p-70f, 0 }, { 2, 0 } },
            { { -0x3p-70f, 0x4p-70f }, { -1.2f, 1.6f } } } },
        { "LevelTwoAbove2", 2.0f, 2, { { { 0, 0 }, { 2, 0 } }, { { 2, 0 }, { 2, 0 } } } },
        { "LevelZeroAbove1", 0.0f, 1,
          { { { 0, 0 }, { 0, 0 } }, { { 3, 4 }, { 0, 0 } }, { { -3, 4 }, { -0.0f, 0 } }, { { 0x1p-70f, -0x1p-70f }, { 0, -0.0f } } } },
        { "LevelTwoTo100Above0", 0x1p100f, 0,
          { { { 0x1p-50f, 0 }, { 0x1p100f, 0 } }, { { -0x3p-52f, 0x4p-52f }, { -0.6f * 0x1p100f, 0.8f * 0x1p100f } } } },
        { "LevelTwoToMinus100Above1", 0x1p-100f, 1,
          { { { 0x3p33f, -0x4p33f }, { 0.6f * 0x1p-100f, -0.8f * 0x1p-100f } }, { { 0, -0x1p33f }, { 0, -0x1p-100f } } } },
        // The refined estimate's factor at level * level is not exactly 1 for
        // level 0.1 (0.99999994 on our processors): a value that stays beside
        // scaled ones shows whether the kernel multiplied it all the same.
        { "LevelTenthAbove1", 0.1f, 1, {} },
    };
    // Each bound makes two sets of cases, one per out-of-place copy and one per in-place copy, all
    // sharing the model, specials and listed results.
    for (const auto& bound : bounds)
    {
        const float level = bound.level;
        const int above = bound.flag;
        // The bool argument is ignored: these cases pass no last-value predicate ({} below), and
        // only the double clamp models a last single value.
        const auto model = [=] (Complex<float> x, bool) { return fromModel (reference::clampMagnitude (toModel (x), level, above == 1)); };
        // A zero level would make the first three specials zeros; they are built at 5 instead, so
        // a zero level still meets values of magnitude exactly 5 beside the zeros.
        const auto specials = complexSpecials (level == 0.0f ? 5.0f : level);
        addCopies (cases, clampMagnitudeFloat, [&] (const std::string& name, ClampMagnitudeFloat kernel) {
            return KernelCase<Complex<float>> { std::string (bound.label) + "_" + name, name, false,
                                                [=] (const Complex<float>* src, Complex<float>* dst, int n) {
                                                    // level is a copy held by the closure, so &level
                                                    // stays valid after the loop moves on to the next
                                                    // bound.
                                                    kernel (&level, componentsOf (src), componentsOf (dst), n, above);
                                                },
                                                model, specials, {}, bound.listed };
        });
        addCopies (cases, clampMagnitudeFloatInPlace, [&] (const std::string& name, ClampMagnitudeFloatInPlace kernel) {
            // true marks the case in place: its run ignores the source pointer and clamps srcDst
            // where it lies.
            return KernelCase<Complex<float>> { std::string (bound.label) + "_" + name, name, true,
                                                [=] (const Complex<float>*, Complex<float>* srcDst, int n) {
                                                    kernel (&level, componentsOf (srcDst), n, above);
                                                },
                                                model, specials, {}, bound.listed };
        });
    }
}

// Any nonzero flag means above here (above != 0), so flag 3 clamps (6, 8) at level 5 to (3, 4) and
// leaves (-3, 4). At flag 3, (2^600, -1) has m = 2^1200, past the double range, and still becomes
// (5, -5 2^-600): each part times 5 / 2^600.
void addClampMagnitudeCases (std::vector<KernelCase<Complex<double>>>& cases)
{
    // Where m (2^1200, 2^-1060), level * level (2^1200, 2^-1200) or their
    // quotient leaves the double range, a value is still scaled to the level.
    const std::vector<Bound<double>> bounds {
        { "LevelTwoAbove0", 2.0, 0,
          { { { 0, 0 }, { 2, 0 } }, { { 0, -0.0 }, { 2, -0.0 } }, { { 0, 1 }, { 0, 2 } }, { { 3, 4 }, { 3, 4 } },
            { { 0x1p-530, 0 }, { 2, 0 } }, { { 0, -0x1p-530 }, { 0, -2 } } } },
        { "LevelFiveAbove3", 5.0, 3,
          { { { 6, 8 }, { 3, 4 } }, { { -3, 4 }, { -3, 4 } }, { { 0x1p600, -1 }, { 5, -0x5p-600 } }, { { -0x3p600, 0x4p600 }, { -3, 4 } } } },
        { "LevelZeroAbove1", 0.0, 1, { { { 3, -4 }, { 0, -0.0 } }, { { 0, 0 }, { 0, 0 } }, { { 0x1p600, -0x1p-530 }, { 0, -0.0 } } } },
        { "LevelTwoTo600Above0", 0x1p600, 0, { { { 1, 0 }, { 0x1p600, 0 } }, { { 0, -1 }, { 0, -0x1p600 } } } },
        { "LevelTwoToMinus600Above1", 0x1p-600, 1, { { { 1, 0 }, { 0x1p-600, 0 } }, { { 0, -8 }, { 0, -0x1p-600 } } } },
    };
    for (const auto& bound : bounds)
    {
        const double level = bound.level;
        const int above = bound.flag;
        addCopies (cases, clampMagnitudeDouble, [&] (const std::string& name, ClampMagnitudeDouble kernel) {
            return KernelCase<Complex<double>> {
                std::string (bound.label) + "_" + name, name, false,
                [=] (const Complex<double>* src, Complex<double>* dst, int n) { kernel (&level, componentsOf (src), componentsOf (dst), n, above); },
                [=] (Complex<double> x, bool last) { return fromModel (reference::clampMagnitude (toModel (x), level, above != 0, last)); },
                complexSpecials (5.0), &lastOfPairs, bound.listed
            };
        });
    }
}

//==============================================================================
// Clamping the magnitude of 16-bit integer complex values.

using ClampMagnitudeInt16 = void (*) (int, const std::int16_t*, std::int16_t*, int, int);

// The 16-bit copies take the level as a plain int and the components as int16_t pairs.
const Copies<ClampMagnitudeInt16> clampMagnitudeInt16 {
    "primThresholdMagnitudeComplexInt16Avx", &primThresholdMagnitudeComplexInt16Avx,
    "primThresholdMagnitudeComplexInt16Sse42", &primThresholdMagnitudeComplexInt16Sse42,
    "primClampMagnitudeInt16ComplexKernelSse3", &primClampMagnitudeInt16ComplexKernelSse3
};

// The listed results are not the exact scaled values rounded to nearest: at level 10, flag 0, (1,
// 1) becomes (8, 8) where 10 / sqrt 2 is 7.07, and at level 100 (1, 1) becomes (71, 71) below
// while (100, 100) becomes (70, 70) above. Flag 0 is below, any other flag above. A negative level
// still replaces (0, 0) with the level on the real axis, and level -32768 saturates: (1, 0)
// becomes (32767, 0).
void addClampMagnitudeCases (std::vector<KernelCase<Complex<std::int16_t>>>& cases)
{
    const std::vector<Bound<std::int16_t, int>> bounds {
        { "Level100Above0", 100, 0,
          { { { 0, 0 }, { 100, 0 } }, { { 3, 4 }, { 60, 80 } }, { { 1, 1 }, { 71, 71 } }, { { -1, 1 }, { -71, 71 } }, { { 60, 80 }, { 60, 80 } } } },
        { "Level100Above1", 100, 1,
          { { { 300, 400 }, { 60, 80 } }, { { 100, 100 }, { 70, 70 } }, { { -300, 400 }, { -60, 80 } }, { { 60, 80 }, { 60, 80 } },
            { { -32768, -32768 }, { -70, -70 } } } },
        { "Level10Above0", 10, 0, { { { 3, 4 }, { 6, 8 } }, { { 1, 1 }, { 8, 8 } }, { { 0, 0 }, { 10, 0 } }, { { 6, 8 }, { 6, 8 } } } },
        { "Level5Above2", 5, 2, { { { 6, 8 }, { 3, 4 } }, { { -6, 8 }, { -3, 4 } }, { { 7, 7 }, { 3, 3 } }, { { 3, 4 }, { 3, 4 } } } },
        { "Level0Above0", 0, 0, { { { -32768, -32768 }, { -32768, -32768 } }, { { 0, 0 }, { 0, 0 } }, { { 1, -1 }, { 1, -1 } } } },
        { "Level0Above1", 0, 1, { { { 0, 0 }, { 0, 0 } }, { { -3, 4 }, { 0, 0 } }, { { 32767, -32768 }, { 0, 0 } } } },
        { "LevelMinus100Above0", -100, 0, { { { 0, 0 }, { -100, 0 } }, { { -3, 4 }, { -60, 80 } } } },
        { "LevelMinus32768Above0", -32768, 0, { { { 1, 0 }, { 32767, 0 } }, { { -1, 0 }, { -32767, 0 } } } },
        { "Level32767Above1", 32767, 1, { { { -32768, -32768 }, { -23169, -23169 } }, { { 32767, 0 }, { 32767, 0 } } } },
    };
    for (const auto& bound : bounds)
    {
        const int level = bound.level;
        const int above = bound.flag;
        // The model and the specials take the level as int16_t; every level listed lies in -32768
        // to 32767, so the cast changes none.
        const auto level16 = static_cast<std::int16_t> (level);
        // Besides the extremes, (level16, 0) and (0, level16) lie on the axes at the level itself,
        // the boundary of each comparison; (71, 71), of magnitude 100.4, sits just past level 100.
        const std::vector<Complex<std::int16_t>> specials { { 3, 4 }, { 1, 1 }, { -1, 1 }, { 0, 0 }, { 60, 80 }, { 70, 70 }, { 71, 71 },
                                                            { -32768, -32768 }, { 32767, -32768 }, { level16, 0 }, { 0, level16 } };
        addCopies (cases, clampMagnitudeInt16, [&] (const std::string& name, ClampMagnitudeInt16 kernel) {
            return KernelCase<Complex<std::int16_t>> {
                std::string (bound.label) + "_" + name, name, false,
                [=] (const Complex<std::int16_t>* src, Complex<std::int16_t>* dst, int n) { kernel (level, componentsOf (src), componentsOf (dst), n, above); },
                [=] (Complex<std::int16_t> x, bool) { return fromModel (reference::clampMagnitude (toModel (x), level16, above != 0)); },
                specials, {}, bound.listed
            };
        });
    }
}

//==============================================================================
// Complex thresholds with a replacement value.

using ThresholdInt16Complex = void (*) (const std::int16_t*, std::int16_t*, int, int, const std::int16_t*);
// The float and double thresholds share one shape: the level and the replacement both through
// pointers.
template <class T>
using ThresholdComplex = void (*) (const T*, T*, int, const T*, const T*);
using ThresholdDoubleComplexInPlace = void (*) (double*, int, const double*, const double*);

// The 16-bit thresholds take the level by value and the replacement through a pointer.
const Copies<ThresholdInt16Complex> thresholdBelowInt16Complex {
    "primThresholdBelowComplexInt16Avx", &primThresholdBelowComplexInt16Avx,
    "primThresholdBelowComplexInt16Sse42", &primThresholdBelowComplexInt16Sse42,
    "primThresholdBelowInt16ComplexKernelSse3", &primThresholdBelowInt16ComplexKernelSse3
};
const Copies<ThresholdInt16Complex> thresholdAboveInt16Complex {
    "primThresholdAboveComplexInt16Avx", &primThresholdAboveComplexInt16Avx,
    "primThresholdAboveComplexInt16Sse42", &primThresholdAboveComplexInt16Sse42,
    "primThresholdAboveInt16ComplexKernelSse3", &primThresholdAboveInt16ComplexKernelSse3
};
const Copies<ThresholdComplex<float>> thresholdBelowFloatComplex {
    "primThresholdBelowComplexFloatAvx", &primThresholdBelowComplexFloatAvx,
    "primThresholdBelowComplexFloatSse42", &primThresholdBelowComplexFloatSse42,
    "primThresholdBelowComplexKernelSse3", &primThresholdBelowComplexKernelSse3
};
const Copies<ThresholdComplex<float>> thresholdAboveFloatComplex {
    "primThresholdAboveComplexFloatAvx", &primThresholdAboveComplexFloatAvx,
    "primThresholdAboveComplexFloatSse42", &primThresholdAboveComplexFloatSse42,
    "primThresholdAboveComplexKernelSse3", &primThresholdAboveComplexKernelSse3
};
const Copies<ThresholdComplex<double>> thresholdBelowDoubleComplex {
    "primThresholdBelowComplexDoubleAvx", &primThresholdBelowComplexDoubleAvx,
    "primThresholdBelowComplexDoubleSse42", &primThresholdBelowComplexDoubleSse42,
    "primThresholdBelowFloat64ComplexKernelSse3", &primThresholdBelowFloat64ComplexKernelSse3
};
const Copies<ThresholdComplex<double>> thresholdAboveDoubleComplex {
    "primThresholdAboveComplexDoubleAvx", &primThresholdAboveComplexDoubleAvx,
    "primThresholdAboveComplexDoubleSse42", &primThresholdAboveComplexDoubleSse42,
    "primThresholdAboveFloat64ComplexKernelSse3", &primThresholdAboveFloat64ComplexKernelSse3
};
const Copies<ThresholdDoubleComplexInPlace> thresholdBelowDoubleComplexInPlace {
    "primThresholdBelowComplexDoubleInPlaceAvx", &primThresholdBelowComplexDoubleInPlaceAvx,
    "primThresholdBelowComplexDoubleInPlaceSse42", &primThresholdBelowComplexDoubleInPlaceSse42,
    "primThresholdBelowFloat64ComplexInPlaceKernelSse3", &primThresholdBelowFloat64ComplexInPlaceKernelSse3
};
const Copies<ThresholdDoubleComplexInPlace> thresholdAboveDoubleComplexInPlace {
    "primThresholdAboveComplexDoubleInPlaceAvx", &primThresholdAboveComplexDoubleInPlaceAvx,
    "primThresholdAboveComplexDoubleInPlaceSse42", &primThresholdAboveComplexDoubleInPlaceSse42,
    "primThresholdAboveFloat64ComplexInPlaceKernelSse3", &primThresholdAboveFloat64ComplexInPlaceKernelSse3
};

// Flag 1 is below, 0 above, and both compare the magnitude strictly: at level 5 below, (3, 4) of
// magnitude 5 stays while (3, 3) of 4.24 becomes (9, 9); at level 32767 above, (-32768, 0) of
// 32768 is replaced and (32767, 0) stays. The two Level5 bounds share a label; their case names
// still differ by the copy names, Below and Above.
void addThresholdCases (std::vector<KernelCase<Complex<std::int16_t>>>& cases)
{
    // A replacement unlike every special, so any replaced value shows.
    const Complex<std::int16_t> value { 9, 9 };
    const std::vector<Bound<std::int16_t, int>> bounds {
        { "Level5", 5, 1, { { { 3, 4 }, { 3, 4 } }, { { 3, 3 }, value }, { { -32768, -32768 }, { -32768, -32768 } } } },
        { "Level5", 5, 0, { { { 3, 4 }, { 3, 4 } }, { { -3, -5 }, value } } },
        { "Level0", 0, 1, { { { 0, 0 }, { 0, 0 } }, { { 1, 0 }, { 1, 0 } } } },
        { "Level32767", 32767, 0, { { { -32768, -32768 }, value }, { { 32767, 0 }, { 32767, 0 } }, { { -32768, 0 }, value } } },
    };
    for (const auto& bound : bounds)
    {
        const int level = bound.level;
        const bool below = bound.flag == 1;
        const auto level16 = static_cast<std::int16_t> (level);
        const std::vector<Complex<std::int16_t>> specials { { 3, 4 }, { 3, 3 }, { 0, 0 }, { level16, 0 }, { 0, level16 },
                                                            { -32768, -32768 }, { 32767, 0 }, { -32768, 0 } };
        // The flag chooses which family of copies the bound runs; the other family gets no case
        // from it.
        addCopies (cases, below ? thresholdBelowInt16Complex : thresholdAboveInt16Complex, [&] (const std::string& name, ThresholdInt16Complex kernel) {
            return KernelCase<Complex<std::int16_t>> {
                std::string (bound.label) + "_" + name, name, false,
                [=] (const Complex<std::int16_t>* src, Complex<std::int16_t>* dst, int n) { kernel (componentsOf (src), componentsOf (dst), n, level, &value.re); },
                [=] (Complex<std::int16_t> x, bool) { return fromModel (reference::thresholdComplex (toModel (x), level16, toModel (value), below)); },
                specials, {}, bound.listed
            };
        });
    }
}

/** The out-of-place kernels of T, and for doubles the in-place ones. */
template <class T>
void addThresholdCases (std::vector<KernelCase<Complex<T>>>& cases, const Copies<ThresholdComplex<T>>& below,
                        const Copies<ThresholdComplex<T>>& above)
{
    const Complex<T> value { 2, -3 };
    const T qnan = std::numeric_limits<T>::quiet_NaN();
    // Four sets, below and above at levels 1 and 0. Of the listed values, (0, 0) is replaced only
    // below level 1, since at level 0 nothing lies below; (5, 5), of magnitude 7.07, is replaced
    // only above; (0, level) lies on the level and stays either way.
    for (const bool isBelow : { true, false })
        for (const T level : { T (1), T (0) })
        {
            // A NaN magnitude stays below and is replaced above.
            std::vector<std::pair<Complex<T>, Complex<T>>> listed { { { 0, 0 }, level > 0 && isBelow ? value : Complex<T> { 0, 0 } },
                                                                    { { 5, 5 }, isBelow ? Complex<T> { 5, 5 } : value },
                                                                    { { qnan, 0 }, isBelow ? Complex<T> { qnan, 0 } : value },
                                                                    { { 0, level }, { 0, level } } };
            // Below and above cases share this label; the copy name that follows keeps their names
            // apart.
            const std::string label = std::string (level > 0 ? "Level1" : "Level0") + "_";
            const auto model = [=] (Complex<T> x, bool) { return fromModel (reference::thresholdComplex (toModel (x), level, toModel (value), isBelow)); };
            // Specials at level 1 for both levels, so level 0 runs against values of magnitude 1
            // as well as zeros.
            const auto specials = complexSpecials (T (1));
            addCopies (cases, isBelow ? below : above, [&] (const std::string& name, ThresholdComplex<T> kernel) {
                return KernelCase<Complex<T>> { label + name, name, false,
                                                [=] (const Complex<T>* src, Complex<T>* dst, int n) { kernel (componentsOf (src), componentsOf (dst), n, &level, &value.re); },
                                                model, specials, {}, listed };
            });
            // if constexpr drops this branch for float, where componentsOf gives float* and the
            // double in-place kernels could not take it.
            if constexpr (std::is_same_v<T, double>)
                addCopies (cases, isBelow ? thresholdBelowDoubleComplexInPlace : thresholdAboveDoubleComplexInPlace,
                           [&] (const std::string& name, ThresholdDoubleComplexInPlace kernel) {
                    return KernelCase<Complex<T>> { label + name, name, true,
                                                    [=] (const Complex<T>*, Complex<T>* srcDst, int n) { kernel (componentsOf (srcDst), n, &level, &value.re); },
                                                    model, specials, {}, listed };
                });
        }
}

// The overloads by element type let each case list call addThresholdCases (cases) alike.
void addThresholdCases (std::vector<KernelCase<Complex<float>>>& cases)
{
    addThresholdCases<float> (cases, thresholdBelowFloatComplex, thresholdAboveFloatComplex);
}

void addThresholdCases (std::vector<KernelCase<Complex<double>>>& cases)
{
    addThresholdCases<double> (cases, thresholdBelowDoubleComplex, thresholdAboveDoubleComplex);
}

//==============================================================================
// The cases of every kind, by element type.

std::vector<KernelCase<Complex<float>>> complexFloatCases()
{
    // Clamp cases first, then threshold cases, into one list per element type.
    std::vector<KernelCase<Complex<float>>> cases;
    addClampMagnitudeCases (cases);
    addThresholdCases (cases);
    return cases;
}

std::vector<KernelCase<Complex<std::int16_t>>> complexInt16Cases()
{
    std::vector<KernelCase<Complex<std::int16_t>>> cases;
    addClampMagnitudeCases (cases);
    addThresholdCases (cases);
    return cases;
}

std::vector<KernelCase<Complex<double>>> complexDoubleCases()
{
    std::vector<KernelCase<Complex<double>>> cases;
    addClampMagnitudeCases (cases);
    addThresholdCases (cases);
    return cases;
}

// One suite per element type; each parameter holds the cases of one kernel copy as byCopy groups
// them.
class ComplexInt16Thresholds : public ::testing::TestWithParam<thresholdtest::KernelCopyCases<Complex<std::int16_t>>> {};
class ComplexFloatThresholds : public ::testing::TestWithParam<thresholdtest::KernelCopyCases<Complex<float>>> {};
class ComplexDoubleThresholds : public ::testing::TestWithParam<thresholdtest::KernelCopyCases<Complex<double>>> {};

// sweepKernelCopy runs every case of the parameter against its model.
TEST_P (ComplexInt16Thresholds, MatchTheModelAtEveryCountAndAddress) { thresholdtest::sweepKernelCopy (GetParam()); }
TEST_P (ComplexFloatThresholds, MatchTheModelAtEveryCountAndAddress) { thresholdtest::sweepKernelCopy (GetParam()); }
TEST_P (ComplexDoubleThresholds, MatchTheModelAtEveryCountAndAddress) { thresholdtest::sweepKernelCopy (GetParam()); }

INSTANTIATE_TEST_SUITE_P (Kernels, ComplexInt16Thresholds, ::testing::ValuesIn (thresholdtest::byCopy (complexInt16Cases())), thresholdtest::CopyName());
INSTANTIATE_TEST_SUITE_P (Kernels, ComplexFloatThresholds, ::testing::ValuesIn (thresholdtest::byCopy (complexFloatCases())), thresholdtest::CopyName());
INSTANTIATE_TEST_SUITE_P (Kernels, ComplexDoubleThresholds, ::testing::ValuesIn (thresholdtest::byCopy (complexDoubleCases())), thresholdtest::CopyName());

//==============================================================================
// What the sweeps cannot show.

class ClampMagnitudeFloatInPlaceCopies : public CopyTest<ClampMagnitudeFloatInPlace> {};

// Flag 0 selects below, and every magnitude is 5 or more (four are exactly 5), so no value changes
// and the kernel must leave every byte of the array unwritten.
TEST_P (ClampMagnitudeFloatInPlaceCopies, WritesNothingWhereNoValueIsBelow)
{
    // 7 values from 8 bytes past a 16-byte boundary: peel, one group, a pair.
    const std::vector<Complex<float>> values { { 3, 4 }, { 5, 0 }, { -6, 8 }, { 0, 5 }, { 4, -3 }, { 9, 9 }, { 5, 5 } };
    const float level = 5.0f;
    // The 8 is the byte offset past the boundary at which the array starts.
    thresholdtest::expectNoWrite<Complex<float>> (values, 8, [&] (Complex<float>* srcDst, int n) { entry() (&level, componentsOf (srcDst), n, 0); });
}

INSTANTIATE_TEST_SUITE_P (Kernels, ClampMagnitudeFloatInPlaceCopies, ::testing::ValuesIn (variantsOf (clampMagnitudeFloatInPlace)),
                          kit::VariantName());

class ClampMagnitudeDoubleCopies : public CopyTest<ClampMagnitudeDouble> {};

// With src == dst and flag 1, above level 5: the magnitudes 5, 1.41, 5 and 2.83 are none above, so
// no pair may be written back.
TEST_P (ClampMagnitudeDoubleCopies, WritesNoPairThatStaysWhenInPlace)
{
    const std::vector<Complex<double>> values { { 3, 4 }, { 1, 1 }, { 0, -5 }, { 2, 2 } };
    const double level = 5.0;
    thresholdtest::expectNoWrite<Complex<double>> (values, 0, [&] (Complex<double>* srcDst, int n) {
        entry() (&level, componentsOf (srcDst), componentsOf (srcDst), n, 1);
    });
}

TEST_P (ClampMagnitudeDoubleCopies, TreatsANaNInTheLastSingleValueTheOtherWay)
{
    // n = 3: values 0 and 1 are a pair, value 2 the last single one.
    const double level = 1.0;
    // Each NaN value pairs a NaN real part with an imaginary 0.5, so the imaginary part shows
    // whether the value was changed (it turns NaN) or kept (0.5).
    const Complex<double> src[3] = { { nan, 0.5 }, { 0.25, 0.5 }, { nan, 0.5 } };
    // Zeroed outputs; each call writes all three values into its own array.
    Complex<double> above[3] = {}, below[3] = {};
    // Flag 1 is above, flag 0 below; the same source feeds both calls.
    entry() (&level, componentsOf (src), &above->re, 3, 1);
    entry() (&level, componentsOf (src), &below->re, 3, 0);
    // Value 0, in the pair, keeps 0.5 above and turns NaN below; value 2, the last single one,
    // turns NaN above and keeps 0.5 below.
    EXPECT_EQ (above[0].im, 0.5);
    EXPECT_TRUE (std::isnan (above[2].im));
    EXPECT_TRUE (std::isnan (below[0].im));
    EXPECT_EQ (below[2].im, 0.5);
}

INSTANTIATE_TEST_SUITE_P (Kernels, ClampMagnitudeDoubleCopies, ::testing::ValuesIn (variantsOf (clampMagnitudeDouble)), kit::VariantName());

class ClampMagnitudeInt16Copies : public CopyTest<ClampMagnitudeInt16> {};

TEST_P (ClampMagnitudeInt16Copies, WritesNoGroupThatStaysWhenInPlace)
{
    // Two groups of four from a 16-byte boundary, src == dst, nothing below 100.
    const std::vector<Complex<std::int16_t>> values { { 60, 80 }, { 100, 0 }, { -300, 4 }, { 0, -100 },
                                                      { 71, 71 }, { -32768, -32768 }, { 99, 99 }, { 0, 101 } };
    // Level 100, flag 0 (below): the magnitudes are 100, 100, about 300, 100, 100.4 for (71, 71),
    // 46341, 140 and 101, none below, so neither group of four may be stored.
    thresholdtest::expectNoWrite<Complex<std::int16_t>> (values, 0, [&] (Complex<std::int16_t>* srcDst, int n) {
        entry() (100, componentsOf (srcDst), componentsOf (srcDst), n, 0);
    });
}

class ThresholdDoubleComplexInPlaceCopies : public CopyTest<ThresholdDoubleComplexInPlace> {};

TEST_P (ThresholdDoubleComplexInPlaceCopies, WritesNothingWhereNoValueIsReplaced)
{
    // A block of four, a pair and a single value, all of magnitude 1 or more
    // for the below kernels, at most 1 for the above ones.
    const bool above = std::string (name()).find ("Above") != std::string::npos;
    const std::vector<Complex<double>> values = above ? std::vector<Complex<double>> { { 1, 0 }, { 0.5, 0.5 }, { 0, -1 }, { 0, 0 }, { -1, 0 }, { 0.25, -0.5 }, { 0, 1 } }
                                                      : std::vector<Complex<double>> { { 1, 0 }, { 3, 4 }, { 0, -1 }, { 7, 7 }, { 1, 1 }, { -2, 0 }, { 0, 1 } };
    // The replacement (9, 9) would show at once in any value written.
    const double level = 1.0, value[2] = { 9, 9 };
    thresholdtest::expectNoWrite<Complex<double>> (values, 0, [&] (Complex<double>* srcDst, int n) { entry() (componentsOf (srcDst), n, &level, value); });
}

std::vector<kit::Variant<ThresholdDoubleComplexInPlace>> doubleComplexInPlaceThresholds()
{
    // Both families in one list, so one suite covers the in-place below and above copies.
    auto all = variantsOf (thresholdBelowDoubleComplexInPlace);
    for (const auto& variant : variantsOf (thresholdAboveDoubleComplexInPlace))
        all.push_back (variant);
    return all;
}

INSTANTIATE_TEST_SUITE_P (Kernels, ThresholdDoubleComplexInPlaceCopies, ::testing::ValuesIn (doubleComplexInPlaceThresholds()), kit::VariantName());

TEST_P (ClampMagnitudeInt16Copies, LeavesTheFloatingPointControlAsFound)
{
    // Its only conversion to integers truncates: the kernel needs no rounding
    // mode of its own, and leaves the caller's alone.
    const std::int16_t values[8] = { 1, 1, 300, 400, 0, 0, -1, 1 };
    std::int16_t results[8];
    // The kernel runs on plain int16_t arrays here, with no componentsOf needed.
    kit::expectMxcsrKept ([&] { entry() (100, values, results, 4, 0); }, kit::MxcsrFlags::MayRaise);
}

INSTANTIATE_TEST_SUITE_P (Kernels, ClampMagnitudeInt16Copies, ::testing::ValuesIn (variantsOf (clampMagnitudeInt16)), kit::VariantName());
} // namespace
