// The accuracy of the exponential and the natural logarithm over every float
// they compute: errors in units in the last place against the double-precision
// functions, their maxima and where they occur. A by-hand run (a few minutes);
// the tests check a dense sample.
//
//     ulp_sweep [exp|ln|all]
//
// The exponential over all 2^32 inputs with a finite, non-flushed result; the
// logarithm over every positive normal float four-wide (runs of 31), eight-wide
// with neighbouring partners (aligned runs of 256 consecutive floats) and
// eight-wide with scattered partners, and over every positive subnormal.

#include "primitives/CpuFeatures.h"
#include "primitives/ExpLog.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using Entry = PrimStatus (*) (float*, int);

float fromBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof bits);
    return bits;
}

double ulpError (float value, double exact)
{
    const double magnitude = std::fabs (exact);
    const double ulp = magnitude < FLT_MIN ? std::ldexp (1.0, -149) : std::ldexp (1.0, std::ilogb (magnitude) - 23);
    return std::fabs (static_cast<double> (value) - exact) / ulp;
}

struct Worst
{
    double error = 0.0;
    float input = 0.0f;
    float output = 0.0f;
    std::uint64_t count = 0;
    std::uint64_t aboveOne = 0;

    void add (float x, float y, double exact)
    {
        const double e = ulpError (y, exact);
        ++count;
        aboveOne += e > 1.0 ? 1 : 0;
        if (e > error)
        {
            error = e;
            input = x;
            output = y;
        }
    }

    void print (const char* what) const
    {
        std::printf ("%-34s %12llu values, max %.3f ulp at %.9g (0x%08X) -> %.9g, %llu above 1 ulp\n", what,
                     static_cast<unsigned long long> (count), error, static_cast<double> (input), bitsOf (input),
                     static_cast<double> (output), static_cast<unsigned long long> (aboveOne));
    }
};

/** Runs entry over the inputs lo .. hi (bit patterns, inclusive) in blocks of `run`
    consecutive patterns at a 64-byte-aligned address. */
template <class Exact>
Worst sweep (Entry entry, std::uint64_t lo, std::uint64_t hi, int run, Exact exact, bool scatterPartners = false)
{
    Worst worst;
    alignas (64) float in[256], out[256];
    for (std::uint64_t start = lo; start <= hi; start += static_cast<std::uint64_t> (run))
    {
        const int count = static_cast<int> (std::min<std::uint64_t> (static_cast<std::uint64_t> (run), hi - start + 1));
        for (int k = 0; k < count; ++k)
        {
            std::uint64_t b = start + static_cast<std::uint64_t> (k);
            if (scatterPartners && (k & 4) != 0)
                b = lo + (b - lo) * 2654435761u % (hi - lo + 1); // a partner from elsewhere in the range
            in[k] = fromBits (static_cast<std::uint32_t> (b));
        }
        std::memcpy (out, in, sizeof (float) * static_cast<std::size_t> (count));
        entry (out, count);
        for (int k = 0; k < count; ++k)
            worst.add (in[k], out[k], exact (static_cast<double> (in[k])));
    }
    return worst;
}

bool hasAvx()
{
    PrimCpuFeature mask = 0;
    primGetCpuFeatures (&mask, nullptr);
    return (mask & primCpuAvxEnabled) != 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string what = argc > 1 ? argv[1] : "all";
    // The three variants give the same bits (the tests check it); the best one runs.
    const Entry exponential = hasAvx() ? &primExpAvx : &primExpSse42;
    const Entry logarithm = hasAvx() ? &primLnAvx : &primLnSse42;
    const auto exactExp = [] (double x) { return std::exp (x); };
    const auto exactLn = [] (double x) { return std::log (x); };

    if (what == "exp" || what == "all")
    {
        // Above the underflow bound -87.336502 up to 88.7228317: negative inputs, then positive.
        sweep (exponential, 0x80000000u, 0xC2AEAC49u, 256, exactExp).print ("exp, x < 0");
        sweep (exponential, 0x00000000u, 0x42B17217u, 256, exactExp).print ("exp, x >= 0");
        sweep (exponential, 0x42AE3334u, 0x42B17217u, 256, exactExp).print ("exp, 87.1 < x (scaled in two steps)");
    }
    if (what == "ln" || what == "all")
    {
        sweep (logarithm, 0x00800000u, 0x7F7FFFFFu, 31, exactLn).print ("ln four-wide");
        sweep (logarithm, 0x00800000u, 0x7F7FFFFFu, 256, exactLn).print ("ln eight-wide, neighbouring partners");
        sweep (logarithm, 0x00800000u, 0x7F7FFFFFu, 256, exactLn, true).print ("ln eight-wide, scattered partners");
        sweep (logarithm, 0x00000001u, 0x007FFFFFu, 256, exactLn).print ("ln subnormal");
    }
    return 0;
}
