// The exact element-wise operations (thresholds, arithmetic, absolute value,
// element-wise maximum) in every variant, and the kernels beneath them, against
// their scalar models: bit for bit at every length and start offset.

#include "primitives/AbsoluteValue.h"
#include "primitives/Arithmetic.h"
#include "primitives/ElementwiseMaximum.h"
#include "primitives/Thresholds.h"

#include "primitives/kit/Arrays.h"
#include "primitives/kit/Mxcsr.h"
#include "primitives/kit/Variants.h"
#include "primitives/reference/ExactOperations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
/** One operation of one variant as the sweeps run it: `sources` arrays that it
    only reads, then the array it writes (srcDst, or dst of a kernel that reads
    src). Entries check their arguments; kernels do not. */
struct ExactOperation
{
    std::string label;   ///< the test's name: the function's, and the constant where it matters
    std::string function; ///< whose instruction set decides whether this processor runs it
    // How many read-only arrays precede the written one: 0, 1 or 2. The sweeps allocate sources +
    // 1 arrays and give the written array index `sources`. call always receives a two-slot pointer
    // array, of which only the first `sources` slots are set.
    int sources;
    // Runs the operation over n elements. The kernel adapters return primOk themselves, because
    // kernels return nothing, so any other status can only come from an entry.
    std::function<PrimStatus (const float* const* sources, float* written, int n)> call;
    // Scalar model of one element. It takes that position's source values and the written array's
    // value before the call. Out-of-place kernels ignore the second argument, since they overwrite
    // dst from src.
    std::function<float (const float* sourceValues, float written)> model;
    kit::MxcsrFlags flags; ///< on ordinary values
    // True for the prim* entries, false for the kernels. entriesOnly keeps only the true rows for
    // ExactEntries, and TouchNothingForACountBelowOne runs only the false ones.
    bool checksEntry;
    bool nanConstant = false; ///< its constant is NaN, and meets the NaN elements
};

// Lets gtest print a parameter by its label rather than by its bytes when a test fails.
void PrintTo (const ExactOperation& operation, std::ostream* out)
{
    *out << operation.label;
}

using InPlace = PrimStatus (*) (float*, int);
using WithSource = PrimStatus (*) (const float*, float*, int);
using WithConstant = PrimStatus (*) (float, float*, int);
using Threshold = PrimStatus (*) (float*, int, float, float);
using WithTwoSources = PrimStatus (*) (const float*, const float*, float*, int);
using SourceKernel = void (*) (const float*, float*, int);
using ThresholdKernel = void (*) (const float*, float*, int, const float*, const float*);
using ClampKernel = void (*) (const float*, float*, int, int);
using ClampCopyKernel = void (*) (const float*, const float*, float*, int, int);

// Short names for the expected MXCSR behaviour of each row.
constexpr auto untouched = kit::MxcsrFlags::Untouched;
constexpr auto mayRaise = kit::MxcsrFlags::MayRaise;
// The thresholds and clamps use level and value both in the call and in the model, so the two
// cannot drift apart. The kernels take them by address, which needs objects with storage rather
// than literals.
constexpr float level = 1.0f;
constexpr float value = -7.5f;
/** A constant that meets the NaNs of the sweep, which carry payloads. */
constexpr float nanConstant = std::numeric_limits<float>::quiet_NaN();

// In-place absolute value: no sources, the model reads the element being overwritten, and no MXCSR
// flag may change.
ExactOperation absolute (const char* name, InPlace entry)
{
    // The braces fill label, function, sources, call, model, flags and checksEntry in declaration
    // order; nanConstant keeps its default of false.
    return { name, name, 0, [entry] (const float* const*, float* x, int n) { return entry (x, n); },
             [] (const float*, float x) { return reference::absolute (x); }, untouched, true };
}

// One source and srcDst. The model receives them as (source, srcDst), the same operand order the
// entry is given, and that order decides which NaN survives where two meet.
ExactOperation withSource (const char* name, WithSource entry, float (*model) (float, float), kit::MxcsrFlags flags)
{
    return { name, name, 1, [entry] (const float* const* s, float* x, int n) { return entry (s[0], x, n); },
             [model] (const float* s, float x) { return model (s[0], x); }, flags, true };
}

// The label joins name and constantName, for example primAddConstAvx_c0_75, so one function yields
// several distinct test names. function stays the bare name, for the instruction-set check.
ExactOperation withConstant (const char* name, const char* constantName, float c, WithConstant entry,
                             float (*model) (float, float), kit::MxcsrFlags flags)
{
    // nanConstant comes from std::isnan (c), so SetUp skips only the cNaN rows under the emulator.
    return { std::string (name) + "_" + constantName, name, 0, [entry, c] (const float* const*, float* x, int n) { return entry (c, x, n); },
             [model, c] (const float*, float x) { return model (c, x); }, flags, true, std::isnan (c) };
}

// In-place threshold against level 1.0 and value -7.5. sweepValue produces 1.0 both as an ordinary
// value and as a special, so elements equal to the level are always swept.
ExactOperation threshold (const char* name, Threshold entry, float (*model) (float, float, float))
{
    return { name, name, 0, [entry] (const float* const*, float* x, int n) { return entry (x, n, level, value); },
             [model] (const float*, float x) { return model (x, level, value); }, untouched, true };
}

// Two sources a and b, with srcDst written. The model gets (a, b, srcDst) exactly as the entry
// does.
ExactOperation addProduct (const char* name, WithTwoSources entry)
{
    return { name, name, 2, [entry] (const float* const* s, float* x, int n) { return entry (s[0], s[1], x, n); },
             [] (const float* s, float x) { return reference::addProduct (s[0], s[1], x); }, mayRaise, true };
}

