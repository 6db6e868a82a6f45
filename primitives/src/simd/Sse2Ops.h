// The 128-bit vector operations that every x86-64 processor has (SSE and SSE2).
//
// A target header: included inside a target region and its namespace (see
// primitives/src/variants/), after <immintrin.h>, <cstring> and <cstdint>. It
// has no include guard because a source may open two regions, each needing its
// own copy; it includes nothing itself.

struct Sse2Ops
{
    using Vec = __m128;
    static constexpr int lanes = 4;
    static constexpr int vectorBytes = 16;

    //==========================================================================
    // Memory. The aligned forms need a 16-byte-aligned address; the others take
    // any address, even one that is not a multiple of 4.
    static Vec load (const float* p) { return _mm_load_ps (p); }
    static Vec loadu (const float* p) { return _mm_loadu_ps (p); }
    static void store (float* p, Vec v) { _mm_store_ps (p, v); }
    static void storeu (float* p, Vec v) { _mm_storeu_ps (p, v); }
    /** Non-temporal store to a 16-byte-aligned address; ends with fence(). */
    static void stream (float* p, Vec v) { _mm_stream_ps (p, v); }
    static void fence() { _mm_sfence(); }

    /** One float at any address (a plain dereference would assume 4-byte alignment). */
    static float loadOne (const float* p)
    {
        float value;
        std::memcpy (&value, p, sizeof value);
        return value;
    }
    static void storeOne (float* p, float value) { std::memcpy (p, &value, sizeof value); }
    /** Two floats (8 bytes) at any address, into and from lanes 0 and 1 (the others zero). */
    static Vec loadPair (const float* p) { return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p))); }
    static void storePair (float* p, Vec v) { _mm_storel_epi64 (reinterpret_cast<__m128i*> (p), _mm_castps_si128 (v)); }
    /** Cache hints for the line holding p: to every level, or past the caches (non-temporal). */
    static void prefetch (const float* p) { _mm_prefetch (reinterpret_cast<const char*> (p), _MM_HINT_T0); }
    static void prefetchNonTemporal (const float* p) { _mm_prefetch (reinterpret_cast<const char*> (p), _MM_HINT_NTA); }

    //==========================================================================
    // Values.
    static Vec zero() { return _mm_setzero_ps(); }
    static Vec set1 (float value) { return _mm_set1_ps (value); }
    static Vec setLow (float value) { return _mm_set_ss (value); }
    /** Every lane holds the float whose bit pattern is bits. */
    static Vec fromBits (std::uint32_t bits) { return _mm_castsi128_ps (_mm_set1_epi32 (static_cast<int> (bits))); }
    /** Every 8 bytes of the vector hold `bytes` (a byte pattern, not a number). */
    static Vec repeat64 (std::uint64_t bytes) { return _mm_castsi128_ps (_mm_set1_epi64x (static_cast<long long> (bytes))); }
    static float low (Vec v) { return _mm_cvtss_f32 (v); }
    /** 0, 1, 2, 3: each lane's own number. */
    static Vec laneNumbers() { return _mm_setr_ps (0.0f, 1.0f, 2.0f, 3.0f); }

    //==========================================================================
    // Arithmetic, lane by lane.
    static Vec add (Vec a, Vec b) { return _mm_add_ps (a, b); }
    static Vec sub (Vec a, Vec b) { return _mm_sub_ps (a, b); }
    static Vec mul (Vec a, Vec b) { return _mm_mul_ps (a, b); }
    static Vec div (Vec a, Vec b) { return _mm_div_ps (a, b); }
    static Vec sqrt (Vec v) { return _mm_sqrt_ps (v); }
    /** minps/maxps: the second operand when either is NaN or both are zeros. */
    static Vec min (Vec a, Vec b) { return _mm_min_ps (a, b); }
    static Vec max (Vec a, Vec b) { return _mm_max_ps (a, b); }
    /** Reciprocal and reciprocal-square-root estimates: their low bits differ between processors. */
    static Vec rcp (Vec v) { return _mm_rcp_ps (v); }
    static Vec rsqrt (Vec v) { return _mm_rsqrt_ps (v); }

    /** Correctly rounded square roots of single values, without the maths library. */
    static float sqrtOne (float value) { return _mm_cvtss_f32 (_mm_sqrt_ss (_mm_set_ss (value))); }
    static double sqrtOne (double value) { return _mm_cvtsd_f64 (_mm_sqrt_sd (_mm_setzero_pd(), _mm_set_sd (value))); }

    //==========================================================================
    // Bits and comparisons (all-ones lanes where true).
    static Vec bitAnd (Vec a, Vec b) { return _mm_and_ps (a, b); }
    static Vec bitOr (Vec a, Vec b) { return _mm_or_ps (a, b); }
    static Vec bitXor (Vec a, Vec b) { return _mm_xor_ps (a, b); }
    /** (not a) and b. */
    static Vec bitAndNot (Vec a, Vec b) { return _mm_andnot_ps (a, b); }
    static Vec lessThan (Vec a, Vec b) { return _mm_cmplt_ps (a, b); }
    static Vec lessEqual (Vec a, Vec b) { return _mm_cmple_ps (a, b); }
    static Vec greaterThan (Vec a, Vec b) { return _mm_cmpgt_ps (a, b); }
    static Vec greaterEqual (Vec a, Vec b) { return _mm_cmpge_ps (a, b); }
    static Vec equal (Vec a, Vec b) { return _mm_cmpeq_ps (a, b); }
    static Vec unordered (Vec a, Vec b) { return _mm_cmpunord_ps (a, b); }
    /** a > b, or either is NaN. */
    static Vec notLessEqual (Vec a, Vec b) { return _mm_cmpnle_ps (a, b); }
    /** Lane by lane: ifTrue where mask is all ones, ifFalse where it is zero. */
    static Vec blend (Vec mask, Vec ifFalse, Vec ifTrue)
    {
        return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
    }
    /** The sign bits of the lanes, lane 0 in bit 0. */
    static int movemask (Vec v) { return _mm_movemask_ps (v); }
    /** The magnitude: the sign bit cleared. */
    static Vec abs (Vec v) { return _mm_andnot_ps (_mm_set1_ps (-0.0f), v); }

    //==========================================================================
    // The lanes' bit patterns as signed 32-bit integers (wrapping arithmetic).
    static Vec addInts (Vec a, Vec b) { return _mm_castsi128_ps (_mm_add_epi32 (_mm_castps_si128 (a), _mm_castps_si128 (b))); }
    static Vec subInts (Vec a, Vec b) { return _mm_castsi128_ps (_mm_sub_epi32 (_mm_castps_si128 (a), _mm_castps_si128 (b))); }
    static Vec greaterThanInts (Vec a, Vec b) { return _mm_castsi128_ps (_mm_cmpgt_epi32 (_mm_castps_si128 (a), _mm_castps_si128 (b))); }
    template <int count>
    static Vec shiftLeftInts (Vec v) { return _mm_castsi128_ps (_mm_slli_epi32 (_mm_castps_si128 (v), count)); }
    /** Shifts in copies of the sign bit. */
    template <int count>
    static Vec shiftRightInts (Vec v) { return _mm_castsi128_ps (_mm_srai_epi32 (_mm_castps_si128 (v), count)); }
    /** Each integer lane converted to float (exact below 2^24). */
    static Vec intsToFloats (Vec v) { return _mm_cvtepi32_ps (_mm_castps_si128 (v)); }
    /** All ones where the two lanes hold the same 32-bit pattern (+0 and -0
        differ, a NaN equals its own pattern). */
    static Vec sameBits (Vec a, Vec b) { return _mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_castps_si128 (a), _mm_castps_si128 (b))); }

    //==========================================================================
    // Rearranging.
    /** Lanes 0 and 2 of a, then lanes 0 and 2 of b: the real parts of interleaved complex values. */
    static Vec evenLanes (Vec a, Vec b) { return _mm_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)); }
    /** Lanes 1 and 3 of a, then lanes 1 and 3 of b: the imaginary parts. */
    static Vec oddLanes (Vec a, Vec b) { return _mm_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)); }
    static Vec interleaveLow (Vec a, Vec b) { return _mm_unpacklo_ps (a, b); }
    static Vec interleaveHigh (Vec a, Vec b) { return _mm_unpackhi_ps (a, b); }
    /** Lanes 0 and 1 of a, then lanes 0 and 1 of b. */
    static Vec lowPairs (Vec a, Vec b) { return _mm_movelh_ps (a, b); }
    /** Lanes 2 and 3 of v, then lanes 2 and 3 of v. */
    static Vec highPair (Vec v) { return _mm_movehl_ps (v, v); }
    /** Lanes 1, 0, 3, 2: each (real, imaginary) pair swapped. */
    static Vec swapPairs (Vec v) { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)); }
    /** Lanes 2, 3, 0, 1: the two pairs exchanged. */
    static Vec exchangePairs (Vec v) { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 3, 2)); }
    /** The sum of the four lanes, added as (0 + 2) + (1 + 3). */
    static float sum (Vec v)
    {
        const Vec pairs = _mm_add_ps (v, _mm_movehl_ps (v, v));
        return _mm_cvtss_f32 (_mm_add_ss (pairs, _mm_shuffle_ps (pairs, pairs, _MM_SHUFFLE (1, 1, 1, 1))));
    }

    //==========================================================================
    // Two doubles, for sums that widen their float partial sums.
    using Doubles = __m128d;
    static Doubles loadDoubles (const double* p) { return _mm_load_pd (p); }
    static Doubles loaduDoubles (const double* p) { return _mm_loadu_pd (p); }
    static Doubles zeroDoubles() { return _mm_setzero_pd(); }
    static Doubles set1Doubles (double value) { return _mm_set1_pd (value); }
    /** value in lane 0, 0.0 in lane 1. */
    static Doubles lowDouble (double value) { return _mm_set_sd (value); }
    /** Lanes 0 and 1 of v, widened. */
    static Doubles toDoubles (Vec v) { return _mm_cvtps_pd (v); }
    static Doubles add (Doubles a, Doubles b) { return _mm_add_pd (a, b); }
    static Doubles mul (Doubles a, Doubles b) { return _mm_mul_pd (a, b); }
    /** As the float min and max: the second operand unless the first is lower (higher). */
    static Doubles min (Doubles a, Doubles b) { return _mm_min_pd (a, b); }
    static Doubles max (Doubles a, Doubles b) { return _mm_max_pd (a, b); }
    /** Lanes 1, 0: the two parts of a complex double exchanged. */
    static Doubles swapDoubles (Doubles d) { return _mm_shuffle_pd (d, d, 1); }
    static double firstDouble (Doubles d) { return _mm_cvtsd_f64 (d); }
    static double secondDouble (Doubles d) { return _mm_cvtsd_f64 (_mm_unpackhi_pd (d, d)); }
    /** lane 0 + lane 1. */
    static double sum (Doubles d) { return firstDouble (d) + secondDouble (d); }
};
