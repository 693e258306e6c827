/*
 * Carries out program download, program deletion, the memory layout query and the memory test over
 * three paths: serial frames on the port, USB vendor requests followed by a status poll, or
 * packets tunnelled through an RF Data Link. Each public function checks its arguments, asks
 * PathOf which path the channel takes, then runs the exchange. A download first sends a header
 * naming the memory block, the block count and the type, and then sends the data in
 * kDownloadBlockSize blocks, each with a CRC16. A block is resent when the device asks for it, and
 * an answer of 2 ends the transfer. On USB the pipe time-out is lengthened through
 * PipeTimeoutGuard, and every return after that goes through restoreAfter.
 */
#include "KvDownload.h"

#include "KvDownloadPath.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kvdl {

using namespace kvwire;
using kvproto::DeviceChannel;

namespace {

// How long the device may think about a header (60 port time-outs) and a block.
constexpr int kHeaderWaitMs = 60 * 200;
// Used only for the serial block exchange, where each block may take this long to be written.
constexpr int kBlockWaitMs = 10000;
// Serial delete only; the USB path relies on UsbQuery's own timing.
constexpr int kDeleteWaitMs = 12000;
// Set on USB before the header goes out and kept for the whole transfer.
constexpr std::uint32_t kDownloadPipeTimeoutMs = 22000;

// Reached only when the answer is neither 1, 2 nor a repeat request: 246 and 247 report a wrong
// block number, and every other byte becomes the generic download error.
KvStatus BlockAnswer(std::uint8_t b)
{
    switch (b) {
    case 246:
    case 247:
        return KVLIB_ERR_DOWNLOAD_BLOCK_NR;
    default:
        return KVLIB_ERR_DOWNLOAD;
    }
}

// 255 asks for a resend here, while in a header answer MapHeaderAnswer turns 255 into
// KVLIB_ERR_DOWNLOAD.
bool RepeatBlock(std::uint8_t b) { return b == 249 || b == 251 || b == 255; }

// The device's answer to the last header or block, as the tunnelled status poll reports it.
KvStatus RfAnswerByte(const DeviceChannel& ch, std::uint8_t* b)
{
    // remoteStatus is copied even when the tunnel fails, but callers read it only on success.
    kvproto::RfAnswer a;
    KvStatus status = kvproto::RfTunnel(ch, kRfStatusPoll, 0, &a, kvproto::RfRules{true, 0, 0});
    *b = a.remoteStatus;
    return status;
}

KvStatus RfWrite(const DeviceChannel& ch, std::uint8_t command, const std::uint8_t* block)
{
    // wValue carries the remote's sub-address in the high byte and the command in the low byte, so
    // sub-address 3 with command 0x10 gives 0x0310.
    return kvusb::VendorOut(ch.control, kReqRfWrite, static_cast<std::uint16_t>(ch.rfSubAddress << 8 | command), 0,
                            block, kRfWriteBlockSize);
}

// The remote must first confirm through kRfDownloadReady. The header packet holds the block, the
// count in little-endian order, the type's low byte and up to kRfNameBytes of name. Each data
// block then goes out as four part packets and a check packet with the CRC, and the answer byte is
// polled afterwards.
KvStatus DownloadOverRf(const DeviceChannel& ch, std::uint8_t block, const std::uint8_t* data, std::uint32_t size,
                        std::uint16_t count, std::uint32_t type, const char* name, std::size_t nameSize,
                        const Progress& progress)
{
    kvproto::RfAnswer ready;
    KvStatus status = kvproto::RfTunnel(ch, kRfDownloadReady, 0, &ready, kvproto::RfRules{true, 0, 0});
    if (status == KVLIB_ERR_SUCCESS)
        status = kvproto::RemoteStatus(ready.remoteStatus);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    std::uint8_t packet[kRfWriteBlockSize] = {block, static_cast<std::uint8_t>(count),
                                              static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(type)};
    if (name == nullptr || nameSize == 0)
        packet[4] = ' ';
    else
        std::memcpy(packet + 4, name, std::min(nameSize, kRfNameBytes));
    std::uint8_t b = 0;
    status = RfWrite(ch, kRfDownloadHeader, packet);
    if (status == KVLIB_ERR_SUCCESS)
        status = RfAnswerByte(ch, &b);
    if (status == KVLIB_ERR_SUCCESS)
        status = MapHeaderAnswer(b, block);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    std::uint8_t chunk[kDownloadBlockSize];
    std::uint32_t accepted = 0;
    for (std::uint32_t n = 1; n <= count; ++n) {
        const std::size_t offset = static_cast<std::size_t>(n - 1) * kDownloadBlockSize;
        std::memset(chunk, 0, sizeof chunk);
        // The last block is zero-padded: 300 bytes in 128-byte blocks give 3 blocks, the third
        // taking 44 bytes and 84 zeros. The CRC covers the whole padded block.
        std::memcpy(chunk, data + offset, std::min<std::size_t>(kDownloadBlockSize, size - offset));
        for (int repeats = 0;;) {
            for (std::size_t part = 0; part < 4 && status == KVLIB_ERR_SUCCESS; ++part) {
                std::memset(packet, 0, sizeof packet);
                PutU16(packet, static_cast<std::uint16_t>(n));
                std::memcpy(packet + 2, chunk + part * kRfDownloadPartSize, kRfDownloadPartSize);
                status = RfWrite(ch, static_cast<std::uint8_t>(kRfDownloadPart + part), packet);
            }
            if (status == KVLIB_ERR_SUCCESS) {
                std::memset(packet, 0, sizeof packet);
                PutU16(packet, static_cast<std::uint16_t>(n));
                PutU16(packet + 2, Crc16(chunk, sizeof chunk, 0xFFFF));
                status = RfWrite(ch, kRfDownloadCheck, packet);
            }
            if (status == KVLIB_ERR_SUCCESS)
                status = RfAnswerByte(ch, &b);
            if (status != KVLIB_ERR_SUCCESS)
                return status;
            // Unlike the USB and serial path, progress is also reported for the final block before
            // its result is checked.
            if (b == 1 || b == 2) {
                ++accepted;
                if (progress)
                    progress(accepted, count);
                if (b == 2)
                    return accepted == count ? KVLIB_ERR_SUCCESS : KVLIB_ERR_DOWNLOAD_DATA_SIZE;
                break;
            }
            if (!RepeatBlock(b))
                return BlockAnswer(b);
            // A block goes out at most four times: the fourth repeat request raises repeats to 4
            // and ends the download.
            if (++repeats > 3)
                return KVLIB_ERR_DOWNLOAD_BLOCK;
        }
    }
    return KVLIB_ERR_SUCCESS;
}

}  // namespace

