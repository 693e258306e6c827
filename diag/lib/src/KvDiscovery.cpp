// USB enumeration: one slot per device of our class, and after an RF Data Link one slot
// per interface that answers behind it.

#include "KvDevice.h"

#include <cstdio>
#include <cstring>
#include <string>

using namespace kvlib;
using namespace kvwire;

namespace {

constexpr int kLastEnumerationSlot = 72;  // room for a link's eight remote slots behind it
constexpr const char* kNoModule = "No Module installed";

// A string descriptor's text: the low byte of each UTF-16 character.
KvStatus ReadString(kvusb::UsbHandle* h, std::uint8_t index, std::string* text)
{
    std::uint8_t buffer[255];
    std::size_t got = 0;
    text->clear();
    KvStatus status = kvusb::ReadDescriptor(h, kvusb::kDescriptorString, index, buffer, sizeof buffer, &got);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    std::size_t length = got >= 2 ? std::min<std::size_t>(buffer[0], got) : 0;
    for (std::size_t i = 2; i < length; i += 2)
        text->push_back(static_cast<char>(buffer[i]));
    return KVLIB_ERR_SUCCESS;
}

std::uint32_t ParseSerialText(const std::string& text)
{
    if (text.size() > 9)
        return 0;
    return static_cast<std::uint32_t>(std::strtoul(text.c_str(), nullptr, 16));
}

int TypeFromShortName(const char* name)
{
    if (std::strcmp(name, "Vexa Interface") == 0 || std::strcmp(name, "Vexa-Interface ") == 0)
        return KV_TYPE_VEXA_USB;
    if (std::strcmp(name, "Vexa I/O-Extension") == 0)
        return KV_TYPE_IO_EXTENSION;
    if (std::strcmp(name, "Vexa RF Data Link") == 0)
        return KV_TYPE_RF_DATA_LINK;
    return 0;
}

void PrepareSlot(KvLibrary& lib, int s)
{
    KvDeviceRecord& d = lib.usb[s];
    d.reset();
    d.slotNumber = static_cast<std::uint8_t>(s);
    d.ordinal = ++lib.ordinal;
    d.self = &d;
    d.connection = KV_CONNECTION_USB;
    SetText(d.shortName, kNoModule);
    SetText(d.longName, kNoModule);
}

KvStatus ReadDescriptors(KvDeviceRecord& d)
{
    kvusb::UsbHandle* h = d.control.get();
    std::size_t got = 0;
    KvStatus status = kvusb::ReadDescriptor(h, kvusb::kDescriptorDevice, 0, d.deviceDescriptor,
                                            sizeof d.deviceDescriptor, &got);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    std::string text;
    if ((status = ReadString(h, 3, &text)) != KVLIB_ERR_SUCCESS)
        return status;
    SetText(d.serialText[0], text.c_str());
    d.serial[0] = ParseSerialText(text);
    if ((status = ReadString(h, 4, &text)) != KVLIB_ERR_SUCCESS)
        return status;
    SetText(d.firmwareText, text.substr(0, 15).c_str());
    d.firmware = 0;
    for (std::size_t i = 0; i < 4 && 16 + i < text.size(); ++i)
        d.firmware |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(text[16 + i])) << (8 * i);
    if ((status = ReadString(h, 2, &text)) != KVLIB_ERR_SUCCESS)
        return status;
    SetText(d.longName, sizeof d.longName - 1, text.c_str());  // 80 characters at most
    if ((status = ReadString(h, 1, &text)) != KVLIB_ERR_SUCCESS)
        return status;
    SetText(d.manufacturer, text.c_str());
    if ((status = ReadString(h, 5, &text)) != KVLIB_ERR_SUCCESS)
        return status;
    SetText(d.shortName, 25, text.c_str());
    d.type = TypeFromShortName(d.shortName);
    return KVLIB_ERR_SUCCESS;
}

