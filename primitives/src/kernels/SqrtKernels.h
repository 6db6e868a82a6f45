// The square-root kernels for 64-bit floats, complex values and integers, and
// the byte table lookup (primitives/SqrtKernels.h). Written directly on SSE2 and
// SSE3 intrinsics: both blocks that include this header are built for SSE3.
// A target header (see simd/Sse2Ops.h); it expects <immintrin.h>, <algorithm>,
// <cstdint>, <cstdlib>, <cstring> and <limits>, and kernels/ScalarAccess.h
// before it. Included into a namespace of this family alone within the
// per-target one, so that its helpers meet no other family's.

//==============================================================================
// Memory

/** Whether the address has any of `bits` set. */
inline bool hasAddressBits (const void* p, std::uintptr_t bits)
{
    return (reinterpret_cast<std::uintptr_t> (p) & bits) != 0;
}

inline std::uintptr_t addressBits (const void* p, std::uintptr_t bits)
{
    return reinterpret_cast<std::uintptr_t> (p) & bits;
}

/** How a vector body reads its source and writes its destination: chosen once
    per call by the arrays' alignment. The results never depend on it. */
enum class BodyForm
{
    UnalignedDestination, ///< unaligned loads and stores
    UnalignedSource,      ///< unaligned loads, aligned stores
    Aligned,              ///< aligned loads and stores
};

template <BodyForm form>
inline __m128d loadVector (const double* p)
{
    if constexpr (form == BodyForm::Aligned)
        return _mm_load_pd (p);
    else
        return _mm_loadu_pd (p);
}

template <BodyForm form>
inline __m128 loadVector (const float* p)
{
    return _mm_castpd_ps (loadVector<form> (reinterpret_cast<const double*> (p)));
}

template <BodyForm form>
inline void storeVector (double* p, __m128d v)
{
    if constexpr (form == BodyForm::UnalignedDestination)
        _mm_storeu_pd (p, v);
    else
        _mm_store_pd (p, v);
}

template <BodyForm form>
inline void storeVector (float* p, __m128 v)
{
    storeVector<form> (reinterpret_cast<double*> (p), _mm_castps_pd (v));
}

/** Runs body.template run<form> () in the form the two addresses allow. */
template <class Body>
inline void runInForm (const void* src, const void* dst, Body& body)
{
    if (hasAddressBits (dst, 15))
        body.template run<BodyForm::UnalignedDestination>();
    else if (hasAddressBits (src, 15))
        body.template run<BodyForm::UnalignedSource>();
    else
        body.template run<BodyForm::Aligned>();
}

/** An 8-byte-aligned destination is 16-byte aligned after one value: when bit 3
    of the destination is set (and there is a value), one (src, dst) takes the
    first value alone and the body moves past it. */
template <int elementsPerValue, class Body, class One>
inline void headToSixteenBytes (Body& body, One&& one)
{
    if (body.n < 1 || ! hasAddressBits (body.dst, 8))
        return;
    one (body.src, body.dst);
    body.src += elementsPerValue;
    body.dst += elementsPerValue;
    body.n -= 1;
}

//==============================================================================
// Arithmetic shared by the kernels

inline __m128 selectFloats (__m128 mask, __m128 ifFalse, __m128 ifTrue)
{
    return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
}

inline __m128d selectDoubles (__m128d mask, __m128d ifFalse, __m128d ifTrue)
{
    return _mm_or_pd (_mm_and_pd (mask, ifTrue), _mm_andnot_pd (mask, ifFalse));
}

inline __m128i selectInts (__m128i mask, __m128i ifFalse, __m128i ifTrue)
{
    return _mm_or_si128 (_mm_and_si128 (mask, ifTrue), _mm_andnot_si128 (mask, ifFalse));
}

/** One Newton step of the reciprocal square root r of v, scaled by k:
    k * r * (3 - v * r^2), evaluated in that order. */
inline __m128 newtonReciprocalRoot (__m128 v, __m128 r, __m128 k)
{
    return _mm_mul_ps (_mm_mul_ps (k, r), _mm_sub_ps (_mm_set1_ps (3.0f), _mm_mul_ps (v, _mm_mul_ps (r, r))));
}

/** sqrt (v) * 2 k from the estimate r of 1 / sqrt (v) and one Newton step:
    k * v * r * (3 - v * r^2), evaluated in that order. */
inline __m128 newtonRoot (__m128 v, __m128 r, __m128 k)
{
    return _mm_mul_ps (_mm_mul_ps (_mm_mul_ps (k, v), r), _mm_sub_ps (_mm_set1_ps (3.0f), _mm_mul_ps (v, _mm_mul_ps (r, r))));
}

inline __m128d newtonReciprocalRoot (__m128d v, __m128d r)
{
    return _mm_mul_pd (_mm_mul_pd (_mm_set1_pd (0.5), r), _mm_sub_pd (_mm_set1_pd (3.0), _mm_mul_pd (v, _mm_mul_pd (r, r))));
}

inline double exactRoot (double x)
{
    return _mm_cvtsd_f64 (_mm_sqrt_sd (_mm_setzero_pd(), _mm_set_sd (x)));
}

inline float exactRoot (float x)
{
    return _mm_cvtss_f32 (_mm_sqrt_ss (_mm_set_ss (x)));
}

//==============================================================================
// 64-bit floats

/** Correctly rounded roots of a pair; a value below zero sets bit 0 (lane 0)
    or bit 1 (lane 1) of negative. */
inline __m128d exactRootPair (__m128d x, int& negative)
{
    negative |= _mm_movemask_pd (_mm_cmplt_pd (x, _mm_setzero_pd()));
    return _mm_sqrt_pd (x);
}

/** The fast path's last refinements on m in [0.5, 2) with its single-precision
    reciprocal root r1, then the exponent k (as an addend of the upper 32 bits)
    put back. */
inline __m128d refinedRootPair (__m128d m, __m128d r1, __m128i k)
{
    const __m128d y = newtonReciprocalRoot (m, r1);
    const __m128d s = _mm_mul_pd (m, y);
    const __m128d root = _mm_mul_pd (_mm_mul_pd (_mm_set1_pd (0.5), s), _mm_sub_pd (_mm_set1_pd (3.0), _mm_mul_pd (y, s)));
    return _mm_castsi128_pd (_mm_add_epi32 (_mm_castpd_si128 (root), k));
}

/** Four roots, in place. Any value not above 2^-1022 (zero, negative,
    subnormal), +Inf or NaN makes all four exact; otherwise each is brought to m
    in [0.5, 2) by an exponent of the same parity and refined from a
    single-precision estimate: the square root without the double-precision
    square-root instruction. */
inline void sqrtFloat64Step (__m128d& low, __m128d& high, int& negative)
{
    const __m128d bound = _mm_set1_pd (std::numeric_limits<double>::min());
    const __m128d infinity = _mm_set1_pd (std::numeric_limits<double>::infinity());
    const __m128d untrusted = _mm_or_pd (_mm_or_pd (_mm_cmpngt_pd (low, bound), _mm_cmpeq_pd (low, infinity)),
                                         _mm_or_pd (_mm_cmpngt_pd (high, bound), _mm_cmpeq_pd (high, infinity)));
    if (_mm_movemask_pd (untrusted) != 0)
    {
        low = exactRootPair (low, negative);
        high = exactRootPair (high, negative);
        return;
    }

    // Bits 0 to 52 stay (the fraction and the exponent's lowest bit), bits 53
    // to 62 are those of 0.5: the exponent becomes 1022 or 1023.
    const __m128i fractionAndParity = _mm_set1_epi64x (0x001FFFFFFFFFFFFF);
    const __m128i exponentOfHalf = _mm_set1_epi64x (0x3FE0000000000000);
    const __m128i lowBits = _mm_castpd_si128 (low), highBits = _mm_castpd_si128 (high);
    const __m128i mLowBits = _mm_or_si128 (_mm_and_si128 (lowBits, fractionAndParity), exponentOfHalf);
    const __m128i mHighBits = _mm_or_si128 (_mm_and_si128 (highBits, fractionAndParity), exponentOfHalf);
    // Half the (even) exponent difference, on the upper 32-bit halves; the
    // lower halves are equal and give 0.
    const __m128i kLow = _mm_srai_epi32 (_mm_sub_epi32 (lowBits, mLowBits), 1);
    const __m128i kHigh = _mm_srai_epi32 (_mm_sub_epi32 (highBits, mHighBits), 1);
    const __m128d mLow = _mm_castsi128_pd (mLowBits), mHigh = _mm_castsi128_pd (mHighBits);

    const __m128 m = _mm_movelh_ps (_mm_cvtpd_ps (mLow), _mm_cvtpd_ps (mHigh));
    const __m128 r1 = newtonReciprocalRoot (m, _mm_rsqrt_ps (m), _mm_set1_ps (0.5f));
    low = refinedRootPair (mLow, _mm_cvtps_pd (r1), kLow);
    high = refinedRootPair (mHigh, _mm_cvtps_pd (_mm_movehl_ps (r1, r1)), kHigh);
}

struct SqrtFloat64Body
{
    const double* src;
    double* dst;
    int n;
    int negative;

    template <BodyForm form>
    void run()
    {
        for (; n >= 4; n -= 4, src += 4, dst += 4)
        {
            __m128d low = loadVector<form> (src);
            __m128d high = loadVector<form> (src + 2);
            sqrtFloat64Step (low, high, negative);
            storeVector<form> (dst, low);
            storeVector<form> (dst + 2, high);
        }
    }
};

inline int sqrtFloat64Kernel (const double* src, double* dst, int n)
{
    constexpr unsigned invalidFlag = 0x1;
    const unsigned mxcsrAtEntry = _mm_getcsr();

    SqrtFloat64Body body { src, dst, n, 0 };
    const auto exactOne = [&body] (const double* from, double* to) {
        const double x = loadScalar (from);
        body.negative |= x < 0.0 ? 1 : 0;
        storeScalar (to, exactRoot (x));
    };
    headToSixteenBytes<1> (body, exactOne);
    runInForm (body.src, body.dst, body);
    if (body.n >= 2)
    {
        storeVector<BodyForm::UnalignedDestination> (body.dst, exactRootPair (_mm_loadu_pd (body.src), body.negative));
        body.src += 2;
        body.dst += 2;
        body.n -= 2;
    }
    if (body.n == 1)
        exactOne (body.src, body.dst);

    // Negative inputs are reported by the result alone.
    const unsigned mxcsr = _mm_getcsr();
    if ((mxcsr & ~mxcsrAtEntry & invalidFlag) != 0)
        _mm_setcsr (mxcsr & ~invalidFlag);
    return body.negative;
}

