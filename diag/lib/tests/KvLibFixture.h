#pragma once
// A fixture for tests of the public library functions: a private lock directory, a
// simulator back end with the devices a test plugs, serial devices on pseudo-terminals
// reached as COM1..COM4, and the library initialised and closed around each test.

#include "KvDevice.h"
#include "SimUsbBackend.h"
#include "kvlib/KvLib.h"
#include "kvsim/SimDevice.h"
#include "kvsim/SimSerialServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kvtest {

// Waits until `done` holds; a bound for hung code, never a speed requirement.
inline bool WaitFor(const std::function<bool()>& done, int limitMs = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline kvlib::KvDeviceRecord* Record(KvHandle h) { return static_cast<kvlib::KvDeviceRecord*>(h); }

class KvLibTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/kvlibtest-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        setenv("KVLIB_LOCK_DIR", dir_.c_str(), 1);
        for (int n = 1; n <= 4; ++n)
            unsetenv(("KVLIB_COM" + std::to_string(n)).c_str());
        backend_ = std::make_shared<kvusb::SimUsbBackend>();
        kvusb::InstallBackend(backend_);
    }

    void TearDown() override
    {
        CloseKvLib();
        servers_.clear();
        kvusb::InstallBackend(nullptr);
        unsetenv("KVLIB_LOCK_DIR");
        for (int n = 1; n <= 4; ++n)
            unsetenv(("KVLIB_COM" + std::to_string(n)).c_str());
        std::system(("rm -rf " + dir_).c_str());
    }

    std::shared_ptr<kvsim::SimDevice> Plug(int type)
    {
        auto d = std::make_shared<kvsim::SimDevice>(type);
        backend_->plug(d);
        return d;
    }

    // Serves a serial device as port n; full speed unless the test needs line timing.
    std::shared_ptr<kvsim::SimDevice> Serve(int port, int type, bool fullSpeed = true)
    {
        auto d = std::make_shared<kvsim::SimDevice>(type);
        auto server = std::make_unique<kvsim::SimSerialServer>(d);
        server->setFullSpeed(fullSpeed);
        std::string error;
        EXPECT_TRUE(server->start(&error)) << error;
        setenv(("KVLIB_COM" + std::to_string(port)).c_str(), server->slavePath().c_str(), 1);
        servers_.push_back(std::move(server));
        return d;
    }

    // Initialises the library and enumerates; the handles of slots 0..n-1.
    std::vector<KvHandle> Enumerate()
    {
        EXPECT_EQ(InitKvLib(), KVLIB_ERR_SUCCESS);
        EXPECT_EQ(InitKvUsbDeviceList(), KVLIB_ERR_SUCCESS);
        std::vector<KvHandle> handles;
        for (int i = 0; i < GetNumKvUsbDevice(); ++i)
            handles.push_back(GetKvUsbDeviceHandle(static_cast<std::uint8_t>(i)));
        return handles;
    }

    std::string dir_;
    std::shared_ptr<kvusb::SimUsbBackend> backend_;
    std::vector<std::unique_ptr<kvsim::SimSerialServer>> servers_;
};

}  // namespace kvtest
