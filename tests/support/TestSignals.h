#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

// Generated test audio, the same in every test that needs it: deterministic
// noise, sines and a click track.
namespace testsupport
{
/** Deterministic uniform noise in [-amplitude, amplitude), one sequence per seed. */
inline std::vector<float> noise (std::size_t n, unsigned seed, float amplitude = 1.0f)
{
    std::vector<float> x (n);
    unsigned state = seed * 2654435761u + 1u;
    for (auto& value : x)
    {
        state = state * 1664525u + 1013904223u;
        value = amplitude * (static_cast<float> (state >> 8) / static_cast<float> (1u << 23) - 1.0f);
    }
    return x;
}

/** amplitude sin (2 pi cyclesPerSample (firstSample + i)) for i < n, computed in double precision. */
inline std::vector<float> sine (std::size_t n, double cyclesPerSample, double amplitude = 1.0, std::size_t firstSample = 0)
{
    const double twoPi = 2.0 * std::acos (-1.0);
    std::vector<float> x (n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = static_cast<float> (amplitude * std::sin (twoPi * cyclesPerSample * static_cast<double> (firstSample + i)));
    return x;
}

/** A click track: a short decaying 1 kHz burst on every beat, the first of every four beats
    louder, over a quiet low hum so that no stretch is pure silence. */
inline std::vector<float> clickTrack (double sampleRate, double seconds, double bpm)
{
    const double twoPi = 2.0 * std::acos (-1.0);
    const double beatPeriod = 60.0 / bpm;
    std::vector<float> x (static_cast<std::size_t> (seconds * sampleRate));
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double> (i) / sampleRate;
        const auto beat = static_cast<long> (t / beatPeriod);
        const double sinceBeat = t - static_cast<double> (beat) * beatPeriod;
        const double level = beat % 4 == 0 ? 0.8 : 0.4;
        const double burst = level * std::exp (-sinceBeat * 60.0) * std::sin (twoPi * 1000.0 * sinceBeat);
        x[i] = static_cast<float> (burst + 0.02 * std::sin (twoPi * 55.0 * t));
    }
    return x;
}
} // namespace testsupport
