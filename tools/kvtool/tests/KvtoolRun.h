// Runs the kvtool program as a person would and collects its output and exit status.
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace kvtooltest {

struct Result {
    int status = -1;
    std::string out, err;
};

// Output goes to files, not pipes, so a long progress output can never block the child.
inline Result RunKvtool(std::vector<std::string> args)
{
    char outPath[] = "/tmp/kvtool-out-XXXXXX", errPath[] = "/tmp/kvtool-err-XXXXXX";
    int out = mkstemp(outPath), err = mkstemp(errPath);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, err, 2);
    args.insert(args.begin(), KVTOOL_PROGRAM);
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    Result r;
    if (posix_spawn(&pid, KVTOOL_PROGRAM, &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out);
    close(err);
    auto slurp = [](const char* path) {
        std::ifstream in(path);
        std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::remove(path);
        return s;
    };
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    return r;
}

}  // namespace kvtooltest
