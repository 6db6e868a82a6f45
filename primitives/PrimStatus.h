#pragma once

#include <cstdint>

/** Result of every primitive-library entry.

    Negative values are errors: the operation did nothing and wrote no output.
    Zero is success. Positive values are warnings: every element was processed
    and the offending ones hold the special values their operation defines.
*/
using PrimStatus = std::int32_t;

constexpr PrimStatus primOk = 0;

constexpr PrimStatus primErrBadLength = -6;
constexpr PrimStatus primErrNullPointer = -8;
constexpr PrimStatus primErrOutOfMemory = -9;
constexpr PrimStatus primErrBadFftOrder = -15;
constexpr PrimStatus primErrBadFftFlag = -16;
constexpr PrimStatus primErrSpecMismatch = -17;

constexpr PrimStatus primWarnNegativeSqrt = 3;
constexpr PrimStatus primWarnZeroDivisor = 6;
constexpr PrimStatus primWarnLogOfZero = 7;
constexpr PrimStatus primWarnLogOfNegative = 8;
constexpr PrimStatus primWarnDomain = 19;
constexpr PrimStatus primWarnCpuNotRecognised = 36;
constexpr PrimStatus primWarnCacheSizeUnknown = 37;
