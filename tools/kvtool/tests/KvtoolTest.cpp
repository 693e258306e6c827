// kvtool as a person runs it: the program is started and its output and exit status read.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

std::string Drain(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    close(fd);
    return text;
}

Result RunKvtool(std::vector<std::string> args)
{
    // The output is small: read the error stream after the output stream without deadlock.
    int out[2], err[2];
    EXPECT_EQ(pipe(out), 0);
    EXPECT_EQ(pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    args.insert(args.begin(), KVTOOL_PROGRAM);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    EXPECT_EQ(posix_spawn(&pid, KVTOOL_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    Result r;
    r.out = Drain(out[0]);
    r.err = Drain(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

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
    EXPECT_NE(r.out.find("error CODE"), std::string::npos);
}

}  // namespace
