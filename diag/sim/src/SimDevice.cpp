/*
 * Simulates one device that answers USB control requests, bulk pipe transfers and serial frames,
 * and parses a text list of such devices. All device state sits behind mutex_. The accessors and
 * request entry points lock it, while helpers such as systemAnswer, startProgram or rfTunnel take
 * no lock and rely on the caller holding it. Each request is turned into an Answer (bytes,
 * statusIndex, silent, tunnelled) and passed through applyFaults before it is returned or queued.
 * Pipe answers wait in per-endpoint IN queues signalled through the eventfd dataFd_, which
 * pipeRead polls and setGone also signals. A link device forwards radio requests to attached
 * remote SimDevices, locking each remote's own mutex while its own is held.
 */
#include "kvsim/SimDevice.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>

namespace kvsim {

using namespace kvwire;

namespace {

// Serial numbers of devices made without one: distinct within a process, so two
// simulated devices never claim the same in-use lock.
std::atomic<std::uint32_t> g_nextSerial{1};

// Firmware a fresh device reports, packed from four parts by PackVersion; KV_TYPE_OSTRAL and
// KV_TYPE_OSTRAL_SLAVE start at 0, and every type not listed gets the last value.
std::uint32_t DefaultFirmware(int type)
{
    switch (type) {
    case KV_TYPE_IO_EXTENSION:
        return PackVersion(0, 12, 0, 3);
    case KV_TYPE_RF_DATA_LINK:
        return PackVersion(0, 44, 0, 3);
    case KV_TYPE_OSTRAL:
    case KV_TYPE_OSTRAL_SLAVE:
        return 0;
    default:
        return PackVersion(1, 66, 0, 3);
    }
}

// USB product id placed in the device descriptor; every type not listed, the serial-only ones
// included, falls back to kUsbProductInterface.
std::uint16_t ProductId(int type)
{
    switch (type) {
    case KV_TYPE_IO_EXTENSION:
        return kUsbProductIoExtension;
    case KV_TYPE_RF_DATA_LINK:
        return kUsbProductRfDataLink;
    default:
        return kUsbProductInterface;
    }
}

// Copies s byte by byte into d from position at, with no bounds check: d must already hold at +
// s.size() bytes, which programName ensures because setProgram cuts names to kProgramNameSize.
void PutText(std::vector<std::uint8_t>& d, std::size_t at, const std::string& s)
{
    for (std::size_t i = 0; i < s.size(); ++i)
        d[at + i] = static_cast<std::uint8_t>(s[i]);
}

// True for the six command bytes of the older poll cycle; IsSlaveCycle picks out the three of them
// that also carry a second module's byte.
bool IsOlderCycle(std::uint8_t b)
{
    return b == kOldDigital || b == kOldDigitalSlave || b == kOldAnalogX || b == kOldAnalogXSlave ||
           b == kOldAnalogY || b == kOldAnalogYSlave;
}

bool IsSlaveCycle(std::uint8_t b) { return b == kOldDigitalSlave || b == kOldAnalogXSlave || b == kOldAnalogYSlave; }

}  // namespace

// The eventfd starts at zero and non-blocking. The first serial number puts the type in the upper
// 16 bits and the process-wide counter below, so type 5 on the third device made gives 0x00050003.
SimDevice::SimDevice(int type) : type_(type), dataFd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    serial_[0] = static_cast<std::uint32_t>(type) << 16 | g_nextSerial.fetch_add(1);
    firmware_ = DefaultFirmware(type);
    manufacturer_ = "Kelvarin";
    switch (type) {
    case KV_TYPE_IO_EXTENSION:
        longName_ = "Kelvarin Vexa I/O-Extension";
        shortName_ = "Vexa I/O-Extension";
        break;
    case KV_TYPE_RF_DATA_LINK:
        longName_ = "Kelvarin Vexa RF Data Link";
        shortName_ = "Vexa RF Data Link";
        // A link starts with a radio module whose firmware equals its own, channel 2 and member 1,
        // values that writeSettingsBlock would also accept.
        rfPresent_ = true;
        rfFirmware_ = firmware_;
        rfFlags_ = 0x80;
        rfChannel_ = 2;
        rfMember_ = 1;
        break;
    case KV_TYPE_OSTRAL:
    case KV_TYPE_OSTRAL_SLAVE:
        longName_ = "Kelvarin Ostral Interface";
        shortName_ = "Ostral Interface";
        break;
    case KV_TYPE_VEXA_RF:
        // An interface reached over radio always carries a radio module.
        longName_ = "Kelvarin Vexa Interface";
        shortName_ = "Vexa Interface";
        rfPresent_ = true;
        // This radio firmware is fixed and does not follow firmware_; member 2 differs from the
        // member 1 a link starts with.
        rfFirmware_ = PackVersion(0, 44, 0, 3);
        rfFlags_ = 0x80;
        rfChannel_ = 2;
        rfMember_ = 2;
        break;
    default:
        longName_ = "Kelvarin Vexa Interface";
        shortName_ = "Vexa Interface";
        break;
    }
}

// A failed eventfd creation leaves -1, which is skipped here.
SimDevice::~SimDevice()
{
    if (dataFd_ >= 0)
        close(dataFd_);
}

// ---- State ----------------------------------------------------------------------------

void SimDevice::setSerialNumbers(std::uint32_t s1, std::uint32_t s2, std::uint32_t s3, std::uint8_t info)
{
    // Replaces all three numbers and the info byte together; ParseDeviceList reads the current
    // values first to change only the first number.
    std::lock_guard<std::mutex> lock(mutex_);
    serial_ = {s1, s2, s3};
    serialInfo_ = info;
}

std::array<std::uint32_t, 3> SimDevice::serialNumbers() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return serial_;
}

std::uint8_t SimDevice::serialInfo() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return serialInfo_;
}

void SimDevice::setFirmware(std::uint32_t packed)
{
    std::lock_guard<std::mutex> lock(mutex_);
    firmware_ = packed;
}

std::uint32_t SimDevice::firmware() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return firmware_;
}

void SimDevice::setNames(const std::string& manufacturer, const std::string& longName, const std::string& shortName)
{
    std::lock_guard<std::mutex> lock(mutex_);
    manufacturer_ = manufacturer;
    longName_ = longName;
    shortName_ = shortName;
}

void SimDevice::setSupplyCentivolts(std::uint16_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    supply_ = value;
}

void SimDevice::setProgram(int block, const std::string& name, bool damaged)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only blocks 0 to 2 exist; any other block is ignored without an error.
    if (block < 0 || block > 2)
        return;
    programs_[block] = Program{true, damaged, name.substr(0, kProgramNameSize)};
}

void SimDevice::clearProgram(int block)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (block >= 0 && block <= 2)
        programs_[block] = Program{};
}

void SimDevice::setRunningProgram(int block)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Any out-of-range block, -1 included, means that no program is running.
    running_ = (block >= 0 && block <= 2) ? block : -1;
}