//==============================================================================
// Complex floats. The principal root of z = x + iy from a = x/2, b = y/2
// (halved before they are squared): h = sqrt (a^2 + b^2), t = |a| + h,
// w = sqrt (t), q = |b| / w; w + iq for a non-negative x, else q + iw; the
// imaginary part negative for a negative y.

/** Lanes whose s = |z|^2 / 4 overflows while both parts are finite (|z| above
    about 3.7e19): their estimates, and their sqrt (s), are NaN or infinite. */
inline __m128 overflowingSquares (__m128 absA, __m128 absB, __m128 s)
{
    const __m128 infinity = _mm_set1_ps (std::numeric_limits<float>::infinity());
    return _mm_and_ps (_mm_cmpeq_ps (s, infinity), _mm_cmplt_ps (_mm_max_ps (absA, absB), infinity));
}

/** Lanes of the parts x, y whose s is below 2^-126 (|z| below about 2.2e-19)
    while a part is nonzero: sqrt (s) has lost bits, or all of them where s
    underflowed to 0 ((1e-25, 0) gave 0, or 2.2e-13 for 3.2e-13). */
inline __m128 tinySquares (__m128 x, __m128 y, __m128 s)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 bothZero = _mm_and_ps (_mm_cmpeq_ps (x, zero), _mm_cmpeq_ps (y, zero));
    return _mm_andnot_ps (bothZero, _mm_cmplt_ps (s, _mm_set1_ps (std::numeric_limits<float>::min())));
}

/** A part's half |x| / 2 as the correctly rounded form takes it: times 2^-64
    where s overflows; where s is tiny, |x| times 2^88 and then halved, so that
    a subnormal x loses no bit to the halving and the half of the smallest
    nonzero part, 2^-62, still has a normal square. */
inline __m128 scaledHalfPart (__m128 absX, __m128 absHalf, __m128 overflowing, __m128 tiny)
{
    const __m128 down = _mm_mul_ps (absHalf, _mm_set1_ps (0x1p-64f));
    const __m128 up = _mm_mul_ps (_mm_set1_ps (0.5f), _mm_mul_ps (absX, _mm_set1_ps (0x1p88f)));
    return selectFloats (tiny, selectFloats (overflowing, absHalf, down), up);
}

/** The correctly rounded w = sqrt (|a| + sqrt (s)) and q = |b| / w (|b| / 0.5
    where w is 0) of the values x + iy (a = x / 2, b = y / 2, s from them), for
    the values whose s the estimate cannot take. Where s overflows or is tiny,
    the operations run on the parts scaled by a power of four and w is scaled
    back by its root: 2^-64 and 2^32 (the larger part is then at least 2^-0.5,
    so what the smaller one loses to the scaling lies far below the rounding of
    each sum), or 2^88 and 2^-44 (no operation then meets a subnormal). Either
    way w is the correctly rounded value it would be without bounds on the
    exponent. A tiny value's q is the quotient of its scaled parts scaled back
    in the same way, as its own |b| may have lost a bit to the halving. */
inline void exactComplexRootParts (__m128 x, __m128 y, __m128 s, __m128& w, __m128& q)
{
    const __m128 half = _mm_set1_ps (0.5f), signBit = _mm_set1_ps (-0.0f);
    const __m128 absX = _mm_andnot_ps (signBit, x), absY = _mm_andnot_ps (signBit, y);
    const __m128 absA = _mm_mul_ps (half, absX), absB = _mm_mul_ps (half, absY);
    const __m128 overflowing = overflowingSquares (absA, absB, s);
    const __m128 tiny = tinySquares (x, y, s);

    const __m128 scaledA = scaledHalfPart (absX, absA, overflowing, tiny);
    const __m128 scaledB = scaledHalfPart (absY, absB, overflowing, tiny);
    const __m128 scaledS = selectFloats (_mm_or_ps (overflowing, tiny), s, _mm_add_ps (_mm_mul_ps (scaledA, scaledA), _mm_mul_ps (scaledB, scaledB)));
    const __m128 scaledW = _mm_sqrt_ps (_mm_add_ps (scaledA, _mm_sqrt_ps (scaledS)));
    const __m128 tinyBack = _mm_set1_ps (0x1p-44f);
    w = selectFloats (tiny, selectFloats (overflowing, scaledW, _mm_mul_ps (scaledW, _mm_set1_ps (0x1p32f))), _mm_mul_ps (scaledW, tinyBack));

    const __m128 divisor = selectFloats (tiny, selectFloats (_mm_cmpeq_ps (w, _mm_setzero_ps()), w, half), scaledW);
    const __m128 quotient = _mm_div_ps (selectFloats (tiny, absB, scaledB), divisor);
    q = selectFloats (tiny, quotient, _mm_mul_ps (quotient, tinyBack));
}

/** Four values, interleaved in two vectors (values 0, 1 and 2, 3), in place.
    Lane by lane: a zero |z|^2 / 4 is replaced by 3 for the estimates and its
    lane's root forced to zero. A subnormal |z|^2 / 4 would have an infinite
    estimate and a NaN root ((1e-20, 0) gave NaN), one that underflowed to 0
    for a nonzero value would be forced to zero ((1e-25, 0) gave 0), and one
    that overflows for finite parts would have a NaN root ((1e20, 0) gave NaN):
    then the four take the correctly rounded operations, which give zero for a
    zero. */
inline void sqrtComplexStepSse42 (__m128& first, __m128& second)
{
    const __m128 half = _mm_set1_ps (0.5f), three = _mm_set1_ps (3.0f), zero = _mm_setzero_ps();
    const __m128 signBit = _mm_set1_ps (-0.0f);
    const __m128 x = _mm_shuffle_ps (first, second, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 y = _mm_shuffle_ps (first, second, _MM_SHUFFLE (3, 1, 3, 1));
    const __m128 a = _mm_mul_ps (half, x), b = _mm_mul_ps (half, y);
    const __m128 s = _mm_add_ps (_mm_mul_ps (a, a), _mm_mul_ps (b, b));
    const __m128 zeroSquare = _mm_cmpeq_ps (s, zero);
    const __m128 absA = _mm_andnot_ps (signBit, a), absB = _mm_andnot_ps (signBit, b);
    const __m128 tiny = tinySquares (x, y, s);

    __m128 w, q;
    if (_mm_movemask_ps (_mm_or_ps (tiny, overflowingSquares (absA, absB, s))) != 0)
        exactComplexRootParts (x, y, s, w, q);
    else
    {
        const __m128 h = newtonRoot (s, _mm_rsqrt_ps (selectFloats (zeroSquare, s, three)), half);
        const __m128 t = _mm_add_ps (absA, h);
        const __m128 u = _mm_andnot_ps (zeroSquare, newtonReciprocalRoot (t, _mm_rsqrt_ps (selectFloats (zeroSquare, t, three)), half));
        w = _mm_mul_ps (t, u);
        q = _mm_mul_ps (absB, u);
    }

    // The half of -2^-149 is -0, which counts as non-negative: the imaginary
    // sign is read from y ((-4, -2^-149) gave 0 + 2i), and a tiny value's real
    // sign from x. Other values keep a: where it is -0, b is so much larger that
    // w and q are the same root's parts either way.
    const __m128 realNonNegative = _mm_cmple_ps (zero, selectFloats (tiny, a, x)); // -0 is, a NaN is not
    const __m128 imaginaryNegative = _mm_cmpnle_ps (zero, y);                      // a NaN is, -0 is not
    const __m128 real = selectFloats (realNonNegative, q, w);
    const __m128 imaginaryMagnitude = selectFloats (realNonNegative, w, q);
    const __m128 imaginary = _mm_mul_ps (imaginaryMagnitude, selectFloats (imaginaryNegative, _mm_set1_ps (1.0f), _mm_set1_ps (-1.0f)));
    first = _mm_unpacklo_ps (real, imaginary);
    second = _mm_unpackhi_ps (real, imaginary);
}

struct SqrtComplexBodySse42
{
    const float* src;
    float* dst;
    int n;

    template <BodyForm form>
    void run()
    {
        for (; n >= 4; n -= 4, src += 8, dst += 8)
        {
            __m128 first = loadVector<form> (src);
            __m128 second = loadVector<form> (src + 4);
            sqrtComplexStepSse42 (first, second);
            storeVector<form> (dst, first);
            storeVector<form> (dst + 4, second);
        }
    }
};

/** One value (a pair of floats) into lanes 0 and 1, the others 3.0. */
inline __m128 loadComplexBesideThrees (const float* p)
{
    return _mm_movelh_ps (_mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p))), _mm_set1_ps (3.0f));
}

inline void storeComplex (float* p, __m128 v)
{
    _mm_storel_epi64 (reinterpret_cast<__m128i*> (p), _mm_castps_si128 (v));
}

inline void sqrtOneComplexSse42 (const float* src, float* dst)
{
    __m128 first = loadComplexBesideThrees (src);
    __m128 second = _mm_set1_ps (3.0f);
    sqrtComplexStepSse42 (first, second);
    storeComplex (dst, first);
}

inline void sqrtComplexKernelSse42 (const float* src, float* dst, int n)
{
    SqrtComplexBodySse42 body { src, dst, n };
    headToSixteenBytes<2> (body, &sqrtOneComplexSse42);
    runInForm (body.src, body.dst, body);
    if (body.n >= 2)
    {
        __m128 first = _mm_loadu_ps (body.src);
        __m128 second = first;
        sqrtComplexStepSse42 (first, second);
        _mm_storeu_ps (body.dst, first);
        body.src += 4;
        body.dst += 4;
        body.n -= 2;
    }
    if (body.n == 1)
        sqrtOneComplexSse42 (body.src, body.dst);
}

/** Eight values, interleaved in v[0..3], in place. A |z|^2 / 4 below 2^-126 in
    any lane (zero, subnormal), or one that overflows for finite parts, makes
    the whole step take the correctly rounded operations; a sign bit set counts
    as negative. The parts are halved here, after the exact form has seen them
    whole. */
