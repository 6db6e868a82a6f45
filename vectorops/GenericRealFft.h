#pragma once

/** The portable single-precision real FFT of the generic level.

    Transforms the n floats of a in place, n a power of two and at least 4.
    Forward (direction +1) turns n real samples x into the packed spectrum
        a[0] = X[0], a[1] = X[n/2], a[2k] = Re X[k], a[2k + 1] = Im X[k] (0 < k < n/2),
    with X[k] = sum of x[j] e^(-2 pi i j k / n), unscaled. Inverse (direction -1)
    takes such a spectrum and returns n/2 times the signal.

    ip is an int work area of at least 2 + sqrt (n/2) entries and w a float table
    of at least n/2 entries. ip[0] and ip[1] record the sizes of the twiddle and
    cosine tables held in w; with ip[0] = 0 the first call builds them, and tables
    built for a size serve every smaller size too. No allocation, no status: the
    caller guarantees n and the buffer sizes.
*/
void genRealFft (int n, int direction, float* a, int* ip, float* w);
