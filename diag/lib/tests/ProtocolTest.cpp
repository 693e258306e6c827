// Every command of the device protocol against simulated devices: on the serial path
// (the real termios code on a pseudo-terminal, answers paced at the device's baud rate),
// on USB (the USB layer's simulator back end) and through an RF Data Link. Each command
// is run to success and through the failures: wrong first byte, the status bytes the
// command maps, an unmapped status byte, an answer one byte short, no answer, and on the
// radio path the link statuses.

#include "Protocol.h"
#include "TestBench.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>
#include <ostream>

namespace {

using kvproto::DeviceChannel;
using kvsim::Fault;
using kvsim::FaultKind;
using kvsim::SimDevice;
using namespace kvtest;

// ---- Paths ------------------------------------------------------------------------------

enum class Path {
    Serial,   // type 70 on a pseudo-terminal
    Usb,      // type 60
    Rf80,     // an interface behind an RF Data Link, addressed as type 80
    Link110,  // the RF Data Link itself, type 110, with an interface at sub-address 1
};

// Gives the path's part of a test name and of printed parameters; every value other than the first
// three falls through to "Link110".
const char* PathName(Path p)
{
    switch (p) {
    case Path::Serial:
        return "Serial";
    case Path::Usb:
        return "Usb";
    case Path::Rf80:
        return "Rf80";
    default:
        return "Link110";
    }
}

// One device on one path: the channel the command uses, the device whose state the command
// reads or changes, and the device that answers on the wire (where faults go).
class Bench {
public:
    // Picks, per path, the device whose state the checks look at (target) and the device that gets
    // injected faults (wire). Serial and USB use one device for both. On Rf80 the target is always
    // the remote interface. On Link110 it is the remote only when radio is set, otherwise the link
    // itself. Faults on both radio paths always go to the link.
    Bench(Path path, bool radio) : path_(path)
    {
        switch (path) {
        case Path::Serial:
            serial_.emplace(KV_TYPE_VEXA_COM);
            target_ = wire_ = serial_->device;
            channel_ = serial_->channel;
            break;
        case Path::Usb:
            usb_.emplace(KV_TYPE_VEXA_USB);
            target_ = wire_ = usb_->device;
            channel_ = usb_->channel;
            break;
        case Path::Rf80:
        case Path::Link110: {
            // MakeLinkWithRemote fills remote with the interface it places behind the link, so the
            // bench can hold on to both devices.
            std::shared_ptr<SimDevice> remote;
            auto link = MakeLinkWithRemote(&remote);
            // Both radio paths address sub-address 1; only the type on the channel differs: 80 for
            // Rf80 and 110 for Link110, as the enum notes.
            usb_.emplace(link, path == Path::Rf80 ? KV_TYPE_VEXA_RF : KV_TYPE_RF_DATA_LINK, 1);
            wire_ = link;
            target_ = (path == Path::Rf80 || radio) ? remote : link;
            channel_ = usb_->channel;
            break;
        }
        }
    }

