#pragma once
// A simulated interface device: the device side of the wire protocol for every device
// type (Vexa Interface on USB or serial, I/O Extension, RF Data Link with interfaces
// behind it, the older Ostral Interface and the Vexa Interface in OSM mode).
//
// The model knows nothing of ports or USB stacks. The USB layer's simulator back end
// calls its control and pipe entry points; SimSerialServer feeds it the bytes of a
// pseudo-terminal. Every member is thread-safe: a test (or kvsim) changes inputs,
// programs and faults while the library talks to the device.

#include "kvlib/KvProtocol.h"
#include "kvlib/KvStatus.h"
#include "kvlib/KvTransferArea.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kvsim {

enum class FaultKind {
    NoAnswer,        // the device stays silent (USB: the request times out)
    WrongFirstByte,  // the first answer byte is changed
    ShortAnswer,     // the last answer byte is missing
    ErrorByte,       // the answer's status byte (else its first byte) becomes `value`
    LinkStatus,      // RF Data Link: the link status byte of tunnelled answers becomes `value`
    RemoteStatus,    // RF Data Link: the remote status byte of tunnelled answers becomes `value`
    SetByte,         // answer byte `index` becomes `value` (answers a newer firmware might give)
};

struct Fault {
    FaultKind kind = FaultKind::NoAnswer;
    std::uint8_t value = 0;
    int count = 1;  // answers it affects; negative: until cleared
    std::size_t index = 0;  // SetByte only
};

// Device status bytes of the Vexa Interface (answers of the program and settings commands).
enum : std::uint8_t {
    kStatusOk = 1,
    kStatusPowerTooLow = 230,
    kStatusBadBlock = 232,
    kStatusVerify = 235,
    kStatusNothingRunning = 236,
    kStatusProgramRunning = 237,
    kStatusNoProgram = 243,
    kStatusNameBlock = 244,
    kStatusProgramCrc = 251,
    kStatusWrongMemBlock = 252,
    kStatusBadCommMode = 254,
    kStatusBadParameter = 253,
    kStatusRejected = 255,
    kRfOk = 0,
    kRfTimeout = 217,
    kRfSubChannel = 221,
    kRfChannel = 222,
    kRfNotInstalled = 223,
    kRfUnknownCommand = 254,
};

class SimDevice {
public:
    explicit SimDevice(int type);

    int type() const { return type_; }

    // ---- State a test or a person sets --------------------------------------------------
    void setSerialNumbers(std::uint32_t s1, std::uint32_t s2, std::uint32_t s3, std::uint8_t info);
    std::array<std::uint32_t, 3> serialNumbers() const;
    std::uint8_t serialInfo() const;
    void setFirmware(std::uint32_t packed);
    std::uint32_t firmware() const;
    void setNames(const std::string& manufacturer, const std::string& longName, const std::string& shortName);
    void setSupplyCentivolts(std::uint16_t value);  // supply voltage in units of 10 mV

    // Programs in the memory blocks 0 (flash 1), 1 (flash 2), 2 (RAM).
    void setProgram(int block, const std::string& name, bool damaged = false);
    void clearProgram(int block);
    void setRunningProgram(int block);  // -1: online
    int runningProgram() const;
    int activeProgram() const;

    // Radio module. `flags` is the RF option byte as the settings block reports it.
    void setRf(bool present, std::uint32_t rfFirmware, std::uint8_t flags, std::uint8_t channel,
               std::uint8_t member);
    std::array<std::uint8_t, 3> rfSettings() const;  // flags, channel, member

    // Inputs and analog values (AX, AY as raw 10-bit readings).
    void setInputs(int module, std::uint8_t bits);
    void setAnalog(std::uint16_t ax, std::uint16_t ay);
    std::uint8_t outputs(int module) const;

    // Communication mode and distance-sensor settings as the device last accepted them.
    std::uint16_t commMode() const;
    std::array<std::uint8_t, 1 + kvwire::kDistanceParamSize> distanceSettings() const;

    // RF Data Link only: an interface behind the link at sub-address 1..8 (null removes it).
    void attachRemote(std::uint8_t subAddress, std::shared_ptr<SimDevice> remote);
    std::shared_ptr<SimDevice> remote(std::uint8_t subAddress) const;

