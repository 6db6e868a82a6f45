#pragma once

#include "primitives/PrimStatus.h"

/** The entry checks of a vector operation, in their order: primErrNullPointer
    when any pointer argument is null, then primErrBadLength for n <= 0, else
    primOk. Baseline code: call it outside the target region.

        if (const PrimStatus status = primCheckEntry (n, src, dst); status != primOk)
            return status;
*/
template <class... Pointers>
constexpr PrimStatus primCheckEntry (int n, const Pointers*... pointers)
{
    if (((pointers == nullptr) || ...))
        return primErrNullPointer;
    return n <= 0 ? primErrBadLength : primOk;
}
