// kvtool DEVICE COMMAND ...: opening the device named by the options, and the commands
// for programs, memory, firmware, the radio chip, settings and messages.

#include "Args.h"
#include "Commands.h"
#include "kvlib/KvHex.h"
#include "kvlib/KvLib.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvtool {

// Prints the failing step with the status's name, hex value and text on stderr, and returns exit
// status 1 for library failures.
int Fail(const char* operation, KvStatus status)
{
    std::fprintf(stderr, "%s: %s (0x%08X) %s\n", operation, KvErrorString(status, 0), status,
                 KvErrorString(status, 1));
    return 1;
}

namespace {

// Exit status 2 marks bad arguments. The tests tell these apart from library failures, which
// return 1.
int Usage(const char* text)
{
    std::fprintf(stderr, "usage: kvtool DEVICE %s\n", text);
    return 2;
}

// Reads the whole file as bytes. It is false only when the file cannot be opened or the stream
// ends in a bad state. An empty file gives an empty vector and true.
bool ReadFile(const char* path, std::vector<std::uint8_t>* data)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Accepts block numbers 0 to 2 only. The test passes 3 and gets the usage exit status 2.
bool ParseBlock(const char* text, std::uint32_t* block)
{
    std::uint64_t v = 0;
    if (!ParseUnsigned(text, 2, &v))
        return false;
    *block = static_cast<std::uint32_t>(v);
    return true;
}

// Asks the device for its 32-byte layout record and prints the three address ranges in five hex
// digits. The simulated device gives "flash1: 80100 9FFFF" as its first line.
int Layout(KvHandle h, int argc, char**)
{
    if (argc != 0)
        return Usage("layout");
    std::uint8_t record[32] = {};
    KvStatus status = GetKvMemoryLayout(h, record, sizeof record);
    if (status != KVLIB_ERR_SUCCESS)
        return Fail("GetKvMemoryLayout", status);
    const auto l = kvhex::ParseMemoryLayout(record);
    std::printf("flash1: %05X %05X\nflash2: %05X %05X\nram: %05X %05X\n", l.flash1Start, l.flash1End, l.flash2Start,
                l.flash2End, l.ramStart, l.ramEnd);
    return 0;
}

// The carriage return redraws the same stderr line for every block. The newline comes only when
// done equals total; the download test sees "block 3/3".
void ShowProgress(std::uint32_t done, std::uint32_t total, void*)
{
    std::fprintf(stderr, "\rblock %u/%u", done, total);
    if (done == total)
        std::fprintf(stderr, "\n");
}

// Checks the arguments and the HEX file first, then reads the device's memory layout to choose the
// target block, then sends the image with progress on stderr. Errors from the HEX reader or the
// block choice exit with 1 before any program data is sent.
int Download(KvHandle h, int argc, char** argv)
{
    const char* file = nullptr;
    std::string name;
    for (int i = 0; i < argc; ++i) {
        // "--name" takes the following argument. The first argument not starting with '-' is the
        // file. A second file, "--name" with no value or any other dash argument gives the usage
        // message.
        if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc)
            name = argv[++i];
        else if (!file && argv[i][0] != '-')
            file = argv[i];
        else
            return Usage("download FILE.hex [--name NAME]");
    }
    if (!file)
        return Usage("download FILE.hex [--name NAME]");
    std::vector<std::uint8_t> text;
    if (!ReadFile(file, &text)) {
        std::fprintf(stderr, "kvtool: cannot read %s\n", file);
        return 1;
    }
    // Without --name the program is named after the file without its directory; for example,
    // "/tmp/x/kran.hex" becomes "kran.hex".
    if (name.empty()) {
        name = file;
        std::size_t slash = name.find_last_of('/');
        if (slash != std::string::npos)
            name.erase(0, slash + 1);
    }
    // Names longer than the device's program-name size are cut, not refused.
    if (name.size() > kvwire::kProgramNameSize)
        name.resize(kvwire::kProgramNameSize);
    kvhex::HexImage image;
    kvhex::HexResult r = kvhex::ReadIntelHex(text.data(), text.size(), &image);
    if (!r.ok()) {
        std::fprintf(stderr, "%s\n", kvhex::HexErrorText(r).c_str());
        return 1;
    }
    std::printf("%s\n", kvhex::HexSummaryText(image).c_str());
    std::uint8_t record[32] = {};
    KvStatus status = GetKvMemoryLayout(h, record, sizeof record);
    if (status != KVLIB_ERR_SUCCESS)
        return Fail("GetKvMemoryLayout", status);
    // The block depends on where the image lies within the layout ranges. In the test, an image
    // starting at 50100, the RAM start, goes to block 2.
    const kvhex::BlockChoice choice = kvhex::ChooseBlock(image, kvhex::ParseMemoryLayout(record));
    if (!choice.ok()) {
        std::fprintf(stderr, "%s\n", kvhex::BlockErrorText(choice).c_str());
        return 1;
    }
    std::printf("block: %d\n", choice.block);
    // Block and summary go to stdout, while the progress goes to stderr. Flushing here puts the
    // block line out before the progress starts when both streams share a terminal.
    std::fflush(stdout);
    status = DownloadKvProgramWithProgress(h, static_cast<std::uint32_t>(choice.block), image.program(), image.size(),
                                           1, name.c_str(), static_cast<std::uint32_t>(name.size()), ShowProgress,
                                           nullptr);
    if (status != KVLIB_ERR_SUCCESS)
        return Fail("DownloadKvProgram", status);
    std::printf("Download ok\n");
    return 0;
}

