// The device side of the transfer frames: outputs in, live inputs and analog values out,
// for the Vexa Interface (USB, serial, behind a link), the I/O Extension and the RF Data
// Link, which passes the frame on to the interface it names.

#include "kvsim/SimDevice.h"

#include <cstring>

namespace kvsim {

using namespace kvwire;

namespace {

// Writes a 10-bit value as its low 8 bits in *low and its top 2 bits ORed into *high at bit
// `shift`. Because it ORs, *high must already be zero. Bits above the tenth are lost. Example: v =
// 0x2A5 with shift 4 gives *low = 0xA5 and ORs 0x02 << 4 = 0x20 into *high.
void PutTen(std::uint8_t* low, std::uint8_t* high, int shift, std::uint16_t v)
{
    *low = static_cast<std::uint8_t>(v);
    *high = static_cast<std::uint8_t>(*high | ((v >> 8) & 0x03) << shift);
}

// True only for the three transfer commands: classic, online and messages.
bool IsTransferCommand(std::uint8_t b) { return b == kFrameClassic || b == kFrameOnline || b == kFrameMessages; }

}  // namespace

void SimDevice::setLiveValues(const LiveValues& values)
{
    std::lock_guard<std::mutex> lock(mutex_);
    live_ = values;
}

void SimDevice::setAnswerDelay(int ms)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // A negative delay is stored as 0.
    answerDelayMs_ = ms < 0 ? 0 : ms;
}

void SimDevice::stopAnsweringAfter(long frames)
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Read by countTransferFrame. A negative count answers without limit, 0 keeps the device
    // silent, and a positive count allows that many more answers.
    answersLeft_ = frames;
}

std::uint64_t SimDevice::transferFrames() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return transferFrames_;
}

std::vector<std::uint8_t> SimDevice::lastTransferFrame() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return lastTransfer_;
}

void SimDevice::queueMessageToHost(std::uint8_t hwId, std::uint8_t subId, std::uint32_t message)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::array<std::uint8_t, 7> slot{};
    // The top two bits are 01, the same mark interfaceAnswer looks for in the host's slots. Only
    // the low 2 bits of hwId are kept, at bits 4-5. Example: hwId 2 gives 0x40 | 0x20 = 0x60, and
    // hwId 5 gives 0x50. Byte 1 stays zero.
    slot[0] = static_cast<std::uint8_t>(0x40 | (hwId & 0x03) << 4);
    slot[2] = subId;
    PutU32(&slot[3], message);
    toHost_.push_back(slot);
}

std::vector<std::array<std::uint8_t, 7>> SimDevice::messagesFromHost() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return fromHost_;
}

int SimDevice::transferDelay(const std::uint8_t* data, std::size_t size) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Only transfer frames are delayed. An empty frame or any other command gets 0.
    return size > 0 && IsTransferCommand(data[0]) ? answerDelayMs_ : 0;
}

// Every frame is counted, including the ones that get no answer. Example: after
// stopAnsweringAfter(2), two frames are answered and later frames are still counted but return
// false.
bool SimDevice::countTransferFrame()
{
    ++transferFrames_;
    if (answersLeft_ == 0)
        return false;
    if (answersLeft_ > 0)
        --answersLeft_;
    return true;
}

// The interface's answer in its USB form (64 bytes); a serial answer is its beginning.
void SimDevice::interfaceAnswer(const std::uint8_t* frame, std::size_t size, bool rf, std::uint8_t* r)
{
    // The whole packet is zeroed because PutTen ORs into the shared bytes 8, 13, 20 and 25, and
    // every unused byte must read as 0.
    std::memset(r, 0, kUsbPacketSize);
    // Output bytes sit at frame offsets 1, 5, 9 and 13, and only those inside the frame are taken.
    // Example: a 6-byte frame sets outputs_[0] and outputs_[1] from bytes 1 and 5.
    for (int m = 0; m < 4 && 1 + 4 * m < static_cast<int>(size); ++m)
        outputs_[m] = frame[1 + 4 * m];
    for (int m = 0; m < 4; ++m)
        r[m] = inputs_[m];
    // Bytes 4-7 carry the low parts of four readings. Their high bits share byte 8 at shifts 0, 2,
    // 4 and 6. Bytes 9-12 and byte 13 follow the same layout.
    PutTen(&r[4], &r[8], 0, ax_);
    PutTen(&r[5], &r[8], 2, ay_);
    PutTen(&r[6], &r[8], 4, live_.a1);
    PutTen(&r[7], &r[8], 6, live_.a2);
    PutTen(&r[9], &r[13], 0, live_.az);
    PutTen(&r[10], &r[13], 2, live_.d1);
    PutTen(&r[11], &r[13], 4, live_.d2);
    // The supply is sent divided by 3. Example: supply_ 2400 gives 800 = 0x320, so byte 12 = 0x20
    // and byte 13 gets 0x03 << 6 = 0xC0.
    PutTen(&r[12], &r[13], 6, static_cast<std::uint16_t>(supply_ / 3));
    r[14] = live_.ir;
    r[15] = live_.extensions;
    // The three extension readings go in bytes 17-19, with their high bits in byte 20.
    for (int e = 0; e < 3; ++e)
        PutTen(&r[17 + e], &r[20], 2 * e, live_.extAx[e]);
    // Only online and messages frames get the flags and the alternating extension block.
    if (frame[0] != kFrameClassic) {
        // Extension A1 inputs and supply readings take turns.
        r[kAnsFlags] = static_cast<std::uint8_t>((extSupplyTurn_ ? kAnsFlagExtSupply : 0) | kAnsFlagMsgReady);
        for (int e = 0; e < 3; ++e)
            PutTen(&r[22 + e], &r[25], 2 * e,
                   extSupplyTurn_ ? static_cast<std::uint16_t>(live_.extSupply[e] / 3) : live_.extA1[e]);
        // The flag flips on each such answer, so consecutive answers alternate between A1 inputs
        // and supply readings.
        extSupplyTurn_ = !extSupplyTurn_;
    }
    if (frame[0] == kFrameMessages) {
        for (std::size_t at : {kFrameMsgSlot1, kFrameMsgSlot2}) {
            // A slot is taken only if it lies wholly inside the frame and its first byte has top
            // bits 01. Each taken slot is recorded and then routed.
            if (at + kMsgSlotSize <= size && (frame[at] >> 6) == 1) {
                std::array<std::uint8_t, 7> slot;
                std::memcpy(slot.data(), frame + at, kMsgSlotSize);
                fromHost_.push_back(slot);
                routeMessage(slot);
            }
        }
        // Up to two queued messages are sent, oldest first. A slot with nothing queued stays zero.
        for (std::size_t at : {kAnsMsgSlot1, kAnsMsgSlot2}) {
            if (toHost_.empty())
                break;
            std::memcpy(r + at, toHost_.front().data(), kMsgSlotSize);
            toHost_.pop_front();
        }
    }
    (void)rf;
}

