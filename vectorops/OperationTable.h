#pragma once

#include <cstddef>
#include <cstdint>

class CtrvfFFT_If;

/** Processor level of an installed binding set; as a request, -1 means "the best available". */
using TrvfCpuLevel = int;

constexpr TrvfCpuLevel trvfLevelBest = -1;
constexpr TrvfCpuLevel trvfLevelGeneric = 0;
constexpr TrvfCpuLevel trvfLevelSse2 = 3;
constexpr TrvfCpuLevel trvfLevelSse3 = 4;
constexpr TrvfCpuLevel trvfLevelSse4 = 5;
constexpr TrvfCpuLevel trvfLevelAvx = 6;

//==============================================================================
// The operation table: process-wide bindings of every vector operation, the
// float-buffer allocator and the FFT objects. trvfInit binds them once per
// process; afterwards they are only read, from any thread.
//
// Counts n are element counts as 32-bit signed ints. A packed spectrum of an
// FFT of size N holds bin 0's real value, the Nyquist real value, then the
// (real, imaginary) pairs of bins 1 ... N/2 - 1; the packed slots take n = N/2
// pairs except the split converters and trvfConjugatePacked, which take N.
// No slot checks its pointers or counts.

using TrvfAllocateFn = float* (*) (int n);
using TrvfFreeFn = void (*) (float** buffer);
using TrvfUnaryFn = void (*) (float* x, int n);
using TrvfExtremumFn = void (*) (const float* src, float* value, int* index, int n);
using TrvfReductionFn = void (*) (const float* src, float* out, int n);
using TrvfBinaryFn = void (*) (float* dst, const float* src, int n);
using TrvfConstantFn = void (*) (float* x, float c, int n);
using TrvfAddProductFn = void (*) (float* dst, const float* a, const float* b, int n);
using TrvfLogFloorFn = void (*) (float* x, float floor, float replacement, int n);
using TrvfDotProductFn = void (*) (const float* a, const float* b, float* out, int n);
using TrvfThresholdFn = void (*) (float* x, float level, float value, int n);
using TrvfSplitToPackedFn = void (*) (float* packed, const float* re, const float* im, int n);
using TrvfPackedToSplitFn = void (*) (float* re, float* im, const float* packed, int n);
using TrvfPackedSourceFn = void (*) (float* dst, float* packedSrc, int n);
using TrvfMulAddPackedFn = void (*) (float* acc, const float* a, const float* b, int n);
using TrvfReservedFn = void (*) ();
using TrvfSinCosFn = void (*) (float* sinOut, float* cosOut, const float* src, int n);
using TrvfLengthFn = int (*) (int n);
using TrvfCreateFftFn = int (*) (CtrvfFFT_If** out, int frameSize, int factor, int windowType);
using TrvfDestroyFftFn = int (*) (CtrvfFFT_If** fft);

