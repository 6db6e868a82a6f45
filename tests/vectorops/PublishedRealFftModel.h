#pragma once

#include <cmath>
#include <utility>
#include <vector>

// A scalar model of the generic level's real FFT, written from the published
// radix-4 real DFT (rdft of the fft4g package) in single precision, in the
// published loop form over float indices, with the three changes that give the
// e^(-i) sign: the split pass stores yi minus the value, and a[n/2 + 1] is
// negated after the forward transform. It shares no code with the transform
// under test; the tests compare the two bit for bit. Forward direction only.
namespace testing_fft
{
class PublishedRealFftModel
{
public:
    explicit PublishedRealFftModel (int size) : n (size)
    {
        nw = n / 4;
        w.assign (static_cast<std::size_t> (n / 2), 0.0f);
        makeTwiddles();
        nc = n / 4;
        makeCosTable (w.data() + nw);
    }

    std::vector<float> forward (std::vector<float> a) const
    {
        float* data = a.data();
        if (n > 4)
        {
            bitReverse (n, data);
            complexForward (data);
            realPostPass (data, w.data() + nw);
        }
        else
        {
            complexForward (data);
        }
        const float xi = data[0] - data[1];
        data[0] += data[1];
        data[1] = xi;
        data[n / 2 + 1] = -data[n / 2 + 1];
        return a;
    }

private:
    int n;
    int nw;
    int nc;
    std::vector<float> w;

    /** Swaps the complex pairs of a (numFloats floats) into bit-reversed order
        by plain index reversal. */
    static void bitReverse (int numFloats, float* a)
    {
        const int count = numFloats / 2;
        int bits = 0;
        while ((1 << bits) < count)
            ++bits;
        for (int i = 0; i < count; ++i)
        {
            int r = 0;
            for (int b = 0; b < bits; ++b)
                r |= ((i >> b) & 1) << (bits - 1 - b);
            if (i < r)
            {
                std::swap (a[2 * i], a[2 * r]);
                std::swap (a[2 * i + 1], a[2 * r + 1]);
            }
        }
    }

    void makeTwiddles()
    {
        if (nw <= 2)
            return;
        const int nwh = nw >> 1;
        const float delta = std::atan (1.0f) / static_cast<float> (nwh);
        w[0] = 1;
        w[1] = 0;
        w[static_cast<std::size_t> (nwh)] = std::cos (delta * static_cast<float> (nwh));
        w[static_cast<std::size_t> (nwh + 1)] = w[static_cast<std::size_t> (nwh)];
        if (nwh > 2)
        {
            for (int j = 2; j < nwh; j += 2)
            {
                const float x = std::cos (delta * static_cast<float> (j));
                const float y = std::sin (delta * static_cast<float> (j));
                w[static_cast<std::size_t> (j)] = x;
                w[static_cast<std::size_t> (j + 1)] = y;
                w[static_cast<std::size_t> (nw - j)] = y;
                w[static_cast<std::size_t> (nw - j + 1)] = x;
            }
            bitReverse (nw, w.data());
        }
    }

    void makeCosTable (float* c) const
    {
        if (nc <= 1)
            return;
        const int nch = nc >> 1;
        const float delta = std::atan (1.0f) / static_cast<float> (nch);
        c[0] = std::cos (delta * static_cast<float> (nch));
        c[nch] = 0.5f * c[0];
        for (int j = 1; j < nch; ++j)
        {
            c[j] = 0.5f * std::cos (delta * static_cast<float> (j));
            c[nc - j] = 0.5f * std::sin (delta * static_cast<float> (j));
        }
    }

    void complexForward (float* a) const
    {
        int l = 2;
        if (n > 8)
        {
            firstStage (a);
            l = 8;
            while ((l << 2) < n)
            {
                middleStage (l, a);
                l <<= 2;
            }
        }
        if ((l << 2) == n)
        {
            untwiddledGroup (l, a);
        }
        else
        {
            for (int j = 0; j < l; j += 2)
            {
                const int j1 = j + l;
                const float x0r = a[j] - a[j1], x0i = a[j + 1] - a[j1 + 1];
                a[j] += a[j1];
                a[j + 1] += a[j1 + 1];
                a[j1] = x0r;
                a[j1 + 1] = x0i;
            }
        }
    }

    /** The first half of every radix-4 butterfly: sums and differences of the
        pairs (j, j1) and (j2, j3). */
    struct Sums
    {
        float x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i;
    };

    static Sums sums (const float* a, int j, int j1, int j2, int j3)
    {
        return { a[j] + a[j1],   a[j + 1] + a[j1 + 1], a[j] - a[j1],   a[j + 1] - a[j1 + 1],
                 a[j2] + a[j3], a[j2 + 1] + a[j3 + 1], a[j2] - a[j3], a[j2 + 1] - a[j3 + 1] };
    }

