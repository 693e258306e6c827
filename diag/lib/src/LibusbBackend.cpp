/*
 * Implements the USB back end on libusb-1.0, with its entry points looked up at run time. load()
 * opens the library, resolves the entry points into an Api and creates one context; listDevices
 * and open work only after that. open keeps a map from path to a weakly held Device, so handles on
 * one path share one libusb device handle, its configuration and the claim of interface 0. Each
 * LibusbHandle keeps its own bound endpoint, timeout and cancel event. Because every Device holds
 * the Api, the library stays loaded until the last device closes.
 */
#include "LibusbBackend.h"

#include "Deadline.h"

#include <libusb.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>

namespace kvusb {

// The entry points of libusb-1.0 this back end uses, looked up by name.
struct LibusbBackend::Api {
    // The destructor calls exit only when both the context and exit are set, which is why load()
    // clears context after a failed init.
    void* library = nullptr;
    libusb_context* context = nullptr;

    decltype(&libusb_init) init = nullptr;
    decltype(&libusb_exit) exit = nullptr;
    decltype(&libusb_get_device_list) getDeviceList = nullptr;
    decltype(&libusb_free_device_list) freeDeviceList = nullptr;
    decltype(&libusb_get_device_descriptor) getDeviceDescriptor = nullptr;
    decltype(&libusb_get_bus_number) getBusNumber = nullptr;
    decltype(&libusb_get_device_address) getDeviceAddress = nullptr;
    decltype(&libusb_open) openDevice = nullptr;
    decltype(&libusb_close) closeDevice = nullptr;
    decltype(&libusb_control_transfer) controlTransfer = nullptr;
    decltype(&libusb_bulk_transfer) bulkTransfer = nullptr;
    decltype(&libusb_interrupt_transfer) interruptTransfer = nullptr;
    decltype(&libusb_set_configuration) setConfiguration = nullptr;
    decltype(&libusb_claim_interface) claimInterface = nullptr;
    decltype(&libusb_release_interface) releaseInterface = nullptr;
    decltype(&libusb_set_auto_detach_kernel_driver) setAutoDetach = nullptr;
    decltype(&libusb_clear_halt) clearHalt = nullptr;
    decltype(&libusb_get_device) getDevice = nullptr;
    decltype(&libusb_get_active_config_descriptor) getActiveConfig = nullptr;
    decltype(&libusb_free_config_descriptor) freeConfig = nullptr;
    decltype(&libusb_alloc_transfer) allocTransfer = nullptr;
    decltype(&libusb_free_transfer) freeTransfer = nullptr;
    decltype(&libusb_submit_transfer) submitTransfer = nullptr;
    decltype(&libusb_cancel_transfer) cancelTransfer = nullptr;
    decltype(&libusb_handle_events_timeout_completed) handleEvents = nullptr;

    // exit runs before dlclose because exit itself lives in the library being closed.
    ~Api()
    {
        if (context && exit)
            exit(context);
        if (library)
            dlclose(library);
    }
};

// One opened device, shared by the handles opened on its path.
struct LibusbBackend::Device {
    // Shared ownership of the Api keeps the library loaded while this device is open, even after
    // the back end is gone.
    std::shared_ptr<Api> api;
    libusb_device_handle* handle = nullptr;
    int configuration = 0;  // selected configuration value, 0 when unconfigured
    bool claimed = false;

