#pragma once
// The firmware files of the interface devices and the RAM bridge program: the one place
// that says how a file is laid out and checked. The library checks files with it before
// an update; the device simulator builds valid files of each kind with it.
//
// Every file ends with the CRC-16 (start 0xAA55) of all bytes before it, least
// significant byte first. It begins with a 25-byte header:
//   0..3   "KVFW"
//   4      kind (FirmwareKind)
//   5      key byte K; a running key k0 = K, k(i+1) = k(i) * 29 + 0x3B (mod 256)
//   6..9   packed version, least significant byte first, byte i XOR k(i)
//   10..16 the first 7 payload bytes, byte i XOR k(4 + i)
//   17..23 the last 7 payload bytes, byte i XOR k(11 + i)
//   24     0
// The payload is what goes to the device: blocks A and B (main format), block AA (second
// format), or for the I/O Extension and the RF Data Link everything from byte 25 up to
// the CRC. Its first four bytes repeat the packed version (the device reports it after
// the update). Bytes between header and payload are filler, covered by the CRC only.
//
// A single changed byte anywhere is always refused: the CRC-16 finds every error burst of
// up to 16 bits.

#include "kvlib/KvProtocol.h"
#include "kvlib/KvStatus.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kvfw {

enum class FirmwareKind : std::uint8_t {
    InterfaceMain = 1,    // Vexa Interface, blocks A and B
    InterfaceSecond = 2,  // Vexa Interface, block AA
    IoExtension = 3,
    RfDataLink = 4,
};

inline constexpr std::size_t kHeaderSize = 25;
inline constexpr std::size_t kMainFileSize = 138070;
inline constexpr std::size_t kSecondFileSize = 136992;
inline constexpr std::size_t kIoExtensionFileSize = 23382;
inline constexpr std::size_t kRfDataLinkFileSize = 136992;
inline constexpr std::size_t kBlockAOffset = 3497, kBlockBOffset = 69033, kMainBlockSize = 65536;
inline constexpr std::size_t kBlockAAOffset = 67962, kBlockAASize = 64509;
inline constexpr std::uint32_t kTypeFirmwareMain = 0xF11FB2F2;
inline constexpr std::uint32_t kTypeFirmwareSecond = 0xF11FB2F1;

// Version rules.
inline constexpr std::uint32_t kRefusedVersion = kvwire::PackVersion(1, 65, 0, 3);
inline constexpr std::uint32_t kBridgeTargetVersion = kvwire::PackVersion(1, 66, 0, 3);
inline constexpr std::uint32_t kOldestRfLinkVersion = kvwire::PackVersion(0, 30, 0, 0);

inline constexpr std::size_t kBridgeSize = 1024;
inline constexpr char kBridgeName[] = "BlockC_FW_RAM_65";  // 16 characters

constexpr std::size_t FileSize(FirmwareKind kind)
{
    switch (kind) {
    case FirmwareKind::InterfaceMain:
        return kMainFileSize;
    case FirmwareKind::InterfaceSecond:
        return kSecondFileSize;
    case FirmwareKind::IoExtension:
        return kIoExtensionFileSize;
    case FirmwareKind::RfDataLink:
        return kRfDataLinkFileSize;
    }
    return 0;
}

// Where the payload lies: one range, or for the main format two (A then B).
struct PayloadRange {
    std::size_t offset = 0, size = 0;
};
struct Payload {
    PayloadRange part[2];
    int parts = 1;
};

constexpr Payload PayloadOf(FirmwareKind kind)
{
    switch (kind) {
    case FirmwareKind::InterfaceMain:
        return Payload{{{kBlockAOffset, kMainBlockSize}, {kBlockBOffset, kMainBlockSize}}, 2};
    case FirmwareKind::InterfaceSecond:
        return Payload{{{kBlockAAOffset, kBlockAASize}, {}}, 1};
    default:
        return Payload{{{kHeaderSize, FileSize(kind) - 2 - kHeaderSize}, {}}, 1};
    }
}

inline std::array<std::uint8_t, 18> RunningKey(std::uint8_t key)
{
    std::array<std::uint8_t, 18> k{};
    k[0] = key;
    for (std::size_t i = 1; i < k.size(); ++i)
        k[i] = static_cast<std::uint8_t>(k[i - 1] * 29 + 0x3B);
    return k;
}

struct FileInfo {
    FirmwareKind kind = FirmwareKind::InterfaceMain;
    std::uint32_t version = 0;
    Payload payload;
};

