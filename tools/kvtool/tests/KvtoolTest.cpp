// kvtool as a person runs it: the program is started and its output and exit status read.

#include "KvtoolRun.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>
#include <vector>

namespace {

using kvtooltest::Result;
using kvtooltest::RunKvtool;

// Each code must print its name, a tab and its text on one line, with status 0 and nothing on
// stderr. A lowercase hex spelling and a decimal spelling must give the same line, and codes
// outside the table print UNKNOWN_ERROR instead of failing.
TEST(KvtoolError, PrintsNameAndTextOfACode)
{
    struct Case {
        const char* code;
        const char* line;
    } cases[] = {
        {"0", "KVLIB_ERR_SUCCESS\tSuccess\n"},
        {"0xE0001FF5", "KVLIB_ERR_INTERFACE_F5\tError: Device Error 0xF5.\n"},
        {"0xe0001900", "KVLIB_ERR_PORT_NUMBER\tError: Only COM1...COM4 support.\n"},
        {"3758102784", "KVLIB_ERR_PORT_NUMBER\tError: Only COM1...COM4 support.\n"},
        {"0xE0001106", "KVLIB_ERR_DESTROY_DEVICE_LIST\tError: We can't destroy the device list. \n"},
        {"0xE0001F17", "UNKNOWN_ERROR\tUnknown Error\n"},
        {"5", "UNKNOWN_ERROR\tUnknown Error\n"},
        {"0xFFFFFFFF", "UNKNOWN_ERROR\tUnknown Error\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Result r = RunKvtool({"error", c.code});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.line);
        EXPECT_EQ(r.err, "");
    }
}

// Covers a missing value, an empty one, non-digits, a negative one, values one past the 32-bit
// range in hex and decimal, an extra argument, an unknown command and no command at all.
TEST(KvtoolError, BadArgumentsExitWithStatus2)
{
    const std::vector<std::vector<std::string>> cases = {
        {"error"},
        {"error", ""},
        {"error", "0x"},
        {"error", "12a"},
        {"error", "-1"},
        {"error", "0x100000000"},
        {"error", "4294967296"},
        {"error", "1", "2"},
        {"bogus"},
        {},
    };
    for (const auto& args : cases) {
        // Brackets make empty arguments visible in the trace; {"error", ""} shows as [error][].
        std::string joined;
        for (const auto& a : args)
            joined += "[" + a + "]";
        SCOPED_TRACE(joined);
        Result r = RunKvtool(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err, "");
    }
}

TEST(Kvtool, HelpListsTheCommands)
{
    Result r = RunKvtool({"help"});
    EXPECT_EQ(r.status, 0);
    // Only the "error CODE" line of the help text is checked.
    EXPECT_NE(r.out.find("error CODE"), std::string::npos);
}

}  // namespace
