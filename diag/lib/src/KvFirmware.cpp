/*
 * Updates device firmware. FirmwareUpdate refuses some device types and a null file, then
 * dispatches. USB and serial interfaces go to UpdateInterface, which checks the file, requires
 * online mode, loads the payload parts as programs into blocks and then calls FinishFirmware with
 * their CRCs; a USB device at the refused version also gets a bridge program started in RAM. The
 * I/O Extension and the RF Data Link go to UpdateByChunks, which sends a begin request and then
 * numbered chunks, each with its own CRC and each confirmed by ChunkStatus. Status bytes from the
 * device are turned into KvStatus values through small tables.
 */
#include "KvDownload.h"
#include "KvDownloadPath.h"
#include "kvlib/KvFirmwareFile.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <thread>

namespace kvdl {

using namespace kvwire;
using kvproto::DeviceChannel;

namespace {

// This is the reply wait for the serial finish frame; 354 is the USB pipe time-out set only for
// the finish query.
constexpr int kFinishWaitMs = 12000;
constexpr std::uint32_t kFinishPipeTimeoutMs = 5000;
// The last two bytes of each chunk carry the CRC, so each chunk holds two bytes less payload than
// its size.
constexpr std::size_t kChunkData = kFirmwareChunkSize - 2;

KvStatus UpdateInterface(const DeviceChannel& ch, std::uint32_t deviceFirmware, const std::uint8_t* file,
                         std::size_t size, const FirmwareOptions& options)
{
    kvfw::FileInfo info;
    // InterfaceMain is tried first. Only a WRONG_0 result, meaning the file is not of that kind,
    // leads to a second try as InterfaceSecond; any other failure is returned at once.
    KvStatus status = kvfw::CheckFile(file, size, kvfw::FirmwareKind::InterfaceMain, &info);
    if (status == KVLIB_FIRMWARE_UPDATE_FILE_WRONG_0)
        status = kvfw::CheckFile(file, size, kvfw::FirmwareKind::InterfaceSecond, &info);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    if (info.version == kvfw::kRefusedVersion)
        return KVLIB_FIRMWARE_UPDATE_FILE_WRONG_1;
    // A device that runs the refused version accepts only the bridge target version, and no other
    // file.
    if (deviceFirmware == kvfw::kRefusedVersion && info.version != kvfw::kBridgeTargetVersion)
        return KVLIB_FIRMWARE_UPDATE_FILE_WRONG_2;
    status = kvproto::GetDeviceMode(ch);
    if (status != KVLIB_INFO_ONLINE_MODUS)
        return status;

    // Both CRCs start at 0xFFFF; a second-kind file fills only crc[0], so crcB goes to the device
    // as 0xFFFF.
    std::uint16_t crc[2] = {0xFFFF, 0xFFFF};
    if (info.kind == kvfw::FirmwareKind::InterfaceMain) {
        static const char* const kNames[2] = {"BlockA", "BlockB"};
        for (int i = 0; i < 2; ++i) {
            const auto& part = info.payload.part[i];
            crc[i] = Crc16(file + part.offset, part.size, 0xFFFF);
            // A main file carries two parts, which go to blocks 0 and 1. The name lengths 6 and 7
            // count the characters without a terminator.
            status = DownloadProgram(ch, static_cast<std::uint32_t>(i), file + part.offset,
                                     static_cast<std::uint32_t>(part.size), kvfw::kTypeFirmwareMain, kNames[i], 6,
                                     options.progress);
            if (status != KVLIB_ERR_SUCCESS)
                return status;
        }
    } else {
        const auto& part = info.payload.part[0];
        crc[0] = Crc16(file + part.offset, part.size, 0xFFFF);
        status = DownloadProgram(ch, 0, file + part.offset, static_cast<std::uint32_t>(part.size),
                                 kvfw::kTypeFirmwareSecond, "BlockAA", 7, options.progress);
        if (status != KVLIB_ERR_SUCCESS)
            return status;
    }
    status = FinishFirmware(ch, crc[0], crc[1]);
    // The bridge step follows only a successful finish over USB on a device that was at the
    // refused version; every other case ends with the finish status.
    if (status != KVLIB_ERR_SUCCESS || ch.connection != KV_CONNECTION_USB ||
        deviceFirmware != kvfw::kRefusedVersion)
        return status;

    // A device of 1.65.0.3 cannot install the new firmware by itself: a bridge program in
    // RAM does it and restarts the device, which then no longer answers for a while.
    std::uint32_t now = 0;
    status = kvproto::GetFirmwareVersion(ch, &now);
    // If the version cannot be read, or it already differs from the refused one, the update counts
    // as installed.
    if (status != KVLIB_ERR_SUCCESS || now != kvfw::kRefusedVersion)
        return KVLIB_ERR_SUCCESS;
    const auto bridge = kvfw::BridgeProgram();
    // The bridge program goes to block 2 with download type 1 and is started from there. The name
    // length leaves out the terminator of kBridgeName.
    status = DownloadProgram(ch, 2, bridge.data(), static_cast<std::uint32_t>(bridge.size()), 1, kvfw::kBridgeName,
                             sizeof kvfw::kBridgeName - 1);
    if (status == KVLIB_ERR_SUCCESS)
        status = kvproto::StartProgram(ch, 2);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(options.bridgeWaitMs));
    // After the wait, a device that still answers has not restarted, which is reported as
    // KVLIB_ERR_DOWNLOAD_BLOCK. No answer counts as success.
    return kvproto::GetFirmwareVersion(ch, &now) == KVLIB_ERR_SUCCESS ? KVLIB_ERR_DOWNLOAD_BLOCK : KVLIB_ERR_SUCCESS;
}

// The status poll after a begin or chunk request.
KvStatus ChunkStatus(const DeviceChannel& ch)
{
    std::uint8_t b = 0;
    // The status poll reads a single byte, which MapStatusByte turns into a status through the
    // table below.
    KvStatus status = kvproto::UsbQuery(ch, kReqStatusPoll, 0, 0, &b, 1);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    static const std::array<kvproto::StatusMap, 4> kTable{{
        {230, KVLIB_ERR_POWER_TOO_LOW},
        {246, KVLIB_ERR_DOWNLOAD_BLOCK_NR},
        {251, KVLIB_FIRMWARE_UPDATE_CRC},
        {255, KVLIB_ERR_DOWNLOAD},
    }};
    return kvproto::MapStatusByte(b, kTable);
}

// I/O Extension and RF Data Link: a begin request, then the payload in chunks of 517
// bytes with their CRC, each confirmed by the status poll.
KvStatus UpdateByChunks(const DeviceChannel& ch, kvfw::FirmwareKind kind, const std::uint8_t* file, std::size_t size,
                        const FirmwareOptions& options)
{
    kvfw::FileInfo info;
    KvStatus status = kvfw::CheckFile(file, size, kind, &info);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    // RF Data Link files older than kOldestRfLinkVersion are refused before the device is
    // contacted.
    if (kind == kvfw::FirmwareKind::RfDataLink && info.version < kvfw::kOldestRfLinkVersion)
        return KVLIB_FIRMWARE_UPDATE_FILE_OLD;
    if (ch.connection != KV_CONNECTION_USB || ch.control == nullptr)
        return KVLIB_ERR_DEVICE_NOT_OPEN;
    const auto& part = info.payload.part[0];
    // The chunk count is rounded up: a payload of 2 × kChunkData + 1 bytes gives 3 chunks, and the
    // last of them carries 1 byte.
    const auto chunks = static_cast<std::uint16_t>((part.size + kChunkData - 1) / kChunkData);
    // The begin request carries value 1 and the chunk count, and must be confirmed by the status
    // poll before any chunk is sent.
    status = kvusb::VendorOut(ch.control, kReqFirmwareBegin, 1, chunks, nullptr, 0);
    if (status == KVLIB_ERR_SUCCESS)
        status = ChunkStatus(ch);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    std::array<std::uint8_t, kFirmwareChunkSize> chunk;
    // Chunks are numbered from 1, so the payload offset is (n − 1) × kChunkData.
    for (std::uint16_t n = 1; n <= chunks; ++n) {
        const std::size_t offset = static_cast<std::size_t>(n - 1) * kChunkData;
        const std::size_t take = std::min(kChunkData, part.size - offset);
        // The 0xFF fill pads a short last chunk, and the CRC covers all kChunkData bytes including
        // that padding.
        chunk.fill(0xFF);
        std::memcpy(chunk.data(), file + part.offset + offset, take);
        PutU16(chunk.data() + kChunkData, Crc16(chunk.data(), kChunkData, 0xFFFF));
        status = kvusb::VendorOut(ch.control, kReqFirmwareBlock, n, 0, chunk.data(), chunk.size());
        if (status == KVLIB_ERR_SUCCESS)
            status = ChunkStatus(ch);
        if (status != KVLIB_ERR_SUCCESS)
            return status;
        // Progress is reported only after the device has confirmed a chunk, as (n, chunks).
        if (options.progress)
            options.progress(n, chunks);
    }
    return KVLIB_ERR_SUCCESS;
}

}  // namespace

