// The recombination pass between the half-size complex FFT and the packed real
// spectrum, and the inverse pre-pass. Bin k (1 <= k <= d/2) is processed with
// its mirror j = d - k, both read before either is written; the middle bin d/2
// is its own mirror, and its mirrored result, stored last, is the one that
// stays. Per bin, with D = Z[k] - conj (Z[j]):
//   forward, direct form:   W = (B - iA) D, X[k] = conj (Z[j]) + W, X[j] = conj (Z[k]) - conj (W);
//   forward, two-level:     t = coarse fine, E = (Z[k] + conj Z[j]) 0.5, H = D 0.5,
//                           W = (Im t - i Re t) H, X[k] = E + W, X[j] = conj (E) - conj (W);
//   inverse, direct form:   S = X[k] + conj X[j], V = (B + iA) D, Y[k] = S + V, Y[j] = conj (S) - conj (V);
//   inverse, two-level:     V = (Im t + i Re t) D.
// (conj (a) - conj (b) has the bits of (Re a - Re b, Im b - Im a).) Every
// variant computes these expressions, so all give the same bits; they differ
// in how they group the bins: pairs of complex values with the two bins of
// each pair swapped (Avx, Sse42), or four real and four imaginary parts (Sse3).
//
// A target header (see simd/Sse2Ops.h); needs kernels/RealFftOps.h.

namespace recombine
{
enum class Form
{
    direct,
    twoLevel
};

/** The factors of one step in the complex-pair arrangement: a and b duplicated
    across the two parts of each bin. */
template <class CV>
struct PairFactors
{
    typename CV::Vec a, b;
};

template <class CV, bool forward, Form form>
struct InterleavedPass
{
    using Vec = typename CV::Vec;
    static constexpr int lanes = CV::complexLanes;

    static Vec conjugate (Vec v) { return CV::bitXor (v, conjugateMask()); }

    static Vec conjugateMask()
    {
        if constexpr (lanes == 2)
            return CV::set (0.0f, -0.0f, 0.0f, -0.0f);
        else
            return CV::set (0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f);
    }

    /** (p, q) pairs of `lanes` consecutive table entries -> p and q in both parts. */
    static PairFactors<CV> factorsAt (const float* entries)
    {
        const Vec pairs = CV::loadu (entries);
        return { CV::duplicateEven (pairs), CV::duplicateOdd (pairs) };
    }

    /** The two-level factor of each lane: t = coarse fine, then (Im t, Re t)
        duplicated, in place of the direct (B, A). */
    static PairFactors<CV> composedFactors (const float* fine, Vec coarseRe, Vec coarseIm)
    {
        const PairFactors<CV> f = factorsAt (fine);
        const Vec re = CV::sub (CV::mul (coarseRe, f.a), CV::mul (coarseIm, f.b));
        const Vec im = CV::add (CV::mul (coarseRe, f.b), CV::mul (coarseIm, f.a));
        return { re, im };
    }

    /** (q re + p im, q im - p re) (forward) or (q re - p im, q im + p re) (inverse). */
    static Vec rotate (Vec v, Vec p, Vec q)
    {
        const Vec direct = CV::mul (q, v);
        const Vec crossed = CV::bitXor (CV::mul (p, CV::swapParts (v)), forward ? conjugateMask() : realSignMask());
        return CV::add (direct, crossed);
    }

    static Vec realSignMask()
    {
        if constexpr (lanes == 2)
            return CV::set (-0.0f, 0.0f, -0.0f, 0.0f);
        else
            return CV::set (-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f);
    }