// "stop" needs no block, so it is handled before the block is parsed. Every other sub-command
// needs exactly one block from 0 to 2. An unknown word with a valid block still ends in the usage
// message.
int Program(KvHandle h, int argc, char** argv)
{
    const char* usage = "program start|stop|delete|activate|name BLOCK";
    if (argc < 1)
        return Usage(usage);
    const std::string what = argv[0];
    if (what == "stop") {
        if (argc != 1 && argc != 2)
            return Usage(usage);
        KvStatus status = StopKvProgram(h);
        return status == KVLIB_ERR_SUCCESS ? 0 : Fail("StopKvProgram", status);
    }
    std::uint32_t block = 0;
    if (argc != 2 || !ParseBlock(argv[1], &block))
        return Usage(usage);
    KvStatus status;
    if (what == "start") {
        status = StartKvProgram(h, block);
        return status == KVLIB_ERR_SUCCESS ? 0 : Fail("StartKvProgram", status);
    }
    if (what == "delete") {
        status = DeleteKvProgram(h, block);
        return status == KVLIB_ERR_SUCCESS ? 0 : Fail("DeleteKvProgram", status);
    }
    if (what == "activate") {
        status = SetProgramActiv(h, block);
        return status == KVLIB_ERR_SUCCESS ? 0 : Fail("SetProgramActiv", status);
    }
    if (what == "name") {
        // The buffer has one byte more than the length passed to the library, and it starts
        // zeroed, so a name filling the whole length still ends in a zero byte.
        char name[kvwire::kProgramNameSize + 1] = {};
        status = GetKvProgramName(h, block, name, kvwire::kProgramNameSize);
        if (status != KVLIB_ERR_SUCCESS)
            return Fail("GetKvProgramName", status);
        std::printf("%s\n", name);
        return 0;
    }
    return Usage(usage);
}

// Passes the whole file to the library, which judges it. The test's file that is one byte short is
// refused with KVLIB_FIRMWARE_UPDATE_FILE_WRONG_0 and exit status 1.
int Firmware(KvHandle h, int argc, char** argv)
{
    if (argc != 1)
        return Usage("firmware FILE");
    std::vector<std::uint8_t> file;
    if (!ReadFile(argv[0], &file)) {
        std::fprintf(stderr, "kvtool: cannot read %s\n", argv[0]);
        return 1;
    }
    KvStatus status = Firmwareupdate(h, file.data(), static_cast<std::uint32_t>(file.size()));
    if (status != KVLIB_ERR_SUCCESS)
        return Fail("Firmwareupdate", status);
    std::printf("Firmware update ok\n");
    return 0;
}