    // Runs when the last LibusbHandle on the path goes away. The interface is released before the
    // handle is closed.
    ~Device()
    {
        if (claimed)
            api->releaseInterface(handle, 0);
        if (handle)
            api->closeDevice(handle);
    }
};

namespace {

// bmRequestType of our vendor requests (the enum constants of libusb.h do not combine in C++20).
constexpr std::uint8_t kVendorIn = 0xC0;   // device to host, vendor, device
constexpr std::uint8_t kVendorOut = 0x40;  // host to device, vendor, device

// Most libusb codes map to KVLIB codes. Access denied and interrupted map to the errno values
// EACCES and EINTR, and any code not listed becomes KVLIB_ERR_STATUS_NOT_MAPPED.
KvStatus MapError(int error)
{
    switch (error) {
    case LIBUSB_SUCCESS:
        return KVLIB_ERR_SUCCESS;
    case LIBUSB_ERROR_IO:
        return KVLIB_ERR_FAILED;
    case LIBUSB_ERROR_INVALID_PARAM:
        return KVLIB_ERR_INVALID_PARAMETER;
    case LIBUSB_ERROR_ACCESS:
        return EACCES;
    case LIBUSB_ERROR_NO_DEVICE:
        return KVLIB_ERR_DEVICE_NOT_PRESENT;
    case LIBUSB_ERROR_NOT_FOUND:
        return KVLIB_ERR_INTERFACE_NOT_FOUND;
    case LIBUSB_ERROR_BUSY:
        return KVLIB_ERR_ERROR_BUSY;
    case LIBUSB_ERROR_TIMEOUT:
        return KVLIB_ERR_TIMEOUT;
    case LIBUSB_ERROR_OVERFLOW:
        return KVLIB_ERR_DATA_OVERRUN;
    case LIBUSB_ERROR_PIPE:
        return KVLIB_ERR_STALL_PID;
    case LIBUSB_ERROR_INTERRUPTED:
        return EINTR;
    case LIBUSB_ERROR_NO_MEM:
        return KVLIB_ERR_NO_MEMORY;
    case LIBUSB_ERROR_NOT_SUPPORTED:
        return KVLIB_ERR_NOT_SUPPORTED;
    default:
        return KVLIB_ERR_STATUS_NOT_MAPPED;
    }
}

// Turns the end state of an asynchronous transfer into a status. Error and any other state not
// listed become KVLIB_ERR_FAILED.
KvStatus MapTransferStatus(libusb_transfer_status status)
{
    switch (status) {
    case LIBUSB_TRANSFER_COMPLETED:
        return KVLIB_ERR_SUCCESS;
    case LIBUSB_TRANSFER_TIMED_OUT:
        return KVLIB_ERR_TIMEOUT;
    case LIBUSB_TRANSFER_CANCELLED:
        return KVLIB_ERR_CANCELED;
    case LIBUSB_TRANSFER_STALL:
        return KVLIB_ERR_ENDPOINT_HALTED;
    case LIBUSB_TRANSFER_NO_DEVICE:
        return KVLIB_ERR_DEVICE_NOT_PRESENT;
    case LIBUSB_TRANSFER_OVERFLOW:
        return KVLIB_ERR_DATA_OVERRUN;
    default:
        return KVLIB_ERR_FAILED;
    }
}

bool OurDevice(const libusb_device_descriptor& d)
{
    return d.idVendor == kvwire::kUsbVendorId &&
           (d.idProduct == kvwire::kUsbProductInterface || d.idProduct == kvwire::kUsbProductIoExtension ||
            d.idProduct == kvwire::kUsbProductRfDataLink);
}

// Bus and address are zero-padded to three digits, so bus 1 address 5 gives "usb:001:005". This
// makes the sort in listDevices order paths by bus, then by address.
std::string PathOf(LibusbBackend::Api& api, libusb_device* device)
{
    char path[32];
    std::snprintf(path, sizeof path, "usb:%03u:%03u", api.getBusNumber(device), api.getDeviceAddress(device));
    return path;
}

// Configuration and the claim of interface 0 live in the shared Device, so a change made through
// one handle is seen by the other handles on the same path.
class LibusbHandle : public UsbHandle {
public:
    explicit LibusbHandle(std::shared_ptr<LibusbBackend::Device> device) : device_(std::move(device)) {}

