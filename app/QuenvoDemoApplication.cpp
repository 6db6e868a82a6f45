#include "QuenvoDemoApplication.h"

#include "ApplicationInfo.h"

QuenvoDemoApplication::QuenvoDemoApplication() = default;

QuenvoDemoApplication::~QuenvoDemoApplication()
{
    mainWindow.reset();
}

const juce::String QuenvoDemoApplication::getApplicationName()
{
    return applicationinfo::name;
}

const juce::String QuenvoDemoApplication::getApplicationVersion()
{
    return applicationinfo::version;
}

bool QuenvoDemoApplication::moreThanOneInstanceAllowed()
{
    return true;
}

void QuenvoDemoApplication::initialise (const juce::String&)
{
    mainWindow.reset();
    mainWindow = std::make_unique<MainAppWindow>();
}

void QuenvoDemoApplication::shutdown()
{
}

void QuenvoDemoApplication::anotherInstanceStarted (const juce::String&)
{
}

void QuenvoDemoApplication::systemRequestedQuit()
{
    // A quit while a modal loop runs would stop that loop from ever seeing its window close:
    // the progress window waits for a timer that no longer fires, and the program hangs.
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0)
        return;

    quit();
}
