#pragma once

// Precondition checks of the processing blocks. A failed check throws
// std::runtime_error reading
//     Cannot prepare, condition violated: "<condition>" (in file <path>, line <n>)
// ("Cannot process" for checks made while processing). The condition text is
// the source expression itself and the line is the line of the check, so the
// checks' lines in a block's source are part of its error texts.

namespace tarvo::detail
{
[[noreturn]] void throwConditionViolated (const char* action, const char* condition, const char* file, int line);
} // namespace tarvo::detail

#define TRV_PREPARE_CHECK(condition) \
    do { if (! (condition)) ::tarvo::detail::throwConditionViolated ("Cannot prepare", #condition, __FILE__, __LINE__); } while (false)

#define TRV_PROCESS_CHECK(condition) \
    do { if (! (condition)) ::tarvo::detail::throwConditionViolated ("Cannot process", #condition, __FILE__, __LINE__); } while (false)