inline void sqrtComplexStepSse3 (__m128 v[4])
{
    const __m128 half = _mm_set1_ps (0.5f), signBit = _mm_set1_ps (-0.0f);
    const __m128 x[2] = { _mm_shuffle_ps (v[0], v[1], _MM_SHUFFLE (2, 0, 2, 0)), _mm_shuffle_ps (v[2], v[3], _MM_SHUFFLE (2, 0, 2, 0)) };
    const __m128 y[2] = { _mm_shuffle_ps (v[0], v[1], _MM_SHUFFLE (3, 1, 3, 1)), _mm_shuffle_ps (v[2], v[3], _MM_SHUFFLE (3, 1, 3, 1)) };
    const __m128 smallestNormal = _mm_set1_ps (std::numeric_limits<float>::min());
    __m128 absA[2], absB[2], s[2], w[2], q[2];
    __m128 unusual = _mm_setzero_ps();
    for (int k = 0; k < 2; ++k)
    {
        const __m128 a = _mm_mul_ps (half, x[k]), b = _mm_mul_ps (half, y[k]);
        absA[k] = _mm_andnot_ps (signBit, a);
        absB[k] = _mm_andnot_ps (signBit, b);
        s[k] = _mm_add_ps (_mm_mul_ps (b, b), _mm_mul_ps (a, a));
        unusual = _mm_or_ps (unusual, _mm_or_ps (_mm_cmplt_ps (s[k], smallestNormal), overflowingSquares (absA[k], absB[k], s[k])));
    }

    const bool exact = _mm_movemask_ps (unusual) != 0;
    for (int k = 0; k < 2; ++k)
    {
        if (exact)
            exactComplexRootParts (x[k], y[k], s[k], w[k], q[k]);
        else
        {
            const __m128 t = _mm_add_ps (newtonRoot (s[k], _mm_rsqrt_ps (s[k]), half), absA[k]);
            const __m128 u = newtonReciprocalRoot (t, _mm_rsqrt_ps (t), half);
            w[k] = _mm_mul_ps (t, u);
            q[k] = _mm_mul_ps (absB[k], u);
        }
    }
    for (int k = 0; k < 2; ++k)
    {
        const __m128 realNegative = _mm_castsi128_ps (_mm_srai_epi32 (_mm_castps_si128 (x[k]), 31));
        const __m128 imaginaryNegative = _mm_castsi128_ps (_mm_srai_epi32 (_mm_castps_si128 (y[k]), 31));
        const __m128 real = selectFloats (realNegative, w[k], q[k]);
        const __m128 magnitude = selectFloats (realNegative, q[k], w[k]);
        // m - 2 (m where negative): a zero magnitude stays +0.
        const __m128 imaginary = _mm_sub_ps (magnitude, _mm_mul_ps (_mm_set1_ps (2.0f), _mm_and_ps (magnitude, imaginaryNegative)));
        v[2 * k] = _mm_unpacklo_ps (real, imaginary);
        v[2 * k + 1] = _mm_unpackhi_ps (real, imaginary);
    }
}

struct SqrtComplexBodySse3
{
    const float* src;
    float* dst;
    int n;

    template <BodyForm form>
    void run()
    {
        for (; n >= 8; n -= 8, src += 16, dst += 16)
        {
            __m128 v[4];
            for (int k = 0; k < 4; ++k)
                v[k] = loadVector<form> (src + 4 * k);
            sqrtComplexStepSse3 (v);
            for (int k = 0; k < 4; ++k)
                storeVector<form> (dst + 4 * k, v[k]);
        }
    }
};

inline bool signBitSet (float x)
{
    return (_mm_movemask_ps (_mm_set_ss (x)) & 1) != 0;
}

/** The head element, in scalar correctly rounded arithmetic, with the sign
    rule of the groups: -4 - 0i is 0 - 2i wherever it stands (the head gave
    -0 + 2i, the groups 0 - 2i). A zero gives (+0, +0) through the same
    operations. */
inline void sqrtOneComplexSse3 (const float* src, float* dst)
{
    const float x = loadScalar (src), y = loadScalar (src + 1);
    const float a = 0.5f * x, b = 0.5f * y;
    // The groups' correctly rounded form, in lane 0 (the others zero).
    __m128 wLanes, qLanes;
    exactComplexRootParts (_mm_set_ss (x), _mm_set_ss (y), _mm_set_ss (b * b + a * a), wLanes, qLanes);
    const float w = _mm_cvtss_f32 (wLanes), q = _mm_cvtss_f32 (qLanes);
    const float magnitude = signBitSet (x) ? w : q;
    storeScalar (dst, signBitSet (x) ? q : w);
    storeScalar (dst + 1, signBitSet (y) ? magnitude - 2.0f * magnitude : magnitude);
}

inline void sqrtComplexKernelSse3 (const float* src, float* dst, int n)
{
    SqrtComplexBodySse3 body { src, dst, n };
    headToSixteenBytes<2> (body, &sqrtOneComplexSse3);
    runInForm (body.src, body.dst, body);
    if (body.n > 0)
    {
        // The spare lanes hold copies of the first value, so that the test for
        // the exact form sees only the array's values.
        float lanes[16];
        std::memcpy (lanes, body.src, 8 * static_cast<std::size_t> (body.n));
        for (int k = body.n; k < 8; ++k)
            std::memcpy (lanes + 2 * k, lanes, 8);
        __m128 v[4];
        for (int k = 0; k < 4; ++k)
            v[k] = _mm_loadu_ps (lanes + 4 * k);
        sqrtComplexStepSse3 (v);
        for (int k = 0; k < 4; ++k)
            _mm_storeu_ps (lanes + 4 * k, v[k]);
        std::memcpy (body.dst, lanes, 8 * static_cast<std::size_t> (body.n));
    }
}

//==============================================================================
// Complex 64-bit floats, correctly rounded roots; the divisions by w share one
// reciprocal per group of four whose values are finite and whose squares do not
// overflow.

/** The parts of two values (each a (re, im) vector) as their roots take them. */
struct ComplexDoublePair
{
    /** The halved parts: a's sign places the root's parts, |b| is divided by
        w; for a tiny value, the parts times 2^564, then halved. */
    __m128d a, b;
    /** The imaginary parts as loaded, whose signs are the root's: the half of
        -2^-1074 is -0 ((-4, -2^-1074) gave 0 + 2i). */
    __m128d y;
    /** w, and the divisor for q: w, or 1.0 where w is 0; for a tiny value, w
        times 2^282. */
    __m128d w, divisor;
    /** Lanes whose |z|^2 / 4 is below 2^-1022 for parts not both zero (parts
        below about 3e-154): their q, from the scaled parts, is scaled back. */
    __m128d tiny;
    /** Whether |z|^2 / 4 overflowed for finite parts (parts above about 2.7e154). */
    bool overflowing;
};

inline ComplexDoublePair complexDoubleRootParts (__m128d first, __m128d second)
{
    const __m128d half = _mm_set1_pd (0.5), signBit = _mm_set1_pd (-0.0), zero = _mm_setzero_pd();
    const __m128d infinity = _mm_set1_pd (std::numeric_limits<double>::infinity());
    const __m128d x = _mm_unpacklo_pd (first, second);
    ComplexDoublePair pair;
    pair.y = _mm_unpackhi_pd (first, second);
    pair.a = _mm_mul_pd (half, x);
    pair.b = _mm_mul_pd (half, pair.y);
    const __m128d absA = _mm_andnot_pd (signBit, pair.a), absB = _mm_andnot_pd (signBit, pair.b);
    const __m128d s = _mm_add_pd (_mm_mul_pd (pair.a, pair.a), _mm_mul_pd (pair.b, pair.b));
    pair.w = _mm_sqrt_pd (_mm_add_pd (absA, _mm_sqrt_pd (s)));

    // An overflowing s gave an infinite w ((1e160, 0) gave infinity): w from the
    // parts times 2^-512, scaled back by 2^256, as the float kernels do it.
    const __m128d overflowing = _mm_and_pd (_mm_cmpeq_pd (s, infinity), _mm_cmplt_pd (_mm_max_pd (absA, absB), infinity));
    pair.overflowing = _mm_movemask_pd (overflowing) != 0;
    if (pair.overflowing)
    {
        const __m128d down = _mm_set1_pd (0x1p-512);
        const __m128d scaledA = selectDoubles (overflowing, absA, _mm_mul_pd (absA, down));
        const __m128d scaledB = selectDoubles (overflowing, absB, _mm_mul_pd (absB, down));
        const __m128d scaledW = _mm_sqrt_pd (_mm_add_pd (scaledA, _mm_sqrt_pd (_mm_add_pd (_mm_mul_pd (scaledA, scaledA), _mm_mul_pd (scaledB, scaledB)))));
        pair.w = selectDoubles (overflowing, pair.w, _mm_mul_pd (scaledW, _mm_set1_pd (0x1p256)));
    }
    pair.divisor = selectDoubles (_mm_cmpeq_pd (pair.w, zero), pair.w, _mm_set1_pd (1.0));

    // An s that lost bits to underflow gave a wrong w ((1e-170, 0) gave 7.07e-86
    // for 1e-85): the same operations on the parts times 2^564, halved after the
    // scaling so that a subnormal part loses no bit (the half of -2^-1074 is -0),
    // and no operation meets a subnormal; w is scaled back by 2^-282. The scaled
    // w, between 2^-256 and 2^27, stays the divisor, so the group's one
    // reciprocal serves it too; q is scaled back by 2^-282 as well.
    const __m128d bothZero = _mm_and_pd (_mm_cmpeq_pd (x, zero), _mm_cmpeq_pd (pair.y, zero));
    pair.tiny = _mm_andnot_pd (bothZero, _mm_cmplt_pd (s, _mm_set1_pd (std::numeric_limits<double>::min())));
    if (_mm_movemask_pd (pair.tiny) != 0)
    {
        const __m128d up = _mm_set1_pd (0x1p564);
        const __m128d scaledA = _mm_mul_pd (half, _mm_mul_pd (x, up)), scaledB = _mm_mul_pd (half, _mm_mul_pd (pair.y, up));
        const __m128d scaledS = _mm_add_pd (_mm_mul_pd (scaledA, scaledA), _mm_mul_pd (scaledB, scaledB));
        const __m128d scaledW = _mm_sqrt_pd (_mm_add_pd (_mm_andnot_pd (signBit, scaledA), _mm_sqrt_pd (scaledS)));
        pair.a = selectDoubles (pair.tiny, pair.a, scaledA);
        pair.b = selectDoubles (pair.tiny, pair.b, scaledB);
        pair.w = selectDoubles (pair.tiny, pair.w, _mm_mul_pd (scaledW, _mm_set1_pd (0x1p-282)));
        pair.divisor = selectDoubles (pair.tiny, pair.divisor, scaledW);
    }
    return pair;
}

