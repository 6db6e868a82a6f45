/*
 * Formats a failed condition, with its action, text, file and line, into one message and throws it
 * as std::runtime_error.
 */
#include "Algorithms/Check.h"

#include <sstream>
#include <stdexcept>

namespace tarvo::detail
{
void throwConditionViolated (const char* action, const char* condition, const char* file, int line)
{
    std::ostringstream message;
    message << action << ", condition violated: \"" << condition << "\" (in file " << file << ", line " << line << ")";
    throw std::runtime_error (message.str());
}
} // namespace tarvo::detail