// The kernel returns void, so the adapter reports primOk. checksEntry false keeps this row out of
// ExactEntries.
ExactOperation sourceKernel (const char* name, SourceKernel kernel, float (*model) (float, float))
{
    return { name, name, 1, [kernel] (const float* const* s, float* x, int n) { kernel (s[0], x, n); return primOk; },
             [model] (const float* s, float x) { return model (s[0], x); }, untouched, false };
}

/** A threshold kernel out of place: dst takes the thresholded src. */
ExactOperation thresholdKernel (const char* name, ThresholdKernel kernel, float (*model) (float, float, float))
{
    // Out of place: the model ignores the written value because the kernel replaces dst from src.
    // level and value are passed by pointer, as the kernel signature asks.
    return { name, name, 1,
             [kernel] (const float* const* s, float* dst, int n) { kernel (s[0], dst, n, &level, &value); return primOk; },
             [model] (const float* s, float) { return model (s[0], level, value); }, untouched, false };
}

// mode equal to primClampModeMinimum selects the minimum clamp in the model; any other value, such
// as 0, selects the maximum clamp. The label gets _mode plus the number, so both modes of one
// kernel have distinct test names.
ExactOperation clampKernel (const char* name, ClampKernel kernel, int mode)
{
    // The bound is read through &level, and the kernel works in place on x.
    return { std::string (name) + "_mode" + std::to_string (mode), name, 0,
             [kernel, mode] (const float* const*, float* x, int n) { kernel (&level, x, n, mode); return primOk; },
             [mode] (const float*, float x) { return mode == primClampModeMinimum ? reference::clampMinimum (x, level) : reference::clampMaximum (x, level); },
             untouched, false };
}

// The copying clamp reads src and writes dst. The argument order is bound, src, dst, count, mode.
ExactOperation clampCopyKernel (const char* name, ClampCopyKernel kernel, int mode)
{
    return { std::string (name) + "_mode" + std::to_string (mode), name, 1,
             [kernel, mode] (const float* const* s, float* dst, int n) { kernel (&level, s[0], dst, n, mode); return primOk; },
             [mode] (const float* s, float) { return mode == primClampModeMinimum ? reference::clampMinimum (s[0], level) : reference::clampMaximum (s[0], level); },
             untouched, false };
}

// The float absolute-value kernels work on the bit patterns as unsigned words. The sweep arrays
// are handed over reinterpreted, and the float model still decides each result.
ExactOperation absKernel (const char* name, void (*kernel) (const unsigned*, unsigned*, int))
{
    return { name, name, 1,
             [kernel] (const float* const* s, float* dst, int n) {
                 // Only the pointer type changes here; the elements written are compared as float
                 // bits afterwards.
                 kernel (reinterpret_cast<const unsigned*> (s[0]), reinterpret_cast<unsigned*> (dst), n);
                 return primOk;
             },
             [] (const float* s, float) { return reference::absolute (s[0]); }, untouched, false };
}