/** The two roots from their parts and 1 / divisor; first and second as (re, im). */
inline void complexDoubleRoots (const ComplexDoublePair& pair, __m128d reciprocal, __m128d& first, __m128d& second)
{
    const __m128d zero = _mm_setzero_pd();
    const __m128d scaledQ = _mm_mul_pd (_mm_andnot_pd (_mm_set1_pd (-0.0), pair.b), reciprocal);
    const __m128d q = selectDoubles (pair.tiny, scaledQ, _mm_mul_pd (scaledQ, _mm_set1_pd (0x1p-282)));
    const __m128d realNegative = _mm_cmplt_pd (pair.a, zero);
    const __m128d real = selectDoubles (realNegative, pair.w, q);
    const __m128d magnitude = selectDoubles (realNegative, q, pair.w);
    const __m128d sign = selectDoubles (_mm_cmplt_pd (pair.y, zero), _mm_set1_pd (1.0), _mm_set1_pd (-1.0));
    const __m128d imaginary = _mm_mul_pd (magnitude, sign);
    first = _mm_unpacklo_pd (real, imaginary);
    second = _mm_unpackhi_pd (real, imaginary);
}

inline void sqrtFloat64ComplexPair (const double* src, double* dst, bool two)
{
    const __m128d first = _mm_loadu_pd (src);
    const __m128d second = two ? _mm_loadu_pd (src + 2) : first;
    const ComplexDoublePair pair = complexDoubleRootParts (first, second);
    __m128d rootFirst, rootSecond;
    complexDoubleRoots (pair, _mm_div_pd (_mm_set1_pd (1.0), pair.divisor), rootFirst, rootSecond);
    _mm_storeu_pd (dst, rootFirst);
    if (two)
        _mm_storeu_pd (dst + 2, rootSecond);
}

template <BodyForm form>
inline void sqrtFloat64ComplexBody (const double*& src, double*& dst, int& n)
{
    for (; n >= 4; n -= 4, src += 8, dst += 8)
    {
        const ComplexDoublePair low = complexDoubleRootParts (loadVector<form> (src), loadVector<form> (src + 2));
        const ComplexDoublePair high = complexDoubleRootParts (loadVector<form> (src + 4), loadVector<form> (src + 6));
        const __m128d one = _mm_set1_pd (1.0);
        const __m128d product = _mm_mul_pd (low.divisor, high.divisor);
        // The shared reciprocal needs every w1 w2 finite and nonzero: an infinite
        // or NaN w (of an infinite or NaN value) gave the value two places away
        // 1 / w of inf * 0 or NaN ((-4, 0) beside (inf, 0) gave (NaN, 2)), and
        // an overflowing value's w1 w2 may overflow. Such a group divides value
        // by value, so that a finite value's root never depends on the others.
        const __m128d sharable = _mm_and_pd (_mm_cmpgt_pd (product, _mm_setzero_pd()),
                                             _mm_cmplt_pd (product, _mm_set1_pd (std::numeric_limits<double>::infinity())));
        __m128d roots[4];
        if (low.overflowing || high.overflowing || _mm_movemask_pd (sharable) != 3)
        {
            complexDoubleRoots (low, _mm_div_pd (one, low.divisor), roots[0], roots[1]);
            complexDoubleRoots (high, _mm_div_pd (one, high.divisor), roots[2], roots[3]);
        }
        else
        {
            // One division: 1 / w1 = w2 / (w1 w2) and 1 / w2 = w1 / (w1 w2).
            const __m128d inverse = _mm_div_pd (one, product);
            complexDoubleRoots (low, _mm_mul_pd (high.divisor, inverse), roots[0], roots[1]);
            complexDoubleRoots (high, _mm_mul_pd (low.divisor, inverse), roots[2], roots[3]);
        }
        for (int k = 0; k < 4; ++k)
            _mm_storeu_pd (dst + 2 * k, roots[k]);
    }
}

inline void sqrtFloat64ComplexKernel (const double* src, double* dst, int n)
{
    if (hasAddressBits (src, 15))
        sqrtFloat64ComplexBody<BodyForm::UnalignedDestination> (src, dst, n);
    else
        sqrtFloat64ComplexBody<BodyForm::Aligned> (src, dst, n);
    if (n >= 2)
    {
        sqrtFloat64ComplexPair (src, dst, true);
        src += 4;
        dst += 4;
        n -= 2;
    }
    if (n == 1)
        sqrtFloat64ComplexPair (src, dst, false);
}

//==============================================================================
// Integer helpers

/** The low 32 bits of the lane-by-lane product (SSE2 has no pmulld). */
inline __m128i multiplyLow32 (__m128i a, __m128i b)
{
    const __m128i even = _mm_mul_epu32 (a, b);
    const __m128i odd = _mm_mul_epu32 (_mm_srli_epi64 (a, 32), _mm_srli_epi64 (b, 32));
    return _mm_unpacklo_epi32 (_mm_shuffle_epi32 (even, _MM_SHUFFLE (0, 0, 2, 0)), _mm_shuffle_epi32 (odd, _MM_SHUFFLE (0, 0, 2, 0)));
}

/** Eight non-negative 16-bit lanes widened to two vectors of 32-bit lanes. */
inline void widenNonNegative (__m128i x, __m128i& low, __m128i& high)
{
    low = _mm_unpacklo_epi16 (x, _mm_setzero_si128());
    high = _mm_unpackhi_epi16 (x, _mm_setzero_si128());
}

/** How an integer body loads its source: chosen once per call. */
enum class SourceLoad
{
    Aligned,         ///< a 16-byte-aligned source
    Unaligned,       ///< plain unaligned loads
    CrossingLines,   ///< lddqu: unaligned loads that may cross a cache line
};

template <SourceLoad load>
inline __m128i loadInts (const void* p)
{
    if constexpr (load == SourceLoad::Aligned)
        return _mm_load_si128 (static_cast<const __m128i*> (p));
    else if constexpr (load == SourceLoad::Unaligned)
        return _mm_loadu_si128 (static_cast<const __m128i*> (p));
    else
        return _mm_lddqu_si128 (static_cast<const __m128i*> (p));
}

template <bool aligned>
inline void storeInts (void* p, __m128i v)
{
    if constexpr (aligned)
        _mm_store_si128 (static_cast<__m128i*> (p), v);
    else
        _mm_storeu_si128 (static_cast<__m128i*> (p), v);
}

//==============================================================================
// 16-bit integers: round (sqrt (x) * 2^-s), s from -15 to 8, through one step
// routine per range of s, chosen once per call.

struct SqrtInt16Constants
{
    __m128 factor;        ///< 4^-s for s >= 2
    __m128i shift;        ///< s - 1 for s >= 2, 2|s| for s <= -1
    std::int16_t clampTo; ///< the largest input whose shifted value stays below 2^31 (s <= -9)
};

using SqrtInt16Step = __m128i (*) (__m128i input, const SqrtInt16Constants& constants, __m128i& record);

/** The roots of floats: the reciprocal-square-root estimate times the value,
    or the exact root for all lanes when `exact` (a zero lane, whose estimate
    is infinite). */
inline __m128 estimatedRoot (__m128 v, bool exact)
{
    return exact ? _mm_sqrt_ps (v) : _mm_mul_ps (v, _mm_rsqrt_ps (v));
}

/** The inputs with negatives as 0, and whether any lane is 0. */
inline __m128i nonNegative (__m128i input, bool& anyZero)
{
    const __m128i x = _mm_max_epi16 (input, _mm_setzero_si128());
    anyZero = _mm_movemask_epi8 (_mm_cmpeq_epi16 (x, _mm_setzero_si128())) != 0;
    return x;
}

/** trunc (sqrt (v)) of eight non-negative 16-bit lanes, as 16-bit lanes, with
    the floats v = x * factor. */
inline __m128i truncatedRoots16 (__m128i x, bool exact, const __m128* factor)
{
    __m128i low, high;
    widenNonNegative (x, low, high);
    __m128 vLow = _mm_cvtepi32_ps (low), vHigh = _mm_cvtepi32_ps (high);
    if (factor != nullptr)
    {
        vLow = _mm_mul_ps (vLow, *factor);
        vHigh = _mm_mul_ps (vHigh, *factor);
    }
    return _mm_packs_epi32 (_mm_cvttps_epi32 (estimatedRoot (vLow, exact)), _mm_cvttps_epi32 (estimatedRoot (vHigh, exact)));
}

inline __m128i sqrtInt16StepZeroScale (__m128i input, const SqrtInt16Constants&, __m128i& record)
{
    record = _mm_or_si128 (record, input);
    bool exact;
    const __m128i x = nonNegative (input, exact);
    const __m128i y = truncatedRoots16 (x, exact, nullptr);
    // y + 1 when x - y > y^2, i.e. when sqrt (x) is above y + 1/2.
    const __m128i up = _mm_cmpgt_epi16 (_mm_sub_epi16 (x, y), _mm_mullo_epi16 (y, y));
    return _mm_sub_epi16 (y, up);
}

inline __m128i sqrtInt16StepScaleOne (__m128i input, const SqrtInt16Constants&, __m128i& record)
{
    record = _mm_or_si128 (record, input);
    bool exact;
    const __m128i x = nonNegative (input, exact);
    const __m128i y = truncatedRoots16 (x, exact, nullptr);
    const __m128i one = _mm_set1_epi16 (1);
    const __m128i h = _mm_srli_epi16 (y, 1);
    // sqrt (x) / 2 against h + 1/2: x against (2h + 1)^2 = (y | 1)^2, a tie to the even one.
    const __m128i odd = _mm_or_si128 (y, one);
    const __m128i up = _mm_cmpgt_epi16 (_mm_adds_epi16 (x, _mm_and_si128 (h, one)), _mm_mullo_epi16 (odd, odd));
    return _mm_sub_epi16 (h, up);
}

inline __m128i sqrtInt16StepPositiveScale (__m128i input, const SqrtInt16Constants& constants, __m128i& record)
{
    record = _mm_or_si128 (record, input);
    bool exact;
    const __m128i x = nonNegative (input, exact);
    const __m128i y = truncatedRoots16 (x, exact, &constants.factor);
    const __m128i one = _mm_set1_epi16 (1);
    // sqrt (x) 2^-s against y + 1/2: x against ((2y + 1) << (s - 1))^2, which
    // may reach 2^15: compared unsigned by inverting where its top bit is set.
    const __m128i boundRoot = _mm_sll_epi16 (_mm_add_epi16 (_mm_add_epi16 (y, y), one), constants.shift);
    const __m128i bound = _mm_mullo_epi16 (boundRoot, boundRoot);
    const __m128i above = _mm_cmpgt_epi16 (_mm_adds_epi16 (x, _mm_and_si128 (y, one)), bound);
    const __m128i up = _mm_xor_si128 (above, _mm_srai_epi16 (bound, 15));
    return _mm_sub_epi16 (y, up);
}

