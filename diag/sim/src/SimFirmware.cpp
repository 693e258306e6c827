// kvsim firmware KIND VERSION FILE: writes a valid firmware file of the given kind, so the
// firmware update can be tried against a simulated device.

#include "kvlib/KvFirmwareFile.h"
#include "kvsim/SimDevice.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

namespace kvsim {

// Takes the arguments after the command words: argv[0] is the kind, argv[1] the version and
// argv[2] the output path. Returns 2 for a usage or argument error, 1 when the file cannot be
// written and 0 on success.
int FirmwareFileCommand(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kvsim firmware interface|interface2|extension|rflink A.B.C.D FILE\n");
        return 2;
    }
    kvfw::FirmwareKind kind;
    const std::string k = argv[0];
    if (k == "interface")
        kind = kvfw::FirmwareKind::InterfaceMain;
    else if (k == "interface2")
        kind = kvfw::FirmwareKind::InterfaceSecond;
    else if (k == "extension")
        kind = kvfw::FirmwareKind::IoExtension;
    else if (k == "rflink")
        kind = kvfw::FirmwareKind::RfDataLink;
    else {
        std::fprintf(stderr, "kvsim: unknown firmware kind \"%s\"\n", argv[0]);
        return 2;
    }
    std::uint32_t version = 0;
    if (!ParseVersion(argv[1], &version)) {
        std::fprintf(stderr, "kvsim: the version must be written A.B.C.D\n");
        return 2;
    }
    const auto file = kvfw::BuildFile(kind, version, version);
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    // The state is checked after close so that a failure while flushing buffered data is also
    // reported.
    out.close();
    if (!out) {
        std::fprintf(stderr, "kvsim: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}

}  // namespace kvsim
