/*
 * Connects simulated devices to the USB layer. SimUsbBackend keeps a mutex-guarded list of
 * kvsim::SimDevice objects, each with an id given at plug time, and names them "sim:<id>" for
 * listing and opening. Each opened SimUsbHandle shares ownership of its device and passes control
 * and pipe requests on to it. Along the way it adds checks on device presence, configuration, the
 * bound endpoint and its direction. The handle's own state is its pipe time-out, its bound
 * endpoint and a cancel event through which another thread ends a waiting pipeRead.
 */
#include "SimUsbBackend.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kvusb {

namespace {

class SimUsbHandle : public UsbHandle {
public:
    explicit SimUsbHandle(std::shared_ptr<kvsim::SimDevice> device) : device_(std::move(device)) {}

    // Only device descriptor index 0 and string descriptors are looked up. Any other type, or an
    // empty answer from the device, is reported as a stall, and the language argument is ignored.
    KvStatus readDescriptor(std::uint8_t type, std::uint8_t index, std::uint16_t, std::uint8_t* buffer,
                            std::size_t size, std::size_t* got) override
    {
        *got = 0;
        if (device_->gone())
            return KVLIB_ERR_DEVICE_NOT_PRESENT;
        std::vector<std::uint8_t> d;
        if (type == kDescriptorDevice && index == 0)
            d = device_->deviceDescriptor();
        else if (type == kDescriptorString)
            d = device_->stringDescriptor(index);
        if (d.empty())
            return KVLIB_ERR_STALL_PID;
        *got = std::min(size, d.size());
        std::memcpy(buffer, d.data(), *got);
        return KVLIB_ERR_SUCCESS;
    }

    KvStatus selectConfiguration(std::uint16_t value) override { return device_->selectConfiguration(value); }
    KvStatus unconfigure() override { return device_->unconfigure(); }

    KvStatus vendorIn(const KvVendorRequest& request, std::uint8_t* answer, std::size_t size,
                      std::size_t* got) override
    {
        *got = 0;
        std::vector<std::uint8_t> bytes;
        // The caller's size is passed to the device, and a longer answer is still cut to size
        // here.
        KvStatus status = device_->controlIn(request, size, &bytes);
        if (status != KVLIB_ERR_SUCCESS)
            return status;
        *got = std::min(size, bytes.size());
        std::memcpy(answer, bytes.data(), *got);
        return KVLIB_ERR_SUCCESS;
    }

    KvStatus vendorOut(const KvVendorRequest& request, const std::uint8_t* data, std::size_t size) override
    {
        return device_->controlOut(request, data, size);
    }

    // The time-out is per handle and is only stored and returned here; pipeRead takes its wait
    // time from its own argument.
    KvStatus getPipeTimeout(std::uint32_t* ms) override
    {
        if (device_->gone())
            return KVLIB_ERR_DEVICE_NOT_PRESENT;
        *ms = timeoutMs_;
        return KVLIB_ERR_SUCCESS;
    }

    KvStatus setPipeTimeout(std::uint32_t ms) override
    {
        if (device_->gone())
            return KVLIB_ERR_DEVICE_NOT_PRESENT;
        timeoutMs_ = ms;
        return KVLIB_ERR_SUCCESS;
    }

    KvStatus driverVersion(std::uint8_t* out, std::size_t size) override
    {
        if (size < kDriverVersionSize)
            return KVLIB_ERR_INVALID_OUTBUFFER;
        if (device_->gone())
            return KVLIB_ERR_DEVICE_NOT_PRESENT;
        // The whole version block is zeroed first, so the bytes after the 16-bit version field are
        // defined.
        std::memset(out, 0, kDriverVersionSize);
        kvwire::PutU16(out, kvwire::kDriverVersion);
        return KVLIB_ERR_SUCCESS;
    }

    KvStatus bindPipe(std::uint8_t endpoint) override
    {
        if (device_->gone())
            return KVLIB_ERR_DEVICE_NOT_PRESENT;
        // A handle binds one endpoint at a time, so unbindPipe must come before binding another.
        if (endpoint_ != 0)
            return KVLIB_ERR_ALREADY_BOUND;
        // Binding needs a selected configuration first and then an endpoint the device actually
        // has, checked in that order.
        if (!device_->configured())
            return KVLIB_ERR_NOT_CONFIGURED;
        if (!device_->hasEndpoint(endpoint))
            return KVLIB_ERR_PIPE_NOT_FOUND;
        endpoint_ = endpoint;
        return KVLIB_ERR_SUCCESS;
    }

