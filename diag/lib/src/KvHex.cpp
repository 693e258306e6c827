/*
 * Reads Intel HEX text into a fixed-size byte image and checks it. It also formats German error
 * and summary texts, decodes the device's memory layout record and picks the block a program goes
 * to. ReadIntelHex reuses the image vector from one call to the next and clears only the range the
 * previous file wrote, which it records even on failure. ChooseBlock compares the image's lowest
 * address with the RAM, Flash1 and Flash2 starts from ParseMemoryLayout to choose block 2, 0 or 1,
 * then checks the highest address against that block's end. The text functions turn the result
 * records into messages.
 */
#include "kvlib/KvHex.h"

#include "kvlib/KvProtocol.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace kvhex {

namespace {

int HexDigit(std::uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool HexByte(const std::uint8_t* p, std::uint8_t* out)
{
    // The first character is the high nibble: "3A" gives 0x3A. A non-hex character on either side
    // gives false, and out is left untouched.
    int hi = HexDigit(p[0]), lo = HexDigit(p[1]);
    if (hi < 0 || lo < 0)
        return false;
    *out = static_cast<std::uint8_t>(hi << 4 | lo);
    return true;
}

// These field names appear in the BadHexDigit message. "?" covers a value outside the enum.
const char* FieldName(HexField f)
{
    switch (f) {
    case HexField::ByteCount:
        return "Anzahl";
    case HexField::Address:
        return "Adresse";
    case HexField::RecordType:
        return "Satzart";
    case HexField::Data:
        return "Daten";
    case HexField::Checksum:
        return "Checksumme";
    }
    return "?";
}

std::string Format(const char* fmt, auto... args)
{
    char text[512];
    // snprintf cuts longer texts at 511 characters and always terminates the buffer.
    std::snprintf(text, sizeof text, fmt, args...);
    return text;
}

}  // namespace

HexResult ReadIntelHex(const std::uint8_t* data, std::size_t size, HexImage* out)
{
    // Clear what the previous file wrote, or make the image the first time.
    if (out->image.size() != kImageSize) {
        out->image.assign(kImageSize, 0xFF);
    } else if (out->dataBytes > 0) {
        std::fill(out->image.begin() + out->lowest, out->image.begin() + out->highest + 1, 0xFF);
    }
    // The image buffer is moved aside so that all counters and fields return to their defaults
    // without freeing it.
    std::vector<std::uint8_t> keep;
    keep.swap(out->image);
    *out = HexImage{};
    out->image.swap(keep);

    HexResult r;
    std::uint32_t linearBase = 0, segmentBase = 0;
    // lowest starts at the largest value, so the first data byte sets it.
    std::uint32_t lowest = 0xFFFFFFFFu, highest = 0;
    std::size_t pos = 0;
    int line = 0;
    bool ended = false;
    auto fail = [&](HexError e) {
        r.error = e;
        r.line = line;
        if (out->dataBytes > 0) {
            // Keep the written range known, so the next call clears it.
            out->lowest = lowest;
            out->highest = highest;
        }
        return r;
    };
    // Reading stops at the first end record; any lines after it are ignored.
    while (pos < size && !ended) {
        std::size_t end = pos;
        while (end < size && data[end] != '\n')
            ++end;
        std::size_t next = end < size ? end + 1 : end;
        std::size_t len = end - pos;
        // A trailing carriage return is dropped, so CRLF files parse the same as LF files.
        if (len > 0 && data[pos + len - 1] == '\r')
            --len;
        ++line;
        const std::uint8_t* p = data + pos;
        pos = next;
        // Empty lines and lines that do not start with ':' are skipped silently, but still count
        // toward the reported line number.
        if (len == 0 || p[0] != ':')
            continue;
        std::uint8_t count = 0;
        if (len < 3) {
            // A line too short to hold the count reports its shortfall against the minimum of 11:
            // ":1" gives −9.
            r.remaining = static_cast<long>(len) - 11;
            return fail(HexError::CharCount);
        }
        if (!HexByte(p + 1, &count)) {
            r.field = HexField::ByteCount;
            return fail(HexError::BadHexDigit);
        }
        // A record needs the colon, 2 count characters, 4 address, 2 type, 2 checksum and 2 per
        // data byte: a count of 0x10 needs 43 characters.
        const std::size_t want = 11 + 2 * static_cast<std::size_t>(count);
        if (len != want) {
            r.remaining = static_cast<long>(len) - static_cast<long>(want);
            return fail(HexError::CharCount);
        }
        // The buffer holds 4 header bytes, up to 255 data bytes and the checksum.
        std::uint8_t bytes[4 + 255 + 1];
        bytes[0] = count;
        // Byte i sits at character 1 + 2i. Bytes 1–2 are the address, 3 is the type, 4 up to 3 +
        // count are the data and 4 + count is the checksum, which decides the field reported on a
        // bad digit.
        for (std::size_t i = 1; i < 5u + count; ++i) {
            if (!HexByte(p + 1 + 2 * i, &bytes[i])) {
                r.field = i < 3 ? HexField::Address
                          : i == 3 ? HexField::RecordType
                          : i < 4u + count ? HexField::Data
                                           : HexField::Checksum;
                return fail(HexError::BadHexDigit);
            }
        }
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i < 4u + count; ++i)
            sum = static_cast<std::uint8_t>(sum + bytes[i]);
        // The record's own checksum byte is what the data should add up to.
        const std::uint8_t computed = static_cast<std::uint8_t>(0x100 - sum);
        const std::uint8_t expected = bytes[4 + count];
        if (expected != computed) {
            r.expected = expected;
            r.computed = computed;
            return fail(HexError::Checksum);
        }
        const std::uint16_t address = static_cast<std::uint16_t>(bytes[1] << 8 | bytes[2]);
        const std::uint8_t type = bytes[3];
        const std::uint8_t* payload = bytes + 4;
        switch (type) {
        case 0x00: {
            // Both bases apply at once: a linear base of 1, segment 0 and address 0x2000 give
            // 0x12000. 64-bit arithmetic keeps the sum from wrapping.
            const std::uint64_t base = static_cast<std::uint64_t>(linearBase) * 65536 + segmentBase * 16u + address;
            // A data record with a count of 0 writes nothing and is not range-checked; for any
            // other count, its last byte must lie inside the image.
            if (count > 0 && base + count - 1 >= kImageSize) {
                r.address = base + count - 1;
                return fail(HexError::AddressBeyondImage);
            }
            for (std::size_t i = 0; i < count; ++i) {
                const auto a = static_cast<std::uint32_t>(base + i);
                // A later record overwrites earlier bytes at the same address, and dataBytes
                // counts such bytes again.
                out->image[a] = payload[i];
                lowest = std::min(lowest, a);
                highest = std::max(highest, a);
            }
            out->dataBytes += count;
            ++out->dataRecords;
            break;
        }
        case 0x01:
            ++out->endRecords;
            ended = true;
            break;
        case 0x02:
            // Segment and linear address records must carry exactly two data bytes.
            if (count != 2)
                return fail(HexError::RecordLength);
            segmentBase = static_cast<std::uint32_t>(payload[0] << 8 | payload[1]);
            ++out->segmentRecords;
            break;
        case 0x04:
            if (count != 2)
                return fail(HexError::RecordLength);
            linearBase = static_cast<std::uint32_t>(payload[0] << 8 | payload[1]);
            ++out->linearRecords;
            break;
        case 0x03:
        case 0x05:
            // Start addresses mean nothing to the device: the block's start is the entry.
            break;
        default:
            r.recordType = type;
            return fail(HexError::UnknownRecordType);
        }
    }
    // A file with no data records, including one with no ':' lines at all, fails here without
    // recording a range.
    if (out->dataBytes == 0)
        return fail(HexError::NoData);
    out->lowest = lowest;
    out->highest = highest;
    // An image that reaches the firmware area fails after its range is stored, so the next call
    // can clear it, and no CRC is computed.
    if (highest >= kFirmwareAreaStart) {
        r.address = highest;
        return fail(HexError::FirmwareArea);
    }
    // The CRC runs over lowest..highest inclusive, so gaps count as the 0xFF they were cleared to.
    out->crc = kvwire::Crc16(out->image.data() + lowest, highest - lowest + 1, 0xFFFF);
    return r;
}

