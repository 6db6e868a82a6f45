/*
 * Tests that the prepare and process check macros throw only when their condition is false. The
 * message names the action, the condition text as written, the file and the line. Each helper
 * holds one macro.
 */
#include "Algorithms/Check.h"

#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace
{
int prepareCheckLine = 0;

void prepareWith (int blockSize)
{
    // Set just before the macro so the expected text can cite the macro's own line; putting any
    // line between the two breaks the exact match.
    prepareCheckLine = __LINE__ + 1;
    TRV_PREPARE_CHECK (blockSize > 0 && blockSize % 32 == 0);
}

void processWith (int count)
{
    TRV_PROCESS_CHECK (count < 3);
}
} // namespace

TEST (ConditionCheck, MessageNamesActionConditionFileAndLine)
{
    const auto message = testsupport::messageOf ([] { prepareWith (48); });
    const std::string expected = std::string ("Cannot prepare, condition violated: \"blockSize > 0 && blockSize % 32 == 0\" (in file ")
                                 + __FILE__ + ", line " + std::to_string (prepareCheckLine) + ")";
    EXPECT_EQ (message, expected);
    EXPECT_EQ (testsupport::messageOf ([] { prepareWith (64); }), "") << "a true condition throws nothing";
}

TEST (ConditionCheck, ProcessChecksSayCannotProcess)
{
    const auto message = testsupport::messageOf ([] { processWith (3); });
    // A find from position 0 that returns 0 is a prefix test, so the file path and line are left
    // unchecked here.
    EXPECT_EQ (message.rfind ("Cannot process, condition violated: \"count < 3\" (in file ", 0), 0u) << message;
}