    /** One step: the low bins k .. k + lanes - 1 (lanes swapped in pairs) and their mirrors. */
    static void step (const float* src, float* dst, std::int64_t d, std::int64_t k, PairFactors<CV> f)
    {
        const Vec low = CV::swapPairs (CV::loadu (src + 2 * k));
        const Vec mirror = CV::loadMirror (src + 2 * (d - k - 1));
        const Vec conjMirror = conjugate (mirror);
        const Vec difference = CV::sub (low, conjMirror);

        Vec lowOut, mirrorOut;
        if constexpr (forward && form == Form::direct)
        {
            // (a, b) = (A, B): W = (B - iA) D.
            const Vec w = rotate (difference, f.a, f.b);
            lowOut = CV::add (conjMirror, w);
            mirrorOut = CV::sub (conjugate (low), conjugate (w));
        }
        else if constexpr (forward)
        {
            // (a, b) = (Re t, Im t): W = (Im t - i Re t) H.
            const Vec half = CV::set1 (0.5f);
            const Vec e = CV::mul (CV::add (low, conjMirror), half);
            const Vec w = rotate (CV::mul (difference, half), f.a, f.b);
            lowOut = CV::add (e, w);
            mirrorOut = CV::sub (conjugate (e), conjugate (w));
        }
        else
        {
            // (a, b) = (A, B) or (Re t, Im t): V = (B + iA) D.
            const Vec s = CV::add (low, conjMirror);
            const Vec v = rotate (difference, f.a, f.b);
            lowOut = CV::add (s, v);
            mirrorOut = CV::sub (conjugate (s), conjugate (v));
        }

        // The low results first: for the middle bin the mirrored one stays.
        CV::storeu (dst + 2 * k, CV::swapPairs (lowOut));
        CV::storeMirror (dst + 2 * (d - k - 1), mirrorOut);
    }

    /** Bins 1 .. d/2 and their mirrors, from src into dst (the same array in the
        forward direction). */
    static void run (const float* src, float* dst, std::int64_t d, const float* table)
    {
        if constexpr (form == Form::direct)
        {
            for (std::int64_t k = 1; k <= d / 2; k += lanes)
                step (src, dst, d, k, factorsAt (table + 2 * (k - 1)));
        }
        else
        {
            const float* coarse = table + 2 * primRealFftFineBins;
            for (std::int64_t block = 0; block < d / (2 * primRealFftFineBins); ++block)
            {
                const Vec coarseRe = CV::set1 (coarse[2 * block]);
                const Vec coarseIm = CV::set1 (coarse[2 * block + 1]);
                const std::int64_t first = block * primRealFftFineBins;
                for (std::int64_t r = 1; r <= primRealFftFineBins; r += lanes)
                    step (src, dst, d, first + r, composedFactors (table + 2 * (r - 1), coarseRe, coarseIm));
            }
        }
    }
};

//==============================================================================
/** The Sse3 arrangement: four low bins and their mirrors as four real and four
    imaginary parts, in the bin order k + 1, k, k + 3, k + 2; the table holds,
    per four entries, the four first values, then the four second ones. */
template <class Ops, bool forward, Form form>
struct SplitPass
{
    using Vec = typename Ops::Vec;

    /** (re, im) of the parts: v re + i v im. */
    struct Split
    {
        Vec re, im;
    };

    static Split add (Split a, Split b) { return { Ops::add (a.re, b.re), Ops::add (a.im, b.im) }; }
    static Split sub (Split a, Split b) { return { Ops::sub (a.re, b.re), Ops::sub (a.im, b.im) }; }
    static Split conjugate (Split a) { return { a.re, Ops::bitXor (a.im, Ops::set1 (-0.0f)) }; }

    /** (q re + p im, q im - p re) (forward) or (q re - p im, q im + p re) (inverse). */
    static Split rotate (Split v, Vec p, Vec q)
    {
        const Vec minusZero = Ops::set1 (-0.0f);
        if constexpr (forward)
            return { Ops::add (Ops::mul (q, v.re), Ops::mul (p, v.im)),
                     Ops::add (Ops::mul (q, v.im), Ops::bitXor (Ops::mul (p, v.re), minusZero)) };
        else
            return { Ops::add (Ops::mul (q, v.re), Ops::bitXor (Ops::mul (p, v.im), minusZero)),
                     Ops::add (Ops::mul (q, v.im), Ops::mul (p, v.re)) };
    }

    /** Slots k .. k + 3 as the parts of the bins k + 1, k, k + 3, k + 2. */
    static Split loadLow (const float* slots)
    {
        const Vec a = Ops::loadu (slots);
        const Vec b = Ops::loadu (slots + 4);
        return { _mm_shuffle_ps (a, b, _MM_SHUFFLE (0, 2, 0, 2)), _mm_shuffle_ps (a, b, _MM_SHUFFLE (1, 3, 1, 3)) };
    }

