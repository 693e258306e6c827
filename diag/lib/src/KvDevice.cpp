// The library state, the device records, opening and closing devices, and the getters.

#include "KvDevice.h"

#include "LibusbBackend.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kvlib {

using namespace kvwire;

// ---- Message queues ---------------------------------------------------------------------

void KvMessageQueue::clear()
{
    // Both indices and the count go back to zero, and every entry is blanked so nothing stale can
    // be read later.
    count = readIndex = writeIndex = 0;
    for (auto& e : entries)
        e = KvMessageEntry{};
}

// Ring-buffer push: a full queue (count at kQueueCapacity) is left unchanged and returns false;
// otherwise the entry goes to writeIndex, which wraps, so from kQueueCapacity - 1 the next index
// is 0.
bool KvMessageQueue::push(const KvMessageEntry& e)
{
    if (count >= kQueueCapacity)
        return false;
    entries[writeIndex] = e;
    writeIndex = (writeIndex + 1) % kQueueCapacity;
    ++count;
    return true;
}

// An empty queue returns false and leaves *e untouched; the slot just read is blanked and
// readIndex wraps like writeIndex.
bool KvMessageQueue::pop(KvMessageEntry* e)
{
    if (count == 0)
        return false;
    *e = entries[readIndex];
    entries[readIndex] = KvMessageEntry{};
    readIndex = (readIndex + 1) % kQueueCapacity;
    --count;
    return true;
}

// ---- Records ------------------------------------------------------------------------------

kvproto::DeviceChannel KvDeviceRecord::channel()
{
    // Packs the type, connection, raw pointers to the control handle, in pipe and serial port, and
    // the RF sub-address for the protocol calls; the pointers only stay valid while the record
    // keeps those objects.
    kvproto::DeviceChannel ch;
    ch.type = type;
    ch.connection = connection;
    ch.control = control.get();
    ch.inPipe = inPipe.get();
    ch.port = port.get();
    ch.rfSubAddress = rfSubAddress;
    return ch;
}

// Returns the record to the unused state: handles and port are dropped, a held in-use lock is
// released, the transfer area, notify and clock state are cleared and the queues are emptied under
// queueLock. self becomes null, so CheckHandle rejects this record's handle until a new open sets
// it again.
void KvDeviceRecord::reset()
{
    slotNumber = 0;
    ordinal = 0;
    self = nullptr;
    connection = KV_CONNECTION_NONE;
    type = 0;
    analogScanCycles = 0;
    open = false;
    devicePath.clear();
    std::memset(deviceDescriptor, 0, sizeof deviceDescriptor);
    configurationValue = kUsbConfiguration;
    configured = false;
    openInterlock = 0;
    control.reset();
    outPipe.reset();
    inPipe.reset();
    outBound = inBound = false;
    port.reset();
    if (inUse.held())
        inUse.release();
    std::memset(serialText, 0, sizeof serialText);
    std::memset(firmwareText, 0, sizeof firmwareText);
    std::memset(manufacturer, 0, sizeof manufacturer);
    std::memset(shortName, 0, sizeof shortName);
    std::memset(longName, 0, sizeof longName);
    firmware = 0;
    serial[0] = serial[1] = serial[2] = 0;
    serialInfo = 0;
    extensionCount = 0;
    rfSubAddress = rfFirstRemote = 0;
    rfFirmware = 0;
    std::memset(rfFirmwareText, 0, sizeof rfFirmwareText);
    rfSerialInfo = rfFlags = rfChannel = rfMember = 0;
    linkFirmware = 0;
    std::memset(linkSerialText, 0, sizeof linkSerialText);
    area = KvTransferArea{};
    running = false;
    alive = false;
    threadStatus = 0;
    lastOsError = 0;
    stopEvent.reset();
    communication = false;
    notify = KvNotify{};
    clock = KvClockState{};
    std::lock_guard<std::mutex> lock(queueLock);
    for (auto& q : queues)
        q.clear();
    queueLockCreated = false;
}

