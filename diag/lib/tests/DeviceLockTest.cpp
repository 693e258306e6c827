// The "device in use" lock: held by name, refused to a second holder in this process and
// in another, released on release and when the holding process ends, and never made in a
// directory someone else could control.

#include "DeviceLock.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kvlib::DeviceLock;

class DeviceLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/kvlock-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        setenv("KVLIB_LOCK_DIR", (dir_ + "/locks").c_str(), 1);
    }
    void TearDown() override { unsetenv("KVLIB_LOCK_DIR"); }

    // Runs `body` in a child process and returns its exit status.
    template <class F>
    int InChild(F body)
    {
        pid_t pid = fork();
        if (pid == 0)
            _exit(body());
        int status = 0;
        waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string dir_;
};

TEST_F(DeviceLockTest, SecondHolderIsRefusedUntilRelease)
{
    DeviceLock a, b;
    EXPECT_EQ(a.acquire("KV_VEXA_IF_USB_0000A001"), KVLIB_ERR_SUCCESS);
    EXPECT_TRUE(a.held());
    EXPECT_EQ(b.acquire("KV_VEXA_IF_USB_0000A001"), KVLIB_ERR_USB_DEVICE_IS_IN_USE);
    EXPECT_FALSE(b.held());
    EXPECT_EQ(b.acquire("KV_VEXA_IF_USB_0000A002"), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(a.release(), KVLIB_ERR_SUCCESS);
    DeviceLock c;
    EXPECT_EQ(c.acquire("KV_VEXA_IF_USB_0000A001"), KVLIB_ERR_SUCCESS);
}

TEST_F(DeviceLockTest, ReleaseWithoutHoldingIsRefused)
{
    DeviceLock a;
    EXPECT_EQ(a.release(), KVLIB_ERR_USB_MUT1);
}

TEST_F(DeviceLockTest, AnotherProcessIsRefusedWhileHeld)
{
    DeviceLock a;
    ASSERT_EQ(a.acquire("KV_VEXA_RF_DATA_LINK_00C0FFEE"), KVLIB_ERR_SUCCESS);
    int result = InChild([] {
        DeviceLock b;
        return b.acquire("KV_VEXA_RF_DATA_LINK_00C0FFEE") == KVLIB_ERR_USB_DEVICE_IS_IN_USE ? 0 : 1;
    });
    EXPECT_EQ(result, 0);
}

TEST_F(DeviceLockTest, TheLockEndsWithTheProcess)
{
    // The child takes the lock and ends without releasing it, as a crashed program would.
    int result = InChild([] {
        auto* leaked = new DeviceLock;
        return leaked->acquire("KV_VEXA_IO_EXTENSION_0000B001") == KVLIB_ERR_SUCCESS ? 0 : 1;
    });
    ASSERT_EQ(result, 0);
    DeviceLock a;
    EXPECT_EQ(a.acquire("KV_VEXA_IO_EXTENSION_0000B001"), KVLIB_ERR_SUCCESS);
}

TEST_F(DeviceLockTest, NamesCannotLeaveTheLockDirectory)
{
    DeviceLock a, b;
    EXPECT_EQ(a.acquire("../../escape"), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(access((dir_ + "/escape.lock").c_str(), F_OK), -1);
    EXPECT_EQ(b.acquire("../../escape"), KVLIB_ERR_USB_DEVICE_IS_IN_USE);
}

TEST_F(DeviceLockTest, ALinkInPlaceOfTheDirectoryIsRefused)
{
    ASSERT_EQ(symlink("/tmp", (dir_ + "/locks").c_str()), 0);
    DeviceLock a;
    EXPECT_EQ(a.acquire("KV_VEXA_IF_USB_1"), KVLIB_ERR_USB_MUT0);
}

TEST_F(DeviceLockTest, AFileInPlaceOfTheDirectoryIsRefused)
{
    FILE* f = std::fopen((dir_ + "/locks").c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    DeviceLock a;
    EXPECT_EQ(a.acquire("KV_VEXA_IF_USB_1"), KVLIB_ERR_USB_MUT0);
}

}  // namespace