/** y + 1 where v - y > y^2 (32-bit lanes; y^2 taken modulo 2^32). */
inline __m128i roundedUp32 (__m128i v, __m128i y)
{
    const __m128i up = _mm_cmpgt_epi32 (_mm_sub_epi32 (v, y), multiplyLow32 (y, y));
    return _mm_sub_epi32 (y, up);
}

inline __m128i sqrtInt16StepSmallNegativeScale (__m128i input, const SqrtInt16Constants& constants, __m128i& record)
{
    record = _mm_or_si128 (record, input);
    bool exact;
    const __m128i x = nonNegative (input, exact);
    __m128i low, high;
    widenNonNegative (x, low, high);
    low = _mm_sll_epi32 (low, constants.shift);
    high = _mm_sll_epi32 (high, constants.shift);
    const __m128i yLow = _mm_cvttps_epi32 (estimatedRoot (_mm_cvtepi32_ps (low), exact));
    const __m128i yHigh = _mm_cvttps_epi32 (estimatedRoot (_mm_cvtepi32_ps (high), exact));
    return _mm_packs_epi32 (roundedUp32 (low, yLow), roundedUp32 (high, yHigh));
}

/** Scale factors -4 and below, on inputs small enough that v = x << 2|s|
    stays below 2^31: one Newton step, then y + 1 where v - y > y^2. */
inline __m128i sqrtInt16ShiftedNewtonRoots (__m128i x, bool exact, const SqrtInt16Constants& constants)
{
    __m128i low, high;
    widenNonNegative (x, low, high);
    low = _mm_sll_epi32 (low, constants.shift);
    high = _mm_sll_epi32 (high, constants.shift);
    __m128i y[2];
    const __m128i v[2] = { low, high };
    __m128i up[2];
    for (int k = 0; k < 2; ++k)
    {
        const __m128 value = _mm_cvtepi32_ps (v[k]);
        const __m128 e = exact ? _mm_sqrt_ps (value) : newtonRoot (value, _mm_rsqrt_ps (value), _mm_set1_ps (0.5f));
        y[k] = _mm_cvttps_epi32 (e);
        up[k] = _mm_cmpgt_epi32 (_mm_sub_epi32 (v[k], y[k]), multiplyLow32 (y[k], y[k]));
    }
    // Saturated twice: y packed to 16 bits, then the increment.
    return _mm_subs_epi16 (_mm_packs_epi32 (y[0], y[1]), _mm_packs_epi32 (up[0], up[1]));
}

inline __m128i sqrtInt16StepNegativeScale (__m128i input, const SqrtInt16Constants& constants, __m128i& record)
{
    record = _mm_or_si128 (record, input);
    bool exact;
    const __m128i x = nonNegative (input, exact);
    // Inputs whose shifted value would reach 2^31 saturate all the same.
    return sqrtInt16ShiftedNewtonRoots (_mm_min_epi16 (x, _mm_set1_epi16 (constants.clampTo)), exact, constants);
}

/** Scale factors -4 to -8, where every input stays below 2^31 when shifted. */
inline __m128i sqrtInt16StepNegativeScaleUnclamped (__m128i input, const SqrtInt16Constants& constants, __m128i& record)
{
    record = _mm_or_si128 (record, input);
    bool exact;
    const __m128i x = nonNegative (input, exact);
    return sqrtInt16ShiftedNewtonRoots (x, exact, constants);
}

/** 1 to 7 values through the step: the spare lanes hold copies of loaded
    values, so they add no zero or negative value the data lacks. */
inline void sqrtInt16PartialStep (const std::int16_t* src, std::int16_t* dst, int count, SqrtInt16Step step,
                                  const SqrtInt16Constants& constants, __m128i& record)
{
    std::int16_t lanes[8];
    std::memcpy (lanes, src, 2 * static_cast<std::size_t> (count));
    if (count >= 4)
    {
        for (int k = count; k < 8; ++k)
            lanes[k] = lanes[k - 4];
    }
    else if (count >= 2)
    {
        for (int k = count; k < 8; ++k)
            lanes[k] = lanes[k % 2];
    }
    else
    {
        for (int k = 1; k < 8; ++k)
            lanes[k] = lanes[0];
    }
    const __m128i roots = step (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (lanes)), constants, record);
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (lanes), roots);
    std::memcpy (dst, lanes, 2 * static_cast<std::size_t> (count));
}

template <SourceLoad load, bool alignedStores>
inline void sqrtInt16Body (const std::int16_t*& src, std::int16_t*& dst, int& n, SqrtInt16Step step,
                           const SqrtInt16Constants& constants, __m128i& record)
{
    for (; n >= 8; n -= 8, src += 8, dst += 8)
        storeInts<alignedStores> (dst, step (loadInts<load> (src), constants, record));
}

inline int sqrtInt16ScaledKernel (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor)
{
    SqrtInt16Constants constants { _mm_set1_ps (1.0f), _mm_setzero_si128(), 0 };
    SqrtInt16Step step;
    if (scaleFactor == 0)
        step = &sqrtInt16StepZeroScale;
    else if (scaleFactor == 1)
        step = &sqrtInt16StepScaleOne;
    else if (scaleFactor >= 2)
    {
        float factor = 1.0f;
        for (int k = 0; k < scaleFactor; ++k)
            factor *= 0.25f;
        constants.factor = _mm_set1_ps (factor);
        constants.shift = _mm_cvtsi32_si128 (scaleFactor - 1);
        step = &sqrtInt16StepPositiveScale;
    }
    else
    {
        const int shift = -2 * std::max (scaleFactor, -64); // below -15 outside the range: kept from overflowing
        constants.shift = _mm_cvtsi32_si128 (shift);
        if (scaleFactor >= -3)
            step = &sqrtInt16StepSmallNegativeScale;
        else if (scaleFactor >= -8)
            step = &sqrtInt16StepNegativeScaleUnclamped;
        else
        {
            constants.clampTo = static_cast<std::int16_t> (65535 >> std::min (shift - 15, 16));
            step = &sqrtInt16StepNegativeScale;
        }
    }

    __m128i record = _mm_setzero_si128();
    // A 2-byte-aligned destination is 16-byte aligned after the head.
    if (const auto misalignment = addressBits (dst, 14); misalignment != 0 && n > 0)
    {
        const int head = std::min (n, 8 - static_cast<int> (misalignment / 2));
        sqrtInt16PartialStep (src, dst, head, step, constants, record);
        src += head;
        dst += head;
        n -= head;
    }
    if (hasAddressBits (dst, 15))
        sqrtInt16Body<SourceLoad::Unaligned, false> (src, dst, n, step, constants, record);
    else if (! hasAddressBits (src, 15))
        sqrtInt16Body<SourceLoad::Aligned, true> (src, dst, n, step, constants, record);
    else if (! hasAddressBits (src, 7) || scaleFactor <= -4)
        sqrtInt16Body<SourceLoad::Unaligned, true> (src, dst, n, step, constants, record);
    else
        sqrtInt16Body<SourceLoad::CrossingLines, true> (src, dst, n, step, constants, record);
    if (n > 0)
        sqrtInt16PartialStep (src, dst, n, step, constants, record);

    // The sign bits of the inputs' high bytes: non-zero when one was negative.
    return _mm_movemask_epi8 (record) & 0xAAAA;
}

//==============================================================================
// 16-bit integer complex values: the principal root
// sqrt ((|z| + x) / 2) + i sign (y) sqrt ((|z| - x) / 2), sign (y) -1 where the
// sign bit of y is set. Four values (one vector) per step.

/** x^2 + y^2 of each value as a 32-bit lane; (-32768, -32768) wraps to -2^31. */
inline __m128i squaredMagnitudes (__m128i values)
{
    return _mm_madd_epi16 (values, values);
}

inline __m128i realParts (__m128i values)
{
    return _mm_srai_epi32 (_mm_slli_epi32 (values, 16), 16);
}

inline __m128i imaginaryParts (__m128i values)
{
    return _mm_srai_epi32 (values, 16);
}

/** Real parts in one vector of 32-bit lanes, imaginary parts in another, to
    16-bit interleaved values with signed saturation. */
inline __m128i interleaveSaturated (__m128i real, __m128i imaginary)
{
    const __m128i packed = _mm_packs_epi32 (real, imaginary);
    return _mm_unpacklo_epi16 (packed, _mm_srli_si128 (packed, 8));
}

/** round-up (a / 2) of non-negative 32-bit lanes. */
inline __m128i halfRoundedUp (__m128i a)
{
    return _mm_add_epi32 (_mm_srli_epi32 (a, 1), _mm_and_si128 (a, _mm_set1_epi32 (1)));
}

/** sqrt of non-negative integer lanes in single precision: the estimate of
    the value (of 0.5 for a zero) refined by one Newton step on the value
    itself, so that 0 gives 0. */
inline __m128 rootOfInts (__m128i a)
{
    const __m128 value = _mm_cvtepi32_ps (a);
    const __m128 zero = _mm_castsi128_ps (_mm_cmpeq_epi32 (a, _mm_setzero_si128()));
    const __m128 forEstimate = selectFloats (zero, value, _mm_set1_ps (0.5f));
    return newtonRoot (value, _mm_rsqrt_ps (forEstimate), _mm_set1_ps (0.5f));
}

inline __m128i sqrtInt16ComplexStep (__m128i values)
{
    __m128i m = squaredMagnitudes (values);
    m = _mm_xor_si128 (m, _mm_srai_epi32 (m, 31)); // the wrapped -2^31 becomes 2^31 - 1
    const __m128 zero = _mm_castsi128_ps (_mm_cmpeq_epi32 (m, _mm_setzero_si128()));
    const __m128 v = selectFloats (zero, _mm_cvtepi32_ps (m), _mm_set1_ps (0.5f));
    const __m128i truncated = _mm_cvttps_epi32 (newtonRoot (v, _mm_rsqrt_ps (v), _mm_set1_ps (0.5f)));
    // |z| rounded: M + 1 when m > M^2 + M.
    const __m128i bound = _mm_add_epi32 (multiplyLow32 (truncated, truncated), truncated);
    const __m128i magnitude = _mm_sub_epi32 (truncated, _mm_cmpgt_epi32 (m, bound));

    const __m128i x = realParts (values), y = imaginaryParts (values);
    const __m128i real = _mm_cvtps_epi32 (rootOfInts (halfRoundedUp (_mm_add_epi32 (magnitude, x))));
    const __m128i imaginaryMagnitude = _mm_cvtps_epi32 (rootOfInts (halfRoundedUp (_mm_sub_epi32 (magnitude, x))));
    const __m128i negative = _mm_srai_epi32 (y, 31);
    const __m128i imaginary = _mm_sub_epi32 (_mm_xor_si128 (imaginaryMagnitude, negative), negative);
    return interleaveSaturated (real, imaginary);
}

