// The simulated device's program memory: downloads into the three blocks, the memory
// layout, deleting programs, and the firmware update with its finish command and the RAM
// bridge of firmware 1.65.0.3.

#include "kvlib/KvFirmwareFile.h"
#include "kvsim/SimDevice.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace kvsim {

using namespace kvwire;

namespace {

// Answered when a download block arrives out of turn.
constexpr std::uint8_t kStatusBlockNr = 246;
// Answered when a header announces more data than the target can hold.
constexpr std::uint8_t kStatusTooBig = 254;
// The firmware types are cut to their low byte because the download header carries the type in a
// single byte.
constexpr std::uint8_t kTypeFirmwareMain = kvfw::kTypeFirmwareMain & 0xFF;
constexpr std::uint8_t kTypeFirmwareSecond = kvfw::kTypeFirmwareSecond & 0xFF;

// Block 0 and block 1 are the two flash areas, and any other number means the RAM. Callers reject
// block numbers above 2 first.
std::uint32_t BlockStart(std::uint8_t block)
{
    return block == 0 ? kFlash1Start : block == 1 ? kFlash2Start : kRamStart;
}

// The end addresses are inclusive, hence the +1.
std::uint32_t BlockCapacity(std::uint8_t block)
{
    switch (block) {
    case 0:
        return kFlash1End - kFlash1Start + 1;
    case 1:
        return kFlash2End - kFlash2Start + 1;
    default:
        return kRamEnd - kRamStart + 1;
    }
}

}  // namespace

// Returns a copy taken under the lock. A block number outside 0 to 2 gives an empty vector.
std::vector<std::uint8_t> SimDevice::programData(int block) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return block >= 0 && block <= 2 ? programData_[block] : std::vector<std::uint8_t>{};
}

std::string SimDevice::programNameOf(int block) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return block >= 0 && block <= 2 ? programs_[block].name : std::string{};
}

// Frame 0 is the download header's answer, and any other frame is the block of that number. A new
// override replaces any earlier one for the same frame, and times of zero or less are ignored.
void SimDevice::overrideDownloadAnswer(std::uint32_t frame, std::uint8_t status, int times)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (times > 0)
        downloadOverrides_[frame] = {status, times};
}

std::size_t SimDevice::downloadFrames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return downloadFrames_;
}

int SimDevice::firmwareUpdates() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return firmwareUpdates_;
}

// Counts every header and block frame. A stored override is answered in place of the real status
// as many times as it was set and is then removed. For example, with override(3, X, 2) block 3 is
// answered X twice, and its third attempt gets the real status.
std::uint8_t SimDevice::downloadOverride(std::uint32_t frame, std::uint8_t status)
{
    ++downloadFrames_;
    auto it = downloadOverrides_.find(frame);
    if (it == downloadOverrides_.end())
        return status;
    const std::uint8_t forced = it->second.first;
    if (--it->second.second == 0)
        downloadOverrides_.erase(it);
    return forced;
}

// Accepting a header is signalled by echoing the block number, and any other value is an error.
// The checks run in order: supply, block range, a running program, then size. Firmware is measured
// against kMainBlockSize whatever the block, and the product is widened to 64 bits so that a large
// count cannot overflow.
std::uint8_t SimDevice::downloadHeader(std::uint8_t block, std::uint16_t count, std::uint8_t type,
                                       const std::uint8_t* name)
{
    std::uint8_t status = block;
    const bool firmware = type == kTypeFirmwareMain || type == kTypeFirmwareSecond;
    if (supply_ < 700)
        status = kStatusPowerTooLow;
    else if (block > 2)
        status = kStatusRejected;
    else if (running_ >= 0)
        status = kStatusProgramRunning;
    else if (static_cast<std::uint64_t>(count) * kDownloadBlockSize >
             (firmware ? kvfw::kMainBlockSize : BlockCapacity(block)))
        status = kStatusTooBig;
    // An override here can force either acceptance or refusal of the header.
    status = downloadOverride(0, status);
    // Any earlier session is discarded even when this header is refused.
    download_ = DownloadSession{};
    if (status != block)
        return status;
    download_.active = true;
    download_.block = block;
    download_.type = type;
    download_.count = count;
    const char* text = reinterpret_cast<const char*>(name);
    // The name field need not end in a NUL, so its length is capped at kProgramNameSize.
    download_.name.assign(text, strnlen(text, kProgramNameSize));
    download_.data.reserve(static_cast<std::size_t>(count) * kDownloadBlockSize);
    return status;
}

