#pragma once
// The commands of kvtool. Each takes the arguments after its name and returns the exit
// status: 0 done, 1 a library call failed (reported on standard error), 2 bad arguments.

namespace kvtool {

struct Command {
    const char* name;
    const char* usage;  // arguments, for the help text
    const char* summary;
    int (*run)(int argc, char** argv);
};

int ErrorCommand(int argc, char** argv);
int ListCommand(int argc, char** argv);

// kvtool DEVICE COMMAND ...: argv starts with the device options.
int DeviceCommand(int argc, char** argv);

// Device commands: the device is open; argv holds the arguments after the command's name.
int InfoCommand(void* handle, int argc, char** argv);
int WatchCommand(void* handle, int argc, char** argv);

}  // namespace kvtool