int SimDevice::runningProgram() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
}

int SimDevice::activeProgram() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return active_;
}

void SimDevice::setRf(bool present, std::uint32_t rfFirmware, std::uint8_t flags, std::uint8_t channel,
                      std::uint8_t member)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Without a module every radio field is zeroed; with one, the top bit of the flags is forced
    // on, as writeSettingsBlock also does.
    rfPresent_ = present;
    rfFirmware_ = present ? rfFirmware : 0;
    rfFlags_ = present ? static_cast<std::uint8_t>(flags | 0x80) : 0;
    rfChannel_ = present ? channel : 0;
    rfMember_ = present ? member : 0;
}

std::array<std::uint8_t, 3> SimDevice::rfSettings() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return {rfFlags_, rfChannel_, rfMember_};
}

void SimDevice::setInputs(int module, std::uint8_t bits)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Modules 0 to 3 are kept, but olderCycle only reads modules 0 and 1.
    if (module >= 0 && module < 4)
        inputs_[module] = bits;
}

void SimDevice::setAnalog(std::uint16_t ax, std::uint16_t ay)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the low 10 bits are kept, so 0x1234 becomes 0x234 and the high byte olderCycle sends is
    // at most 3.
    ax_ = ax & 0x3FF;
    ay_ = ay & 0x3FF;
}

std::uint8_t SimDevice::outputs(int module) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // An out-of-range module reads 0 instead of failing.
    return (module >= 0 && module < 4) ? outputs_[module] : 0;
}

std::uint16_t SimDevice::commMode() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return commMode_;
}

std::array<std::uint8_t, 1 + kDistanceParamSize> SimDevice::distanceSettings() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return distance_;
}

void SimDevice::attachRemote(std::uint8_t subAddress, std::shared_ptr<SimDevice> remote)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Sub-addresses 1 to 8 only; a null remote detaches, and attaching at a used address replaces
    // the earlier remote.
    if (subAddress < 1 || subAddress > 8)
        return;
    if (remote)
        remotes_[subAddress] = std::move(remote);
    else
        remotes_.erase(subAddress);
}

std::shared_ptr<SimDevice> SimDevice::remote(std::uint8_t subAddress) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = remotes_.find(subAddress);
    return it == remotes_.end() ? nullptr : it->second;
}

void SimDevice::injectFault(const Fault& fault)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A fault with count 0 would never be spent, so it is dropped; others join the list in
    // insertion order.
    if (fault.count != 0)
        faults_.push_back(fault);
}

void SimDevice::clearFaults()
{
    std::lock_guard<std::mutex> lock(mutex_);
    faults_.clear();
}

void SimDevice::setGone(bool gone)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Once gone, controlIn, controlOut, pipeWrite, pipeRead, selectConfiguration, unconfigure and
    // serialCommand all refuse, and a link treats this device as unreachable; clearing the flag
    // restores answers without touching configuration or queues.
    gone_ = gone;
    if (gone) {
        // Wake readers waiting on the IN pipes, they fail at once.
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = write(dataFd_, &one, sizeof one);
    }
}

bool SimDevice::gone() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return gone_;
}

std::size_t SimDevice::requestCount() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// ---- Answers --------------------------------------------------------------------------

void SimDevice::applyFaults(Answer& a)
{
    // Runs with mutex_ held and applies every listed fault in order, so several can change one
    // answer and each sees the changes of the ones before it.
    for (auto it = faults_.begin(); it != faults_.end();) {
        // LinkStatus and RemoteStatus only make sense for the five-byte layout of a tunnelled
        // answer; for other answers they are skipped and their counts are not spent.
        bool tunnelOnly = it->kind == FaultKind::LinkStatus || it->kind == FaultKind::RemoteStatus;
        if (tunnelOnly && !a.tunnelled) {
            ++it;
            continue;
        }
        switch (it->kind) {
        case FaultKind::NoAnswer:
            a.silent = true;
            break;
        case FaultKind::WrongFirstByte:
            if (!a.bytes.empty())
                a.bytes[0] ^= 0x5A;
            break;
        case FaultKind::ShortAnswer:
            if (!a.bytes.empty())
                a.bytes.pop_back();
            break;
        case FaultKind::ErrorByte:
            if (!a.bytes.empty())
                a.bytes[a.statusIndex >= 0 ? static_cast<std::size_t>(a.statusIndex) : 0] = it->value;
            break;
        case FaultKind::LinkStatus:
            // In a tunnelled answer byte 1 holds the link's radio status and byte 2 the remote's
            // status, as rfTunnel lays them out.
            if (a.bytes.size() > 1)
                a.bytes[1] = it->value;
            break;
        case FaultKind::RemoteStatus:
            if (a.bytes.size() > 2)
                a.bytes[2] = it->value;
            break;
        case FaultKind::SetByte:
            if (it->index < a.bytes.size())
                a.bytes[it->index] = it->value;
            break;
        }
        // A count above zero is spent once for each answer that reaches this point, even when the
        // change had nothing to act on; any other count is never decremented, so that fault stays
        // until clearFaults.
        if (it->count > 0 && --it->count == 0)
            it = faults_.erase(it);
        else
            ++it;
    }
}

bool SimDevice::isVexaInterface() const
{
    return type_ == KV_TYPE_VEXA_USB || type_ == KV_TYPE_VEXA_COM || type_ == KV_TYPE_VEXA_RF ||
           type_ == KV_TYPE_VEXA_OSM;
}

bool SimDevice::rfPresentLocked() const { return rfPresent_; }

// Called with mutex_ held; an invalid mode leaves commMode_ unchanged.
bool SimDevice::setCommModeLocked(std::uint8_t mode, std::uint8_t parameter)
{
    // Online (1), the reserved mode 2 and message operation (3).
    if (mode < 1 || mode > 3)
        return false;
    // Parameter in the high byte, mode in the low byte: mode 3 with parameter 4 stores 0x0403.
    commMode_ = static_cast<std::uint16_t>(parameter << 8 | mode);
    return true;
}