// Only the low byte of the type reaches the device, in the header packet or in the USB wValue.
bool ValidDownloadType(std::uint32_t type)
{
    switch (type) {
    case 1:
    case 2:
    case 5:
    case 6:
    case 13:
    case 14:
    case 0xF11FB2F1:
    case 0xF11FB2F2:
        return true;
    default:
        return false;
    }
}

// The device accepts a header by echoing the block number. Because block is at most 2, it can
// never collide with the error bytes listed below, and any byte not listed goes to
// KvDeviceErrorStatus.
KvStatus MapHeaderAnswer(std::uint8_t b, std::uint8_t block)
{
    if (b == block)
        return KVLIB_ERR_SUCCESS;
    switch (b) {
    case 230:
        return KVLIB_ERR_POWER_TOO_LOW;
    case 241:
        return KVLIB_ERR_DOWNLOAD_PROG_SNF1;
    case 242:
        return KVLIB_ERR_DOWNLOAD_PROG_SNF2;
    case 245:
        return KVLIB_ERR_DOWNLOAD_F5;
    case 253:
        return KVLIB_ERR_DOWNLOAD_ERASE;
    case 254:
        return KVLIB_ERR_DOWNLOAD_DATA_SIZE_TOO_BIG;
    case 255:
        return KVLIB_ERR_DOWNLOAD;
    default:
        return KvDeviceErrorStatus(b);
    }
}

KvStatus GetMemoryLayout(const DeviceChannel& ch, std::uint8_t* buffer, std::size_t size)
{
    // The minimum is one less than the answer size because the answer's first byte is an echo
    // check and is not copied.
    if (buffer == nullptr)
        return KVLIB_ERR_INVALID_PARAM;
    if (size < kMemoryLayoutAnswerSize - 1)
        return KVLIB_ERR_IF_BUFFER_TOO_SMALL;
    Path path;
    KvStatus status = PathOf(ch, &path);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    std::uint8_t a[kMemoryLayoutAnswerSize];
    if (path == Path::Serial) {
        const std::uint8_t frame[] = {kReqSystem, kSysMemoryLayout};
        status = kvproto::SerialQuery(*ch.port, frame, sizeof frame, a, sizeof a);
    } else {
        status = kvproto::UsbQuery(ch, kReqSystem, kSysMemoryLayout, 0, a, sizeof a);
    }
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    // The device confirms the request by answering 0xFF minus the sub-command.
    if (a[0] != 0xFF - kSysMemoryLayout)
        return KVLIB_ERR_WRONG_RETURN_VALUE;
    // The rest of a larger buffer stays zero; at most sizeof a - 1 bytes are copied.
    std::memset(buffer, 0, size);
    std::memcpy(buffer, a + 1, std::min(size, sizeof a - 1));
    return KVLIB_ERR_SUCCESS;
}

