#pragma once

#include "vectorops/OperationTable.h"

// The install functions of the processor levels. Each writes every slot from
// trvfAllocate to trvfSinCos and the two FFT slots (not trvfComplexLength and
// trvfComplexLengthPlusOne) and returns its level. trvfInit calls the one of
// the level it selects, after the generic set (trvfInstallGeneric); a level
// binds only code its processor can run.

/** Level 6: the Avx variants. */
TrvfCpuLevel trvfInstallAvx();
/** Level 5: the Sse42 variants. */
TrvfCpuLevel trvfInstallSse4();
/** Level 4: the Sse3 variants (the Sse42 entries where the Sse3 set has none). */
TrvfCpuLevel trvfInstallSse3();
/** Level 3: the level-4 bindings apart from the two FFT slots. Needs SSE3 as
    well, which trvfSelectLevel requires before it picks this level. */
TrvfCpuLevel trvfInstallSse2();
