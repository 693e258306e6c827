// The serial layer on pseudo-terminals served by the simulator: port names, open
// failures, exclusive use, line settings, reads that end at the time-out, hang-up.

#include "SerialPort.h"
#include "TestBench.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using kvserial::SerialPort;
using kvtest::SerialBench;

// Checks SerialPort against the library's status codes. Most cases use a SerialBench, which pairs
// a simulated device with a pseudo-terminal and leaves bench.port already open on its slave side,
// so a test can write a frame at once and read the device's answer. The two tests that set
// KVLIB_COMn variables unset them before they return. TempDir gives each case its own mkdtemp
// directory. If mkdtemp fails, it records a test failure and falls back to /tmp.
std::string TempDir()
{
    // mkdtemp rewrites the trailing XXXXXX in place, so the pattern must be a writable array
    // rather than a string literal.
    char pattern[] = "/tmp/kvserial-XXXXXX";
    const char* dir = mkdtemp(pattern);
    EXPECT_NE(dir, nullptr);
    return dir ? dir : "/tmp";
}

TEST(SerialPort, PortNamesComeFromTheEnvironmentOrTheSystemDevices)
{
    // When KVLIB_COM2 is set, it overrides the path for port 2. Port 3 has no variable and maps to
    // /dev/ttyS2, so port n becomes ttyS(n-1).
    setenv("KVLIB_COM2", "/dev/pts/77", 1);
    unsetenv("KVLIB_COM3");
    EXPECT_EQ(SerialPort::PathForPort(2), "/dev/pts/77");
    EXPECT_EQ(SerialPort::PathForPort(3), "/dev/ttyS2");
    // An empty variable counts as unset, so port 3 falls back to the system device.
    setenv("KVLIB_COM3", "", 1);
    EXPECT_EQ(SerialPort::PathForPort(3), "/dev/ttyS2");
    unsetenv("KVLIB_COM2");
    unsetenv("KVLIB_COM3");
}

TEST(SerialPort, PortNumberOutsideOneToFour)
{
    SerialPort port;
    // Only ports 1 to 4 are valid. Both 0 and 5 are rejected, and the object stays closed.
    EXPECT_EQ(port.open(0), KVLIB_ERR_PORT_NUMBER);
    EXPECT_EQ(port.open(5), KVLIB_ERR_PORT_NUMBER);
    EXPECT_FALSE(port.isOpen());
}

TEST(SerialPort, OpenFailuresAreMappedToLibraryCodes)
{
    std::string dir = TempDir();
    std::string file = dir + "/plain";
    // Opening this regular file works, but it is no terminal. A path below it fails the way a
    // missing path does.
    int fd = ::open(file.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    struct Case {
        std::string path;
        KvStatus expected;
    } cases[] = {
        {dir + "/missing", KVLIB_ERR_PORT_NOT_FOUND},
        {file + "/below-a-file", KVLIB_ERR_PORT_NOT_FOUND},
        {file, KVLIB_ERR_OPEN_COM},  // not a terminal
        {dir, KVLIB_ERR_OPEN_COM},
    };
    // Every failed openPath must leave the object closed, so the same object can be opened again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        SerialPort port;
        EXPECT_EQ(port.openPath(c.path), c.expected);
        EXPECT_FALSE(port.isOpen());
    }
    // open(n) resolves its path through the same variables, so a missing path gives the same code
    // as openPath.
    setenv("KVLIB_COM4", (dir + "/missing").c_str(), 1);
    SerialPort port;
    EXPECT_EQ(port.open(4), KVLIB_ERR_PORT_NOT_FOUND);
    unsetenv("KVLIB_COM4");
}

TEST(SerialPort, PortWithoutPermissionIsAccessDenied)
{
    // Root ignores file modes, so mode 0 would not make the open fail.
    if (geteuid() == 0)
        GTEST_SKIP() << "root may open any file";
    SerialBench bench(KV_TYPE_VEXA_COM);
    ASSERT_TRUE(bench.ok);
    // Mode 0 takes read and write permission from the owner as well.
    ASSERT_EQ(chmod(bench.server.slavePath().c_str(), 0), 0);
    SerialPort port;
    EXPECT_EQ(port.openPath(bench.server.slavePath()), KVLIB_ERR_ACCESS_DENIED);
}