KvStatus DownloadProgram(const DeviceChannel& ch, std::uint32_t block, const std::uint8_t* data, std::uint32_t size,
                         std::uint32_t type, const char* name, std::size_t nameSize, const Progress& progress)
{
    if (block > 2)
        return KVLIB_ERR_DOWNLOAD_WRONG_MEM_BLOCK;
    if (data == nullptr)
        return KVLIB_ERR_INVALID_PARAM;
    if (!ValidDownloadType(type))
        return KVLIB_ERR_DOWNLOAD_WRONG_PARAMETER;
    // The count is rounded up in 64 bits so that a size near the 32-bit limit cannot wrap: size 0
    // gives 0 blocks and is rejected, and size 129 gives 2.
    const std::uint64_t blocks = (static_cast<std::uint64_t>(size) + kDownloadBlockSize - 1) / kDownloadBlockSize;
    if (blocks == 0)
        return KVLIB_ERR_DOWNLOAD_DATA_SIZE_IS_NULL;
    if (blocks > kMaxDownloadBlocks)
        return KVLIB_ERR_DOWNLOAD_DATA_SIZE_TOO_BIG;
    Path path;
    KvStatus status = PathOf(ch, &path);
    // A USB channel that PathOf refuses for RF functions but that has a control handle is switched
    // to the RF download path.
    if (status == KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED && ch.connection == KV_CONNECTION_USB && ch.control) {
        path = Path::Rf;
        status = KVLIB_ERR_SUCCESS;
    }
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    status = kvproto::GetDeviceMode(ch);
    // Downloading needs online mode; any other answer from GetDeviceMode is returned unchanged.
    if (status != KVLIB_INFO_ONLINE_MODUS)
        return status;
    if (path == Path::Rf)
        return DownloadOverRf(ch, static_cast<std::uint8_t>(block), data, size, static_cast<std::uint16_t>(blocks),
                              type, name, nameSize, progress);

    const auto b = static_cast<std::uint8_t>(block);
    const auto count = static_cast<std::uint16_t>(blocks);
    std::uint8_t header[kDownloadHeaderSize] = {kSerDownload, b, static_cast<std::uint8_t>(count),
                                                static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(type)};
    // The name is cut to kProgramNameSize. The rest of the header was zero-initialised, so shorter
    // names end in zeros.
    std::uint8_t* nameField = header + 5;
    if (name == nullptr || nameSize == 0)
        nameField[0] = ' ';
    else
        std::memcpy(nameField, name, std::min(nameSize, kProgramNameSize));

    // The USB device gets a longer pipe time-out for the flash writes; it is given back on
    // every way out.
    PipeTimeoutGuard timeout(ch, path == Path::Usb);
    if (path == Path::Usb) {
        status = timeout.set(kDownloadPipeTimeoutMs);
        if (status != KVLIB_ERR_SUCCESS)
            return status;
    }

    std::uint8_t answer[3] = {0, 0, 0};
    if (path == Path::Serial) {
        // The header may wait kHeaderWaitMs; an empty read is reported as a general read error.
        status = kvproto::SerialQuery(*ch.port, header, sizeof header, answer, 1, kHeaderWaitMs);
        if (status == KVLIB_ERR_READ_COM_NOTHING)
            status = KVLIB_ERR_READ_COM;
    } else {
        // On USB only the name field goes out as data: type and block share wValue, and the count
        // travels in wIndex.
        status = kvusb::VendorOut(ch.control, kReqDownloadHeader, static_cast<std::uint16_t>((type & 0xFF) << 8 | b),
                                  count, nameField, kProgramNameSize);
        if (status == KVLIB_ERR_SUCCESS)
            status = kvproto::UsbQuery(ch, kReqStatusPoll, 0, 0, answer, 1);
    }
    if (status == KVLIB_ERR_SUCCESS)
        status = MapHeaderAnswer(answer[0], b);
    if (status != KVLIB_ERR_SUCCESS)
        return timeout.restoreAfter(status);

    // Frame layout: command and block mark, the block number in little-endian order at offset 2,
    // the padded data at offset 4, then the CRC. On USB only the data goes out, with n in wValue
    // and the CRC in wIndex.
    std::uint8_t frame[kDownloadFrameSize] = {kSerDownload, kSerDownloadBlockMark};
    std::uint8_t* chunk = frame + 4;
    std::uint32_t accepted = 0;
    for (std::uint32_t n = 1; n <= count; ++n) {
        const std::size_t offset = static_cast<std::size_t>(n - 1) * kDownloadBlockSize;
        const std::size_t take = std::min<std::size_t>(kDownloadBlockSize, size - offset);
        std::memset(chunk, 0, kDownloadBlockSize);
        std::memcpy(chunk, data + offset, take);
        const std::uint16_t crc = Crc16(chunk, kDownloadBlockSize, 0xFFFF);
        PutU16(frame + 2, static_cast<std::uint16_t>(n));
        PutU16(frame + 4 + kDownloadBlockSize, crc);
        for (int repeats = 0;;) {
            if (path == Path::Serial) {
                // The serial answer has three bytes, but only the first is examined.
                status = kvproto::SerialQuery(*ch.port, frame, sizeof frame, answer, 3, kBlockWaitMs);
            } else {
                status = kvusb::VendorOut(ch.control, kReqDownloadBlock, static_cast<std::uint16_t>(n), crc, chunk,
                                          kDownloadBlockSize);
                if (status == KVLIB_ERR_SUCCESS)
                    status = kvproto::UsbQuery(ch, kReqStatusPoll, 0, 0, answer, 1);
            }
            if (status != KVLIB_ERR_SUCCESS)
                return timeout.restoreAfter(status);
            if (answer[0] == 1) {
                ++accepted;
                break;
            }
            if (answer[0] == 2) {
                // The device has all it expects; this block was its last.
                ++accepted;
                status = accepted == count ? KVLIB_ERR_SUCCESS : KVLIB_ERR_DOWNLOAD_DATA_SIZE;
                // Unlike DownloadOverRf, the last block reports progress only when the count
                // matches.
                if (status == KVLIB_ERR_SUCCESS && progress)
                    progress(accepted, count);
                return timeout.restoreAfter(status);
            }
            if (!RepeatBlock(answer[0]))
                return timeout.restoreAfter(BlockAnswer(answer[0]));
            if (++repeats > 3)
                return timeout.restoreAfter(KVLIB_ERR_DOWNLOAD_BLOCK);
        }
        // Reached only after an answer of 1; the final block's report is made in the branch above.
        if (progress)
            progress(accepted, count);
    }
    return timeout.restoreAfter(KVLIB_ERR_SUCCESS);
}

