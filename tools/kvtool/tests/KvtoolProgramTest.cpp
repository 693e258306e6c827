// kvtool layout, download, program, firmware, rf, settings and send as a person runs them:
// a serial Vexa Interface served on a pseudo-terminal by this test, simulated USB devices
// through KVLIB_USB_SIM.

#include "kvlib/KvFirmwareFile.h"
#include "kvsim/SimDevice.h"
#include "kvsim/SimSerialServer.h"

#include "KvtoolRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using kvtooltest::Result;
// Short name for running kvtool with arguments and collecting its exit status, stdout and stderr.
const auto Kvtool = kvtooltest::RunKvtool;

// Builds one Intel HEX line: count, address high byte first, type, data, and a checksum that
// brings the byte sum to 0 modulo 256. For example, Record(1, 0, {}) has bytes 00 00 00 01, sum 1,
// checksum FF, giving ":00000001FF\r\n". A byte sum of 0 gives 0x100, which the cast turns into
// checksum 00.
std::string Record(std::uint8_t type, std::uint16_t address, const std::vector<std::uint8_t>& data)
{
    std::vector<std::uint8_t> b = {static_cast<std::uint8_t>(data.size()), static_cast<std::uint8_t>(address >> 8),
                                   static_cast<std::uint8_t>(address), type};
    b.insert(b.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (auto x : b)
        sum = static_cast<std::uint8_t>(sum + x);
    b.push_back(static_cast<std::uint8_t>(0x100 - sum));
    std::string line = ":";
    char hex[3];
    for (auto x : b) {
        std::snprintf(hex, sizeof hex, "%02X", x);
        line += hex;
    }
    return line + "\r\n";
}

class KvtoolProgram : public ::testing::Test {
protected:
    // Serves a simulated device that echoes messages on a pseudo-terminal as COM1, with a fresh
    // lock directory for each test.
    void SetUp() override
    {
        char dir[] = "/tmp/kvtoolprog-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        setenv("KVLIB_LOCK_DIR", dir_.c_str(), 1);
        device_ = std::make_shared<kvsim::SimDevice>(KV_TYPE_VEXA_COM);
        device_->setMessageEcho(true);
        server_ = std::make_unique<kvsim::SimSerialServer>(device_);
        server_->setFullSpeed(true);
        std::string error;
        ASSERT_TRUE(server_->start(&error)) << error;
        setenv("KVLIB_COM1", server_->slavePath().c_str(), 1);
    }
    void TearDown() override
    {
        server_.reset();
        unsetenv("KVLIB_COM1");
        unsetenv("KVLIB_USB_SIM");
        unsetenv("KVLIB_LOCK_DIR");
        std::system(("rm -rf " + dir_).c_str());
    }
    std::string WriteFile(const std::string& name, const std::string& text)
    {
        std::string path = dir_ + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // Prefixes "--com 1 --type 70", so each call opens the fixture's serial device.
    Result Serial(std::vector<std::string> args)
    {
        args.insert(args.begin(), {"--com", "1", "--type", "70"});
        return Kvtool(args);
    }

    std::string dir_;
    std::shared_ptr<kvsim::SimDevice> device_;
    std::unique_ptr<kvsim::SimSerialServer> server_;
};

TEST_F(KvtoolProgram, DownloadsStartsAndManagesAProgram)
{
    // The type-4 record sets the upper address to 0x0005. The twenty 16-byte data records at 0x100
    // and up then fill 0x50100 to 0x5023F, which starts at the RAM start shown by layout and so
    // goes to block 2.
    std::string hex = Record(4, 0, {0x00, 0x05});
    for (int i = 0; i < 20; ++i)
        hex += Record(0, static_cast<std::uint16_t>(0x100 + 16 * i), std::vector<std::uint8_t>(16, static_cast<std::uint8_t>(i)));
    hex += Record(1, 0, {});
    const std::string file = WriteFile("kran.hex", hex);

    Result r = Serial({"layout"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "flash1: 80100 9FFFF\nflash2: A0100 BFFFF\nram: 50100 5FFFF\n");

    r = Serial({"download", file, "--name", "Kran"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Min-Adresse:    50100\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("block: 2\nDownload ok\n"), std::string::npos) << r.out;
    EXPECT_NE(r.err.find("block 3/3"), std::string::npos) << r.err;
    EXPECT_EQ(device_->programNameOf(2), "Kran");
    EXPECT_EQ(device_->programData(2).size(), 384u);

    EXPECT_EQ(Serial({"program", "name", "2"}).out, "Kran\n");
    ASSERT_EQ(Serial({"program", "start", "2"}).status, 0);
    EXPECT_EQ(device_->runningProgram(), 2);
    // Starting block 2 again while it runs fails with exit status 1. The error names the step and
    // KVLIB_ERR_IF_PROGRAM_IS_RUNNING.
    r = Serial({"program", "start", "2"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("StartKvProgram: KVLIB_ERR_IF_PROGRAM_IS_RUNNING (0xE00012E1) ", 0), 0u) << r.err;
    ASSERT_EQ(Serial({"program", "stop"}).status, 0);
    ASSERT_EQ(Serial({"program", "activate", "2"}).status, 0);
    EXPECT_EQ(device_->activeProgram(), 2);
    ASSERT_EQ(Serial({"program", "delete", "2"}).status, 0);
    EXPECT_EQ(device_->programNameOf(2), "");

    // The file's name is the program's name when none is given.
    ASSERT_EQ(Serial({"download", file}).status, 0);
    EXPECT_EQ(device_->programNameOf(2), "kran.hex");
}

TEST_F(KvtoolProgram, RefusesBrokenFilesAndBadArguments)
{
    struct Case {
        std::string hex;
        std::string error;
    };
    // Each case must fail with exit status 1 and exactly this stderr text. The cases are a line
    // whose checksum does not match, an image starting at 50000, which is no block start, and an
    // image placed at base 0x000C, which the device's firmware area covers.
    const Case cases[] = {
        {":02010000112201\r\n", "MemoryDlg/1846 - FEHLER: Checksumme stimmt nicht. Soll:  1  Ist: CA\n"},
        {Record(4, 0, {0, 5}) + Record(0, 0, {1}) + Record(1, 0, {}),
         "Fehler: Ihre Programm - Startadresse ist 50000, diese muss aber 80100, A0100 oder 50100 sein!\n"},
        {Record(4, 0, {0, 0x0C}) + Record(0, 0, {1}) + Record(1, 0, {}),
         "Warnung: die MAX-Adresse liegt im Firmwarebereich des Interface! Diese kann nicht überschrieben werden, "
         "der Download ist daher nicht möglich!\n"},
    };
    for (const auto& c : cases) {
        Result r = Serial({"download", WriteFile("bad.hex", c.hex)});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.error);
    }
    // A file the reader refuses is refused before the device is opened.
    const std::size_t before = device_->requestCount();
    EXPECT_EQ(Serial({"download", WriteFile("bad.hex", cases[0].hex)}).status, 1);
    EXPECT_EQ(device_->requestCount(), before);
    EXPECT_EQ(device_->downloadFrames(), 0u);
    // Each of these must be a usage error with status 2. They are block 3, the unknown sub-command
    // "jump", rf read with no register, a value over 0xFFFF, only two send numbers, download with
    // no file, and the unknown command "fly".
    for (auto args : std::vector<std::vector<std::string>>{{"program", "start", "3"},
                                                           {"program", "jump", "1"},
                                                           {"rf", "read"},
                                                           {"rf", "write", "1", "70000"},
                                                           {"send", "1", "2"},
                                                           {"download"},
                                                           {"fly"}})
        EXPECT_EQ(Serial(args).status, 2) << args[0];
    // --com without --type is an option error, so it also returns 2.
    EXPECT_EQ(Kvtool({"--com", "1", "layout"}).status, 2);
    // A missing file is a read failure, status 1, not a usage error.
    EXPECT_EQ(Serial({"download", dir_ + "/missing.hex"}).status, 1);
}

TEST_F(KvtoolProgram, FirmwareRadioSettingsAndMessages)
{
    const auto fw = kvfw::BuildFile(kvfw::FirmwareKind::InterfaceMain, kvwire::PackVersion(1, 70, 0, 3));
    const std::string path = WriteFile("fw.bin", std::string(fw.begin(), fw.end()));
    Result r = Serial({"firmware", path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Firmware update ok\n");
    EXPECT_EQ(device_->firmware(), kvwire::PackVersion(1, 70, 0, 3));
    r = Serial({"firmware", WriteFile("short.bin", std::string(fw.begin(), fw.end() - 1))});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("Firmwareupdate: KVLIB_FIRMWARE_UPDATE_FILE_WRONG_0 (0xE0001800) ", 0), 0u) << r.err;

    // After this setup, rf read of register 0 shows value 12, and counter 2 set to 0x0203 appears
    // as EC2: 515.
    device_->setRf(true, kvwire::PackVersion(0, 44, 0, 3), 0x01, 12, 2);
    device_->setRfCounter(2, 0x0203);
    r = Serial({"rf", "read", "0"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("register: 0\nstatus: 0\nvalue: 12\nTC1: 1\nEC1: 0\nEC2: 515\n"), std::string::npos) << r.out;
    // Writing 33 to register 0 is printed back. The settings below then report rf_channel 33, and
    // writing 99 fails with status 1.
    r = Serial({"rf", "write", "0", "33"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "value: 33\n");
    EXPECT_EQ(Serial({"rf", "write", "0", "99"}).status, 1);

    r = Serial({"settings"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("type: 70\n"), std::string::npos);
    EXPECT_NE(r.out.find("rf_module: RF Data Link\nrf_flags: 1 0 0 0\nrf_channel: 33\nrf_member: 2\n"),
              std::string::npos)
        << r.out;

    // The simulated device echoes the message. It must reach the callback within the 300 ms wait
    // and be printed as "received: 1 5 1234".
    r = Serial({"send", "1", "5", "1234", "--wait", "300"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("received: 1 5 1234\n"), std::string::npos) << r.out;
    ASSERT_FALSE(device_->messagesFromHost().empty());

    setenv("KVLIB_USB_SIM", "60", 1);
    r = Kvtool({"--usb", "0", "send", "0", "9", "77", "--option", "2", "--wait", "200"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("received: 0 9 77\n"), std::string::npos) << r.out;
    // The library refuses HWID 4 with KVLIB_ERR_MSG_HWID_WRONG. Send still stops the transfer
    // before it reports this with exit status 1.
    r = Kvtool({"--usb", "0", "send", "4", "9", "77"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err.rfind("SendKvMessage: KVLIB_ERR_MSG_HWID_WRONG ", 0), 0u) << r.err;
}

}  // namespace
