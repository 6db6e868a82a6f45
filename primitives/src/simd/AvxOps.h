// The 256-bit vector operations of the Avx variants (AVX, no AVX2, FMA or
// F16C), with the 128-bit operations as Half. A target header (see Sse2Ops.h).

#include "primitives/src/simd/Sse42Ops.h"

struct AvxOps
{
    using Vec = __m256;
    /** 128-bit work inside AVX code (VEX-encoded there). */
    using Half = Sse42Ops;
    static constexpr int lanes = 8;
    static constexpr int vectorBytes = 32;

    //==========================================================================
    // Memory. The aligned forms need a 32-byte-aligned address.
    static Vec load (const float* p) { return _mm256_load_ps (p); }
    static Vec loadu (const float* p) { return _mm256_loadu_ps (p); }
    static void store (float* p, Vec v) { _mm256_store_ps (p, v); }
    static void storeu (float* p, Vec v) { _mm256_storeu_ps (p, v); }
    /** Non-temporal store to a 32-byte-aligned address; ends with fence(). */
    static void stream (float* p, Vec v) { _mm256_stream_ps (p, v); }
    static void fence() { _mm_sfence(); }
    static float loadOne (const float* p) { return Half::loadOne (p); }
    static void storeOne (float* p, float value) { Half::storeOne (p, value); }
    /** Eight floats at any address as two 16-byte loads (cheaper than one 32-byte
        load that splits a cache line on the first AVX processors). */
    static Vec loaduHalves (const float* p) { return combine (Half::loadu (p), Half::loadu (p + 4)); }
    static void prefetch (const float* p) { Half::prefetch (p); }