    /** One general radix-4 butterfly at float offsets j, j1, j2, j3 with the
        factors wk1, wk2, wk3 (wk2 given as its real and imaginary part, which the
        second group of a pair passes turned by a quarter). */
    static void generalButterfly (float* a, int j, int j1, int j2, int j3, float wk1r, float wk1i, float wk2r,
                                  float wk2i, float wk3r, float wk3i)
    {
        auto [x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i] = sums (a, j, j1, j2, j3);
        a[j] = x0r + x2r;
        a[j + 1] = x0i + x2i;
        x0r -= x2r;
        x0i -= x2i;
        a[j2] = wk2r * x0r - wk2i * x0i;
        a[j2 + 1] = wk2r * x0i + wk2i * x0r;
        x0r = x1r - x3i;
        x0i = x1i + x3r;
        a[j1] = wk1r * x0r - wk1i * x0i;
        a[j1 + 1] = wk1r * x0i + wk1i * x0r;
        x0r = x1r + x3i;
        x0i = x1i - x3r;
        a[j3] = wk3r * x0r - wk3i * x0i;
        a[j3 + 1] = wk3r * x0i + wk3i * x0r;
    }

    /** The butterfly of group 1: factors e^(i pi/4), i, e^(3i pi/4) in the published form. */
    void eighthTurnButterfly (float* a, int j, int j1, int j2, int j3) const
    {
        const float wk1r = w[2];
        auto [x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i] = sums (a, j, j1, j2, j3);
        a[j] = x0r + x2r;
        a[j + 1] = x0i + x2i;
        a[j2] = x2i - x0i;
        a[j2 + 1] = x0r - x2r;
        x0r = x1r - x3i;
        x0i = x1i + x3r;
        a[j1] = wk1r * (x0r - x0i);
        a[j1 + 1] = wk1r * (x0i + x0r);
        x0r = x3i + x1r;
        x0i = x3r - x1i;
        a[j3] = wk1r * (x0i - x0r);
        a[j3 + 1] = wk1r * (x0i + x0r);
    }

    /** Groups 2 and up of a stage of quarter length l (floats), two groups per pass. */
    void twiddledGroups (int l, float* a) const
    {
        const int m = l << 2;
        const int m2 = 2 * m;
        int k1 = 0;
        for (int k = m2; k < n; k += m2)
        {
            k1 += 2;
            const int k2 = 2 * k1;
            const float wk2r = w[static_cast<std::size_t> (k1)];
            const float wk2i = w[static_cast<std::size_t> (k1 + 1)];
            float wk1r = w[static_cast<std::size_t> (k2)];
            float wk1i = w[static_cast<std::size_t> (k2 + 1)];
            float wk3r = wk1r - 2 * wk2i * wk1i;
            float wk3i = 2 * wk2i * wk1r - wk1i;
            for (int j = k; j < l + k; j += 2)
                generalButterfly (a, j, j + l, j + 2 * l, j + 3 * l, wk1r, wk1i, wk2r, wk2i, wk3r, wk3i);

            wk1r = w[static_cast<std::size_t> (k2 + 2)];
            wk1i = w[static_cast<std::size_t> (k2 + 3)];
            wk3r = wk1r - 2 * wk2r * wk1i;
            wk3i = 2 * wk2r * wk1r - wk1i;
            for (int j = k + m; j < l + (k + m); j += 2)
                generalButterfly (a, j, j + l, j + 2 * l, j + 3 * l, wk1r, wk1i, -wk2i, wk2r, wk3r, wk3i);
        }
    }

    void untwiddledGroup (int l, float* a) const
    {
        for (int j = 0; j < l; j += 2)
        {
            const int j1 = j + l, j2 = j1 + l, j3 = j2 + l;
            const auto [x0r, x0i, x1r, x1i, x2r, x2i, x3r, x3i] = sums (a, j, j1, j2, j3);
            a[j] = x0r + x2r;
            a[j + 1] = x0i + x2i;
            a[j2] = x0r - x2r;
            a[j2 + 1] = x0i - x2i;
            a[j1] = x1r - x3i;
            a[j1 + 1] = x1i + x3r;
            a[j3] = x1r + x3i;
            a[j3 + 1] = x1i - x3r;
        }
    }

    void firstStage (float* a) const { stage (2, a); }
    void middleStage (int l, float* a) const { stage (l, a); }

    void stage (int l, float* a) const
    {
        untwiddledGroup (l, a);
        const int m = l << 2;
        for (int j = m; j < l + m; j += 2)
            eighthTurnButterfly (a, j, j + l, j + 2 * l, j + 3 * l);
        twiddledGroups (l, a);
    }

    void realPostPass (float* a, const float* c) const
    {
        const int m = n >> 1;
        const int ks = 2 * nc / m;
        int kk = 0;
        for (int j = 2; j < m; j += 2)
        {
            const int k = n - j;
            kk += ks;
            const float wkr = 0.5f - c[nc - kk];
            const float wki = c[kk];
            const float xr = a[j] - a[k];
            const float xi = a[j + 1] + a[k + 1];
            const float yr = wkr * xr - wki * xi;
            const float yi = wkr * xi + wki * xr;
            a[j] -= yr;
            a[j + 1] = yi - a[j + 1];
            a[k] += yr;
            a[k + 1] = yi - a[k + 1];
        }
    }
};
} // namespace testing_fft
