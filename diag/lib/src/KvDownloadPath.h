#pragma once
// Which way a download, firmware or RF diagnostic command takes, and a guard that gives a
// USB device its pipe time-out back however the command ends.

#include "Protocol.h"

namespace kvdl {

enum class Path { Serial, Usb, Rf };

// Serial Vexa Interface (70) and Vexa Interface on USB (60). The older models (10, 20,
// 50) and the I/O Extension know no programs. Through a radio link (types 80, 110) only
// the download itself goes (DownloadProgram takes Path::Rf there); everything else here
// is refused.
inline KvStatus PathOf(const kvproto::DeviceChannel& ch, Path* path)
{
    switch (ch.type) {
    case KV_TYPE_OSTRAL:
    case KV_TYPE_OSTRAL_SLAVE:
    case KV_TYPE_VEXA_OSM:
    case KV_TYPE_IO_EXTENSION:
        return KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT;
    case KV_TYPE_VEXA_RF:
    case KV_TYPE_RF_DATA_LINK:
        return KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED;
    case KV_TYPE_VEXA_COM:
        if (ch.connection != KV_CONNECTION_SERIAL || ch.port == nullptr || !ch.port->isOpen())
            return KVLIB_ERR_DEVICE_NOT_OPEN;
        *path = Path::Serial;
        return KVLIB_ERR_SUCCESS;
    case KV_TYPE_VEXA_USB:
        if (ch.connection != KV_CONNECTION_USB || ch.control == nullptr)
            return KVLIB_ERR_DEVICE_NOT_OPEN;
        *path = Path::Usb;
        return KVLIB_ERR_SUCCESS;
    default:
        return KVLIB_ERR_DEVICE_NOT_SUPPORTET;
    }
}

class PipeTimeoutGuard {
public:
    PipeTimeoutGuard(const kvproto::DeviceChannel& ch, bool active) : handle_(active ? ch.control : nullptr) {}
    ~PipeTimeoutGuard() { restore(); }
    PipeTimeoutGuard(const PipeTimeoutGuard&) = delete;
    PipeTimeoutGuard& operator=(const PipeTimeoutGuard&) = delete;

    KvStatus set(std::uint32_t ms)
    {
        if (handle_ == nullptr)
            return KVLIB_ERR_SUCCESS;
        if (!saved_) {
            KvStatus status = kvusb::GetPipeTimeout(handle_, &old_);
            if (status != KVLIB_ERR_SUCCESS)
                return status;
            saved_ = true;
        }
        return kvusb::SetPipeTimeout(handle_, ms);
    }
    KvStatus restore()
    {
        if (!saved_)
            return KVLIB_ERR_SUCCESS;
        saved_ = false;
        return kvusb::SetPipeTimeout(handle_, old_);
    }
    // The command's own failure wins over a failed restore.
    KvStatus restoreAfter(KvStatus status)
    {
        KvStatus r = restore();
        return status != KVLIB_ERR_SUCCESS ? status : r;
    }

private:
    kvusb::UsbHandle* handle_;
    std::uint32_t old_ = 0;
    bool saved_ = false;
};

}  // namespace kvdl