    KvStatus readDescriptor(std::uint8_t type, std::uint8_t index, std::uint16_t language, std::uint8_t* buffer,
                            std::size_t size, std::size_t* got) override
    {
        *got = 0;
        // wValue carries the descriptor type in the high byte and the index in the low byte. The
        // length is capped at 0xFFFF to fit the 16-bit field. A short answer still counts as
        // success, with its length in got.
        int r = api().controlTransfer(device_->handle, LIBUSB_ENDPOINT_IN, LIBUSB_REQUEST_GET_DESCRIPTOR,
                                      static_cast<std::uint16_t>(type << 8 | index), language, buffer,
                                      static_cast<std::uint16_t>(std::min<std::size_t>(size, 0xFFFF)), timeoutMs_);
        if (r < 0)
            return MapError(r);
        *got = static_cast<std::size_t>(r);
        return KVLIB_ERR_SUCCESS;
    }

    KvStatus selectConfiguration(std::uint16_t value) override
    {
        // Asking for the current value again is refused before any call. The configuration field
        // changes only after the claim succeeds, so a failed claim leaves it as it was.
        if (device_->configuration == value)
            return KVLIB_ERR_ALREADY_CONFIGURED;
        // Auto-detach lets the claim below take interface 0 from a kernel driver that holds it.
        api().setAutoDetach(device_->handle, 1);
        int r = api().setConfiguration(device_->handle, value);
        if (r < 0)
            return r == LIBUSB_ERROR_NOT_FOUND ? KVLIB_ERR_SET_CONFIGURATION_FAILED : MapError(r);
        r = api().claimInterface(device_->handle, 0);
        if (r < 0)
            return MapError(r);
        device_->claimed = true;
        device_->configuration = value;
        return KVLIB_ERR_SUCCESS;
    }

    KvStatus unconfigure() override
    {
        if (device_->claimed) {
            api().releaseInterface(device_->handle, 0);
            device_->claimed = false;
        }
        device_->configuration = 0;
        // libusb treats configuration -1 as the unconfigured state. The interface is released
        // before this call, and the field is reset even if the call fails.
        int r = api().setConfiguration(device_->handle, -1);
        return r < 0 ? MapError(r) : KVLIB_ERR_SUCCESS;
    }

    KvStatus vendorIn(const KvVendorRequest& request, std::uint8_t* answer, std::size_t size,
                      std::size_t* got) override
    {
        *got = 0;
        int r = api().controlTransfer(device_->handle,
                                      kVendorIn,
                                      request.request, request.value, request.index, answer,
                                      static_cast<std::uint16_t>(std::min<std::size_t>(size, 0xFFFF)), timeoutMs_);
        if (r < 0)
            return MapError(r);
        *got = static_cast<std::size_t>(r);
        return KVLIB_ERR_SUCCESS;
    }

    KvStatus vendorOut(const KvVendorRequest& request, const std::uint8_t* data, std::size_t size) override
    {
        // Sizes above 0xFFFF cannot fit the 16-bit length field and are refused. A transfer that
        // moves fewer bytes than size reports a short transfer.
        if (size > 0xFFFF)
            return KVLIB_ERR_INVALID_INBUFFER;
        // libusb takes a non-const buffer for both directions; it only reads it here.
        int r = api().controlTransfer(device_->handle,
                                      kVendorOut,
                                      request.request, request.value, request.index, const_cast<std::uint8_t*>(data),
                                      static_cast<std::uint16_t>(size), timeoutMs_);
        if (r < 0)
            return MapError(r);
        return static_cast<std::size_t>(r) == size ? KVLIB_ERR_SUCCESS : KVLIB_ERR_ERROR_SHORT_TRANSFER;
    }

    KvStatus getPipeTimeout(std::uint32_t* ms) override
    {
        *ms = timeoutMs_;
        return KVLIB_ERR_SUCCESS;
    }

    KvStatus setPipeTimeout(std::uint32_t ms) override
    {
        timeoutMs_ = ms;
        return KVLIB_ERR_SUCCESS;
    }

    KvStatus driverVersion(std::uint8_t* out, std::size_t size) override
    {
        if (size < kDriverVersionSize)
            return KVLIB_ERR_INVALID_OUTBUFFER;
        std::memset(out, 0, kDriverVersionSize);
        kvwire::PutU16(out, kvwire::kDriverVersion);
        return KVLIB_ERR_SUCCESS;
    }

