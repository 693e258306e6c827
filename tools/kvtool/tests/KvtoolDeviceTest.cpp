// kvtool list, info and watch as a person runs them: simulated USB devices through
// KVLIB_USB_SIM, serial devices served on a pseudo-terminal by this test.

#include "SimUsbBackend.h"
#include "kvlib/KvLib.h"
#include "kvsim/SimDevice.h"
#include "kvsim/SimSerialServer.h"

#include "KvtoolRun.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using kvtooltest::Result;
using kvtooltest::RunKvtool;

// Each test gets its own lock directory and starts with no simulated USB list and no COM2
// override, so settings from one test do not leak into the next.
class KvtoolDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/kvtooltest-XXXXXX";
        ASSERT_NE(mkdtemp(dir), nullptr);
        dir_ = dir;
        setenv("KVLIB_LOCK_DIR", dir_.c_str(), 1);
        unsetenv("KVLIB_USB_SIM");
        unsetenv("KVLIB_COM2");
    }
    void TearDown() override
    {
        unsetenv("KVLIB_LOCK_DIR");
        unsetenv("KVLIB_USB_SIM");
        unsetenv("KVLIB_COM2");
        std::system(("rm -rf " + dir_).c_str());
    }
    // Serves a simulated device on a pseudo-terminal and points KVLIB_COM2 at it, so "--com 2" in
    // kvtool reaches it. The device is returned so the test can set its values.
    std::shared_ptr<kvsim::SimDevice> Serve(int type)
    {
        auto d = std::make_shared<kvsim::SimDevice>(type);
        server_ = std::make_unique<kvsim::SimSerialServer>(d);
        std::string error;
        EXPECT_TRUE(server_->start(&error)) << error;
        setenv("KVLIB_COM2", server_->slavePath().c_str(), 1);
        return d;
    }
    std::string dir_;
    std::unique_ptr<kvsim::SimSerialServer> server_;
};