// Data answers open with 0xFF minus the sub-command; status answers carry their status at index 0.
// Index is only read for the comm mode, and an unknown sub-command stays silent.
SimDevice::Answer SimDevice::systemAnswer(std::uint8_t sub, std::uint16_t index)
{
    Answer a;
    switch (sub) {
    case kSysFirmware:
        a.bytes.assign(5, 0);
        a.bytes[0] = 0xFF - kSysFirmware;
        PutU32(&a.bytes[1], firmware_);
        break;
    case kSysSerialNumbers:
        // One byte of header, three four-byte serial numbers and the info byte: 1 + 12 + 1 = 14.
        a.bytes.assign(14, 0);
        a.bytes[0] = 0xFF - kSysSerialNumbers;
        for (int i = 0; i < 3; ++i)
            PutU32(&a.bytes[1 + 4 * i], serial_[i]);
        a.bytes[13] = serialInfo_;
        break;
    case kSysDeviceMode:
        a.bytes = {0xFF - kSysDeviceMode, static_cast<std::uint8_t>(running_ < 0 ? 0 : 1),
                   static_cast<std::uint8_t>(running_ < 0 ? 0 : running_)};
        break;
    case kSysResetOutputs:
        outputs_.fill(0);
        a.bytes = {kStatusOk};
        a.statusIndex = 0;
        break;
    case kSysCommMode:
        // Request index 0x0403 gives mode 3 and parameter 4, answered as {kStatusOk, 0x03, 0x04};
        // a bad mode still answers three bytes so the length does not change.
        if (setCommModeLocked(static_cast<std::uint8_t>(index & 0xFF), static_cast<std::uint8_t>(index >> 8)))
            a.bytes = {kStatusOk, static_cast<std::uint8_t>(commMode_), static_cast<std::uint8_t>(commMode_ >> 8)};
        else
            a.bytes = {kStatusBadCommMode, 0, 0};
        a.statusIndex = 0;
        break;
    case kSysMemoryLayout:
        a = memoryLayout();
        break;
    default:
        a.silent = true;
        break;
    }
    return a;
}

SimDevice::Answer SimDevice::startProgram(std::uint8_t block)
{
    // The order of the checks decides which status wins: a block past 2 is reported even while a
    // program runs.
    std::uint8_t status = kStatusOk;
    if (block > 2)
        status = kStatusBadBlock;
    else if (running_ >= 0)
        status = kStatusProgramRunning;
    else if (!programs_[block].present)
        status = kStatusNoProgram;
    else if (programs_[block].damaged)
        status = kStatusProgramCrc;
    else if (!startBridge(block))
        running_ = block;
    Answer a;
    a.bytes = {status};
    a.statusIndex = 0;
    return a;
}

SimDevice::Answer SimDevice::stopProgram()
{
    Answer a;
    // Stopping always clears running_, and answers kStatusNothingRunning when there was nothing to
    // stop.
    a.bytes = {static_cast<std::uint8_t>(running_ < 0 ? kStatusNothingRunning : kStatusOk)};
    a.statusIndex = 0;
    running_ = -1;
    return a;
}

SimDevice::Answer SimDevice::setActive(std::uint8_t block)
{
    std::uint8_t status = kStatusOk;
    // Unlike startProgram, a damaged program can be made active, and out-of-range blocks report
    // kStatusWrongMemBlock.
    if (block > 2)
        status = kStatusWrongMemBlock;
    else if (!programs_[block].present)
        status = kStatusNoProgram;
    else
        active_ = block;
    Answer a;
    a.bytes = {status};
    a.statusIndex = 0;
    return a;
}

SimDevice::Answer SimDevice::programName(std::uint8_t block)
{
    Answer a;
    // Always 1 + kProgramNameSize bytes: names are zero-padded, and an empty block answers
    // kStatusOk with all zeros.
    a.bytes.assign(1 + kProgramNameSize, 0);
    a.statusIndex = 0;
    if (block > 2) {
        a.bytes[0] = kStatusNameBlock;
        return a;
    }
    a.bytes[0] = kStatusOk;
    PutText(a.bytes, 1, programs_[block].name);
    return a;
}

SimDevice::Answer SimDevice::settingsBlock() const
{
    Answer a;
    // Reports the stored radio values whether or not a module is present; the bytes after the
    // member stay zero up to kSettingsBlockSize.
    a.bytes.assign(kSettingsBlockSize, 0);
    a.bytes[0] = 0xFF - kSetReadBlock;
    PutU32(&a.bytes[1], rfFirmware_);
    a.bytes[5] = rfFlags_;
    a.bytes[6] = rfChannel_;
    a.bytes[7] = rfMember_;
    return a;
}

SimDevice::Answer SimDevice::writeSettingsBlock(std::uint8_t flags, std::uint8_t channel, std::uint8_t member)
{
    // Checks run in order: module present, channel 2 to 80, member 1 to 3; nothing is stored
    // unless all pass, and the status goes in byte 1 after the echo byte.
    std::uint8_t status = kRfOk;
    if (!rfPresent_)
        status = kRfNotInstalled;
    else if (channel < 2 || channel > 80)
        status = kRfChannel;
    else if (member < 1 || member > 3)
        status = kRfSubChannel;
    else {
        rfFlags_ = static_cast<std::uint8_t>(flags | 0x80);
        rfChannel_ = channel;
        rfMember_ = member;
    }
    Answer a;
    a.bytes = {0xFF - kSetWriteBlock, status};
    a.statusIndex = 1;
    return a;
}

std::uint8_t SimDevice::writeSerialSettings(const std::uint8_t* data)
{
    // Checks run in order: marker in the upper 16 bits of info, supply of at least 700 as set by
    // setSupplyCentivolts, then the checksum over the new second serial, the stored third serial
    // and the lower 16 bits of info.
    std::uint32_t serial2 = GetU32(data + kSerialSettingsSerial2);
    std::uint16_t crc = GetU16(data + kSerialSettingsCrc);
    std::uint32_t info = GetU32(data + kSerialSettingsInfo);
    if ((info & 0xFFFF0000u) != kSerialSettingsMarker)
        return kStatusRejected;
    if (supply_ < 700)
        return kStatusPowerTooLow;
    if (crc != SerialSettingsCrc(serial2, serial_[2], static_cast<std::uint16_t>(info & 0xFFFF)))
        return kStatusVerify;
    // Only the second serial number and the low byte of info are stored; the first and third
    // serial numbers never change here.
    serial_[1] = serial2;
    serialInfo_ = static_cast<std::uint8_t>(info);
    return kStatusOk;
}

std::uint8_t SimDevice::setDistance(std::uint8_t mode, const std::uint8_t* params)
{
    // Only modes 0 and 1 are accepted; params must hold kDistanceParamSize bytes, which controlOut
    // checks by size and serialCommand relies on the frame length for.
    if (mode > 1)
        return kStatusBadParameter;
    distance_[0] = mode;
    std::copy(params, params + kDistanceParamSize, distance_.begin() + 1);
    return kStatusOk;
}

// Called with this device's mutex held; gone() and remoteCommand then lock the remote's own mutex.
// The answer is echo, link status, remote status and two data bytes.
SimDevice::Answer SimDevice::rfTunnel(std::uint8_t sub, std::uint8_t command, std::uint16_t index)
{
    Answer a;
    a.tunnelled = true;
    a.statusIndex = 2;
    a.bytes = {static_cast<std::uint8_t>(0xFF - command), kRfOk, kRfOk, 0, 0};
    auto it = remotes_.find(sub);
    if (it == remotes_.end() || it->second->gone()) {
        // The remote bytes stay kRfOk and zeros, so only the link status tells of the failure.
        a.bytes[1] = kRfTimeout;  // nobody answers on the radio
        return a;
    }
    Answer r = it->second->remoteCommand(command, index);
    // The remote's three bytes (status, two data) fill positions 2 to 4 of the five-byte answer.
    std::copy(r.bytes.begin(), r.bytes.end(), a.bytes.begin() + 2);
    return a;
}