/** 1 to 3 values through a step, the spare lanes zero. */
template <class Step>
inline void sqrtInt16ComplexPartial (const std::int16_t* src, std::int16_t* dst, int count, Step step)
{
    std::int16_t lanes[8] = {};
    std::memcpy (lanes, src, 4 * static_cast<std::size_t> (count));
    const __m128i roots = step (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (lanes)));
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (lanes), roots);
    std::memcpy (dst, lanes, 4 * static_cast<std::size_t> (count));
}

template <SourceLoad load, bool alignedStores>
inline void sqrtInt16ComplexBody (const std::int16_t*& src, std::int16_t*& dst, int& n)
{
    for (; n >= 4; n -= 4, src += 8, dst += 8)
        storeInts<alignedStores> (dst, sqrtInt16ComplexStep (loadInts<load> (src)));
}

inline void sqrtInt16ComplexKernel (const std::int16_t* src, std::int16_t* dst, int n)
{
    // A 4-byte-aligned destination is 16-byte aligned after the head.
    if (const auto misalignment = addressBits (dst, 12); misalignment != 0 && n > 0)
    {
        const int head = std::min (n, 4 - static_cast<int> (misalignment / 4));
        sqrtInt16ComplexPartial (src, dst, head, &sqrtInt16ComplexStep);
        src += 2 * head;
        dst += 2 * head;
        n -= head;
    }
    if (hasAddressBits (dst, 15))
        sqrtInt16ComplexBody<SourceLoad::Unaligned, false> (src, dst, n);
    else if (hasAddressBits (src, 15))
        sqrtInt16ComplexBody<SourceLoad::Unaligned, true> (src, dst, n);
    else
        sqrtInt16ComplexBody<SourceLoad::Aligned, true> (src, dst, n);
    if (n > 0)
        sqrtInt16ComplexPartial (src, dst, n, &sqrtInt16ComplexStep);
}

/** 0.5 * 4^-s, built in the exponent field (exact for s from -512 to 510). */
inline __m128d halfQuarterPower (int scaleFactor)
{
    const std::uint64_t biasedExponentHalf = 511 - static_cast<std::uint64_t> (static_cast<std::int64_t> (scaleFactor));
    return _mm_castsi128_pd (_mm_set1_epi64x (static_cast<long long> (biasedExponentHalf << 53)));
}

/** The four values' parts and |z| as doubles, two values per vector. */
struct ComplexInt16AsDoubles
{
    __m128d x[2], y[2], magnitude[2];
    __m128i imaginaryNegative; ///< 32-bit lanes, all ones where y < 0
};

inline ComplexInt16AsDoubles int16ComplexAsDoubles (__m128i values)
{
    const __m128i m = squaredMagnitudes (values);
    const __m128i x = realParts (values), y = imaginaryParts (values);
    const __m128d signBit = _mm_set1_pd (-0.0);
    ComplexInt16AsDoubles parts;
    for (int k = 0; k < 2; ++k)
    {
        const int lanes = k == 0 ? _MM_SHUFFLE (1, 0, 1, 0) : _MM_SHUFFLE (3, 2, 3, 2);
        // The absolute value turns the wrapped -2^31 of (-32768, -32768) into 2^31.
        const __m128d squared = _mm_andnot_pd (signBit, _mm_cvtepi32_pd (_mm_shuffle_epi32 (m, lanes)));
        parts.magnitude[k] = _mm_sqrt_pd (squared);
        parts.x[k] = _mm_cvtepi32_pd (_mm_shuffle_epi32 (x, lanes));
        parts.y[k] = _mm_cvtepi32_pd (_mm_shuffle_epi32 (y, lanes));
    }
    parts.imaginaryNegative = _mm_srai_epi32 (y, 31);
    return parts;
}

/** Two vectors of two doubles to four 32-bit lanes, in the current rounding mode. */
inline __m128i convertFour (const __m128d parts[2])
{
    return _mm_unpacklo_epi64 (_mm_cvtpd_epi32 (parts[0]), _mm_cvtpd_epi32 (parts[1]));
}

inline __m128i sqrtInt16ComplexScaledStep (__m128i values, __m128d f)
{
    const ComplexInt16AsDoubles parts = int16ComplexAsDoubles (values);
    // Roots of 2^31 and more (from scale factor -24 down) would convert to
    // -2^31 and pack to -32768 whatever their sign: capped first, they
    // saturate to the side of the true value.
    const __m128d largest = _mm_set1_pd (2147483647.0);
    __m128d real[2], imaginary[2];
    for (int k = 0; k < 2; ++k)
    {
        real[k] = _mm_min_pd (_mm_sqrt_pd (_mm_mul_pd (_mm_add_pd (parts.magnitude[k], parts.x[k]), f)), largest);
        imaginary[k] = _mm_min_pd (_mm_sqrt_pd (_mm_mul_pd (_mm_sub_pd (parts.magnitude[k], parts.x[k]), f)), largest);
    }
    const __m128i negative = parts.imaginaryNegative;
    const __m128i imaginaryInts = _mm_sub_epi32 (_mm_xor_si128 (convertFour (imaginary), negative), negative);
    return interleaveSaturated (convertFour (real), imaginaryInts);
}

inline __m128i sqrtInt16ComplexScaledClampedStep (__m128i values, __m128d f)
{
    const ComplexInt16AsDoubles parts = int16ComplexAsDoubles (values);
    const __m128d signBit = _mm_set1_pd (-0.0);
    const __m128d largest = _mm_set1_pd (2147483647.0), smallest = _mm_set1_pd (-2147483648.0);
    __m128d real[2], imaginary[2];
    for (int k = 0; k < 2; ++k)
    {
        const __m128d w = _mm_sqrt_pd (_mm_mul_pd (_mm_add_pd (parts.magnitude[k], _mm_andnot_pd (signBit, parts.x[k])), f));
        // W is 0 only for z = 0, whose q is 0 whatever the divisor.
        const __m128d divisor = selectDoubles (_mm_cmpeq_pd (w, _mm_setzero_pd()), w, f);
        const __m128d q = _mm_div_pd (_mm_mul_pd (_mm_andnot_pd (signBit, parts.y[k]), f), divisor);
        const __m128d realNegative = _mm_cmplt_pd (parts.x[k], _mm_setzero_pd());
        const __m128d magnitude = selectDoubles (realNegative, q, w);
        real[k] = _mm_min_pd (selectDoubles (realNegative, w, q), largest);
        const __m128d withSign = _mm_xor_pd (magnitude, _mm_and_pd (signBit, _mm_cmplt_pd (parts.y[k], _mm_setzero_pd())));
        imaginary[k] = _mm_max_pd (_mm_min_pd (withSign, largest), smallest);
    }
    return interleaveSaturated (convertFour (real), convertFour (imaginary));
}

/** Four values per step with unaligned loads and stores, then one at a time. */
template <class Step>
inline void sqrtInt16ComplexScaledLoop (const std::int16_t* src, std::int16_t* dst, int n, int scaleFactor, Step step)
{
    const __m128d f = halfQuarterPower (scaleFactor);
    for (; n >= 4; n -= 4, src += 8, dst += 8)
        _mm_storeu_si128 (reinterpret_cast<__m128i*> (dst), step (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (src)), f));
    for (; n > 0; --n, src += 2, dst += 2)
    {
        const __m128i root = step (_mm_cvtsi32_si128 (static_cast<int> (loadScalar (reinterpret_cast<const std::uint32_t*> (src)))), f);
        storeScalar (reinterpret_cast<std::uint32_t*> (dst), static_cast<std::uint32_t> (_mm_cvtsi128_si32 (root)));
    }
}

//==============================================================================
// Unsigned 16-bit integers: round (sqrt (x) * 2^-s) for every scale factor,
// saturated at 65535. Every path runs lane by lane: 2^-119 added to each float
// input keeps the estimate of a zero finite (and its root 0).

struct SqrtUInt16Constants
{
    __m128i shift;      ///< s for s >= 1, 2|s| for s <= -1
    __m128i boundShift; ///< s - 1 for s >= 1
    __m128 newtonScale; ///< 0.5, or 0.5 * 2^|s| where the scale is folded into the Newton step
};

using SqrtUInt16Step = __m128i (*) (__m128i x, const SqrtUInt16Constants& constants);

inline __m128 biasedFloats (__m128i ints)
{
    return _mm_add_ps (_mm_cvtepi32_ps (ints), _mm_set1_ps (1.5046328e-36f)); // 2^-119
}

inline __m128i truncatedEstimates (__m128i ints)
{
    const __m128 v = biasedFloats (ints);
    return _mm_cvttps_epi32 (_mm_mul_ps (v, _mm_rsqrt_ps (v)));
}

/** Non-negative 32-bit lanes up to 65535 to 16-bit lanes, saturated at 65535
    (SSE2 packs signed only: packed around 32768). */
inline __m128i packUnsignedSaturated (__m128i low, __m128i high)
{
    const __m128i offset32 = _mm_set1_epi32 (32768);
    const __m128i packed = _mm_packs_epi32 (_mm_sub_epi32 (low, offset32), _mm_sub_epi32 (high, offset32));
    return _mm_xor_si128 (packed, _mm_set1_epi16 (-32768));
}

/** a > b for unsigned 16-bit lanes. */
inline __m128i greaterUnsigned16 (__m128i a, __m128i b)
{
    return _mm_xor_si128 (_mm_cmpeq_epi16 (_mm_subs_epu16 (a, b), _mm_setzero_si128()), _mm_set1_epi16 (-1));
}

inline __m128i sqrtUInt16StepPositiveScale (__m128i x, const SqrtUInt16Constants& constants)
{
    __m128i low, high;
    widenNonNegative (x, low, high);
    const __m128i y = _mm_min_epi16 (_mm_packs_epi32 (truncatedEstimates (low), truncatedEstimates (high)), _mm_set1_epi16 (255));
    const __m128i one = _mm_set1_epi16 (1);
    const __m128i h = _mm_srl_epi16 (y, constants.shift);
    // sqrt (x) 2^-s against h + 1/2: x against ((2h + 1) << (s - 1))^2, a tie to the even one.
    const __m128i boundRoot = _mm_sll_epi16 (_mm_add_epi16 (_mm_add_epi16 (h, h), one), constants.boundShift);
    const __m128i up = greaterUnsigned16 (_mm_adds_epu16 (x, _mm_and_si128 (h, one)), _mm_mullo_epi16 (boundRoot, boundRoot));
    return _mm_sub_epi16 (h, up);
}

