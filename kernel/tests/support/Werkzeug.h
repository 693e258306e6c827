#pragma once

// Runs the `tessel` command-line tool for tests and collects what it printed.

#include <string>
#include <vector>

namespace werkzeugtest
{
struct Lauf
{
    int code = -1;       // exit code; -1 when the tool did not exit normally
    std::string aus;     // standard output
    std::string fehler;  // standard error
};

Lauf tessel(std::vector<std::string> const& args);

// The last line of a text, without its line end.
std::string letzteZeile(std::string const& text);
} // namespace werkzeugtest