// Every parameter of ExactOperations. This list also feeds entriesOnly and
// TouchNothingForACountBelowOne, so a row added here is swept, checked for MXCSR and, if it is a
// kernel, checked for counts below one.
std::vector<ExactOperation> allOperations()
{
    using namespace reference;
    // Each label must be unique and contain only letters, digits and underscores, because labelOf
    // hands it to gtest as the test name; that is why constants appear as c0_75 or cMinus1_25.
    return {
        threshold ("primThresholdBelowAvx", &primThresholdBelowAvx, &thresholdBelow),
        threshold ("primThresholdBelowSse42", &primThresholdBelowSse42, &thresholdBelow),
        threshold ("primThresholdBelowSse3", &primThresholdBelowSse3, &thresholdBelow),
        threshold ("primThresholdAboveAvx", &primThresholdAboveAvx, &thresholdAbove),
        threshold ("primThresholdAboveSse42", &primThresholdAboveSse42, &thresholdAbove),
        threshold ("primThresholdAboveSse3", &primThresholdAboveSse3, &thresholdAbove),
        thresholdKernel ("primThresholdBelowKernelAvx", &primThresholdBelowKernelAvx, &thresholdBelow),
        thresholdKernel ("primThresholdBelowKernelSse42", &primThresholdBelowKernelSse42, &thresholdBelow),
        thresholdKernel ("primThresholdBelowKernelSse3", &primThresholdBelowKernelSse3, &thresholdBelow),
        thresholdKernel ("primThresholdAboveKernelSse42", &primThresholdAboveKernelSse42, &thresholdAbove),
        thresholdKernel ("primThresholdAboveKernelSse3", &primThresholdAboveKernelSse3, &thresholdAbove),
        clampKernel ("primThresholdClampKernelSse42", &primThresholdClampKernelSse42, primClampModeMinimum),
        clampKernel ("primThresholdClampKernelSse42", &primThresholdClampKernelSse42, 0),
        clampKernel ("primThresholdClampKernelSse3", &primThresholdClampKernelSse3, primClampModeMinimum),
        clampKernel ("primThresholdClampKernelSse3", &primThresholdClampKernelSse3, 0),
        clampCopyKernel ("primThresholdClampCopyKernelSse42", &primThresholdClampCopyKernelSse42, primClampModeMinimum),
        clampCopyKernel ("primThresholdClampCopyKernelSse3", &primThresholdClampCopyKernelSse3, 0),

        withConstant ("primAddConstAvx", "c0_75", 0.75f, &primAddConstAvx, &addConst, mayRaise),
        withConstant ("primAddConstAvx", "c0", 0.0f, &primAddConstAvx, &addConst, untouched),
        withConstant ("primAddConstAvx", "cNaN", nanConstant, &primAddConstAvx, &addConst, untouched),
        withConstant ("primAddConstSse42", "c0_75", 0.75f, &primAddConstSse42, &addConst, mayRaise),
        withConstant ("primAddConstSse42", "c0", 0.0f, &primAddConstSse42, &addConst, untouched),
        withConstant ("primAddConstSse42", "cNaN", nanConstant, &primAddConstSse42, &addConst, untouched),
        withConstant ("primMulConstAvx", "cMinus1_25", -1.25f, &primMulConstAvx, &mulConst, mayRaise),
        withConstant ("primMulConstAvx", "c0", 0.0f, &primMulConstAvx, &mulConst, untouched),
        withConstant ("primMulConstAvx", "c1", 1.0f, &primMulConstAvx, &mulConst, untouched),
        withConstant ("primMulConstAvx", "cNaN", nanConstant, &primMulConstAvx, &mulConst, untouched),
        withConstant ("primMulConstSse42", "cMinus1_25", -1.25f, &primMulConstSse42, &mulConst, mayRaise),
        withConstant ("primMulConstSse42", "c0", 0.0f, &primMulConstSse42, &mulConst, untouched),
        withConstant ("primMulConstSse42", "c1", 1.0f, &primMulConstSse42, &mulConst, untouched),
        withConstant ("primMulConstSse42", "cNaN", nanConstant, &primMulConstSse42, &mulConst, untouched),
        withConstant ("primMulConstSse3", "cMinus1_25", -1.25f, &primMulConstSse3, &mulConst, mayRaise),
        withConstant ("primMulConstSse3", "c0", 0.0f, &primMulConstSse3, &mulConst, untouched),
        withConstant ("primMulConstSse3", "c1", 1.0f, &primMulConstSse3, &mulConst, untouched),
        withConstant ("primMulConstSse3", "cNaN", nanConstant, &primMulConstSse3, &mulConst, untouched),
        withSource ("primAddAvx", &primAddAvx, &add, mayRaise),
        withSource ("primAddSse42", &primAddSse42, &add, mayRaise),
        withSource ("primSubAvx", &primSubAvx, &subtract, mayRaise),
        withSource ("primSubSse42", &primSubSse42, &subtract, mayRaise),
        withSource ("primMulAvx", &primMulAvx, &multiply, mayRaise),
        withSource ("primMulSse42", &primMulSse42, &multiply, mayRaise),
        addProduct ("primAddProductAvx", &primAddProductAvx),
        addProduct ("primAddProductSse42", &primAddProductSse42),

        absolute ("primAbsAvx", &primAbsAvx),
        absolute ("primAbsSse42", &primAbsSse42),
        absolute ("primAbsSse3", &primAbsSse3),
        absKernel ("primAbsKernelSse42", &primAbsKernelSse42),
        absKernel ("primAbsKernelSse3", &primAbsKernelSse3),

        withSource ("primMaxEveryAvx", &primMaxEveryAvx, &maximum, untouched),
        withSource ("primMaxEverySse42", &primMaxEverySse42, &maximum, untouched),
        withSource ("primMaxEverySse3", &primMaxEverySse3, &maximum, untouched),
        sourceKernel ("primMinEveryKernelAvx", &primMinEveryKernelAvx, &minimum),
        sourceKernel ("primMinEveryKernelSse42", &primMinEveryKernelSse42, &minimum),
        sourceKernel ("primMinEveryKernelSse3", &primMinEveryKernelSse3, &minimum),
    };
}

// Copies the bits into a float through memcpy, which avoids an aliasing cast.
float fromBits (std::uint32_t bits)
{
    float x;
    std::memcpy (&x, &bits, sizeof x);
    return x;
}

/** QEMU 7.2 keeps the NaN with the larger significand where both sources of an
    SSE operation are NaN (the x87 rule), not the first source's as processors
    do: under it no position holds NaN in two arrays. */
bool nanMeetsNan()
{
    // Computed once on first call; every later call, from any sweep, gets the same answer.
    static const bool onProcessor = ! kit::underEmulator();
    return onProcessor;
}

/** Element i of array k: mostly ordinary values (some equal to the threshold
    level, some tied between arrays), every seventh a special value: NaN, zeros
    of both signs, infinities, a subnormal. Every eleventh is NaN in every
    array, each array's with its own payload and some of them signalling or
    negative: which one a result keeps depends on the order of the operands. */
float sweepValue (int k, std::int64_t i)
{
    // Eight specials cycled by i / 7 + k, so the arrays meet different specials at the same rank.
    static const float specials[] = { NAN, -0.0f, 0.0f, INFINITY, -INFINITY, 1.0f, 1e-40f, -NAN };
    // This branch comes first, so these positions are NaN in every array. Under the emulator it is
    // skipped and the positions fall through to the other two cases, which leaves no position NaN
    // in two arrays.
    if (i % 11 == 4 && nanMeetsNan())
    {
        // A distinct nonzero payload per array: k = 0, 1, 2 give 16, 32, 48. Being nonzero, it
        // keeps the signalling pattern a NaN rather than an infinity.
        const auto payload = static_cast<std::uint32_t> (k + 1) << 4;
        const std::uint32_t kind[] = { 0x7FC00000u, 0x7F800000u, 0xFFC00000u }; // quiet, signalling, negative
        // The kind rotates with both i / 11 and k. At i = 4, for example, array 0 gets the first
        // kind and array 1 the second, so a NaN meets NaNs of other kinds and signs.
        return fromBits (kind[(i / 11 + k) % 3] | payload);
    }
    // Adding 3 * k shifts the special positions per array. For k = 0 they fall at i = 0, 7, 14 and
    // for k = 1 at i = 4, 11, 18, so a special in one array usually meets an ordinary value in
    // another.
    if ((i + 3 * k) % 7 == 0)
        return specials[(i / 7 + k) % 8];
    // (i * 37 + k * 11) % 29 - 14 spans -14 to 14, giving quarters from -3.5 to 3.5, all exact in
    // float; i = 0, k = 0 gives -3.5. Equal results across arrays give the ties.
    return 0.25f * static_cast<float> ((i * 37 + k * 11) % 29 - 14);
}