// The single library instance, a function-local static made on first use.
KvLibrary& Lib()
{
    static KvLibrary library;
    return library;
}

// A handle is valid only if it is the address of a slot in the USB or serial table whose self
// points back at it; any other pointer, or a reset slot, gives KVLIB_ERR_UNKNOWN_DEVICE_HANDLE.
// The library must be initialised first.
KvDeviceRecord* CheckHandle(KvHandle handle, KvStatus* status)
{
    KvLibrary& lib = Lib();
    if (!lib.initialised) {
        *status = KVLIB_ERR_LIB_IS_NOT_INITIALIZED;
        return nullptr;
    }
    if (handle != nullptr) {
        // Tables are searched by address, so a handle is compared but never dereferenced before it
        // is found.
        for (auto* table : {&lib.usb[0], &lib.com[0]}) {
            std::size_t n = table == &lib.usb[0] ? lib.usb.size() : lib.com.size();
            for (std::size_t i = 0; i < n; ++i) {
                KvDeviceRecord& d = table[i];
                if (&d == handle && d.self == &d) {
                    *status = KVLIB_ERR_SUCCESS;
                    return &d;
                }
            }
        }
    }
    *status = KVLIB_ERR_UNKNOWN_DEVICE_HANDLE;
    return nullptr;
}

void SetText(char* field, std::size_t capacity, const char* text)
{
    std::memset(field, 0, capacity);
    std::size_t n = std::strlen(text);
    // A text that does not fit is left empty rather than cut.
    if (n < capacity)
        std::memcpy(field, text, n);
}

