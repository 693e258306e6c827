// The firmware file checks: valid files of each kind pass, damaged ones are refused.

#include "kvlib/KvFirmwareFile.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace kvfw;

const FirmwareKind kKinds[] = {FirmwareKind::InterfaceMain, FirmwareKind::InterfaceSecond, FirmwareKind::IoExtension,
                               FirmwareKind::RfDataLink};

void FixCrc(std::vector<std::uint8_t>& f)
{
    kvwire::PutU16(f.data() + f.size() - 2, kvwire::Crc16(f.data(), f.size() - 2, 0xAA55));
}

TEST(KvFirmwareFile, ValidFilesOfEachKindPassWithTheirVersion)
{
    for (FirmwareKind kind : kKinds) {
        const std::uint32_t version = kvwire::PackVersion(1, 70, 2, static_cast<unsigned>(kind));
        auto file = BuildFile(kind, version, 3);
        ASSERT_EQ(file.size(), FileSize(kind));
        FileInfo info;
        ASSERT_EQ(CheckFile(file.data(), file.size(), kind, &info), KVLIB_ERR_SUCCESS) << static_cast<int>(kind);
        EXPECT_EQ(info.version, version);
        EXPECT_EQ(info.kind, kind);
        // A file of another kind is never taken for this one.
        for (FirmwareKind other : kKinds) {
            if (other != kind) {
                EXPECT_NE(CheckFile(file.data(), file.size(), other, nullptr), KVLIB_ERR_SUCCESS);
            }
        }
    }
    EXPECT_EQ(FileSize(FirmwareKind::InterfaceMain), 138070u);
    EXPECT_EQ(FileSize(FirmwareKind::InterfaceSecond), 136992u);
    EXPECT_EQ(FileSize(FirmwareKind::IoExtension), 23382u);
}

TEST(KvFirmwareFile, EverySingleByteChangeIsRefused)
{
    // Every fifth position of the I/O Extension file, each with two kinds of change; for the
    // large files the header, the blocks' edges, the CRC and a stride through the rest.
    for (FirmwareKind kind : kKinds) {
        auto file = BuildFile(kind, kvwire::PackVersion(1, 70, 0, 3));
        std::vector<std::size_t> positions;
        const std::size_t stride = kind == FirmwareKind::IoExtension ? 5 : 509;
        for (std::size_t i = 0; i < file.size(); i += stride)
            positions.push_back(i);
        for (std::size_t i = 0; i < kHeaderSize; ++i)
            positions.push_back(i);
        const Payload p = PayloadOf(kind);
        for (int part = 0; part < p.parts; ++part)
            for (std::size_t d : {std::size_t{0}, std::size_t{6}, p.part[part].size - 7, p.part[part].size - 1})
                positions.push_back(p.part[part].offset + d);
        positions.push_back(file.size() - 2);
        positions.push_back(file.size() - 1);
        for (std::size_t at : positions) {
            for (std::uint8_t change : {std::uint8_t{0x01}, std::uint8_t{0xA5}}) {
                file[at] ^= change;
                ASSERT_EQ(CheckFile(file.data(), file.size(), kind, nullptr), KVLIB_FIRMWARE_UPDATE_FILE_WRONG_0)
                    << "kind " << static_cast<int>(kind) << " byte " << at;
                file[at] ^= change;
            }
        }
        EXPECT_EQ(CheckFile(file.data(), file.size(), kind, nullptr), KVLIB_ERR_SUCCESS);
    }
}

TEST(KvFirmwareFile, ConsistencyChecksHoldEvenWithARecomputedCrc)
{
    // Someone who patches a file and fixes its CRC still trips the key-bound checks.
    const FirmwareKind kind = FirmwareKind::InterfaceMain;
    const auto good = BuildFile(kind, kvwire::PackVersion(1, 70, 0, 3), 9);
    const Payload p = PayloadOf(kind);
    const std::size_t cases[] = {
        4,                                          // kind
        6,                                          // version byte
        12,                                         // check 1
        20,                                         // check 2
        24,                                         // reserved
        p.part[0].offset + 2,                       // payload start (version copy and check 1)
        p.part[1].offset + p.part[1].size - 3,      // block B's end (check 2)
    };
    for (std::size_t at : cases) {
        auto f = good;
        f[at] ^= 0x10;
        FixCrc(f);
        EXPECT_EQ(CheckFile(f.data(), f.size(), kind, nullptr), KVLIB_FIRMWARE_UPDATE_FILE_WRONG_0) << at;
    }
    // Wrong sizes, among them 138069, one byte short of the main firmware file.
    for (std::size_t size : {std::size_t{0}, std::size_t{138069}})
        EXPECT_EQ(CheckFile(good.data(), size, kind, nullptr), KVLIB_FIRMWARE_UPDATE_FILE_WRONG_0);
    auto longer = good;
    longer.push_back(0);
    EXPECT_EQ(CheckFile(longer.data(), longer.size(), kind, nullptr), KVLIB_FIRMWARE_UPDATE_FILE_WRONG_0);
    EXPECT_EQ(CheckFile(nullptr, good.size(), kind, nullptr), KVLIB_FIRMWARE_UPDATE_FILE_WRONG_0);
}

TEST(KvFirmwareFile, BridgeProgramIsTheDocumentedSizeAndMostlyZero)
{
    const auto bridge = BridgeProgram();
    std::size_t zeros = 0;
    for (auto b : bridge)
        zeros += b == 0;
    EXPECT_GT(zeros, 900u);
    EXPECT_EQ(kvwire::GetU16(bridge.data() + kBridgeSize - 2), kvwire::Crc16(bridge.data(), kBridgeSize - 2, 0xFFFF));
    EXPECT_EQ(kvwire::GetU32(bridge.data() + 4), kBridgeTargetVersion);
}

}  // namespace
