/*
 * Checks the thread's floating-point control wrappers: MXCSR reads, writes and masked edits, x87
 * control-word edits, translation between the raw x87 control word and a portable flag encoding,
 * reading and clearing x87 exception flags, and NaN/finite classification of doubles. Each test
 * that changes control state first builds a RestoreControlWords, whose destructor puts both words
 * back and clears x87 exception flags. That keeps one test's rounding, precision or masks from
 * leaking into later tests on the same thread.
 */
#include "primitives/FloatingPointControl.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace
{
/** Puts the thread's MXCSR and x87 control word back as the test found them. */
struct RestoreControlWords
{
    // The default member initialisers capture both words when the guard is built, so it must be
    // declared before the test changes anything.
    const int mxcsr = cpuGetMxcsr();
    const int x87Control = cpuGetX87Control();
    ~RestoreControlWords()
    {
        cpuSetMxcsr (mxcsr);
        cpuSetX87Control (x87Control);
        // Restoring the control word leaves the exception flags alone, so these are cleared too,
        // so that later tests start with no flags set.
        cpuClearX87ExceptionFlags();
    }
};

long double x87Divide (long double a, long double b)
{
    // Going through volatile copies keeps the compiler from folding the division into a constant,
    // so the division runs at run time and sets the status flags the test reads.
    volatile long double numerator = a;
    volatile long double denominator = b;
    return numerator / denominator;
}
} // namespace

TEST (Mxcsr, RoundTripsAndMaskedChanges)
{
    RestoreControlWords restore;

    cpuSetMxcsr (0x9FC0); // flush to zero, denormals are zero, all masked
    EXPECT_EQ (cpuGetMxcsr(), 0x9FC0);
    EXPECT_EQ (cpuResetMxcsr(), 0x9FC0) << "returns the old value";
    EXPECT_EQ (cpuGetMxcsr(), cpuMxcsrDefault);

    // The value sets bits both inside and outside cpuMxcsrRounding; the expected word shows that
    // only the rounding bits are taken, and the call returns the word before the change.
    EXPECT_EQ (cpuSetMxcsrMasked (0x6000 | 0x3F, cpuMxcsrRounding), cpuMxcsrDefault);
    EXPECT_EQ (cpuGetMxcsr(), cpuMxcsrDefault | 0x6000) << "only the masked bits change";

    cpuSetMxcsrRounding (0x2000);
    EXPECT_EQ (cpuGetMxcsr(), cpuMxcsrDefault | 0x2000);
    cpuSetMxcsrRounding (0);
    EXPECT_EQ (cpuGetMxcsr(), cpuMxcsrDefault);

    EXPECT_EQ (cpuHasDaz(), 1) << "every x86-64 processor supports denormals-are-zero";
}

TEST (X87Control, MaskedAndConditionalChanges)
{
    RestoreControlWords restore;
    struct Case
    {
        const char* why;
        int (*change) (int, int);
        int initial, value, mask, expectedWord;
    };
    const Case cases[] = {
        { "masked: only the mask's bits", &cpuSetX87ControlMasked, 0x037F, 0x0C00 | 0x1, 0x0C00, 0x0F7F },
        { "change: the masked field differs", &cpuChangeX87Control, 0x037F, 0x0200, 0x0300, 0x027F },
        { "change: the masked field already holds the value", &cpuChangeX87Control, 0x037F, 0x0300, 0x0300, 0x037F },
    };
    for (const auto& c : cases)
    {
        cpuSetX87Control (c.initial);
        EXPECT_EQ (c.change (c.value, c.mask), c.initial) << c.why << ": returns the old word";
        EXPECT_EQ (cpuGetX87Control(), c.expectedWord) << c.why;
    }
}