void FirmwareText(std::uint32_t v, char* out, std::size_t capacity)
{
    std::snprintf(out, capacity, "%u.%02u.%u.%02u", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

namespace {

void SetSerialTexts(KvDeviceRecord& d)
{
    // Each number is written as eight uppercase hex digits, e.g. 0x1A2B gives "00001A2B".
    for (int i = 0; i < 3; ++i)
        std::snprintf(d.serialText[i], sizeof d.serialText[i], "%8.8X", d.serial[i]);
}

// Prefix of the in-use lock name; both RF types share one prefix, so their lock names differ only
// by the serial text appended in OpenUsbSteps.
const char* LockPrefix(int type)
{
    switch (type) {
    case KV_TYPE_VEXA_USB:
        return "KV_VEXA_IF_USB_";
    case KV_TYPE_IO_EXTENSION:
        return "KV_VEXA_IO_EXTENSION_";
    case KV_TYPE_RF_DATA_LINK:
    case KV_TYPE_VEXA_RF:
        return "KV_VEXA_RF_DATA_LINK_";
    default:
        return "KV_VEXA_UNKNOWN_";
    }
}

// Endpoints of the data pipes by type and (link) firmware.
std::uint8_t OutEndpoint(const KvDeviceRecord& d)
{
    if (d.type == KV_TYPE_VEXA_RF)
        return 0x02;
    // The upper 16 bits of the link firmware pick the endpoint: 0x0017 or below, or exactly
    // 0x002A, use endpoint 1, all others endpoint 2; e.g. firmware 0x00180000 gives 0x18 and so
    // 0x02.
    if (d.type == KV_TYPE_RF_DATA_LINK) {
        std::uint32_t v = d.firmware >> 16;
        return (v <= 0x0017 || v == 0x002A) ? 0x01 : 0x02;
    }
    return 0x01;
}

std::uint8_t InEndpoint(const KvDeviceRecord& d)
{
    // Same choice as OutEndpoint with the IN bit 0x80 added, so both pipes of a record use the
    // same endpoint number.
    if (d.type == KV_TYPE_VEXA_RF)
        return 0x82;
    if (d.type == KV_TYPE_RF_DATA_LINK) {
        std::uint32_t v = d.firmware >> 16;
        return (v <= 0x0017 || v == 0x002A) ? 0x81 : 0x82;
    }
    return 0x81;
}

// A handle's status for a device that is gone counts as done when closing.
bool CloseOk(KvStatus s) { return s == KVLIB_ERR_SUCCESS || s == KVLIB_ERR_DEVICE_NOT_PRESENT; }

// Opens a USB record in a fixed order: in-use lock, control handle, configuration reset, both data
// pipes with a driver version check, endpoint binding and pipe reset, then the serial numbers. Any
// failure returns at once and leaves what was done on the record, for the caller to undo with
// CloseDeviceLocked.
KvStatus OpenUsbSteps(KvLibrary& lib, KvDeviceRecord& d)
{
    // The lock name is the type prefix plus the serial text; an RF interface is named by its
    // link's serial text.
    std::string name = LockPrefix(d.type);
    name += d.type == KV_TYPE_VEXA_RF ? d.linkSerialText : d.serialText[0];
    // Taken before any USB access, so a second opener, in this process or another, fails with
    // KVLIB_ERR_USB_DEVICE_IS_IN_USE without touching the device.
    KvStatus status = d.inUse.acquire(name);
    if (status != KVLIB_ERR_SUCCESS)
        return status;

    if (!d.control) {
        if (!lib.backend || lib.backend->open(d.devicePath, &d.control) != KVLIB_ERR_SUCCESS)
            return KVLIB_ERR_DEVICE_NOT_FOUND;
    }
    d.open = true;

    // Bindings left from an earlier open are dropped before the configuration is reset.
    if (d.outBound && d.outPipe)
        kvusb::UnbindPipe(d.outPipe.get());
    if (d.inBound && d.inPipe)
        kvusb::UnbindPipe(d.inPipe.get());
    d.outBound = d.inBound = false;

    // A full reset of the configuration: select (already selected is fine), drop, select.
    if (!d.configured) {
        status = kvusb::SelectConfiguration(d.control.get(), d.configurationValue);
        if (status != KVLIB_ERR_SUCCESS && status != KVLIB_ERR_ALREADY_CONFIGURED)
            return status;
        d.configured = true;
    }
    // Unconfigure runs even right after the first select, so every open ends on a freshly selected
    // configuration.
    status = kvusb::Unconfigure(d.control.get());
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    d.configured = false;
    status = kvusb::SelectConfiguration(d.control.get(), d.configurationValue);
    if (status != KVLIB_ERR_SUCCESS && status != KVLIB_ERR_ALREADY_CONFIGURED)
        return status;
    d.configured = true;

    if (lib.backend->open(d.devicePath, &d.outPipe) != KVLIB_ERR_SUCCESS ||
        lib.backend->open(d.devicePath, &d.inPipe) != KVLIB_ERR_SUCCESS)
        return KVLIB_ERR_DEVICE_NOT_FOUND;
    // The driver version is read through the in pipe and must equal kDriverVersion; on a mismatch
    // both pipes are dropped before returning.
    std::uint8_t version[kvusb::kDriverVersionSize] = {};
    status = kvusb::GetDriverVersion(d.inPipe.get(), version, sizeof version);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    if (GetU16(version) != kDriverVersion) {
        d.outPipe.reset();
        d.inPipe.reset();
        return KVLIB_ERR_VERSION_MISMATCH;
    }

    // Each pipe is bound and then reset; its bound flag is set in between, so a failed reset still
    // leaves the pipe marked for unbinding on close.
    status = kvusb::BindPipe(d.outPipe.get(), OutEndpoint(d));
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    d.outBound = true;
    if ((status = kvusb::ResetPipe(d.outPipe.get())) != KVLIB_ERR_SUCCESS)
        return status;
    status = kvusb::BindPipe(d.inPipe.get(), InEndpoint(d));
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    d.inBound = true;
    if ((status = kvusb::ResetPipe(d.inPipe.get())) != KVLIB_ERR_SUCCESS)
        return status;
    // Set only once both pipes work; the serial-number query below builds its channel from this
    // connection.
    d.connection = KV_CONNECTION_USB;

    // An RF interface keeps its serial fields as they are; every other type reads them from the
    // device.
    if (d.type != KV_TYPE_VEXA_RF) {
        kvproto::SerialNumbers numbers;
        status = kvproto::GetSerialNumbers(d.channel(), &numbers);
        if (status != KVLIB_ERR_SUCCESS && status != KVLIB_ERR_WRONG_RETURN_VALUE)
            return status;
        // A wrong answer leaves the numbers zero; the device is usable all the same.
        for (int i = 0; i < 3; ++i)
            d.serial[i] = numbers.number[i];
        d.serialInfo = numbers.info;
        SetSerialTexts(d);
    }

    // A new session starts with empty queues, and queueLockCreated marks them usable, both done
    // under queueLock.
    std::lock_guard<std::mutex> lock(d.queueLock);
    for (auto& q : d.queues)
        q.clear();
    d.queueLockCreated = true;
    return KVLIB_ERR_SUCCESS;
}

}  // namespace

// ---- Library ------------------------------------------------------------------------------

}  // namespace kvlib

using namespace kvlib;

// Only the caller that moves initInterlock from 0 to 1 does the setup; any other caller waits
// until initialised is set and reports KVLIB_ERR_LIB_IS_INITIALIZED. initialised is set even
// without a USB back end, so serial devices can still be opened, and a new setup needs CloseKvLib
// first.
KvStatus InitKvLib()
{
    KvLibrary& lib = Lib();
    int expected = 0;
    if (!lib.initInterlock.compare_exchange_strong(expected, 1)) {
        // Polls in 1 ms steps, so no caller returns before the winner has reset the records and
        // chosen the back end.
        while (!lib.initialised)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return KVLIB_ERR_LIB_IS_INITIALIZED;
    }
    std::lock_guard<std::recursive_mutex> lock(lib.lock);
    for (auto& d : lib.usb)
        d.reset();
    for (auto& d : lib.com)
        d.reset();
    lib.usbCount = 0;
    lib.ordinal = 0;

    // The USB back end: one a test installed, else simulated devices (KVLIB_USB_SIM), else
    // libusb (KVLIB_USB_LIBRARY names another file to load in its place).
    KvStatus status = KVLIB_ERR_SUCCESS;
    std::shared_ptr<kvusb::UsbBackend> backend = kvusb::CurrentBackend();
    if (!backend) {
        const char* name = std::getenv("KVLIB_USB_LIBRARY");
        if (name && *name && !std::getenv("KVLIB_USB_SIM")) {
            auto usb = std::make_shared<kvusb::LibusbBackend>(name);
            status = usb->load();
            if (status == KVLIB_ERR_SUCCESS)
                backend = usb;
        } else {
            status = kvusb::CreateDefaultBackend(&backend);
        }
    }
    lib.backend = backend;
    lib.usbSupported = backend != nullptr;
    lib.initialised = true;
    // Without a back end, KVLIB_ERR_INVALID_FUNCTION_PARAM from the attempt is passed on; any
    // other failure becomes KVLIB_ERR_USB_NOT_SUPPORTET_FROM_OS.
    if (!lib.usbSupported)
        return status == KVLIB_ERR_INVALID_FUNCTION_PARAM ? status : KVLIB_ERR_USB_NOT_SUPPORTET_FROM_OS;
    return KVLIB_ERR_SUCCESS;
}

// Closes every device first and, if any close fails, returns with the library still initialised;
// only after that are the records reset, the back end dropped and the interlock reopened for the
// next InitKvLib.
KvStatus CloseKvLib()
{
    KvLibrary& lib = Lib();
    std::lock_guard<std::recursive_mutex> lock(lib.lock);
    if (!lib.initialised)
        return KVLIB_ERR_LIB_IS_NOT_INITIALIZED;
    KvStatus status = CloseAllKvDevices();
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    for (auto& d : lib.usb)
        d.reset();
    for (auto& d : lib.com)
        d.reset();
    lib.usbCount = 0;
    lib.backend.reset();
    lib.usbSupported = false;
    lib.initialised = false;
    lib.initInterlock = 0;
    return KVLIB_ERR_SUCCESS;
}

std::uint16_t GetKvLibVersion() { return KVLIB_VERSION; }

KvStatus IsKvLibInit() { return Lib().initialised ? KVLIB_ERR_LIB_IS_INITIALIZED : KVLIB_ERR_LIB_IS_NOT_INITIALIZED; }

// ---- Opening and closing ------------------------------------------------------------------

KvStatus OpenKvUsbDevice(KvHandle handle)
{
    // Checks run in order: handle, USB support, a USB device type, then the record's interlock.
    KvLibrary& lib = Lib();
    std::lock_guard<std::recursive_mutex> lock(lib.lock);
    KvStatus status;
    KvDeviceRecord* d = CheckHandle(handle, &status);
    if (!d)
        return status;
    if (!lib.usbSupported)
        return KVLIB_ERR_USB_SUPPORT_IS_NOT_INITIALIZED;
    if (d->type != KV_TYPE_VEXA_USB && d->type != KV_TYPE_VEXA_RF && d->type != KV_TYPE_IO_EXTENSION &&
        d->type != KV_TYPE_RF_DATA_LINK)
        return KVLIB_ERR_DEVICE_NOT_SUPPORTET;
    // exchange returns the old value, so of two openers only the one that saw 0 goes on; the other
    // gets KVLIB_ERR_DEVICE_IS_OPEN.
    if (d->openInterlock.exchange(1) != 0)
        return KVLIB_ERR_DEVICE_IS_OPEN;
    status = OpenUsbSteps(lib, *d);
    // The connection is forced to USB so CloseDeviceLocked takes the USB branch and undoes pipes,
    // configuration and the in-use lock, whichever step failed.
    if (status != KVLIB_ERR_SUCCESS) {
        d->connection = KV_CONNECTION_USB;
        CloseDeviceLocked(*d);
    }
    return status;
}

namespace {

constexpr const char* kMaker = "Kelvarin";

// Opens and sets up the port, then probes up to three times: the first try waits up to 1000 ms for
// an answer, later tries 200 ms. A Vexa serial device is woken and reports its firmware; otherwise
// an older model is probed and an OSM-mode probe settles the final type.
KvStatus OpenCommSteps(KvDeviceRecord& d, int portNumber, int type)
{
    d.port = std::make_unique<kvserial::SerialPort>();
    KvStatus status = d.port->open(portNumber);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    if (d.port->configure(SerialBaudRate(type)) != KVLIB_ERR_SUCCESS)
        return KVLIB_ERR_INIT_COM;
    d.port->setReadTimeout(1000);
    d.port->purgeInput();

    int found = type;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (type == KV_TYPE_VEXA_COM) {
            status = kvproto::WakeUpVexa(*d.port, &d.firmware);
        } else {
            status = kvproto::ProbeOlderModel(*d.port);
            // After a successful older-model probe the OSM-mode probe decides: on success the type
            // is Vexa OSM, otherwise a requested slave stays slave and every other request, Vexa
            // OSM included, becomes plain Ostral.
            if (status == KVLIB_ERR_SUCCESS)
                found = kvproto::ProbeOsmMode(*d.port) == KVLIB_ERR_SUCCESS
                            ? KV_TYPE_VEXA_OSM
                            : (type == KV_TYPE_OSTRAL_SLAVE ? KV_TYPE_OSTRAL_SLAVE : KV_TYPE_OSTRAL);
        }
        d.port->setReadTimeout(200);
        if (status == KVLIB_ERR_SUCCESS)
            break;
    }
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    d.type = found;
    d.connection = KV_CONNECTION_SERIAL;

    char text[82];
    // Ostral models get fixed serial numbers of 1 and fixed names; the others read their serial
    // numbers and store them before the read status is checked.
    switch (found) {
    case KV_TYPE_OSTRAL:
    case KV_TYPE_OSTRAL_SLAVE:
        d.serial[0] = d.serial[1] = d.serial[2] = 1;
        SetSerialTexts(d);
        SetText(d.firmwareText, "");
        SetText(d.longName, found == KV_TYPE_OSTRAL ? "Kelvarin Ostral Interface (30402)"
                                                    : "Kelvarin Ostral Interface with Extension Module");
        SetText(d.shortName, found == KV_TYPE_OSTRAL ? "Ostral Interface" : "Ostral Interface with Extension Module");
        SetText(d.manufacturer, kMaker);
        break;
    default: {
        kvproto::SerialNumbers numbers;
        status = kvproto::GetSerialNumbers(d.channel(), &numbers);
        for (int i = 0; i < 3; ++i)
            d.serial[i] = numbers.number[i];
        d.serialInfo = numbers.info;
        SetSerialTexts(d);
        if (status != KVLIB_ERR_SUCCESS)
            return status;
        if (found == KV_TYPE_VEXA_COM)
            FirmwareText(d.firmware, d.firmwareText, sizeof d.firmwareText);
        std::snprintf(text, sizeof text, "%s (%s)",
                      found == KV_TYPE_VEXA_COM ? "Kelvarin Vexa Interface" : "Kelvarin Vexa Interface with OSM-Mode",
                      kMaker);
        SetText(d.longName, text);
        SetText(d.shortName, found == KV_TYPE_VEXA_COM ? "Vexa Interface" : "Vexa Interface with OSM-Mode");
        SetText(d.manufacturer, kMaker);
        break;
    }
    }
    return KVLIB_ERR_SUCCESS;
}

}  // namespace