/** Ordinary values only: no NaN, infinity, zero or subnormal. */
float ordinaryValue (int k, int i)
{
    // The remainder minus 13.5 runs from -13.5 to 14.5 and is never zero. Scaled by 0.37 it stays
    // well inside the normal range, so no special value appears.
    return 0.37f * (static_cast<float> ((i * 37 + k * 11) % 29) - 13.5f);
}

// Parameterised over allOperations(). SetUp skips rows the processor cannot run, and NaN-constant
// rows wherever two NaNs cannot be placed together.
class ExactOperations : public ::testing::TestWithParam<ExactOperation>
{
protected:
    void SetUp() override
    {
        // An empty result means every instruction set the named function needs is present.
        const std::string missing = kit::missingFeatures (GetParam().function);
        if (! missing.empty())
            GTEST_SKIP() << GetParam().function << " needs " << missing;
        if (GetParam().nanConstant && ! nanMeetsNan())
            GTEST_SKIP() << "the emulator keeps another NaN where two meet";
    }
};
} // namespace

// Each sweep case fills fresh arrays, computes the expected bits from the models before the call,
// then compares every element bit for bit.
TEST_P (ExactOperations, MatchTheModelAtEveryLengthAndOffset)
{
    const ExactOperation& operation = GetParam();
    // Called by the sweeps for each count and placement; `arrays` hands out storage by index.
    const auto body = [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        // Zero-initialised, so the slots an operation does not use stay null.
        const float* sources[2] = {};
        for (int k = 0; k < operation.sources; ++k)
        {
            float* array = arrays.floats (k, static_cast<std::size_t> (n));
            for (int i = 0; i < n; ++i)
                kit::set (array, i, sweepValue (k, i));
            sources[k] = array;
        }
        // The written array takes index `sources`, right after the sources, matching sweep.arrays
        // = sources + 1.
        float* written = arrays.floats (operation.sources, static_cast<std::size_t> (n));
        std::vector<float> expected (static_cast<std::size_t> (n));
        for (int i = 0; i < n; ++i)
        {
            // Using `sources` as k gives the written array its own value pattern and NaN payloads,
            // distinct from every source.
            const float element = sweepValue (operation.sources, i);
            kit::set (written, i, element);
            float sourceValues[2] = {};
            for (int k = 0; k < operation.sources; ++k)
                sourceValues[k] = kit::get (sources[k], i);
            // The expected value is derived from the same element values the call will see, before
            // the call can overwrite them.
            expected[static_cast<std::size_t> (i)] = operation.model (sourceValues, element);
        }

        // An ASSERT_ inside the lambda returns from the lambda only, ending this case rather than
        // the whole test.
        ASSERT_EQ (operation.call (sources, written, n), primOk) << arrays.describe();
        // Comparing bits makes NaN payloads, quieting and the sign of zero count, and lets a NaN
        // equal itself.
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (kit::bitsOf (kit::get (written, i)), kit::bitsOf (expected[static_cast<std::size_t> (i)]))
                << "element " << i << " of " << kit::get (written, i) << " against " << expected[static_cast<std::size_t> (i)]
                << ", " << arrays.describe();
    };

    // Starts from the kit defaults for counts and offsets, changing only the number of arrays.
    kit::Sweep sweep;
    sweep.arrays = operation.sources + 1;
    kit::sweepLengthsAndOffsets (sweep, body);
    // Long arrays (the AVX add product prefetches beyond 32 KB) from fewer offsets.
    sweep.counts = { 1000, 4099 };
    sweep.offsets = 8;
    kit::sweepLengthsAndOffsets (sweep, body);

    // QEMU 7.2 reads the masked-off lanes of the AVX add product's masked steps.
    if (operation.function != "primAddProductAvx" || ! kit::underEmulator())
        kit::sweepPageEnds (kit::lengths (1, 70), body);
}

using ExactEntries = ExactOperations;

