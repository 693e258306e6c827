// The Intel HEX reader and the choice of the memory block.

#include "kvlib/KvHex.h"
#include "kvlib/KvProtocol.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using namespace kvhex;

// Builds one Intel HEX record line: the one-byte data count, the address high byte first, the
// type, the data, then a checksum chosen so that all bytes of the record add up to zero modulo
// 256. Record(0, 0x0100, {0x11, 0x22}) gives bytes 02 01 00 00 11 22, which sum to 0x36, so the
// checksum is 0x100 - 0x36 = 0xCA and the line is ":020100001122CA", the form the hand-written
// cases below use.
std::string Record(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> bytes = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                                       static_cast<std::uint8_t>(address), type};
    bytes.insert(bytes.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (auto b : bytes)
        sum = static_cast<std::uint8_t>(sum + b);
    // When the sum is already 0, 0x100 narrows to 0, so the checksum stays a single byte.
    bytes.push_back(static_cast<std::uint8_t>(0x100 - sum));
    std::string line = ":";
    // Two hex digits plus the terminator that snprintf writes.
    char hex[3];
    for (auto b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    return line + "\r\n";
}

// A type 4 record whose two data bytes are the upper 16 bits of later addresses, so Linear(0x0008)
// followed by address 0x0100 places data at 0x80100.
std::string Linear(std::uint16_t base) { return Record(4, 0, {static_cast<std::uint8_t>(base >> 8), static_cast<std::uint8_t>(base)}); }
// End record, type 1 with no data: the one byte that is not zero is the type, so the checksum is
// 0xFF.
const std::string kEnd = Record(1, 0, {});

// Hands the text to the reader as raw bytes and a length, with no terminator needed.
HexResult Read(const std::string& text, HexImage* image)
{
    return ReadIntelHex(reinterpret_cast<const std::uint8_t*>(text.data()), text.size(), image);
}

// The segment base 0x8000 is shifted left by four to give 0x80000, so address 0x0200 lands at
// 0x80200. Linear(0) before it clears the linear base so that only the segment base applies.
TEST(KvHex, BuildsTheImageFromLinearAndSegmentRecords)
{
    // 0x80100.. through a linear base, 0x80200.. through a segment base; junk after the end.
    const std::string file = Linear(0x0008) + Record(0, 0x0100, {1, 2, 3, 4}) + Linear(0) + Record(2, 0, {0x80, 0x00}) +
                             Record(0, 0x0200, {5, 6}) + "; a comment line\r\n" + kEnd + ":zz\r\n";
    HexImage im;
    HexResult r = Read(file, &im);
    ASSERT_TRUE(r.ok()) << HexErrorText(r);
    EXPECT_EQ(im.lowest, 0x80100u);
    EXPECT_EQ(im.highest, 0x80201u);
    EXPECT_EQ(im.dataBytes, 6u);
    EXPECT_EQ(im.dataRecords, 2u);
    EXPECT_EQ(im.endRecords, 1u);
    EXPECT_EQ(im.segmentRecords, 1u);
    EXPECT_EQ(im.linearRecords, 2u);
    EXPECT_EQ(im.image[0x80103], 4);
    EXPECT_EQ(im.image[0x80104], 0xFF);  // gap stays erased
    EXPECT_EQ(im.image[0x80201], 6);
    // Size spans lowest to highest inclusive: 0x80201 - 0x80100 + 1 = 0x102, gap included.
    EXPECT_EQ(im.size(), 0x102u);
    // The CRC covers that whole span, erased gap bytes too, starting from 0xFFFF.
    EXPECT_EQ(im.crc, kvwire::Crc16(im.image.data() + 0x80100, 0x102, 0xFFFF));
    EXPECT_NE(HexSummaryText(im).find("CRC: "), std::string::npos);

    // Plain LF line ends work too, and a reused image forgets the previous file.
    std::string lf = Record(0, 0x0100, {0x00, 0xAA});
    // Drops the '\r' so that the record ends in a bare '\n'.
    lf.erase(lf.size() - 2, 1);
    r = Read(Linear(5) + lf + kEnd, &im);
    ASSERT_TRUE(r.ok()) << HexErrorText(r);
    EXPECT_EQ(im.lowest, 0x50100u);
    // The byte written by the first file is back to the erased value 0xFF.
    EXPECT_EQ(im.image[0x80103], 0xFF);
    EXPECT_EQ(im.dataRecords, 1u);
}

TEST(KvHex, ReportsEachKindOfBrokenFile)
{
    struct Case {
        const char* what;
        std::string file;
        HexError error;
        int line;
    };
    std::string good = Record(0, 0x0100, {0x11, 0x22});
    std::string badChecksum = good;
    // good.size() - 3 is the last checksum digit, just before "\r\n". It is set to '0' or '1',
    // whichever differs from the original.
    badChecksum[good.size() - 3] = badChecksum[good.size() - 3] == '0' ? '1' : '0';
    const Case cases[] = {
        {"digit in byte count", ":0G0100001122CA\r\n", HexError::BadHexDigit, 1},
        {"digit in address", ":02010X001122CA\r\n", HexError::BadHexDigit, 1},
        {"digit in type", ":020100G01122CA\r\n", HexError::BadHexDigit, 1},
        {"digit in data", Linear(5) + ":02010000112XCA\r\n", HexError::BadHexDigit, 2},
        {"digit in checksum", ":0201000011220X\r\n", HexError::BadHexDigit, 1},
        {"checksum", Linear(5) + badChecksum, HexError::Checksum, 2},
        {"line too long", ":0201000011223344\r\n", HexError::CharCount, 1},
        {"line too short", ":02010000\r\n", HexError::CharCount, 1},
        {"beyond the image", Linear(0x00FF) + Record(0, 0xFFFF, {1, 2}), HexError::AddressBeyondImage, 2},
        {"segment record of 3 bytes", Record(2, 0, {1, 2, 3}), HexError::RecordLength, 1},
        {"linear record of 1 byte", Record(4, 0, {1}), HexError::RecordLength, 1},
        {"unknown record type", Record(7, 0, {1}), HexError::UnknownRecordType, 1},
        {"no data", kEnd, HexError::NoData, 1},
        {"firmware area", Linear(0x000C) + Record(0, 0, {1}) + kEnd, HexError::FirmwareArea, 3},
    };
    // One image serves every case, so each read must start from a fresh state and not depend on
    // the previous one.
    HexImage im;
    for (const auto& c : cases) {
        HexResult r = Read(c.file, &im);
        EXPECT_EQ(r.error, c.error) << c.what;
        EXPECT_EQ(r.line, c.line) << c.what;
        EXPECT_FALSE(HexErrorText(r).empty()) << c.what;
    }
    // The fields that failed, as the dialog's error number says.
    EXPECT_EQ(Read(":0G0100001122CA\r\n", &im).field, HexField::ByteCount);
    EXPECT_EQ(Read(":02010X001122CA\r\n", &im).field, HexField::Address);
    EXPECT_EQ(Read(":020100G01122CA\r\n", &im).field, HexField::RecordType);
    EXPECT_EQ(Read(":02010000112XCA\r\n", &im).field, HexField::Data);
    EXPECT_EQ(Read(":0201000011220X\r\n", &im).field, HexField::Checksum);
    // The full-size image stays untouched by the failed reads above except where written.
    EXPECT_EQ(im.image.size(), kImageSize);
}

TEST(KvHex, TextsCarryTheValuesOfTheFailure)
{
    HexImage im;
    HexResult r = Read(":0201000011220000\r\n", &im);
    EXPECT_EQ(HexErrorText(r), "MemoryDlg/1886 - FEHLER: Anzahl Zeichen in Zeile stimmt nicht. AnzLineChar: 2");
    r = Read(":02010000112201\r\n", &im);
    ASSERT_EQ(r.error, HexError::Checksum);
    EXPECT_EQ(r.expected, 0x01);
    EXPECT_EQ(r.computed, 0xCA);
    EXPECT_EQ(HexErrorText(r), "MemoryDlg/1846 - FEHLER: Checksumme stimmt nicht. Soll:  1  Ist: CA");
    r = Read(Linear(0x000C) + Record(0, 0, {1}) + kEnd, &im);
    EXPECT_EQ(HexErrorText(r), "Warnung: die MAX-Adresse liegt im Firmwarebereich des Interface! Diese kann nicht "
                               "überschrieben werden, der Download ist daher nicht möglich!");
    // The highest address just below the firmware area is fine.
    r = Read(Linear(0x000B) + Record(0, 0xFFFF, {1}) + kEnd, &im);
    EXPECT_TRUE(r.ok());
}

TEST(KvHex, ChoosesTheBlockByTheStartAddress)
{
    // Six addresses of three bytes each, low byte first: 0x80100 is stored as 00 01 08.
    std::uint8_t record[kMemoryLayoutSize] = {};
    const std::uint32_t addresses[6] = {kvwire::kFlash1Start, kvwire::kFlash1End, kvwire::kFlash2Start,
                                        kvwire::kFlash2End,  kvwire::kRamStart,   kvwire::kRamEnd};
    for (int i = 0; i < 6; ++i)
        for (int b = 0; b < 3; ++b)
            record[3 * i + b] = static_cast<std::uint8_t>(addresses[i] >> (8 * b));
    const MemoryLayout layout = ParseMemoryLayout(record);
    EXPECT_EQ(layout.flash2End, kvwire::kFlash2End);

    struct Case {
        std::uint16_t linear, address;
        BlockError error;
        int block;
    };
    // Only the lowest address picks the block, and it must equal one of three exact starts.
    // 0x80100 gives block 0, 0xA0100 gives block 1 and 0x50100 gives block 2. 0x50000 and 0x80101
    // are refused.
    const Case cases[] = {
        {0x0005, 0x0100, BlockError::None, 2},
        {0x0008, 0x0100, BlockError::None, 0},
        {0x000A, 0x0100, BlockError::None, 1},
        {0x0005, 0x0000, BlockError::StartAddress, -1},
        {0x0008, 0x0101, BlockError::StartAddress, -1},
    };
    HexImage im;
    for (const auto& c : cases) {
        ASSERT_TRUE(Read(Linear(c.linear) + Record(0, c.address, {1, 2}) + kEnd, &im).ok());
        BlockChoice choice = ChooseBlock(im, layout);
        EXPECT_EQ(choice.error, c.error) << std::hex << c.linear << ":" << c.address;
        if (choice.ok()) {
            EXPECT_EQ(choice.block, c.block);
        }
    }
    ASSERT_TRUE(Read(Linear(5) + Record(0, 0, {1}) + kEnd, &im).ok());
    // The start address is printed in hex without leading zeros.
    EXPECT_EQ(BlockErrorText(ChooseBlock(im, layout)),
              "Fehler: Ihre Programm - Startadresse ist 50000, diese muss aber 80100, A0100 oder 50100 sein!");
    // A RAM program that runs past the RAM's end.
    ASSERT_TRUE(Read(Linear(5) + Record(0, 0x0100, {1}) + Linear(6) + Record(0, 0x0000, {2}) + kEnd, &im).ok());
    BlockChoice choice = ChooseBlock(im, layout);
    EXPECT_EQ(choice.error, BlockError::EndAddress);
    EXPECT_EQ(BlockErrorText(choice), "Fehler: Ihre Programm - Endadresse ist 60000 und liegt damit nicht mehr im RAM "
                                      "Speicherblock. Sie muss <= 5FFFF sein!");
}

}  // namespace