    // Only the serial bench reports whether its setup worked; the USB-based paths are taken as
    // ready, so ok() is true for them.
    bool ok() const { return !serial_ || serial_->ok; }
    const DeviceChannel& channel() const { return channel_; }
    SimDevice& target() { return *target_; }
    SimDevice& wire() { return *wire_; }
    // Only the serial port has a read time-out to change; on the other paths this call does
    // nothing.
    void setPortTimeout(int ms)
    {
        if (serial_)
            serial_->port.setReadTimeout(ms);
    }
    Path path() const { return path_; }

private:
    Path path_;
    std::optional<SerialBench> serial_;
    std::optional<UsbBench> usb_;
    // target_ and wire_ point to the same device except on the radio paths, where wire_ is the
    // link and target_ may be the remote.
    std::shared_ptr<SimDevice> target_, wire_;
    DeviceChannel channel_;
};

// ---- The commands ------------------------------------------------------------------------

using Mapping = std::vector<std::pair<std::uint8_t, KvStatus>>;

// One row of the command table: the paths a command runs on, how its answer looks on each path,
// and which status each failure should produce. The parameterised tests read these fields, and a
// row never changes after Commands() has built it.
struct CommandCase {
    const char* name;
    std::vector<Path> paths;
    // Uses the RF tunnel when the channel is an RF type; otherwise the link answers itself.
    bool radio = false;
    // A positive value only makes SetUp shorten the serial read time-out to 40 ms; the value
    // itself is not read elsewhere in this file.
    int longMs = 0;                   // serial: a command that takes long
    // AnswerOneByteShort expects "nothing read" when this is 1, because the shortened answer is
    // then empty, and "wrong count" otherwise.
    std::size_t serialAnswer = 1;     // serial answer length
    // The index drives two tests. At 0, a wrong first byte is read as a device status. Below 0,
    // off the radio, the status table is skipped and a single error byte is expected to be a wrong
    // answer.
    int statusIndexSerial = -1;       // where the status byte sits; -1: the answer has none
    int statusIndexUsb = -1;
    // WrongFirstByte expects KvDeviceErrorStatus of this byte XOR 0x5A when the status is the
    // first byte; with the default 1 that is 0x5B.
    std::uint8_t successByte = 1;     // the status byte that means success
    Mapping mapped = {};              // status bytes the command maps itself
    Mapping rfRemote = {};            // remote status bytes (radio path)
    // Status expected when the link itself reports 255 on the radio path; rows where the link's
    // 255 means no connection override this default.
    KvStatus rfLink255 = KVLIB_ERR_INTERFACE_FF;
    // The status a good exchange returns, in Succeeds and after the retry in NoAnswer; DeviceMode
    // expects the online-mode info status here instead of plain success.
    KvStatus success = KVLIB_ERR_SUCCESS;
    // Applied to the target before the first run and again before each repeat. A command that
    // changed the device, such as a stop clearing the running program, therefore finds the same
    // state the second time.
    std::function<void(SimDevice&)> prepare = [](SimDevice&) {};
    // Runs the command; on success it also checks what came back and what the device did.
    std::function<KvStatus(const DeviceChannel&, SimDevice&)> run;
};

// The eight parameter bytes sent with distance sensor mode 1; the DistanceSensors row expects the
// device to store the mode followed by exactly these bytes.
const std::uint8_t kDistanceParams[8] = {4, 9, 0x34, 0x12, 0x78, 0x56, 3, 1};

// Reached only through AllCommands, so the table is built once. Rows use designated initializers,
// so every field a row leaves out keeps the default from CommandCase.
std::vector<CommandCase> Commands()
{
    std::vector<CommandCase> c;
    // The mapping most commands share off the radio: 0xF5 becomes its own interface status, and
    // 0x17 must come back as 0xE0001F17. The 0x17 entry appears with that same status in every
    // table in this file.
    const Mapping generic = {{0xF5, KVLIB_ERR_INTERFACE_F5}, {0x17, 0xE0001F17}};
    // The shared mapping on the radio path, where a 255 from the remote interface is expected as
    // KVLIB_ERR_INTERFACE_FF.
    const Mapping remote = {{255, KVLIB_ERR_INTERFACE_FF}, {0x17, 0xE0001F17}};

    // There is no Rf80 path, because ByTypeAndConnection expects firmware reads to be refused over
    // the radio. With no status index, StatusBytes expects an error byte in the answer to count as
    // a wrong return value.
    c.push_back({.name = "Firmware",
                 .paths = {Path::Serial, Path::Usb, Path::Link110},
                 .serialAnswer = 5,
                 .prepare = [](SimDevice& d) { d.setFirmware(kvwire::PackVersion(1, 58, 1, 4)); },
                 .run = [](const DeviceChannel& ch, SimDevice&) {
                     std::uint32_t v = 0;
                     KvStatus s = kvproto::GetFirmwareVersion(ch, &v);
                     // This also covers the failure paths: v must stay 0 unless the call succeeds.
                     EXPECT_EQ(v, s == KVLIB_ERR_SUCCESS ? kvwire::PackVersion(1, 58, 1, 4) : 0u);
                     return s;
                 }});
    // On failure every field must read 0, so these checks cover what GetSerialNumbers leaves in
    // the struct, not only the status it returns.
    c.push_back({.name = "SerialNumbers",
                 .paths = {Path::Serial, Path::Usb, Path::Link110},
                 .serialAnswer = 14,
                 .prepare = [](SimDevice& d) { d.setSerialNumbers(0x11223344, 0x55667788, 0x99AABBCC, 2); },
                 .run = [](const DeviceChannel& ch, SimDevice&) {
                     kvproto::SerialNumbers n;
                     KvStatus s = kvproto::GetSerialNumbers(ch, &n);
                     bool ok = s == KVLIB_ERR_SUCCESS;
                     EXPECT_EQ(n.number[0], ok ? 0x11223344u : 0u);
                     EXPECT_EQ(n.number[1], ok ? 0x55667788u : 0u);
                     EXPECT_EQ(n.number[2], ok ? 0x99AABBCCu : 0u);
                     EXPECT_EQ(n.info, ok ? 2 : 0);
                     return s;
                 }});
    // The answer has no status byte on any path, so off the radio the status table is empty. On
    // the radio, the link's 255 is expected as no connection, while the remote's 255 keeps the
    // shared INTERFACE_FF mapping.
    c.push_back({.name = "DeviceMode",
                 .paths = {Path::Serial, Path::Usb, Path::Rf80, Path::Link110},
                 .radio = true,
                 .serialAnswer = 3,
                 .rfRemote = remote,
                 .rfLink255 = KVLIB_ERR_RF_NO_CONNECTION,
                 .success = KVLIB_INFO_ONLINE_MODUS,
                 .run = [](const DeviceChannel& ch, SimDevice&) { return kvproto::GetDeviceMode(ch); }});
    // The status is the first byte on serial and USB, and the serial answer is the default single
    // byte, so on serial a one-byte-short answer arrives empty.
    c.push_back({.name = "ResetOutputs",
                 .paths = {Path::Serial, Path::Usb, Path::Rf80, Path::Link110},
                 .radio = true,
                 .statusIndexSerial = 0,
                 .statusIndexUsb = 0,
                 .mapped = generic,
                 .rfRemote = remote,
                 .run = [](const DeviceChannel& ch, SimDevice&) { return kvproto::ResetOutputs(ch); }});
    // There is no serial path, because the serial line refuses this command with
    // KVLIB_ERR_WRONG_PORT without sending anything (see the refusal tests).
    c.push_back({.name = "CommMode",
                 .paths = {Path::Usb, Path::Rf80, Path::Link110},
                 .radio = true,
                 .statusIndexUsb = 0,
                 .mapped = generic,
                 .rfRemote = remote,
                 .run = [](const DeviceChannel& ch, SimDevice& d) {
                     // Starting at 0xFFFF lets the failure branch show that SetCommMode wrote 0
                     // rather than leaving the value untouched.
                     std::uint16_t result = 0xFFFF;
                     KvStatus s = kvproto::SetCommMode(ch, 3, 0, &result);
                     if (s == KVLIB_ERR_SUCCESS) {
                         // Mode 3 with second argument 0 gives 3, in line with the packing shown
                         // in the CommMode test, where mode 1 with 2 gives 0x0201.
                         EXPECT_EQ(result, 3);
                         EXPECT_EQ(d.commMode(), 3);
                     } else {
                         EXPECT_EQ(result, 0);
                     }
                     return s;
                 }});
    // The radio table adds remote byte 1 mapped to success, so injecting that byte must not fail
    // the command.
    c.push_back({.name = "DistanceSensors",
                 .paths = {Path::Serial, Path::Usb, Path::Rf80, Path::Link110},
                 .radio = true,
                 .statusIndexSerial = 0,
                 .statusIndexUsb = 0,  // the status poll that follows the request
                 .mapped = generic,
                 .rfRemote = {{255, KVLIB_ERR_RF_NO_CONNECTION}, {0x17, 0xE0001F17}, {1, KVLIB_ERR_SUCCESS}},
                 .rfLink255 = KVLIB_ERR_RF_NO_CONNECTION,
                 .run = [](const DeviceChannel& ch, SimDevice& d) {
                     KvStatus s = kvproto::SetDistanceSensorMode(ch, 1, kDistanceParams);
                     if (s == KVLIB_ERR_SUCCESS) {
                         auto got = d.distanceSettings();
                         EXPECT_EQ(got[0], 1);
                         // Byte 0 of the stored settings is the mode and bytes 1 to 8 are the
                         // parameters.
                         EXPECT_EQ(std::memcmp(got.data() + 1, kDistanceParams, 8), 0);
                     }
                     return s;
                 }});
    // The row does not set radio, so on Link110 the link answers itself and the off-radio table
    // applies; only Rf80 uses rfRemote. There is no serial path, which refuses this command with
    // WRONG_PORT.
    c.push_back({.name = "StatusPoll",
                 .paths = {Path::Usb, Path::Rf80, Path::Link110},
                 .statusIndexUsb = 0,
                 .mapped = generic,
                 .rfRemote = {{255, KVLIB_ERR_RF_NO_CONNECTION}, {0x17, 0xE0001F17}, {1, KVLIB_ERR_SUCCESS}},
                 .rfLink255 = KVLIB_ERR_RF_NO_CONNECTION,
                 .run = [](const DeviceChannel& ch, SimDevice&) { return kvproto::PollStatus(ch); }});
    // The serial answer is 81 bytes: the status byte at index 0 followed by the 80-byte name.
    // Because longMs is set, SetUp cuts the port time-out so that a silent device fails quickly.
    c.push_back({.name = "ProgramName",
                 .paths = {Path::Serial, Path::Usb, Path::Rf80, Path::Link110},
                 .radio = true,
                 .longMs = 5000,
                 .serialAnswer = 81,
                 .statusIndexSerial = 0,
                 .statusIndexUsb = 0,
                 .mapped = generic,
                 .rfRemote = remote,
                 .prepare = [](SimDevice& d) { d.setProgram(1, "Ampel 2"); },
                 .run = [](const DeviceChannel& ch, SimDevice&) {
                     std::uint8_t name[80];
                     // Filling with 0x55 makes both checks meaningful: on success the bytes after
                     // "Ampel 2" must be zero, and on failure the whole buffer must be cleared.
                     std::memset(name, 0x55, sizeof name);
                     KvStatus s = kvproto::GetProgramName(ch, 1, name);
                     std::uint8_t expected[80] = {};
                     if (s == KVLIB_ERR_SUCCESS)
                         std::memcpy(expected, "Ampel 2", 7);
                     EXPECT_EQ(std::memcmp(name, expected, 80), 0);
                     return s;
                 }});
    // The answer has no status byte, so off the radio an injected error byte should read as a
    // wrong answer. The row does not set radio, so on Link110 prepare and the read concern the
    // link's own settings, while Rf80 goes through the tunnel with the remote mapping.
    c.push_back({.name = "SettingsRead",
                 .paths = {Path::Serial, Path::Usb, Path::Rf80, Path::Link110},
                 .serialAnswer = 8,
                 .rfRemote = remote,
                 .prepare = [](SimDevice& d) { d.setRf(true, kvwire::PackVersion(0, 44, 0, 3), 0x05, 17, 2); },
                 .run = [](const DeviceChannel& ch, SimDevice&) {
                     std::uint8_t block[8];
                     KvStatus s = kvproto::ReadSettingsBlock(ch, block);
                     if (s == KVLIB_ERR_SUCCESS) {
                         // Bytes 6 and 7 are the 17 and 2 given to setRf. Byte 5 is the 0x05 given
                         // to it with bit 7 set; AnInterfaceWithoutRadioReportsNoModule expects
                         // that bit clear when no radio is set up.
                         const std::uint8_t expected[8] = {0x7E, 3, 0, 44, 0, 0x85, 17, 2};
                         EXPECT_EQ(std::memcmp(block, expected, 8), 0);
                     }
                     return s;
                 }});
    // The status is at index 1, with 0 meaning success. The table holds the three radio-setting
    // refusals that TheDeviceChecksWhatItIsToStore also provokes. There is no Rf80 path, because
    // settings writes over the radio are refused.
    c.push_back({.name = "SettingsWrite",
                 .paths = {Path::Serial, Path::Usb, Path::Link110},
                 .serialAnswer = 2,
                 .statusIndexSerial = 1,
                 .statusIndexUsb = 1,
                 .successByte = 0,
                 .mapped = {{221, KVLIB_ERR_RF_WRONG_SUB_CHANNEL},
                            {222, KVLIB_ERR_RF_WRONG_CHANNEL},
                            {223, KVLIB_ERR_RF_NOT_INSTALLED},
                            {0xF5, KVLIB_ERR_INTERFACE_F5},
                            {0x17, 0xE0001F17}},
                 .prepare = [](SimDevice& d) { d.setRf(true, kvwire::PackVersion(0, 44, 0, 3), 0, 2, 1); },
                 .run = [](const DeviceChannel& ch, SimDevice& d) {
                     // Channel 40 and member 3 lie within the ranges the settings test accepts:
                     // channel up to 80, member up to 3.
                     KvStatus s = kvproto::WriteSettingsBlock(ch, 0x03, 40, 3);
                     if (s == KVLIB_ERR_SUCCESS) {
                         // The device stores the first argument with bit 7 set, so 0x03 is kept as
                         // 0x83.
                         EXPECT_EQ(d.rfSettings(), (std::array<std::uint8_t, 3>{0x83, 40, 3}));
                     }
                     return s;
                 }});
    // prepare gives the device the third serial number 0x1234, the same value passed to
    // MakeSerialSettings below. The settings test shows that a mismatch there fails with
    // KVLIB_ERR_IF_MEM_VERIFY.
    c.push_back({.name = "SerialSettingsWrite",
                 .paths = {Path::Serial, Path::Usb, Path::Link110},
                 .longMs = 12000,
                 .serialAnswer = 2,
                 .statusIndexSerial = 1,
                 .statusIndexUsb = 0,  // the status poll that follows the request
                 .mapped = {{230, KVLIB_ERR_POWER_TOO_LOW},
                            {235, KVLIB_ERR_IF_MEM_VERIFY},
                            {255, KVLIB_ERR_IF_MEM_ADDRESS},
                            {0xF5, KVLIB_ERR_INTERFACE_F5},
                            {0x17, 0xE0001F17}},
                 .prepare = [](SimDevice& d) { d.setSerialNumbers(0x0000A001, 0, 0x1234, 1); },
                 .run = [](const DeviceChannel& ch, SimDevice& d) {
                     auto data = kvproto::MakeSerialSettings(0xCAFE, 0x1234, 2);
                     KvStatus s = kvproto::WriteSerialSettings(ch, data.data());
                     if (s == KVLIB_ERR_SUCCESS) {
                         // The first argument of MakeSerialSettings ends up as the second serial
                         // number, and the third argument as the info value.
                         EXPECT_EQ(d.serialNumbers()[1], 0xCAFEu);
                         EXPECT_EQ(d.serialInfo(), 2);
                     }
                     return s;
                 }});
    // Serial and USB only, because ByTypeAndConnection expects program starts to be refused over
    // the radio. Status bytes 232, 243 and 244 all map to no program.
    c.push_back({.name = "StartProgram",
                 .paths = {Path::Serial, Path::Usb},
                 .longMs = 5000,
                 .statusIndexSerial = 0,
                 .statusIndexUsb = 0,
                 .mapped = {{232, KVLIB_ERR_IF_NO_PROGRAM},
                            {243, KVLIB_ERR_IF_NO_PROGRAM},
                            {244, KVLIB_ERR_IF_NO_PROGRAM},
                            {237, KVLIB_ERR_IF_PROGRAM_IS_RUNNING},
                            {251, KVLIB_ERR_DOWNLOAD_CRC},
                            {0xF5, KVLIB_ERR_INTERFACE_F5},
                            {0x17, 0xE0001F17}},
                 .prepare =
                     [](SimDevice& d) {
                         // Program 0 exists and nothing runs, so the start succeeds; re-running
                         // prepare before a repeat stops program 0 from still counting as running.
                         d.setProgram(0, "Lauflicht");
                         d.setRunningProgram(-1);
                     },
                 .run = [](const DeviceChannel& ch, SimDevice& d) {
                     KvStatus s = kvproto::StartProgram(ch, 0);
                     EXPECT_EQ(d.runningProgram(), s == KVLIB_ERR_SUCCESS ? 0 : d.runningProgram());
                     return s;
                 }});
    // prepare marks program 2 as running so that each run has something to stop. The row sets
    // radio, so on Link110 the stop reaches the remote.
    c.push_back({.name = "StopProgram",
                 .paths = {Path::Serial, Path::Usb, Path::Rf80, Path::Link110},
                 .radio = true,
                 .statusIndexSerial = 0,
                 .statusIndexUsb = 0,
                 .mapped = {{236, KVLIB_ERR_IF_NO_PROGRAM_IS_RUNNING}, {0xF5, KVLIB_ERR_INTERFACE_F5}, {0x17, 0xE0001F17}},
                 .rfRemote = {{236, KVLIB_ERR_IF_NO_PROGRAM_IS_RUNNING}, {255, KVLIB_ERR_INTERFACE_FF}, {0x17, 0xE0001F17}},
                 .prepare = [](SimDevice& d) { d.setRunningProgram(2); },
                 .run = [](const DeviceChannel& ch, SimDevice& d) {
                     KvStatus s = kvproto::StopProgram(ch);
                     if (s == KVLIB_ERR_SUCCESS) {
                         EXPECT_EQ(d.runningProgram(), -1);
                     }
                     return s;
                 }});
    // Serial and USB only. Here a wrong memory block (252) and a wrong parameter (255) have their
    // own statuses.
    c.push_back({.name = "SetProgramActive",
                 .paths = {Path::Serial, Path::Usb},
                 .longMs = 5000,
                 .statusIndexSerial = 0,
                 .statusIndexUsb = 0,
                 .mapped = {{232, KVLIB_ERR_IF_NO_PROGRAM},
                            {243, KVLIB_ERR_IF_NO_PROGRAM},
                            {244, KVLIB_ERR_IF_NO_PROGRAM},
                            {252, KVLIB_ERR_DOWNLOAD_WRONG_MEM_BLOCK},
                            {255, KVLIB_ERR_DOWNLOAD_WRONG_PARAMETER},
                            {0xF5, KVLIB_ERR_INTERFACE_F5},
                            {0x17, 0xE0001F17}},
                 .prepare = [](SimDevice& d) { d.setProgram(2, "RAM-Test"); },
                 .run = [](const DeviceChannel& ch, SimDevice& d) {
                     // prepare stored a program in block 2, so activating it succeeds.
                     KvStatus s = kvproto::SetProgramActive(ch, 2);
                     if (s == KVLIB_ERR_SUCCESS) {
                         EXPECT_EQ(d.activeProgram(), 2);
                     }
                     return s;
                 }});
    // Link110 with radio, so the target is the remote. prepare sets the remote's serial numbers
    // and firmware, which must come back in the 35-byte info block read for sub-address 1.
    c.push_back({.name = "RfRemoteInfo",
                 .paths = {Path::Link110},
                 .radio = true,
                 .rfRemote = remote,
                 .prepare = [](SimDevice& d) {
                     d.setSerialNumbers(0x0000C123, 7, 8, 1);
                     d.setFirmware(kvwire::PackVersion(1, 66, 0, 3));
                 },
                 .run = [](const DeviceChannel& ch, SimDevice&) {
                     std::uint8_t info[35];
                     KvStatus s = kvproto::ReadRfRemoteInfo(ch, 1, info);
                     if (s == KVLIB_ERR_SUCCESS) {
                         // The block starts with 0xFA; the serial numbers and firmware sit at
                         // offsets defined in kvwire.
                         EXPECT_EQ(info[0], 0xFA);
                         EXPECT_EQ(kvwire::GetU32(info + kvwire::kRfInfoSerials), 0x0000C123u);
                         EXPECT_EQ(kvwire::GetU32(info + kvwire::kRfInfoFirmware), kvwire::PackVersion(1, 66, 0, 3));
                     }
                     return s;
                 }});
    return c;
}

// A test parameter: an index into AllCommands() and one of that row's paths. The index stays valid
// because the table is built once and never changed.
struct Param {
    std::size_t command;
    Path path;
};

bool OnRadio(const Param& p);

// googletest finds PrintTo by argument-dependent lookup and uses it to print a Param in failure
// messages instead of raw bytes.
void PrintTo(const Param& p, std::ostream* os);

// The function-local static builds the table on first use, which is no later than the first
// INSTANTIATE_TEST_SUITE_P call, and then returns the same vector each time.
const std::vector<CommandCase>& AllCommands()
{
    static const std::vector<CommandCase> commands = Commands();
    return commands;
}

// Rf80 is always on the radio; Link110 is on the radio only when the row sets radio. For example,
// StatusPoll on Link110 is not, so it uses the off-radio table, while StopProgram on Link110 is.
bool OnRadio(const Param& p)
{
    return p.path == Path::Rf80 || (p.path == Path::Link110 && AllCommands()[p.command].radio);
}

void PrintTo(const Param& p, std::ostream* os) { *os << AllCommands()[p.command].name << " on " << PathName(p.path); }

// Walks the rows in table order and each row's paths in order. With radioOnly set, it keeps only
// the radio pairs for RadioCommandTest; Firmware, for example, yields three params, none of them
// radio.
std::vector<Param> AllParams(bool radioOnly)
{
    std::vector<Param> params;
    const auto& commands = AllCommands();
    for (std::size_t i = 0; i < commands.size(); ++i)
        for (Path p : commands[i].paths)
            if (!radioOnly || OnRadio({i, p}))
                params.push_back({i, p});
    return params;
}

// Builds names such as "ProgramName_Rf80". Each name is unique because command names differ and
// each row lists each path only once.
std::string ParamName(const ::testing::TestParamInfo<Param>& info)
{
    return std::string(AllCommands()[info.param.command].name) + "_" + PathName(info.param.path);
}

// Fixture for one command on one path. SetUp builds a fresh bench for every test, so faults and
// device state never carry over from one test to the next.
class CommandTest : public ::testing::TestWithParam<Param> {
protected:
    const CommandCase& command() const { return AllCommands()[GetParam().command]; }
    Path path() const { return GetParam().path; }
    bool onRadio() const { return OnRadio(GetParam()); }