// The record is the table slot for portNumber - 1, so a port holds at most one device. It is reset
// and given a new ordinal and self pointer before probing, and reset again when probing fails, so
// a failed open leaves no valid handle.
KvHandle OpenKvCommDevice(int portNumber, int type, std::uint32_t analogScanCycles, KvStatus* statusOut)
{
    KvStatus dummy;
    // statusOut may be null; the status then goes to a local.
    KvStatus& status = statusOut ? *statusOut : dummy;
    KvLibrary& lib = Lib();
    std::lock_guard<std::recursive_mutex> lock(lib.lock);
    if (!lib.initialised) {
        status = KVLIB_ERR_LIB_IS_NOT_INITIALIZED;
        return nullptr;
    }
    if (portNumber < 1 || portNumber > KVLIB_COM_PORTS) {
        status = KVLIB_ERR_PORT_NUMBER;
        return nullptr;
    }
    if (type != KV_TYPE_OSTRAL && type != KV_TYPE_OSTRAL_SLAVE && type != KV_TYPE_VEXA_OSM && type != KV_TYPE_VEXA_COM) {
        status = KVLIB_ERR_TYP;
        return nullptr;
    }
    KvDeviceRecord& d = lib.com[portNumber - 1];
    if (d.port && d.port->isOpen()) {
        status = KVLIB_ERR_DEVICE_IS_OPEN;
        return nullptr;
    }
    d.reset();
    d.slotNumber = static_cast<std::uint8_t>(portNumber - 1);
    d.ordinal = ++lib.ordinal;
    d.self = &d;
    d.type = type;
    status = OpenCommSteps(d, portNumber, type);
    if (status != KVLIB_ERR_SUCCESS) {
        d.reset();
        return nullptr;
    }
    d.analogScanCycles = analogScanCycles;
    d.open = true;
    d.openInterlock = 1;
    std::lock_guard<std::mutex> qlock(d.queueLock);
    for (auto& q : d.queues)
        q.clear();
    d.queueLockCreated = true;
    return &d;
}

