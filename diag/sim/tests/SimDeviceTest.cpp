// The simulator on its own terms: device lists from the environment's text, frames on the
// serial line (lengths, a gap that drops a partial frame), and the kvsim program.

#include "Protocol.h"
#include "SerialPort.h"
#include "kvsim/SimDevice.h"
#include "kvsim/SimSerialServer.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Passed to posix_spawn, so the child gets this process's environment.
extern char** environ;

namespace {

using kvsim::SimDevice;

TEST(ParseVersion, Texts)
{
    std::uint32_t v = 0;
    EXPECT_TRUE(kvsim::ParseVersion("1.66.0.3", &v));
    EXPECT_EQ(v, 0x01420003u);
    EXPECT_TRUE(kvsim::ParseVersion("255.0.255.0", &v));
    EXPECT_EQ(v, 0xFF00FF00u);
    // Rejected in turn: empty text, three fields, a trailing dot, a field over 255, an empty
    // field, letters, trailing text and a leading space.
    for (const char* bad : {"", "1.66.0", "1.66.0.3.", "1.256.0.3", "1..0.3", "a.b.c.d", "1.66.0.3x", " 1.66.0.3"})
        EXPECT_FALSE(kvsim::ParseVersion(bad, &v)) << bad;
}

TEST(ParseDeviceList, BuildsTheDevicesDescribed)
{
    std::string error;
    // The entries are comma-separated as type[:serial[:firmware]][/remotes]. The third entry is an
    // RF link with three remotes.
    auto devices = kvsim::ParseDeviceList("60:0000A001,90,110:00C0FFEE:0.42.0.1/3", &error);
    ASSERT_EQ(error, "");
    ASSERT_EQ(devices.size(), 3u);
    EXPECT_EQ(devices[0]->type(), KV_TYPE_VEXA_USB);
    EXPECT_EQ(devices[0]->serialNumbers()[0], 0x0000A001u);
    EXPECT_EQ(devices[1]->type(), KV_TYPE_IO_EXTENSION);
    // A device without a serial still gets one, and it differs from the first device's.
    EXPECT_NE(devices[1]->serialNumbers()[0], devices[0]->serialNumbers()[0]);
    EXPECT_EQ(devices[2]->type(), KV_TYPE_RF_DATA_LINK);
    EXPECT_EQ(devices[2]->serialNumbers()[0], 0x00C0FFEEu);
    EXPECT_EQ(devices[2]->firmware(), kvwire::PackVersion(0, 42, 0, 1));
    // Remotes are numbered from 1 up to the count given, so number 4 does not exist.
    for (std::uint8_t n = 1; n <= 3; ++n) {
        ASSERT_NE(devices[2]->remote(n), nullptr);
        EXPECT_EQ(devices[2]->remote(n)->type(), KV_TYPE_VEXA_RF);
    }
    EXPECT_EQ(devices[2]->remote(4), nullptr);
    // Empty text means no devices, and it is not an error.
    EXPECT_TRUE(kvsim::ParseDeviceList("", &error).empty());
    EXPECT_EQ(error, "");
}

TEST(ParseDeviceList, RefusesWhatItCannotBuild)
{
    // Each text must give no devices and a non-empty error.
    for (const char* bad : {"70", "60,", "60:XYZ", "60:123456789", "60::", "60:1:1.2", "60/1", "110/9", "110/0",
                            "110/12", "60:1:1.2.3.4:5", "sixty"}) {
        std::string error;
        EXPECT_TRUE(kvsim::ParseDeviceList(bad, &error).empty()) << bad;
        EXPECT_NE(error, "") << bad;
    }
}

// serialFrameLength returns the whole frame's length from its first byte, -1 for a byte the type
// does not know, and 0 for no bytes. The same byte can differ by type: 0xF0 is 2 for the serial
// Vexa and the OSM model but -1 for the Ostral.
TEST(SerialFrames, LengthsByDeviceType)
{
    SimDevice vexa(KV_TYPE_VEXA_COM), ostral(KV_TYPE_OSTRAL_SLAVE), osm(KV_TYPE_VEXA_OSM);
    struct Case {
        SimDevice* device;
        std::vector<std::uint8_t> start;
        long length;
    } cases[] = {
        {&vexa, {0xA1}, 14},  {&vexa, {0xF0}, 2},   {&vexa, {0xF1}, 11}, {&vexa, {0xFA}, 2},
        {&vexa, {0xFB}, 6},   {&vexa, {0xAF}, 16},  {&vexa, {0xF4}, 2},  {&vexa, {0xF8}, 1},
        {&vexa, {0xF9}, 2},   {&vexa, {0xD2}, -1},  {&vexa, {0x00}, -1}, {&vexa, {}, 0},
        {&ostral, {0xD2}, 3}, {&ostral, {0x04}, 2}, {&ostral, {0xC1}, 2}, {&ostral, {0xCA}, 3},
        {&ostral, {0xF0}, -1}, {&osm, {0xF0}, 2},   {&osm, {0xC6}, 3},   {&osm, {0xA1}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.device->type()) + " " + (c.start.empty() ? "-" : std::to_string(c.start[0])));
        EXPECT_EQ(c.device->serialFrameLength(c.start.data(), c.start.size()), c.length);
    }
}

