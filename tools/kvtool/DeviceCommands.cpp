// kvtool list, and the device commands info and watch.

#include "Args.h"
#include "Commands.h"
#include "kvlib/KvLib.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace kvtool {

namespace {

// Prints the failing step, the status's name, its value in hex and its text as one stderr line,
// and returns exit status 1. That status keeps library failures apart from usage errors, which
// return 2. KvErrorString gives the name for 0 and the text for 1, as the tests' expected lines
// show.
int Report(const char* operation, KvStatus status)
{
    std::fprintf(stderr, "%s: %s (0x%08X) %s\n", operation, KvErrorString(status, 0), status,
                 KvErrorString(status, 1));
    return 1;
}

}  // namespace

// Needs no open device. It starts the library, builds the USB device list, prints one line per
// slot and closes the library again on every path after a successful start.
int ListCommand(int argc, char**)
{
    if (argc != 0) {
        std::fprintf(stderr, "usage: kvtool list\n");
        return 2;
    }
    KvStatus status = InitKvLib();
    if (status != KVLIB_ERR_SUCCESS)
        return Report("InitKvLib", status);
    status = InitKvUsbDeviceList();
    if (status != KVLIB_ERR_SUCCESS) {
        // The library did start, so it is closed before the list failure is reported.
        CloseKvLib();
        return Report("InitKvUsbDeviceList", status);
    }
    // Fields are separated by tabs: the short names contain blanks.
    for (int i = 0; i < GetNumKvUsbDevice(); ++i) {
        // Slots are addressed by a uint8_t index. A slot that yields no handle is skipped, so the
        // printed indexes can have gaps.
        KvHandle h = GetKvUsbDeviceHandle(static_cast<std::uint8_t>(i));
        if (h == nullptr)
            continue;
        std::printf("%d\t%u\t%s\t%s\t%s\n", i, GetKvDeviceTyp(h), GetKvShortNameStrg(h), GetKvSerialNrStrg(h),
                    GetKvFirmwareStrg(h));
    }
    CloseKvLib();
    return 0;
}

// Runs on a handle that DeviceCommand has already opened and will close. It only prints the type,
// serial and firmware texts and exchanges nothing else with the device.
int InfoCommand(KvHandle h, int argc, char**)
{
    if (argc != 0) {
        std::fprintf(stderr, "usage: kvtool DEVICE info\n");
        return 2;
    }
    std::printf("type: %u\nserial: %s\nfirmware: %s\n", GetKvDeviceTyp(h), GetKvSerialNrStrg(h), GetKvFirmwareStrg(h));
    return 0;
}

int WatchCommand(KvHandle h, int argc, char** argv)
{
    std::uint64_t cycles = 10, outputs = 0;
    bool setOutputs = false;
    // Options come in name/value pairs, so the loop steps by two. A trailing name with no value
    // fails i + 1 < argc, and an unknown name sets ok to false; both end in the usage message with
    // exit status 2.
    for (int i = 0; i < argc; i += 2) {
        bool ok = i + 1 < argc;
        // A cycle count of 0 is refused, and the upper bound fits the 32-bit counter compared
        // against it below. --outputs takes 0 to 255, and the same assignment records that it was
        // given.
        if (ok && std::strcmp(argv[i], "--cycles") == 0)
            ok = ParseUnsigned(argv[i + 1], 0xFFFFFFFFu, &cycles) && cycles > 0;
        else if (ok && std::strcmp(argv[i], "--outputs") == 0)
            ok = setOutputs = ParseUnsigned(argv[i + 1], 0xFF, &outputs);
        else
            ok = false;
        if (!ok) {
            std::fprintf(stderr, "usage: kvtool DEVICE watch [--cycles N] [--outputs BYTE]\n");
            return 2;
        }
    }
    // From a known state: outputs off, every PWM level at full power.
    KvStatus status = ResetKvTransfer(h);
    if (status != KVLIB_ERR_SUCCESS)
        return Report("ResetKvTransfer", status);
    // The outputs byte is written into the area before the transfer starts, so the requested value
    // is in place from the first exchange.
    KvTransferArea* area = GetKvTransferAreaAddress(h);
    if (setOutputs)
        KvAreaSet8(area, KV_TA_OUTPUTS, static_cast<std::uint8_t>(outputs));
    status = StartKvTransferArea(h, nullptr);
    if (status != KVLIB_ERR_SUCCESS)
        return Report("StartKvTransferArea", status);
    // The device paces the thread; a thread that ends (device gone) ends the wait too.
    while (KvAreaGet32(area, KV_TA_CYCLES) < cycles) {
        // Once the transfer thread has stopped, the cycle counter can never reach the target. The
        // transfer is therefore stopped and a thread failure reported, instead of looping forever.
        if (IsKvTransferActiv(h) != KVLIB_ERR_THREAD_IS_RUNNING) {
            StopKvTransferArea(h);
            return Report("IsKvTransferActiv", KVLIB_ERR_THREAD_NOT_RUNNING);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    status = StopKvTransferArea(h);
    if (status != KVLIB_ERR_SUCCESS)
        return Report("StopKvTransferArea", status);

    // Gives each value's offset in the area and its byte width, so that one loop can read and
    // print all of them.
    struct Field {
        const char* name;
        std::size_t offset;
        int width;
    };
    static const Field kFields[] = {
        {"inputs", KV_TA_INPUTS, 1},  {"ax", KV_TA_AX, 2},     {"ay", KV_TA_AY, 2},
        {"a1", KV_TA_A1, 2},          {"a2", KV_TA_A2, 2},     {"az", KV_TA_AZ, 2},
        {"supply", KV_TA_SUPPLY, 2},  {"d1", KV_TA_D1, 2},     {"d2", KV_TA_D2, 2},
        {"ir", KV_TA_IR, 1},          {"ax_ohm", KV_TA_AX_OHM, 2}, {"extensions", KV_TA_EXTENSIONS, 1},
        {"cycles", KV_TA_CYCLES, 4},
    };
    for (const Field& f : kFields) {
        // A width of 1 selects the 8-bit read, 2 the 16-bit read, and any other width the 32-bit
        // read. Every value is widened to uint32_t so one printf format fits all.
        std::uint32_t v = f.width == 1   ? KvAreaGet8(area, f.offset)
                          : f.width == 2 ? KvAreaGet16(area, f.offset)
                                         : KvAreaGet32(area, f.offset);
        std::printf("%s: %u\n", f.name, v);
    }
    // A second reset turns the outputs off again after the readout. The test checks that the
    // simulated outputs are 0 once watch has returned.
    status = ResetKvTransfer(h);
    if (status != KVLIB_ERR_SUCCESS)
        return Report("ResetKvTransfer", status);
    return 0;
}

}  // namespace kvtool