KvStatus FinishFirmware(const DeviceChannel& ch, std::uint16_t crcA, std::uint16_t crcB)
{
    Path path;
    KvStatus status = PathOf(ch, &path);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    std::uint8_t b = 0;
    if (path == Path::Serial) {
        // The serial frame is the finish command byte followed by crcA and crcB, written by
        // PutU16.
        std::uint8_t frame[5] = {kSerFirmwareFinish};
        PutU16(frame + 1, crcA);
        PutU16(frame + 3, crcB);
        status = kvproto::SerialQuery(*ch.port, frame, sizeof frame, &b, 1, kFinishWaitMs);
    } else {
        // The guard raises the pipe time-out only for this one query. restoreAfter puts the old
        // time-out back and lets the query's failure win; the destructor restores as well.
        PipeTimeoutGuard timeout(ch, true);
        status = timeout.set(kFinishPipeTimeoutMs);
        if (status == KVLIB_ERR_SUCCESS)
            status = kvproto::UsbQuery(ch, kReqFirmwareFinish, crcA, crcB, &b, 1);
        status = timeout.restoreAfter(status);
    }
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    // This table differs from ChunkStatus: here 255 means a download CRC error.
    static const std::array<kvproto::StatusMap, 3> kTable{{
        {230, KVLIB_ERR_POWER_TOO_LOW},
        {251, KVLIB_FIRMWARE_UPDATE_CRC},
        {255, KVLIB_ERR_DOWNLOAD_CRC},
    }};
    return kvproto::MapStatusByte(b, kTable);
}