    // The ASSERT stops the test when the serial bench could not start; prepare then sets up the
    // target before any run.
    void SetUp() override
    {
        bench_.emplace(path(), command().radio);
        ASSERT_TRUE(bench_->ok());
        command().prepare(bench_->target());
        // A silent device makes a long command wait its repetitions out; keep that short.
        if (command().longMs > 0)
            bench_->setPortTimeout(40);
    }

    // run receives the target rather than the wire, so its checks look at the device whose state
    // the command reads or changes.
    KvStatus Run() { return command().run(bench_->channel(), bench_->target()); }
    // Faults go to the wire device, which on the radio paths is the link, even when the checks
    // look at the remote.
    void Inject(FaultKind kind, std::uint8_t value = 0) { bench_->wire().injectFault(Fault{kind, value, 1}); }

    // Optional because Bench needs its path at construction, and the path is only known from
    // GetParam() inside SetUp.
    std::optional<Bench> bench_;
};

TEST_P(CommandTest, Succeeds)
{
    EXPECT_EQ(Run(), command().success);
    // And again: the exchange leaves nothing behind on the line.
    command().prepare(bench_->target());
    EXPECT_EQ(Run(), command().success);
}

// Radio paths always expect KVLIB_ERR_WRONG_RETURN_VALUE, as do answers whose status byte is not
// first or that have none.
TEST_P(CommandTest, WrongFirstByte)
{
    Inject(FaultKind::WrongFirstByte);
    KvStatus expected = KVLIB_ERR_WRONG_RETURN_VALUE;
    int index = path() == Path::Serial ? command().statusIndexSerial : command().statusIndexUsb;
    if (!onRadio() && index == 0)
        expected = KvDeviceErrorStatus(command().successByte ^ 0x5A);
    EXPECT_EQ(Run(), expected);
}

// Checks every byte in the command's status table. Whenever the pair runs on the radio, the radio
// table is used regardless of the per-path index.
TEST_P(CommandTest, StatusBytes)
{
    int index = path() == Path::Serial ? command().statusIndexSerial : command().statusIndexUsb;
    const Mapping& table = onRadio() ? command().rfRemote : command().mapped;
    // An empty table, or an answer without a status byte off the radio, gets a single 0xF5 check
    // instead of the loop.
    if (table.empty() || (!onRadio() && index < 0)) {
        // No status byte: an error byte in its place is a wrong answer.
        Inject(FaultKind::ErrorByte, 0xF5);
        EXPECT_EQ(Run(), onRadio() ? KVLIB_ERR_INTERFACE_F5 : KVLIB_ERR_WRONG_RETURN_VALUE);
        return;
    }
    // Each entry injects one fault and runs once; SCOPED_TRACE adds the byte to any failure so the
    // failing row can be found.
    for (const auto& [byte, status] : table) {
        SCOPED_TRACE(static_cast<int>(byte));
        Inject(FaultKind::ErrorByte, byte);
        EXPECT_EQ(Run(), status);
    }
}

// On serial, Firmware's 5-byte answer arrives as 4 bytes and is a wrong count, while ResetOutputs'
// single byte arrives as nothing. USB and radio paths report an underrun instead.
TEST_P(CommandTest, AnswerOneByteShort)
{
    Inject(FaultKind::ShortAnswer);
    KvStatus expected = KVLIB_ERR_DATA_UNDERRUN;
    if (path() == Path::Serial)
        expected = command().serialAnswer == 1 ? KVLIB_ERR_READ_COM_NOTHING : KVLIB_ERR_READ_COM_NUMBER;
    EXPECT_EQ(Run(), expected);
}

// Serial reports that nothing was read; every other path reports a time-out.
TEST_P(CommandTest, NoAnswer)
{
    Inject(FaultKind::NoAnswer);
    EXPECT_EQ(Run(), path() == Path::Serial ? KVLIB_ERR_READ_COM_NOTHING : KVLIB_ERR_TIMEOUT);
    // The device answers again afterwards (it may have carried the command out).
    command().prepare(bench_->target());
    EXPECT_EQ(Run(), command().success);
}

// The same commands where they go through the radio.
class RadioCommandTest : public CommandTest {};

// RadioCommandTest shares the fixture, and its suite gets only the radio params. Statuses reported
// by the link itself are injected on the wire device. The expected status for 255 comes from the
// row, because some commands read it as no connection.
TEST_P(RadioCommandTest, LinkStatus)
{
    const std::pair<std::uint8_t, KvStatus> cases[] = {
        {217, KVLIB_ERR_RF_TIMEOUT_1},
        {255, command().rfLink255},
        {237, KVLIB_ERR_IF_PROGRAM_IS_RUNNING},
        {0x17, 0xE0001F17},
    };
    for (const auto& [link, status] : cases) {
        SCOPED_TRACE(static_cast<int>(link));
        Inject(FaultKind::LinkStatus, link);
        EXPECT_EQ(Run(), status);
    }
}

// Makes the wire device disappear. On serial any of the three port errors is accepted; every other
// path must report the device as not present.
TEST_P(CommandTest, DeviceGone)
{
    bench_->wire().setGone(true);
    KvStatus s = Run();
    if (path() == Path::Serial) {
        EXPECT_TRUE(s == KVLIB_ERR_READ_COM_NOTHING || s == KVLIB_ERR_READ_COM || s == KVLIB_ERR_WRITE_COM) << s;
    } else {
        EXPECT_EQ(s, KVLIB_ERR_DEVICE_NOT_PRESENT);
    }
}

// Both suites share the prefix Protocol. CommandTest gets every pair, including the radio ones;
// RadioCommandTest gets only the radio ones.
INSTANTIATE_TEST_SUITE_P(Protocol, CommandTest, ::testing::ValuesIn(AllParams(false)), ParamName);
INSTANTIATE_TEST_SUITE_P(Protocol, RadioCommandTest, ::testing::ValuesIn(AllParams(true)), ParamName);

// ---- Answers that come from the device's state -------------------------------------------

TEST(DeviceMode, EveryModeAnswer)
{
    // running is passed to setRunningProgram, where -1 means no program runs; each value must map
    // to its own mode status.
    struct Case {
        int running;
        KvStatus expected;
    } cases[] = {
        {-1, KVLIB_INFO_ONLINE_MODUS},
        {0, KVLIB_INFO_PROGRAM_0_IS_RUNNING},
        {1, KVLIB_INFO_PROGRAM_1_IS_RUNNING},
        {2, KVLIB_INFO_PROGRAM_2_IS_RUNNING},
    };
    // The bench is built with radio set, so on Rf80 setRunningProgram acts on the remote interface
    // behind the link.
    for (Path p : {Path::Serial, Path::Usb, Path::Rf80}) {
        Bench bench(p, true);
        ASSERT_TRUE(bench.ok());
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(PathName(p)) + " " + std::to_string(c.running));
            bench.target().setRunningProgram(c.running);
            EXPECT_EQ(kvproto::GetDeviceMode(bench.channel()), c.expected);
        }
    }
}

