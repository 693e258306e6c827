#pragma once
// The wire protocol of the interface devices: device types, the USB vendor request
// record, request and command codes, and the CRC-16. Shared by the library and the
// device simulator, so both sides read the same numbers from one place.

#include <cstddef>
#include <cstdint>

// Device type codes, part of the interface: the diagnostic program shows and switches on them.
enum : int {
    KV_TYPE_OSTRAL = 10,          // older model, serial 9600 baud
    KV_TYPE_OSTRAL_SLAVE = 20,    // older model with extension module
    KV_TYPE_VEXA_OSM = 50,        // Vexa Interface answering in the older protocol, serial 9600 baud
    KV_TYPE_VEXA_USB = 60,        // Vexa Interface on USB
    KV_TYPE_VEXA_COM = 70,        // Vexa Interface on a serial port, 38400 baud
    KV_TYPE_VEXA_RF = 80,         // Vexa Interface behind an RF Data Link
    KV_TYPE_IO_EXTENSION = 90,    // Vexa I/O Extension on USB
    KV_TYPE_RF_DATA_LINK = 110,   // Vexa RF Data Link on USB
};

// Connection kinds of a device record.
enum : int {
    KV_CONNECTION_NONE = 0,
    KV_CONNECTION_SERIAL = 1,
    KV_CONNECTION_USB = 50,
};

// The 18-byte vendor request record handed to the USB driver layer (little-endian).
#pragma pack(push, 1)
struct KvVendorRequest {
    std::uint32_t flags = 0x00010000;   // short answers accepted
    std::uint32_t requestType = 2;      // vendor request
    std::uint32_t recipient = 0;        // the device
    std::uint8_t reservedBits = 0;
    std::uint8_t request = 0;
    std::uint16_t value = 0;
    std::uint16_t index = 0;
};
#pragma pack(pop)
static_assert(sizeof(KvVendorRequest) == 18, "KvVendorRequest is 18 bytes on the wire");