    KvStatus bindPipe(std::uint8_t endpoint) override
    {
        // Endpoint 0 marks an unbound handle. The search walks every interface and alternate
        // setting of the active configuration and stops after the first setting that holds the
        // address. Only bulk and interrupt endpoints are accepted, and the endpoint's kind decides
        // which transfer call the pipe uses.
        if (endpoint_ != 0)
            return KVLIB_ERR_ALREADY_BOUND;
        if (device_->configuration == 0)
            return KVLIB_ERR_NOT_CONFIGURED;
        libusb_config_descriptor* config = nullptr;
        int r = api().getActiveConfig(api().getDevice(device_->handle), &config);
        if (r < 0)
            return MapError(r);
        int kind = -1;
        for (int i = 0; i < config->bNumInterfaces && kind < 0; ++i)
            for (int a = 0; a < config->interface[i].num_altsetting && kind < 0; ++a) {
                const auto& alt = config->interface[i].altsetting[a];
                for (int e = 0; e < alt.bNumEndpoints; ++e)
                    if (alt.endpoint[e].bEndpointAddress == endpoint)
                        kind = alt.endpoint[e].bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
            }
        api().freeConfig(config);
        if (kind != LIBUSB_TRANSFER_TYPE_BULK && kind != LIBUSB_TRANSFER_TYPE_INTERRUPT)
            return KVLIB_ERR_PIPE_NOT_FOUND;
        interrupt_ = kind == LIBUSB_TRANSFER_TYPE_INTERRUPT;
        endpoint_ = endpoint;
        return KVLIB_ERR_SUCCESS;
    }

    KvStatus unbindPipe() override
    {
        if (endpoint_ == 0)
            return KVLIB_ERR_NOT_BOUND;
        endpoint_ = 0;
        return KVLIB_ERR_SUCCESS;
    }

    KvStatus resetPipe() override
    {
        if (endpoint_ == 0)
            return KVLIB_ERR_NOT_BOUND;
        return MapError(api().clearHalt(device_->handle, endpoint_));
    }

    KvStatus pipeWrite(const std::uint8_t* data, std::size_t size, std::size_t* written) override
    {
        *written = 0;
        // endpoint_ is read once, so the checks and the transfer use the same value even if
        // another thread unbinds the pipe meanwhile.
        std::uint8_t endpoint = endpoint_;
        if (endpoint == 0)
            return KVLIB_ERR_NOT_BOUND;
        if (endpoint & LIBUSB_ENDPOINT_IN)
            return KVLIB_ERR_INVALID_DIRECTION;
        int done = 0;
        auto transfer = interrupt_ ? api().interruptTransfer : api().bulkTransfer;
        // A synchronous call bounded by the handle's timeout. written reports the bytes that moved
        // even when an error comes back, for example after a timeout.
        int r = transfer(device_->handle, endpoint, const_cast<std::uint8_t*>(data), static_cast<int>(size), &done,
                         timeoutMs_);
        *written = static_cast<std::size_t>(done);
        return MapError(r);
    }

