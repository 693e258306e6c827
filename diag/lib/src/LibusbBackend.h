#pragma once
// The libusb-1.0 back end of the USB layer. The library is loaded at run time (dlopen), so
// the program starts without it; load() then answers KVLIB_ERR_USB_NOT_SUPPORTET_FROM_OS
// and only serial devices are available. Devices of our class are found by the vendor and
// product ids of kvwire; their paths are "usb:BUS:ADDRESS". The handles opened on one path
// share one libusb device handle.

#include "UsbLayer.h"

#include <map>
#include <mutex>

namespace kvusb {

class LibusbBackend : public UsbBackend {
public:
    explicit LibusbBackend(std::string libraryName = "libusb-1.0.so.0");
    ~LibusbBackend() override;

    KvStatus load();
    const char* name() const override { return "libusb"; }
    KvStatus listDevices(std::vector<std::string>* paths) override;
    KvStatus open(const std::string& path, std::unique_ptr<UsbHandle>* handle) override;

    struct Api;
    struct Device;

private:
    std::string libraryName_;
    std::shared_ptr<Api> api_;
    std::mutex mutex_;
    std::map<std::string, std::weak_ptr<Device>> open_;
};

}  // namespace kvusb