KvStatus DeleteProgram(const DeviceChannel& ch, std::uint8_t block)
{
    // The block must be 0..2. The serial frame waits kDeleteWaitMs, and the USB request carries
    // the block in wValue.
    if (block > 2)
        return KVLIB_ERR_DOWNLOAD_WRONG_MEM_BLOCK;
    Path path;
    KvStatus status = PathOf(ch, &path);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    std::uint8_t b = 0;
    if (path == Path::Serial) {
        const std::uint8_t frame[] = {kSerDeleteProgram, block};
        status = kvproto::SerialQuery(*ch.port, frame, sizeof frame, &b, 1, kDeleteWaitMs);
    } else {
        status = kvproto::UsbQuery(ch, kReqDeleteProgram, block, 0, &b, 1);
    }
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    // Translates the device's answer byte into a status. The listed bytes become the statuses
    // shown, and other bytes are left to MapStatusByte.
    static const std::array<kvproto::StatusMap, 4> kTable{{
        {230, KVLIB_ERR_POWER_TOO_LOW},
        {237, KVLIB_ERR_IF_PROGRAM_IS_RUNNING},
        {252, KVLIB_ERR_DOWNLOAD_WRONG_MEM_BLOCK},
        {253, KVLIB_ERR_DOWNLOAD_ERASE},
    }};
    return kvproto::MapStatusByte(b, kTable);
}

