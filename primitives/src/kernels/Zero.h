// The zero, fill and copy kernels. A target header (see simd/Sse2Ops.h).
//
// The AVX kernels share one block shape (writeBlocks); what they write comes
// from a source: a repeated pattern (zero and fill) or another array (copy).
// Positions are byte offsets from the start of the destination.

inline float* asFloats (unsigned char* p)
{
    return reinterpret_cast<float*> (p);
}

inline const float* asFloats (const unsigned char* p)
{
    return reinterpret_cast<const float*> (p);
}

inline std::uintptr_t addressOf (const void* p)
{
    return reinterpret_cast<std::uintptr_t> (p);
}

/** The same eight bytes over and over: zero and the fills. */
template <class Ops>
struct RepeatedBytes
{
    explicit RepeatedBytes (std::uint64_t eightBytes)
        : word (eightBytes), wide (Ops::repeat64 (eightBytes)), narrow (Ops::Half::repeat64 (eightBytes))
    {
    }

    typename Ops::Vec wideAt (std::int64_t) const { return wide; }
    typename Ops::Half::Vec narrowAt (std::int64_t) const { return narrow; }
    /** size (1, 2, 4 or 8) bytes at dst + at. The pattern repeats every 8 bytes,
        and the callers only ask at positions that keep it in phase. */
    void writeSmall (unsigned char* dst, std::int64_t at, int size) const { std::memcpy (dst + at, &word, static_cast<std::size_t> (size)); }

    std::uint64_t word;
    typename Ops::Vec wide;
    typename Ops::Half::Vec narrow;
};

/** The bytes of another array: the copy. */
template <class Ops>
struct BytesOf
{
    const unsigned char* src;

    typename Ops::Vec wideAt (std::int64_t at) const { return Ops::loadu (asFloats (src + at)); }
    typename Ops::Half::Vec narrowAt (std::int64_t at) const { return Ops::Half::loadu (asFloats (src + at)); }
    void writeSmall (unsigned char* dst, std::int64_t at, int size) const { std::memcpy (dst + at, src + at, static_cast<std::size_t> (size)); }
};

/** Fewer than 256 bytes from `at` in the power-of-two pieces of the count, the
    largest first: 128 bytes as four 32-byte stores, 64, 32, 16, 8, 4, 2, 1. */
template <class Ops, class Source>
void writePieces (unsigned char* dst, std::int64_t at, std::int64_t size, const Source source)
{
    for (int wide = 128; wide >= 32; wide /= 2)
        if ((size & wide) != 0)
            for (int k = 0; k < wide; k += 32, at += 32)
                Ops::storeu (asFloats (dst + at), source.wideAt (at));
    if ((size & 16) != 0)
    {
        Ops::Half::storeu (asFloats (dst + at), source.narrowAt (at));
        at += 16;
    }
    for (int small = 8; small >= 1; small /= 2)
        if ((size & small) != 0)
        {
            source.writeSmall (dst, at, small);
            at += small;
        }
}

/** The block shape of the AVX zero, fill and copy kernels. Below 256 bytes the
    pieces; else one unaligned 32-byte store when dst is not 32-byte aligned, up to
    the boundary; then, when at least backwardFrom bytes remain, one 64-byte store
    ending at the last byte and 64-byte steps (four aligned 16-byte stores) from
    the end toward the start; otherwise 256-byte blocks of aligned 32-byte stores
    and the pieces. The source comes by value, so that its pointer stays in a
    register: the vector stores may alias anything. */
template <class Ops, class Source>
void writeBlocks (unsigned char* dst, std::int64_t size, const Source source, std::int64_t backwardFrom)
{
    if (size < 256)
    {
        writePieces<Ops> (dst, 0, size, source);
        return;
    }

    std::int64_t at = 0;
    if (const auto misalignment = static_cast<std::int64_t> (addressOf (dst) & 31); misalignment != 0)
    {
        Ops::storeu (asFloats (dst), source.wideAt (0));
        at = 32 - misalignment;
    }
    std::int64_t remaining = size - at;

    if (remaining >= backwardFrom)
    {
        if (const std::int64_t odd = remaining % 64; odd != 0)
        {
            Ops::storeu (asFloats (dst + size - 64), source.wideAt (size - 64));
            Ops::storeu (asFloats (dst + size - 32), source.wideAt (size - 32));
            remaining -= odd;
        }
        for (std::int64_t step = at + remaining - 64; step >= at; step -= 64)
            for (int k = 0; k < 64; k += 16)
                Ops::Half::store (asFloats (dst + step + k), source.narrowAt (step + k));
        return;
    }

    for (; remaining >= 256; remaining -= 256, at += 256)
        for (int k = 0; k < 256; k += 32)
            Ops::store (asFloats (dst + at + k), source.wideAt (at + k));
    writePieces<Ops> (dst, at, remaining, source);
}

/** Where the zero and fill kernels turn to the backward 64-byte steps. */
constexpr std::int64_t zeroBackwardFrom = 32768;
/** Where the copy kernel does. */
constexpr std::int64_t copyBackwardFrom = 16384;

