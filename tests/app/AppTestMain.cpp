#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

namespace
{
// JUCE's message manager, created on the test thread, which then counts as the message
// thread: the device manager and the transport expect one. Set up only when tests run, not
// when they are listed.
class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override { juceInitialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>(); }
    void TearDown() override { juceInitialiser.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceInitialiser;
};

// Never called: its presence makes JUCE treat the tests as the stand-alone application they
// stand in for. On X11 that installs JUCE's own error handlers, which let a window's property
// queries fail quietly on a display without a window manager (Xvfb) instead of ending the
// process the way Xlib's default handler does.
juce::JUCEApplicationBase* createNoApplication()
{
    return nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = &createNoApplication;
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