// Blocks must arrive in turn. The block numbered count is the last one and is answered 2 instead
// of kStatusOk.
std::uint8_t SimDevice::downloadBlock(std::uint16_t n, const std::uint8_t* data, std::uint16_t crc)
{
    std::uint8_t status = kStatusOk;
    if (!download_.active)
        status = kStatusRejected;
    else if (n != download_.next)
        status = kStatusBlockNr;
    else if (Crc16(data, kDownloadBlockSize, 0xFFFF) != crc)
        status = kStatusProgramCrc;
    else if (n == download_.count)
        status = 2;  // finished
    // An override that turns a CRC failure into acceptance still stores that block's data below.
    status = downloadOverride(n, status);
    if (status != kStatusOk && status != 2)
        return status;
    if (!download_.active || n != download_.next)
        return status;  // an override that pretends acceptance of a block out of turn
    download_.data.insert(download_.data.end(), data, data + kDownloadBlockSize);
    ++download_.next;
    if (n != download_.count)
        return status;
    download_.active = false;
    const std::uint8_t block = download_.block;
    // Main firmware is staged by target block, block 0 into stagedA_ and any other block into
    // stagedB_. Second firmware only fills stagedA_ and empties stagedB_. A program ends the one
    // running in its block, records its name, rewrites the memory image and keeps the raw data.
    if (download_.type == kTypeFirmwareMain) {
        (block == 0 ? stagedA_ : stagedB_) = std::move(download_.data);
        stagedSecond_ = false;
    } else if (download_.type == kTypeFirmwareSecond) {
        stagedA_ = std::move(download_.data);
        stagedB_.clear();
        stagedSecond_ = true;
    } else {
        if (running_ == block)
            running_ = -1;
        programs_[block] = Program{true, false, download_.name.substr(0, kProgramNameSize)};
        fillBlock(block, download_.data);
        programData_[block] = std::move(download_.data);
    }
    return status;
}

// Byte 0 is 0xFF minus the command code. Each of the six addresses follows as three bytes, low
// byte first, starting at byte 1+3i; kFlash2Start, for instance, fills bytes 7 to 9. Bits above 24
// are dropped, and the rest of the answer stays zero.
SimDevice::Answer SimDevice::memoryLayout() const
{
    Answer a;
    a.bytes.assign(kMemoryLayoutAnswerSize, 0);
    a.bytes[0] = 0xFF - kSysMemoryLayout;
    const std::uint32_t addresses[6] = {kFlash1Start, kFlash1End, kFlash2Start, kFlash2End, kRamStart, kRamEnd};
    for (int i = 0; i < 6; ++i) {
        a.bytes[1 + 3 * i] = static_cast<std::uint8_t>(addresses[i]);
        a.bytes[2 + 3 * i] = static_cast<std::uint8_t>(addresses[i] >> 8);
        a.bytes[3 + 3 * i] = static_cast<std::uint8_t>(addresses[i] >> 16);
    }
    return a;
}

// The block range is checked before the running program, and the running program before the
// supply. A deleted block reads back as all 0xFF.
SimDevice::Answer SimDevice::deleteProgram(std::uint8_t block)
{
    std::uint8_t status = kStatusOk;
    if (block > 2)
        status = kStatusWrongMemBlock;
    else if (running_ == block)
        status = kStatusProgramRunning;
    else if (supply_ < 700)
        status = kStatusPowerTooLow;
    else {
        programs_[block] = Program{};
        programData_[block].clear();
        fillBlock(block, {});
    }
    Answer a;
    a.bytes = {status};
    a.statusIndex = 0;
    return a;
}