// Entries only. A null pointer must be reported even with a valid count, a bad count only when
// every pointer is valid, and neither error may write anything.
TEST_P (ExactEntries, CheckPointersThenCountAndWriteNothingOnError)
{
    const ExactOperation& operation = GetParam();
    // Three rows of four ordinary values: up to two sources plus the written array.
    float arrays[3][4];
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 4; ++i)
            arrays[k][i] = ordinaryValue (k, i);
    // nullAt selects the null pointer: 0 to sources - 1 names a source, `sources` names the
    // written array, and -1 nulls nothing.
    const auto callWith = [&] (int nullAt, int n) {
        const float* sources[2] = { arrays[0], arrays[1] };
        // With two sources the written array is arrays[2]; with none it is arrays[0].
        float* written = arrays[operation.sources];
        if (nullAt >= 0 && nullAt < operation.sources)
            sources[nullAt] = nullptr;
        else if (nullAt == operation.sources)
            written = nullptr;
        return operation.call (sources, written, n);
    };

    // Trying n = 0 as well as n = 4 shows the pointer check comes first: a zero count with a null
    // pointer still yields primErrNullPointer.
    for (int nullAt = 0; nullAt <= operation.sources; ++nullAt)
        for (const int n : { 0, 4 })
            EXPECT_EQ (callWith (nullAt, n), primErrNullPointer) << "pointer " << nullAt << " null, n " << n;
    // With every pointer valid, both 0 and -1 yield primErrBadLength, so an empty array counts as
    // a bad length for an entry.
    for (const int n : { 0, -1 })
        EXPECT_EQ (callWith (-1, n), primErrBadLength) << "n " << n;

    // Plain == suffices here because ordinaryValue never yields a NaN.
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (arrays[k][i], ordinaryValue (k, i)) << "array " << k << " element " << i << " was written";
}

// Runs every row, kernels included, once on 40 ordinary elements. operation.flags says whether the
// arithmetic may raise flags on such values.
TEST_P (ExactOperations, LeaveMxcsrControlAndFlagsAsTheArithmeticDoes)
{
    const ExactOperation& operation = GetParam();
    // Three arrays are always built, so a row with fewer sources still gets valid pointers;
    // arrays[2] is always the one written.
    std::vector<float> arrays[3];
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 40; ++i)
            arrays[k].push_back (ordinaryValue (k, i));
    const float* sources[2] = { arrays[0].data(), arrays[1].data() };
    // The lambda discards the status, since only the MXCSR state around the call is checked.
    kit::expectMxcsrKept ([&] { operation.call (sources, arrays[2].data(), 40); }, operation.flags);
}

namespace
{
// The rows whose function validates its arguments: the parameters of ExactEntries.
std::vector<ExactOperation> entriesOnly()
{
    std::vector<ExactOperation> entries;
    for (const ExactOperation& operation : allOperations())
        if (operation.checksEntry)
            entries.push_back (operation);
    return entries;
}

// gtest appends the returned label to the test name, so labels must be unique across a suite.
std::string labelOf (const ::testing::TestParamInfo<ExactOperation>& info)
{
    return info.param.label;
}
} // namespace

// Both suites are named Variants; they differ by fixture name, and ExactEntries shares the
// fixture's SetUp skips.
INSTANTIATE_TEST_SUITE_P (Variants, ExactOperations, ::testing::ValuesIn (allOperations()), labelOf);
INSTANTIATE_TEST_SUITE_P (Variants, ExactEntries, ::testing::ValuesIn (entriesOnly()), labelOf);

//==============================================================================
// The examples of the operations' definitions, in each variant set as the
// operation table binds it (the Sse3 set takes the Sse42 entries it lacks).
// Every example is repeated over 40 elements and run from eight start offsets,
// so that heads, vector bodies and tails all meet it.

