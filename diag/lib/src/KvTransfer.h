#pragma once
// The pieces of a transfer cycle as pure functions over byte buffers and the area, so
// that each can be checked on a hand-made frame: building the frame, decoding the answer
// of each device family, the time counters.

#include "KvDevice.h"

#include <cstddef>
#include <cstdint>

namespace kvlib {

enum class FrameKind {
    Classic,    // 0xF2, 17 bytes (interfaces with firmware before 1.54, RF link 0.42)
    Online,     // 0x8A, 17 bytes (18 through an RF link)
    Messages,   // 0x8B, 32 bytes with two message slots
    Extension,  // 0xF2, 6 bytes, the I/O Extension
};

// The eight 3-bit PWM levels of one module as a 24-bit number, output 1 in bits 0..2.
std::uint32_t PackPwm(const KvTransferArea& area, int module);

// Writes the frame into out (64 bytes, zeroed first) and returns how many bytes to send.
// rfSubAddress goes into byte 17 of frames to an RF link that have room for it.
std::size_t BuildFrame(FrameKind kind, const KvTransferArea& area, bool rf, std::uint8_t rfSubAddress,
                       std::uint8_t* out);

// Decoders: store the answer's values, the derived arrays and the change flags.
void DecodeInterfaceAnswer(const std::uint8_t* r, FrameKind kind, bool rf, KvTransferArea* area);
void DecodeExtensionAnswer(const std::uint8_t* r, KvTransferArea* area);
// Older protocol: inputs of master and (slave) extension, and one analog value at
// KV_TA_AX or KV_TA_AY (analogOffset 0: a digital cycle).
void DecodeOlderAnswer(const std::uint8_t inputs[2], bool slave, std::size_t analogOffset, std::uint16_t analog,
                       KvTransferArea* area);

// Advances the time counters to the millisecond clock `now`.
void AdvanceCounters(KvClockState& clock, KvTransferArea* area, std::uint32_t now);

// The millisecond clock of the counters (monotonic, wraps at 2^32).
std::uint32_t MillisecondClock();

}  // namespace kvlib