SimDevice::Answer SimDevice::rfInfo(std::uint8_t sub)
{
    Answer a;
    a.tunnelled = true;
    a.statusIndex = 2;
    a.bytes.assign(kRfInfoSize, 0);
    a.bytes[0] = 0xFF - kRfInfo;
    auto it = remotes_.find(sub);
    if (it == remotes_.end() || it->second->gone()) {
        a.bytes[1] = kRfTimeout;
        return a;
    }
    // remoteInfo writes the remote's numbers into their kRfInfo offsets; everything else stays
    // zero.
    it->second->remoteInfo(a.bytes.data());
    return a;
}

// Answers as the remote itself: one status byte and two data bytes, which rfTunnel places after
// the link's status. kRfStatusPoll returns lastStatus_, the only way a remoteWrite's outcome is
// seen.
SimDevice::Answer SimDevice::remoteCommand(std::uint8_t command, std::uint16_t index)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Answer a;
    a.bytes = {kRfOk, 0, 0};  // remote status, two data bytes
    switch (command) {
    case kRfDeviceMode:
        a.bytes[1] = static_cast<std::uint8_t>(running_ < 0 ? 0 : 1);
        a.bytes[2] = static_cast<std::uint8_t>(running_ < 0 ? 0 : running_);
        break;
    case kRfResetOutputs:
        outputs_.fill(0);
        break;
    case kRfCommMode:
        if (setCommModeLocked(static_cast<std::uint8_t>(index & 0xFF), static_cast<std::uint8_t>(index >> 8))) {
            a.bytes[1] = static_cast<std::uint8_t>(commMode_);
            a.bytes[2] = static_cast<std::uint8_t>(commMode_ >> 8);
        } else {
            a.bytes[0] = kStatusBadCommMode;
        }
        break;
    case kRfStatusPoll:
        a.bytes[0] = lastStatus_;
        break;
    case kRfDownloadReady:
        a.bytes[0] = running_ >= 0 ? kStatusProgramRunning : kRfOk;
        break;
    case kRfStopProgram:
        if (running_ < 0)
            a.bytes[0] = kStatusNothingRunning;
        running_ = -1;
        break;
    case kRfProgramName: {
        // Two characters per request: index = block * 256 + offset of the first.
        std::uint8_t block = static_cast<std::uint8_t>(index >> 8);
        std::size_t offset = index & 0xFF;
        // Both characters must lie inside the name field: index 0x0104 reads characters 4 and 5 of
        // block 1, and an offset of kProgramNameSize - 1 or more is rejected. Characters past the
        // stored name read 0.
        if (block > 2 || offset + 1 >= kProgramNameSize) {
            a.bytes[0] = kStatusNameBlock;
            break;
        }
        const std::string& name = programs_[block].name;
        a.bytes[1] = offset < name.size() ? static_cast<std::uint8_t>(name[offset]) : 0;
        a.bytes[2] = offset + 1 < name.size() ? static_cast<std::uint8_t>(name[offset + 1]) : 0;
        break;
    }
    default:
        a.bytes[0] = kRfUnknownCommand;
        break;
    }
    return a;
}

void SimDevice::remoteInfo(std::uint8_t* out)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < 3; ++i)
        PutU32(out + kRfInfoSerials + 4 * i, serial_[i]);
    out[kRfInfoSerialInfo] = serialInfo_;
    PutU32(out + kRfInfoFirmware, firmware_);
    PutU32(out + kRfInfoRfFirmware, rfFirmware_);
    out[kRfInfoRfFlags] = rfFlags_;
    out[kRfInfoRfChannel] = rfChannel_;
    out[kRfInfoRfMember] = rfMember_;
}

void SimDevice::remoteWrite(std::uint8_t command, const std::uint8_t* data, std::size_t size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Every write leaves its outcome in lastStatus_; an unknown command or a wrongly sized block
    // leaves kRfUnknownCommand for the next status poll.
    if (command == kRfDistanceSensor && size >= 1 + kDistanceParamSize)
        lastStatus_ = setDistance(data[0], data + 1);
    else if (command >= kRfDownloadHeader && command <= kRfDownloadCheck && size == kRfWriteBlockSize)
        lastStatus_ = rfDownloadWrite(command, data);
    else
        lastStatus_ = kRfUnknownCommand;
}

// The frame holds the command and one output byte, or two for a slave cycle, as serialFrameLength
// requires. The answer is the input byte or bytes, then the analog value high byte first: 0x2F3 is
// sent as 0x02, 0xF3.
SimDevice::Answer SimDevice::olderCycle(std::uint8_t command, const std::uint8_t* frame)
{
    bool slave = IsSlaveCycle(command);
    bool hasSlave = type_ == KV_TYPE_OSTRAL_SLAVE;
    outputs_[0] = frame[1];
    // On a device without a slave module the second output byte is ignored and its input reads 0.
    if (slave && hasSlave)
        outputs_[1] = frame[2];
    Answer a;
    a.bytes.push_back(inputs_[0]);
    if (slave)
        a.bytes.push_back(hasSlave ? inputs_[1] : 0);
    if (command == kOldAnalogX || command == kOldAnalogXSlave) {
        a.bytes.push_back(static_cast<std::uint8_t>(ax_ >> 8));
        a.bytes.push_back(static_cast<std::uint8_t>(ax_));
    } else if (command == kOldAnalogY || command == kOldAnalogYSlave) {
        a.bytes.push_back(static_cast<std::uint8_t>(ay_ >> 8));
        a.bytes.push_back(static_cast<std::uint8_t>(ay_));
    }
    return a;
}

// ---- USB ------------------------------------------------------------------------------

std::vector<std::uint8_t> SimDevice::deviceDescriptor() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Standard 18-byte USB device descriptor: USB 2.0, vendor-specific class, 64-byte packets on
    // endpoint 0, strings 1 to 3 for manufacturer, product and serial, and one configuration.
    std::vector<std::uint8_t> d(18, 0);
    d[0] = 18;
    d[1] = 1;
    PutU16(&d[2], 0x0200);
    d[4] = 0xFF;  // vendor-specific class
    d[7] = 64;
    PutU16(&d[8], kUsbVendorId);
    PutU16(&d[10], ProductId(type_));
    PutU16(&d[12], static_cast<std::uint16_t>(firmware_ >> 16));
    d[14] = 1;
    d[15] = 2;
    d[16] = 3;
    d[17] = 1;
    return d;
}