    KvStatus unbindPipe() override
    {
        if (device_->gone())
            return KVLIB_ERR_DEVICE_NOT_PRESENT;
        if (endpoint_ == 0)
            return KVLIB_ERR_NOT_BOUND;
        endpoint_ = 0;
        return KVLIB_ERR_SUCCESS;
    }

    KvStatus resetPipe() override
    {
        if (device_->gone())
            return KVLIB_ERR_DEVICE_NOT_PRESENT;
        if (endpoint_ == 0)
            return KVLIB_ERR_NOT_BOUND;
        // The device resets the bound endpoint, and the binding itself stays.
        device_->resetEndpoint(endpoint_);
        return KVLIB_ERR_SUCCESS;
    }

    KvStatus pipeWrite(const std::uint8_t* data, std::size_t size, std::size_t* written) override
    {
        *written = 0;
        if (endpoint_ == 0)
            return KVLIB_ERR_NOT_BOUND;
        // Bit 0x80 of a USB endpoint address marks an IN endpoint, so writes need it clear and
        // reads need it set.
        if (endpoint_ & 0x80)
            return KVLIB_ERR_INVALID_DIRECTION;
        KvStatus status = device_->pipeWrite(endpoint_, data, size);
        // Success reports the whole buffer as written, since the device call reports only a status
        // and no partial count.
        if (status == KVLIB_ERR_SUCCESS)
            *written = size;
        return status;
    }

    KvStatus pipeRead(std::uint8_t* buffer, std::size_t size, std::size_t* got, int timeoutMs,
                      const kvlib::KvEvent* stop) override
    {
        *got = 0;
        if (endpoint_ == 0)
            return KVLIB_ERR_NOT_BOUND;
        if (!(endpoint_ & 0x80))
            return KVLIB_ERR_INVALID_DIRECTION;
        // Only a read in progress is cancelled, as with the platform's cancel call.
        cancel_.reset();
        // The device waits on the listed descriptors. With no stop event the count is 1, so the -1
        // slot is not included.
        int wake[2] = {cancel_.fd(), stop ? stop->fd() : -1};
        return device_->pipeRead(endpoint_, buffer, size, got, timeoutMs, wake, stop ? 2 : 1);
    }

    // This sets the event whose descriptor the current pipeRead waits on, and it may be called
    // from another thread.
    void cancelIo() override { cancel_.set(); }

private:
    std::shared_ptr<kvsim::SimDevice> device_;
    // Starts at kDefaultPipeTimeoutMs, 5000 ms.
    std::uint32_t timeoutMs_ = kDefaultPipeTimeoutMs;
    // Bound under the USB lock, read by the transfer thread's pipe calls without it.
    std::atomic<std::uint8_t> endpoint_{0};
    kvlib::KvEvent cancel_;
};

}  // namespace

void SimUsbBackend::plug(std::shared_ptr<kvsim::SimDevice> device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Ids only grow, so a device that is unplugged and plugged again gets a new path, and an old
    // path never names a different device.
    devices_.emplace_back(nextId_++, std::move(device));
}

void SimUsbBackend::unplug(const std::shared_ptr<kvsim::SimDevice>& device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Every entry holding this device is removed. Handles already opened on it hold their own
    // shared pointer, which keeps the device object alive.
    std::erase_if(devices_, [&](const auto& d) { return d.second == device; });
}

KvStatus SimUsbBackend::listDevices(std::vector<std::string>* paths)
{
    std::lock_guard<std::mutex> lock(mutex_);
    paths->clear();
    // Entries stay in plug order, which gives the stable listing order the layer expects, and
    // devices that have gone are skipped.
    for (const auto& [id, device] : devices_)
        if (!device->gone())
            paths->push_back("sim:" + std::to_string(id));
    return KVLIB_ERR_SUCCESS;
}

KvStatus SimUsbBackend::open(const std::string& path, std::unique_ptr<UsbHandle>* handle)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // The handle is cleared first, so a failed open leaves no earlier handle behind.
    handle->reset();
    for (const auto& [id, device] : devices_) {
        if (path == "sim:" + std::to_string(id)) {
            // A listed id whose device has gone fails with ENODEV and an unknown path fails with
            // ENOENT; both are platform error numbers, not library codes.
            if (device->gone())
                return ENODEV;
            *handle = std::make_unique<SimUsbHandle>(device);
            return KVLIB_ERR_SUCCESS;
        }
    }
    return ENOENT;
}

}  // namespace kvusb