void SimDevice::remoteTransfer(const std::uint8_t* frame, std::size_t size, std::uint8_t* r)
{
    // This locks the remote device's own mutex, not the link's. It counts directly instead of
    // through countTransferFrame, so stopAnsweringAfter on the remote does not silence it.
    std::lock_guard<std::mutex> lock(mutex_);
    ++transferFrames_;
    lastTransfer_.assign(frame, frame + size);
    interfaceAnswer(frame, size, true, r);
}

SimDevice::Answer SimDevice::transferAnswer(const std::uint8_t* frame, std::size_t size)
{
    Answer a;
    // The answer stays silent unless one of the branches below completes.
    a.silent = true;
    if (size == 0)
        return a;
    const std::uint8_t b = frame[0];
    const bool extension = type_ == KV_TYPE_IO_EXTENSION;
    // An extension answers only classic frames.
    if (!IsTransferCommand(b) || (extension && b != kFrameClassic))
        return a;
    // The frame is counted and uses up an allowed answer before the size check below. A short
    // extension frame therefore still counts.
    if (!countTransferFrame())
        return a;
    lastTransfer_.assign(frame, frame + size);
    std::uint8_t r[kUsbPacketSize];

    if (extension) {
        // An extension frame that is too short gets no answer, though it is already counted and
        // recorded.
        if (size < kFrameSizeExtension)
            return a;
        outputs_[0] = frame[1];
        std::memset(r, 0, sizeof r);
        const std::uint16_t supply = static_cast<std::uint16_t>(supply_ / 3);
        r[0] = inputs_[0];
        r[1] = static_cast<std::uint8_t>(ax_);
        r[2] = static_cast<std::uint8_t>(live_.a1);
        r[3] = static_cast<std::uint8_t>(supply);
        // Byte 4 holds the high bits: ax at bits 0-1, A1 at bits 2-3 and four supply bits at 4-7.
        // Example: supply 0x320 gives byte 3 = 0x20 and a high nibble of 0x3.
        r[4] = static_cast<std::uint8_t>((ax_ >> 8 & 0x03) | (live_.a1 >> 8 & 0x03) << 2 | (supply >> 8 & 0x0F) << 4);
        a.silent = false;
        a.bytes.assign(r, r + kExtensionAnswerSize);
        return a;
    }

    if (type_ == KV_TYPE_RF_DATA_LINK) {
        // The frame names the interface in byte 17 when it has room; else the first one.
        std::shared_ptr<SimDevice> remote;
        // If the frame is long enough but names an unknown interface, remote stays empty and the
        // link stays silent.
        if (size > 17 && remotes_.count(frame[17]))
            remote = remotes_[frame[17]];
        else if (size <= 17 && !remotes_.empty())
            remote = remotes_.begin()->second;
        if (!remote || remote->gone())
            return a;  // nobody answers on the radio
        // The remote fills r, then the link writes its own signal and error values at their
        // offsets.
        remote->remoteTransfer(frame, size, r);
        PutU16(&r[kAnsRfSignal], static_cast<std::uint16_t>(live_.rfSignal));
        PutU16(&r[kAnsRfError], static_cast<std::uint16_t>(live_.rfError));
        a.silent = false;
        a.bytes.assign(r, r + kUsbPacketSize);
        return a;
    }

    interfaceAnswer(frame, size, false, r);
    std::size_t length = kUsbPacketSize;
    // A serial interface cuts the USB-form answer to the length for its command. Other interfaces
    // send all 64 bytes.
    if (type_ == KV_TYPE_VEXA_COM)
        length = b == kFrameClassic ? kSerialAnswerClassic : b == kFrameOnline ? kSerialAnswerOnline
                                                                                : kSerialAnswerMessages;
    a.silent = false;
    a.bytes.assign(r, r + length);
    return a;
}

}  // namespace kvsim
