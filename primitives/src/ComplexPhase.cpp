/*
 * Holds the scalar fallbacks for the complex-phase kernels. One gives a phase for lanes with
 * zeros, infinities or NaNs, built from fixed angle bit patterns carrying the sign of the
 * imaginary part. The other removes the MXCSR flags that the kernels raised themselves.
 */
#include "primitives/src/ComplexPhaseLanes.h"
#include "primitives/src/FloatBits.h"

#include "primitives/FloatingPointControl.h"

#include <cmath>
#include <cstdint>

namespace prim
{
namespace
{
constexpr std::uint32_t signBit = 0x80000000u;
constexpr std::uint32_t infinityBits = 0x7F800000u;
constexpr std::uint32_t quarterPiBits = 0x3F490FDBu;
constexpr std::uint32_t halfPiBits = 0x3FC90FDBu;
constexpr std::uint32_t threeQuarterPiBits = 0x4016CBE4u;
constexpr std::uint32_t piBits = 0x40490FDBu;

/** The angle with the sign of im. */
float signedLike (std::uint32_t angleBits, std::uint32_t imBits)
{
    return floatWithBits (angleBits | (imBits & signBit));
}

constexpr int mxcsrInvalid = 0x01;
constexpr int mxcsrUnderflow = 0x10;
} // namespace

// The order of the tests decides mixed cases. A NaN in re wins over one in im, and it comes back
// with its sign cleared. A zero re is tested before the infinities, so (0, -inf) gives minus half
// pi, and (0, 0) gives +0 even when either part is -0. With an infinite re, (-inf, 5) gives pi and
// (+inf, -5) gives +0. Finite values fall through to the double-precision atan2.
float phaseOfUnusualValue (float re, float im)
{
    const std::uint32_t reBits = bitsOf (re), imBits = bitsOf (im);
    const std::uint32_t reMagnitude = reBits & ~signBit, imMagnitude = imBits & ~signBit;
    const bool reInfinite = reMagnitude == infinityBits, imInfinite = imMagnitude == infinityBits;
    const bool reNan = reMagnitude > infinityBits, imNan = imMagnitude > infinityBits;

    if (reNan)
        return floatWithBits (reMagnitude);
    if (imNan)
        return floatWithBits (imMagnitude);
    if (reMagnitude == 0)
        return imMagnitude == 0 ? 0.0f : signedLike (halfPiBits, imBits);
    if (reInfinite)
    {
        const bool negative = (reBits & signBit) != 0;
        if (imInfinite)
            return signedLike (negative ? threeQuarterPiBits : quarterPiBits, imBits);
        return negative ? signedLike (piBits, imBits) : 0.0f;
    }
    if (imInfinite)
        return signedLike (halfPiBits, imBits);
    return static_cast<float> (std::atan2 (static_cast<double> (im), static_cast<double> (re)));
}

// Only flags that went from clear to set since entry are removed, so a flag already raised before
// the kernel ran survives. MXCSR is written only when there is something to remove.
void clearPhaseFlagsRaisedSince (int mxcsrAtEntry)
{
    const int now = cpuGetMxcsr();
    const int raised = now & ~mxcsrAtEntry & (mxcsrInvalid | mxcsrUnderflow);
    if (raised != 0)
        cpuSetMxcsr (now & ~raised);
}
} // namespace prim
