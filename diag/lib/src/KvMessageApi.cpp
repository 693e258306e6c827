// SendKvMessage and ClearKvMessagePuffer: the three message queues of a device record
// (the transfer thread empties them) and the device's own message buffers.

#include "KvDevice.h"
#include "KvRf.h"

#include <chrono>
#include <mutex>
#include <thread>

using namespace kvlib;

namespace {

bool SameMessage(const KvMessageEntry& e, std::uint8_t subId, std::uint32_t message)
{
    return e.subId == subId && e.message == message;
}

}  // namespace

KvStatus SendKvMessage(KvHandle handle, std::uint8_t hwId, std::uint8_t subId, std::uint32_t message,
                       std::uint32_t waitCount, std::uint32_t option)
{
    KvDeviceRecord* d;
    {
        // Only for the checks: a sender waiting for room must not stop the library.
        std::lock_guard<std::recursive_mutex> lock(Lib().lock);
        KvStatus status;
        d = CheckHandle(handle, &status);
        if (!d)
            return status;
        // Messages need a running transfer thread, since only that thread empties the queues.
        if (!d->alive)
            return KVLIB_ERR_THREAD_NOT_RUNNING;
    }
    if (hwId > 3)
        return KVLIB_ERR_MSG_HWID_WRONG;
    if (option > 2)
        return KVLIB_ERR_UNKNOWN_OPTION_VALUE;
    // hwId 0 goes to the local queue and 1 to the interface queue; both 2 and 3 go to the RF
    // queue.
    KvMessageQueue& q = d->queues[hwId == 0 ? kQueueLocal : hwId == 1 ? kQueueInterface : kQueueRf];
    KvMessageEntry entry;
    entry.valid = 1;
    entry.hwId = hwId;
    entry.subId = subId;
    entry.message = message;
    // A waitCount of 0 gives a single try; otherwise there are waitCount + 1 tries about 1 ms
    // apart, and the queue lock is released while sleeping.
    for (std::uint32_t attempt = 0;; ++attempt) {
        {
            std::lock_guard<std::mutex> lock(d->queueLock);
            // Option 1 drops a message equal to the newest queued one, and option 2 drops one
            // equal to any queued one. Equality compares subId and message only, not hwId, and the
            // drop still returns success.
            if (option == 1 && q.count > 0 && SameMessage(q.at(q.count - 1), subId, message))
                return KVLIB_ERR_SUCCESS;
            if (option == 2) {
                for (int i = 0; i < q.count; ++i)
                    if (SameMessage(q.at(i), subId, message))
                        return KVLIB_ERR_SUCCESS;
            }
            // push fails only when the queue is full, which leads to another try.
            if (q.push(entry))
                return KVLIB_ERR_SUCCESS;
        }
        if (attempt >= waitCount)
            return KVLIB_ERR_MSG_BUFFER_FULL_TIMEOUT;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

KvStatus ClearKvMessagePuffer(KvHandle handle)
{
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = CheckHandle(handle, &status);
    if (!d)
        return status;
    {
        std::lock_guard<std::mutex> qlock(d->queueLock);
        for (auto& q : d->queues)
            q.clear();
    }
    // The device's own buffers are cleared only when the device is open and no thread runs;
    // otherwise only the local queues are emptied, with success.
    if (d->alive || !d->open)
        return KVLIB_ERR_SUCCESS;
    // Bit 0 of rfFlags is passed to the device clear.
    return kvrf::ClearDeviceMessages(d->channel(), (d->rfFlags & 1) != 0);
}