namespace
{
// One variant set's entries, as the operation table binds them. The Sse3 row reuses the Sse42
// add-constant, add, subtract, multiply and add-product entries.
struct EntrySet
{
    const char* name;
    const char* needs; ///< an entry of the set, for the instruction set
    Threshold below, above;
    WithConstant addConst, mulConst;
    WithSource add, sub, mul;
    WithTwoSources addProduct;
    InPlace abs;
    WithSource maxEvery;
};

// Prints a set by its name in gtest messages.
void PrintTo (const EntrySet& set, std::ostream* out)
{
    *out << set.name;
}

// Each set's needs entry decides, in ExactOperationExamples::SetUp, whether this processor runs
// the whole set.
const EntrySet entrySets[] = {
    { "Avx", "primZeroAvx", &primThresholdBelowAvx, &primThresholdAboveAvx, &primAddConstAvx, &primMulConstAvx,
      &primAddAvx, &primSubAvx, &primMulAvx, &primAddProductAvx, &primAbsAvx, &primMaxEveryAvx },
    { "Sse42", "primZeroSse42", &primThresholdBelowSse42, &primThresholdAboveSse42, &primAddConstSse42, &primMulConstSse42,
      &primAddSse42, &primSubSse42, &primMulSse42, &primAddProductSse42, &primAbsSse42, &primMaxEverySse42 },
    { "Sse3", "primZeroSse3", &primThresholdBelowSse3, &primThresholdAboveSse3, &primAddConstSse42, &primMulConstSse3,
      &primAddSse42, &primSubSse42, &primMulSse42, &primAddProductSse42, &primAbsSse3, &primMaxEverySse3 },
};

// Quiet NaNs of both signs, which the examples expect to come through some operations bit for bit.
const float negativeNan = fromBits (0xFFC00001u);
const float positiveNan = fromBits (0x7FC00001u);
const float justAboveOne = fromBits (0x3F800001u);  // 1 + 2^-23
const float twoStepsAboveOne = fromBits (0x3F800002u); // 1 + 2^-22

/** One example: the written array before and after, and up to two source
    arrays (a and b); run calls the set's entry on them. */
struct Example
{
    // The text reported on failure, naming the rule the example shows.
    const char* why;
    // An empty a or b means the entry does not read that array; the run lambda is then given null
    // for it.
    std::vector<float> a, b, srcDst, expected;
    // Adapts the common signature to one entry of the set and passes the fixed constants the
    // example needs.
    std::function<PrimStatus (const EntrySet&, const float* a, const float* b, float* srcDst, int n)> run;
    bool nanMeetsNan = false; ///< not run under the emulator (see nanMeetsNan())
};

// Shared by the threshold examples: a NaN, a value below the level, the level itself, and one
// above.
const std::vector<float> nanHalfOneTwo { NAN, 0.5f, 1.0f, 2.0f };

// NaNs told apart by their payloads; a signalling one comes out quieted.
const float nanA = fromBits (0x7FC000A0u);
// The same payload as nanA in signalling form; the examples expect nanA, its quiet form, wherever
// it wins.
const float signallingA = fromBits (0x7F8000A0u);
const float nanB = fromBits (0xFFC000B0u);
const float nanC = fromBits (0x7FC000C0u);
const float nanX = fromBits (0x7FC000D0u);
const float signallingX = fromBits (0x7F8000D0u);

// Rows carrying true as their last field place NaNs in two operands at one position, and
// GiveTheDefinedResults skips them under the emulator.
std::vector<Example> examples()
{
    // In the add-product example, (1 + 2^-23)^2 is 1 + 2^-22 + 2^-46. Rounding the product drops
    // the 2^-46, so adding -(1 + 2^-22) leaves exactly 0, where a fused multiply-add would keep
    // 2^-46.
    return {
        { "below level 1 with value 0: NaN and 0.5 replaced, 1 stays", {}, {}, nanHalfOneTwo, { 0.0f, 0.0f, 1.0f, 2.0f },
          [] (const EntrySet& e, const float*, const float*, float* x, int n) { return e.below (x, n, 1.0f, 0.0f); } },
        { "above level 1 with value 5: NaN kept, only 2 replaced", {}, {}, nanHalfOneTwo, { NAN, 0.5f, 1.0f, 5.0f },
          [] (const EntrySet& e, const float*, const float*, float* x, int n) { return e.above (x, n, 1.0f, 5.0f); } },
        { "below a NaN level replaces every element", {}, {}, nanHalfOneTwo, { 9.0f, 9.0f, 9.0f, 9.0f },
          [] (const EntrySet& e, const float*, const float*, float* x, int n) { return e.below (x, n, NAN, 9.0f); } },
        { "above a NaN level replaces nothing", {}, {}, nanHalfOneTwo, nanHalfOneTwo,
          [] (const EntrySet& e, const float*, const float*, float* x, int n) { return e.above (x, n, NAN, 9.0f); } },
        { "multiply by 0 writes +0 over negative, NaN and infinite elements", {}, {}, { -1.0f, NAN, INFINITY }, { 0.0f, 0.0f, 0.0f },
          [] (const EntrySet& e, const float*, const float*, float* x, int n) { return e.mulConst (0.0f, x, n); } },
        { "multiply by -0 writes +0 too", {}, {}, { -1.0f, NAN, INFINITY }, { 0.0f, 0.0f, 0.0f },
          [] (const EntrySet& e, const float*, const float*, float* x, int n) { return e.mulConst (-0.0f, x, n); } },
        { "multiply by 1 keeps the bits of NaN and -0", {}, {}, { positiveNan, -0.0f, negativeNan }, { positiveNan, -0.0f, negativeNan },
          [] (const EntrySet& e, const float*, const float*, float* x, int n) { return e.mulConst (1.0f, x, n); } },
        { "add -0 leaves -0 alone", {}, {}, { -0.0f }, { -0.0f },
          [] (const EntrySet& e, const float*, const float*, float* x, int n) { return e.addConst (-0.0f, x, n); } },
        { "add NaN makes every element NaN", {}, {}, { 1.0f, -0.0f }, { NAN, NAN },
          [] (const EntrySet& e, const float*, const float*, float* x, int n) { return e.addConst (NAN, x, n); } },
        { "NaN meets NaN in add: src's, the operand written first (src + srcDst)", { nanA, signallingA, 2.0f }, {},
          { nanX, nanX, signallingX }, { nanA, nanA, nanX },
          [] (const EntrySet& e, const float* a, const float*, float* x, int n) { return e.add (a, x, n); }, true },
        { "NaN meets NaN in multiply: src's (src * srcDst)", { nanA, signallingA, 2.0f }, {}, { nanX, nanX, signallingX },
          { nanA, nanA, nanX }, [] (const EntrySet& e, const float* a, const float*, float* x, int n) { return e.mul (a, x, n); }, true },
        { "NaN meets NaN in subtract: srcDst's (srcDst - src)", { nanA, signallingA, nanA }, {}, { nanX, signallingX, 2.0f },
          { nanX, nanX, nanA }, [] (const EntrySet& e, const float* a, const float*, float* x, int n) { return e.sub (a, x, n); }, true },
        { "NaN meets NaN in add constant: the constant's", {}, {}, { nanX, signallingX, 1.0f }, { nanC, nanC, nanC },
          [] (const EntrySet& e, const float*, const float*, float* x, int n) { return e.addConst (nanC, x, n); }, true },
        { "NaN meets NaN in multiply by constant: the constant's", {}, {}, { nanX, signallingX, 1.0f }, { nanC, nanC, nanC },
          [] (const EntrySet& e, const float*, const float*, float* x, int n) { return e.mulConst (nanC, x, n); }, true },
        { "NaN meets NaN in add product: a's, else b's, else srcDst's", { nanA, 1.0f, 1.0f, signallingA }, { nanB, nanB, 1.0f, nanB },
          { nanX, nanX, nanX, signallingX }, { nanA, nanB, nanX, nanA },
          [] (const EntrySet& e, const float* a, const float* b, float* x, int n) { return e.addProduct (a, b, x, n); }, true },
        { "subtract takes src from srcDst", { 1.0f, 2.0f }, {}, { 10.0f, 20.0f }, { 9.0f, 18.0f },
          [] (const EntrySet& e, const float* a, const float*, float* x, int n) { return e.sub (a, x, n); } },
        { "add product rounds the product first: 0, not the fused 2^-46", { justAboveOne }, { justAboveOne }, { -twoStepsAboveOne }, { 0.0f },
          [] (const EntrySet& e, const float* a, const float* b, float* x, int n) { return e.addProduct (a, b, x, n); } },
        { "absolute value clears the sign bit only", {}, {}, { -0.0f, -INFINITY, -3.5f, negativeNan }, { 0.0f, INFINITY, 3.5f, fromBits (0x7FC00001u) },
          [] (const EntrySet& e, const float*, const float*, float* x, int n) { return e.abs (x, n); } },
        { "maximum: src wins only when greater; NaN either side and +-0 ties keep srcDst",
          { NAN, 1.0f, -0.0f, 0.0f, 3.0f }, {}, { 1.0f, NAN, 0.0f, -0.0f, 2.0f }, { 1.0f, NAN, 0.0f, -0.0f, 3.0f },
          [] (const EntrySet& e, const float* a, const float*, float* x, int n) { return e.maxEvery (a, x, n); } },
        { "maximum of an array with itself leaves it", {}, {}, { NAN, -0.0f, 2.0f }, { NAN, -0.0f, 2.0f },
          [] (const EntrySet& e, const float*, const float*, float* x, int n) { return e.maxEvery (x, x, n); } },
    };
}

// Skips a set whose needs entry cannot run here, naming the set and its missing features.
class ExactOperationExamples : public ::testing::TestWithParam<EntrySet>
{
protected:
    void SetUp() override
    {
        const std::string missing = kit::missingFeatures (GetParam().needs);
        if (! missing.empty())
            GTEST_SKIP() << GetParam().name << " needs " << missing;
    }
};

/** The pattern repeated over n elements, after `shift` elements of padding. */
std::vector<float> tiled (const std::vector<float>& pattern, int n, int shift = 0)
{
    // The padding is -1.0f, so an entry reading before its start would meet a value that matches
    // no expected result.
    std::vector<float> out (static_cast<std::size_t> (shift), -1.0f);
    // An empty pattern gives padding only, which `at` in GiveTheDefinedResults turns into a null
    // pointer.
    for (int i = 0; i < n && ! pattern.empty(); ++i)
        out.push_back (pattern[static_cast<std::size_t> (i) % pattern.size()]);
    return out;
}
} // namespace