    void injectFault(const Fault& fault);
    void clearFaults();

    // A device that went away answers nothing any more; USB requests fail as "not present".
    void setGone(bool gone);
    bool gone() const;

    // Requests and frames the device received (control requests and serial frames).
    std::size_t requestCount() const;

    // ---- Transfer frames (SimTransfer.cpp) ------------------------------------------------
    // Live values the transfer answers report besides the inputs (setInputs), AX and AY
    // (setAnalog) and the supply (setSupplyCentivolts). Readings are raw 10-bit values.
    struct LiveValues {
        std::uint16_t a1 = 0, a2 = 0, az = 0, d1 = 0, d2 = 0;
        std::uint8_t ir = 0;           // key 1..11 in bits 0..3, bit 4 the second code set
        std::uint8_t extensions = 0;   // I/O extensions attached to the interface
        std::array<std::uint16_t, 3> extAx{}, extA1{}, extSupply{};  // extSupply in 10 mV
        std::int16_t rfSignal = 0, rfError = 0;  // RF Data Link only
    };
    void setLiveValues(const LiveValues& values);
    // USB: each transfer answer comes `ms` after its frame (0: at once).
    void setAnswerDelay(int ms);
    // Answers `frames` more transfer frames, then stays silent (negative: answers all).
    void stopAnsweringAfter(long frames);
    std::uint64_t transferFrames() const;
    // The last transfer frame the device received, as sent.
    std::vector<std::uint8_t> lastTransferFrame() const;
    // Messages: queued ones go to the host in the answers' slots; the frames' slots that
    // carried a message are kept (7 bytes each).
    void queueMessageToHost(std::uint8_t hwId, std::uint8_t subId, std::uint32_t message);
    std::vector<std::array<std::uint8_t, 7>> messagesFromHost() const;
    // An interface that echoes: every message the host sends comes back in a later answer
    // (devices built from KVLIB_USB_SIM and kvsim serve do this).
    void setMessageEcho(bool on);

    // ---- Program memory, download and firmware update (SimMemory.cpp) ----------------------
    // The bytes a download left in block 0..2 (padded to whole 128-byte blocks); empty when
    // the block holds no downloaded program.
    std::vector<std::uint8_t> programData(int block) const;
    std::string programNameOf(int block) const;
    // The download frame `frame` (0 the header, n block n) is answered `status` for the
    // next `times` times it arrives, whatever the device thinks of it.
    void overrideDownloadAnswer(std::uint32_t frame, std::uint8_t status, int times);
    // Download frames that arrived (headers and blocks, repeats included).
    std::size_t downloadFrames() const;
    // Firmware updates the device completed.
    int firmwareUpdates() const;
    // `size` bytes of the device's memory from `address` (0xFF where nothing was written).
    std::vector<std::uint8_t> memory(std::uint32_t address, std::size_t size) const;

    // ---- Radio chip (SimRadio.cpp) ------------------------------------------------------------
    // Registers 0..kRfRegisterCount-1; register 0 is the RF channel, 1 the member number.
    std::uint16_t rfRegister(std::uint8_t reg) const;
    // Counter 0 is TC1, 1..3 EC1..EC3 (16 bits), 4..20 EC4..EC20 (8 bits).
    void setRfCounter(int counter, std::uint16_t value);

    // ---- USB device side ------------------------------------------------------------------
    std::vector<std::uint8_t> deviceDescriptor() const;
    // String descriptor 1..5 (manufacturer, long name, serial number, firmware, short name);
    // empty when the device has none under that index.
    std::vector<std::uint8_t> stringDescriptor(std::uint8_t index) const;
    KvStatus selectConfiguration(std::uint16_t value);
    KvStatus unconfigure();
    bool configured() const;
    bool hasEndpoint(std::uint8_t endpoint) const;
    KvStatus controlIn(const KvVendorRequest& request, std::size_t length, std::vector<std::uint8_t>* answer);
    KvStatus controlOut(const KvVendorRequest& request, const std::uint8_t* data, std::size_t size);
    KvStatus pipeWrite(std::uint8_t endpoint, const std::uint8_t* data, std::size_t size);
    // Waits for a packet on an IN endpoint until timeoutMs, or until one of wakeFds becomes
    // readable (then KVLIB_ERR_CANCELED).
    KvStatus pipeRead(std::uint8_t endpoint, std::uint8_t* buffer, std::size_t size, std::size_t* got,
                      int timeoutMs, const int* wakeFds, std::size_t wakeCount);
    void resetEndpoint(std::uint8_t endpoint);
    // The frames the OUT endpoints received, oldest first.
    std::vector<std::vector<std::uint8_t>> receivedFrames() const;

