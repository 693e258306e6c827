// The transfer threads and their start, stop and reset. One thread per online device
// exchanges the transfer area with the device as fast as the device answers: a USB cycle
// waits for the answer packet (at most 100 ms), a serial cycle for the answer bytes.

#include "KvTransfer.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <system_error>
#include <unistd.h>

namespace kvlib {

using namespace kvwire;

namespace {

// Each pipe read waits at most this long. A timeout ends the USB thread and is not retried.
constexpr int kUsbAnswerWaitMs = 100;
// Attempts per write and per read step; after a failed USB attempt the pipe is reset before the
// next try.
constexpr int kAttempts = 3;
// Cap on local messages handed to the callback per cycle, so a long local queue is drained over
// several cycles.
constexpr int kLocalMessagesPerCycle = 10;

// ---- What every cycle ends with -----------------------------------------------------------

void Notify(KvDeviceRecord& d)
{
    // Three independent notifications, each used only when set: the cycle callback, a posted
    // window message, and a write of the 64-bit value 1 to an event descriptor.
    const KvNotify& n = d.notify;
    if (n.cycleCallback)
        n.cycleCallback(n.user);
    if (n.postMessage)
        n.postMessage(n.window, n.message);
    // Descriptor 0 counts as none. The write result is ignored, so a failed notification does not
    // stop the thread.
    if (n.eventFd > 0) {
        std::uint64_t one = 1;
        [[maybe_unused]] auto w = ::write(n.eventFd, &one, sizeof one);
    }
}

void FinishCycle(KvDeviceRecord& d)
{
    // running stays false until the first completed cycle, and KV_TA_RUNNING becomes 1 here, so
    // IsKvTransferActiv reports running only after a good answer.
    if (!d.running) {
        // The first good answer: the device is online and the counters start from here.
        d.clock = KvClockState{};
        d.running = true;
        KvAreaSet8(&d.area, KV_TA_RUNNING, 1);
    }
    // The clock state reset on the first cycle is the base these counter updates work from.
    AdvanceCounters(d.clock, &d.area, MillisecondClock());
    {
        // KV_TA_QUEUE_LEVEL shows the fullest of all queues, read under queueLock, the same lock
        // used when entries are popped.
        std::lock_guard<std::mutex> lock(d.queueLock);
        int level = 0;
        for (const auto& q : d.queues)
            level = std::max(level, q.count);
        KvAreaSet16(&d.area, KV_TA_QUEUE_LEVEL, static_cast<std::uint16_t>(level));
    }
    Notify(d);
    // The cycle counter rises after the notifications, so the two cycles StartTransfer waits for
    // include the callbacks.
    KvAreaSet32(&d.area, KV_TA_CYCLES, KvAreaGet32(&d.area, KV_TA_CYCLES) + 1);
    // Marks the thread healthy. StartTransfer treats any status other than success or this one as
    // failure.
    d.threadStatus = KVLIB_ERR_THREAD_IS_RUNNING;
}

void EndThread(KvDeviceRecord& d, KvStatus status)
{
    // The status is stored before alive drops to false, so a caller that sees alive false reads
    // the final reason.
    d.threadStatus = status;
    d.running = false;
    KvAreaSet8(&d.area, KV_TA_RUNNING, 0);
    d.alive = false;
}

// ---- Messages in 0x8B frames --------------------------------------------------------------

// Puts up to two queued messages into the frame's slots, alternating between the RF and
// the interface queue; entries with an id that does not belong to the queue are dropped.
void FillMessageSlots(KvDeviceRecord& d, bool& rfFirst, std::uint8_t* frame)
{
    std::lock_guard<std::mutex> lock(d.queueLock);
    std::size_t slots[2] = {kFrameMsgSlot1, kFrameMsgSlot2};
    int used = 0;
    // Up to four turns alternate between the RF and interface queues and stop once both slots are
    // used; each turn takes at most one entry. rfFirst persists across cycles, so the starting
    // queue alternates as well.
    for (int turn = 0; turn < 4 && used < 2; ++turn) {
        KvMessageQueue& q = d.queues[rfFirst ? kQueueRf : kQueueInterface];
        const bool rf = rfFirst;
        rfFirst = !rfFirst;
        KvMessageEntry e;
        while (q.pop(&e)) {
            // Entries that do not match are popped and discarded: the RF queue accepts hardware
            // ids 2 and 3, the interface queue only 1.
            const bool fits = rf ? (e.hwId == 2 || e.hwId == 3) : e.hwId == 1;
            if (!fits)
                continue;
            std::uint8_t* s = frame + slots[used++];
            // Slot header has 01 in the top two bits and the hardware id in bits 4..5; e.g. hwId 2
            // gives 0x60. Byte 1 is reserved, byte 2 the sub id, and bytes 3..6 the message.
            s[0] = static_cast<std::uint8_t>(0x40 + e.hwId * 16);
            s[1] = e.reserved;
            s[2] = e.subId;
            PutU32(s + 3, e.message);
            break;
        }
    }
}

void DeliverMessages(KvDeviceRecord& d, const std::uint8_t* r)
{
    if (!d.notify.messageCallback)
        return;
    for (std::size_t at : {kAnsMsgSlot1, kAnsMsgSlot2}) {
        const std::uint8_t* s = r + at;
        // Only slots whose top two bits are 01 carry a message; e.g. 0x60 passes with hwId 2,
        // while 0x00 is skipped.
        if ((s[0] >> 6) != 1)
            continue;
        KvMessageEntry e;
        // Each entry is built fresh per slot. Only valid, hwId, subId and message are set, so the
        // slot's byte 1 is not passed on.
        e.valid = 1;
        e.hwId = static_cast<std::uint8_t>((s[0] >> 4) & 0x03);
        e.subId = s[2];
        e.message = GetU32(s + 3);
        d.notify.messageCallback(&e);
    }
}

// Messages sent to the PC itself (hardware id 0) go straight to the callback.
void DeliverLocalMessages(KvDeviceRecord& d)
{
    if (!d.notify.messageCallback)
        return;
    KvMessageEntry batch[kLocalMessagesPerCycle];
    int n = 0;
    {
        std::lock_guard<std::mutex> lock(d.queueLock);
        // Entries are popped under the lock, but the callback runs after the lock is released, so
        // user code never runs while queueLock is held.
        while (n < kLocalMessagesPerCycle && d.queues[kQueueLocal].pop(&batch[n]))
            ++n;
    }
    for (int i = 0; i < n; ++i)
        d.notify.messageCallback(&batch[i]);
}

// ---- USB threads (interface, I/O Extension, RF) -------------------------------------------

struct UsbPlan {
    // Frame layout the thread builds and decodes.
    FrameKind kind;
    // Whether frames carry the RF sub-address and answers are decoded as RF.
    bool rf;
};

void UsbThread(KvDeviceRecord* dev, UsbPlan plan)
{
    KvDeviceRecord& d = *dev;
    // The pipes and stop event are borrowed for the thread's lifetime. StopTransferLocked joins
    // the thread before it resets the stop event.
    kvusb::UsbHandle* out = d.outPipe.get();
    kvusb::UsbHandle* in = d.inPipe.get();
    const KvEvent* stop = d.stopEvent.get();
    std::uint8_t frame[kUsbPacketSize];
    std::uint8_t answer[kUsbPacketSize];
    bool rfFirst = true;
    // Message slots are filled only after the device's last answer flagged it ready, so the first
    // frame never carries messages.
    bool deviceReady = false;
    KvStatus result = KVLIB_ERR_THREAD_IS_NORMAL_STOPPED;

    for (;;) {
        if (stop->isSet())
            break;
        // Each cycle rebuilds the frame from the current transfer area, so outputs changed between
        // cycles go out with the next frame.
        std::size_t size = BuildFrame(plan.kind, d.area, plan.rf, d.rfSubAddress, frame);
        if (plan.kind == FrameKind::Messages && deviceReady)
            FillMessageSlots(d, rfFirst, frame);

        bool written = false;
        // A short write counts as failure. A failing pipe reset ends the attempts early, and the
        // thread stops with a USB write error.
        for (int attempt = 0; attempt < kAttempts && !written; ++attempt) {
            std::size_t n = 0;
            KvStatus s = out->pipeWrite(frame, size, &n);
            if (s == KVLIB_ERR_SUCCESS && n == size) {
                written = true;
                break;
            }
            d.lastOsError = static_cast<int>(s);
            KvStatus r = kvusb::ResetPipe(out);
            if (r != KVLIB_ERR_SUCCESS) {
                d.lastOsError = static_cast<int>(r);
                break;
            }
        }
        if (!written) {
            result = KVLIB_ERR_THREAD_WRITE_USB;
            break;
        }

        // Local messages are delivered between sending the frame and waiting for the answer.
        DeliverLocalMessages(d);

        KvStatus s = KVLIB_ERR_FAILED;
        std::size_t got = 0;
        // Success, timeout and cancel end the attempts at once. Only other errors reset the pipe
        // and retry, for at most three reads.
        for (int attempt = 0; attempt < kAttempts; ++attempt) {
            std::memset(answer, 0, sizeof answer);
            // The read also receives the stop event, and a cancel result is handled as a normal
            // stop below.
            s = in->pipeRead(answer, sizeof answer, &got, kUsbAnswerWaitMs, stop);
            if (s == KVLIB_ERR_SUCCESS || s == KVLIB_ERR_TIMEOUT || s == KVLIB_ERR_CANCELED)
                break;
            d.lastOsError = static_cast<int>(s);
            KvStatus r = kvusb::ResetPipe(in);
            if (r != KVLIB_ERR_SUCCESS) {
                d.lastOsError = static_cast<int>(r);
                break;
            }
        }
        // A cancel, or any failure once stop is set, is a normal stop rather than an error.
        if (s == KVLIB_ERR_CANCELED || (s != KVLIB_ERR_SUCCESS && stop->isSet())) {
            result = KVLIB_ERR_THREAD_IS_NORMAL_STOPPED;
            break;
        }
        // A device that does not answer within kUsbAnswerWaitMs ends the thread with a wait
        // timeout; the next StartTransfer collects that thread.
        if (s == KVLIB_ERR_TIMEOUT) {
            result = KVLIB_ERR_THREAD_WAIT_TIMEOUT;
            break;
        }
        if (s != KVLIB_ERR_SUCCESS) {
            result = KVLIB_ERR_THREAD_READ_USB;
            break;
        }

        // I/O Extension answers have their own decoder. The others decode by frame kind, and
        // Messages answers also update readiness and pass received slots to the callback.
        if (plan.kind == FrameKind::Extension) {
            DecodeExtensionAnswer(answer, &d.area);
        } else {
            DecodeInterfaceAnswer(answer, plan.kind, plan.rf, &d.area);
            if (plan.kind == FrameKind::Messages) {
                deviceReady = (answer[kAnsFlags] & kAnsFlagMsgReady) != 0;
                DeliverMessages(d, answer);
            }
        }
        FinishCycle(d);
    }
    // Cancels any pending read on the input pipe before the thread reports itself ended.
    in->cancelIo();
    EndThread(d, result);
}

// ---- Serial threads -----------------------------------------------------------------------

// Writes the frame, then reads the answer; each step with up to three attempts.
KvStatus SerialCycle(KvDeviceRecord& d, const std::uint8_t* frame, std::size_t size, std::uint8_t* answer,
                     std::size_t answerSize)
{
    // Each of up to three reads continues where the last one stopped, because a read may return
    // fewer bytes than asked. A read error ends the cycle at once.
    kvserial::SerialPort& port = *d.port;
    bool written = false;
    for (int attempt = 0; attempt < kAttempts && !written; ++attempt) {
        std::size_t n = 0;
        written = port.write(frame, size, &n) == KVLIB_ERR_SUCCESS && n == size;
        if (!written)
            d.lastOsError = port.lastError();
    }
    if (!written)
        return KVLIB_ERR_THREAD_WRITE_COM;
    std::size_t got = 0;
    for (int attempt = 0; attempt < kAttempts && got < answerSize; ++attempt) {
        std::size_t n = 0;
        if (port.read(answer + got, answerSize - got, &n) != KVLIB_ERR_SUCCESS) {
            d.lastOsError = port.lastError();
            return KVLIB_ERR_THREAD_READ_COM;
        }
        got += n;
        // Once stop is set, a partial answer is abandoned; the caller maps the resulting read
        // error to a normal stop.
        if (d.stopEvent->isSet() && got < answerSize)
            break;
    }
    return got == answerSize ? KVLIB_ERR_SUCCESS : KVLIB_ERR_THREAD_READ_COM;
}

void VexaSerialThread(KvDeviceRecord* dev, FrameKind kind)
{
    KvDeviceRecord& d = *dev;
    // Answer length depends on the frame kind; both buffers use the USB packet size.
    const std::size_t answerSize = kind == FrameKind::Classic  ? kSerialAnswerClassic
                                   : kind == FrameKind::Online ? kSerialAnswerOnline
                                                               : kSerialAnswerMessages;
    std::uint8_t frame[kUsbPacketSize];
    std::uint8_t answer[kUsbPacketSize];
    bool rfFirst = true;
    bool deviceReady = false;
    KvStatus result = KVLIB_ERR_THREAD_IS_NORMAL_STOPPED;
    while (!d.stopEvent->isSet()) {
        // Serial frames never carry the RF flag or sub-address.
        std::size_t size = BuildFrame(kind, d.area, false, 0, frame);
        if (kind == FrameKind::Messages && deviceReady)
            FillMessageSlots(d, rfFirst, frame);
        DeliverLocalMessages(d);
        std::memset(answer, 0, sizeof answer);
        KvStatus s = SerialCycle(d, frame, size, answer, answerSize);
        if (s != KVLIB_ERR_SUCCESS) {
            // An error after stop was requested counts as a normal stop.
            result = d.stopEvent->isSet() ? KVLIB_ERR_THREAD_IS_NORMAL_STOPPED : s;
            break;
        }
        DecodeInterfaceAnswer(answer, kind, false, &d.area);
        if (kind == FrameKind::Messages) {
            deviceReady = (answer[kAnsFlags] & kAnsFlagMsgReady) != 0;
            DeliverMessages(d, answer);
        }
        FinishCycle(d);
    }
    EndThread(d, result);
}

void OlderThread(KvDeviceRecord* dev)
{
    KvDeviceRecord& d = *dev;
    // Only a serial connection is handled. Otherwise the thread ends at once with a wrong-port
    // status, which StartTransfer sees as alive false.
    if (d.connection != KV_CONNECTION_SERIAL) {
        EndThread(d, KVLIB_ERR_WRONG_PORT);
        return;
    }
    const bool slave = d.type == KV_TYPE_OSTRAL_SLAVE;
    // Digital cycles between analog scans, capped at 100; 0 means digital cycles only.
    const std::uint32_t n = std::min<std::uint32_t>(d.analogScanCycles, 100);
    std::uint32_t i = 0;
    KvStatus result = KVLIB_ERR_THREAD_IS_NORMAL_STOPPED;
    for (;;) {
        // n digital cycles, then one with AX, then one with AY.
        std::uint8_t command;
        std::size_t analogOffset = 0;
        // Schedule with n = 2: i = 0 and 1 are digital, i = 2 reads AX, i = 3 reads AY, then i
        // wraps to 0. With n = 0, i stays 0 and every cycle is digital.
        if (n == 0 || i < n) {
            command = slave ? kOldDigitalSlave : kOldDigital;
        } else if (i == n) {
            command = slave ? kOldAnalogXSlave : kOldAnalogX;
            analogOffset = KV_TA_AX;
        } else {
            command = slave ? kOldAnalogYSlave : kOldAnalogY;
            analogOffset = KV_TA_AY;
        }
        // The frame always holds the command and both output bytes, but only the slave variant
        // sends the third byte.
        const std::uint8_t frame[3] = {command, KvAreaGet8(&d.area, KV_TA_OUTPUTS),
                                       KvAreaGet8(&d.area, KV_TA_OUTPUTS + 1)};
        const std::size_t inputs = slave ? 2 : 1;
        // One input byte (two on a slave), plus two for an analog value; e.g. a slave AX cycle
        // expects 4 bytes.
        const std::size_t answerSize = inputs + (analogOffset ? 2 : 0);
        std::uint8_t answer[4] = {};
        KvStatus s = SerialCycle(d, frame, slave ? 3 : 2, answer, answerSize);
        if (s != KVLIB_ERR_SUCCESS) {
            result = d.stopEvent->isSet() ? KVLIB_ERR_THREAD_IS_NORMAL_STOPPED : s;
            break;
        }
        const std::uint8_t in[2] = {answer[0], slave ? answer[1] : std::uint8_t{0}};
        // The analog value is big-endian right after the input bytes; e.g. bytes 0x02, 0x10 give
        // 528.
        std::uint16_t analog =
            analogOffset ? static_cast<std::uint16_t>(answer[inputs] << 8 | answer[inputs + 1]) : std::uint16_t{0};
        DecodeOlderAnswer(in, slave, analogOffset, analog, &d.area);
        FinishCycle(d);
        // Checked again because a serial cycle can still complete successfully after stop was set.
        if (d.stopEvent->isSet())
            break;
        if (n != 0)
            i = i > n ? 0 : i + 1;
    }
    EndThread(d, result);
}

// ---- Start --------------------------------------------------------------------------------

bool UsesSettingsAtStart(int type)
{
    return type == KV_TYPE_VEXA_USB || type == KV_TYPE_VEXA_COM || type == KV_TYPE_VEXA_RF ||
           type == KV_TYPE_RF_DATA_LINK;
}

// The RF member number shown at offset 440.
std::uint16_t MemberNumber(const KvDeviceRecord& d, const std::uint8_t* block, bool blockRead)
{
    // Value for KV_TA_RF_MEMBER: 1 for RF types. For the serial and USB interfaces it is the
    // block's member byte when a module is present, and 255 otherwise, including when the block
    // could not be read.
    switch (d.type) {
    case KV_TYPE_VEXA_RF:
    case KV_TYPE_RF_DATA_LINK:
        return 1;
    case KV_TYPE_VEXA_USB:
    case KV_TYPE_VEXA_COM: {
        if (!blockRead)
            return 255;
        const std::uint8_t flags = block[5];
        // Same presence rule as ReadRf, but it compares the top 16 bits of the firmware directly.
        const bool present = (d.firmware >> 16) >= 0x0139 ? (flags & 0x80) != 0 : (flags != 0 && flags != 255);
        return present ? block[7] : 255;
    }
    default:
        return 255;
    }
}

// Asks the link whether the interface behind it is reachable before its thread starts.
KvStatus CheckRfConnection(KvDeviceRecord& d)
{
    // For an interface behind a link the link's firmware counts, otherwise the device's own; only
    // the top 16 bits are compared.
    const std::uint32_t linkFw = (d.type == KV_TYPE_VEXA_RF ? d.linkFirmware : d.firmware) >> 16;
    // For this firmware value the query is skipped and the connection is taken as present.
    if (linkFw == 0x002A)
        return KVLIB_ERR_SUCCESS;
    std::uint8_t a[2] = {};
    std::size_t got = 0;
    // The answer must be exactly two bytes starting with 0xFD. A second byte of 0 means reachable
    // and 217 gives a distinct no-connection error; anything else, or a failed request, makes the
    // thread not startable.
    KvStatus s = kvusb::VendorIn(d.control.get(), kReqSettings, static_cast<std::uint16_t>(d.rfSubAddress << 8 | 2),
                                 1, a, sizeof a, &got);
    if (s == KVLIB_ERR_SUCCESS && got == 2 && a[0] == 0xFD) {
        if (a[1] == 0)
            return KVLIB_ERR_SUCCESS;
        if (a[1] == 217)
            return KVLIB_ERR_RF_NO_CONNECTION_A;
    }
    return KVLIB_ERR_THREAD_NOT_STARTABLE;
}

// Checks the device, picks a thread body by connection, type and firmware, starts it and waits for
// it to prove itself. Success means a live thread that has completed two cycles.
KvStatus StartTransfer(KvHandle handle, const KvNotify* notify, bool withCommunication)
{
    KvLibrary& lib = Lib();
    std::unique_lock<std::recursive_mutex> lock(lib.lock);
    KvStatus status;
    KvDeviceRecord* dp = CheckHandle(handle, &status);
    if (!dp)
        return status;
    KvDeviceRecord& d = *dp;
    if (!d.open)
        return KVLIB_ERR_DEVICE_NOT_OPEN;
    if (d.alive)
        return KVLIB_ERR_OTHER_THREAD_FOR_SAME_DEVICE_IS_RUN;
    if (d.thread.joinable()) {
        // A thread that ended by itself (device gone, time-out) is collected here.
        StopTransferLocked(d);
    }

    kvproto::DeviceChannel ch = d.channel();
    // The device must report online mode; any other mode value is returned unchanged.
    status = kvproto::GetDeviceMode(ch);
    if (status != KVLIB_INFO_ONLINE_MODUS)
        return status;
    // Clears the previous run's status so the start-up wait below cannot read a stale failure.
    d.threadStatus = 0;
    std::uint8_t block[kSettingsBlockSize] = {};
    bool blockRead = false;
    // A failed block read is not an error; MemberNumber then falls back to 255.
    if (UsesSettingsAtStart(d.type))
        blockRead = kvproto::ReadSettingsBlock(ch, block) == KVLIB_ERR_SUCCESS;
    KvAreaSet16(&d.area, KV_TA_RF_MEMBER, MemberNumber(d, block, blockRead));

    // A null notify means no callbacks. The struct is copied, so the caller's copy need not
    // outlive this call.
    d.notify = notify ? *notify : KvNotify{};
    d.communication = false;

    std::function<void()> body;
    if (d.connection == KV_CONNECTION_SERIAL) {
        if (d.type == KV_TYPE_VEXA_COM) {
            // Firmware whose top 16 bits are below 0x0136 always gets Classic. Newer firmware gets
            // Messages with communication, and Online when analog scan cycles are set.
            d.communication = withCommunication;
            // A device opened without analog scans takes the short answer.
            FrameKind kind = (d.firmware >> 16) < 0x0136 ? FrameKind::Classic
                             : withCommunication         ? FrameKind::Messages
                             : d.analogScanCycles == 0   ? FrameKind::Classic
                                                         : FrameKind::Online;
            body = [dp, kind] { VexaSerialThread(dp, kind); };
        } else {
            // All other serial types run the older protocol thread.
            body = [dp] { OlderThread(dp); };
        }
    } else if (d.connection == KV_CONNECTION_USB) {
        // USB transfer needs the OS support flag kept in the library state.
        if (!lib.usbSupported)
            return KVLIB_ERR_USB_NOT_SUPPORTET_FROM_OS;
        UsbPlan plan{FrameKind::Online, false};
        switch (d.type) {
        case KV_TYPE_VEXA_USB:
            d.communication = withCommunication;
            // Same firmware split as on the serial line, but without the analog-scan case.
            plan.kind = (d.firmware >> 16) < 0x0136 ? FrameKind::Classic
                        : withCommunication         ? FrameKind::Messages
                                                    : FrameKind::Online;
            break;
        case KV_TYPE_IO_EXTENSION:
            plan.kind = FrameKind::Extension;
            break;
        case KV_TYPE_VEXA_RF:
        case KV_TYPE_RF_DATA_LINK: {
            d.communication = withCommunication;
            plan.rf = true;
            const std::uint32_t linkFw = (d.type == KV_TYPE_VEXA_RF ? d.linkFirmware : d.firmware) >> 16;
            // E.g. link firmware 0x002A runs Classic frames and skips the connection query, while
            // 0x001C is below 0x001D and ends at once.
            plan.kind = linkFw == 0x002A     ? FrameKind::Classic
                        : withCommunication ? FrameKind::Messages
                                            : FrameKind::Online;
            if (linkFw < 0x001D) {
                // Too old for a transfer: the thread ends at once with its reason.
                body = [dp] { EndThread(*dp, KVLIB_ERR_RF_FW_OLD1); };
                // The thread still starts, so the wait below sees alive false and returns
                // THREAD_NOT_STARTABLE_X3.
                break;
            }
            status = CheckRfConnection(d);
            if (status != KVLIB_ERR_SUCCESS)
                return status;
            break;
        }
        default:
            return KVLIB_ERR_DEVICE_NOT_SUPPORTET;
        }
        // Only the too-old RF case has already set body.
        if (!body)
            body = [dp, plan] { UsbThread(dp, plan); };
    } else {
        return KVLIB_ERR_WRONG_PORT;
    }

    // Each run gets a fresh stop event, and StopTransferLocked resets it after joining.
    d.stopEvent = std::make_unique<KvEvent>();
    if (!d.stopEvent->valid())
        return KVLIB_ERR_THREAD_NOT_STARTABLE;
    // The cycle counter and running flag are reset before the thread starts, so the wait below
    // counts only this run.
    KvAreaSet32(&d.area, KV_TA_CYCLES, 0);
    d.running = false;
    // alive is set before the thread exists; setting it afterwards could overwrite the false that
    // a fast-ending thread's EndThread stores.
    d.alive = true;
    try {
        d.thread = std::thread(std::move(body));
    } catch (const std::system_error&) {
        d.alive = false;
        return KVLIB_ERR_THREAD_NOT_STARTABLE;
    }

    // The thread proves itself with two completed cycles.
    for (int i = 0; i < 500; ++i) {
        // Polls every 10 ms for up to 500 rounds, about 5 s, with the library lock still held.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        KvStatus s = d.threadStatus;
        if (KvAreaGet32(&d.area, KV_TA_CYCLES) >= 2 || !d.alive)
            break;
        // Any stored status other than success or running ends the wait early.
        if (s != KVLIB_ERR_SUCCESS && s != KVLIB_ERR_THREAD_IS_RUNNING)
            break;
    }
    // Success needs both two completed cycles and a thread that is still alive.
    if (KvAreaGet32(&d.area, KV_TA_CYCLES) >= 2 && d.alive)
        return KVLIB_ERR_SUCCESS;
    if (!d.alive) {
        // A thread that ended is joined here, and its stored status decides the result.
        d.thread.join();
        KvStatus s = d.threadStatus;
        d.stopEvent.reset();
        d.notify = KvNotify{};
        // Serial write errors are returned as they are only when the transfer was started without
        // communication; every other early end becomes X3.
        if (!withCommunication && (s == KVLIB_ERR_WRITE_COM || s == KVLIB_ERR_THREAD_WRITE_COM))
            return s;
        return KVLIB_ERR_THREAD_NOT_STARTABLE_X3;
    }
    // The thread is still alive but has not proven itself within the wait, so it is stopped. The
    // result tells whether stopping succeeded (X1) or not (X2).
    return StopTransferLocked(d) == KVLIB_ERR_SUCCESS ? KVLIB_ERR_THREAD_NOT_STARTABLE_X1
                                                      : KVLIB_ERR_THREAD_NOT_STARTABLE_X2;
}

}  // namespace

// StartTransfer and StopKvTransferArea call this with the library lock held. With no joinable
// thread it returns success.
KvStatus StopTransferLocked(KvDeviceRecord& d)
{
    if (!d.thread.joinable())
        return KVLIB_ERR_SUCCESS;
    // The thread is moved out first, so the record has no joinable thread from here on in either
    // branch.
    std::thread thread = std::move(d.thread);
    // Without a stop event the thread cannot be signalled; it is joined as it runs and THREAD_X2
    // is reported.
    if (!d.stopEvent) {
        thread.join();
        return KVLIB_ERR_THREAD_X2;
    }
    // Setting the event ends the thread loops. The join comes before the event is destroyed
    // because the thread still reads it.
    d.stopEvent->set();
    thread.join();
    d.stopEvent.reset();
    // USB devices also get an end-of-transfer request once the thread is gone.
    if (d.connection == KV_CONNECTION_USB)
        kvproto::EndTransfer(d.channel());
    d.notify = KvNotify{};
    return KVLIB_ERR_SUCCESS;
}

}  // namespace kvlib