TEST(DeviceMode, ModesThisLibraryDoesNotKnow)
{
    // What a device with another firmware might answer: an unknown mode, or a program
    // block that does not exist.
    struct Case {
        // On USB the mode byte sits at answer index 1 and the program byte right after it. The
        // cases show that mode 1 with program 0 to 2 means that program runs, program 3 is out of
        // range, and mode 2 is unknown.
        std::size_t modeIndex;
        std::uint8_t mode;
        std::uint8_t program;
        KvStatus expected;
    } cases[] = {
        {1, 2, 0, KVLIB_ERR_IF_NOT_SUPPORTET_MODUS},
        {1, 1, 3, KVLIB_ERR_IF_WRONG_PROG_NUMBER},
        {1, 1, 1, KVLIB_INFO_PROGRAM_1_IS_RUNNING},
    };
    UsbBench usb(KV_TYPE_VEXA_USB);
    std::shared_ptr<SimDevice> remote;
    UsbBench rf(MakeLinkWithRemote(&remote), KV_TYPE_VEXA_RF, 1);
    for (const auto& c : cases) {
        // The trace packs mode and program into one number; for example, mode 1 with program 3
        // shows as 259.
        SCOPED_TRACE(static_cast<int>(c.mode) * 256 + c.program);
        usb.device->injectFault(Fault{FaultKind::SetByte, c.mode, 1, c.modeIndex});
        usb.device->injectFault(Fault{FaultKind::SetByte, c.program, 1, c.modeIndex + 1});
        EXPECT_EQ(kvproto::GetDeviceMode(usb.channel), c.expected);
        // Through the radio the mode and program are the two data bytes.
        rf.device->injectFault(Fault{FaultKind::SetByte, c.mode, 1, 3});
        rf.device->injectFault(Fault{FaultKind::SetByte, c.program, 1, 4});
        EXPECT_EQ(kvproto::GetDeviceMode(rf.channel), c.expected);
    }
}