inline __m128i sqrtUInt16StepZeroScale (__m128i x, const SqrtUInt16Constants&)
{
    __m128i low, high;
    widenNonNegative (x, low, high);
    const __m128i y = _mm_packs_epi32 (truncatedEstimates (low), truncatedEstimates (high));
    // x - y^2 (y^2 modulo 2^16, the difference saturating at 0) against y.
    const __m128i up = _mm_cmpgt_epi16 (_mm_subs_epu16 (x, _mm_mullo_epi16 (y, y)), y);
    return _mm_sub_epi16 (y, up);
}

/** Scale factors -1 to -7: v = x << 2|s| (below 2^30), one Newton step, then
    y + 1 where v - y > y^2; 32767 + 1 becomes 32768. */
inline __m128i sqrtUInt16StepSmallNegativeScale (__m128i x, const SqrtUInt16Constants& constants)
{
    __m128i v[2];
    widenNonNegative (x, v[0], v[1]);
    __m128i y[2], up[2];
    for (int k = 0; k < 2; ++k)
    {
        v[k] = _mm_sll_epi32 (v[k], constants.shift);
        const __m128 value = biasedFloats (v[k]);
        y[k] = _mm_cvttps_epi32 (newtonRoot (value, _mm_rsqrt_ps (value), constants.newtonScale));
        up[k] = _mm_cmpgt_epi32 (_mm_sub_epi32 (v[k], y[k]), multiplyLow32 (y[k], y[k]));
    }
    return _mm_sub_epi16 (_mm_packs_epi32 (y[0], y[1]), _mm_packs_epi32 (up[0], up[1]));
}

/** Scale factors -8 to -15: the scale folded into the Newton step on x itself,
    the estimate clamped to 65535, then y + 1 where (x << 2|s|) - y^2 > y, both
    modulo 2^32 (the true difference is small wherever the root is below 65535.5). */
inline __m128i sqrtUInt16StepNegativeScale (__m128i x, const SqrtUInt16Constants& constants)
{
    __m128i u[2];
    widenNonNegative (x, u[0], u[1]);
    __m128i rounded[2];
    for (int k = 0; k < 2; ++k)
    {
        const __m128 value = biasedFloats (u[k]);
        const __m128 e = _mm_min_ps (newtonRoot (value, _mm_rsqrt_ps (value), constants.newtonScale), _mm_set1_ps (65535.0f));
        const __m128i y = _mm_cvttps_epi32 (e);
        const __m128i v = _mm_sll_epi32 (u[k], constants.shift);
        const __m128i up = _mm_cmpgt_epi32 (_mm_sub_epi32 (v, multiplyLow32 (y, y)), y);
        rounded[k] = _mm_sub_epi32 (y, up);
    }
    return packUnsignedSaturated (rounded[0], rounded[1]);
}

/** Scale factors -16 and below: every non-zero root saturates. */
inline __m128i sqrtUInt16StepSaturated (__m128i x, const SqrtUInt16Constants&)
{
    return _mm_andnot_si128 (_mm_cmpeq_epi16 (x, _mm_setzero_si128()), _mm_set1_epi16 (-1));
}

inline void sqrtUInt16One (const std::uint16_t* src, std::uint16_t* dst, SqrtUInt16Step step, const SqrtUInt16Constants& constants)
{
    const std::uint16_t x = loadScalar (src);
    const std::uint16_t root = x == 0 ? 0 : static_cast<std::uint16_t> (_mm_cvtsi128_si32 (step (_mm_set1_epi16 (static_cast<short> (x)), constants)));
    storeScalar (dst, root);
}

template <SourceLoad load, bool alignedStores>
inline void sqrtUInt16Body (const std::uint16_t*& src, std::uint16_t*& dst, int& n, SqrtUInt16Step step, const SqrtUInt16Constants& constants)
{
    for (; n >= 8; n -= 8, src += 8, dst += 8)
        storeInts<alignedStores> (dst, step (loadInts<load> (src), constants));
}

inline void sqrtUInt16ScaledKernel (const std::uint16_t* src, std::uint16_t* dst, int n, int scaleFactor)
{
    if (scaleFactor > 8)
    {
        // The largest root, 255.998, times 2^-9 is below 1/2.
        std::memset (dst, 0, 2 * static_cast<std::size_t> (std::max (n, 0)));
        return;
    }

    SqrtUInt16Constants constants { _mm_setzero_si128(), _mm_setzero_si128(), _mm_set1_ps (0.5f) };
    SqrtUInt16Step step;
    if (scaleFactor >= 1)
    {
        constants.shift = _mm_cvtsi32_si128 (scaleFactor);
        constants.boundShift = _mm_cvtsi32_si128 (scaleFactor - 1);
        step = &sqrtUInt16StepPositiveScale;
    }
    else if (scaleFactor == 0)
        step = &sqrtUInt16StepZeroScale;
    else if (scaleFactor >= -7)
    {
        constants.shift = _mm_cvtsi32_si128 (-2 * scaleFactor);
        step = &sqrtUInt16StepSmallNegativeScale;
    }
    else if (scaleFactor >= -15)
    {
        constants.shift = _mm_cvtsi32_si128 (-2 * scaleFactor);
        constants.newtonScale = _mm_set1_ps (0.5f * static_cast<float> (1 << -scaleFactor));
        step = &sqrtUInt16StepNegativeScale;
    }
    else
        step = &sqrtUInt16StepSaturated;

    for (; n > 0 && hasAddressBits (dst, 14); --n)
        sqrtUInt16One (src++, dst++, step, constants);
    if (hasAddressBits (dst, 15))
        sqrtUInt16Body<SourceLoad::Unaligned, false> (src, dst, n, step, constants);
    else if (hasAddressBits (src, 15))
        sqrtUInt16Body<SourceLoad::CrossingLines, true> (src, dst, n, step, constants);
    else
        sqrtUInt16Body<SourceLoad::Aligned, true> (src, dst, n, step, constants);
    if (n >= 4)
    {
        const __m128i x = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (src));
        _mm_storel_epi64 (reinterpret_cast<__m128i*> (dst), step (x, constants));
        src += 4;
        dst += 4;
        n -= 4;
    }
    if (n >= 2)
    {
        const __m128i x = _mm_cvtsi32_si128 (static_cast<int> (loadScalar (reinterpret_cast<const std::uint32_t*> (src))));
        storeScalar (reinterpret_cast<std::uint32_t*> (dst), static_cast<std::uint32_t> (_mm_cvtsi128_si32 (step (x, constants))));
        src += 2;
        dst += 2;
        n -= 2;
    }
    if (n == 1)
        sqrtUInt16One (src, dst, step, constants);
}

//==============================================================================
// Byte table lookup: one byte at a time, four per step once the destination
// is 4-byte aligned.

inline void lookupUInt8Kernel (const std::uint8_t* src, std::uint8_t* dst, int n, const std::uint8_t* table)
{
    for (; n > 0 && hasAddressBits (dst, 3); --n)
        *dst++ = table[*src++];
    for (; n >= 4; n -= 4, src += 4, dst += 4)
    {
        const std::uint32_t four = static_cast<std::uint32_t> (table[src[0]]) | static_cast<std::uint32_t> (table[src[1]]) << 8
                                   | static_cast<std::uint32_t> (table[src[2]]) << 16 | static_cast<std::uint32_t> (table[src[3]]) << 24;
        storeScalar (reinterpret_cast<std::uint32_t*> (dst), four);
    }
    if (n >= 2)
    {
        dst[0] = table[src[0]];
        dst[1] = table[src[1]];
        src += 2;
        dst += 2;
        n -= 2;
    }
    if (n == 1)
        dst[0] = table[src[0]];
}

//==============================================================================
// 32-bit and 64-bit integers to 16-bit integers: round (sqrt (x) * 2^-s),
// saturated at 32767; negative inputs give 0 and are recorded. Eight values per
// step; the head and the tail fill a step with zeros, which record nothing.

/** trunc of k * v * r * (3 - v r^2) (about 2k sqrt (v)) for floats v. */
inline __m128i truncatedNewtonRoots (__m128 v, __m128 k)
{
    return _mm_cvttps_epi32 (newtonRoot (v, _mm_rsqrt_ps (v), k));
}

/** y + 1 where v - y > y^2, for y below 46341. */
inline __m128i correctedRoots (__m128i v, __m128i y)
{
    return _mm_sub_epi32 (y, _mm_cmpgt_epi32 (_mm_sub_epi32 (v, y), multiplyLow32 (y, y)));
}

/** 0.5 in place of values below it (negatives, zero), so that the estimate stays finite. */
inline __m128 atLeastHalf (__m128i v)
{
    return _mm_max_ps (_mm_cvtepi32_ps (v), _mm_set1_ps (0.5f));
}

inline __m128i clearNegatives32 (__m128i x)
{
    return _mm_andnot_si128 (_mm_srai_epi32 (x, 31), x);
}

struct SqrtInt32ToInt16Constants
{
    __m128 c;                  ///< 0.5 * 2^-s for s >= 1
    __m128i shift;             ///< 2s for s >= 1, 2|s| for s <= -1
    __m128i quarterOfScale;    ///< 4^(s - 1) for s >= 1
    __m128i largestUnshifted;  ///< 2147483647 >> 2|s| (0 from 2|s| = 32) for s <= -1
};

using SqrtInt32ToInt16Step = __m128i (*) (const __m128i x[2], const SqrtInt32ToInt16Constants& constants, __m128i& record);

inline __m128i sqrtInt32ToInt16StepZeroScale (const __m128i x[2], const SqrtInt32ToInt16Constants&, __m128i& record)
{
    __m128i roots[2];
    for (int k = 0; k < 2; ++k)
    {
        record = _mm_or_si128 (record, x[k]);
        const __m128 e = _mm_min_ps (newtonRoot (atLeastHalf (x[k]), _mm_rsqrt_ps (atLeastHalf (x[k])), _mm_set1_ps (0.5f)),
                                     _mm_set1_ps (32767.0f));
        roots[k] = correctedRoots (x[k], _mm_cvttps_epi32 (e));
    }
    return _mm_packs_epi32 (roots[0], roots[1]);
}

/** The scale folded into the Newton step (e = sqrt (v) 2^-s), and the test
    x + (y & 1) > 4^s (y^2 + y) + 4^(s - 1): sqrt (x) 2^-s against y + 1/2, a
    tie to the even one. */