using namespace kvlib;

// Starts the transfer without message exchange.
KvStatus StartKvTransferArea(KvHandle handle, const KvNotify* notify) { return StartTransfer(handle, notify, false); }

KvStatus StartKvTransferAreaWithCommunication(KvHandle handle, const KvNotify* notify)
{
    return StartTransfer(handle, notify, true);
}

KvStatus StopKvTransferArea(KvHandle handle)
{
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = CheckHandle(handle, &status);
    if (!d)
        return status;
    // A closed device has nothing to stop and reports success.
    if (!d->open)
        return KVLIB_ERR_SUCCESS;
    return StopTransferLocked(*d);
}

KvTransferArea* GetKvTransferAreaAddress(KvHandle handle)
{
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = CheckHandle(handle, &status);
    // Points into the device record; a bad handle gives nullptr and its status is dropped.
    return d ? &d->area : nullptr;
}

KvStatus IsKvTransferActiv(KvHandle handle)
{
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = CheckHandle(handle, &status);
    if (!d)
        return status;
    if (!d->open)
        return KVLIB_ERR_DEVICE_NOT_FOUND;
    // Reports running, not alive, so a thread still waiting for its first answer counts as not
    // running.
    return d->running ? KVLIB_ERR_THREAD_IS_RUNNING : KVLIB_ERR_THREAD_NOT_RUNNING;
}

KvStatus ResetKvTransfer(KvHandle handle)
{
    std::lock_guard<std::recursive_mutex> lock(Lib().lock);
    KvStatus status;
    KvDeviceRecord* d = CheckHandle(handle, &status);
    if (!d)
        return status;
    // Refused while a thread is alive, so the area is not written from two sides.
    if (d->alive)
        return KVLIB_ERR_THREAD_IS_RUNNING;
    // The area is cleared even when resetting the outputs on the device fails; that status is
    // returned only after clearing.
    status = kvproto::ResetOutputs(d->channel());
    KvTransferArea* a = &d->area;
    for (std::size_t i = 0; i < sizeof a->bytes; ++i)
        KvAreaSet8(a, i, 0);
    // After clearing, the 32 PWM bytes are set to 7 and the four reset marks to 15.
    for (std::size_t i = 0; i < 32; ++i)
        KvAreaSet8(a, KV_TA_PWM + i, 7);
    for (std::size_t i = 0; i < 4; ++i)
        KvAreaSet8(a, KV_TA_RESET_MARKS + i, 15);
    return status;
}
