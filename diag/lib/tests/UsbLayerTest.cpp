// The USB layer: the driver requests on the simulator back end (descriptors as the
// enumeration reads them, configuration, pipes, time-outs, reads that time out, stop and
// cancel), a device that goes away, the back-end choice, and libusb loaded at run time.

#include "LibusbBackend.h"
#include "SimUsbBackend.h"
#include "TestBench.h"
#include "UsbLayer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

namespace {

using kvsim::SimDevice;
using kvtest::UsbBench;

// Reads a string descriptor and keeps the low byte of each two-byte character after the two-byte
// header. The loop condition `i + 1 < got` takes only complete pairs, so a reply of got = 10
// yields four characters (i = 2, 4, 6, 8).
std::string DescriptorText(kvusb::UsbHandle* h, std::uint8_t index)
{
    std::uint8_t buffer[255];
    std::size_t got = 0;
    EXPECT_EQ(kvusb::ReadDescriptor(h, kvusb::kDescriptorString, index, buffer, sizeof buffer, &got),
              KVLIB_ERR_SUCCESS);
    EXPECT_GE(got, 2u);
    // Byte 0 of a descriptor holds its own length, so it must equal the number of bytes the read
    // returned.
    EXPECT_EQ(buffer[0], got);
    EXPECT_EQ(buffer[1], kvusb::kDescriptorString);
    std::string text;
    for (std::size_t i = 2; i + 1 < got; i += 2)
        text += static_cast<char>(buffer[i]);
    return text;
}

// A null handle is refused with DEVICE_NOT_OPEN by vendor, configuration and pipe requests alike.
TEST(UsbLayer, ANullHandleIsNotOpen)
{
    std::uint8_t b[4];
    std::size_t got;
    EXPECT_EQ(kvusb::VendorIn(nullptr, 0xF0, 1, 0, b, sizeof b, &got), KVLIB_ERR_DEVICE_NOT_OPEN);
    EXPECT_EQ(kvusb::SelectConfiguration(nullptr, 1), KVLIB_ERR_DEVICE_NOT_OPEN);
    EXPECT_EQ(kvusb::ResetPipe(nullptr), KVLIB_ERR_DEVICE_NOT_OPEN);
}

TEST(UsbLayer, DevicesAreListedInPlugOrderAndOpenedByPath)
{
    kvusb::SimUsbBackend backend;
    auto a = std::make_shared<SimDevice>(KV_TYPE_VEXA_USB);
    auto b = std::make_shared<SimDevice>(KV_TYPE_IO_EXTENSION);
    backend.plug(a);
    backend.plug(b);
    std::vector<std::string> paths;
    ASSERT_EQ(backend.listDevices(&paths), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(paths.size(), 2u);
    std::unique_ptr<kvusb::UsbHandle> h;
    ASSERT_EQ(backend.open(paths[1], &h), KVLIB_ERR_SUCCESS);
    // paths[1] is the second device plugged, the I/O Extension, and index 5 holds its short name.
    EXPECT_EQ(DescriptorText(h.get(), 5), "Vexa I/O-Extension");
    // An unknown path fails with ENOENT cast to a status and leaves the handle null, as the next
    // check shows.
    EXPECT_EQ(backend.open("sim:99", &h), static_cast<KvStatus>(ENOENT));
    EXPECT_EQ(h, nullptr);
    // After the unplug, only the device that stays is listed.
    backend.unplug(a);
    ASSERT_EQ(backend.listDevices(&paths), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(paths.size(), 1u);
}

TEST(UsbLayer, DescriptorsCarryWhatTheEnumerationReads)
{
    auto device = std::make_shared<SimDevice>(KV_TYPE_RF_DATA_LINK);
    device->setSerialNumbers(0x00C0FFEE, 0, 0, 1);
    device->setFirmware(kvwire::PackVersion(0, 44, 0, 3));
    UsbBench bench(device);
    kvusb::UsbHandle* h = bench.control.get();

    std::uint8_t d[18];
    std::size_t got = 0;
    ASSERT_EQ(kvusb::ReadDescriptor(h, kvusb::kDescriptorDevice, 0, d, sizeof d, &got), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(got, 18u);
    // Offsets 8 and 10 of the 18-byte device descriptor hold the vendor and product IDs.
    EXPECT_EQ(kvwire::GetU16(d + 8), kvwire::kUsbVendorId);
    EXPECT_EQ(kvwire::GetU16(d + 10), kvwire::kUsbProductRfDataLink);

    EXPECT_EQ(DescriptorText(h, 1), "Kelvarin");
    EXPECT_EQ(DescriptorText(h, 2), "Kelvarin Vexa RF Data Link");
    EXPECT_EQ(DescriptorText(h, 3), "00C0FFEE");
    EXPECT_EQ(DescriptorText(h, 5), "Vexa RF Data Link");
    // Firmware: characters 0..14 the text, the low bytes of 16..19 the packed version.
    std::string firmware = DescriptorText(h, 4);
    ASSERT_EQ(firmware.size(), 20u);
    // c_str() ends the comparison at the first NUL, so whatever pads characters 9..14 after the
    // version text is not compared.
    EXPECT_STREQ(firmware.substr(0, 15).c_str(), "0.44.0.03");
    // Characters 16..19 came from the low bytes of their code units, so reading them as four bytes
    // rebuilds the packed version.
    EXPECT_EQ(kvwire::GetU32(reinterpret_cast<const std::uint8_t*>(firmware.data()) + 16),
              kvwire::PackVersion(0, 44, 0, 3));

    // The device has no string under index 9, and the request stalls.
    EXPECT_EQ(kvusb::ReadDescriptor(h, kvusb::kDescriptorString, 9, d, sizeof d, &got), KVLIB_ERR_STALL_PID);
}

TEST(UsbLayer, ConfigurationAndPipes)
{
    kvusb::SimUsbBackend backend;
    auto device = std::make_shared<SimDevice>(KV_TYPE_VEXA_USB);
    backend.plug(device);
    std::unique_ptr<kvusb::UsbHandle> control, out;
    ASSERT_EQ(backend.open("sim:0", &control), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(backend.open("sim:0", &out), KVLIB_ERR_SUCCESS);

    // A pipe can be bound only once a configuration is selected.
    EXPECT_EQ(kvusb::BindPipe(out.get(), 0x01), KVLIB_ERR_NOT_CONFIGURED);
    EXPECT_EQ(kvusb::SelectConfiguration(control.get(), 2), KVLIB_ERR_SET_CONFIGURATION_FAILED);
    EXPECT_EQ(kvusb::SelectConfiguration(control.get(), 1), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(kvusb::SelectConfiguration(control.get(), 1), KVLIB_ERR_ALREADY_CONFIGURED);

    EXPECT_EQ(kvusb::UnbindPipe(out.get()), KVLIB_ERR_NOT_BOUND);
    EXPECT_EQ(kvusb::ResetPipe(out.get()), KVLIB_ERR_NOT_BOUND);
    // The Vexa Interface on USB has no OUT endpoint 0x02.
    EXPECT_EQ(kvusb::BindPipe(out.get(), 0x02), KVLIB_ERR_PIPE_NOT_FOUND);
    EXPECT_EQ(kvusb::BindPipe(out.get(), 0x01), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(kvusb::BindPipe(out.get(), 0x01), KVLIB_ERR_ALREADY_BOUND);
    EXPECT_EQ(kvusb::ResetPipe(out.get()), KVLIB_ERR_SUCCESS);

    // Only the first two bytes are given; the other 15 are zero. The device records the whole
    // 17-byte frame unchanged.
    const std::uint8_t frame[17] = {0x8A, 0x03};
    std::size_t n = 0;
    EXPECT_EQ(out->pipeWrite(frame, sizeof frame, &n), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(n, sizeof frame);
    auto frames = device->receivedFrames();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], std::vector<std::uint8_t>(frame, frame + sizeof frame));
    std::uint8_t buffer[64];
    // A pipe bound to an OUT endpoint refuses reads.
    EXPECT_EQ(out->pipeRead(buffer, sizeof buffer, &n, 10, nullptr), KVLIB_ERR_INVALID_DIRECTION);

    EXPECT_EQ(kvusb::UnbindPipe(out.get()), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(kvusb::Unconfigure(control.get()), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(kvusb::SelectConfiguration(control.get(), 1), KVLIB_ERR_SUCCESS);
}

TEST(UsbLayer, LinkEndpointsFollowTheLinkFirmware)
{
    struct Case {
        std::uint32_t firmware;
        std::uint8_t endpoint;
    } cases[] = {
        {kvwire::PackVersion(0, 23, 0, 1), 0x01},
        {kvwire::PackVersion(0, 29, 0, 1), 0x02},
        {kvwire::PackVersion(0, 42, 0, 1), 0x01},
        {kvwire::PackVersion(0, 44, 0, 3), 0x02},
    };
    // The link's firmware chooses endpoint 1 or 2, with 0x80 added for the IN side. XOR with 0x03
    // turns 0x01 into 0x02 and back, so the other number must be absent.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firmware);
        SimDevice link(KV_TYPE_RF_DATA_LINK);
        link.setFirmware(c.firmware);
        EXPECT_TRUE(link.hasEndpoint(c.endpoint));
        EXPECT_TRUE(link.hasEndpoint(0x80 | c.endpoint));
        EXPECT_FALSE(link.hasEndpoint(c.endpoint ^ 0x03));
    }
}

TEST(UsbLayer, PipeTimeoutAndDriverVersion)
{
    UsbBench bench(KV_TYPE_VEXA_USB);
    std::uint32_t ms = 0;
    EXPECT_EQ(kvusb::GetPipeTimeout(bench.control.get(), &ms), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(ms, kvusb::kDefaultPipeTimeoutMs);
    // The timeout is set on the control handle only; the IN handle still reports the default.
    EXPECT_EQ(kvusb::SetPipeTimeout(bench.control.get(), 22000), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(kvusb::GetPipeTimeout(bench.control.get(), &ms), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(ms, 22000u);
    // Each handle keeps its own.
    EXPECT_EQ(kvusb::GetPipeTimeout(bench.in.get(), &ms), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(ms, kvusb::kDefaultPipeTimeoutMs);

    std::uint8_t version[12];
    // 11 bytes are too few for the version block, and 12 are enough.
    EXPECT_EQ(kvusb::GetDriverVersion(bench.in.get(), version, 11), KVLIB_ERR_INVALID_OUTBUFFER);
    ASSERT_EQ(kvusb::GetDriverVersion(bench.in.get(), version, sizeof version), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(kvwire::GetU16(version), 0x0200);
}

TEST(UsbLayer, PipeReadEndsByTimeoutStopOrCancel)
{
    UsbBench bench(KV_TYPE_VEXA_USB);
    std::uint8_t buffer[64];
    // got starts at 1, so the check below proves that a timeout clears it.
    std::size_t got = 1;
    EXPECT_EQ(bench.in->pipeRead(buffer, sizeof buffer, &got, 20, nullptr), KVLIB_ERR_TIMEOUT);
    EXPECT_EQ(got, 0u);

    kvlib::KvEvent stop;
    // A stop event that is already set cancels the read at once, despite its 10-second limit.
    stop.set();
    EXPECT_EQ(bench.in->pipeRead(buffer, sizeof buffer, &got, 10000, &stop), KVLIB_ERR_CANCELED);
    stop.reset();

    // A read waiting without limit ends when another thread stops it, or cancels it.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.set();
    });
    // A limit of -1 waits without end, so only the other thread's stop can end this read.
    EXPECT_EQ(bench.in->pipeRead(buffer, sizeof buffer, &got, -1, &stop), KVLIB_ERR_CANCELED);
    stopper.join();
    // The event is reset so that the cancel test below is not ended by the stop left over from
    // this one.
    stop.reset();

    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        bench.in->cancelIo();
    });
    KvStatus status;
    // Each try waits 200 ms. A timeout means the cancel came before that read started, so the read
    // is retried until the cancel lands during one.
    do {
        // A cancel that lands before the read has started is lost, as with the platform call.
        status = bench.in->pipeRead(buffer, sizeof buffer, &got, 200, &stop);
    } while (status == KVLIB_ERR_TIMEOUT);
    EXPECT_EQ(status, KVLIB_ERR_CANCELED);
    canceller.join();
}

TEST(UsbLayer, ADeviceThatGoesAwayFailsEveryRequest)
{
    UsbBench bench(KV_TYPE_VEXA_USB);
    std::thread leaver([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        bench.device->setGone(true);
    });
    std::uint8_t buffer[64];
    std::size_t got = 0;
    // With no limit and no stop event, the read ends only because the device goes away.
    EXPECT_EQ(bench.in->pipeRead(buffer, sizeof buffer, &got, -1, nullptr), KVLIB_ERR_DEVICE_NOT_PRESENT);
    leaver.join();
    // Once the device is gone, control and pipe requests fail as not present instead of stalling
    // or timing out.
    EXPECT_EQ(kvusb::VendorIn(bench.control.get(), 0xF0, 1, 0, buffer, 5, &got), KVLIB_ERR_DEVICE_NOT_PRESENT);
    EXPECT_EQ(kvusb::Unconfigure(bench.control.get()), KVLIB_ERR_DEVICE_NOT_PRESENT);
    EXPECT_EQ(kvusb::ResetPipe(bench.in.get()), KVLIB_ERR_DEVICE_NOT_PRESENT);
    std::vector<std::string> paths;
    EXPECT_EQ(bench.backend->listDevices(&paths), KVLIB_ERR_SUCCESS);
    // A device that went away is no longer listed.
    EXPECT_TRUE(paths.empty());
}

TEST(UsbLayer, UnknownVendorRequestsStall)
{
    UsbBench bench(KV_TYPE_IO_EXTENSION);
    std::uint8_t b[81];
    std::size_t got = 0;
    // Requests the I/O Extension does not know stall, both in and out.
    EXPECT_EQ(kvusb::VendorIn(bench.control.get(), 0xFA, 0, 0, b, sizeof b, &got), KVLIB_ERR_STALL_PID);
    EXPECT_EQ(kvusb::VendorOut(bench.control.get(), 0xF1, 1, 0, b, 8), KVLIB_ERR_STALL_PID);
}

TEST(UsbLayer, EnvironmentSelectsSimulatedDevices)
{
    // Two devices: a type 60 with a serial number, and a type 110 with a serial, firmware and two
    // interfaces behind it. Only two paths are listed, so the interfaces behind the link get no
    // path of their own, and paths[1] is the link.
    setenv("KVLIB_USB_SIM", "60:0000A001,110:00C0FFEE:0.44.0.3/2", 1);
    std::shared_ptr<kvusb::UsbBackend> backend;
    ASSERT_EQ(kvusb::CreateDefaultBackend(&backend), KVLIB_ERR_SUCCESS);
    ASSERT_NE(backend, nullptr);
    EXPECT_STREQ(backend->name(), "simulator");
    std::vector<std::string> paths;
    ASSERT_EQ(backend->listDevices(&paths), KVLIB_ERR_SUCCESS);
    ASSERT_EQ(paths.size(), 2u);
    std::unique_ptr<kvusb::UsbHandle> h;
    ASSERT_EQ(backend->open(paths[1], &h), KVLIB_ERR_SUCCESS);
    EXPECT_EQ(DescriptorText(h.get(), 3), "00C0FFEE");

    // 70 is not among the types the list accepts (60, 90, 110). Creation fails and leaves the
    // pointer null.
    setenv("KVLIB_USB_SIM", "70", 1);
    EXPECT_EQ(kvusb::CreateDefaultBackend(&backend), KVLIB_ERR_INVALID_FUNCTION_PARAM);
    EXPECT_EQ(backend, nullptr);
    // The variable is process-wide, so it is removed to keep it from steering the back end of
    // later tests.
    unsetenv("KVLIB_USB_SIM");
}

TEST(UsbLayer, InstalledBackendIsTheCurrentOne)
{
    auto sim = std::make_shared<kvusb::SimUsbBackend>();
    kvusb::InstallBackend(sim);
    EXPECT_EQ(kvusb::CurrentBackend(), sim);
    // Installing null leaves no current back end.
    kvusb::InstallBackend(nullptr);
    EXPECT_EQ(kvusb::CurrentBackend(), nullptr);
}

TEST(LibusbBackend, AMissingLibraryMeansNoUsbSupport)
{
    kvusb::LibusbBackend backend("libusb-that-does-not-exist.so.9");
    // A library that cannot be loaded means no USB support. Later calls report that support was
    // never initialized, rather than trying to load again.
    EXPECT_EQ(backend.load(), KVLIB_ERR_USB_NOT_SUPPORTET_FROM_OS);
    std::vector<std::string> paths;
    EXPECT_EQ(backend.listDevices(&paths), KVLIB_ERR_USB_SUPPORT_IS_NOT_INITIALIZED);
    std::unique_ptr<kvusb::UsbHandle> h;
    EXPECT_EQ(backend.open("usb:001:002", &h), KVLIB_ERR_USB_SUPPORT_IS_NOT_INITIALIZED);
}

TEST(LibusbBackend, ALibraryWithoutTheEntryPointsMeansNoUsbSupport)
{
    // The C library loads but has none of libusb's functions.
    kvusb::LibusbBackend backend("libc.so.6");
    EXPECT_EQ(backend.load(), KVLIB_ERR_USB_NOT_SUPPORTET_FROM_OS);
}

TEST(LibusbBackend, TheSystemLibraryListsOnlyOurDevices)
{
    kvusb::LibusbBackend backend;
    KvStatus status = backend.load();
    // Machines without a usable libusb skip this test instead of failing.
    if (status == KVLIB_ERR_USB_NOT_SUPPORTET_FROM_OS)
        GTEST_SKIP() << "no USB access on this machine";
    ASSERT_EQ(status, KVLIB_ERR_SUCCESS);
    std::vector<std::string> paths;
    ASSERT_EQ(backend.listDevices(&paths), KVLIB_ERR_SUCCESS);
    // No interface hardware is attached to a test machine; any path found must be usable.
    for (const auto& p : paths) {
        // rfind with position 0 checks only the prefix, so each path must begin with "usb:".
        EXPECT_EQ(p.rfind("usb:", 0), 0u);
    }
    std::unique_ptr<kvusb::UsbHandle> h;
    // A bus and address that no device has fail with ENOENT, as in the simulator.
    EXPECT_EQ(backend.open("usb:999:999", &h), static_cast<KvStatus>(ENOENT));
}

}  // namespace
