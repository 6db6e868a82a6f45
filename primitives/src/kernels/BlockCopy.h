// The cache-aware block copy of the 128-bit variants: fewer than 64 bytes by
// a small copy; else the destination brought to its 16-byte boundary, then
// either non-temporal 16-byte stores (a copy of at least half the cache size
// the processor reports: it would only evict the cache) or an ordinary copy of
// 64 bytes a step with aligned stores, and the rest below 64 bytes. The
// buffers do not overlap. A target header (see simd/Sse2Ops.h); the shifted
// merge needs SSSE3. Needs simd/LoopShape.h.

namespace blockcopy
{
// What sets the Sse42 and Sse3 members apart, a struct of constants:
//
//     struct Shape
//     {
//         static constexpr std::int64_t cacheQueryFrom;  // the cache is asked from this many bytes on
//         static constexpr std::int64_t touchStride;     // bytes between the source bytes read ahead of streaming
//         static constexpr bool directionByPages;        // Sse42: aligned loads backward against 4 KB aliasing
//         static constexpr bool shiftedMerge;            // Sse42: a 4-byte aligned source merged by palignr
//         static constexpr bool smallFromFront;          // Sse42: small copies in 32, 16, 8, 4 bytes from the
//                                                        // front, the last 1 to 3 from the end; Sse3: from the
//                                                        // end, in 8-byte words from 8 bytes on
//         static std::int64_t cacheBytes();              // the cache to stream against, 0 when unknown
//     };

inline std::uintptr_t misalignment16 (const void* p)
{
    return reinterpret_cast<std::uintptr_t> (p) & 15u;
}

template <int bytes>
inline void copyPiece (const unsigned char* src, unsigned char* dst)
{
    std::memcpy (dst, src, bytes);
}

/** Pieces of 32, 16, 8 and 4 bytes from the front, as the bits of n (< 64)
    say; returns the bytes done. The 16-byte pieces store aligned when
    alignedStores (dst 16-byte aligned). */
template <class Ops, bool alignedStores>
std::int64_t frontPieces (const unsigned char* src, unsigned char* dst, std::int64_t n)
{
    std::int64_t at = 0;
    for (int piece = 32; piece >= 16; piece /= 2)
        if ((n & piece) != 0)
            for (int k = 0; k < piece; k += 16, at += 16)
                storeTo<Ops, alignedStores> (reinterpret_cast<float*> (dst + at), Ops::loadu (reinterpret_cast<const float*> (src + at)));
    if ((n & 8) != 0)
    {
        copyPiece<8> (src + at, dst + at);
        at += 8;
    }
    if ((n & 4) != 0)
    {
        copyPiece<4> (src + at, dst + at);
        at += 4;
    }
    return at;
}

/** Fewer than 64 bytes. */
template <class Ops, class Shape>
void smallCopy (const unsigned char* src, unsigned char* dst, std::int64_t n)
{
    if constexpr (Shape::smallFromFront)
    {
        frontPieces<Ops, false> (src, dst, n);
        for (std::int64_t last = n - 1; last >= n - (n & 3); --last)
            dst[last] = src[last];
        return;
    }

    if (n < 8)
    {
        for (std::int64_t last = n - 1; last >= 0; --last)
            dst[last] = src[last];
        return;
    }
    // The last 8 bytes, 8-byte words down from the 8-byte boundary of dst below
    // them, and the first 8 bytes.
    copyPiece<8> (src + n - 8, dst + n - 8);
    const auto end = reinterpret_cast<std::uintptr_t> (dst + n - 8);
    for (auto at = static_cast<std::int64_t> ((end & ~std::uintptr_t { 7 }) - reinterpret_cast<std::uintptr_t> (dst)); at > 0;
         at -= 8)
        copyPiece<8> (src + at, dst + at);
    copyPiece<8> (src, dst);
}

/** What is left below 64 bytes after the 64-byte steps (dst 16-byte aligned):
    Sse42 pieces of 32, 16, 8, 4, 2 and 1 bytes, Sse3 the small copy. */
template <class Ops, class Shape>
void tail (const unsigned char* src, unsigned char* dst, std::int64_t n)
{
    if constexpr (! Shape::smallFromFront)
        return smallCopy<Ops, Shape> (src, dst, n);
    std::int64_t at = frontPieces<Ops, true> (src, dst, n);
    if ((n & 2) != 0)
    {
        copyPiece<2> (src + at, dst + at);
        at += 2;
    }
    if ((n & 1) != 0)
        dst[at] = src[at];
}

/** Sse42, an aligned source: backward when the page offsets differ by 0, by
    more than 160 or by -3936 to 0 bytes (src - dst), forward otherwise. */
inline bool backwardByPages (const unsigned char* src, const unsigned char* dst)
{
    const auto difference = static_cast<std::int64_t> (reinterpret_cast<std::uintptr_t> (src) & 4095u)
                            - static_cast<std::int64_t> (reinterpret_cast<std::uintptr_t> (dst) & 4095u);
    return difference == 0 || difference > 160 || (difference >= -3936 && difference < 0);
}

/** The path of a copy (asking for the cache at most once). */
template <class Shape>
PrimBlockCopyPath choosePath (const unsigned char* src, const unsigned char* dst, std::int64_t n)
{
    if (n == 0)
        return PrimBlockCopyPath::nothing;
    if (n < 64)
        return PrimBlockCopyPath::small;
    const bool dstAligned = misalignment16 (dst) == 0;
    if (! dstAligned)
    {
        const auto advance = static_cast<std::int64_t> (16 - misalignment16 (dst));
        src += advance;
        n -= advance;
        if (n < 64)
            return PrimBlockCopyPath::small;
    }
    const bool srcAligned = misalignment16 (src) == 0;
    // When the alignment step aligned both, the aligned copy runs whatever the size.
    if (n >= Shape::cacheQueryFrom && (dstAligned || ! srcAligned))
    {
        const std::int64_t cache = Shape::cacheBytes();
        if (cache > 0 && n >= cache / 2)
            return PrimBlockCopyPath::streaming;
    }
    if (srcAligned)
        return Shape::directionByPages && backwardByPages (src, dst + (dstAligned ? 0 : 16 - misalignment16 (dst)))
                   ? PrimBlockCopyPath::backward
                   : PrimBlockCopyPath::alignedLoads;
    if (Shape::shiftedMerge && reinterpret_cast<std::uintptr_t> (src) % 4 == 0)
        return PrimBlockCopyPath::shiftedMerge;
    return PrimBlockCopyPath::unalignedLoads;
}

/** 64 bytes from src to the 16-byte aligned dst. */
template <class Ops, bool alignedLoads>
inline void copy64 (const unsigned char* src, unsigned char* dst)
{
    for (int k = 0; k < 64; k += 16)
    {
        const auto* from = reinterpret_cast<const float*> (src + k);
        if constexpr (alignedLoads)
            Ops::store (reinterpret_cast<float*> (dst + k), Ops::load (from));
        else
            Ops::store (reinterpret_cast<float*> (dst + k), Ops::loadu (from));
    }
}

/** Non-temporal stores, 256 KB stretches read ahead one byte per touchStride. */
template <class Ops, class Shape>
void stream (const unsigned char* src, unsigned char* dst, std::int64_t n)
{
    constexpr std::int64_t stretch = 262144;
    const auto touch = [] (const unsigned char* from, std::int64_t bytes, bool backward) {
        volatile unsigned char sink = 0;
        if (backward)
            for (std::int64_t at = bytes - 1; at >= 0; at -= Shape::touchStride)
                sink = from[at];
        else
            for (std::int64_t at = 0; at < bytes; at += Shape::touchStride)
                sink = from[at];
        (void) sink;
    };
    const auto streamPieces = [] (const unsigned char* from, unsigned char* to, std::int64_t pieces) {
        for (std::int64_t k = 0; k < pieces; ++k)
            Ops::stream (reinterpret_cast<float*> (to + 16 * k), Ops::loadu (reinterpret_cast<const float*> (from + 16 * k)));
    };

    for (; n >= stretch; n -= stretch, src += stretch, dst += stretch)
    {
        touch (src, stretch, false);
        streamPieces (src, dst, stretch / 16);
    }
    touch (src, n, true);
    const std::int64_t whole = n / 16;
    streamPieces (src, dst, whole);
    Ops::fence();
    smallCopy<Ops, Shape> (src + 16 * whole, dst + 16 * whole, n - 16 * whole);
}

/** A source 4-byte aligned, shift bytes past its 16-byte boundary: each output
    word merged from two aligned source words. Only source bytes are read: the
    first word is an unaligned load shifted into place, and the loop stops
    before the aligned word that would pass the end. Returns the bytes done. */
template <class Ops, int shift>
std::int64_t mergeShifted (const unsigned char* src, unsigned char* dst, std::int64_t n)
{
    const auto load = [] (const unsigned char* at) { return _mm_castps_si128 (Ops::load (reinterpret_cast<const float*> (at))); };
    const unsigned char* base = src - shift;
    __m128i previous = _mm_slli_si128 (_mm_castps_si128 (Ops::loadu (reinterpret_cast<const float*> (src))), shift);
    std::int64_t done = 0;
    for (; n - done >= 64 + 16 - shift; done += 64)
    {
        const __m128i w1 = load (base + done + 16), w2 = load (base + done + 32);
        const __m128i w3 = load (base + done + 48), w4 = load (base + done + 64);
        auto* out = reinterpret_cast<float*> (dst + done);
        Ops::store (out, _mm_castsi128_ps (_mm_alignr_epi8 (w1, previous, shift)));
        Ops::store (out + 4, _mm_castsi128_ps (_mm_alignr_epi8 (w2, w1, shift)));
        Ops::store (out + 8, _mm_castsi128_ps (_mm_alignr_epi8 (w3, w2, shift)));
        Ops::store (out + 12, _mm_castsi128_ps (_mm_alignr_epi8 (w4, w3, shift)));
        previous = w4;
    }
    return done;
}

template <class Ops, class Shape>
void copy (const void* source, void* destination, std::int64_t n)
{
    const auto* src = static_cast<const unsigned char*> (source);
    auto* dst = static_cast<unsigned char*> (destination);
    const PrimBlockCopyPath path = choosePath<Shape> (src, dst, n);
    if (path == PrimBlockCopyPath::nothing)
        return;
    if (n < 64)
        return smallCopy<Ops, Shape> (src, dst, n);

    if (const auto off = misalignment16 (dst); off != 0)
    {
        Ops::storeu (reinterpret_cast<float*> (dst), Ops::loadu (reinterpret_cast<const float*> (src)));
        const auto advance = static_cast<std::int64_t> (16 - off);
        src += advance;
        dst += advance;
        n -= advance;
    }

    std::int64_t done = 0;
    switch (path)
    {
        case PrimBlockCopyPath::small:
            return smallCopy<Ops, Shape> (src, dst, n);
        case PrimBlockCopyPath::streaming:
            return stream<Ops, Shape> (src, dst, n);
        case PrimBlockCopyPath::backward:
        {
            const std::int64_t blocks = n / 64;
            tail<Ops, Shape> (src + 64 * blocks, dst + 64 * blocks, n - 64 * blocks);
            for (std::int64_t b = blocks - 1; b >= 0; --b)
                copy64<Ops, true> (src + 64 * b, dst + 64 * b);
            return;
        }
        case PrimBlockCopyPath::alignedLoads:
            for (; n - done >= 64; done += 64)
                copy64<Ops, true> (src + done, dst + done);
            break;
        case PrimBlockCopyPath::shiftedMerge:
            if constexpr (Shape::shiftedMerge)
            {
                switch (misalignment16 (src))
                {
                    case 4: done = mergeShifted<Ops, 4> (src, dst, n); break;
                    case 8: done = mergeShifted<Ops, 8> (src, dst, n); break;
                    default: done = mergeShifted<Ops, 12> (src, dst, n); break;
                }
            }
            [[fallthrough]]; // what the merge left of 64 bytes and more
        case PrimBlockCopyPath::unalignedLoads:
        case PrimBlockCopyPath::nothing:
            for (; n - done >= 64; done += 64)
                copy64<Ops, false> (src + done, dst + done);
            break;
    }
    tail<Ops, Shape> (src + done, dst + done, n - done);
}
} // namespace blockcopy