/** count elements of elementBytes bytes, each the low bytes of pattern (repeated
    to fill eight bytes). A destination that is not aligned to the element size
    takes one element at a time. A count below 1 writes nothing: the pieces
    would take a negative size's bits as the sizes to write. */
template <class Ops, int elementBytes>
void fillElements (unsigned char* dst, std::int64_t count, std::uint64_t pattern)
{
    if (count < 1)
        return;
    if (addressOf (dst) % elementBytes != 0)
    {
        for (std::int64_t i = 0; i < count; ++i)
            std::memcpy (dst + i * elementBytes, &pattern, elementBytes);
        return;
    }
    writeBlocks<Ops> (dst, count * elementBytes, RepeatedBytes<Ops> (pattern), zeroBackwardFrom);
}

/** The streaming zero of a block larger than the largest cache: 64 ordinary
    bytes up to the 64-byte boundary, non-temporal 32-byte stores, the remainder
    below 64 bytes (32 and 16 non-temporal, 8, 4, 2, 1 ordinary), a store fence. */
template <class Ops>
void zeroStreaming (unsigned char* dst, std::int64_t size)
{
    const auto zero = Ops::zero();
    std::int64_t at = 0;
    if (const auto misalignment = static_cast<std::int64_t> (addressOf (dst) & 63); misalignment != 0)
    {
        Ops::storeu (asFloats (dst), zero);
        Ops::storeu (asFloats (dst + 32), zero);
        at = 64 - misalignment;
    }
    std::int64_t remaining = size - at;
    for (; remaining >= 64; remaining -= 64, at += 64)
    {
        Ops::stream (asFloats (dst + at), zero);
        Ops::stream (asFloats (dst + at + 32), zero);
    }
    if ((remaining & 32) != 0)
    {
        Ops::stream (asFloats (dst + at), zero);
        at += 32;
    }
    if ((remaining & 16) != 0)
    {
        Ops::Half::stream (asFloats (dst + at), Ops::Half::zero());
        at += 16;
    }
    const RepeatedBytes<Ops> zeros (0);
    for (int small = 8; small >= 1; small /= 2)
        if ((remaining & small) != 0)
        {
            zeros.writeSmall (dst, at, small);
            at += small;
        }
    Ops::fence();
}

//==============================================================================
// The SSE zero kernel.

/** Fewer than 16 bytes: 8 to 15 as two 8-byte stores, at the start (left out
    for exactly 8) and ending at the last byte; 4 to 7 likewise with 4-byte
    stores; 1 to 3 one byte at a time. */
inline void zeroFewBytes (unsigned char* dst, std::int64_t size)
{
    const std::uint64_t zero = 0;
    if (size >= 8)
    {
        if (size > 8)
            std::memcpy (dst, &zero, 8);
        std::memcpy (dst + size - 8, &zero, 8);
    }
    else if (size >= 4)
    {
        if (size > 4)
            std::memcpy (dst, &zero, 4);
        std::memcpy (dst + size - 4, &zero, 4);
    }
    else
    {
        if (size >= 1)
            dst[0] = 0;
        if (size >= 2)
            dst[1] = 0;
        if (size == 3)
            dst[2] = 0;
    }
}

/** The SSE zero: the head to the 16-byte boundary in 1-, 2-, 4- and 8-byte
    stores; more than streamAbove bytes that reach the cache size that
    cacheBytes () finds go with non-temporal 16-byte stores and a fence, others
    in 64-byte blocks; then up to three aligned 16-byte stores and the few bytes. */
template <class Ops, class CacheBytes>
void zeroSse (unsigned char* dst, std::int64_t size, std::int64_t streamAbove, CacheBytes cacheBytes)
{
    if (size < 16)
    {
        zeroFewBytes (dst, size);
        return;
    }

    const std::uint64_t zero = 0;
    const auto distance = static_cast<int> ((0 - addressOf (dst)) & 15);
    for (int piece = 1; piece <= 8; piece *= 2)
        if ((distance & piece) != 0)
        {
            std::memcpy (dst, &zero, static_cast<std::size_t> (piece));
            dst += piece;
        }
    std::int64_t remaining = size - distance;

    const auto zeros = Ops::zero();
    if (remaining >= 64)
    {
        const std::int64_t cache = remaining > streamAbove ? cacheBytes() : 0;
        if (cache > 0 && remaining >= cache)
        {
            for (; remaining >= 16; remaining -= 16, dst += 16)
                Ops::stream (asFloats (dst), zeros);
            Ops::fence();
        }
        else
        {
            for (; remaining >= 64; remaining -= 64, dst += 64)
                for (int k = 0; k < 64; k += 16)
                    Ops::store (asFloats (dst + k), zeros);
        }
    }
    for (; remaining >= 16; remaining -= 16, dst += 16)
        Ops::store (asFloats (dst), zeros);
    zeroFewBytes (dst, remaining);
}