    // ---- Serial device side ---------------------------------------------------------------
    // Length of the frame that starts at data[0]: 0 while more bytes are needed, -1 when the
    // device does not know the first byte (it drops it).
    long serialFrameLength(const std::uint8_t* data, std::size_t size) const;
    // Handles one complete frame; false when the device stays silent.
    bool serialCommand(const std::uint8_t* frame, std::size_t size, std::vector<std::uint8_t>* answer);

    ~SimDevice();
    SimDevice(const SimDevice&) = delete;
    SimDevice& operator=(const SimDevice&) = delete;

private:
    struct Answer {
        std::vector<std::uint8_t> bytes;
        int statusIndex = -1;  // the byte ErrorByte replaces; -1: the first
        bool tunnelled = false;
        bool silent = false;
    };
    struct Program {
        bool present = false;
        bool damaged = false;
        std::string name;
    };

    // All of these run with mutex_ held.
    void applyFaults(Answer& a);
    Answer systemAnswer(std::uint8_t sub, std::uint16_t index);
    Answer startProgram(std::uint8_t block);
    Answer stopProgram();
    Answer setActive(std::uint8_t block);
    Answer programName(std::uint8_t block);
    Answer settingsBlock() const;
    Answer writeSettingsBlock(std::uint8_t flags, std::uint8_t channel, std::uint8_t member);
    std::uint8_t writeSerialSettings(const std::uint8_t* data);
    std::uint8_t setDistance(std::uint8_t mode, const std::uint8_t* params);
    bool setCommModeLocked(std::uint8_t mode, std::uint8_t parameter);
    Answer rfTunnel(std::uint8_t sub, std::uint8_t command, std::uint16_t index);
    Answer rfInfo(std::uint8_t sub);
    Answer olderCycle(std::uint8_t command, const std::uint8_t* frame);
    // SimTransfer.cpp
    bool countTransferFrame();  // false: the device no longer answers
    Answer transferAnswer(const std::uint8_t* frame, std::size_t size);
    void interfaceAnswer(const std::uint8_t* frame, std::size_t size, bool rf, std::uint8_t* r);
    void remoteTransfer(const std::uint8_t* frame, std::size_t size, std::uint8_t* r);
    int transferDelay(const std::uint8_t* data, std::size_t size) const;
    bool rfPresentLocked() const;
    bool isVexaInterface() const;

    // SimMemory.cpp
    struct DownloadSession {
        bool active = false;
        std::uint8_t block = 0, type = 0;
        std::uint16_t count = 0, next = 1;
        std::string name;
        std::vector<std::uint8_t> data;
    };
    std::uint8_t downloadOverride(std::uint32_t frame, std::uint8_t status);
    std::uint8_t downloadHeader(std::uint8_t block, std::uint16_t count, std::uint8_t type, const std::uint8_t* name);
    std::uint8_t downloadBlock(std::uint16_t n, const std::uint8_t* data, std::uint16_t crc);
    Answer memoryLayout() const;
    Answer deleteProgram(std::uint8_t block);
    Answer firmwareFinish(std::uint16_t crcA, std::uint16_t crcB);
    std::uint8_t firmwareBegin(std::uint16_t chunks);
    std::uint8_t firmwareChunk(std::uint16_t n, const std::uint8_t* data, std::size_t size);
    bool startBridge(std::uint8_t block);
    Answer memoryRead(std::uint32_t address, std::uint8_t count);
    std::uint8_t memoryWrite(std::uint32_t address, const std::uint8_t* data, std::size_t count);
    std::vector<std::uint8_t>& memoryLocked();
    void fillBlock(std::uint8_t block, const std::vector<std::uint8_t>& data);
    std::uint8_t rfDownloadWrite(std::uint8_t command, const std::uint8_t* packet);
    // SimRadio.cpp
    Answer rfRegisterRead(std::uint8_t reg);
    Answer rfRegisterWrite(std::uint8_t reg, std::uint16_t value);
    // SimMessages.cpp
    void routeMessage(const std::array<std::uint8_t, 7>& slot);