int Rf(KvHandle h, int argc, char** argv)
{
    const char* usage = "rf read REG | rf write REG VALUE";
    std::uint64_t reg = 0, value = 0;
    // The register must be 0 to 255. Any argument shape other than "read REG" or "write REG VALUE"
    // falls through to the usage message.
    if (argc == 2 && std::strcmp(argv[0], "read") == 0 && ParseUnsigned(argv[1], 255, &reg)) {
        std::uint8_t r[31] = {};
        KvStatus status = ReadKvRfDiagnoseData(h, r, sizeof r, static_cast<std::uint8_t>(reg));
        if (status != KVLIB_ERR_SUCCESS)
            return Fail("ReadKvRfDiagnoseData", status);
        // The value is stored low byte first in bytes 4 and 5. The four counters that follow are
        // stored high byte first in pairs from byte 6 on, printed as TC1, EC1, EC2 and EC3. For
        // example, counter 2 set to 0x0203 reads back as EC2: 515.
        std::printf("register: %u\nstatus: %u\nvalue: %u\n", r[2], r[3], static_cast<unsigned>(r[4] | r[5] << 8));
        for (int i = 0; i < 4; ++i)
            std::printf("%s%d: %u\n", i == 0 ? "TC" : "EC", i == 0 ? 1 : i, static_cast<unsigned>(r[6 + 2 * i] << 8 | r[7 + 2 * i]));
        // EC4 to EC20 are single bytes 14 to 30, the last bytes of the 31-byte buffer.
        for (int i = 4; i <= 20; ++i)
            std::printf("EC%d: %u\n", i, r[10 + i]);
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[0], "write") == 0 && ParseUnsigned(argv[1], 255, &reg) &&
        ParseUnsigned(argv[2], 0xFFFF, &value)) {
        // The value is printed from v after the call, so it shows whatever the library leaves
        // there.
        std::uint16_t v = static_cast<std::uint16_t>(value);
        KvStatus status = WriteKvRfDiagnoseData(h, static_cast<std::uint8_t>(reg), &v);
        if (status != KVLIB_ERR_SUCCESS)
            return Fail("WriteKvRfDiagnoseData", status);
        std::printf("value: %u\n", v);
        return 0;
    }
    return Usage(usage);
}

int Settings(KvHandle h, int argc, char**)
{
    if (argc != 0)
        return Usage("settings");
    KvDeviceSetting s;
    KvStatus status = GetKvDeviceSetting(h, &s);
    if (status != KVLIB_ERR_SUCCESS)
        return Fail("GetKvDeviceSetting", status);
    std::printf("type: %u\n", s.deviceType);
    // Settings carry three serial-number texts and three program names. The names are printed with
    // at most 80 characters each.
    for (int i = 0; i < 3; ++i)
        std::printf("serial%d: %s\n", i + 1, s.serialNrText[i]);
    std::printf("serial_info: %u\nfirmware: %s\nshort_name: %s\nlong_name: %s\nextensions: %d\n", s.serialInfo,
                s.firmwareText, s.shortName, s.longName, s.extensionCount);
    for (int i = 0; i < 3; ++i)
        std::printf("program%d: %.80s\n", i, s.programName[i]);
    std::printf("lib_firmware_interface: %s\nlib_firmware_extension: %s\nlib_firmware_rf_data_link: %s\n",
                s.libFirmwareText[0], s.libFirmwareText[1], s.libFirmwareText[2]);
    // The radio section is printed only when the settings mark it valid, and its details only when
    // a module is present.
    if (s.rfValid) {
        std::printf("rf_module: %s\n", s.rfModuleText);
        if (s.rfModulePresent)
            std::printf("rf_flags: %u %u %u %u\nrf_channel: %u\nrf_member: %u\nrf_firmware: %s\n", s.rfFlag[0],
                        s.rfFlag[1], s.rfFlag[2], s.rfFlag[3], s.rfChannel, s.rfMember, s.rfFirmwareText);
    }
    return 0;
}

