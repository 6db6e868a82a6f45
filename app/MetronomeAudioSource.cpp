#include "MetronomeAudioSource.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr double pi = 3.141592653589793;
constexpr double clickFrequency = 100.0;

constexpr float downbeatGain = 1.0f;
constexpr float beatGain = 0.3f;

// The transport reads its file a few of the file's samples ahead of what it has played: its
// resampler keeps up to 4 of them in hand, more or fewer from one block to the next (4 ms of a
// file at 1 kHz, the lowest rate read). So while the file plays on, the position at the start
// of a block lies near, not at, the end of the last block's window. A position within this
// many seconds of it is the same play going on; a seek or a cue by less is not heard as a jump.
constexpr double playOnTolerance = 0.01;
} // namespace

MetronomeAudioSource::MetronomeAudioSource() = default;

MetronomeAudioSource::~MetronomeAudioSource() = default;

void MetronomeAudioSource::setBeats (const std::vector<BeatMarker>& newBeats)
{
    beatMarkers = newBeats;
    startAfresh();
}

void MetronomeAudioSource::setPositionSource (juce::AudioTransportSource* transport) noexcept
{
    positionSource = transport;
    startAfresh();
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
    startAfresh();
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

void MetronomeAudioSource::startAfresh() noexcept
{
    pendingClickSamples = 0;
    nextWindowStart = -1.0;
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
        startAfresh();
        return;
    }

    // The metronome is the mixer's first input, so the transport has not read this block yet:
    // its position is the file time of the block's first sample. While the file plays on, the
    // window starts where the last one ended, so that a beat near a block boundary falls into
    // exactly one of them; after a jump it starts at the new position, and nothing of a click
    // from before the jump is carried over.
    const double position = positionSource->getCurrentPosition();
    const double blockDuration = numSamples / currentSampleRate;
    const bool playsOn = nextWindowStart >= 0.0 && std::abs (position - nextWindowStart) <= playOnTolerance;

    if (! playsOn)
        pendingClickSamples = 0;

    const double windowStart = playsOn ? nextWindowStart : position;
    // A position a little behind the last window's end makes a window shorter than the block
    // (or empty): no beat is clicked twice.
    const double windowEnd = std::max (windowStart, position + blockDuration);
    nextWindowStart = windowEnd;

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
        addClick (bufferToFill, clickLength - pendingClickSamples, 0, count, pendingClickGain);
        pendingClickSamples -= count;
    }

    if (beat != nullptr)
    {
        // A beat the last window just missed, between its end and this block's position, is
        // clicked at once.
        const double exactOffset = (static_cast<double> (beat->time) - position) * currentSampleRate;
        const int offset = juce::jlimit (0, numSamples - 1, static_cast<int> (exactOffset));
        const int count = juce::jmin (numSamples - offset, clickLength);

        pendingClickSamples = clickLength - count;
        pendingClickGain = beat->isDownbeat ? downbeatGain : beatGain;
        addClick (bufferToFill, 0, offset, count, pendingClickGain);
    }

    bufferToFill.buffer->applyGain (bufferToFill.startSample, numSamples, volume.load());
}