    KvStatus pipeRead(std::uint8_t* buffer, std::size_t size, std::size_t* got, int timeoutMs,
                      const kvlib::KvEvent* stop) override
    {
        *got = 0;
        std::uint8_t endpoint = endpoint_;
        if (endpoint == 0)
            return KVLIB_ERR_NOT_BOUND;
        if (!(endpoint & LIBUSB_ENDPOINT_IN))
            return KVLIB_ERR_INVALID_DIRECTION;
        // The transfer is asynchronous so that the wait can be cut short. Its libusb timeout is 0,
        // meaning no limit, and the Deadline below does the timing instead.
        libusb_transfer* t = api().allocTransfer(0);
        if (!t)
            return KVLIB_ERR_NO_MEMORY;
        int completed = 0;
        // The callback only raises completed through user_data; handleEvents returns once that
        // flag is set.
        auto done = [](libusb_transfer* x) { *static_cast<int*>(x->user_data) = 1; };
        if (interrupt_)
            libusb_fill_interrupt_transfer(t, device_->handle, endpoint, buffer, static_cast<int>(size), done,
                                           &completed, 0);
        else
            libusb_fill_bulk_transfer(t, device_->handle, endpoint, buffer, static_cast<int>(size), done, &completed,
                                      0);
        // Clears any cancel left from before this call, so only a cancelIo made from here on ends
        // this read.
        cancel_.reset();
        int r = api().submitTransfer(t);
        if (r < 0) {
            api().freeTransfer(t);
            return MapError(r);
        }
        // Handle events in short slices so a stop or a cancel ends the wait promptly.
        kvlib::Deadline deadline(timeoutMs);
        bool cancelled = false;
        KvStatus reason = KVLIB_ERR_SUCCESS;
        // The loop keeps handling events until the callback fires, even after a cancel. libusb
        // owns the transfer until then, and it must not be freed earlier.
        while (!completed) {
            if (!cancelled) {
                // Whichever of the stop event, cancelIo or the deadline is seen first decides the
                // reason, and the transfer is cancelled only once.
                if (stop && stop->isSet())
                    reason = KVLIB_ERR_CANCELED;
                else if (cancel_.isSet())
                    reason = KVLIB_ERR_CANCELED;
                else if (deadline.expired())
                    reason = KVLIB_ERR_TIMEOUT;
                if (reason != KVLIB_ERR_SUCCESS) {
                    cancelled = true;
                    api().cancelTransfer(t);
                }
            }
            // Each wait lasts at most 10 ms. A negative remainder, anything above 10, and every
            // wait after a cancel all become 10 ms, so a stop is noticed within about one slice.
            int slice = deadline.remainingMs();
            if (slice < 0 || slice > 10 || cancelled)
                slice = 10;
            timeval tv{0, slice * 1000};
            api().handleEvents(api().context, &tv, &completed);
        }
        KvStatus status = MapTransferStatus(t->status);
        // Data that arrived before a cancel is kept and returned as success; for example, 20 of 64
        // bytes read before the deadline give got 20. With nothing read, the stop or timeout
        // reason replaces the transfer's own cancelled status.
        if (status == KVLIB_ERR_SUCCESS || (cancelled && t->actual_length > 0)) {
            *got = static_cast<std::size_t>(t->actual_length);
            status = KVLIB_ERR_SUCCESS;
        } else if (cancelled) {
            status = reason;
        }
        api().freeTransfer(t);
        return status;
    }

    // Only sets the event. A pipeRead that is waiting notices it on its next slice and cancels its
    // transfer.
    void cancelIo() override { cancel_.set(); }

private:
    LibusbBackend::Api& api() { return *device_->api; }

    std::shared_ptr<LibusbBackend::Device> device_;
    unsigned int timeoutMs_ = kDefaultPipeTimeoutMs;
    std::atomic<std::uint8_t> endpoint_{0};
    bool interrupt_ = false;
    kvlib::KvEvent cancel_;
};

}  // namespace

LibusbBackend::LibusbBackend(std::string libraryName) : libraryName_(std::move(libraryName)) {}

LibusbBackend::~LibusbBackend() = default;

// Does nothing once the library is loaded. On any failure api_ stays empty and the partly filled
// Api is dropped, which closes the library, so load can be tried again.
KvStatus LibusbBackend::load()
{
    if (api_)
        return KVLIB_ERR_SUCCESS;
    auto api = std::make_shared<Api>();
    api->library = dlopen(libraryName_.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!api->library)
        return KVLIB_ERR_USB_NOT_SUPPORTET_FROM_OS;
    bool all = true;
    // Casts each dlsym result to the type of the field it fills, and records in all whether any
    // name was missing.
    auto find = [&](auto& entry, const char* name) {
        entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(api->library, name));
        all = all && entry != nullptr;
    };
    find(api->init, "libusb_init");
    find(api->exit, "libusb_exit");
    find(api->getDeviceList, "libusb_get_device_list");
    find(api->freeDeviceList, "libusb_free_device_list");
    find(api->getDeviceDescriptor, "libusb_get_device_descriptor");
    find(api->getBusNumber, "libusb_get_bus_number");
    find(api->getDeviceAddress, "libusb_get_device_address");
    find(api->openDevice, "libusb_open");
    find(api->closeDevice, "libusb_close");
    find(api->controlTransfer, "libusb_control_transfer");
    find(api->bulkTransfer, "libusb_bulk_transfer");
    find(api->interruptTransfer, "libusb_interrupt_transfer");
    find(api->setConfiguration, "libusb_set_configuration");
    find(api->claimInterface, "libusb_claim_interface");
    find(api->releaseInterface, "libusb_release_interface");
    find(api->setAutoDetach, "libusb_set_auto_detach_kernel_driver");
    find(api->clearHalt, "libusb_clear_halt");
    find(api->getDevice, "libusb_get_device");
    find(api->getActiveConfig, "libusb_get_active_config_descriptor");
    find(api->freeConfig, "libusb_free_config_descriptor");
    find(api->allocTransfer, "libusb_alloc_transfer");
    find(api->freeTransfer, "libusb_free_transfer");
    find(api->submitTransfer, "libusb_submit_transfer");
    find(api->cancelTransfer, "libusb_cancel_transfer");
    find(api->handleEvents, "libusb_handle_events_timeout_completed");
    // A library without USB access on this system counts as missing.
    if (!all || api->init(&api->context) != LIBUSB_SUCCESS) {
        api->context = nullptr;
        return KVLIB_ERR_USB_NOT_SUPPORTET_FROM_OS;
    }
    api_ = std::move(api);
    return KVLIB_ERR_SUCCESS;
}