// Builds USB string descriptors by widening each byte to a 16-bit unit with a zero high byte, so
// only single-byte text comes through intact. Index 0 lists the languages, and an unknown index
// returns an empty vector.
std::vector<std::uint8_t> SimDevice::stringDescriptor(std::uint8_t index) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::uint8_t> chars;
    switch (index) {
    case 0:
        return {4, 3, 0x09, 0x04};  // language list: English (US)
    case 1:
        chars.assign(manufacturer_.begin(), manufacturer_.end());
        break;
    case 2:
        chars.assign(longName_.begin(), longName_.end());
        break;
    case 3: {
        char text[16];
        // Exactly eight uppercase hex digits of the first serial number: 0x00050003 gives
        // "00050003".
        std::snprintf(text, sizeof text, "%08X", serial_[0]);
        chars.assign(text, text + 8);
        break;
    }
    case 4: {
        // Characters 0..14 the version text, 16..19 the packed version, least significant first.
        char text[32];
        std::snprintf(text, sizeof text, "%u.%02u.%u.%02u", firmware_ >> 24, (firmware_ >> 16) & 0xFF,
                      (firmware_ >> 8) & 0xFF, firmware_ & 0xFF);
        chars.assign(20, 0);
        for (std::size_t i = 0; i < 15 && text[i]; ++i)
            chars[i] = static_cast<std::uint8_t>(text[i]);
        PutU32(&chars[16], firmware_);
        break;
    }
    case 5:
        chars.assign(shortName_.begin(), shortName_.end());
        break;
    default:
        return {};
    }
    // At most 126 characters keep the total at 2 + 252 = 254, which still fits the one-byte length
    // field.
    if (chars.size() > 126)
        chars.resize(126);
    std::vector<std::uint8_t> d(2 + 2 * chars.size(), 0);
    d[0] = static_cast<std::uint8_t>(d.size());
    d[1] = 3;
    for (std::size_t i = 0; i < chars.size(); ++i)
        d[2 + 2 * i] = chars[i];
    return d;
}

KvStatus SimDevice::selectConfiguration(std::uint16_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only kUsbConfiguration is accepted, and selecting it twice without unconfigure fails with
    // KVLIB_ERR_ALREADY_CONFIGURED; pipe reads and writes need this flag.
    if (gone_)
        return KVLIB_ERR_DEVICE_NOT_PRESENT;
    if (value != kUsbConfiguration)
        return KVLIB_ERR_SET_CONFIGURATION_FAILED;
    if (configured_)
        return KVLIB_ERR_ALREADY_CONFIGURED;
    configured_ = true;
    return KVLIB_ERR_SUCCESS;
}

KvStatus SimDevice::unconfigure()
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (gone_)
        return KVLIB_ERR_DEVICE_NOT_PRESENT;
    configured_ = false;
    // Dropping the IN queues means that no stale answer is read after the device is configured
    // again.
    inQueues_.clear();
    return KVLIB_ERR_SUCCESS;
}

bool SimDevice::configured() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return configured_;
}

bool SimDevice::hasEndpoint(std::uint8_t endpoint) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Every type but the link uses endpoint 1, both the OUT (1) and the IN (0x81) direction.
    std::uint8_t number = 1;
    if (type_ == KV_TYPE_RF_DATA_LINK) {
        // Link firmware up to 0.23, and 0.42, has its data pipes on endpoint 1; the others on 2.
        std::uint32_t version = firmware_ >> 16;
        if (version > 0x0017 && version != 0x002A)
            number = 2;
    }
    return endpoint == number || endpoint == (0x80 | number);
}

KvStatus SimDevice::controlIn(const KvVendorRequest& request, std::size_t length, std::vector<std::uint8_t>* answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answer->clear();
    if (gone_)
        return KVLIB_ERR_DEVICE_NOT_PRESENT;
    ++requests_;
    // The low byte of value selects the sub-command; the high byte carries a second argument such
    // as a sub-address or flags.
    const std::uint8_t sub = static_cast<std::uint8_t>(request.value & 0xFF);
    const std::uint8_t high = static_cast<std::uint8_t>(request.value >> 8);
    const bool vexa = type_ == KV_TYPE_VEXA_USB;
    const bool link = type_ == KV_TYPE_RF_DATA_LINK;
    bool known = true;
    Answer a;
    switch (request.request) {
    // Whether a request is known depends on the type: firmware and serial numbers for every type,
    // mode and output reset for KV_TYPE_VEXA_USB and KV_TYPE_IO_EXTENSION, comm mode and memory
    // layout for KV_TYPE_VEXA_USB only.
    case kReqSystem:
        if (sub == kSysFirmware || sub == kSysSerialNumbers)
            a = systemAnswer(sub, request.index);
        else if ((sub == kSysDeviceMode || sub == kSysResetOutputs) && (vexa || type_ == KV_TYPE_IO_EXTENSION))
            a = systemAnswer(sub, request.index);
        else if ((sub == kSysCommMode || sub == kSysMemoryLayout) && vexa)
            a = systemAnswer(sub, request.index);
        else
            known = false;
        break;
    case kReqStatusPoll:
        a.bytes = {lastStatus_};
        a.statusIndex = 0;
        break;
    case kReqEndTransfer:
        // Drops the queued answers of every endpoint, not only one.
        inQueues_.clear();
        a.bytes = {kStatusOk};
        break;
    case kReqStartProgram:
        known = vexa;
        if (known)
            a = startProgram(sub);
        break;
    case kReqStopProgram:
        known = vexa;
        if (known)
            a = stopProgram();
        break;
    case kReqSetActive:
        known = vexa;
        if (known)
            a = setActive(sub);
        break;
    case kReqProgramName:
        known = vexa;
        if (known)
            a = programName(sub);
        break;
    case kReqSettings:
        if (!vexa && !link) {
            known = false;
        } else if (sub == kSetReadBlock) {
            a = settingsBlock();
        } else if (sub == kSetWriteBlock) {
            a = writeSettingsBlock(high, static_cast<std::uint8_t>(request.index & 0xFF),
                                   static_cast<std::uint8_t>(request.index >> 8));
        } else if (sub == kSetMessages) {
            // Index 1 asks a link whether the interface at sub-address `high` is reachable
            // (before a transfer starts); index 3 empties the device's message buffers.
            std::uint8_t status = kRfOk;
            if (link && request.index == 1) {
                auto it = remotes_.find(high);
                if (it == remotes_.end() || it->second->gone())
                    status = kRfTimeout;
            }
            a.bytes = {0xFF - kSetMessages, status};
            a.statusIndex = 1;
        } else if (sub == kSetRfRegisterRead) {
            a = rfRegisterRead(high);
        } else if (sub == kSetRfRegisterWrite) {
            a = rfRegisterWrite(high, request.index);
        } else {
            known = false;
        }
        break;
    case kReqFirmwareFinish:
        known = vexa;
        if (known)
            a = firmwareFinish(request.value, request.index);
        break;
    case kReqDeleteProgram:
        known = vexa;
        if (known)
            a = deleteProgram(sub);
        break;
    case kReqMemoryRead:
        known = vexa;
        if (known)
            a = memoryRead(static_cast<std::uint32_t>(request.value | (request.index & 0xFF) << 16),
                           static_cast<std::uint8_t>(request.index >> 8));
        break;
    case kReqRfTunnel:
        known = link;
        if (known)
            a = rfTunnel(high, sub, request.index);
        break;
    case kReqRfInfo:
        known = link && sub == kRfInfo;
        if (known)
            a = rfInfo(high);
        break;
    default:
        known = false;
        break;
    }
    // Unknown requests stall before faults are applied, so they spend no fault counts, though they
    // were already counted in requests_.
    if (!known)
        return KVLIB_ERR_STALL_PID;
    applyFaults(a);
    if (a.silent)
        return KVLIB_ERR_TIMEOUT;
    // The answer is cut to the length the host asked for; a shorter answer is returned as it is.
    if (a.bytes.size() > length)
        a.bytes.resize(length);
    *answer = std::move(a.bytes);
    return KVLIB_ERR_SUCCESS;
}