std::string HexErrorText(const HexResult& r)
{
    switch (r.error) {
    case HexError::None:
        return {};
    case HexError::BadHexDigit:
        return Format("%s/%d - FEHLER: Zeile %d enthält im Feld %s ein Zeichen, das keine Hexziffer ist. Fehler: %d",
                      "MemoryDlg", 1830, r.line, FieldName(r.field), static_cast<int>(r.field));
    case HexError::Checksum:
        return Format("%s/%d - FEHLER: Checksumme stimmt nicht. Soll: %2X  Ist: %2X", "MemoryDlg", 1846,
                      static_cast<unsigned>(r.expected), static_cast<unsigned>(r.computed));
    case HexError::CharCount:
        return Format("%s/%d - FEHLER: Anzahl Zeichen in Zeile stimmt nicht. AnzLineChar: %d", "MemoryDlg", 1886,
                      static_cast<int>(r.remaining));
    case HexError::AddressBeyondImage:
        return Format("%s/%d - FEHLER: Adresse %X in Zeile %d liegt außerhalb des Speichers.", "MemoryDlg", 1858,
                      static_cast<unsigned long long>(r.address), r.line);
    case HexError::RecordLength:
        return Format("%s/%d - FEHLER: Adresssatz in Zeile %d hat nicht 2 Datenbytes.", "MemoryDlg", 1866, r.line);
    case HexError::UnknownRecordType:
        return Format("%s/%d - FEHLER: Unbekannte Satzart %02X in Zeile %d.", "MemoryDlg", 1872,
                      static_cast<unsigned>(r.recordType), r.line);
    case HexError::NoData:
        return Format("%s/%d - FEHLER: Die Datei enthält keine Daten.", "MemoryDlg", 1900);
    case HexError::FirmwareArea:
        // Unlike the other errors, this text is a warning with no dialog prefix.
        return "Warnung: die MAX-Adresse liegt im Firmwarebereich des Interface! Diese kann nicht überschrieben "
               "werden, der Download ist daher nicht möglich!";
    }
    return {};
}