// Messages the device sends while `send` waits, printed by the main thread.
std::mutex g_receivedLock;
// Filled by Received and read by Send only after the transfer has been stopped; the mutex guards
// every access.
std::vector<KvMessageEntry> g_received;

// Registered as the message callback for the transfer started by Send. Each entry is copied in
// under the lock.
void Received(const KvMessageEntry* e)
{
    std::lock_guard<std::mutex> lock(g_receivedLock);
    g_received.push_back(*e);
}

// Reads three numbers and the options, sets the communication mode on the listed device types, and
// starts the transfer with the message callback. It then sends one message, waits, stops the
// transfer, restores the mode and prints what arrived. The restore runs even when sending failed.
int Send(KvHandle h, int argc, char** argv)
{
    const char* usage = "send HWID SUBID MESSAGE [--option O] [--wait MS]";
    // Defaults: option 0, and a 500 ms wait for answers.
    std::uint64_t v[3] = {0, 0, 0}, option = 0, waitMs = 500;
    const std::uint64_t max[3] = {255, 255, 0xFFFFFFFFu};
    int n = 0;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--option") == 0 && i + 1 < argc) {
            if (!ParseUnsigned(argv[++i], 0xFFFFFFFFu, &option))
                return Usage(usage);
        } else if (std::strcmp(argv[i], "--wait") == 0 && i + 1 < argc) {
            if (!ParseUnsigned(argv[++i], 60000, &waitMs))
                return Usage(usage);
        } else if (n < 3 && ParseUnsigned(argv[i], max[n], &v[n])) {
            ++n;
        } else {
            return Usage(usage);
        }
    }
    if (n != 3)
        return Usage(usage);
    const auto type = GetKvDeviceTyp(h);
    if (type == KV_TYPE_VEXA_USB || type == KV_TYPE_VEXA_RF || type == KV_TYPE_RF_DATA_LINK) {
        std::uint16_t answer = 0;
        KvStatus status = SetKvDeviceCommMode(h, 3, 0, &answer);
        if (status != KVLIB_ERR_SUCCESS)
            return Fail("SetKvDeviceCommMode", status);
    }
    KvNotify notify;
    notify.messageCallback = Received;
    KvStatus status = StartKvTransferAreaWithCommunication(h, &notify);
    if (status != KVLIB_ERR_SUCCESS)
        return Fail("StartKvTransferAreaWithCommunication", status);
    status = SendKvMessage(h, static_cast<std::uint8_t>(v[0]), static_cast<std::uint8_t>(v[1]),
                           static_cast<std::uint32_t>(v[2]), 100, static_cast<std::uint32_t>(option));
    // The wait happens only after a successful send. It is the only time given to answers before
    // the transfer is stopped.
    if (status == KVLIB_ERR_SUCCESS)
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
    StopKvTransferArea(h);
    if (type == KV_TYPE_VEXA_USB || type == KV_TYPE_VEXA_RF || type == KV_TYPE_RF_DATA_LINK) {
        std::uint16_t answer = 0;
        SetKvDeviceCommMode(h, 1, 0, &answer);
    }
    // The send failure is reported only after the transfer is stopped and the mode set back, so
    // the device is left as it was found.
    if (status != KVLIB_ERR_SUCCESS)
        return Fail("SendKvMessage", status);
    std::lock_guard<std::mutex> lock(g_receivedLock);
    for (const auto& e : g_received)
        std::printf("received: %u %u %u\n", e.hwId, e.subId, e.message);
    return 0;
}

// One device command: its name, the function run on the opened device, and an optional check of
// the files it reads. Rows without a check go straight to opening the device.
struct DeviceCommandRow {
    const char* name;
    int (*run)(KvHandle, int, char**);
    // Checks that need no device (the files a command reads); 0 when all is well.
    int (*check)(int, char**) = nullptr;
};

