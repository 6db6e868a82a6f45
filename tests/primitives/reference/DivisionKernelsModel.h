#pragma once

#include <cstdint>
#include <vector>

// Scalar models of the division kernels of primitives/DivisionKernels.h, from
// their stated arithmetic. Models of the estimate instructions ask the processor
// at run time.
namespace reference
{
template <class T>
struct KernelResult
{
    std::vector<T> values;
    int flag = 0;
};

/** What primConstDivKernel writes for divisors src at srcAddress and dst at
    dstAddress: the groups of four of the four-value quotient step (estimate
    unless a lane of the group cannot take it, then exact lane by lane). */
KernelResult<float> constantOverFloats (const std::vector<float>& src, float constant, std::uintptr_t srcAddress,
                                        std::uintptr_t dstAddress);
/** src2 / src1 over interleaved (re, im) float pairs: D = ar ar + ai ai, the
    reciprocal estimate r of D, r1 = (2 - D r) r, re = (ar br + bi ai) r1, im =
    (ar bi - ai br) r1; a zero D takes 2.0 and r1 + NaN. flag: 1 when a D was 0. */
KernelResult<float> complexFloatDivision (const std::vector<float>& src1, const std::vector<float>& src2);
} // namespace reference
