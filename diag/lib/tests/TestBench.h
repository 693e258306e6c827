#pragma once
// Simulated devices wired to the library's real layers, for the tests: a serial device on
// a pseudo-terminal opened through SerialPort, a USB device through the USB layer's
// simulator back end, and an RF Data Link with an interface behind it.

#include "Protocol.h"
#include "SerialPort.h"
#include "SimUsbBackend.h"
#include "UsbLayer.h"
#include "kvsim/SimDevice.h"
#include "kvsim/SimSerialServer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace kvtest {

// The port's read time-out once a device has been found.
constexpr int kPortTimeoutMs = 200;

class SerialBench {
public:
    explicit SerialBench(int type, bool fullSpeed = false)
        : device(std::make_shared<kvsim::SimDevice>(type)), server(device)
    {
        server.setFullSpeed(fullSpeed);
        std::string error;
        ok = server.start(&error);
        EXPECT_TRUE(ok) << error;
        if (!ok)
            return;
        EXPECT_EQ(port.openPath(server.slavePath()), KVLIB_ERR_SUCCESS);
        EXPECT_EQ(port.configure(kvwire::SerialBaudRate(type)), KVLIB_ERR_SUCCESS);
        port.setReadTimeout(kPortTimeoutMs);
        channel.type = type;
        channel.connection = KV_CONNECTION_SERIAL;
        channel.port = &port;
    }

    std::shared_ptr<kvsim::SimDevice> device;
    kvsim::SimSerialServer server;
    kvserial::SerialPort port;
    kvproto::DeviceChannel channel;
    bool ok = false;
};

// A USB device opened as the library opens it: a control handle, and an IN pipe handle
// bound to the device's IN endpoint.
class UsbBench {
public:
    explicit UsbBench(std::shared_ptr<kvsim::SimDevice> dev, int channelType = 0, std::uint8_t subAddress = 0)
        : device(std::move(dev)), backend(std::make_shared<kvusb::SimUsbBackend>())
    {
        backend->plug(device);
        std::vector<std::string> paths;
        EXPECT_EQ(backend->listDevices(&paths), KVLIB_ERR_SUCCESS);
        EXPECT_EQ(paths.size(), 1u);
        if (paths.empty())
            return;
        EXPECT_EQ(backend->open(paths[0], &control), KVLIB_ERR_SUCCESS);
        EXPECT_EQ(backend->open(paths[0], &in), KVLIB_ERR_SUCCESS);
        EXPECT_EQ(kvusb::SelectConfiguration(control.get(), kvwire::kUsbConfiguration), KVLIB_ERR_SUCCESS);
        std::uint8_t endpoint = device->hasEndpoint(0x81) ? 0x81 : 0x82;
        EXPECT_EQ(kvusb::BindPipe(in.get(), endpoint), KVLIB_ERR_SUCCESS);
        channel.type = channelType ? channelType : device->type();
        channel.connection = KV_CONNECTION_USB;
        channel.control = control.get();
        channel.inPipe = in.get();
        channel.rfSubAddress = subAddress;
    }
    explicit UsbBench(int type) : UsbBench(std::make_shared<kvsim::SimDevice>(type)) {}

    std::shared_ptr<kvsim::SimDevice> device;
    std::shared_ptr<kvusb::SimUsbBackend> backend;
    std::unique_ptr<kvusb::UsbHandle> control, in;
    kvproto::DeviceChannel channel;
};

// An RF Data Link with an interface at sub-address 1; the channel addresses the link as
// `channelType` (80 for the interface's own slot, 110 for the link's).
inline std::shared_ptr<kvsim::SimDevice> MakeLinkWithRemote(std::shared_ptr<kvsim::SimDevice>* remote)
{
    auto link = std::make_shared<kvsim::SimDevice>(KV_TYPE_RF_DATA_LINK);
    *remote = std::make_shared<kvsim::SimDevice>(KV_TYPE_VEXA_RF);
    link->attachRemote(1, *remote);
    return link;
}

}  // namespace kvtest