// A HEX file that cannot be downloaded is refused before any device is touched.
int CheckDownload(int argc, char** argv)
{
    // Walks the same argument rules as Download, but skips the name's value, so both agree on
    // which argument is the file.
    const char* file = nullptr;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc)
            ++i;
        else if (!file && argv[i][0] != '-')
            file = argv[i];
        else
            return Usage("download FILE.hex [--name NAME]");
    }
    if (!file)
        return Usage("download FILE.hex [--name NAME]");
    std::vector<std::uint8_t> text;
    if (!ReadFile(file, &text)) {
        std::fprintf(stderr, "kvtool: cannot read %s\n", file);
        return 1;
    }
    kvhex::HexImage image;
    kvhex::HexResult r = kvhex::ReadIntelHex(text.data(), text.size(), &image);
    if (!r.ok()) {
        std::fprintf(stderr, "%s\n", kvhex::HexErrorText(r).c_str());
        return 1;
    }
    // Success means the file can be read and parsed. The memory layout and the block choice still
    // need the device, so they are checked only in Download.
    return 0;
}

// Checks only that the file can be read. Its contents are judged by the library during the update.
int CheckFirmware(int argc, char** argv)
{
    if (argc != 1)
        return Usage("firmware FILE");
    std::vector<std::uint8_t> file;
    if (!ReadFile(argv[0], &file)) {
        std::fprintf(stderr, "kvtool: cannot read %s\n", argv[0]);
        return 1;
    }
    return 0;
}

// DeviceCommand looks up names in this table twice: once before the device is opened and once at
// the index the option parser returns.
const DeviceCommandRow kDeviceCommands[] = {
    {"layout", Layout},
    {"download", Download, CheckDownload},
    {"program", Program},
    {"firmware", Firmware, CheckFirmware},
    {"rf", Rf},
    {"settings", Settings},
    {"send", Send},
    {"info", InfoCommand},
    {"watch", WatchCommand},
};

}  // namespace

// Parses the leading "--NAME VALUE" pairs, then opens either a serial device by port and type or a
// USB device by list index or serial number. It stops at the first argument not starting with "--"
// and returns that argument's index in *used. *operation names the step that failed; it stays
// "kvtool" when the options themselves are wrong.
KvStatus OpenDeviceFromOptions(int argc, char** argv, KvHandle* handle, int* used, const char** operation)
{
    // --scan defaults to 5 and is used only when opening a serial port.
    std::uint64_t com = 0, type = 0, scan = 5, usb = 0, serial = 0;
    bool haveCom = false, haveUsb = false, haveSerial = false, haveType = false;
    int i = 0;
    *handle = nullptr;
    *operation = "kvtool";
    for (; i < argc && std::strncmp(argv[i], "--", 2) == 0; i += 2) {
        if (i + 1 >= argc)
            return KVLIB_ERR_INVALID_PARAM;
        const char* value = argv[i + 1];
        bool ok;
        if (std::strcmp(argv[i], "--com") == 0)
            ok = haveCom = ParseUnsigned(value, 255, &com);
        else if (std::strcmp(argv[i], "--type") == 0)
            ok = haveType = ParseUnsigned(value, 255, &type);
        else if (std::strcmp(argv[i], "--scan") == 0)
            ok = ParseUnsigned(value, 0xFFFFFFFFu, &scan);
        else if (std::strcmp(argv[i], "--usb") == 0)
            ok = haveUsb = ParseUnsigned(value, 255, &usb);
        else if (std::strcmp(argv[i], "--usb-serial") == 0)
            ok = haveSerial = ParseUnsigned((std::string("0x") + value).c_str(), 0xFFFFFFFFu, &serial);
        else
            ok = false;
        if (!ok)
            return KVLIB_ERR_INVALID_PARAM;
    }
    *used = i;
    // Exactly one of --com, --usb and --usb-serial must be given, and --com also needs --type. For
    // example, "--com 1 layout" is refused with exit status 2.
    if (haveCom + haveUsb + haveSerial != 1 || (haveCom && !haveType))
        return KVLIB_ERR_INVALID_PARAM;
    KvStatus status = InitKvLib();
    // A failed library start stops USB opening only. The serial path goes on to OpenKvCommDevice,
    // which reports its own status.
    if (status != KVLIB_ERR_SUCCESS && !haveCom) {
        *operation = "InitKvLib";
        return status;
    }
    if (haveCom) {
        *operation = "OpenKvCommDevice";
        *handle = OpenKvCommDevice(static_cast<int>(com), static_cast<int>(type), static_cast<std::uint32_t>(scan),
                                   &status);
        // The serial open reports failure through its status argument. A port out of range, as
        // with --com 0 in the test, is returned as KVLIB_ERR_PORT_NUMBER.
        return *handle ? KVLIB_ERR_SUCCESS : status;
    }
    *operation = "InitKvUsbDeviceList";
    status = InitKvUsbDeviceList();
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    *operation = "GetKvUsbDeviceHandle";
    KvHandle h = haveUsb ? GetKvUsbDeviceHandle(static_cast<std::uint8_t>(usb))
                         : GetKvUsbDeviceHandleSerialNr(static_cast<std::uint32_t>(serial), 1);
    if (h == nullptr)
        return KVLIB_ERR_DEVICE_NOT_FOUND;
    *operation = "OpenKvUsbDevice";
    status = OpenKvUsbDevice(h);
    if (status == KVLIB_ERR_SUCCESS)
        *handle = h;
    return status;
}