namespace kvwire {

// USB ids of our device class (all three models enumerate under this vendor).
inline constexpr std::uint16_t kUsbVendorId = 0x1209;
inline constexpr std::uint16_t kUsbProductInterface = 0x7601;
inline constexpr std::uint16_t kUsbProductIoExtension = 0x7602;
inline constexpr std::uint16_t kUsbProductRfDataLink = 0x7603;
inline constexpr std::uint16_t kUsbConfiguration = 1;
inline constexpr std::uint16_t kDriverVersion = 0x0200;

// USB vendor requests.
inline constexpr std::uint8_t kReqSystem = 0xF0;            // sub-command in the value
inline constexpr std::uint8_t kReqDistanceSensor = 0xF1;    // host to device, value 1, index = mode
inline constexpr std::uint8_t kReqStatusPoll = 0x20;
inline constexpr std::uint8_t kReqEndTransfer = 0x21;
inline constexpr std::uint8_t kReqStartProgram = 0x12;
inline constexpr std::uint8_t kReqStopProgram = 0x13;
inline constexpr std::uint8_t kReqSetActive = 0xF9;
inline constexpr std::uint8_t kReqProgramName = 0xFA;
inline constexpr std::uint8_t kReqSettings = 0xFB;          // sub-command in the value's low byte
inline constexpr std::uint8_t kReqSerialSettings = 0xAF;    // value 0x83, host to device
inline constexpr std::uint8_t kReqRfTunnel = 0x50;          // value = sub-address * 256 + sub-command
inline constexpr std::uint8_t kReqRfInfo = 0x52;            // value = sub-address * 256 + 5
inline constexpr std::uint8_t kReqRfWrite = 0x53;           // host to device, value = sub-address * 256 + sub-command

// Sub-commands of kReqSystem (and of the serial 0xF0 frames).
inline constexpr std::uint8_t kSysFirmware = 0x01;
inline constexpr std::uint8_t kSysSerialNumbers = 0x02;
inline constexpr std::uint8_t kSysDeviceMode = 0x03;
inline constexpr std::uint8_t kSysResetOutputs = 0x28;
inline constexpr std::uint8_t kSysCommMode = 0x40;

// Sub-commands of kReqSettings (and of the serial 0xFB frames).
inline constexpr std::uint8_t kSetReadBlock = 0x81;
inline constexpr std::uint8_t kSetWriteBlock = 0x01;
inline constexpr std::uint8_t kSetMessages = 0x02;
inline constexpr std::uint8_t kSetRfRegisterWrite = 0x20;
inline constexpr std::uint8_t kSetRfRegisterRead = 0xA0;
inline constexpr std::uint8_t kSerialSettingsValue = 0x83;

// Sub-commands carried through the RF tunnel to an interface behind a link.
inline constexpr std::uint8_t kRfDistanceSensor = 0x01;
inline constexpr std::uint8_t kRfDeviceMode = 0x03;
inline constexpr std::uint8_t kRfInfo = 0x05;
inline constexpr std::uint8_t kRfStatusPoll = 0x20;
inline constexpr std::uint8_t kRfResetOutputs = 0x28;
inline constexpr std::uint8_t kRfCommMode = 0x40;
inline constexpr std::uint8_t kRfStopProgram = 0x58;
inline constexpr std::uint8_t kRfProgramName = 0x70;

// Answer sizes.
inline constexpr std::size_t kRfAnswerSize = 5;       // 0xFF - sub, link status, remote status, 2 data bytes
inline constexpr std::size_t kRfInfoSize = 35;
inline constexpr std::size_t kRfWriteBlockSize = 34;
inline constexpr std::size_t kProgramNameSize = 80;
inline constexpr std::size_t kSettingsBlockSize = 8;
inline constexpr std::size_t kSerialSettingsDataSize = 14;
inline constexpr std::size_t kDistanceParamSize = 8;

// Layout of the RF remote-info answer (kReqRfInfo, 35 bytes).
inline constexpr std::size_t kRfInfoSerials = 3;          // 3 x u32
inline constexpr std::size_t kRfInfoSerialInfo = 15;      // u8
inline constexpr std::size_t kRfInfoFirmware = 16;        // u32, packed version
inline constexpr std::size_t kRfInfoRfFirmware = 20;      // u32, packed version of the radio module
inline constexpr std::size_t kRfInfoRfFlags = 24;
inline constexpr std::size_t kRfInfoRfChannel = 25;
inline constexpr std::size_t kRfInfoRfMember = 26;

// Layout of the 14 data bytes of the serial-number/settings write (after 0xAF 0x83).
inline constexpr std::size_t kSerialSettingsSerial2 = 0;  // u32
inline constexpr std::size_t kSerialSettingsCrc = 4;      // u16
inline constexpr std::size_t kSerialSettingsInfo = 6;     // u32: info byte | kSerialSettingsMarker
inline constexpr std::uint32_t kSerialSettingsMarker = 0xA1550000;

// Serial frames of the Vexa family.
inline constexpr std::uint8_t kSerStartProgram = 0xF4;
inline constexpr std::uint8_t kSerStopProgram = 0xF8;
inline constexpr std::uint8_t kSerSetActive = 0xF9;
inline constexpr std::uint8_t kSerWakeUp = 0xA1;
inline constexpr char kWakeUpText[] = "te-Ebbe-QZ-D4";       // follows kSerWakeUp, 13 characters
inline constexpr std::uint8_t kWakeUpAnswer = '^';

// Older protocol (Ostral Interface, and the Vexa Interface in OSM mode).
inline constexpr std::uint8_t kOldProbe = 0xD2;             // D2 00 00, answer D2
inline constexpr std::uint8_t kOsmProbe = 0x04;             // 04 04, answer FB in OSM mode
inline constexpr std::uint8_t kOsmProbeAnswer = 0xFB;
inline constexpr std::uint8_t kOldDigital = 0xC1;
inline constexpr std::uint8_t kOldDigitalSlave = 0xC2;      // also the reset of the outputs: C2 00 00
inline constexpr std::uint8_t kOldAnalogX = 0xC5;
inline constexpr std::uint8_t kOldAnalogXSlave = 0xC6;
inline constexpr std::uint8_t kOldAnalogY = 0xC9;
inline constexpr std::uint8_t kOldAnalogYSlave = 0xCA;

// Program download, memory layout and firmware update.
inline constexpr std::uint8_t kReqDownloadHeader = 0x10;   // host to device, value = type * 256 + block, index = blocks
inline constexpr std::uint8_t kReqDownloadBlock = 0x11;    // host to device, value = n, index = CRC-16 of the block
inline constexpr std::uint8_t kReqFirmwareFinish = 0x35;   // value = CRC of block A, index = CRC of block B
inline constexpr std::uint8_t kReqFirmwareBegin = 0x36;    // I/O Extension, RF Data Link: value low byte 1
inline constexpr std::uint8_t kReqFirmwareBlock = 0x37;    // value = n (1-based), kFirmwareChunkSize data bytes
inline constexpr std::uint8_t kSerDownload = 0xF3;         // header: F3 block count(2) type name(80); block: F3 AA n(2) data CRC
inline constexpr std::uint8_t kSerDownloadBlockMark = 0xAA;
inline constexpr std::uint8_t kSerFirmwareFinish = 0x35;   // 35 crcA(2) crcB(2), 1 byte
inline constexpr std::uint8_t kSysMemoryLayout = 0x10;
inline constexpr std::uint8_t kReqDeleteProgram = 0x14;    // value = block, 1 byte
inline constexpr std::uint8_t kSerDeleteProgram = 0xF5;    // F5 n, 1 byte, up to 12000 ms
// Memory test: up to kMemoryChunk bytes at a 24-bit address. USB: value = address bits
// 0..15, index = address bits 16..23 | count << 8; the read answers a status byte and the
// bytes, the write (host to device) is followed by the status poll. Serial: F6 address(3)
// count, answer status and bytes; F7 address(3) count bytes, answer a status byte.
inline constexpr std::uint8_t kReqMemoryRead = 0x15;
inline constexpr std::uint8_t kReqMemoryWrite = 0x16;
inline constexpr std::uint8_t kSerMemoryRead = 0xF6;
inline constexpr std::uint8_t kSerMemoryWrite = 0xF7;
inline constexpr std::size_t kMemoryChunk = 64;
// Download to an interface behind an RF Data Link: 0x87 through the tunnel asks whether
// the interface is ready (remote status 0); request 0x53 with sub-command 0x80 carries the
// header (block, block count, type, the name's first 30 bytes), 0x81..0x84 the four
// 32-byte quarters of a block (each after the block number, 2 bytes) and 0x85 the block
// number and the block's CRC-16; after the header and after each block the tunnelled
// status poll 0x20 returns the device's answer as the remote status.
inline constexpr std::uint8_t kRfDownloadReady = 0x87;
inline constexpr std::uint8_t kRfDownloadHeader = 0x80;
inline constexpr std::uint8_t kRfDownloadPart = 0x81;   // 0x81..0x84
inline constexpr std::uint8_t kRfDownloadCheck = 0x85;
inline constexpr std::size_t kRfDownloadPartSize = 32;
inline constexpr std::size_t kRfNameBytes = 30;
inline constexpr std::uint32_t kMemorySize = 0x100000;  // the device's address space     // F0 10: 0xEF and the 30-byte layout record
inline constexpr std::size_t kDownloadBlockSize = 128;
inline constexpr std::size_t kDownloadHeaderSize = 5 + kProgramNameSize;                // 85
inline constexpr std::size_t kDownloadFrameSize = 4 + kDownloadBlockSize + 2;           // 134
inline constexpr std::size_t kMemoryLayoutAnswerSize = 31;
inline constexpr std::size_t kFirmwareChunkSize = 519;    // 517 file bytes and their CRC-16, low byte first
inline constexpr std::uint32_t kMaxDownloadBlocks = 65519;

// The device's memory blocks (start and end addresses of the layout record).
inline constexpr std::uint32_t kFlash1Start = 0x80100, kFlash1End = 0x9FFFF;
inline constexpr std::uint32_t kFlash2Start = 0xA0100, kFlash2End = 0xBFFFF;
inline constexpr std::uint32_t kRamStart = 0x50100, kRamEnd = 0x5FFFF;

// RF diagnostics: the register read answers 0x5F and 30 bytes, the write 0xDF and 2 bytes.
inline constexpr std::size_t kRfDiagnoseSize = 31;
inline constexpr std::size_t kRfRegisterWriteAnswerSize = 3;
inline constexpr std::uint8_t kRfRegisterCount = 32;

// Serial line speed of a device type (0 for types that are not serial).
constexpr int SerialBaudRate(int type)
{
    switch (type) {
    case KV_TYPE_OSTRAL:
    case KV_TYPE_OSTRAL_SLAVE:
    case KV_TYPE_VEXA_OSM:
        return 9600;
    case KV_TYPE_VEXA_COM:
        return 38400;
    default:
        return 0;
    }
}

// Packed firmware version: major in bits 24..31, minor 16..23, sub 8..15, build 0..7.
constexpr std::uint32_t PackVersion(unsigned major, unsigned minor, unsigned sub, unsigned build)
{
    return (major & 0xFFu) << 24 | (minor & 0xFFu) << 16 | (sub & 0xFFu) << 8 | (build & 0xFFu);
}

inline std::uint16_t GetU16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
inline std::uint32_t GetU32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
inline void PutU16(std::uint8_t* p, std::uint16_t v)
{
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void PutU32(std::uint8_t* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// CRC-16, polynomial 0x1021, most significant bit first, no reflection, no final XOR.
inline std::uint16_t Crc16(const std::uint8_t* data, std::size_t size, std::uint16_t crc)
{
    for (std::size_t i = 0; i < size; ++i) {
        crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
    return crc;
}

// CRC of the serial-number/settings write: second and third serial number, then the
// info byte's low and high byte.
inline std::uint16_t SerialSettingsCrc(std::uint32_t serial2, std::uint32_t serial3, std::uint16_t info)
{
    std::uint8_t bytes[10];
    PutU32(bytes, serial2);
    PutU32(bytes + 4, serial3);
    PutU16(bytes + 8, info);
    return Crc16(bytes, sizeof bytes, 0xFFFF);
}

}  // namespace kvwire