    static void storeLow (float* slots, Split v)
    {
        const Vec re = _mm_shuffle_ps (v.re, v.re, _MM_SHUFFLE (2, 3, 0, 1)); // k, k + 1, k + 2, k + 3
        const Vec im = _mm_shuffle_ps (v.im, v.im, _MM_SHUFFLE (2, 3, 0, 1));
        Ops::storeu (slots, Ops::interleaveLow (re, im));
        Ops::storeu (slots + 4, Ops::interleaveHigh (re, im));
    }

    /** Slots j - 1, j (at slotBeforeMirror) and j - 3, j - 2 as the parts of the
        mirrors of k + 1, k, k + 3, k + 2. */
    static Split loadMirror (const float* slotBeforeMirror)
    {
        const Vec a = Ops::loadu (slotBeforeMirror);
        const Vec b = Ops::loadu (slotBeforeMirror - 4);
        return { Ops::evenLanes (a, b), Ops::oddLanes (a, b) };
    }

    static void storeMirror (float* slotBeforeMirror, Split v)
    {
        Ops::storeu (slotBeforeMirror, Ops::interleaveLow (v.re, v.im));
        Ops::storeu (slotBeforeMirror - 4, Ops::interleaveHigh (v.re, v.im));
    }

    static void step (const float* src, float* dst, std::int64_t d, std::int64_t k, Vec p, Vec q)
    {
        const Split low = loadLow (src + 2 * k);
        const Split conjMirror = conjugate (loadMirror (src + 2 * (d - k - 1)));
        const Split difference = sub (low, conjMirror);

        Split lowOut, mirrorOut;
        if constexpr (forward && form == Form::direct)
        {
            const Split w = rotate (difference, p, q);
            lowOut = add (conjMirror, w);
            mirrorOut = sub (conjugate (low), conjugate (w));
        }
        else if constexpr (forward)
        {
            const Vec half = Ops::set1 (0.5f);
            const Split sum = add (low, conjMirror);
            const Split e { Ops::mul (sum.re, half), Ops::mul (sum.im, half) };
            const Split w = rotate ({ Ops::mul (difference.re, half), Ops::mul (difference.im, half) }, p, q);
            lowOut = add (e, w);
            mirrorOut = sub (conjugate (e), conjugate (w));
        }
        else
        {
            const Split s = add (low, conjMirror);
            const Split v = rotate (difference, p, q);
            lowOut = add (s, v);
            mirrorOut = sub (conjugate (s), conjugate (v));
        }

        storeLow (dst + 2 * k, lowOut);
        storeMirror (dst + 2 * (d - k - 1), mirrorOut);
    }

    static void run (const float* src, float* dst, std::int64_t d, const float* table)
    {
        if constexpr (form == Form::direct)
        {
            for (std::int64_t k = 1; k <= d / 2; k += 4)
            {
                const float* group = table + 2 * (k - 1);
                step (src, dst, d, k, Ops::loadu (group), Ops::loadu (group + 4));
            }
        }
        else
        {
            const float* coarse = table + 2 * primRealFftFineBins;
            for (std::int64_t block = 0; block < d / (2 * primRealFftFineBins); ++block)
            {
                const Vec coarseRe = Ops::set1 (coarse[2 * block]);
                const Vec coarseIm = Ops::set1 (coarse[2 * block + 1]);
                const std::int64_t first = block * primRealFftFineBins;
                for (std::int64_t r = 1; r <= primRealFftFineBins; r += 4)
                {
                    const float* group = table + 2 * (r - 1);
                    const Vec fineRe = Ops::loadu (group);
                    const Vec fineIm = Ops::loadu (group + 4);
                    const Vec re = Ops::sub (Ops::mul (coarseRe, fineRe), Ops::mul (coarseIm, fineIm));
                    const Vec im = Ops::add (Ops::mul (coarseRe, fineIm), Ops::mul (coarseIm, fineRe));
                    step (src, dst, d, first + r, re, im);
                }
            }
        }
    }
};
} // namespace recombine