// Second firmware needs kBlockAASize bytes in stagedA_ and crcB equal to 0xFFFF. Main firmware
// needs kMainBlockSize bytes in both staged buffers, with the CRC taken over the first sizeA bytes
// of A and over all of B. The staged data is cleared only on success, so a failed finish can be
// sent again without downloading again.
SimDevice::Answer SimDevice::firmwareFinish(std::uint16_t crcA, std::uint16_t crcB)
{
    Answer a;
    a.statusIndex = 0;
    const std::size_t sizeA = stagedSecond_ ? kvfw::kBlockAASize : kvfw::kMainBlockSize;
    std::uint8_t status = kStatusOk;
    if (supply_ < 700)
        status = kStatusPowerTooLow;
    else if (stagedA_.size() < sizeA || (!stagedSecond_ && stagedB_.size() < kvfw::kMainBlockSize))
        status = kStatusRejected;  // blocks missing
    else if (Crc16(stagedA_.data(), sizeA, 0xFFFF) != crcA ||
             (stagedSecond_ ? crcB != 0xFFFF : Crc16(stagedB_.data(), stagedB_.size(), 0xFFFF) != crcB))
        status = kStatusProgramCrc;
    if (status == kStatusOk) {
        // The new version is the first four bytes of the staged image.
        const std::uint32_t version = GetU32(stagedA_.data());
        // 1.65.0.3 stages the new firmware but needs the RAM bridge to install it.
        if (firmware_ == kvfw::kRefusedVersion)
            pendingFirmware_ = version;
        else
            firmware_ = version;
        ++firmwareUpdates_;
        stagedA_.clear();
        stagedB_.clear();
    }
    a.bytes = {status};
    return a;
}

// A low supply returns before the chunk state is touched. A count of zero leaves chunkCount_ at
// zero, so firmwareChunk then rejects every chunk.
std::uint8_t SimDevice::firmwareBegin(std::uint16_t chunks)
{
    if (supply_ < 700)
        return kStatusPowerTooLow;
    chunkCount_ = chunks;
    chunkNext_ = 1;
    chunkData_.clear();
    return chunks == 0 ? kStatusRejected : kStatusOk;
}

// Each chunk is kFirmwareChunkSize bytes: the data followed by its 2-byte CRC. Chunks are numbered
// from 1. After begin(3), chunks 1, 2 and 3 are taken, and once chunk 3 pushes chunkNext_ to 4 the
// version is read from the first four data bytes.
std::uint8_t SimDevice::firmwareChunk(std::uint16_t n, const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t kData = kFirmwareChunkSize - 2;
    if (chunkCount_ == 0 || size != kFirmwareChunkSize)
        return kStatusRejected;
    if (n != chunkNext_)
        return kStatusBlockNr;
    if (Crc16(data, kData, 0xFFFF) != GetU16(data + kData))
        return kStatusProgramCrc;
    chunkData_.insert(chunkData_.end(), data, data + kData);
    if (++chunkNext_ > chunkCount_) {
        firmware_ = GetU32(chunkData_.data());
        if (type_ == KV_TYPE_RF_DATA_LINK)
            rfFirmware_ = firmware_;
        ++firmwareUpdates_;
        chunkCount_ = 0;
        chunkData_.clear();
    }
    return kStatusOk;
}

// The bridge runs only from block 2, only while an update is pending, and only when the stored
// program carries the bridge's name and begins with the bridge's bytes. Extra bytes after them are
// allowed.
bool SimDevice::startBridge(std::uint8_t block)
{
    if (block != 2 || pendingFirmware_ == 0 || programs_[2].name != kvfw::kBridgeName)
        return false;
    const auto bridge = kvfw::BridgeProgram();
    if (programData_[2].size() < bridge.size() || !std::equal(bridge.begin(), bridge.end(), programData_[2].begin()))
        return false;
    // The bridge installs the staged firmware and restarts the device, which is away then.
    firmware_ = pendingFirmware_;
    pendingFirmware_ = 0;
    gone_ = true;
    std::uint64_t one = 1;
    // Writes the 8-byte value one to dataFd_ to signal the change.
    [[maybe_unused]] auto n = write(dataFd_, &one, sizeof one);
    return true;
}