// Each example is tiled to 40 elements and run from eight start shifts, with the output compared
// bit for bit against the unshifted expected tiling.
TEST_P (ExactOperationExamples, GiveTheDefinedResults)
{
    constexpr int n = 40;
    for (const Example& example : examples())
    {
        // Such examples need two NaNs at one position, which the emulator resolves by another
        // rule.
        if (example.nanMeetsNan && ! nanMeetsNan())
            continue;
        for (int shift = 0; shift < 8; ++shift)
        {
            // Each vector is rebuilt per shift, so an in-place result from one shift never reaches
            // the next.
            auto a = tiled (example.a, n, shift), b = tiled (example.b, n, shift), x = tiled (example.srcDst, n, shift);
            // Built with no padding, so element i lines up with x[shift + i].
            const auto expected = tiled (example.expected, n);
            // Returns null when the vector holds only padding, that is an unused a or b. Otherwise
            // it points `shift` elements in; a shift of 3 moves the start by 12 bytes, off vector
            // alignment.
            const auto at = [shift] (std::vector<float>& v) { return v.size() <= static_cast<std::size_t> (shift) ? nullptr : v.data() + shift; };
            ASSERT_EQ (example.run (GetParam(), at (a), at (b), at (x), n), primOk) << example.why;
            // Stops at the first mismatch, so each shift reports at most one element.
            for (int i = 0; i < n; ++i)
                if (kit::bitsOf (x[static_cast<std::size_t> (shift + i)]) != kit::bitsOf (expected[static_cast<std::size_t> (i)]))
                {
                    ADD_FAILURE() << example.why << ": element " << i << " (start shifted by " << shift << ") is "
                                  << x[static_cast<std::size_t> (shift + i)] << ", not " << expected[static_cast<std::size_t> (i)];
                    break;
                }
        }
    }
}

// Test names come from the set names Avx, Sse42 and Sse3.
INSTANTIATE_TEST_SUITE_P (Sets, ExactOperationExamples, ::testing::ValuesIn (entrySets),
                          [] (const ::testing::TestParamInfo<EntrySet>& info) { return std::string (info.param.name); });

//==============================================================================
// The absolute-value kernels of other element types.

