#pragma once
// Intel HEX program files: the reader that builds a program image for the download, and
// the choice of the memory block from the image's start address. Failures come back as
// structured results; HexErrorText turns them into the texts the memory dialog shows.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvhex {

inline constexpr std::uint32_t kImageSize = 0x1000000;       // 16 MiB
inline constexpr std::uint32_t kFirmwareAreaStart = 0xC0000;  // the interface's own firmware begins here

enum class HexError {
    None,
    BadHexDigit,          // `field` says where
    Checksum,             // `expected` (the record's checksum byte), `computed` (from its bytes)
    CharCount,            // `remaining`: characters of the line beyond (or, negative, short of) the record
    AddressBeyondImage,   // `address`
    RecordLength,         // an address record whose byte count is not 2
    UnknownRecordType,    // `recordType`
    NoData,               // no data record before the end
    FirmwareArea,         // highest address in the firmware area: no download
};

// The field of a record in which a character is not a hex digit.
enum class HexField { ByteCount = 1, Address, RecordType, Data, Checksum };

struct HexResult {
    HexError error = HexError::None;
    int line = 0;  // 1-based line of the failing record
    HexField field = HexField::ByteCount;
    std::uint8_t expected = 0, computed = 0;
    long remaining = 0;
    std::uint64_t address = 0;
    std::uint8_t recordType = 0;
    bool ok() const { return error == HexError::None; }
};

struct HexImage {
    std::vector<std::uint8_t> image;  // kImageSize bytes, 0xFF where no data was written
    std::uint32_t lowest = 0, highest = 0;
    std::uint32_t dataBytes = 0;
    std::uint32_t dataRecords = 0, endRecords = 0, segmentRecords = 0, linearRecords = 0;
    std::uint16_t crc = 0;  // CRC-16 (start 0xFFFF) over lowest..highest
    std::uint32_t size() const { return dataBytes == 0 ? 0 : highest - lowest + 1; }
    const std::uint8_t* program() const { return image.data() + lowest; }
};

// Reads a whole file's contents into *out. The image is reused between calls (only the
// range the previous file wrote is cleared again), so a caller reading many files keeps
// one HexImage.
HexResult ReadIntelHex(const std::uint8_t* data, std::size_t size, HexImage* out);

// The dialog's texts: the failure, or the summary of a good image (CRC, addresses, counts).
std::string HexErrorText(const HexResult& result);
std::string HexSummaryText(const HexImage& image);

// The six addresses of the memory layout record (24 bits each, least significant byte first).
struct MemoryLayout {
    std::uint32_t flash1Start = 0, flash1End = 0, flash2Start = 0, flash2End = 0, ramStart = 0, ramEnd = 0;
};
inline constexpr std::size_t kMemoryLayoutSize = 30;
MemoryLayout ParseMemoryLayout(const std::uint8_t* record);

enum class BlockError { None, StartAddress, EndAddress };
struct BlockChoice {
    BlockError error = BlockError::None;
    int block = -1;  // 0 flash 1, 1 flash 2, 2 RAM
    std::uint32_t start = 0, end = 0;
    MemoryLayout layout;
    bool ok() const { return error == BlockError::None; }
};
// The block whose start address is the image's lowest address; its end must hold the
// highest address.
BlockChoice ChooseBlock(const HexImage& image, const MemoryLayout& layout);
std::string BlockErrorText(const BlockChoice& choice);

}  // namespace kvhex