// One sequence on one device per path, where each step relies on the state the previous one left.
// It runs through an empty block, a damaged program, nothing running, a good program started and
// running, then stopped, and finally activation of an empty block and of a block that does not
// exist.
TEST(Programs, TheDeviceRefusesWhatItCannotDo)
{
    for (Path p : {Path::Serial, Path::Usb}) {
        SCOPED_TRACE(PathName(p));
        Bench bench(p, false);
        ASSERT_TRUE(bench.ok());
        bench.setPortTimeout(kPortTimeoutMs);
        SimDevice& d = bench.target();
        const DeviceChannel& ch = bench.channel();
        EXPECT_EQ(kvproto::StartProgram(ch, 1), KVLIB_ERR_IF_NO_PROGRAM);
        // The CRC status shows that the device tells a damaged program apart from a missing one.
        d.setProgram(1, "kaputt", /*damaged=*/true);
        EXPECT_EQ(kvproto::StartProgram(ch, 1), KVLIB_ERR_DOWNLOAD_CRC);
        EXPECT_EQ(kvproto::StopProgram(ch), KVLIB_ERR_IF_NO_PROGRAM_IS_RUNNING);
        d.setProgram(0, "gut");
        EXPECT_EQ(kvproto::StartProgram(ch, 0), KVLIB_ERR_SUCCESS);
        EXPECT_EQ(kvproto::GetDeviceMode(ch), KVLIB_INFO_PROGRAM_0_IS_RUNNING);
        EXPECT_EQ(kvproto::StartProgram(ch, 0), KVLIB_ERR_IF_PROGRAM_IS_RUNNING);
        EXPECT_EQ(kvproto::StopProgram(ch), KVLIB_ERR_SUCCESS);
        EXPECT_EQ(kvproto::GetDeviceMode(ch), KVLIB_INFO_ONLINE_MODUS);
        EXPECT_EQ(kvproto::SetProgramActive(ch, 2), KVLIB_ERR_IF_NO_PROGRAM);
        // Block 3 is refused as a wrong memory block when activated, but as no program when
        // started.
        EXPECT_EQ(kvproto::SetProgramActive(ch, 3), KVLIB_ERR_DOWNLOAD_WRONG_MEM_BLOCK);
        EXPECT_EQ(kvproto::StartProgram(ch, 3), KVLIB_ERR_IF_NO_PROGRAM);
    }
}

TEST(Programs, StopThroughTheRadioWhenNothingRuns)
{
    // No prepare runs here, so nothing is running on the remote, and the stop must come back as
    // the remote's own refusal through the tunnel.
    Bench bench(Path::Rf80, true);
    EXPECT_EQ(kvproto::StopProgram(bench.channel()), KVLIB_ERR_IF_NO_PROGRAM_IS_RUNNING);
}

