/*
 * Reads and writes the SSE MXCSR register and the x87 control and status words through inline
 * assembly, and translates the x87 words to and from a portable flag encoding. The masked setters
 * read the old word, splice in the bits under the mask and return the old word, so that the caller
 * can restore it later. cpuControlX87Flags works in the portable encoding: it converts the current
 * control word, merges the requested flags under the mask, converts back, and keeps the control
 * bits the encoding does not describe. Two bit tests classify doubles as NaN or finite.
 */
#include "primitives/FloatingPointControl.h"

#include <cstring>

//==============================================================================
// MXCSR.

int cpuGetMxcsr()
{
    std::uint32_t value = 0;
    // stmxcsr and ldmxcsr take only a memory operand, hence the "m" constraints rather than a
    // register.
    __asm__ volatile ("stmxcsr %0" : "=m"(value));
    return static_cast<int> (value);
}

void cpuSetMxcsr (int value)
{
    const auto word = static_cast<std::uint32_t> (value);
    __asm__ volatile ("ldmxcsr %0" : : "m"(word));
}

int cpuResetMxcsr()
{
    const int old = cpuGetMxcsr();
    cpuSetMxcsr (cpuMxcsrDefault);
    return old;
}

// Bits outside mask keep their current value. For example, old 0x1F80 with value 0x6000 and mask
// 0x6000 writes 0x7F80 and returns 0x1F80.
int cpuSetMxcsrMasked (int value, int mask)
{
    const int old = cpuGetMxcsr();
    cpuSetMxcsr ((old & ~mask) | (value & mask));
    return old;
}

// field is compared against the rounding bits in place, so it is given at their position and not
// shifted down. The register is written only when the field differs.
void cpuSetMxcsrRounding (int field)
{
    const int old = cpuGetMxcsr();
    if ((old & cpuMxcsrRounding) != field)
        cpuSetMxcsr ((old & ~cpuMxcsrRounding) | field);
}

int cpuHasDaz()
{
    // FXSAVE needs a 16-byte-aligned area; the MXCSR mask sits at byte 28.
    alignas (16) unsigned char area[512] = {};
    __asm__ volatile ("fxsave %0" : "=m"(area));
    std::uint32_t mxcsrMask = 0;
    std::memcpy (&mxcsrMask, area + 28, sizeof mxcsrMask);
    // A saved mask of zero is treated as lacking bit 6, so it reports no DAZ. Otherwise, bit 6 of
    // the mask decides.
    return mxcsrMask != 0 && (mxcsrMask & 0x40u) != 0 ? 1 : 0;
}

//==============================================================================
// The x87 words.

int cpuGetX87Control()
{
    std::uint16_t word = 0;
    __asm__ volatile ("fnstcw %0" : "=m"(word));
    return word;
}

void cpuSetX87Control (int value)
{
    const auto word = static_cast<std::uint16_t> (value);
    __asm__ volatile ("fldcw %0" : : "m"(word));
}

int cpuSetX87ControlMasked (int value, int mask)
{
    const int old = cpuGetX87Control();
    cpuSetX87Control ((old & ~mask) | (value & mask));
    return old;
}

// Unlike cpuSetX87ControlMasked, value is not masked here. The word is written only when the
// masked bits differ from value.
int cpuChangeX87Control (int value, int mask)
{
    const int old = cpuGetX87Control();
    if ((old & mask) != value)
        cpuSetX87Control ((old & ~mask) | value);
    return old;
}

int cpuGetX87Status()
{
    std::uint16_t word = 0;
    __asm__ volatile ("fnstsw %0" : "=m"(word));
    return word;
}

// fnclex clears the exception flags without waiting, after the status has been read, so the
// returned word holds the flags as they were.
int cpuGetX87StatusAndClear()
{
    const int status = cpuGetX87Status();
    __asm__ volatile ("fnclex");
    return status;
}

//==============================================================================
// The portable encoding.

namespace
{
struct BitPair
{
    int x87;
    int portable;
};

// Exception bits 0 to 5 are laid out alike in the control word (masks) and
// the status word (flags).
constexpr BitPair exceptionBits[] = { { 0x01, cpuFlagInvalid },    { 0x02, cpuFlagDenormal },
                                      { 0x04, cpuFlagZeroDivide }, { 0x08, cpuFlagOverflow },
                                      { 0x10, cpuFlagUnderflow },  { 0x20, cpuFlagInexact } };
constexpr int x87RoundingField = 0xC00;
constexpr int x87PrecisionField = 0x300;
constexpr int x87InfinityControl = 0x1000;

int exceptionsToPortable (int word)
{
    int flags = 0;
    for (const auto& pair : exceptionBits)
        if ((word & pair.x87) != 0)
            flags |= pair.portable;
    return flags;
}

int controlToPortable (int control)
{
    // The x87 rounding field (bits 10 and 11) moves down by two, to bits 8 and 9 of the portable
    // flags. For example, control 0x037F gives all six exception flags, rounding 0, and no
    // precision flag, because its precision field is 3.
    int flags = exceptionsToPortable (control) | ((control & x87RoundingField) >> 2);
    switch ((control & x87PrecisionField) >> 8)
    {
        case 0: flags |= 0x20000; break; // 24-bit
        case 2: flags |= 0x10000; break; // 53-bit
        default: break;                  // 64-bit (3), or the reserved 1
    }
    if ((control & x87InfinityControl) != 0)
        flags |= cpuFlagInfinityControl;
    return flags;
}

/** The control-word bits the portable flags describe; the others are kept. */
constexpr int x87MappedControlBits = 0x3F | x87RoundingField | x87PrecisionField | x87InfinityControl;

int portableToControl (int flags)
{
    int control = 0;
    for (const auto& pair : exceptionBits)
        if ((flags & pair.portable) != 0)
            control |= pair.x87;
    // Reverses the shift of controlToPortable. When no precision flag is set, the default case
    // writes 0x300, which is 64-bit precision.
    control |= (flags & cpuFlagRoundingField) << 2;
    switch (flags & cpuFlagPrecisionField)
    {
        case 0x20000: break;                  // 24-bit
        case 0x10000: control |= 0x200; break; // 53-bit
        default: control |= 0x300; break;      // 64-bit
    }
    if ((flags & cpuFlagInfinityControl) != 0)
        control |= x87InfinityControl;
    return control;
}
} // namespace

int cpuControlX87Flags (int value, int mask)
{
    const int old = cpuGetX87Control();
    // The returned value is the merged portable flags, not the old word, so a call with mask 0
    // reads the current settings and rewrites them unchanged.
    const int flags = (value & mask) | (controlToPortable (old) & ~mask);
    cpuSetX87Control ((old & ~x87MappedControlBits) | portableToControl (flags));
    return flags;
}

int cpuGetX87ExceptionFlags()
{
    // fwait lets any pending x87 exception be signalled before the status word is read.
    __asm__ volatile ("fwait");
    return exceptionsToPortable (cpuGetX87Status());
}

int cpuClearX87ExceptionFlags()
{
    const int flags = cpuGetX87ExceptionFlags();
    __asm__ volatile ("fnclex");
    return flags;
}

//==============================================================================

int cpuIsNan (double value)
{
    std::uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    // A NaN has all exponent bits set and a nonzero mantissa; infinity has the same exponent with
    // a zero mantissa, so it gives 0.
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (bits & 0x000FFFFFFFFFFFFFull) != 0 ? 1 : 0;
}

int cpuIsFinite (double value)
{
    std::uint64_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    // Only the exponent is tested: infinities and NaNs give 0, while zeros and subnormals count as
    // finite.
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull ? 0 : 1;
}
