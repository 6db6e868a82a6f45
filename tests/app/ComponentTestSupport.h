#pragma once

#include "TestAudio.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace componenttest
{
/** Runs the message loop for the given time: timers fire and posted messages arrive. */
inline void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

/** Runs the message loop until the condition holds or the time is up; returns the condition. */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMilliseconds = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMilliseconds;

    while (! condition() && juce::Time::getMillisecondCounter() < end)
        pumpMessages (10);

    return condition();
}

/** Runs the message loop until every message posted so far has been delivered: a message
    posted now arrives after them. */
inline bool deliverPostedMessages (int timeoutMilliseconds = 10000)
{
    auto delivered = std::make_shared<bool> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return pumpUntil ([delivered] { return *delivered; }, timeoutMilliseconds);
}

/** A mouse event at a position in the component's own coordinates, pressed there. */
inline juce::MouseEvent makeMouseEvent (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, {},
             juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY, &component, &component, now, position, now, 1, false };
}

/** Wheel movement by the given amounts. */
inline juce::MouseWheelDetails makeWheel (float deltaX, float deltaY)
{
    juce::MouseWheelDetails wheel {};
    wheel.deltaX = deltaX;
    wheel.deltaY = deltaY;
    return wheel;
}

/** Writes seconds of a mono 110 Hz sine of the given amplitude at 44100 Hz as a 16-bit WAV file;
    true on success.
*/
inline bool writeToneFile (const juce::File& file, double seconds, float amplitude)
{
    const auto samples = testsupport::sine ((std::size_t) (seconds * 44100.0), 110.0 / 44100.0, amplitude);
    juce::AudioBuffer<float> tone (1, (int) samples.size());
    tone.copyFrom (0, 0, samples.data(), (int) samples.size());
    const auto bytes = testaudio::makeWavBytes (tone, 44100.0);
    return bytes.getSize() > 0 && file.replaceWithData (bytes.getData(), bytes.getSize());
}

/** Presses the cancel button of the "Analyse" window once it is shown and its progress bar
    has reached pressAtProgress (1: the whole file is read, and the job is finishing). */
class CancelPresser : private juce::Timer
{
public:
    explicit CancelPresser (double pressAtProgress = 0.0) : threshold (pressAtProgress) { startTimer (5); }

    bool pressed = false;

private:
    void timerCallback() override
    {
        auto* window = dynamic_cast<juce::AlertWindow*> (juce::ModalComponentManager::getInstance()->getModalComponent (0));

        if (window == nullptr || progressShownBy (*window) < threshold)
            return;

        for (auto* child : window->getChildren())
            if (auto* button = dynamic_cast<juce::TextButton*> (child))
            {
                button->triggerClick();
                pressed = true;
                stopTimer();
            }
    }

    static double progressShownBy (juce::AlertWindow& window)
    {
        for (auto* child : window.getChildren())
            if (auto* bar = dynamic_cast<juce::ProgressBar*> (child))
                if (auto* handler = bar->getAccessibilityHandler())
                    if (auto* value = handler->getValueInterface())
                        return value->getCurrentValue();

        return 0.0;
    }

    const double threshold;
};

/** The first direct child of the parent of type T for which the test holds, or nullptr. */
template <typename T>
T* findChild (juce::Component& parent, const std::function<bool (T&)>& test = [] (T&) { return true; })
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<T*> (child); typed != nullptr && test (*typed))
            return typed;

    return nullptr;
}
} // namespace componenttest