// Writes get no answer bytes: each accepted one stores its outcome in lastStatus_ for
// kReqStatusPoll, and a wrong type or size stalls without changing lastStatus_.
KvStatus SimDevice::controlOut(const KvVendorRequest& request, const std::uint8_t* data, std::size_t size)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (gone_)
        return KVLIB_ERR_DEVICE_NOT_PRESENT;
    ++requests_;
    switch (request.request) {
    case kReqDistanceSensor:
        if (type_ != KV_TYPE_VEXA_USB || request.value != 1 || size != kDistanceParamSize)
            return KVLIB_ERR_STALL_PID;
        lastStatus_ = setDistance(static_cast<std::uint8_t>(request.index), data);
        return KVLIB_ERR_SUCCESS;
    case kReqSerialSettings:
        // The payload repeats the request code and value in its first two bytes before the
        // kSerialSettingsDataSize bytes of settings.
        if (request.value != kSerialSettingsValue || size != 2 + kSerialSettingsDataSize ||
            data[0] != kReqSerialSettings || data[1] != kSerialSettingsValue)
            return KVLIB_ERR_STALL_PID;
        lastStatus_ = writeSerialSettings(data + 2);
        return KVLIB_ERR_SUCCESS;
    case kReqRfWrite: {
        if (type_ != KV_TYPE_RF_DATA_LINK || size != kRfWriteBlockSize)
            return KVLIB_ERR_STALL_PID;
        // The remote's sub-address is in the high byte of value and its command in the low byte; a
        // write to an unattached address is swallowed and leaves this device's lastStatus_
        // unchanged.
        auto it = remotes_.find(static_cast<std::uint8_t>(request.value >> 8));
        // Sent into the air; whether it arrived shows in the next status poll.
        if (it != remotes_.end())
            it->second->remoteWrite(static_cast<std::uint8_t>(request.value & 0xFF), data, size);
        return KVLIB_ERR_SUCCESS;
    }
    case kReqDownloadHeader:
        if (type_ != KV_TYPE_VEXA_USB || size != kProgramNameSize)
            return KVLIB_ERR_STALL_PID;
        lastStatus_ = downloadHeader(static_cast<std::uint8_t>(request.value), request.index,
                                     static_cast<std::uint8_t>(request.value >> 8), data);
        return KVLIB_ERR_SUCCESS;
    case kReqDownloadBlock:
        if (type_ != KV_TYPE_VEXA_USB || size != kDownloadBlockSize)
            return KVLIB_ERR_STALL_PID;
        lastStatus_ = downloadBlock(request.value, data, request.index);
        return KVLIB_ERR_SUCCESS;
    case kReqMemoryWrite:
        // The length in the index's high byte must equal the payload size; the address is built as
        // in kReqMemoryRead.
        if (type_ != KV_TYPE_VEXA_USB || size != (request.index >> 8))
            return KVLIB_ERR_STALL_PID;
        lastStatus_ = memoryWrite(static_cast<std::uint32_t>(request.value | (request.index & 0xFF) << 16), data, size);
        return KVLIB_ERR_SUCCESS;
    case kReqFirmwareBegin:
        if ((type_ != KV_TYPE_IO_EXTENSION && type_ != KV_TYPE_RF_DATA_LINK) || (request.value & 0xFF) != 1)
            return KVLIB_ERR_STALL_PID;
        lastStatus_ = firmwareBegin(request.index);
        return KVLIB_ERR_SUCCESS;
    case kReqFirmwareBlock:
        if (type_ != KV_TYPE_IO_EXTENSION && type_ != KV_TYPE_RF_DATA_LINK)
            return KVLIB_ERR_STALL_PID;
        lastStatus_ = firmwareChunk(request.value, data, size);
        return KVLIB_ERR_SUCCESS;
    default:
        return KVLIB_ERR_STALL_PID;
    }
}

// The delay runs before the lock is taken, so other calls on this device proceed meanwhile. The
// answer is queued on the IN endpoint with the same number, so a write to 0x02 queues on 0x82, and
// the eventfd is signalled.
KvStatus SimDevice::pipeWrite(std::uint8_t endpoint, const std::uint8_t* data, std::size_t size)
{
    // A transfer answer takes the device this long; the pipe is busy meanwhile.
    if (int ms = transferDelay(data, size); ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    std::lock_guard<std::mutex> lock(mutex_);
    if (gone_)
        return KVLIB_ERR_DEVICE_NOT_PRESENT;
    if (!configured_)
        return KVLIB_ERR_NOT_CONFIGURED;
    (void)endpoint;
    // Frames the device does not know are dropped, as the hardware does; the record lets
    // a test see what arrived.
    if (received_.size() >= 64)
        received_.erase(received_.begin());
    // Together with the erase above, received_ holds at most the 64 latest frames, empty ones
    // included.
    received_.emplace_back(data, data + size);
    if (size > 0) {
        Answer a = transferAnswer(data, size);
        if (!a.silent && !a.bytes.empty()) {
            inQueues_[static_cast<std::uint8_t>(endpoint | 0x80)].push_back(std::move(a.bytes));
            std::uint64_t one = 1;
            [[maybe_unused]] auto n = write(dataFd_, &one, sizeof one);
        }
    }
    return KVLIB_ERR_SUCCESS;
}

// Returns one queued packet per call, cut to size with the rest of the packet discarded. A
// negative timeout waits without limit, and zero checks the queue once and then times out.
KvStatus SimDevice::pipeRead(std::uint8_t endpoint, std::uint8_t* buffer, std::size_t size, std::size_t* got,
                             int timeoutMs, const int* wakeFds, std::size_t wakeCount)
{
    using Clock = std::chrono::steady_clock;
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    *got = 0;
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (gone_)
                return KVLIB_ERR_DEVICE_NOT_PRESENT;
            if (!configured_)
                return KVLIB_ERR_NOT_CONFIGURED;
            auto& queue = inQueues_[endpoint];
            if (!queue.empty()) {
                auto packet = std::move(queue.front());
                queue.pop_front();
                *got = std::min(size, packet.size());
                std::memcpy(buffer, packet.data(), *got);
                return KVLIB_ERR_SUCCESS;
            }
            // Drained under the lock: a packet queued from now on signals again.
            std::uint64_t value;
            [[maybe_unused]] auto n = read(dataFd_, &value, sizeof value);
        }
        int waitMs = -1;
        if (timeoutMs >= 0) {
            // Rounding up makes 0.3 ms left wait 1 ms instead of polling with 0 and spinning until
            // the deadline.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(end - Clock::now()).count();
            if (left <= 0)
                return KVLIB_ERR_TIMEOUT;
            waitMs = static_cast<int>(left);
        }
        std::vector<pollfd> fds;
        fds.push_back({dataFd_, POLLIN, 0});
        for (std::size_t i = 0; i < wakeCount; ++i)
            fds.push_back({wakeFds[i], POLLIN, 0});
        // Any signal wakes the poll: a packet for another endpoint, setGone or a wake descriptor;
        // the loop then checks the queue again, and EINTR simply loops.
        int r = poll(fds.data(), fds.size(), waitMs);
        if (r < 0 && errno != EINTR)
            return KVLIB_ERR_FAILED;
        // A readable wake descriptor returns KVLIB_ERR_CANCELED before the queue is checked again,
        // even if a packet arrived at the same moment; the descriptor is not read here and stays
        // readable.
        for (std::size_t i = 1; i < fds.size(); ++i)
            if (fds[i].revents & POLLIN)
                return KVLIB_ERR_CANCELED;
    }
}