// KVLIB_ERR_SUCCESS when `data` is an undamaged file of `kind`, else
// KVLIB_FIRMWARE_UPDATE_FILE_WRONG_0. Version rules are the caller's.
inline KvStatus CheckFile(const std::uint8_t* data, std::size_t size, FirmwareKind kind, FileInfo* info)
{
    constexpr KvStatus kWrong = KVLIB_FIRMWARE_UPDATE_FILE_WRONG_0;
    if (data == nullptr || size != FileSize(kind))
        return kWrong;
    if (kvwire::Crc16(data, size - 2, 0xAA55) != kvwire::GetU16(data + size - 2))
        return kWrong;
    if (std::memcmp(data, "KVFW", 4) != 0 || data[4] != static_cast<std::uint8_t>(kind) || data[24] != 0)
        return kWrong;
    const auto k = RunningKey(data[5]);
    std::uint8_t version[4];
    for (int i = 0; i < 4; ++i)
        version[i] = static_cast<std::uint8_t>(data[6 + i] ^ k[i]);
    const Payload p = PayloadOf(kind);
    const std::uint8_t* first = data + p.part[0].offset;
    const PayloadRange& lastPart = p.part[p.parts - 1];
    const std::uint8_t* last = data + lastPart.offset + lastPart.size - 7;
    for (int i = 0; i < 7; ++i) {
        if (data[10 + i] != (first[i] ^ k[4 + i]))
            return kWrong;
        if (data[17 + i] != (last[i] ^ k[11 + i]))
            return kWrong;
    }
    if (std::memcmp(version, first, 4) != 0)
        return kWrong;
    if (info != nullptr)
        *info = FileInfo{kind, kvwire::GetU32(version), p};
    return KVLIB_ERR_SUCCESS;
}

// A valid file of `kind` and `version` whose payload and filler come from `seed`.
inline std::vector<std::uint8_t> BuildFile(FirmwareKind kind, std::uint32_t version, std::uint32_t seed = 1)
{
    std::vector<std::uint8_t> f(FileSize(kind));
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto& b : f) {
        x = x * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(x >> 16);
    }
    const Payload p = PayloadOf(kind);
    kvwire::PutU32(f.data() + p.part[0].offset, version);
    std::memcpy(f.data(), "KVFW", 4);
    f[4] = static_cast<std::uint8_t>(kind);
    f[5] = static_cast<std::uint8_t>(seed * 7 + 0x5C);
    const auto k = RunningKey(f[5]);
    std::uint8_t v[4];
    kvwire::PutU32(v, version);
    for (int i = 0; i < 4; ++i)
        f[6 + i] = static_cast<std::uint8_t>(v[i] ^ k[i]);
    const std::uint8_t* first = f.data() + p.part[0].offset;
    const PayloadRange& lastPart = p.part[p.parts - 1];
    const std::uint8_t* last = f.data() + lastPart.offset + lastPart.size - 7;
    for (int i = 0; i < 7; ++i) {
        f[10 + i] = static_cast<std::uint8_t>(first[i] ^ k[4 + i]);
        f[17 + i] = static_cast<std::uint8_t>(last[i] ^ k[11 + i]);
    }
    f[24] = 0;
    kvwire::PutU16(f.data() + f.size() - 2, kvwire::Crc16(f.data(), f.size() - 2, 0xAA55));
    return f;
}

// The RAM bridge program that finishes an update on a device that ran 1.65.0.3: it copies
// the staged blocks into place and restarts the device. Only the leading words are code;
// the rest is zero, and the last two bytes hold its CRC-16 (start 0xFFFF).
inline std::array<std::uint8_t, kBridgeSize> BridgeProgram()
{
    static constexpr std::uint8_t kCode[] = {
        0x4B, 0x56, 0x42, 0x52,  // marker the device's loader looks for
        0x03, 0x00, 0x42, 0x01,  // the version it installs: 1.66.0.3, least significant first
        0x90, 0x01, 0x05, 0x00,  // copy staged block A to flash 1
        0x90, 0x02, 0x05, 0x00,  // copy staged block B to flash 2
        0xA0, 0x00, 0x00, 0x00,  // restart
    };
    std::array<std::uint8_t, kBridgeSize> b{};
    std::memcpy(b.data(), kCode, sizeof kCode);
    kvwire::PutU16(b.data() + kBridgeSize - 2, kvwire::Crc16(b.data(), kBridgeSize - 2, 0xFFFF));
    return b;
}

}  // namespace kvfw
