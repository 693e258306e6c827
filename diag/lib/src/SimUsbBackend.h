#pragma once
// The simulator back end of the USB layer: simulated devices (kvsim::SimDevice) plugged
// in by a test or built from KVLIB_USB_SIM. Their paths are "sim:N" in plug order.
// A device that went away is no longer listed, and handles already open on it fail every
// request with KVLIB_ERR_DEVICE_NOT_PRESENT. A control request the device leaves unanswered fails with
// KVLIB_ERR_TIMEOUT at once; waiting out the pipe time-out would only slow the tests.

#include "UsbLayer.h"
#include "kvsim/SimDevice.h"

#include <mutex>

namespace kvusb {

class SimUsbBackend : public UsbBackend {
public:
    const char* name() const override { return "simulator"; }
    void plug(std::shared_ptr<kvsim::SimDevice> device);
    void unplug(const std::shared_ptr<kvsim::SimDevice>& device);
    KvStatus listDevices(std::vector<std::string>* paths) override;
    KvStatus open(const std::string& path, std::unique_ptr<UsbHandle>* handle) override;

private:
    std::mutex mutex_;
    std::vector<std::pair<int, std::shared_ptr<kvsim::SimDevice>>> devices_;
    int nextId_ = 0;
};

}  // namespace kvusb
