#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <vector>

// Generated test audio, the same in every test that needs it: deterministic
// noise of three colours, sines, gliding tones, a click track and a drum pattern.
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

/** A sine of the given peak whose frequency glides, frequencyAt (t) hertz at second t: a
    siren, or a sweep. The phase is the running sum of the frequency, so it never jumps. */
inline std::vector<float> glide (double sampleRate, double seconds, const std::function<double (double)>& frequencyAt, double amplitude)
{
    const double twoPi = 2.0 * std::acos (-1.0);
    std::vector<float> x (static_cast<std::size_t> (seconds * sampleRate));
    double phase = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        phase += twoPi * frequencyAt (static_cast<double> (i) / sampleRate) / sampleRate;
        x[i] = static_cast<float> (amplitude * std::sin (phase));
    }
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

/** A drum pattern in 4/4: a kick on beats 1 and 3, a snare on 2 and 4 and a closed hi-hat on
    every eighth note, each a decaying burst, at peak level about 0.5. */
inline std::vector<float> drumPattern (double sampleRate, double seconds, double bpm)
{
    const double twoPi = 2.0 * std::acos (-1.0);
    const double eighth = 30.0 / bpm;
    const auto hiss = noise (static_cast<std::size_t> (seconds * sampleRate) + 1, 11u);
    std::vector<float> x (static_cast<std::size_t> (seconds * sampleRate));
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        const double t = static_cast<double> (i) / sampleRate;
        const auto step = static_cast<long> (t / eighth);
        const double since = t - static_cast<double> (step) * eighth;
        // The hi-hat is the difference of neighbouring noise samples: noise without its lows.
        double value = 0.12 * std::exp (-since * 80.0) * (hiss[i + 1] - hiss[i]);
        if (step % 4 == 0) // kick: a falling pitch from 110 to 50 Hz
            value += 0.5 * std::exp (-since * 12.0) * std::sin (twoPi * (50.0 * since + 60.0 * (1.0 - std::exp (-since * 30.0)) / 30.0));
        else if (step % 4 == 2) // snare: noise and a 190 Hz body
            value += std::exp (-since * 25.0) * (0.3 * hiss[i] + 0.15 * std::sin (twoPi * 190.0 * since));
        x[i] = static_cast<float> (value);
    }
    return x;
}

enum class NoiseColour
{
    white,
    pink,
    brown
};

/** Deterministic noise of a colour at a peak level, n samples: white is uniform noise; pink is
    white noise through a filter that falls by 3 dB per octave; brown is a random walk of uniform
    steps of at most 1/16 reflected into [-1, 1], like sox's brown noise, whose turns at the bounds
    click. */
inline std::vector<float> colouredNoise (std::size_t n, unsigned seed, NoiseColour colour, float peak)
{
    auto x = noise (n, seed);
    if (colour == NoiseColour::pink)
    {
        // Three one-pole sections spread over the audio band (after Paul Kellet).
        double b0 = 0.0, b1 = 0.0, b2 = 0.0;
        for (auto& value : x)
        {
            const double w = value;
            b0 = 0.99765 * b0 + w * 0.0990460;
            b1 = 0.96300 * b1 + w * 0.2965164;
            b2 = 0.57000 * b2 + w * 1.0526913;
            value = static_cast<float> (b0 + b1 + b2 + w * 0.1848);
        }
    }
    else if (colour == NoiseColour::brown)
    {
        double walk = 0.0;
        for (auto& value : x)
        {
            walk += value / 16.0;
            walk = walk > 1.0 ? 2.0 - walk : (walk < -1.0 ? -2.0 - walk : walk);
            value = static_cast<float> (walk);
        }
    }
    float largest = 0.0f;
    for (const float value : x)
        largest = std::max (largest, std::abs (value));
    for (auto& value : x)
        value *= peak / largest;
    return x;
}
} // namespace testsupport