void SimDevice::resetEndpoint(std::uint8_t endpoint)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Discards the queued answers of that endpoint only; the others keep theirs.
    inQueues_.erase(endpoint);
}

std::vector<std::vector<std::uint8_t>> SimDevice::receivedFrames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
}

// ---- Serial ---------------------------------------------------------------------------

long SimDevice::serialFrameLength(const std::uint8_t* data, std::size_t size) const
{
    // Returns the full length a frame starting with data must have, 0 when more bytes are needed
    // to tell, and -1 when the first byte means nothing to this type; USB types always get -1.
    if (size == 0)
        return 0;
    const std::uint8_t b = data[0];
    if (type_ == KV_TYPE_VEXA_COM) {
        switch (b) {
        case kSerWakeUp:
            return 14;
        case kReqSystem:
        case kSerStartProgram:
        case kSerSetActive:
        case kReqProgramName:
            return 2;
        case kSerStopProgram:
            return 1;
        case kReqDistanceSensor:
            return 11;
        case kReqSettings:
            return 6;
        case kReqSerialSettings:
            return 16;
        case kFrameClassic:
        case kFrameOnline:
            return static_cast<long>(kFrameSizeOnline);
        case kFrameMessages:
            return static_cast<long>(kFrameSizeMessages);
        case kSerDownload:
            if (size < 2)
                return 0;
            // The second byte tells a download block from a download header.
            return data[1] == kSerDownloadBlockMark ? static_cast<long>(kDownloadFrameSize)
                                                    : static_cast<long>(kDownloadHeaderSize);
        case kSerFirmwareFinish:
            return 5;
        case kSerDeleteProgram:
            return 2;
        case kSerMemoryRead:
            return 5;
        case kSerMemoryWrite:
            // A five-byte header whose last byte counts the data that follows: data[4] = 16 gives
            // a 21-byte frame.
            return size < 5 ? 0 : 5 + static_cast<long>(data[4]);
        default:
            return -1;
        }
    }
    if (type_ == KV_TYPE_VEXA_OSM && b == kReqSystem)
        return 2;
    // These types share the probes and the older poll cycle, where a slave cycle is one byte
    // longer.
    if (type_ == KV_TYPE_VEXA_OSM || type_ == KV_TYPE_OSTRAL || type_ == KV_TYPE_OSTRAL_SLAVE) {
        if (b == kOldProbe)
            return 3;
        if (b == kOsmProbe)
            return 2;
        if (IsOlderCycle(b))
            return IsSlaveCycle(b) ? 3 : 2;
    }
    return -1;
}

// Starts silent, and only a recognised, well-formed command clears that. Returns false for
// silence, a gone device or an empty frame, and relies on the caller having framed the bytes by
// serialFrameLength so the indexes read stay inside the frame.
bool SimDevice::serialCommand(const std::uint8_t* frame, std::size_t size, std::vector<std::uint8_t>* answer)
{
    std::lock_guard<std::mutex> lock(mutex_);
    answer->clear();
    if (gone_ || size == 0)
        return false;
    ++requests_;
    Answer a;
    a.silent = true;
    const std::uint8_t b = frame[0];
    if (type_ == KV_TYPE_VEXA_COM) {
        switch (b) {
        case kSerWakeUp:
            // The 13 bytes after the first must match kWakeUpText exactly; the answer is the fixed
            // answer byte and the packed firmware.
            if (size == 14 && std::memcmp(frame + 1, kWakeUpText, 13) == 0) {
                a.silent = false;
                a.bytes.assign(5, 0);
                a.bytes[0] = kWakeUpAnswer;
                PutU32(&a.bytes[1], firmware_);
            }
            break;
        case kReqSystem:
            // The comm mode cannot be set over the serial line; such a frame stays silent.
            if (frame[1] != kSysCommMode)
                a = systemAnswer(frame[1], 0);
            break;
        case kReqDistanceSensor:
            if (frame[1] == 1) {
                a.silent = false;
                a.bytes = {setDistance(frame[2], frame + 3)};
                a.statusIndex = 0;
            }
            break;
        case kReqProgramName:
            a = programName(frame[1]);
            break;
        case kReqSettings:
            if (frame[1] == kSetReadBlock) {
                a = settingsBlock();
            } else if (frame[1] == kSetWriteBlock) {
                a = writeSettingsBlock(frame[2], frame[3], frame[4]);
            } else if (frame[1] == kSetMessages) {
                a.silent = false;
                a.bytes = {0xFF - kSetMessages, kRfOk};
                a.statusIndex = 1;
            } else if (frame[1] == kSetRfRegisterRead) {
                a = rfRegisterRead(frame[2]);
            } else if (frame[1] == kSetRfRegisterWrite) {
                a = rfRegisterWrite(frame[2], GetU16(frame + 3));
            }
            break;
        case kSerDownload:
            a.silent = false;
            a.statusIndex = 0;
            if (size == kDownloadFrameSize && frame[1] == kSerDownloadBlockMark) {
                const std::uint16_t n = GetU16(frame + 2);
                // A block frame holds the mark, a 16-bit block number at bytes 2 and 3,
                // kDownloadBlockSize data bytes, then a 16-bit value for downloadBlock; the answer
                // echoes the two block-number bytes after the status.
                a.bytes = {downloadBlock(n, frame + 4, GetU16(frame + 4 + kDownloadBlockSize)), frame[2], frame[3]};
            } else {
                a.bytes = {downloadHeader(frame[1], GetU16(frame + 2), frame[4], frame + 5)};
            }
            break;
        case kSerFirmwareFinish:
            a = firmwareFinish(GetU16(frame + 1), GetU16(frame + 3));
            break;
        case kSerDeleteProgram:
            a = deleteProgram(frame[1]);
            break;
        case kSerMemoryRead:
            // Bytes 1 to 3 form the address low byte first, so 01 02 03 gives 0x030201, and byte 4
            // is the length.
            a = memoryRead(static_cast<std::uint32_t>(frame[1] | frame[2] << 8 | frame[3] << 16), frame[4]);
            break;
        case kSerMemoryWrite:
            a.silent = false;
            a.statusIndex = 0;
            a.bytes = {memoryWrite(static_cast<std::uint32_t>(frame[1] | frame[2] << 8 | frame[3] << 16), frame + 5,
                                   frame[4])};
            break;
        case kReqSerialSettings:
            if (frame[1] == kSerialSettingsValue) {
                a.silent = false;
                a.bytes = {0xFF - kSerialSettingsValue, writeSerialSettings(frame + 2)};
                a.statusIndex = 1;
            }
            break;
        case kFrameClassic:
        case kFrameOnline:
        case kFrameMessages:
            a = transferAnswer(frame, size);
            break;
        case kSerStartProgram:
            a = startProgram(frame[1]);
            break;
        case kSerStopProgram:
            a = stopProgram();
            break;
        case kSerSetActive:
            a = setActive(frame[1]);
            break;
        default:
            break;
        }
    } else if (b == kOldProbe) {
        // Reached by every type other than KV_TYPE_VEXA_COM: a three-byte probe with two zero
        // bytes is answered with the probe byte itself.
        if (size == 3 && frame[1] == 0 && frame[2] == 0) {
            a.silent = false;
            a.bytes = {kOldProbe};
        }
    } else if (b == kOsmProbe) {
        // Only the Vexa Interface knows this probe; the Ostral Interface stays silent.
        if (type_ == KV_TYPE_VEXA_OSM && size == 2 && frame[1] == kOsmProbe) {
            a.silent = false;
            a.bytes = {kOsmProbeAnswer};
        }
    } else if (b == kReqSystem && type_ == KV_TYPE_VEXA_OSM) {
        if (frame[1] != kSysCommMode)
            a = systemAnswer(frame[1], 0);
    } else if (IsOlderCycle(b)) {
        // A poll cycle is answered only when countTransferFrame returns true; otherwise it stays
        // silent.
        if (countTransferFrame())
            a = olderCycle(b, frame);
    }
    // Faults apply to serial answers too, before the silence check, so a NoAnswer fault silences
    // the line and a silent answer still spends fault counts.
    applyFaults(a);
    if (a.silent)
        return false;
    *answer = std::move(a.bytes);
    return true;
}