namespace kvlib {

// Stops a running transfer thread first and returns at once, with the device still open, if that
// fails. It then marks the queues unusable and closes the port or undoes the USB bindings,
// configuration, handles and in-use lock. It always ends with the record marked closed and not
// running. Every caller shown holds the library lock.
KvStatus CloseDeviceLocked(KvDeviceRecord& d)
{
    if (d.thread.joinable()) {
        KvStatus s = StopTransferLocked(d);
        if (s != KVLIB_ERR_SUCCESS)
            return s;
    }
    {
        std::lock_guard<std::mutex> lock(d.queueLock);
        d.queueLockCreated = false;
    }
    KvStatus status = KVLIB_ERR_SUCCESS;
    switch (d.connection) {
    case KV_CONNECTION_SERIAL:
        if (d.port) {
            status = d.port->close();
            d.port.reset();
            if (status != KVLIB_ERR_SUCCESS)
                status = KVLIB_ERR_CLOSE_COM;
        }
        break;
    case KV_CONNECTION_USB: {
        if (d.outBound && d.outPipe)
            kvusb::UnbindPipe(d.outPipe.get());
        if (d.inBound && d.inPipe)
            kvusb::UnbindPipe(d.inPipe.get());
        d.outBound = d.inBound = false;
        if (d.configured && d.control) {
            KvStatus s = kvusb::Unconfigure(d.control.get());
            if (CloseOk(s))
                d.configured = false;
        }
        d.configured = false;
        d.outPipe.reset();
        d.inPipe.reset();
        d.control.reset();
        if (d.inUse.held())
            status = d.inUse.release();
        break;
    }
    // A record never opened gives KVLIB_ERR_PORT_NUMBER_IS_NULL, which CloseAllKvDevices ignores.
    case KV_CONNECTION_NONE:
        status = KVLIB_ERR_PORT_NUMBER_IS_NULL;
        break;
    default:
        status = KVLIB_ERR_WRONG_PORT;
        break;
    }
    d.open = false;
    d.connection = KV_CONNECTION_NONE;
    d.openInterlock = 0;
    d.running = false;
    // The running byte in the transfer area is cleared as well, so readers of the area see the
    // stop.
    KvAreaSet8(&d.area, KV_TA_RUNNING, 0);
    return status;
}

}  // namespace kvlib