TEST(SerialPort, APortIsHeldExclusively)
{
    SerialBench bench(KV_TYPE_VEXA_COM);
    ASSERT_TRUE(bench.ok);
    // bench.port holds the slave exclusively, so a second object gets access denied. Reopening the
    // owning object reports that it is already open, and after close the second object succeeds.
    SerialPort second;
    EXPECT_EQ(second.openPath(bench.server.slavePath()), KVLIB_ERR_ACCESS_DENIED);
    EXPECT_EQ(bench.port.openPath(bench.server.slavePath()), KVLIB_ERR_DEVICE_IS_OPEN);
    EXPECT_EQ(bench.port.close(), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(second.openPath(bench.server.slavePath()), KVLIB_ERR_SUCCESS);
}

TEST(SerialPort, OnlyTheDeviceBaudRatesAreAccepted)
{
    SerialBench bench(KV_TYPE_VEXA_COM);
    ASSERT_TRUE(bench.ok);
    // 19200 is refused with KVLIB_ERR_INIT_COM, while 9600 is accepted below. Configuring a closed
    // port fails with the same code.
    EXPECT_EQ(bench.port.configure(19200), KVLIB_ERR_INIT_COM);
    SerialPort closed;
    EXPECT_EQ(closed.configure(9600), KVLIB_ERR_INIT_COM);
}

TEST(SerialPort, ExchangeAtTheDeviceBaudRate)
{
    SerialBench bench(KV_TYPE_VEXA_COM);
    ASSERT_TRUE(bench.ok);
    // The answer to frame F0 01 is 0xFE followed by this packed version as a 32-bit value, 5 bytes
    // in all.
    bench.device->setFirmware(kvwire::PackVersion(1, 60, 2, 7));
    const std::uint8_t frame[] = {0xF0, 0x01};
    std::size_t n = 0;
    ASSERT_EQ(bench.port.write(frame, sizeof frame, &n), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(n, sizeof frame);
    std::uint8_t answer[5] = {};
    ASSERT_EQ(bench.port.read(answer, sizeof answer, &n), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(n, 5u);
    EXPECT_EQ(answer[0], 0xFE);
    EXPECT_EQ(kvwire::GetU32(answer + 1), kvwire::PackVersion(1, 60, 2, 7));
}

TEST(SerialPort, WrongLineSettingsGetNoAnswer)
{
    // The device runs at 38400 baud; at 9600 it hears only noise and stays silent.
    SerialBench bench(KV_TYPE_VEXA_COM);
    ASSERT_TRUE(bench.ok);
    // After the switch the write still succeeds. Silence is not an error: the read returns success
    // with n set to zero.
    ASSERT_EQ(bench.port.configure(9600), KVLIB_ERR_SUCCESS);
    const std::uint8_t frame[] = {0xF0, 0x01};
    std::size_t n = 0;
    ASSERT_EQ(bench.port.write(frame, sizeof frame, &n), KVLIB_ERR_SUCCESS);
    std::uint8_t answer[5];
    EXPECT_EQ(bench.port.read(answer, sizeof answer, &n), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(n, 0u);
}

TEST(SerialPort, ReadEndsAtTheTimeOutWithWhatHasArrived)
{
    // The real time-out path: the device answers 5 bytes, 8 are asked for.
    SerialBench bench(KV_TYPE_VEXA_COM);
    ASSERT_TRUE(bench.ok);
    const std::uint8_t frame[] = {0xF0, 0x01};
    std::size_t n = 0;
    ASSERT_EQ(bench.port.write(frame, sizeof frame, &n), KVLIB_ERR_SUCCESS);
    std::uint8_t answer[8];
    // Five bytes arrive where eight were asked for, so the read waits out the time-out and still
    // reports success. A second read finds nothing.
    EXPECT_EQ(bench.port.read(answer, sizeof answer, &n), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(n, 5u);
    EXPECT_EQ(bench.port.read(answer, sizeof answer, &n), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(n, 0u);
}

TEST(SerialPort, PurgeDropsWhatIsWaiting)
{
    SerialBench bench(KV_TYPE_VEXA_COM, /*fullSpeed=*/true);
    ASSERT_TRUE(bench.ok);
    const std::uint8_t frame[] = {0xF0, 0x02};
    std::size_t n = 0;
    ASSERT_EQ(bench.port.write(frame, sizeof frame, &n), KVLIB_ERR_SUCCESS);
    // Wait until the 14-byte answer is there, without taking it.
    int fd = ::open(bench.server.slavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    ::close(fd);
    // The purge drops those queued bytes, so the following read ends at the time-out with n set to
    // zero.
    bench.port.purgeInput();
    std::uint8_t answer[14];
    EXPECT_EQ(bench.port.read(answer, sizeof answer, &n), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(n, 0u);
}

TEST(SerialPort, ALineThatHangsUpFailsReadsAndWrites)
{
    SerialBench bench(KV_TYPE_VEXA_COM);
    ASSERT_TRUE(bench.ok);
    // After the simulated device leaves and the server sees the hang-up, reads and writes fail
    // with their own codes instead of returning zero bytes.
    bench.device->setGone(true);
    ASSERT_TRUE(bench.server.waitHungUp(5000));
    std::uint8_t b[4];
    std::size_t n = 0;
    EXPECT_EQ(bench.port.read(b, sizeof b, &n), KVLIB_ERR_READ_COM);
    EXPECT_EQ(bench.port.write(b, sizeof b, &n), KVLIB_ERR_WRITE_COM);
}

}  // namespace
