#include "Algorithms/Vector.h"

#include "vectorops/OperationTable.h"

#include <climits>
#include <new>

namespace tarvo
{
float* allocateFloatBuffer (std::size_t n)
{
    // A buffer can be asked for during static initialisation, before the
    // table's own initialiser has run.
    if (trvfAllocate == nullptr)
        trvfInit (trvfLevelBest);

    if (n > static_cast<std::size_t> (INT_MAX))
        throw std::bad_alloc();

    return trvfAllocate (static_cast<int> (n));
}

void freeFloatBuffer (float* buffer)
{
    if (buffer != nullptr)
        trvfFree (&buffer);
}
} // namespace tarvo
