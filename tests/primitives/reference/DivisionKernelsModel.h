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
} // namespace reference