// ---- Device lists ---------------------------------------------------------------------

bool ParseVersion(const std::string& text, std::uint32_t* packed)
{
    unsigned parts[4];
    std::size_t pos = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos])))
            return false;
        unsigned v = 0;
        while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
            v = v * 10 + static_cast<unsigned>(text[pos++] - '0');
            if (v > 255)
                return false;
        }
        parts[i] = v;
        if (i < 3) {
            if (pos >= text.size() || text[pos] != '.')
                return false;
            ++pos;
        }
    }
    if (pos != text.size())
        return false;
    *packed = PackVersion(parts[0], parts[1], parts[2], parts[3]);
    return true;
}

namespace {

// One to eight hex digits of either case with no prefix; eight digits fill 32 bits exactly, so the
// shifts cannot overflow.
bool ParseHex32(const std::string& text, std::uint32_t* value)
{
    if (text.empty() || text.size() > 8)
        return false;
    std::uint32_t v = 0;
    for (char c : text) {
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return false;
        v = v << 4 | static_cast<std::uint32_t>(d);
    }
    *value = v;
    return true;
}

// Keeps empty fields: "a,,b" gives {"a", "", "b"}, a trailing separator gives an empty last field,
// and "" gives {""}.
std::vector<std::string> Split(const std::string& text, char sep)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        std::size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

}  // namespace

// Each comma-separated item is TYPE[:SERIALHEX[:FIRMWARE]][/REMOTES]. Empty text gives an empty
// list with no error, and any bad item discards every device built so far and returns an empty
// list with the item quoted in *error.
std::vector<std::shared_ptr<SimDevice>> ParseDeviceList(const std::string& text, std::string* error)
{
    std::vector<std::shared_ptr<SimDevice>> devices;
    error->clear();
    auto fail = [&](const std::string& item, const std::string& why) {
        *error = "\"" + item + "\": " + why;
        devices.clear();
        return devices;
    };
    if (text.empty())
        return devices;
    for (const std::string& item : Split(text, ',')) {
        std::string head = item;
        int remotes = 0;
        std::size_t slash = item.find('/');
        if (slash != std::string::npos) {
            head = item.substr(0, slash);
            // After the slash must come exactly one digit from 1 to 8, so "110/10" fails.
            std::string count = item.substr(slash + 1);
            if (count.size() != 1 || count[0] < '1' || count[0] > '8')
                return fail(item, "the number of interfaces behind a link must be 1 to 8");
            remotes = count[0] - '0';
        }
        auto fields = Split(head, ':');
        if (fields.size() > 3)
            return fail(item, "expected TYPE[:SERIALHEX[:FIRMWARE]][/REMOTES]");
        int type = 0;
        // The type is matched as text; an empty item, such as one after a trailing comma, fails
        // here.
        if (fields[0] == "60")
            type = KV_TYPE_VEXA_USB;
        else if (fields[0] == "90")
            type = KV_TYPE_IO_EXTENSION;
        else if (fields[0] == "110")
            type = KV_TYPE_RF_DATA_LINK;
        else
            return fail(item, "the type of a USB device must be 60, 90 or 110");
        if (remotes > 0 && type != KV_TYPE_RF_DATA_LINK)
            return fail(item, "only an RF Data Link (110) has interfaces behind it");
        auto device = std::make_shared<SimDevice>(type);
        device->setMessageEcho(true);
        if (fields.size() > 1 && !fields[1].empty()) {
            std::uint32_t serial;
            if (!ParseHex32(fields[1], &serial))
                return fail(item, "the serial number must be 1 to 8 hexadecimal digits");
            auto s = device->serialNumbers();
            device->setSerialNumbers(serial, s[1], s[2], device->serialInfo());
        }
        if (fields.size() > 2) {
            std::uint32_t version;
            if (!ParseVersion(fields[2], &version))
                return fail(item, "the firmware must be written A.B.C.D");
            device->setFirmware(version);
        }
        // "110:1A2B/2" gives a link with first serial 0x1A2B and two fresh KV_TYPE_VEXA_RF devices
        // at sub-addresses 1 and 2, each with its own counter serial.
        for (int n = 1; n <= remotes; ++n)
            device->attachRemote(static_cast<std::uint8_t>(n), std::make_shared<SimDevice>(KV_TYPE_VEXA_RF));
        devices.push_back(std::move(device));
    }
    return devices;
}

}  // namespace kvsim