    /** Lanes 0 .. count - 1 all ones, the others zero (count 0 to 8). */
    static __m256i tailMask (int count)
    {
        alignas (32) static constexpr std::int32_t table[16] = { -1, -1, -1, -1, -1, -1, -1, -1, 0, 0, 0, 0, 0, 0, 0, 0 };
        return _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (table + 8 - count));
    }
    /** Reads only the lanes of mask (zero elsewhere). The processor never touches
        the others, but QEMU 7.2 reads all eight: under it, a masked load that ends
        against an inaccessible page faults. */
    static Vec maskload (const float* p, __m256i mask) { return _mm256_maskload_ps (p, mask); }
    static void maskstore (float* p, __m256i mask, Vec v) { _mm256_maskstore_ps (p, mask, v); }
    /** A mask of maskload as a vector, for the bit operations and blend. */
    static Vec fromMask (__m256i mask) { return _mm256_castsi256_ps (mask); }
    /** A comparison's result as the mask of maskload and maskstore. */
    static __m256i asMask (Vec comparison) { return _mm256_castps_si256 (comparison); }

    //==========================================================================
    // Values.
    static Vec zero() { return _mm256_setzero_ps(); }
    static Vec set1 (float value) { return _mm256_set1_ps (value); }
    static Vec fromBits (std::uint32_t bits) { return _mm256_castsi256_ps (_mm256_set1_epi32 (static_cast<int> (bits))); }
    static Vec repeat64 (std::uint64_t bytes) { return combine (Half::repeat64 (bytes), Half::repeat64 (bytes)); }
    static Vec combine (Half::Vec low, Half::Vec high) { return _mm256_insertf128_ps (_mm256_castps128_ps256 (low), high, 1); }
    static Half::Vec lowHalf (Vec v) { return _mm256_castps256_ps128 (v); }
    static Half::Vec highHalf (Vec v) { return _mm256_extractf128_ps (v, 1); }
    /** 0, 1, ..., 7: each lane's own number. */
    static Vec laneNumbers() { return _mm256_setr_ps (0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f); }

    //==========================================================================
    // Arithmetic, lane by lane.
    static Vec add (Vec a, Vec b) { return _mm256_add_ps (a, b); }
    static Vec sub (Vec a, Vec b) { return _mm256_sub_ps (a, b); }
    static Vec mul (Vec a, Vec b) { return _mm256_mul_ps (a, b); }
    static Vec div (Vec a, Vec b) { return _mm256_div_ps (a, b); }
    static Vec sqrt (Vec v) { return _mm256_sqrt_ps (v); }
    static Vec min (Vec a, Vec b) { return _mm256_min_ps (a, b); }
    static Vec max (Vec a, Vec b) { return _mm256_max_ps (a, b); }
    static Vec rcp (Vec v) { return _mm256_rcp_ps (v); }
    static Vec rsqrt (Vec v) { return _mm256_rsqrt_ps (v); }
    static float sqrtOne (float value) { return Half::sqrtOne (value); }
    static Vec floor (Vec v) { return _mm256_floor_ps (v); }
    static Vec roundNearest (Vec v) { return _mm256_round_ps (v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC); }

    //==========================================================================
    // Bits and comparisons (ordered, quiet: false for NaN, except unordered).
    static Vec bitAnd (Vec a, Vec b) { return _mm256_and_ps (a, b); }
    static Vec bitOr (Vec a, Vec b) { return _mm256_or_ps (a, b); }
    static Vec bitXor (Vec a, Vec b) { return _mm256_xor_ps (a, b); }
    static Vec bitAndNot (Vec a, Vec b) { return _mm256_andnot_ps (a, b); }
    static Vec lessThan (Vec a, Vec b) { return _mm256_cmp_ps (a, b, _CMP_LT_OS); }
    static Vec lessEqual (Vec a, Vec b) { return _mm256_cmp_ps (a, b, _CMP_LE_OS); }
    static Vec greaterThan (Vec a, Vec b) { return _mm256_cmp_ps (a, b, _CMP_GT_OS); }
    static Vec greaterEqual (Vec a, Vec b) { return _mm256_cmp_ps (a, b, _CMP_GE_OS); }
    static Vec equal (Vec a, Vec b) { return _mm256_cmp_ps (a, b, _CMP_EQ_OQ); }
    static Vec unordered (Vec a, Vec b) { return _mm256_cmp_ps (a, b, _CMP_UNORD_Q); }
    static Vec notLessEqual (Vec a, Vec b) { return _mm256_cmp_ps (a, b, _CMP_NLE_UQ); }
    /** vblendvps: ifTrue where the sign bit of mask's lane is set. Written as
        the instruction itself: GCC 12 rewrites _mm256_blendv_ps as a select on
        a 256-bit integer sign test, which without AVX2 it splits into scalar
        code, one lane at a time. */
    static Vec blend (Vec mask, Vec ifFalse, Vec ifTrue)
    {
        Vec result;
        __asm__ ("vblendvps %3, %2, %1, %0" : "=x"(result) : "x"(ifFalse), "x"(ifTrue), "x"(mask));
        return result;
    }
    static int movemask (Vec v) { return _mm256_movemask_ps (v); }
    static Vec abs (Vec v) { return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), v); }

    //==========================================================================
    // Conversions (AVX has no 256-bit integer arithmetic).
    /** The lanes' bit patterns as signed integers, converted to float (exact below 2^24). */
    static Vec intsToFloats (Vec v) { return _mm256_cvtepi32_ps (_mm256_castps_si256 (v)); }
    /** Each lane converted to a signed integer toward zero, as its bit pattern. */
    static Vec truncateToInts (Vec v) { return _mm256_castsi256_ps (_mm256_cvttps_epi32 (v)); }

    //==========================================================================
    // Rearranging. The 256-bit shuffles work within each 128-bit half.
    static Vec evenLanes (Vec a, Vec b) { return _mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0)); }
    static Vec oddLanes (Vec a, Vec b) { return _mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1)); }
    static Vec duplicateOdd (Vec v) { return _mm256_movehdup_ps (v); }
    static Vec duplicateEven (Vec v) { return _mm256_moveldup_ps (v); }
    /** The 128-bit halves exchanged. */
    static Vec swapHalves (Vec v) { return _mm256_permute2f128_ps (v, v, 1); }
    /** The sum of the eight lanes: the halves added, then as Half::sum. */
    static float sum (Vec v) { return Half::sum (_mm_add_ps (lowHalf (v), highHalf (v))); }

    //==========================================================================
    // Four doubles, for sums that widen their float partial sums.
    using Doubles = __m256d;
    static Doubles zeroDoubles() { return _mm256_setzero_pd(); }
    /** value in lane 0, 0.0 in the others. */
    static Doubles lowDouble (double value) { return _mm256_setr_pd (value, 0.0, 0.0, 0.0); }
    /** The four lanes of a 128-bit vector, widened. */
    static Doubles toDoubles (Half::Vec v) { return _mm256_cvtps_pd (v); }
    static Doubles add (Doubles a, Doubles b) { return _mm256_add_pd (a, b); }
    static Doubles mul (Doubles a, Doubles b) { return _mm256_mul_pd (a, b); }
    static Half::Doubles lowDoubles (Doubles d) { return _mm256_castpd256_pd128 (d); }
    static Half::Doubles highDoubles (Doubles d) { return _mm256_extractf128_pd (d, 1); }
};
