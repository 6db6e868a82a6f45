#pragma once

#include "vectorops/CtrvfFFT_If.h"

/**
    The FFT object of the generic level: the portable real FFT (genRealFft),
    which runs on any processor. Its tables are built by the first transform.

    Made and destroyed through trvfCreateFftGeneric and trvfDestroyFftGeneric,
    the generic bindings of the table's FFT slots.
*/
class CtrvfFFTGen final : public CtrvfFFT_If
{
public:
    CtrvfFFTGen (int frameSizeToUse, int factor, FftWindowType windowTypeToUse);
    ~CtrvfFFTGen() override;

    /** dst may be src; the transform runs in dst, which must hold N floats. */
    void forward (float* dst, const float* src) override;
    void inverse (float* dst, const float* src) override;

    /** Nothing to set up ahead: returns 0. */
    int setup() override;
    void release() override;
    void prepare() override;

    /** Work area of genRealFft: (int) sqrt (N/2) + 2 ints; ip[0] = 0 until the tables exist. */
    int* ip = nullptr;
    /** Twiddle and cosine tables of genRealFft. */
    float* w = nullptr;
    /** N floats for the inverse transform. */
    float* work = nullptr;
    /** The type the window was generated with; 0 skips the multiplication. */
    FftWindowType windowType;
};

/** Generic binding of trvfCreateFft: a new CtrvfFFTGen in *out, or
    trvfFftInvalidArgument with *out null (see trvfCreateFftOfClass). */
int trvfCreateFftGeneric (CtrvfFFT_If** out, int frameSize, int factor, int windowType);

/** Generic binding of trvfDestroyFft: deletes a CtrvfFFTGen, refuses any other object. */
int trvfDestroyFftGeneric (CtrvfFFT_If** fft);
