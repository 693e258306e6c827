// The public RF diagnostic operations on a device record.

#include "KvDevice.h"
#include "KvRf.h"

#include <mutex>

using namespace kvlib;

namespace {

// Shared checks for both operations: a valid handle, not an RF-attached interface, opened, and no
// running transfer thread on a serial connection. On failure *status holds the reason and nullptr
// is returned.
KvDeviceRecord* Prepare(KvHandle handle, KvStatus* status)
{
    KvDeviceRecord* d = CheckHandle(handle, status);
    if (!d)
        return nullptr;
    if (d->type == KV_TYPE_VEXA_RF) {
        *status = KVLIB_ERR_FUNCTION_OVER_RF_NOT_ALLOWED;
        return nullptr;
    }
    if (!d->open) {
        *status = KVLIB_ERR_DEVICE_NOT_OPEN;
        return nullptr;
    }
    // On a serial line the transfer thread owns the port; USB control requests go beside it.
    if (d->connection == KV_CONNECTION_SERIAL && d->alive) {
        *status = KVLIB_ERR_THREAD_IS_RUNNING;
        return nullptr;
    }
    *status = KVLIB_ERR_SUCCESS;
    return d;
}

}  // namespace

KvStatus ReadKvRfDiagnoseData(KvHandle handle, std::uint8_t* buffer, std::uint32_t length, std::uint8_t reg)
{
    // The library lock is held for the whole device exchange, not just for the checks.
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = Prepare(handle, &status);
    if (!d)
        return status;
    // The length is passed on as is; ReadDiagnose rejects it when it is below the diagnostic
    // record size.
    return kvrf::ReadDiagnose(d->channel(), buffer, length, reg);
}

KvStatus WriteKvRfDiagnoseData(KvHandle handle, std::uint8_t reg, std::uint16_t* value)
{
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = Prepare(handle, &status);
    if (!d)
        return status;
    return kvrf::WriteDiagnose(d->channel(), reg, value);
}