// The 38 slots, in table order.
extern TrvfAllocateFn trvfAllocate;              ///< buffer of n floats, aligned for the level
extern TrvfFreeFn trvfFree;                      ///< release *buffer if not null, then null it
extern TrvfUnaryFn trvfZero;                     ///< x[i] = 0
extern TrvfExtremumFn trvfMaxIndex;              ///< largest value, first index of it
extern TrvfExtremumFn trvfMinIndex;              ///< smallest value, first index of it
extern TrvfReductionFn trvfMean;                 ///< arithmetic mean
extern TrvfReductionFn trvfStdDev;               ///< sample standard deviation (divisor n - 1)
extern TrvfReductionFn trvfRms;                  ///< root mean square
extern TrvfBinaryFn trvfMaxEvery;                ///< dst[i] = max (dst[i], src[i])
extern TrvfBinaryFn trvfAdd;                     ///< dst[i] += src[i]
extern TrvfConstantFn trvfAddConst;              ///< x[i] += c
extern TrvfBinaryFn trvfSub;                     ///< dst[i] -= src[i]
extern TrvfBinaryFn trvfMul;                     ///< dst[i] *= src[i]
extern TrvfConstantFn trvfMulConst;              ///< x[i] *= c
extern TrvfBinaryFn trvfDiv;                     ///< dst[i] /= src[i]
extern TrvfAddProductFn trvfAddProduct;          ///< dst[i] += a[i] * b[i]
extern TrvfUnaryFn trvfAbs;                      ///< x[i] = |x[i]|
extern TrvfUnaryFn trvfExp;                      ///< x[i] = exp (x[i])
extern TrvfUnaryFn trvfSqrt;                     ///< x[i] = sqrt (x[i])
extern TrvfLogFloorFn trvfLogFloor;              ///< values below floor become replacement, then ln
extern TrvfDotProductFn trvfDotProduct;          ///< *out = sum of a[i] * b[i]
extern TrvfThresholdFn trvfThresholdBelow;       ///< x[i] < level becomes value
extern TrvfThresholdFn trvfThresholdAbove;       ///< x[i] > level becomes value
extern TrvfSplitToPackedFn trvfSplitToPacked;    ///< split real/imaginary arrays to packed (n = N)
extern TrvfPackedToSplitFn trvfPackedToSplit;    ///< packed to split arrays (n = N)
extern TrvfBinaryFn trvfComplexAdd;              ///< n interleaved complex values added
extern TrvfBinaryFn trvfMulPacked;               ///< packed spectra multiplied bin by bin
extern TrvfReservedFn trvfReserved;              ///< does nothing
extern TrvfPackedSourceFn trvfPhasePacked;       ///< phase of each bin
extern TrvfMulAddPackedFn trvfMulAddPacked;      ///< acc += a * b bin by bin, packed
extern TrvfPackedSourceFn trvfMagnitudePacked;   ///< magnitude of each bin
extern TrvfUnaryFn trvfConjugatePacked;          ///< negate the imaginary parts (n = N)
extern TrvfBinaryFn trvfWrapPhase;               ///< wrap angles into (-pi, pi]
extern TrvfSinCosFn trvfSinCos;                  ///< sine and cosine
extern TrvfLengthFn trvfComplexLength;           ///< 2n
extern TrvfLengthFn trvfComplexLengthPlusOne;    ///< 2n + 1
extern TrvfCreateFftFn trvfCreateFft;            ///< new FFT object of the level's class
extern TrvfDestroyFftFn trvfDestroyFft;          ///< delete an FFT object of the level's class

/** True once trvfInit has run. */
extern bool trvfInitialised;
/** Level of the installed binding set; -1 before the first trvfInit. */
extern TrvfCpuLevel trvfCurrentLevel;

/** Binds the table: the generic set first, then the best processor set that
    the processor supports and maxLevel allows (-1: any). A call with -1 on an
    initialised table, or with a maximum at or above the current level, changes
    nothing. Not thread-safe: the first call happens during static initialisation. */
void trvfInit (TrvfCpuLevel maxLevel);

//==============================================================================
// Raw aligned allocation behind replaceable hooks.

using TrvfMallocHook = void* (*) (std::size_t bytes, int alignment);
using TrvfReallocHook = void* (*) (void* pointer, std::size_t bytes, int alignment);
using TrvfFreeHook = void (*) (void* pointer);

extern TrvfMallocHook trvfMallocHook;
extern TrvfReallocHook trvfReallocHook;
extern TrvfFreeHook trvfFreeHook;

/** Aligned allocation through trvfMallocHook; throws std::bad_alloc when it yields nothing. */
void* trvfAllocateBytes (std::size_t bytes, std::size_t alignment);

/** Aligned reallocation through trvfReallocHook, keeping the content; throws std::bad_alloc on failure. */
void* trvfReallocateBytes (void* pointer, std::size_t bytes, std::size_t alignment);

/** Releases memory from trvfAllocateBytes or trvfReallocateBytes; null is allowed. */
void trvfFreeRaw (void* pointer);

//==============================================================================
// Processor selection.

/** What trvfInit needs to know of the processor. */
struct TrvfProcessorInfo
{
    std::uint32_t leaf1Ecx = 0;      ///< ecx of identification leaf 1
    std::uint32_t leaf1Edx = 0;      ///< edx of identification leaf 1
    std::uint64_t featureMask = 0;   ///< the primitive library's PrimCpuFeature mask
    std::uint64_t xcr0 = 0;          ///< extended control register 0 (read only when OSXSAVE is set)
};

/** Source of processor information; tests replace it to play other processors. */
using TrvfProcessorQuery = TrvfProcessorInfo (*) ();

/** Asks the processor this program runs on. */
TrvfProcessorInfo trvfQueryProcessor();

/** Replaces the processor query (nullptr restores trvfQueryProcessor). */
void trvfSetProcessorQuery (TrvfProcessorQuery query);

/** The level whose set trvfInit installs for this processor and effective maximum
    (0 to 6). A level is only chosen when the processor can run all of its code. */
TrvfCpuLevel trvfSelectLevel (const TrvfProcessorInfo& processor, int effectiveMaximum);