TEST(Settings, TheDeviceChecksWhatItIsToStore)
{
    for (Path p : {Path::Serial, Path::Usb}) {
        SCOPED_TRACE(PathName(p));
        Bench bench(p, false);
        ASSERT_TRUE(bench.ok());
        SimDevice& d = bench.target();
        const DeviceChannel& ch = bench.channel();
        // Radio settings: no module, then a channel and a member number out of range.
        EXPECT_EQ(kvproto::WriteSettingsBlock(ch, 0, 10, 1), KVLIB_ERR_RF_NOT_INSTALLED);
        d.setRf(true, kvwire::PackVersion(0, 44, 0, 3), 0, 2, 1);
        // Channel 81 is refused and 80 accepted; member 4 is refused and 3 accepted.
        EXPECT_EQ(kvproto::WriteSettingsBlock(ch, 0, 81, 1), KVLIB_ERR_RF_WRONG_CHANNEL);
        EXPECT_EQ(kvproto::WriteSettingsBlock(ch, 0, 80, 4), KVLIB_ERR_RF_WRONG_SUB_CHANNEL);
        EXPECT_EQ(kvproto::WriteSettingsBlock(ch, 0, 80, 3), KVLIB_ERR_SUCCESS);

        // Serial numbers: the CRC covers the third serial number the device keeps.
        d.setSerialNumbers(0xA001, 5, 0x3333, 1);
        auto wrongCrc = kvproto::MakeSerialSettings(0xBEEF, 0x4444, 2);
        EXPECT_EQ(kvproto::WriteSerialSettings(ch, wrongCrc.data()), KVLIB_ERR_IF_MEM_VERIFY);
        auto noMarker = kvproto::MakeSerialSettings(0xBEEF, 0x3333, 2);
        // Clearing the byte three past kSerialSettingsInfo must give a memory address error even
        // though the CRC matches, since 0x3333 is the device's third number.
        noMarker[kvwire::kSerialSettingsInfo + 3] = 0;
        EXPECT_EQ(kvproto::WriteSerialSettings(ch, noMarker.data()), KVLIB_ERR_IF_MEM_ADDRESS);
        // 650 centivolts is 6.50 V, too low for the write, and the second serial number must stay
        // 5. At 900 centivolts (9.00 V) the same data is stored.
        d.setSupplyCentivolts(650);
        auto good = kvproto::MakeSerialSettings(0xBEEF, 0x3333, 2);
        EXPECT_EQ(kvproto::WriteSerialSettings(ch, good.data()), KVLIB_ERR_POWER_TOO_LOW);
        EXPECT_EQ(d.serialNumbers()[1], 5u);
        d.setSupplyCentivolts(900);
        EXPECT_EQ(kvproto::WriteSerialSettings(ch, good.data()), KVLIB_ERR_SUCCESS);
        EXPECT_EQ(d.serialNumbers()[1], 0xBEEFu);
    }
}