KvStatus CloseKvDevice(KvHandle handle)
{
    KvLibrary& lib = Lib();
    std::lock_guard<std::recursive_mutex> lock(lib.lock);
    KvStatus status;
    KvDeviceRecord* d = CheckHandle(handle, &status);
    if (!d)
        return status;
    return CloseDeviceLocked(*d);
}

// Closes every slot of both tables, skipping the results of slots that were never opened; of the
// real failures the last is returned, while the loop still closes the rest.
KvStatus CloseAllKvDevices()
{
    KvLibrary& lib = Lib();
    std::lock_guard<std::recursive_mutex> lock(lib.lock);
    if (!lib.initialised)
        return KVLIB_ERR_LIB_IS_NOT_INITIALIZED;
    KvStatus result = KVLIB_ERR_SUCCESS;
    auto closeOne = [&](KvDeviceRecord& d) {
        KvStatus s = CloseKvDevice(&d);
        if (s != KVLIB_ERR_SUCCESS && s != KVLIB_ERR_UNKNOWN_DEVICE_HANDLE && s != KVLIB_ERR_PORT_NUMBER_IS_NULL)
            result = s;
    };
    for (auto& d : lib.usb)
        closeOne(d);
    for (auto& d : lib.com)
        closeOne(d);
    return result;
}

