#pragma once
// The device record and the library's global state: two fixed tables of records (80 USB
// slots, 4 serial ports), the library lock, and the checks every public operation makes
// first. A handle is the address of a record whose `self` points to itself.

#include "DeviceLock.h"
#include "KvEvent.h"
#include "Protocol.h"
#include "SerialPort.h"
#include "UsbLayer.h"
#include "kvlib/KvLib.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kvlib {

inline constexpr int kQueueCapacity = 100;

// A ring buffer of message entries; guarded by the record's queue lock.
struct KvMessageQueue {
    int count = 0;
    int readIndex = 0;
    int writeIndex = 0;
    KvMessageEntry entries[kQueueCapacity];

    void clear();
    bool push(const KvMessageEntry& e);  // false when full
    bool pop(KvMessageEntry* e);         // false when empty
    // Entry i counted from the oldest (i < count).
    const KvMessageEntry& at(int i) const { return entries[(readIndex + i) % kQueueCapacity]; }
};

enum QueueKind { kQueueLocal = 0, kQueueInterface = 1, kQueueRf = 2 };

// Bookkeeping of the area's time counters: each counter has its own reference time that
// advances by whole periods.
struct KvClockState {
    bool started = false;
    std::uint32_t last = 0;
    std::uint32_t reference[5] = {0, 0, 0, 0, 0};
};

struct KvDeviceRecord {
    std::uint8_t slotNumber = 0;
    int ordinal = 0;
    KvDeviceRecord* self = nullptr;
    int connection = KV_CONNECTION_NONE;
    int type = 0;
    std::uint32_t analogScanCycles = 0;
    bool open = false;
    std::string devicePath;  // what the device is opened by
    std::uint8_t deviceDescriptor[kvusb::kDeviceDescriptorSize] = {};
    std::uint16_t configurationValue = kvwire::kUsbConfiguration;
    bool configured = false;
    std::atomic<int> openInterlock{0};
    std::unique_ptr<kvusb::UsbHandle> control;
    std::unique_ptr<kvusb::UsbHandle> outPipe;
    std::unique_ptr<kvusb::UsbHandle> inPipe;
    bool outBound = false;
    bool inBound = false;
    std::unique_ptr<kvserial::SerialPort> port;
    DeviceLock inUse;  // "device in use by this process"

    char serialText[3][10] = {};
    char firmwareText[42] = {};
    char manufacturer[25] = {};
    char shortName[42] = {};  // holds the serial devices' longest name too
    char longName[82] = {};
    std::uint32_t firmware = 0;
    std::uint32_t serial[3] = {0, 0, 0};
    std::uint32_t serialInfo = 0;

    // RF Data Link: interfaces found behind it and the first one's sub-address; a remote
    // interface (type 80): its sub-address and the link's serial text (for the in-use lock).
    int extensionCount = 0;
    std::uint8_t rfSubAddress = 0;
    std::uint8_t rfFirstRemote = 0;
    std::uint32_t rfFirmware = 0;
    char rfFirmwareText[42] = {};
    std::uint8_t rfSerialInfo = 0;
    std::uint8_t rfFlags = 0, rfChannel = 0, rfMember = 0;
    std::uint32_t linkFirmware = 0;   // type 80: firmware of the link it is reached through
    char linkSerialText[10] = {};

    KvTransferArea area{};

    // Transfer thread. `running` is set on the first good answer and cleared when the thread
    // ends; `alive` tells whether the thread still runs at all.
    std::atomic<bool> running{false};
    std::atomic<bool> alive{false};
    std::atomic<KvStatus> threadStatus{0};
    std::atomic<int> lastOsError{0};
    std::unique_ptr<KvEvent> stopEvent;
    std::thread thread;
    bool communication = false;
    KvNotify notify{};
    KvClockState clock;

    // Message queues (local, interface, RF) and their lock.
    KvMessageQueue queues[3];
    std::mutex queueLock;
    bool queueLockCreated = false;

    // What the protocol functions need to reach the device.
    kvproto::DeviceChannel channel();

    // Everything back to a free slot; handles are closed, the in-use lock dropped.
    void reset();
};

// The library's global state.
struct KvLibrary {
    std::recursive_mutex lock;  // serialises library operations
    std::atomic<bool> initialised{false};
    std::atomic<int> initInterlock{0};
    bool usbSupported = false;
    std::shared_ptr<kvusb::UsbBackend> backend;
    int usbCount = 0;
    int ordinal = 0;
    std::array<KvDeviceRecord, KVLIB_USB_SLOTS> usb;
    std::array<KvDeviceRecord, KVLIB_COM_PORTS> com;
};

KvLibrary& Lib();

// The record behind a handle, or null with the status: KVLIB_ERR_LIB_IS_NOT_INITIALIZED or
// KVLIB_ERR_UNKNOWN_DEVICE_HANDLE.
KvDeviceRecord* CheckHandle(KvHandle handle, KvStatus* status);

// Format helpers.
void SetText(char* field, std::size_t capacity, const char* text);
template <std::size_t N>
void SetText(char (&field)[N], const char* text)
{
    SetText(field, N, text);
}
void FirmwareText(std::uint32_t version, char* out, std::size_t capacity);  // "%d.%02d.%d.%02d"

// Closing and stopping, with the library lock held by the caller.
KvStatus CloseDeviceLocked(KvDeviceRecord& d);
KvStatus StopTransferLocked(KvDeviceRecord& d);

// Resistance in ohm of a 10-bit reading.
std::uint16_t ResistanceOhm(std::uint16_t reading);

}  // namespace kvlib