std::string HexSummaryText(const HexImage& im)
{
    return Format("CRC: %04X\nMin-Adresse: %8X\nMax-Adresse: %8X\nDatenbytes: %u\nDatensätze: %u\nEndesätze: %u\n"
                  "Segmentsätze: %u\nLinearsätze: %u",
                  static_cast<unsigned>(im.crc), im.lowest, im.highest, im.dataBytes, im.dataRecords, im.endRecords,
                  im.segmentRecords, im.linearRecords);
}

MemoryLayout ParseMemoryLayout(const std::uint8_t* record)
{
    auto at = [record](int i) {
        const std::uint8_t* p = record + 3 * i;
        // Each layout value is 3 bytes, low byte first: 00 40 01 gives 0x014000. Six values read
        // 18 bytes from record.
        return static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16);
    };
    return MemoryLayout{at(0), at(1), at(2), at(3), at(4), at(5)};
}

BlockChoice ChooseBlock(const HexImage& image, const MemoryLayout& layout)
{
    BlockChoice c;
    c.layout = layout;
    c.start = image.lowest;
    c.end = image.highest;
    std::uint32_t blockEnd = 0;
    // RAM is tried first and Flash1 next, so when starts coincide the earlier match wins. An empty
    // image always gets StartAddress.
    if (image.dataBytes > 0 && image.lowest == layout.ramStart) {
        c.block = 2;
        blockEnd = layout.ramEnd;
    } else if (image.dataBytes > 0 && image.lowest == layout.flash1Start) {
        c.block = 0;
        blockEnd = layout.flash1End;
    } else if (image.dataBytes > 0 && image.lowest == layout.flash2Start) {
        c.block = 1;
        blockEnd = layout.flash2End;
    } else {
        c.error = BlockError::StartAddress;
        return c;
    }
    // Only the highest address is checked, and it may equal the block end.
    if (image.highest > blockEnd)
        c.error = BlockError::EndAddress;
    return c;
}

std::string BlockErrorText(const BlockChoice& c)
{
    switch (c.error) {
    case BlockError::None:
        return {};
    case BlockError::StartAddress:
        return Format("Fehler: Ihre Programm - Startadresse ist %5X, diese muss aber %5X, %5X oder %5X sein!", c.start,
                      c.layout.flash1Start, c.layout.flash2Start, c.layout.ramStart);
    case BlockError::EndAddress: {
        // The block names follow ChooseBlock: 2 is RAM, 0 is Flash1 and anything else is Flash2.
        const char* name = c.block == 2 ? "RAM" : c.block == 0 ? "Flash1" : "Flash2";
        std::uint32_t end = c.block == 2 ? c.layout.ramEnd : c.block == 0 ? c.layout.flash1End : c.layout.flash2End;
        return Format("Fehler: Ihre Programm - Endadresse ist %5X und liegt damit nicht mehr im %s Speicherblock. "
                      "Sie muss <= %5X sein!",
                      c.end, name, end);
    }
    }
    return {};
}

}  // namespace kvhex
