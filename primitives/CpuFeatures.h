#pragma once

#include "primitives/PrimStatus.h"

#include <cstdint>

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

/** Runs the processor-identification instruction and stores eax, ebx, ecx, edx into record. */
void primCpuid (std::int32_t record[4], std::int32_t leaf, std::int32_t subLeaf);

/** 1: every x86-64 processor has the identification instruction. */
int cpuHasCpuid();

/** Value of the extended control register 0 (which register states the OS saves). */
std::uint64_t cpuReadXcr0();

/** 1 when leaf 1 reports OSXSAVE and AVX and XCR0 enables both the SSE and AVX state. */
int cpuAvxUsable();

/** The feature mask of a processor, from its leaf-1 registers.

    avxUsable is the answer of cpuAvxUsable (consulted only when leaf 1 reports
    OSXSAVE and AVX); leaf20000001Edx is edx of leaf 0x20000001 (consulted only
    for family 0xB processors).
*/
PrimCpuFeature primFeatureMaskFromLeaf1 (std::uint32_t eax, std::uint32_t ecx, std::uint32_t edx,
                                         int avxUsable, std::uint32_t leaf20000001Edx);

/** Computes the feature mask once per process and stores it in mask.
    Returns 1, or 0 (nothing stored) when the processor cannot be identified. */
int primDetectCpuFeatures (PrimCpuFeature* mask);

/** Stores the feature mask in mask and, when record is not null, the leaf-1
    registers (or, when mask held primCpuPassThroughTag on entry, the registers
    of leaf record[0], sub-leaf record[2]) in record.

    Returns primWarnCpuNotRecognised before any pointer test when the processor
    cannot be identified, primErrNullPointer for a null mask, else primOk.
*/
PrimStatus primGetCpuFeatures (PrimCpuFeature* mask, std::int32_t* record);

/** "LEAFPASS" read as a little-endian 64-bit integer. */
constexpr PrimCpuFeature primCpuPassThroughTag = 0x535341504641454cull;
