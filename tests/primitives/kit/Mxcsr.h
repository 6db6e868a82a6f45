#pragma once

#include "primitives/FloatingPointControl.h"

#include <gtest/gtest.h>

namespace kit
{
/** What a call may do to MXCSR's exception flags; its control bits (masks,
    rounding, flush to zero, denormals are zero) it must always leave as found. */
enum class MxcsrFlags
{
    Untouched,       ///< no arithmetic, or none that can raise a flag: the register is unchanged
    MayRaise,        ///< the arithmetic may raise flags; those set beforehand stay set
    ClearedAtReturn, ///< the operation clears the flags before it returns
    RestoredButPrecision, ///< the flags come back as they were, but the precision flag may be raised
};

/** Runs call twice, with MXCSR at its default and with all six exception flags
    set beforehand, and checks the register afterwards. Restores the caller's MXCSR. */
template <class Call>
void expectMxcsrKept (Call&& call, MxcsrFlags flags = MxcsrFlags::Untouched)
{
    constexpr int precisionFlag = 0x20;
    const int saved = cpuGetMxcsr();
    for (const int before : { cpuMxcsrDefault, cpuMxcsrDefault | cpuMxcsrFlags })
    {
        cpuSetMxcsr (before);
        call();
        const int after = cpuGetMxcsr();
        cpuSetMxcsr (saved);

        EXPECT_EQ (after & ~cpuMxcsrFlags, before & ~cpuMxcsrFlags)
            << std::hex << "control bits changed: MXCSR 0x" << before << " became 0x" << after;
        switch (flags)
        {
            case MxcsrFlags::Untouched:
                EXPECT_EQ (after, before) << std::hex << "MXCSR 0x" << before << " became 0x" << after;
                break;
            case MxcsrFlags::MayRaise:
                EXPECT_EQ (after & before & cpuMxcsrFlags, before & cpuMxcsrFlags)
                    << std::hex << "flags set beforehand were cleared: MXCSR 0x" << before << " became 0x" << after;
                break;
            case MxcsrFlags::ClearedAtReturn:
                EXPECT_EQ (after & cpuMxcsrFlags, 0) << std::hex << "flags left: MXCSR 0x" << after;
                break;
            case MxcsrFlags::RestoredButPrecision:
                EXPECT_EQ (after & ~precisionFlag, before & ~precisionFlag) << std::hex << "MXCSR 0x" << before << " became 0x" << after;
                break;
        }
    }
}
} // namespace kit