KvStatus FirmwareUpdate(const DeviceChannel& ch, std::uint32_t deviceFirmware, const std::uint8_t* file,
                        std::size_t size, const FirmwareOptions& options)
{
    // Type refusals come before the null-file check, so a radio or Ostral device reports its own
    // error even when file is null.
    switch (ch.type) {
    case KV_TYPE_OSTRAL:
    case KV_TYPE_OSTRAL_SLAVE:
    case KV_TYPE_VEXA_OSM:
        return KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT;
    case KV_TYPE_VEXA_RF:
        return KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED;
    default:
        break;
    }
    if (file == nullptr)
        return KVLIB_ERR_INVALID_PARAM;
    switch (ch.type) {
    case KV_TYPE_VEXA_USB:
    case KV_TYPE_VEXA_COM:
        return UpdateInterface(ch, deviceFirmware, file, size, options);
    case KV_TYPE_IO_EXTENSION:
        return UpdateByChunks(ch, kvfw::FirmwareKind::IoExtension, file, size, options);
    case KV_TYPE_RF_DATA_LINK:
        return UpdateByChunks(ch, kvfw::FirmwareKind::RfDataLink, file, size, options);
    default:
        return KVLIB_ERR_DEVICE_NOT_SUPPORTET;
    }
}

}  // namespace kvdl
