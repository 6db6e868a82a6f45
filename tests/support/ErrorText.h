#pragma once

#include <stdexcept>
#include <string>

// Error texts as the tests check them: the text an action throws, and the
// "Cannot prepare/process, condition violated" messages of the blocks.

namespace testsupport
{
/** The text of the std::runtime_error that action throws; empty when it throws none. */
template <typename Action>
std::string messageOf (Action&& action)
{
    try
    {
        action();
    }
    catch (const std::runtime_error& error)
    {
        return error.what();
    }
    return {};
}

/** The parts of a condition-check message: what the block was doing, the
    condition as written, the end of the source path and the line. */
struct ConditionMessage
{
    const char* action;
    const char* condition;
    const char* fileEnding;
    int line;
};

/** True when message is "<action>, condition violated: "<condition>" (in file
    <path ending with fileEnding>, line <line>)". */
inline bool matches (const std::string& message, const ConditionMessage& expected)
{
    const std::string prefix = std::string (expected.action) + ", condition violated: \"" + expected.condition
                               + "\" (in file ";
    const std::string suffix = std::string (expected.fileEnding) + ", line " + std::to_string (expected.line) + ")";
    return message.size() >= prefix.size() + suffix.size() && message.compare (0, prefix.size(), prefix) == 0
           && message.compare (message.size() - suffix.size(), suffix.size(), suffix) == 0;
}

/** The line of the check that message reports, or -1. */
inline int lineOf (const std::string& message)
{
    const auto at = message.rfind (", line ");
    return at == std::string::npos ? -1 : std::stoi (message.substr (at + 7));
}
} // namespace testsupport
