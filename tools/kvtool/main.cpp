// kvtool: command-line access to the interface library, for people who script their tests.

#include "Commands.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace {

// Commands that need no device. main matches these names before it treats a leading "--" as device
// options.
const kvtool::Command kCommands[] = {
    {"error", "CODE", "print the name and the text of a status code", kvtool::ErrorCommand},
    {"list", "", "list the USB devices: index, type, short name, serial number, firmware", kvtool::ListCommand},
};

// Help asked for goes to stdout with exit status 0. Help given for a missing or unknown command
// goes to stderr with 2, the usage-error status used throughout.
int Help(FILE* out)
{
    std::fprintf(out, "usage: kvtool COMMAND [ARGS...]\n       kvtool DEVICE COMMAND [ARGS...]\n\ncommands:\n");
    for (const auto& c : kCommands)
        std::fprintf(out, "  %s %s\n      %s\n", c.name, c.usage, c.summary);
    std::fprintf(out, "\nDEVICE: --com N --type T [--scan K] | --usb INDEX | --usb-serial HEX\n"
                      "device commands:\n"
                      "  info | watch [--cycles N] [--outputs BYTE]\n"
                      "  layout | download FILE.hex [--name NAME] | program start|stop|delete|activate|name BLOCK\n"
                      "  firmware FILE | rf read REG | rf write REG VALUE | settings\n"
                      "  send HWID SUBID MESSAGE [--option O] [--wait MS]\n");
    return out == stdout ? 0 : 2;
}

}  // namespace

int main(int argc, char** argv)
{
    // With no command at all, the help text is printed as an error.
    if (argc < 2)
        return Help(stderr);
    if (std::strcmp(argv[1], "help") == 0 || std::strcmp(argv[1], "--help") == 0)
        return Help(stdout);
    for (const auto& c : kCommands)
        if (std::strcmp(argv[1], c.name) == 0)
            return c.run(argc - 2, argv + 2);
    // Device commands always begin with their device options. So any first argument starting with
    // "--" goes to DeviceCommand with the program name removed, while "kvtool info" without
    // options is an unknown command.
    if (std::strncmp(argv[1], "--", 2) == 0)
        return kvtool::DeviceCommand(argc - 1, argv + 1);
    std::fprintf(stderr, "kvtool: unknown command \"%s\"\n", argv[1]);
    return Help(stderr);
}
