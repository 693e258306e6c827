// The public program, memory and firmware operations on a device record.

#include "KvDevice.h"
#include "KvDownload.h"

#include <cstring>
#include <mutex>

using namespace kvlib;

namespace {

// The checks every operation of this file makes first, with the library lock held.
KvDeviceRecord* Prepare(KvHandle handle, KvStatus* status)
{
    // CheckHandle fills status itself when the handle is unknown, so Prepare passes that status on
    // unchanged.
    KvDeviceRecord* d = CheckHandle(handle, status);
    if (!d)
        return nullptr;
    // The checks run in a fixed order: a closed device reports not-open even if it is also of a
    // refused type.
    if (!d->open) {
        *status = KVLIB_ERR_DEVICE_NOT_OPEN;
        return nullptr;
    }
    // These operations are refused while the device's transfer thread runs (alive), so the thread
    // has to be stopped before any of them.
    if (d->alive) {
        *status = KVLIB_ERR_THREAD_IS_RUNNING;
        return nullptr;
    }
    // Only these three types are refused here; every other type passes, and the kvdl and kvproto
    // calls may still refuse it. PathOf, for example, refuses the I/O Extension and the radio
    // types.
    switch (d->type) {
    case KV_TYPE_OSTRAL:
    case KV_TYPE_OSTRAL_SLAVE:
    case KV_TYPE_VEXA_OSM:
        *status = KVLIB_ERR_IF_FUNCTION_NOT_SUPPORT;
        return nullptr;
    default:
        break;
    }
    *status = KVLIB_ERR_SUCCESS;
    return d;
}

}  // namespace

KvStatus GetKvMemoryLayout(KvHandle handle, std::uint8_t* buffer, std::uint32_t length)
{
    // The library-wide lock is held for the whole device exchange, so no other library call can
    // run between the check and the command. Because it is recursive, a thread that already holds
    // it can still call in.
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = Prepare(handle, &status);
    if (!d)
        return status;
    // The size of buffer against the layout record is checked by kvdl::GetMemoryLayout, not here.
    return kvdl::GetMemoryLayout(d->channel(), buffer, length);
}

KvStatus DownloadKvProgramWithProgress(KvHandle handle, std::uint32_t block, const std::uint8_t* data,
                                       std::uint32_t length, std::uint32_t downloadType, const char* name,
                                       std::uint32_t nameLength,
                                       void (*progress)(std::uint32_t done, std::uint32_t total, void* user),
                                       void* user)
{
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = Prepare(handle, &status);
    if (!d)
        return status;
    // The report stays empty when no callback is given, and DownloadProgram then reports no
    // progress. The lambda adapts the C callback and its user pointer to the two-argument Progress
    // form.
    kvdl::Progress report;
    if (progress)
        report = [progress, user](std::uint32_t done, std::uint32_t total) { progress(done, total, user); };
    return kvdl::DownloadProgram(d->channel(), block, data, length, downloadType, name, nameLength, report);
}

KvStatus DownloadKvProgram(KvHandle handle, std::uint32_t block, const std::uint8_t* data, std::uint32_t length,
                           std::uint32_t downloadType, const char* name, std::uint32_t nameLength)
{
    // The plain form is the progress form with no callback, so the lock and the checks live in one
    // place.
    return DownloadKvProgramWithProgress(handle, block, data, length, downloadType, name, nameLength, nullptr,
                                         nullptr);
}

KvStatus StartKvProgram(KvHandle handle, std::uint32_t block)
{
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = Prepare(handle, &status);
    if (!d)
        return status;
    // Blocks are 0 to 2; ChooseBlock maps 0 to Flash1, 1 to Flash2 and 2 to RAM. A block of 3 is
    // refused without contacting the device, and the check also keeps the cast below lossless.
    if (block > 2)
        return KVLIB_ERR_DOWNLOAD_WRONG_MEM_BLOCK;
    return kvproto::StartProgram(d->channel(), static_cast<std::uint8_t>(block));
}

KvStatus StopKvProgram(KvHandle handle)
{
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = Prepare(handle, &status);
    if (!d)
        return status;
    return kvproto::StopProgram(d->channel());
}

KvStatus DeleteKvProgram(KvHandle handle, std::uint32_t block)
{
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = Prepare(handle, &status);
    if (!d)
        return status;
    if (block > 2)
        return KVLIB_ERR_DOWNLOAD_WRONG_MEM_BLOCK;
    // The channel is taken once, so the mode query and the delete go to the same channel.
    const kvproto::DeviceChannel ch = d->channel();
    // Deleting needs the device to report online mode, which is an info status and not
    // KVLIB_ERR_SUCCESS. Any other mode, or an error from the query, is returned as it is.
    status = kvproto::GetDeviceMode(ch);
    if (status != KVLIB_INFO_ONLINE_MODUS)
        return status;
    return kvdl::DeleteProgram(ch, static_cast<std::uint8_t>(block));
}

KvStatus SetProgramActiv(KvHandle handle, std::uint32_t block)
{
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = Prepare(handle, &status);
    if (!d)
        return status;
    if (block > 2)
        return KVLIB_ERR_DOWNLOAD_WRONG_MEM_BLOCK;
    return kvproto::SetProgramActive(d->channel(), static_cast<std::uint8_t>(block));
}

KvStatus GetKvProgramName(KvHandle handle, std::uint32_t block, char* buffer, std::uint32_t length)
{
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = Prepare(handle, &status);
    if (!d)
        return status;
    // All three parameter checks run before the device is asked: a null buffer, then the size,
    // then the block.
    if (buffer == nullptr)
        return KVLIB_ERR_INVALID_PARAM;
    if (length < kvwire::kProgramNameSize)
        return KVLIB_ERR_IF_BUFFER_TOO_SMALL;
    if (block > 2)
        return KVLIB_ERR_DOWNLOAD_WRONG_MEM_BLOCK;
    std::uint8_t name[kvwire::kProgramNameSize];
    status = kvproto::GetProgramName(d->channel(), static_cast<std::uint8_t>(block), name);
    // Exactly kProgramNameSize bytes are copied, whatever larger length the caller gave. Nothing
    // is appended after them.
    std::memcpy(buffer, name, sizeof name);
    return status;
}

KvStatus GetKvMemoryData(KvHandle handle, std::uint32_t address, std::uint8_t* buffer, std::uint32_t length)
{
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = Prepare(handle, &status);
    if (!d)
        return status;
    // Address and length are checked against the device inside kvdl::ReadMemory, not here.
    return kvdl::ReadMemory(d->channel(), address, buffer, length);
}

KvStatus WriteKvMemoryData(KvHandle handle, std::uint32_t address, const std::uint8_t* data, std::uint32_t length)
{
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = Prepare(handle, &status);
    if (!d)
        return status;
    return kvdl::WriteMemory(d->channel(), address, data, length);
}

KvStatus Firmwareupdate(KvHandle handle, const std::uint8_t* file, std::uint32_t length)
{
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = Prepare(handle, &status);
    if (!d)
        return status;
    // d->firmware is the version the record holds for the device; UpdateInterface uses it to
    // decide whether the bridge program step is needed.
    return kvdl::FirmwareUpdate(d->channel(), d->firmware, file, length);
}