class ServedDevice : public ::testing::Test {
protected:
    // Serves a serial Vexa on a pseudo-terminal and opens it at 38400 baud with a 200 ms read
    // timeout.
    void SetUp() override
    {
        device_ = std::make_shared<SimDevice>(KV_TYPE_VEXA_COM);
        server_ = std::make_unique<kvsim::SimSerialServer>(device_);
        std::string error;
        ASSERT_TRUE(server_->start(&error)) << error;
        ASSERT_EQ(port_.openPath(server_->slavePath()), KVLIB_ERR_SUCCESS);
        ASSERT_EQ(port_.configure(38400), KVLIB_ERR_SUCCESS);
        port_.setReadTimeout(200);
    }

    std::shared_ptr<SimDevice> device_;
    std::unique_ptr<kvsim::SimSerialServer> server_;
    kvserial::SerialPort port_;
};

// The lone 0xF0 and the 150 ms gap must make the server drop it. Otherwise 0xF0 0xF0 would be
// taken as one frame and the answer checked below would not come back.
TEST_F(ServedDevice, APartialFrameIsDroppedAfterAGap)
{
    std::size_t n = 0;
    const std::uint8_t half[] = {0xF0};
    ASSERT_EQ(port_.write(half, 1, &n), KVLIB_ERR_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    const std::uint8_t frame[] = {0xF0, 0x01};
    std::uint8_t answer[5];
    ASSERT_EQ(kvproto::SerialQuery(port_, frame, sizeof frame, answer, sizeof answer), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(answer[0], 0xFE);
}

TEST_F(ServedDevice, UnknownBytesAreSkipped)
{
    // The two unknown leading bytes are skipped until the known start byte. All four bytes still
    // count as received.
    const std::uint8_t frame[] = {0x00, 0x77, 0xF0, 0x02};
    std::uint8_t answer[14];
    ASSERT_EQ(kvproto::SerialQuery(port_, frame, sizeof frame, answer, sizeof answer), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(answer[0], 0xFD);
    EXPECT_EQ(server_->bytesReceived(), 4u);
}

TEST_F(ServedDevice, FaultsLastTheirCountOrUntilCleared)
{
    const std::uint8_t frame[] = {0xF0, 0x03};
    std::uint8_t answer[3];
    // An ErrorByte fault with count 2 replaces the first byte of exactly two answers. The third
    // answer is normal again.
    device_->injectFault({kvsim::FaultKind::ErrorByte, 0x42, 2});
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(kvproto::SerialQuery(port_, frame, sizeof frame, answer, sizeof answer), KVLIB_ERR_SUCCESS);
        EXPECT_EQ(answer[0], 0x42);
    }
    ASSERT_EQ(kvproto::SerialQuery(port_, frame, sizeof frame, answer, sizeof answer), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(answer[0], 0xFC);
    // A count of -1 keeps the fault until clearFaults, so both queries read nothing.
    device_->injectFault({kvsim::FaultKind::NoAnswer, 0, -1});
    EXPECT_EQ(kvproto::SerialQuery(port_, frame, sizeof frame, answer, sizeof answer), KVLIB_ERR_READ_COM_NOTHING);
    EXPECT_EQ(kvproto::SerialQuery(port_, frame, sizeof frame, answer, sizeof answer), KVLIB_ERR_READ_COM_NOTHING);
    device_->clearFaults();
    EXPECT_EQ(kvproto::SerialQuery(port_, frame, sizeof frame, answer, sizeof answer), KVLIB_ERR_SUCCESS);
}

TEST(SerialServer, OnlySerialDevicesAreServed)
{
    kvsim::SimSerialServer server(std::make_shared<SimDevice>(KV_TYPE_VEXA_USB));
    std::string error;
    // A USB device cannot be served on a terminal, so start fails with an error text.
    EXPECT_FALSE(server.start(&error));
    EXPECT_NE(error, "");
}

// ---- The kvsim program -----------------------------------------------------------------

struct Child {
    pid_t pid = -1;
    int out = -1;  // its standard output
};

// Runs kvsim with stdout into a pipe and stderr to /dev/null. The parent closes the write end so
// that reads see end of file once the child exits.
Child Spawn(std::vector<std::string> args)
{
    int fds[2];
    EXPECT_EQ(pipe(fds), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    args.insert(args.begin(), KVSIM_PROGRAM);
    std::vector<char*> argv;
    // The pointers point into args, which lives until the function returns and so outlasts
    // posix_spawn.
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    Child child;
    EXPECT_EQ(posix_spawn(&child.pid, KVSIM_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    child.out = fds[0];
    return child;
}

int Wait(Child& child)
{
    int status = 0;
    waitpid(child.pid, &status, 0);
    close(child.out);
    // Returns the exit status, or 128 plus the signal number if the child was killed.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads one byte at a time so nothing after the newline is consumed. On 10 s of silence, end of
// file or an error it returns what it has.
std::string ReadLine(int fd)
{
    std::string line;
    char c;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 10000) != 1 || read(fd, &c, 1) != 1 || c == '\n')
            return line;
        line += c;
    }
}

TEST(KvsimProgram, ServesADeviceOnThePrintedTerminal)
{
    // The serial "0000beef" must come back as 0xBEEF and the firmware as 1.60.0.5.
    Child child = Spawn({"serve", "--type", "70", "--serial", "0000beef", "--firmware", "1.60.0.5"});
    std::string path = ReadLine(child.out);
    // rfind at position 0 checks that the path starts with /dev/pts/.
    ASSERT_EQ(path.rfind("/dev/pts/", 0), 0u) << path;

    kvserial::SerialPort port;
    ASSERT_EQ(port.openPath(path), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(port.configure(38400), KVLIB_ERR_SUCCESS);
    port.setReadTimeout(1000);
    std::uint32_t firmware = 0;
    EXPECT_EQ(kvproto::WakeUpVexa(port, &firmware), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(firmware, kvwire::PackVersion(1, 60, 0, 5));
    kvproto::DeviceChannel ch;
    ch.type = KV_TYPE_VEXA_COM;
    ch.connection = KV_CONNECTION_SERIAL;
    ch.port = &port;
    kvproto::SerialNumbers n;
    EXPECT_EQ(kvproto::GetSerialNumbers(ch, &n), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(n.number[0], 0xBEEFu);

    // On SIGTERM, kvsim stops its server and exits with 0.
    kill(child.pid, SIGTERM);
    EXPECT_EQ(Wait(child), 0);
}

TEST(KvsimProgram, OlderModelOnTheTerminal)
{
    // The older model is served at full speed and reached at 9600 baud.
    Child child = Spawn({"serve", "--type", "50", "--full-speed"});
    std::string path = ReadLine(child.out);
    kvserial::SerialPort port;
    ASSERT_EQ(port.openPath(path), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(port.configure(9600), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(kvproto::ProbeOlderModel(port), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(kvproto::ProbeOsmMode(port), KVLIB_ERR_SUCCESS);
    kill(child.pid, SIGINT);
    EXPECT_EQ(Wait(child), 0);
}

TEST(KvsimProgram, BadArgumentsExitWithStatus2)
{
    // Each case must print no path and exit with 2: no command, an unknown command, a missing or
    // refused type, a missing value, a bad serial or firmware, and an unknown option.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"serve"},
        {"serve", "--type", "60"},
        {"serve", "--type"},
        {"serve", "--type", "70", "--serial", "XYZ"},
        {"serve", "--type", "70", "--firmware", "1.2.3"},
        {"serve", "--type", "70", "--loud"},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        SCOPED_TRACE(joined);
        Child child = Spawn(args);
        EXPECT_EQ(ReadLine(child.out), "");
        EXPECT_EQ(Wait(child), 2);
    }
}

}  // namespace