// Fills the slots after the link's with the interfaces that answer behind it; returns
// how many were found.
int ScanRemotes(KvLibrary& lib, int linkSlot)
{
    KvDeviceRecord& link = lib.usb[linkSlot];
    kvproto::DeviceChannel ch = link.channel();
    int found = 0;
    for (std::uint8_t n = 1; n <= 8 && linkSlot + 1 + found < KVLIB_USB_SLOTS; ++n) {
        std::uint8_t info[kRfInfoSize];
        if (kvproto::ReadRfRemoteInfo(ch, n, info) != KVLIB_ERR_SUCCESS)
            continue;
        int s = linkSlot + 1 + found;
        PrepareSlot(lib, s);
        KvDeviceRecord& r = lib.usb[s];
        r.type = KV_TYPE_VEXA_RF;
        r.devicePath = link.devicePath;
        r.rfSubAddress = n;
        char name[25];
        std::snprintf(name, sizeof name, "Vexa Interface (RF:%1d)", n);
        SetText(r.shortName, name);
        SetText(r.longName, name);
        SetText(r.manufacturer, "Kelvarin");
        for (int i = 0; i < 3; ++i) {
            r.serial[i] = GetU32(info + kRfInfoSerials + 4 * i);
            std::snprintf(r.serialText[i], sizeof r.serialText[i], "%8.8X", r.serial[i]);
        }
        r.serialInfo = info[kRfInfoSerialInfo];
        r.firmware = GetU32(info + kRfInfoFirmware);
        FirmwareText(r.firmware, r.firmwareText, sizeof r.firmwareText);
        r.rfFirmware = GetU32(info + kRfInfoRfFirmware);
        FirmwareText(r.rfFirmware, r.rfFirmwareText, sizeof r.rfFirmwareText);
        r.linkFirmware = link.firmware;
        std::memcpy(r.linkSerialText, link.serialText[0], sizeof r.linkSerialText);
        if (found == 0)
            link.rfFirstRemote = n;
        ++found;
    }
    link.extensionCount = found;
    link.rfSubAddress = link.rfFirstRemote;
    return found;
}

}  // namespace

KvStatus InitKvUsbDeviceList()
{
    KvLibrary& lib = Lib();
    std::lock_guard<std::recursive_mutex> lock(lib.lock);
    if (!lib.initialised)
        return KVLIB_ERR_LIB_IS_NOT_INITIALIZED;
    if (!lib.usbSupported)
        return KVLIB_ERR_USB_SUPPORT_IS_NOT_INITIALIZED;
    for (auto& d : lib.usb)
        if (d.self == &d && d.open)
            return KVLIB_ERR_SOME_DEVICES_ARE_OPEN;
    for (auto& d : lib.usb)
        if (d.self == &d)
            CloseDeviceLocked(d);

    std::vector<std::string> paths;
    if (lib.backend->listDevices(&paths) != KVLIB_ERR_SUCCESS)
        return KVLIB_ERR_DEVICE_NOT_FOUND;
    for (auto& d : lib.usb)
        d.reset();
    lib.usbCount = 0;

    KvStatus status = KVLIB_ERR_SUCCESS;
    int s = 0;
    for (std::size_t i = 0; s < kLastEnumerationSlot; ++i) {
        PrepareSlot(lib, s);
        KvDeviceRecord& d = lib.usb[s];
        if (i >= paths.size()) {
            // End of the enumeration.
            d.reset();
            break;
        }
        d.devicePath = paths[i];
        if (lib.backend->open(d.devicePath, &d.control) != KVLIB_ERR_SUCCESS) {
            d.reset();
            status = KVLIB_ERR_DEVICE_NOT_FOUND;
            break;
        }
        ++lib.usbCount;
        status = ReadDescriptors(d);
        int taken = 1;
        if (status == KVLIB_ERR_SUCCESS && d.type == KV_TYPE_RF_DATA_LINK) {
            if ((d.firmware >> 16) < 0x002C) {
                d.rfSubAddress = 1;
                d.extensionCount = 1;
            } else {
                int found = ScanRemotes(lib, s);
                lib.usbCount += found;
                taken += found;
            }
        }
        d.control.reset();
        if (status != KVLIB_ERR_SUCCESS)
            break;
        s += taken;
    }
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    return lib.usbCount > 0 ? KVLIB_ERR_SUCCESS : KVLIB_ERR_DEVICE_NOT_FOUND;
}

int GetNumKvUsbDevice()
{
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    return Lib().initialised ? Lib().usbCount : 0;
}

KvHandle GetKvUsbDeviceHandle(std::uint8_t index)
{
    KvLibrary& lib = Lib();
    std::lock_guard<std::recursive_mutex> lock(lib.lock);
    if (!lib.initialised || !lib.usbSupported || index >= KVLIB_USB_SLOTS)
        return nullptr;
    KvDeviceRecord& d = lib.usb[index];
    return d.self == &d ? &d : nullptr;
}

KvHandle GetKvUsbDeviceHandleSerialNr(std::uint32_t serialNumber, int type)
{
    KvLibrary& lib = Lib();
    std::lock_guard<std::recursive_mutex> lock(lib.lock);
    if (!lib.initialised || !lib.usbSupported)
        return nullptr;
    for (auto& d : lib.usb)
        if (d.self == &d && d.serial[0] == serialNumber && (type == 1 || d.type == type))
            return &d;
    return nullptr;
}
