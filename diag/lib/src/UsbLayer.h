#pragma once
// The USB layer: one operation per request of the USB driver interface that the protocol
// code was written against, with two back ends behind it (libusb-1.0 for real devices,
// the device simulator). Code above this layer never knows which back end it talks to.
//
// A device path is opened into handles. The library opens three per device: one for
// control requests, one for the OUT pipe and one for the IN pipe; each keeps its own
// time-out and, once bound, its own endpoint. All control requests of the process pass
// through Request(), which holds one process-wide lock for the call.

#include "KvEvent.h"
#include "kvlib/KvProtocol.h"
#include "kvlib/KvStatus.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kvusb {

// The driver request codes; Request() names the operation by them.
enum class DriverRequest : std::uint32_t {
    ReadDescriptor = 0x80942006,
    SelectConfiguration = 0x80942024,
    Unconfigure = 0x80942028,
    VendorIn = 0x80942032,
    VendorOut = 0x80942035,
    GetPipeTimeout = 0x8094203C,
    SetPipeTimeout = 0x80942040,
    DriverVersion = 0x8094206C,
    BindPipe = 0x80942078,
    UnbindPipe = 0x8094207C,
    ResetPipe = 0x80942080,
};

inline constexpr std::uint8_t kDescriptorDevice = 1;
inline constexpr std::uint8_t kDescriptorString = 3;
inline constexpr std::size_t kDeviceDescriptorSize = 18;
inline constexpr std::size_t kDriverVersionSize = 12;
inline constexpr std::uint32_t kDefaultPipeTimeoutMs = 5000;

// One open handle on a device path. Failures are library status codes (the USB driver
// codes 0xE000xxxx) or platform error numbers.
class UsbHandle {
public:
    virtual ~UsbHandle() = default;

    // Control requests; call them through Request() and the wrappers below.
    virtual KvStatus readDescriptor(std::uint8_t type, std::uint8_t index, std::uint16_t language,
                                    std::uint8_t* buffer, std::size_t size, std::size_t* got) = 0;
    virtual KvStatus selectConfiguration(std::uint16_t value) = 0;
    virtual KvStatus unconfigure() = 0;
    virtual KvStatus vendorIn(const KvVendorRequest& request, std::uint8_t* answer, std::size_t size,
                              std::size_t* got) = 0;
    virtual KvStatus vendorOut(const KvVendorRequest& request, const std::uint8_t* data, std::size_t size) = 0;
    virtual KvStatus getPipeTimeout(std::uint32_t* ms) = 0;
    virtual KvStatus setPipeTimeout(std::uint32_t ms) = 0;
    virtual KvStatus driverVersion(std::uint8_t* out, std::size_t size) = 0;
    virtual KvStatus bindPipe(std::uint8_t endpoint) = 0;
    virtual KvStatus unbindPipe() = 0;
    virtual KvStatus resetPipe() = 0;

    // Data pipe transfers on the bound endpoint; these are not control requests.
    virtual KvStatus pipeWrite(const std::uint8_t* data, std::size_t size, std::size_t* written) = 0;
    // Waits up to timeoutMs for the device's answer. KVLIB_ERR_TIMEOUT when none came,
    // KVLIB_ERR_CANCELED when `stop` was set first (stop may be null).
    virtual KvStatus pipeRead(std::uint8_t* buffer, std::size_t size, std::size_t* got, int timeoutMs,
                              const kvlib::KvEvent* stop) = 0;
    // Ends a pipeRead() that another thread waits in.
    virtual void cancelIo() = 0;
};

class UsbBackend {
public:
    virtual ~UsbBackend() = default;
    virtual const char* name() const = 0;
    // Paths of the present devices of our class, in a stable order.
    virtual KvStatus listDevices(std::vector<std::string>* paths) = 0;
    virtual KvStatus open(const std::string& path, std::unique_ptr<UsbHandle>* handle) = 0;
};

// The one routine for control requests: checks the handle, holds the USB lock, calls op.
template <class Op>
KvStatus Request(UsbHandle* handle, DriverRequest code, Op&& op);

// Typed forms of the driver requests, each through Request().
KvStatus ReadDescriptor(UsbHandle* h, std::uint8_t type, std::uint8_t index, std::uint8_t* buffer,
                        std::size_t size, std::size_t* got);
KvStatus SelectConfiguration(UsbHandle* h, std::uint16_t value);
KvStatus Unconfigure(UsbHandle* h);
KvStatus VendorIn(UsbHandle* h, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                  std::uint8_t* answer, std::size_t size, std::size_t* got);
KvStatus VendorOut(UsbHandle* h, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                   const std::uint8_t* data, std::size_t size);
KvStatus GetPipeTimeout(UsbHandle* h, std::uint32_t* ms);
KvStatus SetPipeTimeout(UsbHandle* h, std::uint32_t ms);
KvStatus GetDriverVersion(UsbHandle* h, std::uint8_t* out, std::size_t size);
KvStatus BindPipe(UsbHandle* h, std::uint8_t endpoint);
KvStatus UnbindPipe(UsbHandle* h);
KvStatus ResetPipe(UsbHandle* h);

// Which back end the library uses. Installed explicitly (tests) or created from the
// environment: KVLIB_USB_SIM set selects simulated devices (see kvsim::ParseDeviceList),
// otherwise libusb-1.0 is loaded at run time.
void InstallBackend(std::shared_ptr<UsbBackend> backend);
std::shared_ptr<UsbBackend> CurrentBackend();
// KVLIB_ERR_USB_NOT_SUPPORTET_FROM_OS when libusb cannot be loaded;
// KVLIB_ERR_INVALID_FUNCTION_PARAM when KVLIB_USB_SIM cannot be read.
KvStatus CreateDefaultBackend(std::shared_ptr<UsbBackend>* backend);

namespace detail {
std::mutex& ControlLock();
}

template <class Op>
KvStatus Request(UsbHandle* handle, DriverRequest, Op&& op)
{
    if (handle == nullptr)
        return KVLIB_ERR_DEVICE_NOT_OPEN;
    std::lock_guard<std::mutex> lock(detail::ControlLock());
    return op(*handle);
}

}  // namespace kvusb
