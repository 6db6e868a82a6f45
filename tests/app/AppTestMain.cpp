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
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    return RUN_ALL_TESTS();
}
