#pragma once
// "Device in use" lock by name: an exclusive flock on a lock file of that name in the
// runtime directory. The system drops it when the process ends, so a crashed program never
// leaves a device locked. A second acquire of the same name fails, in this process as in
// any other.
//
// Directory: KVLIB_LOCK_DIR if set, else $XDG_RUNTIME_DIR/kvlib, else /tmp/kvlib-UID.

#include "kvlib/KvStatus.h"

#include <string>

namespace kvlib {

class DeviceLock {
public:
    DeviceLock() = default;
    ~DeviceLock();
    DeviceLock(const DeviceLock&) = delete;
    DeviceLock& operator=(const DeviceLock&) = delete;

    static std::string Directory();

    // KVLIB_ERR_USB_DEVICE_IS_IN_USE when the name is held elsewhere, KVLIB_ERR_USB_MUT0
    // when the lock file cannot be made.
    KvStatus acquire(const std::string& name);
    // KVLIB_ERR_USB_MUT1 when nothing is held, KVLIB_ERR_USB_MUT2 when the unlock fails,
    // KVLIB_ERR_USB_MUT3 when the file cannot be closed.
    KvStatus release();
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace kvlib