// Finds the command and runs its file check before opening anything. It then opens the device,
// runs the command, and closes the device and the library whatever the outcome.
int DeviceCommand(int argc, char** argv)
{
    // Bad arguments are found before any device is touched.
    int at = 0;
    // This scan only skips "--" pairs to find the command name. The full option check comes later
    // in OpenDeviceFromOptions.
    while (at < argc && std::strncmp(argv[at], "--", 2) == 0)
        at += 2;
    const DeviceCommandRow* known = nullptr;
    for (const auto& r : kDeviceCommands)
        if (at < argc && std::strcmp(argv[at], r.name) == 0)
            known = &r;
    if (!known) {
        std::fprintf(stderr, "kvtool: unknown device command \"%s\"\n", at < argc ? argv[at] : "");
        return 2;
    }
    if (known->check) {
        // The check receives only the arguments after the command name, as the command itself
        // will.
        const int checked = known->check(argc - at - 1, argv + at + 1);
        if (checked != 0)
            return checked;
    }
    KvHandle h = nullptr;
    int used = 0;
    const char* operation = nullptr;
    KvStatus status = OpenDeviceFromOptions(argc, argv, &h, &used, &operation);
    // The operation is still "kvtool" only when the options were refused before the library was
    // started. So nothing is open here, and the option error becomes a usage message with exit
    // status 2.
    if (status == KVLIB_ERR_INVALID_PARAM && h == nullptr && std::strcmp(operation, "kvtool") == 0) {
        std::fprintf(stderr, "usage: kvtool (--com N --type T [--scan K] | --usb INDEX | --usb-serial HEX) COMMAND ...\n");
        return 2;
    }
    const DeviceCommandRow* row = nullptr;
    if (used < argc)
        for (const auto& r : kDeviceCommands)
            if (std::strcmp(argv[used], r.name) == 0)
                row = &r;
    int result;
    if (status != KVLIB_ERR_SUCCESS) {
        result = Fail(operation, status);
    } else if (row == nullptr) {
        std::fprintf(stderr, "kvtool: unknown device command \"%s\"\n", used < argc ? argv[used] : "");
        result = 2;
    } else {
        result = row->run(h, argc - used - 1, argv + used + 1);
    }
    // A handle is set only after a successful open, so it is closed only then. The library is
    // closed on every path that reaches this point.
    if (h)
        CloseKvDevice(h);
    CloseKvLib();
    return result;
}

}  // namespace kvtool