TEST (X87Control, PortableFlagMapping)
{
    RestoreControlWords restore;
    struct Case
    {
        const char* why;
        int controlWord;
        int portable;
        bool roundTrips;
    };
    // Each row pairs a raw control word with its portable value; the reserved precision 1 reads
    // like 64-bit, so it cannot round-trip and writing it back gives 0x037F.
    const Case cases[] = {
        { "default: all masked, 64-bit, nearest", 0x037F, 0x8001F, true },
        { "53-bit precision", 0x027F, 0x9001F, true },
        { "24-bit precision", 0x007F, 0xA001F, true },
        { "reserved precision 1 reads as 64-bit", 0x017F, 0x8001F, false },
        { "round down", 0x077F, 0x8011F, true },
        { "round up", 0x0B7F, 0x8021F, true },
        { "toward zero", 0x0F7F, 0x8031F, true },
        { "infinity control", 0x137F, 0xC001F, true },
        { "invalid and zero divide unmasked", 0x0372, 0x80003, true },
        { "denormal unmasked", 0x037D, 0x0001F, true },
    };
    for (const auto& c : cases)
    {
        cpuSetX87Control (c.controlWord);
        // Calling with a zero mask only reads; the expectation on the next line shows that the
        // call still writes the word back, in its translated form.
        EXPECT_EQ (cpuControlX87Flags (0, 0), c.portable) << c.why;
        EXPECT_EQ (cpuGetX87Control(), c.roundTrips ? c.controlWord : 0x037F) << c.why << ": written back";

        cpuSetX87Control (0x037F);
        // A full mask of -1 replaces every field with the portable value's, starting from the
        // default word.
        EXPECT_EQ (cpuControlX87Flags (c.portable, -1), c.portable) << c.why;
        EXPECT_EQ (cpuGetX87Control(), c.roundTrips ? c.controlWord : 0x037F) << c.why << ": from the flags";
    }

    cpuSetX87Control (0x037F);
    // With the mask limited to the rounding field, only rounding changes: 0x8001F becomes 0x8021F,
    // and the raw word goes from 0x037F to 0x0B7F.
    EXPECT_EQ (cpuControlX87Flags (0x200, cpuFlagRoundingField), 0x8021F) << "only the masked field changes";
    EXPECT_EQ (cpuGetX87Control(), 0x0B7F);
}

TEST (X87Status, ExceptionFlagsInThePortableEncoding)
{
    RestoreControlWords restore;
    cpuClearX87ExceptionFlags();
    EXPECT_EQ (cpuGetX87ExceptionFlags(), 0);

    EXPECT_EQ (x87Divide (1.0L, 0.0L), std::numeric_limits<long double>::infinity());
    EXPECT_EQ (cpuGetX87ExceptionFlags(), cpuFlagZeroDivide);
    EXPECT_NE (cpuGetX87Status() & 0x4, 0) << "the raw status word's zero-divide bit";
    EXPECT_EQ (cpuClearX87ExceptionFlags(), cpuFlagZeroDivide) << "returns the flags it clears";
    EXPECT_EQ (cpuGetX87ExceptionFlags(), 0);

    EXPECT_TRUE (std::isnan (x87Divide (0.0L, 0.0L)));
    // 0/0 sets the invalid bit, 0x1 in the raw status word; the next line shows that this call
    // also cleared the flags.
    EXPECT_EQ (cpuGetX87StatusAndClear() & 0x3F, 0x1) << "invalid";
    EXPECT_EQ (cpuGetX87Status() & 0x3F, 0);
}

TEST (FloatClassification, NanAndFinite)
{
    struct Case
    {
        double value;
        int isNan, isFinite;
    };
    // The classifiers return 0 or 1 rather than bool; the infinities are neither NaN nor finite,
    // and a NaN counts as NaN whatever its sign.
    const Case cases[] = { { 0.0, 0, 1 },         { -1.5, 0, 1 },      { DBL_MAX, 0, 1 }, { DBL_TRUE_MIN, 0, 1 },
                           { INFINITY, 0, 0 },     { -INFINITY, 0, 0 }, { NAN, 1, 0 },     { -NAN, 1, 0 } };
    for (const auto& c : cases)
    {
        EXPECT_EQ (cpuIsNan (c.value), c.isNan) << c.value;
        EXPECT_EQ (cpuIsFinite (c.value), c.isFinite) << c.value;
    }
}
