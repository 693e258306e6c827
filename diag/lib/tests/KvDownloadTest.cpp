// Program download, memory layout, firmware update and RF diagnostics against simulated
// devices, on the serial path (pseudo-terminal, real termios code) and on USB (the USB
// layer's simulator back end).

#include "KvDownload.h"
#include "KvRf.h"
#include "TestBench.h"
#include "kvlib/KvFirmwareFile.h"
#include "kvlib/KvHex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <numeric>
#include <vector>

namespace {

using kvtest::SerialBench;
using kvtest::UsbBench;

// One simulated Vexa Interface, on a serial line or on USB.
class Bench {
public:
    // Exactly one of the two benches is built; fullSpeed matters only for the serial one.
    explicit Bench(bool usb, bool fullSpeed = true)
    {
        if (usb)
            usb_ = std::make_unique<UsbBench>(KV_TYPE_VEXA_USB);
        else
            serial_ = std::make_unique<SerialBench>(KV_TYPE_VEXA_COM, fullSpeed);
    }
    // Each accessor uses whichever bench exists. control() is null on the serial path, so only USB
    // tests may use it.
    kvsim::SimDevice& device() { return usb_ ? *usb_->device : *serial_->device; }
    const kvproto::DeviceChannel& channel() { return usb_ ? usb_->channel : serial_->channel; }
    kvusb::UsbHandle* control() { return usb_ ? usb_->control.get() : nullptr; }

private:
    std::unique_ptr<UsbBench> usb_;
    std::unique_ptr<SerialBench> serial_;
};

// Byte i is i*7+seed cut to 8 bits. With seed 1 the data starts 1, 8, 15, 22. Different seeds tell
// data sets apart.
std::vector<std::uint8_t> Pattern(std::size_t size, std::uint8_t seed = 1)
{
    std::vector<std::uint8_t> data(size);
    for (std::size_t i = 0; i < size; ++i)
        data[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return data;
}

class DownloadTest : public ::testing::TestWithParam<bool> {
protected:
    // A parameter of true selects the USB path.
    Bench bench{GetParam()};
};

// Gives the two instantiations the names Usb and Serial.
std::string PathName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "Usb" : "Serial"; }

TEST_P(DownloadTest, StoresProgramsOfEverySizeThatAStartLaterFinds)
{
    // The end address is inclusive, hence the +1.
    const std::size_t ram = kvwire::kRamEnd - kvwire::kRamStart + 1;
    struct Case {
        std::size_t size;
        std::uint32_t block;
    };
    // The sizes are 1 byte, exactly one 128-byte block, one byte into a second block, and all of
    // RAM. They go to blocks 2, 0, 1 and 2, so block 2 is overwritten.
    for (const Case& c : {Case{1, 2}, Case{128, 0}, Case{129, 1}, Case{ram, 2}}) {
        const auto data = Pattern(c.size, static_cast<std::uint8_t>(c.size));
        std::vector<std::pair<std::uint32_t, std::uint32_t>> progress;
        // The callback runs once per 128-byte block with (done, total).
        ASSERT_EQ(kvdl::DownloadProgram(bench.channel(), c.block, data.data(), static_cast<std::uint32_t>(c.size), 1,
                                        "Ampel", 5,
                                        [&](std::uint32_t done, std::uint32_t all) { progress.push_back({done, all}); }),
                  KVLIB_ERR_SUCCESS)
            << c.size;
        // Rounding up: 129 bytes give 2 blocks and 1 byte gives 1.
        const std::uint32_t blocks = static_cast<std::uint32_t>((c.size + 127) / 128);
        ASSERT_EQ(progress.size(), blocks);
        EXPECT_EQ(progress.back(), std::make_pair(blocks, blocks));
        // Padded with zeros to whole blocks.
        auto stored = bench.device().programData(static_cast<int>(c.block));
        // The stored length is whole blocks, so 129 bytes store 256, of which the last 127 are
        // zero.
        ASSERT_EQ(stored.size(), blocks * 128u);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), stored.begin()));
        EXPECT_TRUE(std::all_of(stored.begin() + static_cast<long>(c.size), stored.end(), [](auto b) { return b == 0; }));
        std::uint8_t name[kvwire::kProgramNameSize];
        // The name is read back from the device. The five characters are followed by a 0 at index
        // 5.
        ASSERT_EQ(kvproto::GetProgramName(bench.channel(), static_cast<std::uint8_t>(c.block), name), KVLIB_ERR_SUCCESS);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(name), 5), "Ampel");
        EXPECT_EQ(name[5], 0);
    }
    // Block 1 holds the 129-byte program from the third case.
    EXPECT_EQ(kvproto::StartProgram(bench.channel(), 1), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(bench.device().runningProgram(), 1);
    // A running program refuses further downloads with its mode.
    const auto data = Pattern(10);
    // The refusal names the running block, here 1.
    EXPECT_EQ(kvdl::DownloadProgram(bench.channel(), 0, data.data(), 10, 1, "x", 1), KVLIB_INFO_PROGRAM_1_IS_RUNNING);
    EXPECT_EQ(kvproto::StopProgram(bench.channel()), KVLIB_ERR_SUCCESS);
    // After a stop, the delete empties block 1 and starting it again fails with no program.
    EXPECT_EQ(kvdl::DeleteProgram(bench.channel(), 1), KVLIB_ERR_SUCCESS);
    EXPECT_TRUE(bench.device().programData(1).empty());
    EXPECT_EQ(kvproto::StartProgram(bench.channel(), 1), KVLIB_ERR_IF_NO_PROGRAM);
}

