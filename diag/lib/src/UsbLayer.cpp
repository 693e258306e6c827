/*
 * Implements the typed control-request wrappers and the process-wide choice of USB back end. Each
 * wrapper wraps its arguments in a lambda and passes it to Request(), which holds the single
 * control lock while the handle runs it, so control requests from all handles never overlap. A
 * global shared pointer, guarded by its own mutex, holds the installed back end.
 * CreateDefaultBackend builds a back end from the environment and hands it to the caller without
 * installing it.
 */
#include "UsbLayer.h"

#include "LibusbBackend.h"
#include "SimUsbBackend.h"

#include <cstdlib>

namespace kvusb {

namespace detail {
std::mutex& ControlLock()
{
    // A function-local static is built on first use, so the lock exists even for a request made
    // during another file's static initialization.
    static std::mutex lock;
    return lock;
}
}  // namespace detail

KvStatus ReadDescriptor(UsbHandle* h, std::uint8_t type, std::uint8_t index, std::uint8_t* buffer,
                        std::size_t size, std::size_t* got)
{
    // This wrapper always passes language 0 to the handle.
    return Request(h, DriverRequest::ReadDescriptor,
                   [&](UsbHandle& d) { return d.readDescriptor(type, index, 0, buffer, size, got); });
}

KvStatus SelectConfiguration(UsbHandle* h, std::uint16_t value)
{
    return Request(h, DriverRequest::SelectConfiguration, [&](UsbHandle& d) { return d.selectConfiguration(value); });
}

KvStatus Unconfigure(UsbHandle* h)
{
    return Request(h, DriverRequest::Unconfigure, [&](UsbHandle& d) { return d.unconfigure(); });
}

KvStatus VendorIn(UsbHandle* h, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                  std::uint8_t* answer, std::size_t size, std::size_t* got)
{
    // r lives until Request returns, which is as long as the lambda that captures it by reference
    // needs it.
    KvVendorRequest r;
    r.request = request;
    r.value = value;
    r.index = index;
    return Request(h, DriverRequest::VendorIn, [&](UsbHandle& d) { return d.vendorIn(r, answer, size, got); });
}

KvStatus VendorOut(UsbHandle* h, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                   const std::uint8_t* data, std::size_t size)
{
    KvVendorRequest r;
    r.request = request;
    r.value = value;
    r.index = index;
    return Request(h, DriverRequest::VendorOut, [&](UsbHandle& d) { return d.vendorOut(r, data, size); });
}

KvStatus GetPipeTimeout(UsbHandle* h, std::uint32_t* ms)
{
    return Request(h, DriverRequest::GetPipeTimeout, [&](UsbHandle& d) { return d.getPipeTimeout(ms); });
}

KvStatus SetPipeTimeout(UsbHandle* h, std::uint32_t ms)
{
    return Request(h, DriverRequest::SetPipeTimeout, [&](UsbHandle& d) { return d.setPipeTimeout(ms); });
}

KvStatus GetDriverVersion(UsbHandle* h, std::uint8_t* out, std::size_t size)
{
    return Request(h, DriverRequest::DriverVersion, [&](UsbHandle& d) { return d.driverVersion(out, size); });
}

KvStatus BindPipe(UsbHandle* h, std::uint8_t endpoint)
{
    return Request(h, DriverRequest::BindPipe, [&](UsbHandle& d) { return d.bindPipe(endpoint); });
}

KvStatus UnbindPipe(UsbHandle* h)
{
    return Request(h, DriverRequest::UnbindPipe, [&](UsbHandle& d) { return d.unbindPipe(); });
}

KvStatus ResetPipe(UsbHandle* h)
{
    return Request(h, DriverRequest::ResetPipe, [&](UsbHandle& d) { return d.resetPipe(); });
}

namespace {
std::mutex g_backendLock;
std::shared_ptr<UsbBackend> g_backend;
}  // namespace

void InstallBackend(std::shared_ptr<UsbBackend> backend)
{
    std::lock_guard<std::mutex> lock(g_backendLock);
    g_backend = std::move(backend);
}

std::shared_ptr<UsbBackend> CurrentBackend()
{
    std::lock_guard<std::mutex> lock(g_backendLock);
    // A copy of the pointer is returned, so the caller keeps the back end alive even if another
    // one is installed meanwhile.
    return g_backend;
}

KvStatus CreateDefaultBackend(std::shared_ptr<UsbBackend>* backend)
{
    backend->reset();
    // The variable being set at all selects the simulator, and libusb is then not loaded.
    if (const char* text = std::getenv("KVLIB_USB_SIM")) {
        auto sim = std::make_shared<SimUsbBackend>();
        std::string error;
        auto devices = kvsim::ParseDeviceList(text, &error);
        // On a parse error nothing is plugged and *backend stays empty.
        if (!error.empty())
            return KVLIB_ERR_INVALID_FUNCTION_PARAM;
        // Devices are plugged in list order, so the first parsed device becomes "sim:0".
        for (auto& d : devices)
            sim->plug(d);
        *backend = std::move(sim);
        return KVLIB_ERR_SUCCESS;
    }
    auto usb = std::make_shared<LibusbBackend>();
    // The libusb back end is handed out only if loading succeeds; otherwise its status is returned
    // and *backend stays empty.
    KvStatus status = usb->load();
    if (status != KVLIB_ERR_SUCCESS)
        return status;
    *backend = std::move(usb);
    return KVLIB_ERR_SUCCESS;
}

}  // namespace kvusb