inline __m128i sqrtInt32ToInt16StepPositiveScale (const __m128i x[2], const SqrtInt32ToInt16Constants& constants, __m128i& record)
{
    const __m128i one = _mm_set1_epi32 (1);
    __m128i roots[2];
    for (int k = 0; k < 2; ++k)
    {
        record = _mm_or_si128 (record, x[k]);
        const __m128 v = _mm_max_ps (_mm_cvtepi32_ps (x[k]), constants.c);
        const __m128i y = truncatedNewtonRoots (v, constants.c);
        // A negative x is taken as 0 here: x - 4^(s - 1) would wrap near -2^31.
        const __m128i left = _mm_sub_epi32 (_mm_sub_epi32 (_mm_add_epi32 (clearNegatives32 (x[k]), _mm_and_si128 (y, one)), constants.quarterOfScale),
                                            _mm_sll_epi32 (y, constants.shift));
        const __m128i right = _mm_sll_epi32 (multiplyLow32 (y, y), constants.shift);
        roots[k] = _mm_sub_epi32 (y, _mm_cmpgt_epi32 (left, right));
    }
    return _mm_packs_epi32 (roots[0], roots[1]);
}

inline __m128i sqrtInt32ToInt16StepNegativeScale (const __m128i x[2], const SqrtInt32ToInt16Constants& constants, __m128i& record)
{
    __m128i roots[2];
    for (int k = 0; k < 2; ++k)
    {
        record = _mm_or_si128 (record, x[k]);
        const __m128i nonNegative = clearNegatives32 (x[k]);
        // Values whose shifted value would pass 2^31 - 1 saturate: 0x3FFF0000
        // has the root 32767.99998.
        const __m128i saturating = _mm_cmpgt_epi32 (nonNegative, constants.largestUnshifted);
        const __m128i v = selectInts (saturating, _mm_sll_epi32 (nonNegative, constants.shift), _mm_set1_epi32 (0x3FFF0000));
        roots[k] = correctedRoots (v, truncatedNewtonRoots (atLeastHalf (v), _mm_set1_ps (0.5f)));
    }
    return _mm_packs_epi32 (roots[0], roots[1]);
}

/** The stores of the head and the tail: count results of a step. */
inline void storeFirstResults (std::int16_t* dst, __m128i roots, int count)
{
    std::int16_t lanes[8];
    _mm_storeu_si128 (reinterpret_cast<__m128i*> (lanes), roots);
    std::memcpy (dst, lanes, 2 * static_cast<std::size_t> (count));
}

template <class Source, class Step>
inline __m128i partialWideStep (const Source* src, int count, Step&& step)
{
    Source lanes[8] = {};
    std::memcpy (lanes, src, sizeof (Source) * static_cast<std::size_t> (count));
    return step (lanes);
}

/** The loop shape of both wide kernels: a head to the destination's 16-byte
    boundary, eight values per step through body (which chooses its loads and
    stores), a tail; head and tail as one step whose missing lanes are zero. */
template <class Source, class Partial, class Body>
inline void walkToInt16 (const Source*& src, std::int16_t*& dst, int& n, Partial&& partial, Body&& body)
{
    if (const auto misalignment = addressBits (dst, 14); misalignment != 0 && n > 0)
    {
        const int head = std::min (n, static_cast<int> (16 - misalignment) / 2);
        storeFirstResults (dst, partial (src, head), head);
        src += head;
        dst += head;
        n -= head;
    }
    body();
    if (n > 0)
        storeFirstResults (dst, partial (src, n), n);
}

template <SourceLoad load, bool alignedStores>
inline void sqrtInt32ToInt16Body (const std::int32_t*& src, std::int16_t*& dst, int& n, SqrtInt32ToInt16Step step,
                                  const SqrtInt32ToInt16Constants& constants, __m128i& record)
{
    for (; n >= 8; n -= 8, src += 8, dst += 8)
    {
        const __m128i x[2] = { loadInts<load> (src), loadInts<load> (src + 4) };
        storeInts<alignedStores> (dst, step (x, constants, record));
    }
}

inline int sqrtInt32ToInt16ScaledKernel (const std::int32_t* src, std::int16_t* dst, int n, int scaleFactor)
{
    SqrtInt32ToInt16Constants constants { _mm_set1_ps (0.5f), _mm_setzero_si128(), _mm_setzero_si128(), _mm_setzero_si128() };
    SqrtInt32ToInt16Step step = &sqrtInt32ToInt16StepZeroScale;
    if (scaleFactor >= 1)
    {
        // 0.5 * 2^-s, built in the exponent field.
        // Scale factors above 16 are outside the kernel's range; they only must not overflow here.
        const int scale = std::min (scaleFactor, 17);
        constants.c = _mm_castsi128_ps (_mm_set1_epi32 ((126 - scale) << 23));
        constants.shift = _mm_cvtsi32_si128 (2 * scale);
        constants.quarterOfScale = _mm_set1_epi32 (scale > 16 ? 0 : static_cast<int> (1u << (2 * scale - 2)));
        step = &sqrtInt32ToInt16StepPositiveScale;
    }
    else if (scaleFactor <= -1)
    {
        const long long shift = -2ll * scaleFactor;
        constants.shift = _mm_cvtsi32_si128 (static_cast<int> (std::min (shift, 63ll)));
        constants.largestUnshifted = _mm_set1_epi32 (shift >= 32 ? 0 : 2147483647 >> shift);
        step = &sqrtInt32ToInt16StepNegativeScale;
    }

    __m128i record = _mm_setzero_si128();
    const auto partial = [&] (const std::int32_t* from, int count) {
        return partialWideStep (from, count, [&] (const std::int32_t* lanes) {
            const __m128i x[2] = { _mm_loadu_si128 (reinterpret_cast<const __m128i*> (lanes)),
                                   _mm_loadu_si128 (reinterpret_cast<const __m128i*> (lanes + 4)) };
            return step (x, constants, record);
        });
    };
    const auto body = [&] {
        if (hasAddressBits (dst, 15))
            sqrtInt32ToInt16Body<SourceLoad::Unaligned, false> (src, dst, n, step, constants, record);
        else if (hasAddressBits (src, 7))
            sqrtInt32ToInt16Body<SourceLoad::CrossingLines, true> (src, dst, n, step, constants, record);
        else if (hasAddressBits (src, 15))
            sqrtInt32ToInt16Body<SourceLoad::Unaligned, true> (src, dst, n, step, constants, record);
        else
            sqrtInt32ToInt16Body<SourceLoad::Aligned, true> (src, dst, n, step, constants, record);
    };
    walkToInt16 (src, dst, n, partial, body);
    return _mm_movemask_ps (_mm_castsi128_ps (record));
}

//------------------------------------------------------------------------------
// 64-bit integers: the integer preparation lane by lane in 64-bit scalars (SSE2
// has no 64-bit comparison), the estimate in vectors.

/** The 31-bit values whose roots the estimate takes, and what the correction
    needs, for one step of eight. */
struct Int64Lanes
{
    alignas (16) std::int32_t v[8];
    std::uint64_t x[8]; ///< the non-negative inputs, for the exact test of positive scale factors
};

inline __m128i sqrtInt64ToInt16Step (const std::int64_t* values, int scaleFactor, bool& negative)
{
    constexpr std::int64_t saturating = 0x3FFF0000; // root 32767.99998
    Int64Lanes lanes;
    // Out-of-range scale factors are the caller's to avoid; they only must not overflow here.
    const int shift = static_cast<int> (std::min (2 * std::abs (static_cast<long long> (scaleFactor)), 66ll));
    for (int k = 0; k < 8; ++k)
    {
        std::int64_t x = values[k];
        negative = negative || x < 0;
        x = x < 0 ? 0 : x;
        lanes.x[k] = static_cast<std::uint64_t> (x);
        std::int64_t v;
        if (scaleFactor > 0)
            v = std::min<std::uint64_t> (shift >= 64 ? 0 : static_cast<std::uint64_t> (x) >> shift, 2147483647);
        else if (scaleFactor >= -8)
            v = std::min (x, saturating >> shift) << shift;
        else
        {
            x = std::min (x, saturating);
            v = shift >= 32 || x > (saturating >> shift) ? (x == 0 ? 0 : saturating) : x << shift;
        }
        lanes.v[k] = static_cast<std::int32_t> (v);
    }

    __m128i y[2], roots[2];
    for (int k = 0; k < 2; ++k)
    {
        const __m128i v = _mm_load_si128 (reinterpret_cast<const __m128i*> (lanes.v + 4 * k));
        __m128 e = newtonRoot (atLeastHalf (v), _mm_rsqrt_ps (atLeastHalf (v)), _mm_set1_ps (0.5f));
        if (scaleFactor > 0)
            e = _mm_min_ps (e, _mm_set1_ps (32767.0f));
        y[k] = _mm_cvttps_epi32 (e);
        roots[k] = correctedRoots (v, y[k]);
    }
    if (scaleFactor > 0)
    {
        // x + (y & 1) > 4^s (y^2 + y) + 4^(s - 1), exact in unsigned 64-bit
        // arithmetic (both sides stay below 2^64).
        alignas (16) std::int32_t truncated[8];
        _mm_store_si128 (reinterpret_cast<__m128i*> (truncated), y[0]);
        _mm_store_si128 (reinterpret_cast<__m128i*> (truncated + 4), y[1]);
        alignas (16) std::int32_t rounded[8];
        for (int k = 0; k < 8; ++k)
        {
            const auto root = static_cast<std::uint64_t> (truncated[k]);
            const std::uint64_t scaled = shift >= 64 ? 0 : (root * root + root) << shift;
            const std::uint64_t quarterOfScale = shift - 2 >= 64 ? 0 : std::uint64_t { 1 } << (shift - 2);
            const bool up = lanes.x[k] + (root & 1) > scaled + quarterOfScale;
            rounded[k] = static_cast<std::int32_t> (root + (up ? 1 : 0));
        }
        roots[0] = _mm_load_si128 (reinterpret_cast<const __m128i*> (rounded));
        roots[1] = _mm_load_si128 (reinterpret_cast<const __m128i*> (rounded + 4));
    }
    return _mm_packs_epi32 (roots[0], roots[1]);
}

inline int sqrtInt64ToInt16ScaledKernel (const std::int64_t* src, std::int16_t* dst, int n, int scaleFactor)
{
    bool negative = false;
    const auto partial = [&] (const std::int64_t* from, int count) {
        return partialWideStep (from, count, [&] (const std::int64_t* lanes) { return sqrtInt64ToInt16Step (lanes, scaleFactor, negative); });
    };
    const auto body = [&] {
        for (; n >= 8; n -= 8, src += 8, dst += 8)
        {
            std::int64_t values[8];
            std::memcpy (values, src, sizeof values);
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (dst), sqrtInt64ToInt16Step (values, scaleFactor, negative));
        }
    };
    walkToInt16 (src, dst, n, partial, body);
    return negative ? 1 : 0;
}
