// The complex-value rearrangements of the real FFT kernels, over an ops struct
// of the variant: Complex128<Base> for 128-bit registers (two complex values
// each, or four real or imaginary parts) and Complex256 for 256-bit ones (four
// complex values, or eight parts). A target header (see simd/Sse2Ops.h); it
// needs the ops headers of its region.

template <class Base>
struct Complex128 : Base
{
    using Vec = typename Base::Vec;
    /** Complex values per register. */
    static constexpr int complexLanes = 2;

    static Vec set (float a, float b, float c, float d) { return _mm_setr_ps (a, b, c, d); }

    /** (re, im) -> (im, re) in every complex lane. */
    static Vec swapParts (Vec v) { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (2, 3, 0, 1)); }
    /** The two complex values exchanged. */
    static Vec swapPairs (Vec v) { return _mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 0, 3, 2)); }

    /** Transposes registers r[0 .. 1] seen as 2 x 2 complex values. */
    static void transposeComplex (Vec* r)
    {
        const Vec first = _mm_movelh_ps (r[0], r[1]);
        const Vec second = _mm_movehl_ps (r[1], r[0]);
        r[0] = first;
        r[1] = second;
    }

    /** The mirrored slots j - 1 and j, read (and written) in ascending order. */
    static Vec loadMirror (const float* slotBeforeMirror) { return _mm_loadu_ps (slotBeforeMirror); }
    static void storeMirror (float* slotBeforeMirror, Vec v) { _mm_storeu_ps (slotBeforeMirror, v); }

    /** Split parts (re0..re3), (im0..im3) -> interleaved complex values 0, 1 and 2, 3. */
    static void interleave (Vec re, Vec im, Vec& first, Vec& second)
    {
        first = _mm_unpacklo_ps (re, im);
        second = _mm_unpackhi_ps (re, im);
    }

    /** Transposes four registers seen as 4 x 4 floats. */
    static void transpose4 (Vec& a, Vec& b, Vec& c, Vec& d) { _MM_TRANSPOSE4_PS (a, b, c, d); }
};

/** 256-bit registers; the shuffles of AVX work within each 128-bit half. */
template <class Base>
struct Complex256 : Base
{
    using Vec = typename Base::Vec;
    static constexpr int complexLanes = 4;

    static Vec set (float a, float b, float c, float d, float e, float f, float g, float h)
    {
        return _mm256_setr_ps (a, b, c, d, e, f, g, h);
    }

    static Vec swapParts (Vec v) { return _mm256_permute_ps (v, _MM_SHUFFLE (2, 3, 0, 1)); }
    /** Complex values 0 and 1, and 2 and 3, exchanged. */
    static Vec swapPairs (Vec v) { return _mm256_permute_ps (v, _MM_SHUFFLE (1, 0, 3, 2)); }

    /** Transposes registers r[0 .. 3] seen as 4 x 4 complex values. */
    static void transposeComplex (Vec* r)
    {
        const __m256d a = _mm256_castps_pd (r[0]);
        const __m256d b = _mm256_castps_pd (r[1]);
        const __m256d c = _mm256_castps_pd (r[2]);
        const __m256d d = _mm256_castps_pd (r[3]);
        const __m256d ab0 = _mm256_unpacklo_pd (a, b); // a0 b0 | a2 b2
        const __m256d ab1 = _mm256_unpackhi_pd (a, b); // a1 b1 | a3 b3
        const __m256d cd0 = _mm256_unpacklo_pd (c, d);
        const __m256d cd1 = _mm256_unpackhi_pd (c, d);
        r[0] = _mm256_castpd_ps (_mm256_permute2f128_pd (ab0, cd0, 0x20));
        r[1] = _mm256_castpd_ps (_mm256_permute2f128_pd (ab1, cd1, 0x20));
        r[2] = _mm256_castpd_ps (_mm256_permute2f128_pd (ab0, cd0, 0x31));
        r[3] = _mm256_castpd_ps (_mm256_permute2f128_pd (ab1, cd1, 0x31));
    }

    /** Lanes 0, 1: the mirrored slots j - 1 and j; lanes 2, 3: slots j - 3 and j - 2. */
    static Vec loadMirror (const float* slotBeforeMirror)
    {
        return Base::combine (_mm_loadu_ps (slotBeforeMirror), _mm_loadu_ps (slotBeforeMirror - 4));
    }
    static void storeMirror (float* slotBeforeMirror, Vec v)
    {
        _mm_storeu_ps (slotBeforeMirror, Base::lowHalf (v));
        _mm_storeu_ps (slotBeforeMirror - 4, Base::highHalf (v));
    }

    /** Split parts of eight values -> interleaved complex values 0 .. 3 and 4 .. 7. */
    static void interleave (Vec re, Vec im, Vec& first, Vec& second)
    {
        const Vec low = _mm256_unpacklo_ps (re, im);  // 0 1 | 4 5
        const Vec high = _mm256_unpackhi_ps (re, im); // 2 3 | 6 7
        first = _mm256_permute2f128_ps (low, high, 0x20);
        second = _mm256_permute2f128_ps (low, high, 0x31);
    }
};
