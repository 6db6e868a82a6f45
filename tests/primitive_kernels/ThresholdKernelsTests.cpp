// The threshold kernels for integers and doubles in every variant against their
// scalar models, bit for bit at every count up to 40 from every peel length and
// body copy; the cases each kind singles out; and the in-place kernels that
// leave unchanged memory unwritten.

#include "primitives/ThresholdKernels.h"

#include "primitive_kernels/ThresholdKernelSweep.h"
#include "primitives/reference/ThresholdKernelsModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

namespace
{
using thresholdtest::Copies;
using thresholdtest::CopyTest;
using thresholdtest::KernelCase;
using thresholdtest::addCopies;
using thresholdtest::variantsOf;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

/** "Level5", "LevelMinus32768", "LevelHalf": a label part for a bound value. */
std::string named (const std::string& what, long long x)
{
    // Negative bounds are spelled with "Minus" and the digits of -x, so the label holds only
    // letters and digits: named ("Level", -3) gives "LevelMinus3", and named ("Level", 5) gives
    // "Level5".
    return what + (x < 0 ? "Minus" + std::to_string (-x) : std::to_string (x));
}

//==============================================================================
// Clamping to the level.

using ClampInt16 = void (*) (int, const std::int16_t*, std::int16_t*, int, int);
using ClampDouble = void (*) (const double*, const double*, double*, int, int);
using ClampDoubleInPlace = void (*) (const double*, double*, int, int);
using ClampInt32 = void (*) (const std::int32_t*, std::int32_t*, int, std::int32_t);
using ClampInt32InPlace = void (*) (std::int32_t*, int, std::int32_t);

// Each set pairs a name with a kernel pointer for the Avx, Sse42 and Sse3 entry points. addCopies
// hands each name and pointer to the lambda that builds a case, and the name ends every case
// label.
const Copies<ClampInt16> clampInt16 { "primThresholdLevelInt16Avx", &primThresholdLevelInt16Avx,
                                      "primThresholdLevelInt16Sse42", &primThresholdLevelInt16Sse42,
                                      "primClampInt16KernelSse3", &primClampInt16KernelSse3 };
const Copies<ClampDouble> clampDouble { "primThresholdLevelDoubleAvx", &primThresholdLevelDoubleAvx,
                                        "primThresholdLevelDoubleSse42", &primThresholdLevelDoubleSse42,
                                        "primClampFloat64KernelSse3", &primClampFloat64KernelSse3 };
// The in-place double clamp takes no source pointer, so its case ignores the sweep's source and
// passes only srcDst.
const Copies<ClampDoubleInPlace> clampDoubleInPlace {
    "primThresholdLevelDoubleInPlaceAvx", &primThresholdLevelDoubleInPlaceAvx,
    "primThresholdLevelDoubleInPlaceSse42", &primThresholdLevelDoubleInPlaceSse42,
    "primClampFloat64InPlaceKernelSse3", &primClampFloat64InPlaceKernelSse3
};
// The int32 clamps carry their direction in which set is chosen, not in a flag argument. The level
// comes last and is passed by value.
const Copies<ClampInt32> clampBelowInt32 { "primThresholdLevelBelowInt32Avx", &primThresholdLevelBelowInt32Avx,
                                           "primThresholdLevelBelowInt32Sse42", &primThresholdLevelBelowInt32Sse42,
                                           "primClampBelowInt32KernelSse3", &primClampBelowInt32KernelSse3 };
const Copies<ClampInt32> clampAboveInt32 { "primThresholdLevelAboveInt32Avx", &primThresholdLevelAboveInt32Avx,
                                           "primThresholdLevelAboveInt32Sse42", &primThresholdLevelAboveInt32Sse42,
                                           "primClampAboveInt32KernelSse3", &primClampAboveInt32KernelSse3 };
const Copies<ClampInt32InPlace> clampBelowInt32InPlace {
    "primThresholdLevelBelowInt32InPlaceAvx", &primThresholdLevelBelowInt32InPlaceAvx,
    "primThresholdLevelBelowInt32InPlaceSse42", &primThresholdLevelBelowInt32InPlaceSse42,
    "primClampBelowInt32InPlaceKernelSse3", &primClampBelowInt32InPlaceKernelSse3
};
const Copies<ClampInt32InPlace> clampAboveInt32InPlace {
    "primThresholdLevelAboveInt32InPlaceAvx", &primThresholdLevelAboveInt32InPlaceAvx,
    "primThresholdLevelAboveInt32InPlaceSse42", &primThresholdLevelAboveInt32InPlaceSse42,
    "primClampAboveInt32InPlaceKernelSse3", &primClampAboveInt32InPlaceKernelSse3
};

// Builds one out-of-place case per int16 clamp copy for each level and flag pair. The kernel gets
// the level and flag as ints, and the model gets the flag reduced to a bool. For level -3 with
// flag 2, the label is "LevelMinus3Above2_" followed by the copy name.
void addClampCases (std::vector<KernelCase<std::int16_t>>& cases)
{
    // aboveFlag 2 selects above as 1 does; the extreme levels leave nothing beyond them.
    for (const auto& [level, above] : { std::pair { 5, 1 }, { 5, 0 }, { -3, 2 }, { -32768, 1 }, { 32767, 0 } })
        addCopies (cases, clampInt16, [level = level, above = above] (const std::string& name, ClampInt16 kernel) {
            // Each neighbour is computed in int and converted back to int16, so the +1 neighbour
            // of 32767 and the -1 neighbour of -32768 wrap to the opposite extreme.
            const auto level16 = static_cast<std::int16_t> (level);
            // The fields in order are: label, copy name, the in-place flag, the kernel call, the
            // scalar model, the specials, an empty fifth field, and no listed results. The model
            // ignores its second argument.
            return KernelCase<std::int16_t> {
                named ("Level", level) + "Above" + std::to_string (above) + "_" + name, name, false,
                [=] (const std::int16_t* src, std::int16_t* dst, int n) { kernel (level, src, dst, n, above); },
                [=] (std::int16_t x, bool) { return reference::clampInt16 (x, level16, above != 0); },
                { level16, static_cast<std::int16_t> (level16 + 1), static_cast<std::int16_t> (level16 - 1), -32768, 32767, 0 },
                {}
            };
        });
}

// Covers one level, -7, in both directions, for the out-of-place and the in-place int32 clamps
// alike. Both forms share the same label, so only the copy name tells the cases apart.
void addClampCases (std::vector<KernelCase<std::int32_t>>& cases)
{
    const std::int32_t level = -7;
    // The specials are the level and its two neighbours, the int32 extremes, and zero. Every
    // element type's sweep receives such a list.
    const std::vector<std::int32_t> specials { level, level + 1, level - 1, INT32_MIN, INT32_MAX, 0 };
    for (const bool above : { false, true })
    {
        // The outer lambda captures by reference, but the run and model closures it returns copy
        // level and above. This keeps them valid after the loop variable and this function are
        // gone.
        addCopies (cases, above ? clampAboveInt32 : clampBelowInt32, [&] (const std::string& name, ClampInt32 kernel) {
            return KernelCase<std::int32_t> { "LevelMinus7_" + name, name, false,
                                              [=] (const std::int32_t* src, std::int32_t* dst, int n) { kernel (src, dst, n, level); },
                                              [=] (std::int32_t x, bool) { return reference::clampInt32 (x, level, above); },
                                              specials, {} };
        });
        // The in-place case sets the flag to true and drops the source pointer. The kernel reads
        // and writes the one srcDst buffer.
        addCopies (cases, above ? clampAboveInt32InPlace : clampBelowInt32InPlace,
                   [&] (const std::string& name, ClampInt32InPlace kernel) {
                       return KernelCase<std::int32_t> { "LevelMinus7_" + name, name, true,
                                                         [=] (const std::int32_t*, std::int32_t* srcDst, int n) { kernel (srcDst, n, level); },
                                                         [=] (std::int32_t x, bool) { return reference::clampInt32 (x, level, above); },
                                                         specials, {} };
                   });
    }
}

// Builds two levels times two directions times both forms, which makes eight case groups. All of
// them share the same eight specials.
void addClampCases (std::vector<KernelCase<double>>& cases)
{
    // Level -0 tells the two forms apart on +0 as well as on NaN.
    for (const auto& [label, level] : { std::pair { "LevelHalf", 0.5 }, { "LevelMinusZero", -0.0 } })
        for (const int above : { 1, 0 })
        {
            // For level 0.5 the list holds 0.5 and -0.5. For level -0 the first two entries are -0
            // and +0, which repeat the signed zeros at the end.
            const std::vector<double> specials { level, -level, nan, -nan, infinity, -infinity, 0.0, -0.0 };
            // For example, "LevelHalfAbove1_" or "LevelMinusZeroAbove0_". The copy name follows.
            const std::string bound = std::string (label) + "Above" + std::to_string (above) + "_";
            // The level goes to the kernel by pointer, and &level points at the closure's own
            // copy, so it stays valid for as long as the case lives. Only this out-of-place form
            // passes lastOfPairsAfterBit3Peel in the fifth field and forwards the model's second
            // argument to clampDouble.
            addCopies (cases, clampDouble, [&] (const std::string& name, ClampDouble kernel) {
                return KernelCase<double> { bound + name, name, false,
                                            [=] (const double* src, double* dst, int n) { kernel (&level, src, dst, n, above); },
                                            [=] (double x, bool last) { return reference::clampDouble (x, level, above != 0, last); },
                                            specials, &thresholdtest::lastOfPairsAfterBit3Peel };
            });
            // The in-place model always passes false as the last argument, so its cases never
            // expect the single-step behaviour that the out-of-place copies have.
            addCopies (cases, clampDoubleInPlace, [&] (const std::string& name, ClampDoubleInPlace kernel) {
                return KernelCase<double> { bound + name, name, true,
                                            [=] (const double*, double* srcDst, int n) { kernel (&level, srcDst, n, above); },
                                            [=] (double x, bool) { return reference::clampDouble (x, level, above != 0, false); },
                                            specials, {} };
            });
        }
}

//==============================================================================
// Thresholds with a replacement value.

using ThresholdInt16 = void (*) (const std::int16_t*, std::int16_t*, int, int, int);
using ThresholdDouble = void (*) (const double*, double*, int, const double*, const double*);
using ThresholdDoubleInPlace = void (*) (double*, int, const double*, const double*);

// The replacement thresholds take the level and the replacement value as ints after the source,
// destination and count. Below and above are separate sets.
const Copies<ThresholdInt16> thresholdBelowInt16 { "primThresholdBelowInt16Avx", &primThresholdBelowInt16Avx,
                                                   "primThresholdBelowInt16Sse42", &primThresholdBelowInt16Sse42,
                                                   "primThresholdBelowInt16KernelSse3", &primThresholdBelowInt16KernelSse3 };
const Copies<ThresholdInt16> thresholdAboveInt16 { "primThresholdAboveInt16Avx", &primThresholdAboveInt16Avx,
                                                   "primThresholdAboveInt16Sse42", &primThresholdAboveInt16Sse42,
                                                   "primThresholdAboveInt16KernelSse3", &primThresholdAboveInt16KernelSse3 };
// The double replacement thresholds take both the level and the value by pointer, after the arrays
// and the count.
const Copies<ThresholdDouble> thresholdBelowDouble { "primThresholdBelowDoubleAvx", &primThresholdBelowDoubleAvx,
                                                     "primThresholdBelowDoubleSse42", &primThresholdBelowDoubleSse42,
                                                     "primThresholdBelowFloat64KernelSse3", &primThresholdBelowFloat64KernelSse3 };
const Copies<ThresholdDouble> thresholdAboveDouble { "primThresholdAboveDoubleAvx", &primThresholdAboveDoubleAvx,
                                                     "primThresholdAboveDoubleSse42", &primThresholdAboveDoubleSse42,
                                                     "primThresholdAboveFloat64KernelSse3", &primThresholdAboveFloat64KernelSse3 };
const Copies<ThresholdDoubleInPlace> thresholdBelowDoubleInPlace {
    "primThresholdBelowDoubleInPlaceAvx", &primThresholdBelowDoubleInPlaceAvx,
    "primThresholdBelowDoubleInPlaceSse42", &primThresholdBelowDoubleInPlaceSse42,
    "primThresholdBelowFloat64InPlaceKernelSse3", &primThresholdBelowFloat64InPlaceKernelSse3
};
const Copies<ThresholdDoubleInPlace> thresholdAboveDoubleInPlace {
    "primThresholdAboveDoubleInPlaceAvx", &primThresholdAboveDoubleInPlaceAvx,
    "primThresholdAboveDoubleInPlaceSse42", &primThresholdAboveDoubleInPlaceSse42,
    "primThresholdAboveFloat64InPlaceKernelSse3", &primThresholdAboveFloat64InPlaceKernelSse3
};

// Every int16 threshold case replaces with -9, which is also how the kernel and model receive it.
// Levels 5 in both directions and the two extremes give four groups. Both level-5 groups share the
// label "Level5_", and only the copy name differs.
void addThresholdCases (std::vector<KernelCase<std::int16_t>>& cases)
{
    // The extreme levels replace nothing.
    for (const auto& [level, below] : { std::pair { 5, true }, { 5, false }, { -32768, true }, { 32767, false } })
    {
        const int value = -9;
        addCopies (cases, below ? thresholdBelowInt16 : thresholdAboveInt16,
                   [level = level, below = below, value] (const std::string& name, ThresholdInt16 kernel) {
                       // The specials convert level16 + 1 and level16 - 1 back to int16. At -32768
                       // and 32767 one of those neighbours wraps to the other extreme.
                       const auto level16 = static_cast<std::int16_t> (level);
                       return KernelCase<std::int16_t> {
                           named ("Level", level) + "_" + name, name, false,
                           [=] (const std::int16_t* src, std::int16_t* dst, int n) { kernel (src, dst, n, level, value); },
                           [=] (std::int16_t x, bool) { return reference::thresholdInt16 (x, level16, value, below); },
                           { level16, static_cast<std::int16_t> (level16 + 1), static_cast<std::int16_t> (level16 - 1), -32768, 32767 },
                           {}
                       };
                   });
    }
}

// Covers three levels, two directions and two forms, which makes twelve case groups. The
// replacement value is -infinity for all of them.
void addThresholdCases (std::vector<KernelCase<double>>& cases)
{
    // At level +0 the element -0 is not below it; a NaN level replaces
    // everything below and nothing above.
    for (const auto& [label, level] : { std::pair { "LevelZero", 0.0 }, { "LevelOneAndAHalf", 1.5 }, { "LevelNaN", nan } })
        for (const bool below : { true, false })
        {
            const double value = -infinity;
            // At the NaN level, the first two specials are NaNs of both signs. At level 0 they are
            // +0 and -0.
            const std::vector<double> specials { level, -level, 0.0, -0.0, nan, -nan, infinity, -infinity };
            // The kernel receives &level and &value, which point at the run closure's own copies.
            // The label holds the level but not the direction, so below and above cases differ
            // only by copy name.
            addCopies (cases, below ? thresholdBelowDouble : thresholdAboveDouble, [&] (const std::string& name, ThresholdDouble kernel) {
                return KernelCase<double> { std::string (label) + "_" + name, name, false,
                                            [=] (const double* src, double* dst, int n) { kernel (src, dst, n, &level, &value); },
                                            [=] (double x, bool) { return reference::thresholdDouble (x, level, value, below); },
                                            specials, {} };
            });
            addCopies (cases, below ? thresholdBelowDoubleInPlace : thresholdAboveDoubleInPlace,
                       [&] (const std::string& name, ThresholdDoubleInPlace kernel) {
                           return KernelCase<double> { std::string (label) + "_" + name, name, true,
                                                       [=] (const double*, double* srcDst, int n) { kernel (srcDst, n, &level, &value); },
                                                       [=] (double x, bool) { return reference::thresholdDouble (x, level, value, below); },
                                                       specials, {} };
                       });
        }
}

//==============================================================================
// Below and above in one pass.

/** levelBelow, valueBelow, levelAbove, valueAbove, and a label part. */
template <class T>
struct Bounds
{
    // Points at a string literal from boundsFor, which is not owned or copied.
    const char* label;
    // Holds the lower level with its replacement, then the upper level with its replacement, in
    // the order every belowAbove kernel and the model take them.
    T levelBelow, valueBelow, levelAbove, valueAbove;
};

/** Floating-point kernels take the four by pointer, integer ones by value. */
template <class Kernel, class T, class... Arrays>
void callBelowAbove (Kernel kernel, const Bounds<T>& bounds, Arrays... arrays)
{
    // Arrays is either (src, dst, n) or (srcDst, n), so one helper serves both forms. The four
    // bounds are appended after the arrays. For floating types they are pointers into bounds,
    // which is the run closure's captured copy.
    if constexpr (std::is_floating_point_v<T>)
        kernel (arrays..., &bounds.levelBelow, &bounds.valueBelow, &bounds.levelAbove, &bounds.valueAbove);
    else
        kernel (arrays..., bounds.levelBelow, bounds.valueBelow, bounds.levelAbove, bounds.valueAbove);
}

// For each set of bounds, builds one model shared by both forms, one list of specials, and then
// one case per copy in the out-of-place and in-place sets.
template <class T, class Kernel, class InPlaceKernel>
void addBelowAboveCases (std::vector<KernelCase<T>>& cases, const Copies<Kernel>& outOfPlace,
                         const Copies<InPlaceKernel>& inPlace, const std::vector<Bounds<T>>& allBounds)
{
    for (const Bounds<T>& bounds : allBounds)
    {
        // Captures bounds by value, so the model outlives allBounds. The second argument is
        // ignored by every belowAbove model.
        const auto model = [bounds] (T x, bool) {
            return reference::belowAbove (x, bounds.levelBelow, bounds.valueBelow, bounds.levelAbove, bounds.valueAbove);
        };
        // The specials are both levels, the first value inside each level, and the type's
        // extremes. For the integer "Apart" bounds that gives -100, 100, -99, 99, lowest and max.
        std::vector<T> specials { bounds.levelBelow, bounds.levelAbove, static_cast<T> (bounds.levelBelow + 1),
                                  static_cast<T> (bounds.levelAbove - 1), std::numeric_limits<T>::lowest(),
                                  std::numeric_limits<T>::max() };
        if constexpr (std::is_floating_point_v<T>)
            specials.insert (specials.end(), { T (1.5), std::numeric_limits<T>::quiet_NaN(), -std::numeric_limits<T>::quiet_NaN() });
        addCopies (cases, outOfPlace, [&] (const std::string& name, Kernel kernel) {
            return KernelCase<T> { std::string (bounds.label) + "_" + name, name, false,
                                   [=] (const T* src, T* dst, int n) { callBelowAbove (kernel, bounds, src, dst, n); },
                                   model, specials, {} };
        });
        // The in-place form uses the same label and model as the out-of-place form, and is told
        // apart only by the copy name and the in-place flag.
        addCopies (cases, inPlace, [&] (const std::string& name, InPlaceKernel kernel) {
            return KernelCase<T> { std::string (bounds.label) + "_" + name, name, true,
                                   [=] (const T*, T* srcDst, int n) { callBelowAbove (kernel, bounds, srcDst, n); },
                                   model, specials, {} };
        });
    }
}

template <class T>
using BelowAbove = void (*) (const T*, T*, int, const T*, const T*, const T*, const T*);
template <class T>
using BelowAboveInPlace = void (*) (T*, int, const T*, const T*, const T*, const T*);
using BelowAboveInt16 = void (*) (const std::int16_t*, std::int16_t*, int, int, int, int, int);
using BelowAboveInt16InPlace = void (*) (std::int16_t*, int, int, int, int, int);
using BelowAboveInt32 = void (*) (const std::int32_t*, std::int32_t*, int, std::int32_t, std::int32_t, std::int32_t, std::int32_t);
using BelowAboveInt32InPlace = void (*) (std::int32_t*, int, std::int32_t, std::int32_t, std::int32_t, std::int32_t);

const Copies<BelowAbove<float>> belowAboveFloat { "primThresholdBelowAboveFloatAvx", &primThresholdBelowAboveFloatAvx,
                                                  "primThresholdBelowAboveFloatSse42", &primThresholdBelowAboveFloatSse42,
                                                  "primThresholdBelowAboveKernelSse3", &primThresholdBelowAboveKernelSse3 };
const Copies<BelowAboveInPlace<float>> belowAboveFloatInPlace {
    "primThresholdBelowAboveFloatInPlaceAvx", &primThresholdBelowAboveFloatInPlaceAvx,
    "primThresholdBelowAboveFloatInPlaceSse42", &primThresholdBelowAboveFloatInPlaceSse42,
    "primThresholdBelowAboveInPlaceKernelSse3", &primThresholdBelowAboveInPlaceKernelSse3
};
const Copies<BelowAbove<double>> belowAboveDouble { "primThresholdBelowAboveDoubleAvx", &primThresholdBelowAboveDoubleAvx,
                                                    "primThresholdBelowAboveDoubleSse42", &primThresholdBelowAboveDoubleSse42,
                                                    "primThresholdBelowAboveFloat64KernelSse3", &primThresholdBelowAboveFloat64KernelSse3 };
const Copies<BelowAboveInPlace<double>> belowAboveDoubleInPlace {
    "primThresholdBelowAboveDoubleInPlaceAvx", &primThresholdBelowAboveDoubleInPlaceAvx,
    "primThresholdBelowAboveDoubleInPlaceSse42", &primThresholdBelowAboveDoubleInPlaceSse42,
    "primThresholdBelowAboveFloat64InPlaceKernelSse3", &primThresholdBelowAboveFloat64InPlaceKernelSse3
};
const Copies<BelowAboveInt16> belowAboveInt16 { "primThresholdBelowAboveInt16Avx", &primThresholdBelowAboveInt16Avx,
                                                "primThresholdBelowAboveInt16Sse42", &primThresholdBelowAboveInt16Sse42,
                                                "primThresholdBelowAboveInt16KernelSse3", &primThresholdBelowAboveInt16KernelSse3 };
const Copies<BelowAboveInt16InPlace> belowAboveInt16InPlace {
    "primThresholdBelowAboveInt16InPlaceAvx", &primThresholdBelowAboveInt16InPlaceAvx,
    "primThresholdBelowAboveInt16InPlaceSse42", &primThresholdBelowAboveInt16InPlaceSse42,
    "primThresholdBelowAboveInt16InPlaceKernelSse3", &primThresholdBelowAboveInt16InPlaceKernelSse3
};
const Copies<BelowAboveInt32> belowAboveInt32 { "primThresholdBelowAboveInt32Avx", &primThresholdBelowAboveInt32Avx,
                                                "primThresholdBelowAboveInt32Sse42", &primThresholdBelowAboveInt32Sse42,
                                                "primThresholdBelowAboveInt32KernelSse3", &primThresholdBelowAboveInt32KernelSse3 };
const Copies<BelowAboveInt32InPlace> belowAboveInt32InPlace {
    "primThresholdBelowAboveInt32InPlaceAvx", &primThresholdBelowAboveInt32InPlaceAvx,
    "primThresholdBelowAboveInt32InPlaceSse42", &primThresholdBelowAboveInt32InPlaceSse42,
    "primThresholdBelowAboveInt32InPlaceKernelSse3", &primThresholdBelowAboveInt32InPlaceKernelSse3
};

// Apart, equal, and crossed levels (levelAbove below levelBelow: a value between
// them takes the or of both values' bits; for floats 1.0 | 4.0 is +infinity).
template <class T>
std::vector<Bounds<T>> boundsFor()
{
    // The literals convert to T when each Bounds is built. In the integer "Crossed" bounds, the
    // set bits of 0x0F0F and 0x3030 do not overlap, so or-ing them gives 0x3F3F. "Equal" leaves no
    // value strictly between its levels.
    if constexpr (std::is_floating_point_v<T>)
        return { { "Apart", -1, -5, 1, 5 }, { "Equal", 0.5, -1, 0.5, 1 }, { "Crossed", 2, 1, 1, 4 } };
    else
        return { { "Apart", -100, -7, 100, 7 }, { "Equal", 10, 1, 10, 2 }, { "Crossed", 5, 0x0F0F, -3, 0x3030 } };
}

// These four overloads pick the copy sets and bounds of one element type. This lets int16Cases,
// int32Cases, floatCases and doubleCases all call addBelowAboveCases (cases) the same way.
void addBelowAboveCases (std::vector<KernelCase<float>>& cases)
{
    addBelowAboveCases (cases, belowAboveFloat, belowAboveFloatInPlace, boundsFor<float>());
}

void addBelowAboveCases (std::vector<KernelCase<double>>& cases)
{
    addBelowAboveCases (cases, belowAboveDouble, belowAboveDoubleInPlace, boundsFor<double>());
}

void addBelowAboveCases (std::vector<KernelCase<std::int16_t>>& cases)
{
    addBelowAboveCases (cases, belowAboveInt16, belowAboveInt16InPlace, boundsFor<std::int16_t>());
}

void addBelowAboveCases (std::vector<KernelCase<std::int32_t>>& cases)
{
    addBelowAboveCases (cases, belowAboveInt32, belowAboveInt32InPlace, boundsFor<std::int32_t>());
}

//==============================================================================
// Clamping the absolute value of real data.

template <class T>
using AbsKernel = void (*) (const T*, T*, int, const T*);
using AbsInt16 = void (*) (const std::int16_t*, std::int16_t*, int, int);
using AbsInt32 = void (*) (const std::int32_t*, std::int32_t*, int, std::int32_t);

// The absolute-value thresholds take the level by value for the integer types and by pointer for
// float and double.
const Copies<AbsInt16> belowAbsInt16 { "primThresholdBelowAbsInt16Avx", &primThresholdBelowAbsInt16Avx,
                                       "primThresholdBelowAbsInt16Sse42", &primThresholdBelowAbsInt16Sse42,
                                       "primClampMagnitudeBelowInt16KernelSse3", &primClampMagnitudeBelowInt16KernelSse3 };
const Copies<AbsInt16> aboveAbsInt16 { "primThresholdAboveAbsInt16Avx", &primThresholdAboveAbsInt16Avx,
                                       "primThresholdAboveAbsInt16Sse42", &primThresholdAboveAbsInt16Sse42,
                                       "primClampMagnitudeAboveInt16KernelSse3", &primClampMagnitudeAboveInt16KernelSse3 };
const Copies<AbsInt32> belowAbsInt32 { "primThresholdBelowAbsInt32Avx", &primThresholdBelowAbsInt32Avx,
                                       "primThresholdBelowAbsInt32Sse42", &primThresholdBelowAbsInt32Sse42,
                                       "primClampMagnitudeBelowInt32KernelSse3", &primClampMagnitudeBelowInt32KernelSse3 };
const Copies<AbsInt32> aboveAbsInt32 { "primThresholdAboveAbsInt32Avx", &primThresholdAboveAbsInt32Avx,
                                       "primThresholdAboveAbsInt32Sse42", &primThresholdAboveAbsInt32Sse42,
                                       "primClampMagnitudeAboveInt32KernelSse3", &primClampMagnitudeAboveInt32KernelSse3 };
const Copies<AbsKernel<float>> belowAbsFloat { "primThresholdBelowAbsFloatAvx", &primThresholdBelowAbsFloatAvx,
                                               "primThresholdBelowAbsFloatSse42", &primThresholdBelowAbsFloatSse42,
                                               "primClampMagnitudeBelowKernelSse3", &primClampMagnitudeBelowKernelSse3 };
// The first name is empty and its pointer is null, so this set names no kernel in the Avx slot.
// The same holds for aboveAbsDouble.
const Copies<AbsKernel<float>> aboveAbsFloat { "", nullptr, "primThresholdAboveAbsFloatSse42", &primThresholdAboveAbsFloatSse42,
                                               "primClampMagnitudeAboveKernelSse3", &primClampMagnitudeAboveKernelSse3 };
const Copies<AbsKernel<double>> belowAbsDouble { "primThresholdBelowAbsDoubleAvx", &primThresholdBelowAbsDoubleAvx,
                                                 "primThresholdBelowAbsDoubleSse42", &primThresholdBelowAbsDoubleSse42,
                                                 "primClampMagnitudeBelowFloat64KernelSse3", &primClampMagnitudeBelowFloat64KernelSse3 };
const Copies<AbsKernel<double>> aboveAbsDouble { "", nullptr, "primThresholdAboveAbsDoubleSse42", &primThresholdAboveAbsDoubleSse42,
                                                 "primClampMagnitudeAboveFloat64KernelSse3", &primClampMagnitudeAboveFloat64KernelSse3 };

/** One level of one kind: its label and the results it singles out. */
template <class T>
struct AbsLevel
{
    const char* label;
    T level;
    std::vector<std::pair<T, T>> listed;
};

// For each level, builds the specials and one out-of-place case per copy. The run field is left
// empty at construction and filled afterwards, because only the branch matching T compiles. That
// branch decides whether the level goes to the kernel by pointer or by value.
template <class T, class Kernel>
void addAbsCases (std::vector<KernelCase<T>>& cases, const Copies<Kernel>& copies, bool above, const std::vector<AbsLevel<T>>& levels)
{
    for (const AbsLevel<T>& absLevel : levels)
    {
        const T level = absLevel.level;
        // Integer neighbours wrap at the extreme levels, as the kernels' own arithmetic does.
        const auto plus = [] (T x, int d) {
            if constexpr (std::is_floating_point_v<T>)
                return static_cast<T> (x + d);
            else
                return static_cast<T> (static_cast<std::uint32_t> (x) + static_cast<std::uint32_t> (d));
        };
        // For integers, the negation goes through uint32 so that it wraps as the neighbours do: an
        // int16 level of 32767 gives -32767. For floating types, 0 - level gives +0 for a zero
        // level, not -0, so -0 is appended separately below.
        const T negated = std::is_floating_point_v<T> ? static_cast<T> (0 - level) : static_cast<T> (0u - static_cast<std::uint32_t> (level));
        // For the int16 level 32767, plus (level, 1) passes through uint32 32768 and comes back as
        // -32768. The literal 0 converts to T.
        std::vector<T> specials { level, negated, plus (level, 1), plus (level, -1), plus (negated, 1), plus (negated, -1), 0,
                                  std::numeric_limits<T>::lowest(), std::numeric_limits<T>::max() };
        if constexpr (std::is_floating_point_v<T>)
            specials.insert (specials.end(), { T (-0.0), std::numeric_limits<T>::quiet_NaN(), -std::numeric_limits<T>::quiet_NaN() });
        addCopies (cases, copies, [&] (const std::string& name, Kernel kernel) {
            // The model decides between aboveAbs and belowAbs through the captured above flag. The
            // kernel itself is fixed by which copy set was passed in.
            KernelCase<T> kernelCase { std::string (absLevel.label) + "_" + name, name, false, {},
                                       [=] (T x, bool) { return above ? reference::aboveAbs (x, level) : reference::belowAbs (x, level); },
                                       specials, {}, absLevel.listed };
            // &level is the address of the closure's own copy of the level, which lives as long as
            // the run closure does.
            if constexpr (std::is_floating_point_v<T>)
                kernelCase.run = [=] (const T* src, T* dst, int n) { kernel (src, dst, n, &level); };
            else
                kernelCase.run = [=] (const T* src, T* dst, int n) { kernel (src, dst, n, level); };
            return kernelCase;
        });
    }
}

void addAbsCases (std::vector<KernelCase<std::int16_t>>& cases)
{
    // At level 100, small magnitudes take the level with the input's sign: 0 and 7 give 100, and
    // -5 gives -100. 300 passes through unchanged. -32768, whose negation does not fit in int16,
    // stays -32768 at every below level listed.
    addAbsCases<std::int16_t> (cases, belowAbsInt16, false,
                               { { "Level100", 100, { { 0, 100 }, { -5, -100 }, { -100, -100 }, { -32768, -32768 }, { 7, 100 }, { 300, 300 } } },
                                 { "Level0", 0, { { 0, 0 }, { -1, -1 }, { -32768, -32768 } } },
                                 { "Level32767", 32767, { { 0, 32767 }, { -1, -32767 }, { -32768, -32768 } } } });
    // At level 100, the extremes come back as -100 and 100. With a negative level, every listed
    // input comes out as the negated level, 5.
    addAbsCases<std::int16_t> (cases, aboveAbsInt16, true,
                               { { "Level100", 100, { { -32768, -100 }, { 32767, 100 }, { -99, -99 } } },
                                 { "Level32767", 32767, { { -32768, -32767 }, { 32767, 32767 } } },
                                 { "LevelMinus5", -5, { { 0, 5 }, { -32768, 5 }, { 32767, 5 } } } });
}

void addAbsCases (std::vector<KernelCase<std::int32_t>>& cases)
{
    // At level 5, -1 and -2 give -5, 0 gives 5, and 6 stays. INT32_MIN is kept. At INT32_MAX, -1
    // gives -INT32_MAX.
    addAbsCases<std::int32_t> (cases, belowAbsInt32, false,
                               { { "Level5", 5, { { 0, 5 }, { -1, -5 }, { -2, -5 }, { INT32_MIN, INT32_MIN }, { 6, 6 } } },
                                 { "Level0", 0, { { -3, -3 }, { 0, 0 } } },
                                 { "LevelMax", INT32_MAX, { { 1, INT32_MAX }, { -1, -INT32_MAX } } } });
    // At level 0, every listed input becomes 0. At level -5, both 0 and 7 become 5.
    addAbsCases<std::int32_t> (cases, aboveAbsInt32, true,
                               { { "Level5", 5, { { INT32_MIN, -5 }, { INT32_MAX, 5 }, { -4, -4 } } },
                                 { "Level0", 0, { { -3, 0 }, { 3, 0 } } },
                                 { "LevelMinus5", -5, { { 0, 5 }, { 7, 5 } } } });
}

void addAbsCases (std::vector<KernelCase<float>>& cases)
{
    const float nanFloat = std::numeric_limits<float>::quiet_NaN();
    // The sign of a zero decides the sign of the result: -0 gives -1 and +0 gives 1 at level one.
    // At level zero, -0 stays -0.
    addAbsCases<float> (cases, belowAbsFloat, false,
                        { { "LevelOne", 1.0f, { { 0.25f, 1.0f }, { -0.25f, -1.0f }, { -0.0f, -1.0f }, { 0.0f, 1.0f }, { -3.0f, -3.0f } } },
                          { "LevelZero", 0.0f, { { -2.0f, -2.0f }, { -0.0f, -0.0f } } } });
    // A NaN is listed as coming out as the level, 1.0. At level zero, both 3 and -3 give 0.
    addAbsCases<float> (cases, aboveAbsFloat, true,
                        { { "LevelOne", 1.0f, { { -3.0f, -1.0f }, { 0.5f, 0.5f }, { 2.0f, 1.0f }, { nanFloat, 1.0f } } },
                          { "LevelMinusTwo", -2.0f, { { 0.0f, 2.0f }, { -7.0f, 2.0f } } },
                          { "LevelZero", 0.0f, { { 3.0f, 0.0f }, { -3.0f, 0.0f } } } });
}

void addAbsCases (std::vector<KernelCase<double>>& cases)
{
    // A NaN with its sign bit set is listed as giving -1.0, the negated level.
    addAbsCases<double> (cases, belowAbsDouble, false,
                         { { "LevelOne", 1.0, { { 0.25, 1.0 }, { -0.0, -1.0 }, { -3.0, -3.0 }, { -nan, -1.0 } } },
                           { "LevelZero", 0.0, { { -2.0, -2.0 } } } });
    // The double above cases list the NaN result as 1.0, as the float cases do.
    addAbsCases<double> (cases, aboveAbsDouble, true,
                         { { "LevelOne", 1.0, { { -3.0, -1.0 }, { 0.5, 0.5 }, { nan, 1.0 } } },
                           { "LevelMinusTwo", -2.0, { { 0.0, 2.0 } } } });
}

//==============================================================================
// The cases of every kind, by element type.

std::vector<KernelCase<std::int16_t>> int16Cases()
{
    // Each type gathers only the kinds built for it in this file. int32 has no
    // replacement-threshold cases, and float has neither clamp nor replacement cases.
    std::vector<KernelCase<std::int16_t>> cases;
    addClampCases (cases);
    addThresholdCases (cases);
    addBelowAboveCases (cases);
    addAbsCases (cases);
    return cases;
}

std::vector<KernelCase<std::int32_t>> int32Cases()
{
    // The int32 set has clamp, belowAbove and absolute cases only.
    std::vector<KernelCase<std::int32_t>> cases;
    addClampCases (cases);
    addBelowAboveCases (cases);
    addAbsCases (cases);
    return cases;
}

std::vector<KernelCase<float>> floatCases()
{
    // The float set has belowAbove and absolute cases only.
    std::vector<KernelCase<float>> cases;
    addBelowAboveCases (cases);
    addAbsCases (cases);
    return cases;
}

std::vector<KernelCase<double>> doubleCases()
{
    // The double set has all four kinds, in the same order as the int16 set.
    std::vector<KernelCase<double>> cases;
    addClampCases (cases);
    addThresholdCases (cases);
    addBelowAboveCases (cases);
    addAbsCases (cases);
    return cases;
}

//==============================================================================
// The sweeps, one suite per element type.

class Int16Thresholds : public ::testing::TestWithParam<thresholdtest::KernelCopyCases<std::int16_t>> {};
// Each fixture only fixes the parameter type, one KernelCopyCases for the element type. All of the
// checking lives in sweepKernelCopy.
class Int32Thresholds : public ::testing::TestWithParam<thresholdtest::KernelCopyCases<std::int32_t>> {};
class FloatThresholds : public ::testing::TestWithParam<thresholdtest::KernelCopyCases<float>> {};
class DoubleThresholds : public ::testing::TestWithParam<thresholdtest::KernelCopyCases<double>> {};

// Each instance sweeps the cases that GetParam() groups for one copy.
TEST_P (Int16Thresholds, MatchTheModelAtEveryCountAndAddress) { thresholdtest::sweepKernelCopy (GetParam()); }
TEST_P (Int32Thresholds, MatchTheModelAtEveryCountAndAddress) { thresholdtest::sweepKernelCopy (GetParam()); }
TEST_P (FloatThresholds, MatchTheModelAtEveryCountAndAddress) { thresholdtest::sweepKernelCopy (GetParam()); }
TEST_P (DoubleThresholds, MatchTheModelAtEveryCountAndAddress) { thresholdtest::sweepKernelCopy (GetParam()); }

// byCopy turns each flat case list into the parameter values. CopyName builds the name of each
// instance under the "Kernels" prefix.
INSTANTIATE_TEST_SUITE_P (Kernels, Int16Thresholds, ::testing::ValuesIn (thresholdtest::byCopy (int16Cases())), thresholdtest::CopyName());
INSTANTIATE_TEST_SUITE_P (Kernels, Int32Thresholds, ::testing::ValuesIn (thresholdtest::byCopy (int32Cases())), thresholdtest::CopyName());
INSTANTIATE_TEST_SUITE_P (Kernels, FloatThresholds, ::testing::ValuesIn (thresholdtest::byCopy (floatCases())), thresholdtest::CopyName());
INSTANTIATE_TEST_SUITE_P (Kernels, DoubleThresholds, ::testing::ValuesIn (thresholdtest::byCopy (doubleCases())), thresholdtest::CopyName());

//==============================================================================
// What the sweeps cannot show: single cases and what the kernels leave unwritten.

class ClampDoubleCopies : public CopyTest<ClampDouble> {};

// The test calls the kernel directly on fixed input, because a single expected NaN cannot come out
// of the model sweep. entry() is the kernel pointer for the variant under test.
TEST_P (ClampDoubleCopies, KeepsANaNOnlyInTheLastSingleStep)
{
    // n = 3 from a 16-byte boundary: values 0 and 1 go through the body, value 2
    // alone at the end, where the level comes first.
    alignas (16) const double src[3] = { nan, 2.0, nan };
    // Zeroing dst means any element left unwritten reads as 0 and fails its check.
    alignas (16) double dst[3] = {};
    const double level = 1.0;
    // The flag 1 selects the above clamp at level 1.0, so 2.0 comes down to 1.0.
    entry() (&level, src, dst, 3, 1);
    EXPECT_EQ (dst[0], 1.0);
    EXPECT_EQ (dst[1], 1.0);
    EXPECT_TRUE (std::isnan (dst[2]));
}

// One instance runs for each variant of the out-of-place double clamp.
INSTANTIATE_TEST_SUITE_P (Kernels, ClampDoubleCopies, ::testing::ValuesIn (variantsOf (clampDouble)), kit::VariantName());

class ClampInt32InPlaceCopies : public CopyTest<ClampInt32InPlace> {};

// Puts the below variants and then the above variants into one list, so that a single
// parameterized test covers both directions.
std::vector<kit::Variant<ClampInt32InPlace>> int32InPlaceClamps()
{
    auto all = variantsOf (clampBelowInt32InPlace);
    for (const auto& variant : variantsOf (clampAboveInt32InPlace))
        all.push_back (variant);
    return all;
}

TEST_P (ClampInt32InPlaceCopies, WriteNoBlockInWhichNothingChanges)
{
    // From a 16-byte boundary, 16 values are two body blocks and no peel or tail;
    // the above clamp skips unchanged peel and tail steps too: 19 values from
    // 4 bytes past the boundary take all three phases.
    const bool above = std::string (name()).find ("Above") != std::string::npos;
    const std::int32_t level = 50;
    std::vector<std::int32_t> values (above ? 19 : 16);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = above ? static_cast<std::int32_t> (i) * 3 - 10 : static_cast<std::int32_t> (i) + level;
    // The second argument is the start offset described above: 4 for the above clamp and 0 for the
    // below clamp.
    thresholdtest::expectNoWrite<std::int32_t> (values, above ? 4 : 0, [&] (std::int32_t* srcDst, int n) {
        entry() (srcDst, n, level);
    });
}

// The instances run over the combined list from int32InPlaceClamps.
INSTANTIATE_TEST_SUITE_P (Kernels, ClampInt32InPlaceCopies, ::testing::ValuesIn (int32InPlaceClamps()), kit::VariantName());

class BelowAboveFloatCopies : public CopyTest<BelowAbove<float>> {};

TEST_P (BelowAboveFloatCopies, OrTheTwoValuesWhereCrossedLevelsBothHold)
{
    // levelBelow 2, levelAbove 1: 1.5 is below the one and above the other, and
    // the bits of 1.0 or-ed with those of 4.0 are +infinity's. A NaN is below.
    const float levelBelow = 2.0f, valueBelow = 1.0f, levelAbove = 1.0f, valueAbove = 4.0f;
    // 1.0 equals levelAbove and still comes out as 1.0, not 4.0 or +infinity. That shows equality
    // with levelAbove does not count as above.
    const float src[3] = { 1.5f, std::numeric_limits<float>::quiet_NaN(), 1.0f };
    float dst[3] = {};
    // The four bounds are passed by pointer in the order levelBelow, valueBelow, levelAbove,
    // valueAbove.
    entry() (src, dst, 3, &levelBelow, &valueBelow, &levelAbove, &valueAbove);
    EXPECT_EQ (dst[0], std::numeric_limits<float>::infinity());
    EXPECT_EQ (dst[1], 1.0f);
    EXPECT_EQ (dst[2], 1.0f);
}

INSTANTIATE_TEST_SUITE_P (Kernels, BelowAboveFloatCopies, ::testing::ValuesIn (variantsOf (belowAboveFloat)), kit::VariantName());

class BelowAboveInt32InPlaceCopies : public CopyTest<BelowAboveInt32InPlace> {};

TEST_P (BelowAboveInt32InPlaceCopies, WritesNoStepInWhichNothingChanges)
{
    // 19 values from 4 bytes past a 16-byte boundary: peel, body and tail, all
    // within the levels or equal to them.
    std::vector<std::int32_t> values (19);
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::int32_t> (i) - 9;
    // The arguments are levelBelow -9 with value 1, and levelAbove 9 with value 2. Any write would
    // therefore show up as a 1 or a 2.
    thresholdtest::expectNoWrite<std::int32_t> (values, 4, [&] (std::int32_t* srcDst, int n) { entry() (srcDst, n, -9, 1, 9, 2); });
}

// One instance runs for each variant of the in-place int32 belowAbove kernel.
INSTANTIATE_TEST_SUITE_P (Kernels, BelowAboveInt32InPlaceCopies, ::testing::ValuesIn (variantsOf (belowAboveInt32InPlace)),
                          kit::VariantName());
} // namespace
