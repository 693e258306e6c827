#pragma once
// Program download, memory layout, program deletion and firmware update on a
// DeviceChannel. Like the other protocol functions they take no lock and do not look at
// transfer threads: the public functions do that before calling them.

#include "Protocol.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace kvdl {

// Called after each accepted 128-byte block with (blocks done, blocks in all).
using Progress = std::function<void(std::uint32_t, std::uint32_t)>;

// 1, 2, 5, 6, 13, 14 for programs; the two firmware types.
bool ValidDownloadType(std::uint32_t type);

// The 30 bytes of the memory layout record (more when `size` allows and the device sends
// them); KVLIB_ERR_IF_BUFFER_TOO_SMALL below 30.
KvStatus GetMemoryLayout(const kvproto::DeviceChannel& ch, std::uint8_t* buffer, std::size_t size);

// Downloads `size` bytes into memory block 0..2. The name is padded to 80 bytes with
// zeros; an empty or missing one goes out as a single blank.
KvStatus DownloadProgram(const kvproto::DeviceChannel& ch, std::uint32_t block, const std::uint8_t* data,
                         std::uint32_t size, std::uint32_t type, const char* name, std::size_t nameSize,
                         const Progress& progress = {});

KvStatus DeleteProgram(const kvproto::DeviceChannel& ch, std::uint8_t block);

// The memory test: `size` bytes from or to `address`, in chunks of kMemoryChunk.
KvStatus ReadMemory(const kvproto::DeviceChannel& ch, std::uint32_t address, std::uint8_t* buffer,
                    std::uint32_t size);
KvStatus WriteMemory(const kvproto::DeviceChannel& ch, std::uint32_t address, const std::uint8_t* data,
                     std::uint32_t size);

// The status answers of the download header and of a block.
KvStatus MapHeaderAnswer(std::uint8_t answer, std::uint8_t block);

// ---- Firmware update ------------------------------------------------------------------

struct FirmwareOptions {
    int bridgeWaitMs = 15000;  // how long the RAM bridge gets to restart the device
    Progress progress;
};

// Sends the finish command with the CRCs of blocks A and B.
KvStatus FinishFirmware(const kvproto::DeviceChannel& ch, std::uint16_t crcA, std::uint16_t crcB);

// The whole update for the channel's device type; `deviceFirmware` is the version the
// device runs.
KvStatus FirmwareUpdate(const kvproto::DeviceChannel& ch, std::uint32_t deviceFirmware, const std::uint8_t* file,
                        std::size_t size, const FirmwareOptions& options = {});

}  // namespace kvdl
