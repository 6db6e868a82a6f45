#pragma once

#include "primitives/PrimStatus.h"

#include <cstdint>

//==============================================================================
// Processor detection: the feature mask, the largest cache size and the small
// routines beneath them. Every processor query goes through the replaceable
// source of primitives/ProcessorSource.h.

/** Processor-feature mask: one bit per instruction-set feature, bits 15 to 63 always 0. */
using PrimCpuFeature = std::uint64_t;

constexpr PrimCpuFeature primCpuMmx = 0x1;
constexpr PrimCpuFeature primCpuSse = 0x2;
constexpr PrimCpuFeature primCpuSse2 = 0x4;
constexpr PrimCpuFeature primCpuSse3 = 0x8;
constexpr PrimCpuFeature primCpuSsse3 = 0x10;
constexpr PrimCpuFeature primCpuMovbe = 0x20;
constexpr PrimCpuFeature primCpuSse41 = 0x40;
constexpr PrimCpuFeature primCpuSse42 = 0x80;
constexpr PrimCpuFeature primCpuAvx = 0x100;
/** The operating system saves the AVX register state (OSXSAVE and XCR0 bits 1 and 2). */
constexpr PrimCpuFeature primCpuAvxEnabled = 0x200;
constexpr PrimCpuFeature primCpuAes = 0x400;
constexpr PrimCpuFeature primCpuPclmulqdq = 0x800;
constexpr PrimCpuFeature primCpuFamilyBExtension = 0x1000;
constexpr PrimCpuFeature primCpuRdrand = 0x2000;
constexpr PrimCpuFeature primCpuF16c = 0x4000;

/** "LEAFPASS" read as a little-endian 64-bit integer: in the mask variable of
    primGetCpuFeatures it asks for leaf record[0], sub-leaf record[2]. */
constexpr PrimCpuFeature primCpuPassThroughTag = 0x535341504641454cull;

/** Runs the processor-identification query with eax = leaf and ecx = subLeaf and
    stores eax, ebx, ecx, edx into record. */
void primCpuid (std::int32_t record[4], std::int32_t leaf, std::int32_t subLeaf);

/** The feature mask of a processor, from its leaf-1 registers.

    avxUsable is the answer of cpuAvxUsable (consulted only when leaf 1 reports
    OSXSAVE and AVX); leaf20000001Edx is edx of leaf 0x20000001 (consulted only
    for family 0xB processors).
*/
PrimCpuFeature primFeatureMaskFromLeaf1 (std::uint32_t eax, std::uint32_t ecx, std::uint32_t edx,
                                         int avxUsable, std::uint32_t leaf20000001Edx);

/** Computes the feature mask once per process and stores it in mask. Returns 1,
    or 0 (nothing stored) when the processor cannot be identified. Called by
    primGetCpuFeatures; the rest of the system uses that. */
int primDetectCpuFeatures (PrimCpuFeature* mask);

/** Stores the feature mask in mask and, when record is not null, the leaf-1
    registers (or, when mask held primCpuPassThroughTag on entry, the registers
    of leaf record[0], sub-leaf record[2]) in record.

    Returns primWarnCpuNotRecognised before any pointer test when the processor
    cannot be identified, primErrNullPointer for a null mask, else primOk.
*/
PrimStatus primGetCpuFeatures (PrimCpuFeature* mask, std::int32_t* record);

/** The size in bytes of the largest data or unified cache, determined once per
    process (a failure too).

    primOk with the size; primWarnCpuNotRecognised with 0 when the processor is
    not a GenuineIntel one with leaf 2; primWarnCacheSizeUnknown with 0 when its
    leaves name no cache; primErrNullPointer for a null bytes (nothing cached).
    A size above INT32_MAX is reported as INT32_MAX.
*/
PrimStatus primGetMaxCacheSize (std::int32_t* bytes);

//==============================================================================
// Cache descriptors of identification leaf 2.

struct PrimCacheDescriptor
{
    std::int32_t descriptor; ///< its low byte is the descriptor; 0 ends a table
    std::int32_t bytes;
};

/** 55 descriptors from the largest cache size to the smallest, then the 0 row:
    the first row matching a descriptor of the processor gives its largest cache. */
extern const PrimCacheDescriptor primCacheDescriptorTable[56];

/** Gathers the cache descriptor bytes of leaf 2 into descriptors (at most 15)
    and returns their count, or -1 when the leaf must be queried more than once
    (its count byte is not 1). A register with bit 31 set holds none. */
int primLeaf2Descriptors (std::uint8_t descriptors[15]);

/** The size of the first row of table whose descriptor is among leaf 2's
    descriptor bytes, or -1 (leaf 2 must be queried more than once, lists no
    descriptor, or none of the table's). */
int cpuCacheSizeFromDescriptor (const PrimCacheDescriptor* table);

//==============================================================================
// Single processor queries. Each returns 0 or 1 unless stated.

/** Every x86-64 processor has the identification instruction. */
int cpuHasCpuid();
/** eax of leaf 0: the highest standard leaf. */
int cpuMaxLeaf();
/** Leaf 1 reports OSXSAVE and AVX, and XCR0 enables both the SSE and the AVX state. */
int cpuAvxUsable();
/** Leaf 0's vendor string is "GenuineIntel". */
int cpuIsGenuineIntel();
/** Extended control register 0 (which register states the operating system saves);
    read only when leaf 1 reports OSXSAVE. */
std::uint64_t cpuReadXcr0();

int cpuHasTsc();
int cpuHasMmx();
int cpuHasSse();
int cpuHasSse2();
/** Leaf 1 reports hyper-threading and more than one logical processor per package. */
int cpuHasMultipleLogical();
int cpuHasSse3();
/** Bit 29 of edx of leaf 0x80000001, when the extended leaves reach it. */
int cpuHasLongMode();
int cpuHasSsse3();
int cpuHasSse41();
int cpuHasSse42();
int cpuHasMovbe();
/** Cores per package from leaf 4 (1 without leaf 4). */
int cpuCoresPerPackage();
/** The time-stamp counter. */
std::uint64_t cpuReadTsc();

/** What cpuGetInfo reports, each field a signed 32-bit value; flags are 0 or 1. */
struct PrimCpuInfo
{
    std::int32_t family;        ///< leaf 1 eax bits 8 to 11
    std::int32_t stepping;      ///< eax bits 0 to 3
    std::int32_t model;         ///< eax bits 4 to 7
    std::int32_t processorType; ///< eax bits 12 to 13
    std::int32_t leaf1Edx;
    std::int32_t leaf2Eax;
    std::int32_t leaf2Edx;
    std::int32_t mmx;
    std::int32_t unused; ///< left as the caller set it
    std::int32_t sse;
    std::int32_t sse2;
    std::int32_t multipleLogical; ///< cpuHasMultipleLogical
    std::int32_t sse3;
    std::int32_t longMode; ///< cpuHasLongMode
    std::int32_t ssse3;
    std::int32_t coresPerPackage; ///< cpuCoresPerPackage
    std::int32_t sse41;
    std::int32_t sse42;
    std::int32_t extendedFamily; ///< eax bits 20 to 27
    std::int32_t extendedModel;  ///< eax bits 16 to 19
    std::int32_t movbe;
    std::int32_t avx;     ///< leaf 1 ecx bit 28
    std::int32_t osxsave; ///< leaf 1 ecx bit 27
};

/** Fills info from leaves 1 and 2; returns leaf 2's eax. */
int cpuGetInfo (PrimCpuInfo* info);