TEST_P(DownloadTest, AnEmptyNameGoesOutAsABlank)
{
    const auto data = Pattern(3);
    // A null name of length 0 is stored as a single space; type 13 is accepted like type 1.
    ASSERT_EQ(kvdl::DownloadProgram(bench.channel(), 2, data.data(), 3, 13, nullptr, 0), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(bench.device().programNameOf(2), " ");
    // A name longer than 80 characters is cut.
    const std::string longName(100, 'n');
    ASSERT_EQ(kvdl::DownloadProgram(bench.channel(), 2, data.data(), 3, 1, longName.c_str(), longName.size()),
              KVLIB_ERR_SUCCESS);
    EXPECT_EQ(bench.device().programNameOf(2), std::string(80, 'n'));
}

TEST_P(DownloadTest, RefusesBadArgumentsWithoutSendingAnything)
{
    const auto data = Pattern(10);
    struct Case {
        std::uint32_t block;
        const std::uint8_t* data;
        std::uint32_t size, type;
        KvStatus want;
    };
    // Blocks run from 0 to 2. Types 3 and 0xF11FB2F3 are refused, while 1 and 13 are accepted
    // elsewhere.
    const Case cases[] = {
        {3, data.data(), 10, 1, KVLIB_ERR_DOWNLOAD_WRONG_MEM_BLOCK},
        {0, nullptr, 10, 1, KVLIB_ERR_INVALID_PARAM},
        {0, data.data(), 10, 3, KVLIB_ERR_DOWNLOAD_WRONG_PARAMETER},
        {0, data.data(), 10, 0xF11FB2F3, KVLIB_ERR_DOWNLOAD_WRONG_PARAMETER},
        {0, data.data(), 0, 1, KVLIB_ERR_DOWNLOAD_DATA_SIZE_IS_NULL},
        // 65520 blocks; the data is never read, the size alone refuses it.
        {0, data.data(), 65520u * 128u, 1, KVLIB_ERR_DOWNLOAD_DATA_SIZE_TOO_BIG},
    };
    // An unchanged request count shows that each refusal happens before any frame is sent.
    const std::size_t before = bench.device().requestCount();
    for (const auto& c : cases)
        EXPECT_EQ(kvdl::DownloadProgram(bench.channel(), c.block, c.data, c.size, c.type, "p", 1), c.want);
    EXPECT_EQ(bench.device().requestCount(), before);
    // A copy of the channel with only the type changed. These types do not support a download at
    // all.
    kvproto::DeviceChannel older = bench.channel();
    for (int type : {KV_TYPE_OSTRAL, KV_TYPE_OSTRAL_SLAVE, KV_TYPE_VEXA_OSM, KV_TYPE_IO_EXTENSION}) {
        older.type = type;
        EXPECT_EQ(kvdl::DownloadProgram(older, 0, data.data(), 10, 1, "p", 1), KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT);
    }
}

TEST_P(DownloadTest, ABlockIsRepeatedAtMostThreeTimes)
{
    const auto data = Pattern(300);
    // Frame 2 is the second data block. Each answer is returned three times, and the download
    // still succeeds on the fourth try. 300 bytes are stored as 3 blocks, 384 bytes.
    for (std::uint8_t answer : {249, 251, 255}) {
        bench.device().overrideDownloadAnswer(2, answer, 3);
        ASSERT_EQ(kvdl::DownloadProgram(bench.channel(), 0, data.data(), 300, 1, "r", 1), KVLIB_ERR_SUCCESS) << +answer;
        EXPECT_EQ(bench.device().programData(0).size(), 384u);
    }
    const std::size_t before = bench.device().downloadFrames();
    // Four bad answers exhaust the repeats. The third block is never sent, which gives the six
    // frames counted below.
    bench.device().overrideDownloadAnswer(2, 249, 4);
    EXPECT_EQ(kvdl::DownloadProgram(bench.channel(), 0, data.data(), 300, 1, "r", 1), KVLIB_ERR_DOWNLOAD_BLOCK);
    // Header, block 1, block 2 four times.
    EXPECT_EQ(bench.device().downloadFrames() - before, 6u);
}

TEST_P(DownloadTest, MapsEveryAnswerCode)
{
    const auto data = Pattern(300);
    struct Case {
        std::uint32_t frame;
        std::uint8_t answer;
        KvStatus want;
    };
    // Frame 0 is the header and frames 1 to 3 are the data blocks of 300 bytes. An answer byte not
    // in the list comes back inside the status, 0x17 giving 0xE0001F17.
    const Case cases[] = {
        {0, 230, KVLIB_ERR_POWER_TOO_LOW},
        {0, 241, KVLIB_ERR_DOWNLOAD_PROG_SNF1},
        {0, 242, KVLIB_ERR_DOWNLOAD_PROG_SNF2},
        {0, 245, KVLIB_ERR_DOWNLOAD_F5},
        {0, 253, KVLIB_ERR_DOWNLOAD_ERASE},
        {0, 254, KVLIB_ERR_DOWNLOAD_DATA_SIZE_TOO_BIG},
        {0, 255, KVLIB_ERR_DOWNLOAD},
        {0, 0x17, 0xE0001F17},
        {0, 0, KVLIB_ERR_INTERFACE_00},  // not the block number (1)
        {2, 246, KVLIB_ERR_DOWNLOAD_BLOCK_NR},
        {2, 247, KVLIB_ERR_DOWNLOAD_BLOCK_NR},
        {1, 2, KVLIB_ERR_DOWNLOAD_DATA_SIZE},  // finished after 1 of 3 blocks
        {2, 0x50, KVLIB_ERR_DOWNLOAD},
        {3, 1, KVLIB_ERR_SUCCESS},  // the last block acknowledged like any other
    };
    for (const auto& c : cases) {
        bench.device().overrideDownloadAnswer(c.frame, c.answer, 1);
        EXPECT_EQ(kvdl::DownloadProgram(bench.channel(), 1, data.data(), 300, 1, "m", 1), c.want)
            << "frame " << c.frame << " answer " << +c.answer;
    }
    // The device's own refusals: a program too large for RAM, a supply too weak.
    const auto big = Pattern(kvwire::kRamEnd - kvwire::kRamStart + 2);
    EXPECT_EQ(kvdl::DownloadProgram(bench.channel(), 2, big.data(), static_cast<std::uint32_t>(big.size()), 1, "b", 1),
              KVLIB_ERR_DOWNLOAD_DATA_SIZE_TOO_BIG);
    // 600 centivolts is low enough for the device to refuse the download.
    bench.device().setSupplyCentivolts(600);
    EXPECT_EQ(kvdl::DownloadProgram(bench.channel(), 1, data.data(), 300, 1, "m", 1), KVLIB_ERR_POWER_TOO_LOW);
}

TEST_P(DownloadTest, MemoryLayout)
{
    std::uint8_t record[32];
    // 29 bytes are too small and 30 are enough; the record is decoded by kvhex::ParseMemoryLayout.
    ASSERT_EQ(kvdl::GetMemoryLayout(bench.channel(), record, sizeof record), KVLIB_ERR_SUCCESS);
    const auto layout = kvhex::ParseMemoryLayout(record);
    EXPECT_EQ(layout.flash1Start, 0x80100u);
    EXPECT_EQ(layout.flash2Start, 0xA0100u);
    EXPECT_EQ(layout.ramStart, 0x50100u);
    EXPECT_EQ(layout.ramEnd, kvwire::kRamEnd);
    EXPECT_EQ(kvdl::GetMemoryLayout(bench.channel(), record, 29), KVLIB_ERR_IF_BUFFER_TOO_SMALL);
    EXPECT_EQ(kvdl::GetMemoryLayout(bench.channel(), nullptr, 30), KVLIB_ERR_INVALID_PARAM);
    // An answer with the wrong first byte maps to KVLIB_ERR_WRONG_RETURN_VALUE.
    bench.device().injectFault({kvsim::FaultKind::WrongFirstByte});
    EXPECT_EQ(kvdl::GetMemoryLayout(bench.channel(), record, 30), KVLIB_ERR_WRONG_RETURN_VALUE);
}

TEST_P(DownloadTest, MemoryTestReadsWhatWasWrittenAndDownloaded)
{
    const auto data = Pattern(200, 3);
    // 0x50100 is the RAM start checked in MemoryLayout, so the bytes can be written directly and
    // read back.
    ASSERT_EQ(kvdl::WriteMemory(bench.channel(), 0x50100, data.data(), 200), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(bench.device().memory(0x50100, 200), data);
    std::vector<std::uint8_t> back(200);
    ASSERT_EQ(kvdl::ReadMemory(bench.channel(), 0x50100, back.data(), 200), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(back, data);
    // A downloaded program lies at its block's start address.
    const auto program = Pattern(130, 9);
    // A 130-byte program in block 1 lands at kFlash2Start. Byte 130 is the first of the second
    // block's zero padding.
    ASSERT_EQ(kvdl::DownloadProgram(bench.channel(), 1, program.data(), 130, 1, "p", 1), KVLIB_ERR_SUCCESS);
    std::vector<std::uint8_t> flash(131);
    ASSERT_EQ(kvdl::ReadMemory(bench.channel(), kvwire::kFlash2Start, flash.data(), 131), KVLIB_ERR_SUCCESS);
    EXPECT_TRUE(std::equal(program.begin(), program.end(), flash.begin()));
    EXPECT_EQ(flash[130], 0);  // the last block's padding
    // The flash is not written byte by byte; nothing beyond the address space is reached.
    EXPECT_EQ(kvdl::WriteMemory(bench.channel(), kvwire::kFlash1Start, data.data(), 10), KVLIB_ERR_IF_MEM_ADDRESS);
    // An 8-byte read that starts 4 bytes before the end of memory would cross it, so it is
    // refused.
    EXPECT_EQ(kvdl::ReadMemory(bench.channel(), kvwire::kMemorySize - 4, back.data(), 8), KVLIB_ERR_IF_MEM_ADDRESS);
    EXPECT_EQ(kvdl::ReadMemory(bench.channel(), 0, nullptr, 8), KVLIB_ERR_INVALID_PARAM);
    // A length of zero is refused like a null buffer.
    EXPECT_EQ(kvdl::WriteMemory(bench.channel(), 0x50100, data.data(), 0), KVLIB_ERR_INVALID_PARAM);
    bench.device().setSupplyCentivolts(600);
    EXPECT_EQ(kvdl::WriteMemory(bench.channel(), 0x50100, data.data(), 10), KVLIB_ERR_POWER_TOO_LOW);
}

// Bool() runs each test once on the serial path (false) and once on USB (true).
INSTANTIATE_TEST_SUITE_P(Download, DownloadTest, ::testing::Bool(), PathName);

TEST(Download, SerialAtTheLinesOwnPace)
{
    // fullSpeed false runs the line at its slower rate. 129 bytes still store as 2 blocks, 256
    // bytes.
    Bench bench(false, false);
    const auto data = Pattern(129);
    ASSERT_EQ(kvdl::DownloadProgram(bench.channel(), 2, data.data(), 129, 1, "slow", 4), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(bench.device().programData(2).size(), 256u);
}

TEST(Download, ThroughTheRadioLinkToTheInterfaceBehindIt)
{
    // Both channel types reach the interface behind the link. The program is stored there, not in
    // the link.
    for (int channelType : {KV_TYPE_VEXA_RF, KV_TYPE_RF_DATA_LINK}) {
        std::shared_ptr<kvsim::SimDevice> remote;
        UsbBench link(kvtest::MakeLinkWithRemote(&remote), channelType, 1);
        const auto data = Pattern(300, 4);
        const std::string name = "A name longer than the radio's thirty characters";
        std::vector<std::uint32_t> progress;
        ASSERT_EQ(kvdl::DownloadProgram(link.channel, 2, data.data(), 300, 1, name.c_str(), name.size(),
                                        [&](std::uint32_t done, std::uint32_t) { progress.push_back(done); }),
                  KVLIB_ERR_SUCCESS);
        EXPECT_EQ(progress, (std::vector<std::uint32_t>{1, 2, 3}));
        auto stored = remote->programData(2);
        ASSERT_EQ(stored.size(), 384u);
        EXPECT_TRUE(std::equal(data.begin(), data.end(), stored.begin()));
        // The name is cut to 30 characters over the radio, not 80.
        EXPECT_EQ(remote->programNameOf(2), name.substr(0, 30));
        EXPECT_TRUE(link.device->programData(2).empty());

        // Repeats behave as on a direct line: three bad answers pass and four fail. An erase
        // answer in the header maps the same way.
        remote->overrideDownloadAnswer(2, 251, 3);
        EXPECT_EQ(kvdl::DownloadProgram(link.channel, 0, data.data(), 300, 1, "r", 1), KVLIB_ERR_SUCCESS);
        remote->overrideDownloadAnswer(2, 249, 4);
        EXPECT_EQ(kvdl::DownloadProgram(link.channel, 0, data.data(), 300, 1, "r", 1), KVLIB_ERR_DOWNLOAD_BLOCK);
        remote->overrideDownloadAnswer(0, 253, 1);
        EXPECT_EQ(kvdl::DownloadProgram(link.channel, 0, data.data(), 300, 1, "r", 1), KVLIB_ERR_DOWNLOAD_ERASE);
        // A program running on the remote interface refuses the download. setRunningProgram(-1)
        // clears it again.
        remote->setProgram(1, "run");
        remote->setRunningProgram(1);
        EXPECT_EQ(kvdl::DownloadProgram(link.channel, 0, data.data(), 300, 1, "r", 1), KVLIB_INFO_PROGRAM_1_IS_RUNNING);
        remote->setRunningProgram(-1);
        // A link status fault and a link with nothing attached both report KVLIB_ERR_RF_TIMEOUT_1.
        link.device->injectFault({kvsim::FaultKind::LinkStatus, 217, 1});
        EXPECT_EQ(kvdl::DownloadProgram(link.channel, 0, data.data(), 300, 1, "r", 1), KVLIB_ERR_RF_TIMEOUT_1);
        // Nobody behind the link.
        link.device->attachRemote(1, nullptr);
        EXPECT_EQ(kvdl::DownloadProgram(link.channel, 0, data.data(), 300, 1, "r", 1), KVLIB_ERR_RF_TIMEOUT_1);
    }
}

TEST(Download, UsbRestoresThePipeTimeOutOnEveryPath)
{
    Bench bench(true);
    const auto data = Pattern(300);
    // The timeout is set to 1234 ms and checked after a success, an erase failure, a block failure
    // and a failed FinishFirmware. The same value must come back on each path.
    ASSERT_EQ(kvusb::SetPipeTimeout(bench.control(), 1234), KVLIB_ERR_SUCCESS);
    auto timeout = [&] {
        std::uint32_t ms = 0;
        EXPECT_EQ(kvusb::GetPipeTimeout(bench.control(), &ms), KVLIB_ERR_SUCCESS);
        return ms;
    };
    EXPECT_EQ(kvdl::DownloadProgram(bench.channel(), 0, data.data(), 300, 1, "t", 1), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(timeout(), 1234u);
    bench.device().overrideDownloadAnswer(0, 253, 1);
    EXPECT_EQ(kvdl::DownloadProgram(bench.channel(), 0, data.data(), 300, 1, "t", 1), KVLIB_ERR_DOWNLOAD_ERASE);
    EXPECT_EQ(timeout(), 1234u);
    bench.device().overrideDownloadAnswer(2, 249, 4);
    EXPECT_EQ(kvdl::DownloadProgram(bench.channel(), 0, data.data(), 300, 1, "t", 1), KVLIB_ERR_DOWNLOAD_BLOCK);
    EXPECT_EQ(timeout(), 1234u);
    EXPECT_EQ(kvdl::FinishFirmware(bench.channel(), 1, 2), KVLIB_ERR_DOWNLOAD_CRC);
    EXPECT_EQ(timeout(), 1234u);
}

// ---- Firmware update --------------------------------------------------------------------

class FirmwareTest : public ::testing::TestWithParam<bool> {
protected:
    Bench bench{GetParam()};
    // The device's current firmware is taken from the simulator and passed as the known version.
    // bridgeWaitMs is 10 unless given.
    KvStatus Update(const std::vector<std::uint8_t>& file, int bridgeWaitMs = 10)
    {
        kvdl::FirmwareOptions options;
        options.bridgeWaitMs = bridgeWaitMs;
        return kvdl::FirmwareUpdate(bench.channel(), bench.device().firmware(), file.data(), file.size(), options);
    }
};

TEST_P(FirmwareTest, BothFormatsInstallTheirVersion)
{
    // Each file format installs its own version, and the simulator counts two updates.
    const std::uint32_t v1 = kvwire::PackVersion(1, 70, 0, 3), v2 = kvwire::PackVersion(1, 71, 0, 3);
    ASSERT_EQ(Update(kvfw::BuildFile(kvfw::FirmwareKind::InterfaceMain, v1)), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(bench.device().firmware(), v1);
    ASSERT_EQ(Update(kvfw::BuildFile(kvfw::FirmwareKind::InterfaceSecond, v2)), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(bench.device().firmware(), v2);
    EXPECT_EQ(bench.device().firmwareUpdates(), 2);
    // The staged blocks did not touch the programs.
    EXPECT_TRUE(bench.device().programData(0).empty());
}

TEST_P(FirmwareTest, FileAndVersionRules)
{
    auto file = kvfw::BuildFile(kvfw::FirmwareKind::InterfaceMain, kvwire::PackVersion(1, 70, 0, 3));
    // A file one byte short, a flipped bit at offset 70000 and a file of the wrong kind are all
    // refused with KVLIB_FIRMWARE_UPDATE_FILE_WRONG_0.
    auto shorter = file;
    shorter.pop_back();
    EXPECT_EQ(Update(shorter), KVLIB_FIRMWARE_UPDATE_FILE_WRONG_0);
    auto damaged = file;
    damaged[70000] ^= 0x40;
    EXPECT_EQ(Update(damaged), KVLIB_FIRMWARE_UPDATE_FILE_WRONG_0);
    EXPECT_EQ(Update(kvfw::BuildFile(kvfw::FirmwareKind::IoExtension, kvwire::PackVersion(1, 70, 0, 3))),
              KVLIB_FIRMWARE_UPDATE_FILE_WRONG_0);
    // A file carrying kRefusedVersion gives WRONG_1. A device already at that version gives
    // WRONG_2, and nothing is installed.
    EXPECT_EQ(Update(kvfw::BuildFile(kvfw::FirmwareKind::InterfaceMain, kvfw::kRefusedVersion)),
              KVLIB_FIRMWARE_UPDATE_FILE_WRONG_1);
    bench.device().setFirmware(kvfw::kRefusedVersion);
    EXPECT_EQ(Update(file), KVLIB_FIRMWARE_UPDATE_FILE_WRONG_2);
    EXPECT_EQ(bench.device().firmwareUpdates(), 0);
    EXPECT_EQ(kvdl::FirmwareUpdate(bench.channel(), 0, nullptr, 10), KVLIB_ERR_INVALID_PARAM);
    // The firmware is set back first, so the version rule cannot fire before the running-program
    // check.
    bench.device().setFirmware(kvwire::PackVersion(1, 66, 0, 3));
    bench.device().setRunningProgram(0);
    EXPECT_EQ(Update(file), KVLIB_INFO_PROGRAM_0_IS_RUNNING);
}

TEST_P(FirmwareTest, FinishAnswers)
{
    // Nothing staged: the device refuses the finish.
    EXPECT_EQ(kvdl::FinishFirmware(bench.channel(), 1, 2), KVLIB_ERR_DOWNLOAD_CRC);
    // An error byte from the device is folded into the status, 0x17 giving 0xE0001F17, as for
    // downloads.
    bench.device().injectFault({kvsim::FaultKind::ErrorByte, 0x17, 1});
    EXPECT_EQ(kvdl::FinishFirmware(bench.channel(), 1, 2), 0xE0001F17);
    const auto file = kvfw::BuildFile(kvfw::FirmwareKind::InterfaceMain, kvwire::PackVersion(1, 70, 0, 3));
    const std::uint8_t* a = file.data() + kvfw::kBlockAOffset;
    const std::uint8_t* b = file.data() + kvfw::kBlockBOffset;
    // Both 65536-byte blocks are staged as downloads into blocks 0 and 1. The finish then checks a
    // CRC16 over each, computed with initial value 0xFFFF.
    ASSERT_EQ(kvdl::DownloadProgram(bench.channel(), 0, a, 65536, kvfw::kTypeFirmwareMain, "BlockA", 6),
              KVLIB_ERR_SUCCESS);
    ASSERT_EQ(kvdl::DownloadProgram(bench.channel(), 1, b, 65536, kvfw::kTypeFirmwareMain, "BlockB", 6),
              KVLIB_ERR_SUCCESS);
    const std::uint16_t crcA = kvwire::Crc16(a, 65536, 0xFFFF), crcB = kvwire::Crc16(b, 65536, 0xFFFF);
    // Checksum B is one off, so the finish reports KVLIB_FIRMWARE_UPDATE_CRC.
    EXPECT_EQ(kvdl::FinishFirmware(bench.channel(), crcA, static_cast<std::uint16_t>(crcB + 1)),
              KVLIB_FIRMWARE_UPDATE_CRC);
    // A weak supply refuses the finish, and after raising it to 900 the same CRCs install the
    // firmware.
    bench.device().setSupplyCentivolts(600);
    EXPECT_EQ(kvdl::FinishFirmware(bench.channel(), crcA, crcB), KVLIB_ERR_POWER_TOO_LOW);
    bench.device().setSupplyCentivolts(900);
    EXPECT_EQ(kvdl::FinishFirmware(bench.channel(), crcA, crcB), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(bench.device().firmware(), kvwire::PackVersion(1, 70, 0, 3));
}

INSTANTIATE_TEST_SUITE_P(Firmware, FirmwareTest, ::testing::Bool(), PathName);

TEST(Firmware, UsbDeviceOf165NeedsTheRamBridge)
{
    Bench bench(true);
    // On USB a device at kRefusedVersion can still be updated. The bridge leaves the device gone,
    // at the target version, with kBridgeName as block 2's name.
    bench.device().setFirmware(kvfw::kRefusedVersion);
    const auto file = kvfw::BuildFile(kvfw::FirmwareKind::InterfaceMain, kvfw::kBridgeTargetVersion);
    kvdl::FirmwareOptions options;
    options.bridgeWaitMs = 10;
    ASSERT_EQ(kvdl::FirmwareUpdate(bench.channel(), kvfw::kRefusedVersion, file.data(), file.size(), options),
              KVLIB_ERR_SUCCESS);
    // The bridge restarted the device with the new firmware; it has gone for now.
    EXPECT_TRUE(bench.device().gone());
    EXPECT_EQ(bench.device().firmware(), kvfw::kBridgeTargetVersion);
    EXPECT_EQ(bench.device().programNameOf(2), kvfw::kBridgeName);
}

TEST(Firmware, IoExtensionAndRfDataLinkByChunks)
{
    for (int type : {KV_TYPE_IO_EXTENSION, KV_TYPE_RF_DATA_LINK}) {
        UsbBench bench(type);
        const auto kind = type == KV_TYPE_IO_EXTENSION ? kvfw::FirmwareKind::IoExtension : kvfw::FirmwareKind::RfDataLink;
        const std::uint32_t version = kvwire::PackVersion(0, 50, 1, 3);
        auto file = kvfw::BuildFile(kind, version);
        // A file one byte short is refused with KVLIB_FIRMWARE_UPDATE_FILE_WRONG_0; the full file
        // installs and counts one update.
        EXPECT_EQ(kvdl::FirmwareUpdate(bench.channel, 0, file.data(), file.size() - 1),
                  KVLIB_FIRMWARE_UPDATE_FILE_WRONG_0);
        ASSERT_EQ(kvdl::FirmwareUpdate(bench.channel, 0, file.data(), file.size()), KVLIB_ERR_SUCCESS) << type;
        EXPECT_EQ(bench.device->firmware(), version);
        EXPECT_EQ(bench.device->firmwareUpdates(), 1);
        // A low supply refuses a second update of these types too.
        bench.device->setSupplyCentivolts(600);
        EXPECT_EQ(kvdl::FirmwareUpdate(bench.channel, 0, file.data(), file.size()), KVLIB_ERR_POWER_TOO_LOW);
    }
    UsbBench link(KV_TYPE_RF_DATA_LINK);
    auto old = kvfw::BuildFile(kvfw::FirmwareKind::RfDataLink, kvwire::PackVersion(0, 20, 0, 0));
    // Link firmware 0.20 in the file is refused as too old.
    EXPECT_EQ(kvdl::FirmwareUpdate(link.channel, 0, old.data(), old.size()), KVLIB_FIRMWARE_UPDATE_FILE_OLD);
}

TEST(Firmware, TypesThatCannotBeUpdated)
{
    const auto file = kvfw::BuildFile(kvfw::FirmwareKind::InterfaceMain, kvwire::PackVersion(1, 70, 0, 3));
    // A default channel with only the type set is enough, because these types are refused before
    // any device is used.
    kvproto::DeviceChannel ch;
    for (int type : {KV_TYPE_OSTRAL, KV_TYPE_OSTRAL_SLAVE, KV_TYPE_VEXA_OSM}) {
        ch.type = type;
        EXPECT_EQ(kvdl::FirmwareUpdate(ch, 0, file.data(), file.size()), KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT);
    }
    ch.type = KV_TYPE_VEXA_RF;
    // An interface behind the radio is refused with KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED, not as
    // unsupported.
    EXPECT_EQ(kvdl::FirmwareUpdate(ch, 0, file.data(), file.size()), KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED);
}

// ---- RF diagnostics ------------------------------------------------------------------------

class RfTest : public ::testing::TestWithParam<bool> {
protected:
    Bench bench{GetParam()};
    // Turns RF on with firmware 0.44.0.3. The 12 given here comes back as the channel in the
    // diagnose record.
    void SetUp() override { bench.device().setRf(true, kvwire::PackVersion(0, 44, 0, 3), 0x01, 12, 2); }
};

TEST_P(RfTest, ReadsRegistersAndCounters)
{
    // Counter i becomes 0x0100*i+10+i; for example, counter 1 is 0x010B and counter 20 is 0x141E.
    for (int i = 0; i < 21; ++i)
        bench.device().setRfCounter(i, static_cast<std::uint16_t>(0x0100 * i + 10 + i));
    std::uint8_t record[40];
    // The 0xEE fill shows whether anything is written past the 31 bytes asked for.
    std::memset(record, 0xEE, sizeof record);
    ASSERT_EQ(kvrf::ReadDiagnose(bench.channel(), record, 31, 0), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(record[0], 0);
    EXPECT_EQ(record[1], 0);
    EXPECT_EQ(record[2], 0);   // register
    EXPECT_EQ(record[3], 0);   // access status
    EXPECT_EQ(kvwire::GetU16(record + 4), 12);  // the channel
    EXPECT_EQ(record[6] << 8 | record[7], 11);  // TC1 (this read counted), high byte first
    EXPECT_EQ(record[8] << 8 | record[9], 0x010B);
    EXPECT_EQ(record[12] << 8 | record[13], 0x030D);  // EC3
    EXPECT_EQ(record[14], 4 + 10);                    // EC4: low byte only
    EXPECT_EQ(record[30], 20 + 10);                   // EC20
    EXPECT_EQ(record[31], 0xEE);                      // nothing beyond the record

    // An unknown register still returns success. Its status, 1, sits in record[3].
    ASSERT_EQ(kvrf::ReadDiagnose(bench.channel(), record, 31, 40), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(record[2], 40);
    EXPECT_EQ(record[3], 1);  // no such register

    // 31 bytes is the smallest buffer accepted.
    EXPECT_EQ(kvrf::ReadDiagnose(bench.channel(), record, 30, 0), KVLIB_ERR_IF_BUFFER_TOO_SMALL);
    EXPECT_EQ(kvrf::ReadDiagnose(bench.channel(), nullptr, 31, 0), KVLIB_ERR_INVALID_PARAM);
    bench.device().injectFault({kvsim::FaultKind::WrongFirstByte});
    EXPECT_EQ(kvrf::ReadDiagnose(bench.channel(), record, 31, 0), KVLIB_ERR_WRONG_RETURN_VALUE);
    // With RF off the read reports KVLIB_ERR_RF_INTERNAL_1.
    bench.device().setRf(false, 0, 0, 0, 0);
    EXPECT_EQ(kvrf::ReadDiagnose(bench.channel(), record, 31, 0), KVLIB_ERR_RF_INTERNAL_1);
}

TEST_P(RfTest, WritesRegistersWithTheirStatusMapping)
{
    struct Case {
        std::uint8_t reg;
        std::uint16_t value;
        KvStatus want;
        // The value the call leaves behind. A 16-bit value in an 8-bit register comes back cut to
        // 0x34, and refused values stay as given.
        std::uint16_t back;
    };
    const Case cases[] = {
        {0, 40, KVLIB_ERR_SUCCESS, 40},
        {0, 81, KVLIB_ERR_RF_WRONG_CHANNEL, 81},
        {1, 3, KVLIB_ERR_SUCCESS, 3},
        {1, 4, KVLIB_ERR_RF_WRONG_SUB_CHANNEL, 4},
        {9, 0x1234, KVLIB_ERR_SUCCESS, 0x34},  // 8-bit register
        {40, 1, 0xE0001FFE, 1},                // no such register
    };
    for (const auto& c : cases) {
        std::uint16_t value = c.value;
        EXPECT_EQ(kvrf::WriteDiagnose(bench.channel(), c.reg, &value), c.want) << +c.reg;
        EXPECT_EQ(value, c.back);
    }
    // Register 0 keeps 40 from the first case, because the refused 81 was not stored. The same 40
    // shows in rfSettings()[1].
    EXPECT_EQ(bench.device().rfRegister(0), 40);
    EXPECT_EQ(bench.device().rfSettings()[1], 40);
    EXPECT_EQ(bench.device().rfRegister(9), 0x34);
    EXPECT_EQ(kvrf::WriteDiagnose(bench.channel(), 0, nullptr), KVLIB_ERR_INVALID_PARAM);
    bench.device().setRf(false, 0, 0, 0, 0);
    std::uint16_t value = 5;
    // Writing with RF off reports KVLIB_ERR_RF_NOT_INSTALLED.
    EXPECT_EQ(kvrf::WriteDiagnose(bench.channel(), 0, &value), KVLIB_ERR_RF_NOT_INSTALLED);
}

TEST_P(RfTest, ClearsTheDeviceMessageBuffers)
{
    // Clearing succeeds with either argument. A wrong first byte in the answer maps to
    // KVLIB_ERR_WRONG_RETURN_VALUE.
    EXPECT_EQ(kvrf::ClearDeviceMessages(bench.channel(), true), KVLIB_ERR_SUCCESS);
    bench.device().injectFault({kvsim::FaultKind::WrongFirstByte});
    EXPECT_EQ(kvrf::ClearDeviceMessages(bench.channel(), false), KVLIB_ERR_WRONG_RETURN_VALUE);
}

INSTANTIATE_TEST_SUITE_P(Rf, RfTest, ::testing::Bool(), PathName);

TEST(Rf, LinkAnswersForItselfAndRemoteInterfacesAreRefused)
{
    std::shared_ptr<kvsim::SimDevice> remote;
    UsbBench link(kvtest::MakeLinkWithRemote(&remote));
    std::uint8_t record[31];
    // The link reads its own diagnostics. The field that holds the channel on an interface holds
    // the link's member number here.
    ASSERT_EQ(kvrf::ReadDiagnose(link.channel, record, sizeof record, 1), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(kvwire::GetU16(record + 4), 1);  // the link's member number
    // A copy of the link channel, retyped as the interface at RF address 1. Reads and writes to it
    // are refused, but clearing messages goes through.
    kvproto::DeviceChannel remoteChannel = link.channel;
    remoteChannel.type = KV_TYPE_VEXA_RF;
    remoteChannel.rfSubAddress = 1;
    std::uint16_t value = 3;
    EXPECT_EQ(kvrf::ReadDiagnose(remoteChannel, record, sizeof record, 1), KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED);
    EXPECT_EQ(kvrf::WriteDiagnose(remoteChannel, 1, &value), KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED);
    EXPECT_EQ(kvrf::ClearDeviceMessages(remoteChannel, false), KVLIB_ERR_SUCCESS);
}

}  // namespace
