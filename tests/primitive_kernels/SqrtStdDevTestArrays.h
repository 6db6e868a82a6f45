#pragma once

// Typed arrays in the kit's guarded or page-end placement, for the tests of the
// square-root, standard deviation and maximum kernels.

#include "primitives/kit/Arrays.h"

#include <climits>
#include <cstring>
#include <vector>

namespace kernelArrays
{
/** Places values as array k of the case (at its offset or page end). */
template <class Element>
Element* place (kit::CaseArrays& arrays, int k, const std::vector<Element>& values)
{
    unsigned char* p = arrays.bytes (k, values.size() * sizeof (Element));
    std::memcpy (p, values.data(), values.size() * sizeof (Element));
    return reinterpret_cast<Element*> (p);
}

/** Counts below 1, which a kernel must take as nothing to do. */
inline const std::vector<std::int64_t> countsBelowOne = { 0, -1, -7, -8, -65536, INT_MIN };

/** Array k of the case with no elements: placed at a page end, its first
    element would lie in the inaccessible page; among guard bytes, on the
    first guard byte after it. */
template <class Element>
Element* emptyArray (kit::CaseArrays& arrays, int k)
{
    return reinterpret_cast<Element*> (arrays.bytes (k, 0));
}

/** n elements from any address. */
template <class Element>
std::vector<Element> read (const Element* p, std::size_t n)
{
    std::vector<Element> values (n);
    std::memcpy (values.data(), p, n * sizeof (Element));
    return values;
}

/** The sweep of lengths and start offsets, then the same lengths with each
    array ending against an inaccessible page, where a read past the end faults. */
template <class Body>
void sweepWithPageEnds (const kit::Sweep& sweep, Body&& body)
{
    kit::sweepLengthsAndOffsets (sweep, body);
    kit::sweepPageEnds (sweep.counts, body);
}
} // namespace kernelArrays
