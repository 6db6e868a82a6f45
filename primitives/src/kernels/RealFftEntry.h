// The forward and inverse entry points of the real FFT, written once for the
// three variants. A variant describes itself with a struct:
//
//     struct Variant
//     {
//         static constexpr PrimRealFftVariant tag;
//         static constexpr int lastHalfSizeOrder;   // 7 (Avx) or 6
//         static constexpr int lastMidOrder;        // the mid-order kernel's last order
//         static constexpr int splitBandOrder;      // Sse3: 17, by bit reversal and one leaf; else 0
//         static const PrimRealFftKernelTable<...>& table();
//         static void midOrder (const float*, float*, std::int64_t n, const float*, const std::int32_t*, float*);
//         static void midOrderInverse (same arguments);
//         static void recombine (float*, std::int32_t d, std::int32_t direction, const float*);
//         static void inversePrepass (const float*, float*, std::int32_t d, std::int32_t direction, const float*);
//         static void multiply (float* data, std::int64_t count, float factor);
//         static void largeOrder (const PrimRealFftSpec*, const float*, float*, std::int32_t m, float*);
//         static void largeOrderInverse (same arguments);
//         template <bool inverse>                    // when splitBandOrder is not 0, scaling too
//         static void splitBand (const float* src, float* dst, const PrimRealFftSpec*, float* work);
//     };
//
// A target header (see simd/Sse2Ops.h), included after the variant's kernels.

namespace entry
{
/** The scaling of the mid band and of the large orders' leaves: the variant's
    primMulConst over count floats (its checks cannot fail here). */
template <PrimStatus (*mulConst) (float, float*, int)>
void multiplyBy (float* data, std::int64_t count, float factor)
{
    mulConst (factor, data, static_cast<int> (count));
}

/** The region's reciprocal-square-root estimate instruction on one value. */
inline float rsqrtEstimate (float value)
{
    return _mm_cvtss_f32 (_mm_rsqrt_ss (_mm_set_ss (value)));
}

/** The work buffer of one transform: the caller's rounded up to 32 bytes, or
    one of its own for this call when the caller passed none. */
class WorkBuffer
{
public:
    WorkBuffer (std::int32_t bytes, std::uint8_t* callers)
    {
        if (bytes <= 0)
            return;
        if (callers != nullptr)
            memory = primRoundUp32 (callers);
        else
            memory = own = primRealFftAllocWork (bytes);
        failed = memory == nullptr;
    }

    ~WorkBuffer() { primRealFftFreeWork (own); }

    WorkBuffer (const WorkBuffer&) = delete;
    WorkBuffer& operator= (const WorkBuffer&) = delete;

    bool allocationFailed() const { return failed; }
    float* data() const { return reinterpret_cast<float*> (memory); }

private:
    std::uint8_t* memory = nullptr;
    std::uint8_t* own = nullptr;
    bool failed = false;
};

/** primErrNullPointer, primErrSpecMismatch (not finished, or another variant's
    record), then primErrNullPointer for the data; primOk when all is well. */
template <class Variant>
PrimStatus checkArguments (const float* src, const float* dst, const PrimRealFftSpec* spec)
{
    if (spec == nullptr)
        return primErrNullPointer;
    if (spec->id != primRealFftSpecId || spec->variant != Variant::tag)
        return primErrSpecMismatch;
    if (src == nullptr || dst == nullptr)
        return primErrNullPointer;
    return primOk;
}

constexpr std::int32_t lastDirectOrder = 4;

template <class Variant>
PrimStatus forward (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work)
{
    if (const PrimStatus status = checkArguments<Variant> (src, dst, spec); status != primOk)
        return status;

    const auto& table = Variant::table();
    using Table = std::remove_reference_t<decltype (table)>;
    const std::int32_t order = spec->order;
    const bool scaled = spec->forwardScaled != 0;

    if (order <= lastDirectOrder)
    {
        if (scaled)
            table.entries[Table::directScaled (order)].scaled (src, dst, spec->scale);
        else
            table.entries[Table::direct (order)].unscaled (src, dst);
        return primOk;
    }

    const WorkBuffer buffer (spec->workBytes, work);
    if (buffer.allocationFailed())
        return primErrOutOfMemory;

    const std::int64_t n = std::int64_t { 1 } << order;
    const std::int64_t d = n / 2;
    if (order <= Variant::lastHalfSizeOrder)
    {
        if (scaled)
            table.entries[Table::halfSizeScaled (order)].scaled (src, dst, spec->scale);
        else
            table.entries[Table::halfSize (order)].unscaled (src, dst);
    }
    else if (order <= Variant::lastMidOrder)
    {
        Variant::midOrder (src, dst, d, spec->twiddles, spec->bitReversal, buffer.data());
        if (scaled)
            Variant::multiply (dst, n, spec->scale);
    }
    else if (order == Variant::splitBandOrder)
    {
        if constexpr (Variant::splitBandOrder != 0)
            Variant::template splitBand<false> (src, dst, spec, buffer.data());
    }
    else
    {
        Variant::largeOrder (spec, src, dst, order - 1, buffer.data());
    }

    const float a = dst[0], b = dst[1];
    dst[0] = b + a;
    dst[1] = a - b;
    Variant::recombine (dst, static_cast<std::int32_t> (d), 1, spec->recombineForward);
    return primOk;
}

template <class Variant>
PrimStatus inverse (const float* src, float* dst, const PrimRealFftSpec* spec, std::uint8_t* work)
{
    if (const PrimStatus status = checkArguments<Variant> (src, dst, spec); status != primOk)
        return status;

    const auto& table = Variant::table();
    using Table = std::remove_reference_t<decltype (table)>;
    constexpr int inverseHalf = Table::perDirection;
    const std::int32_t order = spec->order;
    const bool scaled = spec->inverseScaled != 0;

    if (order <= lastDirectOrder)
    {
        if (scaled)
            table.entries[inverseHalf + Table::directScaled (order)].scaled (src, dst, spec->scale);
        else
            table.entries[inverseHalf + Table::direct (order)].unscaled (src, dst);
        return primOk;
    }

    const WorkBuffer buffer (spec->workBytes, work);
    if (buffer.allocationFailed())
        return primErrOutOfMemory;

    const std::int64_t n = std::int64_t { 1 } << order;
    const std::int64_t d = n / 2;
    // Both read before either is written; the pre-pass leaves slot 0 alone.
    const float x0 = src[0], xHalf = src[1];
    Variant::inversePrepass (src, dst, static_cast<std::int32_t> (d), -1, spec->recombineInverse);
    dst[0] = x0 + xHalf;
    dst[1] = x0 - xHalf;

    if (order <= Variant::lastHalfSizeOrder)
    {
        if (scaled)
            table.entries[inverseHalf + Table::halfSizeScaled (order)].scaled (dst, dst, spec->scale);
        else
            table.entries[inverseHalf + Table::halfSize (order)].unscaled (dst, dst);
    }
    else if (order <= Variant::lastMidOrder)
    {
        Variant::midOrderInverse (dst, dst, d, spec->twiddles, spec->bitReversal, buffer.data());
        if (scaled)
            Variant::multiply (dst, n, spec->scale);
    }
    else if (order == Variant::splitBandOrder)
    {
        if constexpr (Variant::splitBandOrder != 0)
            Variant::template splitBand<true> (dst, dst, spec, buffer.data());
    }
    else
    {
        Variant::largeOrderInverse (spec, dst, dst, order - 1, buffer.data());
    }
    return primOk;
}
} // namespace entry
