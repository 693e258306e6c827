#pragma once

#include <string>
#include <vector>

// One function per command of the `tessel` tool. Each gets the arguments after the command
// name and returns the exit code; errors may also be thrown as werkzeug::Fehler (Common.h),
// which main reports on standard error with exit code 2. Add a command by declaring it here
// and adding a row to the table in main.cpp.

int cmdPerft(std::vector<std::string> const& args);
int cmdFen(std::vector<std::string> const& args);
int cmdMoves(std::vector<std::string> const& args);
int cmdPlay(std::vector<std::string> const& args);
int cmdPgn(std::vector<std::string> const& args);
int cmdConvert(std::vector<std::string> const& args);
int cmdBestmove(std::vector<std::string> const& args);
int cmdEval(std::vector<std::string> const& args);
int cmdUci(std::vector<std::string> const& args);
int cmdBench(std::vector<std::string> const& args);