// Skips devices whose descriptor cannot be read. The list is freed with unref 1, which drops the
// device references libusb took for it, and the paths are returned sorted.
KvStatus LibusbBackend::listDevices(std::vector<std::string>* paths)
{
    paths->clear();
    if (!api_)
        return KVLIB_ERR_USB_SUPPORT_IS_NOT_INITIALIZED;
    libusb_device** list = nullptr;
    ssize_t count = api_->getDeviceList(api_->context, &list);
    if (count < 0)
        return MapError(static_cast<int>(count));
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor d{};
        if (api_->getDeviceDescriptor(list[i], &d) == LIBUSB_SUCCESS && OurDevice(d))
            paths->push_back(PathOf(*api_, list[i]));
    }
    api_->freeDeviceList(list, 1);
    std::sort(paths->begin(), paths->end());
    return KVLIB_ERR_SUCCESS;
}

KvStatus LibusbBackend::open(const std::string& path, std::unique_ptr<UsbHandle>* handle)
{
    handle->reset();
    if (!api_)
        return KVLIB_ERR_USB_SUPPORT_IS_NOT_INITIALIZED;
    std::lock_guard<std::mutex> lock(mutex_);
    // A live Device for the path is reused. An expired or newly created map entry locks to
    // nothing, and the device is then opened afresh. The mutex keeps two callers from opening the
    // same path twice.
    if (auto shared = open_[path].lock()) {
        *handle = std::make_unique<LibusbHandle>(shared);
        return KVLIB_ERR_SUCCESS;
    }
    libusb_device** list = nullptr;
    ssize_t count = api_->getDeviceList(api_->context, &list);
    if (count < 0)
        return MapError(static_cast<int>(count));
    // ENOENT remains when no device on the bus has this path. A failed open ends the search with
    // its mapped error.
    KvStatus status = ENOENT;
    for (ssize_t i = 0; i < count; ++i) {
        if (PathOf(*api_, list[i]) != path)
            continue;
        libusb_device_handle* h = nullptr;
        int r = api_->openDevice(list[i], &h);
        if (r < 0) {
            status = MapError(r);
            break;
        }
        // open_ holds only a weak reference, so the device closes as soon as its last handle is
        // destroyed.
        auto device = std::make_shared<Device>();
        device->api = api_;
        device->handle = h;
        open_[path] = device;
        *handle = std::make_unique<LibusbHandle>(device);
        status = KVLIB_ERR_SUCCESS;
        break;
    }
    api_->freeDeviceList(list, 1);
    return status;
}

}  // namespace kvusb