namespace {

// Shared by ReadMemory and WriteMemory to translate the per-chunk status byte.
const std::array<kvproto::StatusMap, 3> kMemoryTable{{
    {230, KVLIB_ERR_POWER_TOO_LOW},
    {235, KVLIB_ERR_IF_MEM_VERIFY},
    {255, KVLIB_ERR_IF_MEM_ADDRESS},
}};

KvStatus CheckRange(std::uint32_t address, const void* buffer, std::uint32_t size)
{
    if (buffer == nullptr || size == 0)
        return KVLIB_ERR_INVALID_PARAM;
    // Subtracting instead of adding avoids overflow: an address of kMemorySize - 4 with size 5 is
    // rejected, and so is an address near 0xFFFFFFFF.
    if (address >= kMemorySize || size > kMemorySize - address)
        return KVLIB_ERR_IF_MEM_ADDRESS;
    return KVLIB_ERR_SUCCESS;
}

}  // namespace

KvStatus ReadMemory(const DeviceChannel& ch, std::uint32_t address, std::uint8_t* buffer, std::uint32_t size)
{
    KvStatus status = CheckRange(address, buffer, size);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    Path path;
    status = PathOf(ch, &path);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    std::uint8_t a[1 + kMemoryChunk];
    for (std::uint32_t done = 0; done < size;) {
        const std::uint32_t at = address + done;
        // The chunk length travels in one byte, both in the serial frame and in the high byte of
        // wIndex.
        const auto n = static_cast<std::uint8_t>(std::min<std::uint32_t>(kMemoryChunk, size - done));
        if (path == Path::Serial) {
            const std::uint8_t frame[] = {kSerMemoryRead, static_cast<std::uint8_t>(at), static_cast<std::uint8_t>(at >> 8),
                                          static_cast<std::uint8_t>(at >> 16), n};
            status = kvproto::SerialQuery(*ch.port, frame, sizeof frame, a, 1u + n);
        } else {
            // The 24-bit address is split across the request: its low 16 bits go in wValue and
            // bits 16..23 in wIndex's low byte. For example, at 0x012345 with n = 16 gives wValue
            // 0x2345 and wIndex 0x1045.
            status = kvproto::UsbQuery(ch, kReqMemoryRead, static_cast<std::uint16_t>(at),
                                       static_cast<std::uint16_t>((at >> 16 & 0xFF) | n << 8), a, 1u + n);
        }
        // Byte 0 of each answer is the status, and the data follows from byte 1.
        if (status == KVLIB_ERR_SUCCESS)
            status = kvproto::MapStatusByte(a[0], kMemoryTable);
        // On failure, the chunks read before it are already in the buffer.
        if (status != KVLIB_ERR_SUCCESS)
            return status;
        std::memcpy(buffer + done, a + 1, n);
        done += n;
    }
    return KVLIB_ERR_SUCCESS;
}

KvStatus WriteMemory(const DeviceChannel& ch, std::uint32_t address, const std::uint8_t* data, std::uint32_t size)
{
    KvStatus status = CheckRange(address, data, size);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    Path path;
    status = PathOf(ch, &path);
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    for (std::uint32_t done = 0; done < size;) {
        const std::uint32_t at = address + done;
        const auto n = static_cast<std::uint8_t>(std::min<std::uint32_t>(kMemoryChunk, size - done));
        std::uint8_t b = 0;
        if (path == Path::Serial) {
            std::uint8_t frame[5 + kMemoryChunk] = {kSerMemoryWrite, static_cast<std::uint8_t>(at),
                                                    static_cast<std::uint8_t>(at >> 8),
                                                    static_cast<std::uint8_t>(at >> 16), n};
            std::memcpy(frame + 5, data + done, n);
            status = kvproto::SerialQuery(*ch.port, frame, 5u + n, &b, 1);
        } else {
            // The same address packing as ReadMemory. The write's result is fetched by a separate
            // status poll, just as the serial path reads one answer byte.
            status = kvusb::VendorOut(ch.control, kReqMemoryWrite, static_cast<std::uint16_t>(at),
                                      static_cast<std::uint16_t>((at >> 16 & 0xFF) | n << 8), data + done, n);
            if (status == KVLIB_ERR_SUCCESS)
                status = kvproto::UsbQuery(ch, kReqStatusPoll, 0, 0, &b, 1);
        }
        if (status == KVLIB_ERR_SUCCESS)
            status = kvproto::MapStatusByte(b, kMemoryTable);
        // Chunks written before a failing one stay written on the device.
        if (status != KVLIB_ERR_SUCCESS)
            return status;
        done += n;
    }
    return KVLIB_ERR_SUCCESS;
}

}  // namespace kvdl