    // Called by a link on the interface behind it (remote's own lock is taken).
    Answer remoteCommand(std::uint8_t command, std::uint16_t index);
    void remoteInfo(std::uint8_t* out);
    void remoteWrite(std::uint8_t command, const std::uint8_t* data, std::size_t size);

    const int type_;
    mutable std::mutex mutex_;
    std::array<std::uint32_t, 3> serial_{};
    std::uint8_t serialInfo_ = 1;
    std::uint32_t firmware_ = 0;
    std::string manufacturer_, longName_, shortName_;
    std::uint16_t supply_ = 900;
    std::array<Program, 3> programs_{};
    int running_ = -1;
    int active_ = 0;
    bool rfPresent_ = false;
    std::uint32_t rfFirmware_ = 0;
    std::uint8_t rfFlags_ = 0, rfChannel_ = 0, rfMember_ = 0;
    std::array<std::uint8_t, 4> inputs_{};
    std::array<std::uint8_t, 4> outputs_{};
    std::uint16_t ax_ = 0, ay_ = 0;
    std::uint16_t commMode_ = 1;
    std::array<std::uint8_t, 1 + kvwire::kDistanceParamSize> distance_{};
    std::uint8_t lastStatus_ = kStatusOk;  // what the status poll reports
    std::map<std::uint8_t, std::shared_ptr<SimDevice>> remotes_;
    std::deque<Fault> faults_;
    bool gone_ = false;
    std::size_t requests_ = 0;
    bool configured_ = false;
    std::map<std::uint8_t, std::deque<std::vector<std::uint8_t>>> inQueues_;
    std::vector<std::vector<std::uint8_t>> received_;
    int dataFd_ = -1;  // eventfd: signalled when an IN packet is queued or the device goes away
    LiveValues live_;
    int answerDelayMs_ = 0;
    long answersLeft_ = -1;
    std::uint64_t transferFrames_ = 0;
    std::vector<std::uint8_t> lastTransfer_;
    bool extSupplyTurn_ = false;
    std::deque<std::array<std::uint8_t, 7>> toHost_;
    std::vector<std::array<std::uint8_t, 7>> fromHost_;
    DownloadSession download_;
    std::array<std::vector<std::uint8_t>, 3> programData_;
    std::map<std::uint32_t, std::pair<std::uint8_t, int>> downloadOverrides_;
    std::size_t downloadFrames_ = 0;
    std::vector<std::uint8_t> stagedA_, stagedB_;
    bool stagedSecond_ = false;
    std::uint32_t pendingFirmware_ = 0;  // installed by the RAM bridge
    int firmwareUpdates_ = 0;
    std::uint16_t chunkCount_ = 0, chunkNext_ = 0;
    std::vector<std::uint8_t> chunkData_;
    std::array<std::uint16_t, kvwire::kRfRegisterCount> rfRegs_{};
    std::array<std::uint16_t, 21> rfCounters_{};
    bool echoMessages_ = false;
    std::vector<std::uint8_t> memory_;  // made on first use: kvwire::kMemorySize bytes
    std::array<std::uint8_t, kvwire::kDownloadBlockSize> rfBlock_{};  // a block arriving by radio
    std::uint8_t rfParts_ = 0;                                          // its quarters that came
};

// Builds simulated USB devices from a text, as the KVLIB_USB_SIM variable holds it:
// items separated by commas, each TYPE[:SERIALHEX[:FIRMWARE]][/REMOTES], where TYPE is
// 60, 90 or 110, FIRMWARE is A.B.C.D and REMOTES (RF Data Link only, 1..8) the number of
// interfaces behind the link at sub-addresses 1, 2, .... Example: "60,110:00C0FFEE/2".
// On a mistake the result is empty and *error says what is wrong.
std::vector<std::shared_ptr<SimDevice>> ParseDeviceList(const std::string& text, std::string* error);

// Reads "A.B.C.D" (each 0..255) into a packed version.
bool ParseVersion(const std::string& text, std::uint32_t* packed);

}  // namespace kvsim
