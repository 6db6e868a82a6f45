#pragma once

#include <cstdint>

//==============================================================================
// The SSE control and status register (MXCSR) and the x87 control and status
// words of the calling thread. Words travel as ints.

/** MXCSR at power-on: all exceptions masked, round to nearest, no flush to zero. */
constexpr int cpuMxcsrDefault = 0x1F80;
/** MXCSR's exception flags (invalid, denormal, zero divide, overflow, underflow, inexact). */
constexpr int cpuMxcsrFlags = 0x3F;
/** MXCSR's rounding field: 0 nearest, 0x2000 down, 0x4000 up, 0x6000 toward zero. */
constexpr int cpuMxcsrRounding = 0x6000;

/** Returns MXCSR and loads cpuMxcsrDefault. */
int cpuResetMxcsr();
int cpuGetMxcsr();
void cpuSetMxcsr (int value);
/** MXCSR = (old & ~mask) | (value & mask); returns the old MXCSR. */
int cpuSetMxcsrMasked (int value, int mask);
/** Sets the rounding field (0, 0x2000, 0x4000 or 0x6000) when it differs. */
void cpuSetMxcsrRounding (int field);
/** 1 when the processor supports denormals-are-zero (bit 6 of FXSAVE's MXCSR mask). */
int cpuHasDaz();

int cpuGetX87Control();
void cpuSetX87Control (int value);
/** Control word = (old & ~mask) | (value & mask); returns the old word. */
int cpuSetX87ControlMasked (int value, int mask);
/** When (old & mask) differs from value, control word = (old & ~mask) | value; returns the old word. */
int cpuChangeX87Control (int value, int mask);
int cpuGetX87Status();
/** The status word, then clears the x87 exception flags. */
int cpuGetX87StatusAndClear();

//==============================================================================
// The portable flag encoding of the x87 routines below.

constexpr int cpuFlagInexact = 0x1;
constexpr int cpuFlagUnderflow = 0x2;
constexpr int cpuFlagOverflow = 0x4;
constexpr int cpuFlagZeroDivide = 0x8;
constexpr int cpuFlagInvalid = 0x10;
constexpr int cpuFlagDenormal = 0x80000;
constexpr int cpuFlagExceptions = 0x8001F;
/** 0 nearest, 0x100 down, 0x200 up, 0x300 toward zero. */
constexpr int cpuFlagRoundingField = 0x300;
/** 0 64-bit, 0x10000 53-bit, 0x20000 24-bit significands. */
constexpr int cpuFlagPrecisionField = 0x30000;
constexpr int cpuFlagInfinityControl = 0x40000;

/** Reads the control word as portable flags, forms (value & mask) | (flags & ~mask),
    writes it back and returns the new flags. */
int cpuControlX87Flags (int value, int mask);
/** The x87 exception flags in the portable encoding, once pending x87 work is done. */
int cpuGetX87ExceptionFlags();
/** cpuGetX87ExceptionFlags, then clears them. */
int cpuClearX87ExceptionFlags();

/** The exponent is all ones and the fraction nonzero. */
int cpuIsNan (double value);
/** 0 for an infinity or NaN, else 1. */
int cpuIsFinite (double value);