// The header packet carries the block, a 2-byte count, the type, and the name from byte 4. Other
// packets start with the block number. Commands below kRfDownloadCheck each carry one part of the
// block, numbered command minus kRfDownloadPart and placed at part × kRfDownloadPartSize. The
// check command then submits the assembled block.
std::uint8_t SimDevice::rfDownloadWrite(std::uint8_t command, const std::uint8_t* packet)
{
    if (command == kRfDownloadHeader) {
        // The radio carries the name's first 30 characters.
        std::uint8_t name[kProgramNameSize] = {};
        std::memcpy(name, packet + 4, kRfNameBytes);
        rfParts_ = 0;
        return downloadHeader(packet[0], GetU16(packet + 1), packet[3], name);
    }
    const std::uint16_t n = GetU16(packet);
    if (command < kRfDownloadCheck) {
        const std::size_t part = command - kRfDownloadPart;
        std::memcpy(rfBlock_.data() + part * kRfDownloadPartSize, packet + 2, kRfDownloadPartSize);
        rfParts_ = static_cast<std::uint8_t>(rfParts_ | 1u << part);
        return kStatusOk;
    }
    // A block with a quarter lost on the way fails its CRC and is sent again.
    const bool complete = rfParts_ == 0x0F;
    rfParts_ = 0;
    return downloadBlock(n, rfBlock_.data(), complete ? GetU16(packet + 2) : static_cast<std::uint16_t>(~GetU16(packet + 2)));
}

// Addresses past the image, or an image never yet created, read as 0xFF.
std::vector<std::uint8_t> SimDevice::memory(std::uint32_t address, std::size_t size) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::uint8_t> out(size, 0xFF);
    for (std::size_t i = 0; i < size && !memory_.empty() && address + i < memory_.size(); ++i)
        out[i] = memory_[address + i];
    return out;
}

// Creates the image on first use, with every byte at 0xFF.
std::vector<std::uint8_t>& SimDevice::memoryLocked()
{
    if (memory_.empty())
        memory_.assign(kMemorySize, 0xFF);
    return memory_;
}

// The whole block is first reset to 0xFF, so any leftovers of a longer earlier program vanish.
// Data beyond the block's capacity is dropped.
void SimDevice::fillBlock(std::uint8_t block, const std::vector<std::uint8_t>& data)
{
    auto& m = memoryLocked();
    const std::uint32_t start = BlockStart(block), capacity = BlockCapacity(block);
    std::fill(m.begin() + start, m.begin() + start + capacity, 0xFF);
    std::copy(data.begin(), data.begin() + std::min<std::size_t>(data.size(), capacity), m.begin() + start);
}

// The answer is a status byte followed by count bytes. A rejected read keeps that length but is
// filled with zeros.
SimDevice::Answer SimDevice::memoryRead(std::uint32_t address, std::uint8_t count)
{
    Answer a;
    a.statusIndex = 0;
    a.bytes.assign(1u + count, 0);
    if (count == 0 || count > kMemoryChunk || address + count > kMemorySize) {
        a.bytes[0] = kStatusRejected;
        return a;
    }
    auto& m = memoryLocked();
    a.bytes[0] = kStatusOk;
    std::copy(m.begin() + address, m.begin() + address + count, a.bytes.begin() + 1);
    return a;
}

// The lower bound is kRamStart with its low 16 bits cleared, so a write may begin below kRamStart
// within the same 64 KiB page. The range is checked before the supply.
std::uint8_t SimDevice::memoryWrite(std::uint32_t address, const std::uint8_t* data, std::size_t count)
{
    // Only the RAM can be written byte by byte; the flash takes programs.
    if (count == 0 || count > kMemoryChunk || address < (kRamStart & ~0xFFFFu) || address + count > kRamEnd + 1)
        return kStatusRejected;
    if (supply_ < 700)
        return kStatusPowerTooLow;
    auto& m = memoryLocked();
    std::copy(data, data + count, m.begin() + address);
    return kStatusOk;
}

}  // namespace kvsim