TEST_F(KvtoolDevice, ListPrintsOneLinePerSlot)
{
    setenv("KVLIB_USB_SIM", "60:0000A001,110:00C0FFEE/2,90:00000090:0.12.0.7", 1);
    Result r = RunKvtool({"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string lines[] = {"0\t60\tVexa Interface\t0000A001\t1.66.0.03\n",
                                 "1\t110\tVexa RF Data Link\t00C0FFEE\t0.44.0.03\n",
                                 "4\t90\tVexa I/O-Extension\t00000090\t0.12.0.07\n"};
    for (const auto& line : lines)
        EXPECT_NE(r.out.find(line), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("2\t80\tVexa Interface (RF:1)\t"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("3\t80\tVexa Interface (RF:2)\t"), std::string::npos) << r.out;

    // An empty device list makes list fail with exit status 1. It prints nothing on stdout and a
    // single error line on stderr.
    setenv("KVLIB_USB_SIM", "", 1);
    r = RunKvtool({"list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "InitKvUsbDeviceList: KVLIB_ERR_DEVICE_NOT_FOUND (0xE0001100) Error: The specified device is not found.\n");
}

TEST_F(KvtoolDevice, InfoOnUsbAndSerialDevices)
{
    setenv("KVLIB_USB_SIM", "90,60:00C0FFEE:1.60.0.2", 1);
    // Index 1 is the second entry, the type-60 device. Looking it up by serial number "C0FFEE"
    // must give the same output.
    Result r = RunKvtool({"--usb", "1", "info"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "type: 60\nserial: 00C0FFEE\nfirmware: 1.60.0.02\n");
    r = RunKvtool({"--usb-serial", "C0FFEE", "info"});
    EXPECT_EQ(r.out, "type: 60\nserial: 00C0FFEE\nfirmware: 1.60.0.02\n");

    auto device = Serve(KV_TYPE_VEXA_COM);
    // The first serial number, 0x12AB, is printed as eight hex digits: 000012AB.
    device->setSerialNumbers(0x12AB, 0, 0, 1);
    r = RunKvtool({"--com", "2", "--type", "70", "info"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "type: 70\nserial: 000012AB\nfirmware: 1.66.0.03\n");
}

TEST_F(KvtoolDevice, WatchPrintsTheAreaAndResetsTheOutputs)
{
    auto device = Serve(KV_TYPE_VEXA_COM);
    device->setInputs(0, 0x81);
    device->setAnalog(200, 300);
    kvsim::SimDevice::LiveValues live;
    live.a1 = 11, live.a2 = 12, live.az = 13, live.d1 = 14, live.d2 = 15, live.ir = 0x13, live.extensions = 2;
    device->setLiveValues(live);
    std::atomic<bool> done{false}, seen{false};
    // The outputs byte is 0x5A only while watch runs, because watch resets it afterwards. So a
    // thread samples it every 200 µs during the run.
    std::thread watcher([&] {
        while (!done) {
            if (device->outputs(0) == 0x5A)
                seen = true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    Result r = RunKvtool({"--com", "2", "--type", "70", "watch", "--cycles", "30", "--outputs", "0x5A"});
    done = true;
    watcher.join();
    EXPECT_EQ(r.status, 0) << r.err;
    // Inputs 0x81 print as 129 and ir 0x13 as 19. The cycle count is checked separately, because
    // the device may run past 30 before the transfer stops.
    const std::string expected = "inputs: 129\nax: 200\nay: 300\na1: 11\na2: 12\naz: 13\nsupply: 900\nd1: 14\n"
                                 "d2: 15\nir: 19\nax_ohm: 711\nextensions: 2\ncycles: ";
    EXPECT_EQ(r.out.substr(0, expected.size()), expected) << r.out;
    EXPECT_GE(std::atoi(r.out.c_str() + expected.size()), 30);
    EXPECT_TRUE(seen);
    // After watch, its final reset has turned the outputs off again.
    EXPECT_EQ(device->outputs(0), 0);
}

TEST_F(KvtoolDevice, FailuresAndBadArguments)
{
    Result r = RunKvtool({"--com", "0", "--type", "70", "info"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "OpenKvCommDevice: KVLIB_ERR_PORT_NUMBER (0xE0001900) Error: Only COM1...COM4 support.\n");

    auto device = Serve(KV_TYPE_VEXA_COM);
    // The device stops answering early, so the transfer thread ends before 100000 cycles. watch
    // must then exit with 1, print nothing on stdout, and report the thread as not running.
    device->stopAnsweringAfter(5);
    r = RunKvtool({"--com", "2", "--type", "70", "--scan", "5", "watch", "--cycles", "100000"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("KVLIB_ERR_THREAD_NOT_RUNNING"), std::string::npos) << r.err;

    // Each case must exit with 2 and print nothing on stdout. The cases are: an extra argument to
    // list or info, a cycle count of 0, an outputs byte over 255, and --cycles with no value.
    const std::vector<std::vector<std::string>> bad = {
        {"list", "x"},
        {"--com", "2", "--type", "70", "info", "x"},
        {"--com", "2", "--type", "70", "watch", "--cycles", "0"},
        {"--com", "2", "--type", "70", "watch", "--outputs", "256"},
        {"--com", "2", "--type", "70", "watch", "--cycles"},
    };
    device->stopAnsweringAfter(-1);
    for (const auto& args : bad) {
        Result b = RunKvtool(args);
        EXPECT_EQ(b.status, 2) << args.back();
        EXPECT_EQ(b.out, "");
    }
}

TEST_F(KvtoolDevice, DeviceOpenInAnotherProcess)
{
    // The test itself opens a simulated USB device through an installed backend. Then kvtool,
    // given the same serial number, must find it in use and fail with exit status 1.
    auto backend = std::make_shared<kvusb::SimUsbBackend>();
    auto device = std::make_shared<kvsim::SimDevice>(KV_TYPE_VEXA_USB);
    device->setSerialNumbers(0xBEEF01, 0, 0, 1);
    backend->plug(device);
    kvusb::InstallBackend(backend);
    ASSERT_EQ(InitKvLib(), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(InitKvUsbDeviceList(), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(OpenKvUsbDevice(GetKvUsbDeviceHandle(0)), KVLIB_ERR_SUCCESS);

    setenv("KVLIB_USB_SIM", "60:00BEEF01", 1);
    Result r = RunKvtool({"--usb", "0", "info"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("OpenKvUsbDevice: KVLIB_ERR_USB_DEVICE_IS_IN_USE (0xE0001295)"), std::string::npos) << r.err;

    // Once the test has closed the library and removed its backend, the same kvtool call succeeds.
    EXPECT_EQ(CloseKvLib(), KVLIB_ERR_SUCCESS);
    kvusb::InstallBackend(nullptr);
    r = RunKvtool({"--usb", "0", "info"});
    EXPECT_EQ(r.status, 0) << r.err;
}

}  // namespace
