#include "QuenvoDemoApplication.h"

#include "ApplicationInfo.h"

namespace
{
bool isAnyWindowLoadingAFile()
{
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* window = dynamic_cast<MainAppWindow*> (desktop.getComponent (i)))
            if (window->getMainComponent().isLoadingFile())
                return true;

    return false;
}
} // namespace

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
    // The platform's file chooser runs such a loop without a modal component.
    if (juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0 || isAnyWindowLoadingAFile())
        return;

    quit();
}
