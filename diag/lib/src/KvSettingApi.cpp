// GetKvDeviceSetting and SetKvDeviceSetting: the record's values, the program names and
// the radio module's settings block; writing the second serial number and the RF options.

#include "KvDevice.h"

#include <cstdio>
#include <cstring>
#include <mutex>

using namespace kvlib;

namespace {

// Packed-version thresholds compared with d.firmware: the first gates the settings block on the
// serial and USB interfaces, the second switches how module presence is read from the flags byte.
constexpr std::uint32_t kFirmwareWithRf = kvwire::PackVersion(1, 30, 0, 0);
constexpr std::uint32_t kFirmwareRfBit7 = kvwire::PackVersion(1, 57, 0, 0);

// Whether the device's radio settings can be read and written at all.
bool HasRfSettings(const KvDeviceRecord& d)
{
    switch (d.type) {
    case KV_TYPE_VEXA_USB:
    case KV_TYPE_VEXA_COM:
        return d.firmware >= kFirmwareWithRf;
    case KV_TYPE_VEXA_RF:
    case KV_TYPE_RF_DATA_LINK:
        return true;
    default:
        return false;
    }
}

void LibVersionText(std::uint32_t v, char* out, std::size_t capacity)
{
    std::snprintf(out, capacity, "%02u.%02u.%02u.%02u", v >> 24, (v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

// Reads the settings block into the record's RF fields and the caller's record.
KvStatus ReadRf(KvDeviceRecord& d, KvDeviceSetting* s)
{
    const kvproto::DeviceChannel ch = d.channel();
    // RF-attached types skip the mode check. The others must be in online mode, and any other mode
    // value is returned as the status.
    if (d.type != KV_TYPE_VEXA_RF && d.type != KV_TYPE_RF_DATA_LINK) {
        KvStatus mode = kvproto::GetDeviceMode(ch);
        if (mode != KVLIB_INFO_ONLINE_MODUS)
            return mode;
    }
    std::uint8_t block[kvwire::kSettingsBlockSize];
    KvStatus status = kvproto::ReadSettingsBlock(ch, block);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    // Settings block layout used here: firmware in bytes 1..4, flags in 5, channel in 6, member in
    // 7.
    const std::uint8_t flags = block[5];
    bool present = true;
    // For the serial and USB interfaces, firmware from kFirmwareRfBit7 on counts only bit 7; older
    // firmware counts any flags byte except 0 and 0xFF. E.g. flags 0x05 means present on older
    // firmware but absent on newer. RF types always count as present.
    if (d.type == KV_TYPE_VEXA_USB || d.type == KV_TYPE_VEXA_COM)
        present = d.firmware >= kFirmwareRfBit7 ? (flags & 0x80) != 0 : (flags != 0 && flags != 0xFF);
    // rfValid is 1 whether or not a module is found; only rfModulePresent tells the two cases
    // apart.
    s->rfValid = 1;
    if (!present) {
        s->rfModulePresent = 0;
        SetText(s->rfModuleText, "No Module installed");
        std::memset(s->rfFlag, 0, sizeof s->rfFlag);
        s->rfChannel = s->rfMember = 0;
        s->rfFirmware = 0;
        SetText(s->rfFirmwareText, "");
        // The record's copy is cleared too, so a later SetKvDeviceSetting compares against zeros.
        d.rfFlags = d.rfChannel = d.rfMember = 0;
        d.rfFirmware = 0;
        return KVLIB_ERR_SUCCESS;
    }
    s->rfModulePresent = 1;
    SetText(s->rfModuleText, "RF Data Link");
    // Only flag bits 0..3 are exposed; e.g. flags 0x85 gives rfFlag {1,0,1,0}.
    for (int i = 0; i < 4; ++i)
        s->rfFlag[i] = static_cast<std::uint8_t>((flags >> i) & 1);
    s->rfChannel = block[6];
    s->rfMember = block[7];
    s->rfFirmware = kvwire::GetU32(block + 1);
    FirmwareText(s->rfFirmware, s->rfFirmwareText, sizeof s->rfFirmwareText);
    // The record keeps the whole flags byte, bit 7 included, and SetKvDeviceSetting compares its
    // low four bits.
    d.rfFlags = flags;
    d.rfChannel = block[6];
    d.rfMember = block[7];
    d.rfFirmware = s->rfFirmware;
    return KVLIB_ERR_SUCCESS;
}

}  // namespace

KvStatus GetKvDeviceSetting(KvHandle handle, KvDeviceSetting* s)
{
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = CheckHandle(handle, &status);
    if (!d)
        return status;
    if (s == nullptr)
        return KVLIB_ERR_INVALID_PARAM;
    if (!d->open)
        return KVLIB_ERR_DEVICE_NOT_OPEN;
    // The serial line belongs to a running transfer thread.
    if (d->connection == KV_CONNECTION_SERIAL && d->alive)
        return KVLIB_ERR_THREAD_IS_RUNNING;
    *s = KvDeviceSetting{};
    // The output was zeroed just above, so fields left unfilled, such as the RF part on types
    // without radio settings, read as 0 or empty.
    s->deviceType = static_cast<std::uint32_t>(d->type);
    for (int i = 0; i < 3; ++i) {
        s->serialNr[i] = d->serial[i];
        // Each serial number as eight upper-case hex digits, zero-padded.
        std::snprintf(s->serialNrText[i], sizeof s->serialNrText[i], "%8.8X", d->serial[i]);
    }
    s->serialInfo = static_cast<std::uint8_t>(d->serialInfo);
    s->firmware = d->firmware;
    SetText(s->firmwareText, d->firmwareText);
    SetText(s->shortName, d->shortName);
    SetText(s->longName, d->longName);
    s->extensionCount = d->extensionCount;
    // Only the wording differs: an RF link counts interfaces reached over radio, the other types
    // count I/O extensions.
    if (d->type == KV_TYPE_RF_DATA_LINK)
        std::snprintf(s->extensionText, sizeof s->extensionText, "%d Vexa Interface(s) over RF", d->extensionCount);
    else
        std::snprintf(s->extensionText, sizeof s->extensionText, "%d Vexa I/O Extension(s)", d->extensionCount);
    // These are the library's own constants, not values read from the device.
    const std::uint32_t lib[3] = {KVLIB_FW_VEXA_INTERFACE, KVLIB_FW_IO_EXTENSION, KVLIB_FW_RF_DATA_LINK};
    for (int i = 0; i < 3; ++i) {
        s->libFirmware[i] = lib[i];
        LibVersionText(lib[i], s->libFirmwareText[i], sizeof s->libFirmwareText[i]);
    }
    const kvproto::DeviceChannel ch = d->channel();
    const bool programs = d->type == KV_TYPE_VEXA_USB || d->type == KV_TYPE_VEXA_COM || d->type == KV_TYPE_VEXA_RF;
    // Program names for blocks 0..2 are read only on the three Vexa interface types. The first
    // failure returns at once and leaves the later names and the RF part empty.
    for (std::uint8_t block = 0; programs && block < 3; ++block) {
        std::uint8_t name[kvwire::kProgramNameSize];
        status = kvproto::GetProgramName(ch, block, name);
        if (status != KVLIB_ERR_SUCCESS)
            return status;
        std::memcpy(s->programName[block], name, sizeof name);
    }
    // ReadRf's status becomes the result, including a mode value other than online.
    if (HasRfSettings(*d))
        return ReadRf(*d, s);
    return KVLIB_ERR_SUCCESS;
}

KvStatus SetKvDeviceSetting(KvHandle handle, KvDeviceSetting* s)
{
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = CheckHandle(handle, &status);
    if (!d)
        return status;
    if (s == nullptr)
        return KVLIB_ERR_INVALID_PARAM;
    // The Ostral models and OSM cannot be changed, and an interface behind an RF link is refused
    // as an RF-forwarded call.
    switch (d->type) {
    case KV_TYPE_OSTRAL:
    case KV_TYPE_OSTRAL_SLAVE:
    case KV_TYPE_VEXA_OSM:
        return KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT;
    case KV_TYPE_VEXA_RF:
        return KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED;
    default:
        break;
    }
    if (!d->open)
        return KVLIB_ERR_DEVICE_NOT_OPEN;
    // Unlike GetKvDeviceSetting, any running transfer thread blocks writing, USB included.
    if (d->alive)
        return KVLIB_ERR_THREAD_IS_RUNNING;
    const kvproto::DeviceChannel ch = d->channel();

    // serialInfo is taken only as 1 or 2 and only when it differs from the stored value; any other
    // value keeps the stored one.
    const bool infoChanges = (s->serialInfo == 1 || s->serialInfo == 2) && s->serialInfo != d->serialInfo;
    // Only the second serial number can change. The third is written back unchanged in the same
    // settings record.
    if (s->serialNr[1] != d->serial[1] || infoChanges) {
        const std::uint8_t info = infoChanges ? s->serialInfo : static_cast<std::uint8_t>(d->serialInfo);
        const auto data = kvproto::MakeSerialSettings(s->serialNr[1], d->serial[2], info);
        status = kvproto::WriteSerialSettings(ch, data.data());
        if (status != KVLIB_ERR_SUCCESS)
            return status;
        // The record is updated only after the device accepted the write.
        d->serial[1] = s->serialNr[1];
        d->serialInfo = info;
        std::snprintf(d->serialText[1], sizeof d->serialText[1], "%8.8X", d->serial[1]);
    }

    // Types without radio settings end after the serial part with success.
    if (!HasRfSettings(*d) || d->type == KV_TYPE_IO_EXTENSION)
        return KVLIB_ERR_SUCCESS;
    std::uint8_t flags = 0;
    // Each nonzero rfFlag entry sets bit i; e.g. {1,0,0,2} gives 0x09.
    for (int i = 0; i < 4; ++i)
        flags = static_cast<std::uint8_t>(flags | (s->rfFlag[i] ? 1 << i : 0));
    // Only bits 0..3 are compared with the stored flags, along with channel and member. If nothing
    // changed the device write is skipped, so a change of rfValid alone writes nothing.
    if ((flags & 0x0F) == (d->rfFlags & 0x0F) && s->rfChannel == d->rfChannel && s->rfMember == d->rfMember)
        return KVLIB_ERR_SUCCESS;
    // Bit 7 is set when rfValid is nonzero; this is the bit ReadRf reads as module presence on
    // newer firmware.
    if (s->rfValid)
        flags = static_cast<std::uint8_t>(flags | 0x80);
    status = kvproto::WriteSettingsBlock(ch, flags, s->rfChannel, s->rfMember);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    d->rfFlags = flags;
    d->rfChannel = s->rfChannel;
    d->rfMember = s->rfMember;
    return KVLIB_ERR_SUCCESS;
}