// Without setRf, the block still starts with 0x7E, and bit 7 of byte 5 stays clear.
TEST(Settings, AnInterfaceWithoutRadioReportsNoModule)
{
    UsbBench usb(KV_TYPE_VEXA_USB);
    std::uint8_t block[8];
    ASSERT_EQ(kvproto::ReadSettingsBlock(usb.channel, block), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(block[0], 0x7E);
    EXPECT_EQ(block[5] & 0x80, 0);
}

// A pipe time-out of 1234 ms must read back unchanged after one write that failed because the
// device was gone and one that succeeded.
TEST(Settings, USBWriteRestoresThePipeTimeout)
{
    UsbBench usb(KV_TYPE_VEXA_USB);
    ASSERT_EQ(kvusb::SetPipeTimeout(usb.control.get(), 1234), KVLIB_ERR_SUCCESS);
    auto data = kvproto::MakeSerialSettings(1, 0, 1);
    usb.device->setGone(true);
    EXPECT_EQ(kvproto::WriteSerialSettings(usb.channel, data.data()), KVLIB_ERR_DEVICE_NOT_PRESENT);
    usb.device->setGone(false);
    EXPECT_EQ(kvproto::WriteSerialSettings(usb.channel, data.data()), KVLIB_ERR_SUCCESS);
    std::uint32_t ms = 0;
    ASSERT_EQ(kvusb::GetPipeTimeout(usb.control.get(), &ms), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(ms, 1234u);
}

// Mode 7 is refused with interface status FE. The result puts the second argument in the high
// byte, so mode 1 with 2 gives 0x0201.
TEST(CommMode, TheDeviceRefusesAnUnknownMode)
{
    UsbBench usb(KV_TYPE_VEXA_USB);
    std::uint16_t result = 0;
    EXPECT_EQ(kvproto::SetCommMode(usb.channel, 7, 0, &result), KVLIB_ERR_INTERFACE_FE);
    EXPECT_EQ(kvproto::SetCommMode(usb.channel, 1, 2, &result), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(result, 0x0201);
}

// Mode 5 gets interface status FD both on the serial line and through the radio.
TEST(DistanceSensors, TheDeviceRefusesAnUnknownMode)
{
    Bench serial(Path::Serial, false);
    ASSERT_TRUE(serial.ok());
    EXPECT_EQ(kvproto::SetDistanceSensorMode(serial.channel(), 5, kDistanceParams), KVLIB_ERR_INTERFACE_FD);
    Bench rf(Path::Rf80, true);
    EXPECT_EQ(kvproto::SetDistanceSensorMode(rf.channel(), 5, kDistanceParams), KVLIB_ERR_INTERFACE_FD);
}

// Link status 215 means no connection only for ResetOutputs; GetDeviceMode reports the same byte
// as a plain device error.
TEST(RfLink, ResetWithoutConnectionToTheInterface)
{
    Bench rf(Path::Rf80, true);
    rf.wire().injectFault(Fault{FaultKind::LinkStatus, 215, 1});
    EXPECT_EQ(kvproto::ResetOutputs(rf.channel()), KVLIB_ERR_RF_NO_CONNECTION_C);
    // For other commands 215 is a plain device error.
    rf.wire().injectFault(Fault{FaultKind::LinkStatus, 215, 1});
    EXPECT_EQ(kvproto::GetDeviceMode(rf.channel()), KvDeviceErrorStatus(215));
}

// No remote is attached at sub-address 3, so the link times out for both the mode request and the
// info read. Sub-address 9 is refused as an invalid parameter instead.
TEST(RfLink, NoInterfaceAtTheSubAddress)
{
    auto link = std::make_shared<SimDevice>(KV_TYPE_RF_DATA_LINK);
    UsbBench rf(link, KV_TYPE_VEXA_RF, 3);
    EXPECT_EQ(kvproto::GetDeviceMode(rf.channel), KVLIB_ERR_RF_TIMEOUT_1);
    std::uint8_t info[35];
    EXPECT_EQ(kvproto::ReadRfRemoteInfo(rf.channel, 3, info), KVLIB_ERR_RF_TIMEOUT_1);
    EXPECT_EQ(kvproto::ReadRfRemoteInfo(rf.channel, 9, info), KVLIB_ERR_INVALID_FUNCTION_PARAM);
    // A link that found no interface at all has no sub-address to talk to.
    UsbBench alone(std::make_shared<SimDevice>(KV_TYPE_RF_DATA_LINK), KV_TYPE_RF_DATA_LINK, 0);
    // A channel with sub-address 0 to a link that has no interface gets the no-module status for
    // both radio requests.
    EXPECT_EQ(kvproto::GetDeviceMode(alone.channel), KVLIB_ERR_RF_NO_INTERFACE_MODULE_FOUND);
    EXPECT_EQ(kvproto::SetDistanceSensorMode(alone.channel, 1, kDistanceParams), KVLIB_ERR_RF_NO_INTERFACE_MODULE_FOUND);
}

// Two interfaces sit behind one link. Copying the channel and changing only rfSubAddress reaches
// the second interface, and the stop through b changes only that one.
TEST(RfLink, InterfacesAreReachedByTheirSubAddress)
{
    auto link = std::make_shared<SimDevice>(KV_TYPE_RF_DATA_LINK);
    auto first = std::make_shared<SimDevice>(KV_TYPE_VEXA_RF);
    auto second = std::make_shared<SimDevice>(KV_TYPE_VEXA_RF);
    link->attachRemote(2, first);
    link->attachRemote(5, second);
    second->setRunningProgram(2);
    UsbBench a(link, KV_TYPE_VEXA_RF, 2);
    DeviceChannel b = a.channel;
    b.rfSubAddress = 5;
    EXPECT_EQ(kvproto::GetDeviceMode(a.channel), KVLIB_INFO_ONLINE_MODUS);
    EXPECT_EQ(kvproto::GetDeviceMode(b), KVLIB_INFO_PROGRAM_2_IS_RUNNING);
    EXPECT_EQ(kvproto::StopProgram(b), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(second->runningProgram(), -1);
}

// On USB, EndTransfer adds exactly one request to the device's count; on serial, no byte reaches
// the device.
TEST(EndTransfer, ClearsWhatTheDeviceStillHadQueued)
{
    UsbBench usb(KV_TYPE_VEXA_USB);
    std::size_t before = usb.device->requestCount();
    kvproto::EndTransfer(usb.channel);
    EXPECT_EQ(usb.device->requestCount(), before + 1);
    // A serial device has no end-of-transfer request.
    SerialBench serial(KV_TYPE_VEXA_COM);
    kvproto::EndTransfer(serial.channel);
    EXPECT_EQ(serial.server.bytesReceived(), 0u);
}

// ---- Refusals without a word on the line ----------------------------------------------------

TEST(Refusals, OlderModelsGetNothingTheyCannotDo)
{
    // Every call for the older types is answered without touching the line, which the final check
    // of zero received bytes proves. The OSM model skips the firmware, serial-number and mode
    // checks. The two USB-only commands report a wrong port.
    for (int type : {KV_TYPE_OSTRAL, KV_TYPE_OSTRAL_SLAVE, KV_TYPE_VEXA_OSM}) {
        SCOPED_TRACE(type);
        SerialBench bench(type);
        ASSERT_TRUE(bench.ok);
        const DeviceChannel& ch = bench.channel;
        std::uint8_t buffer[80];
        std::uint16_t result;
        EXPECT_EQ(kvproto::StartProgram(ch, 0), KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT);
        EXPECT_EQ(kvproto::StopProgram(ch), KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT);
        EXPECT_EQ(kvproto::SetProgramActive(ch, 0), KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT);
        EXPECT_EQ(kvproto::GetProgramName(ch, 0, buffer), KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT);
        EXPECT_EQ(kvproto::ReadSettingsBlock(ch, buffer), KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT);
        EXPECT_EQ(kvproto::WriteSettingsBlock(ch, 0, 2, 1), KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT);
        auto data = kvproto::MakeSerialSettings(1, 2, 1);
        EXPECT_EQ(kvproto::WriteSerialSettings(ch, data.data()), KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT);
        EXPECT_EQ(kvproto::SetDistanceSensorMode(ch, 1, kDistanceParams), KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT);
        EXPECT_EQ(kvproto::SetCommMode(ch, 1, 0, &result), KVLIB_ERR_WRONG_PORT);
        EXPECT_EQ(kvproto::PollStatus(ch), KVLIB_ERR_WRONG_PORT);
        if (type != KV_TYPE_VEXA_OSM) {
            std::uint32_t v;
            kvproto::SerialNumbers n;
            EXPECT_EQ(kvproto::GetFirmwareVersion(ch, &v), KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT);
            EXPECT_EQ(kvproto::GetSerialNumbers(ch, &n), KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT);
            // Always online.
            EXPECT_EQ(kvproto::GetDeviceMode(ch), KVLIB_INFO_ONLINE_MODUS);
        }
        EXPECT_EQ(bench.server.bytesReceived(), 0u);
    }
}

// For the IO extension, each refusal happens without a request, which the unchanged request count
// shows. SetCommMode reports an unsupported device, while the program and distance commands report
// a function the interface lacks.
TEST(Refusals, ByTypeAndConnection)
{
    UsbBench extension(KV_TYPE_IO_EXTENSION);
    std::uint8_t buffer[80];
    std::uint16_t result;
    std::size_t before = extension.device->requestCount();
    EXPECT_EQ(kvproto::SetCommMode(extension.channel, 1, 0, &result), KVLIB_ERR_DEVICE_NOT_SUPPORTET);
    EXPECT_EQ(kvproto::StartProgram(extension.channel, 0), KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT);
    EXPECT_EQ(kvproto::GetProgramName(extension.channel, 0, buffer), KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT);
    EXPECT_EQ(kvproto::SetDistanceSensorMode(extension.channel, 1, kDistanceParams), KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT);
    EXPECT_EQ(extension.device->requestCount(), before);

    // An interface behind a link answers only what goes by radio.
    std::shared_ptr<SimDevice> remote;
    // Through the link, firmware and serial-number reads, program start and activation, and both
    // settings writes are all refused as not allowed over the radio.
    UsbBench rf(MakeLinkWithRemote(&remote), KV_TYPE_VEXA_RF, 1);
    std::uint32_t v;
    kvproto::SerialNumbers n;
    auto data = kvproto::MakeSerialSettings(1, 2, 1);
    EXPECT_EQ(kvproto::GetFirmwareVersion(rf.channel, &v), KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED);
    EXPECT_EQ(kvproto::GetSerialNumbers(rf.channel, &n), KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED);
    EXPECT_EQ(kvproto::StartProgram(rf.channel, 0), KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED);
    EXPECT_EQ(kvproto::SetProgramActive(rf.channel, 0), KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED);
    EXPECT_EQ(kvproto::WriteSettingsBlock(rf.channel, 0, 2, 1), KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED);
    EXPECT_EQ(kvproto::WriteSerialSettings(rf.channel, data.data()), KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED);

    SerialBench serial(KV_TYPE_VEXA_COM);
    EXPECT_EQ(kvproto::SetCommMode(serial.channel, 3, 0, &result), KVLIB_ERR_WRONG_PORT);
    EXPECT_EQ(kvproto::PollStatus(serial.channel), KVLIB_ERR_WRONG_PORT);
    EXPECT_EQ(serial.server.bytesReceived(), 0u);

    // A default channel has no port. Type 40 on a known connection is an unsupported device. A USB
    // channel given only a connection and a type, and never opened, counts as not open.
    DeviceChannel none;
    EXPECT_EQ(kvproto::GetDeviceMode(none), KVLIB_ERR_WRONG_PORT);
    DeviceChannel unknown = extension.channel;
    unknown.type = 40;
    EXPECT_EQ(kvproto::GetDeviceMode(unknown), KVLIB_ERR_DEVICE_NOT_SUPPORTET);
    DeviceChannel closed;
    closed.connection = KV_CONNECTION_USB;
    closed.type = KV_TYPE_VEXA_USB;
    EXPECT_EQ(kvproto::GetDeviceMode(closed), KVLIB_ERR_DEVICE_NOT_OPEN);
}

// ---- Serial probes and the older protocol ----------------------------------------------

TEST(SerialProbes, OlderModelAndOsmMode)
{
    // The older model answers the older probe, while the OSM probe reads nothing from it; the OSM
    // model answers both probes.
    SerialBench ostral(KV_TYPE_OSTRAL);
    ASSERT_TRUE(ostral.ok);
    EXPECT_EQ(kvproto::ProbeOlderModel(ostral.port), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(kvproto::ProbeOsmMode(ostral.port), KVLIB_ERR_READ_COM_NOTHING);

    SerialBench osm(KV_TYPE_VEXA_OSM);
    ASSERT_TRUE(osm.ok);
    EXPECT_EQ(kvproto::ProbeOlderModel(osm.port), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(kvproto::ProbeOsmMode(osm.port), KVLIB_ERR_SUCCESS);
    // A single corrupted first byte makes the older probe fail with a wrong return value.
    osm.device->injectFault(Fault{FaultKind::WrongFirstByte, 0, 1});
    EXPECT_EQ(kvproto::ProbeOlderModel(osm.port), KVLIB_ERR_WRONG_RETURN_VALUE);

    // A Vexa Interface in its own protocol does not know the older probe.
    SerialBench vexa(KV_TYPE_VEXA_COM);
    ASSERT_TRUE(vexa.ok);
    EXPECT_EQ(kvproto::ProbeOlderModel(vexa.port), KVLIB_ERR_DEVICE_NOT_FOUND);
}

// Wake-up returns the firmware: PackVersion(1, 66, 0, 3) reads back as 0x01420003, one byte per
// field with 66 as 0x42. A wrong first byte fails and clears the output to 0, a short answer is a
// wrong count, and an older model is not found.
TEST(SerialProbes, WakeUpOfTheVexaInterface)
{
    SerialBench vexa(KV_TYPE_VEXA_COM);
    ASSERT_TRUE(vexa.ok);
    vexa.device->setFirmware(kvwire::PackVersion(1, 66, 0, 3));
    std::uint32_t firmware = 0;
    EXPECT_EQ(kvproto::WakeUpVexa(vexa.port, &firmware), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(firmware, 0x01420003u);
    vexa.device->injectFault(Fault{FaultKind::WrongFirstByte, 0, 1});
    EXPECT_EQ(kvproto::WakeUpVexa(vexa.port, &firmware), KVLIB_ERR_WRONG_RETURN_VALUE);
    EXPECT_EQ(firmware, 0u);
    vexa.device->injectFault(Fault{FaultKind::ShortAnswer, 0, 1});
    EXPECT_EQ(kvproto::WakeUpVexa(vexa.port, &firmware), KVLIB_ERR_READ_COM_NUMBER);

    SerialBench ostral(KV_TYPE_OSTRAL);
    ASSERT_TRUE(ostral.ok);
    EXPECT_EQ(kvproto::WakeUpVexa(ostral.port, &firmware), KVLIB_ERR_DEVICE_NOT_FOUND);
}

// Each row runs one cycle kind on one type. The device always holds inputs 0xA5 and 0x3C and
// analog values 0x2C7 and 0x13. Digital cycles return analog 0, and non-slave cycles return a
// second input of 0 and leave the second outputs at 0, while the first outputs always take 0x81.
TEST(OlderProtocol, CycleCommands)
{
    struct Case {
        int type;
        kvproto::OlderCycle kind;
        bool slave;
        std::uint8_t inputs0, inputs1;
        std::uint16_t analog;
    } cases[] = {
        {KV_TYPE_OSTRAL, kvproto::OlderCycle::Digital, false, 0xA5, 0, 0},
        {KV_TYPE_OSTRAL, kvproto::OlderCycle::AnalogX, false, 0xA5, 0, 0x2C7},
        {KV_TYPE_OSTRAL, kvproto::OlderCycle::AnalogY, false, 0xA5, 0, 0x13},
        {KV_TYPE_OSTRAL_SLAVE, kvproto::OlderCycle::Digital, true, 0xA5, 0x3C, 0},
        {KV_TYPE_OSTRAL_SLAVE, kvproto::OlderCycle::AnalogX, true, 0xA5, 0x3C, 0x2C7},
        {KV_TYPE_OSTRAL_SLAVE, kvproto::OlderCycle::AnalogY, true, 0xA5, 0x3C, 0x13},
        {KV_TYPE_VEXA_OSM, kvproto::OlderCycle::AnalogX, false, 0xA5, 0, 0x2C7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(static_cast<int>(c.kind)));
        SerialBench bench(c.type);
        ASSERT_TRUE(bench.ok);
        bench.device->setInputs(0, 0xA5);
        bench.device->setInputs(1, 0x3C);
        bench.device->setAnalog(0x2C7, 0x13);
        kvproto::OlderAnswer a;
        ASSERT_EQ(kvproto::OlderExchange(bench.port, c.kind, c.slave, 0x81, 0x42, &a), KVLIB_ERR_SUCCESS);
        EXPECT_EQ(a.inputs[0], c.inputs0);
        EXPECT_EQ(a.inputs[1], c.inputs1);
        EXPECT_EQ(a.analog, c.analog);
        EXPECT_EQ(bench.device->outputs(0), 0x81);
        EXPECT_EQ(bench.device->outputs(1), c.slave ? 0x42 : 0);
    }
}

// Both output bytes are set to 0xFF first, so the reset through the channel visibly clears both.
// Afterwards, a short answer to an analog cycle is a wrong count, and no answer to the reset reads
// as nothing.
TEST(OlderProtocol, ResetOutputsAndFailures)
{
    SerialBench bench(KV_TYPE_OSTRAL_SLAVE);
    ASSERT_TRUE(bench.ok);
    kvproto::OlderAnswer a;
    ASSERT_EQ(kvproto::OlderExchange(bench.port, kvproto::OlderCycle::Digital, true, 0xFF, 0xFF, &a),
              KVLIB_ERR_SUCCESS);
    EXPECT_EQ(kvproto::ResetOutputs(bench.channel), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(bench.device->outputs(0), 0);
    EXPECT_EQ(bench.device->outputs(1), 0);
    bench.device->injectFault(Fault{FaultKind::ShortAnswer, 0, 1});
    EXPECT_EQ(kvproto::OlderExchange(bench.port, kvproto::OlderCycle::AnalogX, true, 0, 0, &a),
              KVLIB_ERR_READ_COM_NUMBER);
    bench.device->injectFault(Fault{FaultKind::NoAnswer, 0, 1});
    EXPECT_EQ(kvproto::ResetOutputs(bench.channel), KVLIB_ERR_READ_COM_NOTHING);
}

// ---- Long commands on the serial line ---------------------------------------------------

TEST(SerialTiming, LongCommandsWaitForASlowAnswer)
{
    // The program name takes up to 5000 ms: with a port time-out far shorter than the
    // 81-byte answer needs at 38400 baud, the repetitions still collect it whole.
    SerialBench bench(KV_TYPE_VEXA_COM);
    // The 2 ms read time-out is far below what the answer needs, so only the repeated reads of a
    // long command can collect all 81 bytes.
    ASSERT_TRUE(bench.ok);
    bench.device->setProgram(0, "Langsam");
    bench.port.setReadTimeout(2);
    std::uint8_t name[80];
    ASSERT_EQ(kvproto::GetProgramName(bench.channel, 0, name), KVLIB_ERR_SUCCESS);
    // Comparing eight bytes includes the terminating zero, so the byte after the 7-character name
    // must be 0.
    EXPECT_EQ(std::memcmp(name, "Langsam", 8), 0);
}

}  // namespace
