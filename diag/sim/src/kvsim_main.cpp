// kvsim: plays an interface device so that the diagnostic program and kvtool can be tried
// without hardware.
//
//   kvsim serve --type T [--serial HEX] [--firmware A.B.C.D] [--full-speed] [--rf]
//
// serves a serial device (type 10, 20, 50 or 70) on a pseudo-terminal: the first line of
// output is the terminal's path (give it to the library as KVLIB_COMn), then the device
// answers until the program is ended (Ctrl+C or SIGTERM); --rf gives it a radio module.
// Simulated USB devices need no program: the library builds them itself from the variable
// KVLIB_USB_SIM.
//
//   kvsim firmware interface|interface2|extension|rflink A.B.C.D FILE
//
// writes a valid firmware file of that kind and version for the update to try.

#include "kvsim/SimDevice.h"
#include "kvsim/SimSerialServer.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <pthread.h>
#include <string>

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: kvsim serve --type T [--serial HEX] [--firmware A.B.C.D] [--full-speed] [--rf]\n"
                 "       kvsim firmware interface|interface2|extension|rflink A.B.C.D FILE\n"
                 "  T: 10 (Ostral Interface), 20 (Ostral Interface with extension),\n"
                 "     50 (Vexa Interface in OSM mode), 70 (Vexa Interface, serial)\n");
    return 2;
}

bool ParseSerial(const char* text, std::uint32_t* value)
{
    std::size_t n = std::strlen(text);
    if (n == 0 || n > 8)
        return false;
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < n; ++i) {
        char c = text[i];
        int d = (c >= '0' && c <= '9') ? c - '0'
                : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                         : -1;
        if (d < 0)
            return false;
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    *value = v;
    return true;
}

int Serve(int argc, char** argv)
{
    int type = 0;
    bool haveSerial = false, haveFirmware = false, fullSpeed = false, radio = false;
    std::uint32_t serial = 0, firmware = 0;
    for (int i = 0; i < argc; ++i) {
        std::string arg = argv[i];
        bool hasValue = i + 1 < argc;
        if (arg == "--type" && hasValue) {
            std::string t = argv[++i];
            if (t == "10" || t == "20" || t == "50" || t == "70")
                type = std::stoi(t);
            else {
                std::fprintf(stderr, "kvsim: --type must be 10, 20, 50 or 70, not \"%s\"\n", t.c_str());
                return 2;
            }
        } else if (arg == "--serial" && hasValue) {
            if (!ParseSerial(argv[++i], &serial)) {
                std::fprintf(stderr, "kvsim: --serial takes 1 to 8 hexadecimal digits\n");
                return 2;
            }
            haveSerial = true;
        } else if (arg == "--firmware" && hasValue) {
            if (!kvsim::ParseVersion(argv[++i], &firmware)) {
                std::fprintf(stderr, "kvsim: --firmware takes a version A.B.C.D\n");
                return 2;
            }
            haveFirmware = true;
        } else if (arg == "--full-speed") {
            fullSpeed = true;
        } else if (arg == "--rf") {
            radio = true;
        } else {
            return Usage();
        }
    }
    if (type == 0)
        return Usage();

    // Block the signals before any thread starts, so only sigwait() below receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    auto device = std::make_shared<kvsim::SimDevice>(type);
    device->setMessageEcho(true);
    if (radio)
        device->setRf(true, kvwire::PackVersion(0, 44, 0, 3), 0x01, 2, 1);
    if (haveSerial) {
        auto s = device->serialNumbers();
        device->setSerialNumbers(serial, s[1], s[2], device->serialInfo());
    }
    if (haveFirmware)
        device->setFirmware(firmware);
    kvsim::SimSerialServer server(device);
    server.setFullSpeed(fullSpeed);
    std::string error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "kvsim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", server.slavePath().c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    return 0;
}

}  // namespace

namespace kvsim {
int FirmwareFileCommand(int argc, char** argv);
}

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "serve") == 0)
        return Serve(argc - 2, argv + 2);
    if (argc >= 2 && std::strcmp(argv[1], "firmware") == 0)
        return kvsim::FirmwareFileCommand(argc - 2, argv + 2);
    return Usage();
}