namespace
{
// The kernel shape for one element type: src, dst and a count.
template <class Element>
using AbsKernel = void (*) (const Element*, Element*, int);

// Returns silently when features are missing, and unlike the fixtures records no skip.
// SCOPED_TRACE tags every failure with the kernel's name.
template <class Element>
void expectModelAbsolute (const char* name, AbsKernel<Element> kernel, const std::vector<Element>& values)
{
    SCOPED_TRACE (name);
    const std::string missing = kit::missingFeatures (name);
    if (! missing.empty())
        return;
    // Two arrays per case: src and dst.
    kit::Sweep sweep;
    sweep.arrays = 2;
    kit::sweepLengthsAndOffsets (sweep, [&] (std::int64_t count, kit::CaseArrays& arrays) {
        const int n = static_cast<int> (count);
        auto* srcBytes = arrays.bytes (0, sizeof (Element) * static_cast<std::size_t> (n));
        auto* dstBytes = arrays.bytes (1, sizeof (Element) * static_cast<std::size_t> (n));
        // Unlike float arrays, these are only taken on their own alignment.
        if ((reinterpret_cast<std::uintptr_t> (srcBytes) | reinterpret_cast<std::uintptr_t> (dstBytes)) % sizeof (Element) != 0)
            return;
        auto* src = reinterpret_cast<Element*> (srcBytes);
        auto* dst = reinterpret_cast<Element*> (dstBytes);
        for (int i = 0; i < n; ++i)
            std::memcpy (src + i, &values[static_cast<std::size_t> (i) % values.size()], sizeof (Element));
        kernel (src, dst, n);
        for (int i = 0; i < n; ++i)
        {
            Element in, out;
            std::memcpy (&in, src + i, sizeof in);
            std::memcpy (&out, dst + i, sizeof out);
            // The model overload is chosen by Element, so each type is judged by its own rule.
            const Element expected = reference::absolute (in);
            // Comparing bytes catches the sign of zero and NaN bits, which == would miss or
            // reject.
            ASSERT_EQ (std::memcmp (&out, &expected, sizeof out), 0) << "element " << i << " of " << in << ", " << arrays.describe();
        }
    });
}
} // namespace

// Each list holds its type's most negative value, whose magnitude the type cannot hold, next to
// its neighbours. The double list adds a negative NaN, a negative zero and a subnormal, -1e-310.
TEST (AbsoluteValueKernels, OtherElementTypesMatchTheirModels)
{
    const std::vector<double> doubles { -0.0, -INFINITY, -3.5, std::copysign (NAN, -1.0), 2.25, -1e-310, 0.0, -7.0 };
    expectModelAbsolute<double> ("primAbsDoubleKernelSse42", &primAbsDoubleKernelSse42, doubles);
    expectModelAbsolute<double> ("primAbsDoubleKernelSse3", &primAbsDoubleKernelSse3, doubles);

    const std::vector<std::int16_t> shorts { -32768, 32767, -32767, -1, 0, 1, -300, 12 };
    expectModelAbsolute<std::int16_t> ("primAbsInt16SatKernelSse42", &primAbsInt16SatKernelSse42, shorts);
    expectModelAbsolute<std::int16_t> ("primAbsInt16SatKernelSse3", &primAbsInt16SatKernelSse3, shorts);

    const std::vector<std::int32_t> ints { std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                                           -2147483647, -1, 0, 1, -70000, 5 };
    expectModelAbsolute<std::int32_t> ("primAbsInt32SatKernelSse42", &primAbsInt32SatKernelSse42, ints);
    expectModelAbsolute<std::int32_t> ("primAbsInt32SatKernelSse3", &primAbsInt32SatKernelSse3, ints);
}

namespace
{
// Same feature check as expectModelAbsolute, with the trace added only for kernels that run.
template <class Element>
void expectNothingTouchedForCountsBelowOne (const char* name, AbsKernel<Element> kernel)
{
    if (! kit::missingFeatures (name).empty())
        return;
    SCOPED_TRACE (name);
    // kit::sweepCountsBelowOne supplies the counts and zero-length arrays; the body only makes the
    // call.
    kit::sweepCountsBelowOne (2, [&] (std::int64_t n, kit::CaseArrays& arrays) {
        kernel (reinterpret_cast<const Element*> (arrays.bytes (0, 0)), reinterpret_cast<Element*> (arrays.bytes (1, 0)), static_cast<int> (n));
    });
}
} // namespace

// Walks the kernel rows of allOperations, then the absolute-value kernels of the other element
// types, calling each with counts below one.
TEST (ExactOperationKernels, TouchNothingForACountBelowOne)
{
    // The entries refuse such counts; the kernels are called directly.
    for (const ExactOperation& operation : allOperations())
    {
        // Entries are skipped because they refuse such counts; a kernel this processor lacks is
        // skipped too.
        if (operation.checksEntry || ! kit::missingFeatures (operation.function).empty())
            continue;
        SCOPED_TRACE (operation.label);
        // One array per source plus the written one, all of zero length.
        kit::sweepCountsBelowOne (operation.sources + 1, [&] (std::int64_t n, kit::CaseArrays& arrays) {
            const float* sources[2] = {};
            for (int k = 0; k < operation.sources; ++k)
                sources[k] = reinterpret_cast<const float*> (arrays.bytes (k, 0));
            // The status is ignored, since the kernel adapters always return primOk.
            operation.call (sources, reinterpret_cast<float*> (arrays.bytes (operation.sources, 0)), static_cast<int> (n));
        });
    }
    expectNothingTouchedForCountsBelowOne<double> ("primAbsDoubleKernelSse42", &primAbsDoubleKernelSse42);
    expectNothingTouchedForCountsBelowOne<double> ("primAbsDoubleKernelSse3", &primAbsDoubleKernelSse3);
    expectNothingTouchedForCountsBelowOne<std::int16_t> ("primAbsInt16SatKernelSse42", &primAbsInt16SatKernelSse42);
    expectNothingTouchedForCountsBelowOne<std::int16_t> ("primAbsInt16SatKernelSse3", &primAbsInt16SatKernelSse3);
    expectNothingTouchedForCountsBelowOne<std::int32_t> ("primAbsInt32SatKernelSse42", &primAbsInt32SatKernelSse42);
    expectNothingTouchedForCountsBelowOne<std::int32_t> ("primAbsInt32SatKernelSse3", &primAbsInt32SatKernelSse3);
}
