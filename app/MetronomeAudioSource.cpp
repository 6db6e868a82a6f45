#include "MetronomeAudioSource.h"

#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double clickFrequency = 100.0;

constexpr float downbeatGain = 1.0f;
constexpr float beatGain = 0.3f;
// The tail of a click that was cut at a block end plays at this level, whatever the level of
// its first part was.
constexpr float clickRemainderGain = 0.1f;
} // namespace

MetronomeAudioSource::MetronomeAudioSource() = default;

MetronomeAudioSource::~MetronomeAudioSource() = default;

void MetronomeAudioSource::setBeats (const std::vector<BeatMarker>& newBeats)
{
    beatMarkers = newBeats;
}

void MetronomeAudioSource::setPositionSource (juce::AudioTransportSource* transport) noexcept
{
    positionSource = transport;
}

void MetronomeAudioSource::setVolume (float newVolume) noexcept
{
    volume.store (newVolume);
}

float MetronomeAudioSource::getVolume() const noexcept
{
    return volume.load();
}

void MetronomeAudioSource::prepareToPlay (int, double sampleRate)
{
    currentSampleRate = sampleRate;
    pendingClickSamples = 0;
    buildClick();
}

void MetronomeAudioSource::releaseResources()
{
}

void MetronomeAudioSource::buildClick()
{
    click.setSize (1, clickLength, false, false, true);

    if (currentSampleRate <= 0.0)
    {
        click.clear();
        return;
    }

    // The first 40 samples of a 100 Hz sine starting at phase pi/3, bent by the cube root.
    // The arithmetic is done in double, in this order, so that the click is the same on
    // every machine.
    auto* samples = click.getWritePointer (0);
    const double samplePeriod = clickFrequency / currentSampleRate;

    for (int i = 0; i < clickLength; ++i)
    {
        const double x = i * samplePeriod * 2.0 * pi + pi / 3.0;
        samples[i] = static_cast<float> (std::cbrt (std::sin (x)));
    }

    // Fade in over samples 0 to 18 and out over samples 22 to 29; samples 30 to 39 keep their
    // full value.
    click.applyGainRamp (0, 0, 19, 0.0f, 1.0f);
    click.applyGainRamp (0, 22, 8, 1.0f, 0.0f);
}

void MetronomeAudioSource::addClick (const juce::AudioSourceChannelInfo& bufferToFill, int firstClickSample,
                                     int destinationOffset, int numSamples, float gain) const
{
    auto& buffer = *bufferToFill.buffer;

    for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
        buffer.addFrom (channel, bufferToFill.startSample + destinationOffset, click, 0, firstClickSample, numSamples, gain);
}

void MetronomeAudioSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& bufferToFill)
{
    bufferToFill.clearActiveBufferRegion();

    const int numSamples = bufferToFill.numSamples;

    // A stopped transport does not move, so a beat just before its position would be found in
    // every block: the metronome only sounds while the file plays.
    if (positionSource == nullptr || currentSampleRate <= 0.0 || numSamples <= 0 || ! positionSource->isPlaying())
    {
        pendingClickSamples = 0;
        return;
    }

    // The metronome is the mixer's first input, so the transport has not read this block yet:
    // its position is the time of the block's first sample, and the block covers
    // [position, position + blockDuration). A beat in there is clicked at its own sample.
    const double windowStart = positionSource->getCurrentPosition();
    const double blockDuration = numSamples / currentSampleRate;
    const double windowEnd = windowStart + blockDuration;

    const BeatMarker* beat = nullptr;

    for (const auto& marker : beatMarkers)
    {
        const double time = marker.time;

        if (windowStart <= time && time < windowEnd)
        {
            beat = &marker;
            break;
        }
    }

    if (pendingClickSamples > 0)
    {
        // A block shorter than the rest of the click takes what fits; the remainder carries on
        // into the next block.
        const int count = juce::jmin (pendingClickSamples, numSamples);
        addClick (bufferToFill, clickLength - pendingClickSamples, 0, count, clickRemainderGain);
        pendingClickSamples -= count;
    }

    if (beat != nullptr)
    {
        const double exactOffset = (static_cast<double> (beat->time) - windowStart) * numSamples / blockDuration;
        // Rounding can carry a beat just before the window's end onto the block's end.
        const int offset = juce::jlimit (0, numSamples - 1, static_cast<int> (exactOffset));
        const int count = juce::jmin (numSamples - offset, clickLength);

        pendingClickSamples = clickLength - count;
        addClick (bufferToFill, 0, offset, count, beat->isDownbeat ? downbeatGain : beatGain);
    }

    bufferToFill.buffer->applyGain (bufferToFill.startSample, numSamples, volume.load());
}