// ---- Getters ------------------------------------------------------------------------------

namespace {

// Runs f on the record under the library lock, or returns fallback for an invalid handle; fallback
// has f's return type, so 0u and nullptr convert to it.
template <class F>
auto WithRecord(KvHandle handle, F&& f, decltype(f(*static_cast<KvDeviceRecord*>(nullptr))) fallback)
{
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = CheckHandle(handle, &status);
    return d ? f(*d) : fallback;
}

}  // namespace

std::uint32_t GetKvDeviceTyp(KvHandle handle)
{
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = CheckHandle(handle, &status);
    // An invalid handle returns its status code in place of a type.
    return d ? static_cast<std::uint32_t>(d->type) : status;
}

std::uint32_t GetKvSerialNr(KvHandle handle)
{
    return WithRecord(handle, [](KvDeviceRecord& d) { return d.serial[0]; }, 0u);
}

// The pointer leads into the record's own buffer, whose text is cleared when the record is reset.
const char* GetKvSerialNrStrg(KvHandle handle)
{
    return WithRecord(handle, [](KvDeviceRecord& d) -> const char* { return d.serialText[0]; }, nullptr);
}

const char* GetKvFirmwareStrg(KvHandle handle)
{
    return WithRecord(handle, [](KvDeviceRecord& d) -> const char* { return d.firmwareText; }, nullptr);
}

const char* GetKvManufacturerStrg(KvHandle handle)
{
    return WithRecord(handle, [](KvDeviceRecord& d) -> const char* { return d.manufacturer; }, nullptr);
}

const char* GetKvShortNameStrg(KvHandle handle)
{
    return WithRecord(handle, [](KvDeviceRecord& d) -> const char* { return d.shortName; }, nullptr);
}

const char* GetKvLongNameStrg(KvHandle handle)
{
    return WithRecord(handle, [](KvDeviceRecord& d) -> const char* { return d.longName; }, nullptr);
}

namespace {

// Live reads need the line; on a serial device the transfer thread owns it while it runs.
bool CanQuery(const KvDeviceRecord& d)
{
    return d.open && !(d.connection == KV_CONNECTION_SERIAL && d.alive);
}

}  // namespace

// Reads the number from the device, not the stored copy; 0 when the device cannot be queried or
// the read fails.
std::uint32_t GetKvSerialNrRam(KvHandle handle)
{
    return WithRecord(
        handle,
        [](KvDeviceRecord& d) -> std::uint32_t {
            if (!CanQuery(d))
                return 0;
            kvproto::SerialNumbers numbers;
            return kvproto::GetSerialNumbers(d.channel(), &numbers) == KVLIB_ERR_SUCCESS ? numbers.number[0] : 0;
        },
        0u);
}

// Asks the device for its firmware version and returns 0 when it cannot be queried or the request
// fails.
std::uint32_t GetKvFirmware2(KvHandle handle)
{
    return WithRecord(
        handle,
        [](KvDeviceRecord& d) -> std::uint32_t {
            if (!CanQuery(d))
                return 0;
            std::uint32_t version = 0;
            return kvproto::GetFirmwareVersion(d.channel(), &version) == KVLIB_ERR_SUCCESS ? version : 0;
        },
        0u);
}

// answer is zeroed first so it holds 0 on every early return; the mode is only sent to an open USB
// device that is not an I/O extension and has no live transfer thread.
KvStatus SetKvDeviceCommMode(KvHandle handle, std::uint8_t mode, std::uint8_t parameter, std::uint16_t* answer)
{
    std::uint16_t dummy;
    std::uint16_t& out = answer ? *answer : dummy;
    out = 0;
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = CheckHandle(handle, &status);
    if (!d)
        return status;
    if (d->connection == KV_CONNECTION_SERIAL)
        return KVLIB_ERR_WRONG_PORT;
    if (d->type == KV_TYPE_IO_EXTENSION)
        return KVLIB_ERR_DEVICE_NOT_SUPPORTET;
    if (!d->open)
        return KVLIB_ERR_DEVICE_NOT_OPEN;
    if (d->alive)
        return KVLIB_ERR_THREAD_IS_RUNNING;
    return kvproto::SetCommMode(d->channel(), mode, parameter, &out);
}
