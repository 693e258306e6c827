#pragma once
// The transfer area: the 512-byte live image of a device's inputs and outputs that the
// transfer thread exchanges with the device. The application writes outputs and PWM
// levels, the thread writes everything else; neither side takes a lock. Use the accessors
// below from threads other than the transfer thread: they make each field a single
// atomic load or store, so a value is never seen half written.
//
// Also the layout of the transfer frames, shared by the library and the device simulator.

#include <atomic>
#include <cstddef>
#include <cstdint>

struct alignas(8) KvTransferArea {
    std::uint8_t bytes[512];
};
static_assert(sizeof(KvTransferArea) == 512, "the transfer area is 512 bytes");

// Offsets into the area; multi-byte fields are little-endian.
enum : std::size_t {
    KV_TA_INPUTS = 0,              // u8 x 4: interface, extensions 1..3
    KV_TA_CLEARED = 12,            // u8, cleared by every cycle
    KV_TA_IR = 14,                 // u8: key 1..11 in bits 0..3, bit 4 second code set
    KV_TA_AX = 16,
    KV_TA_AY = 18,
    KV_TA_A1 = 20,
    KV_TA_A2 = 22,
    KV_TA_AZ = 24,
    KV_TA_SUPPLY = 26,             // 10 mV units
    KV_TA_D1 = 28,
    KV_TA_D2 = 30,
    KV_TA_EXT_AX = 32,             // u16 x 3
    KV_TA_CLOCK = 48,              // u16, low 16 bits of the millisecond clock
    KV_TA_COUNTER_10MS = 50,       // u16 x 5: 10 ms, 100 ms, 1 s, 10 s, 1 min
    KV_TA_OUTPUTS = 64,            // u8 x 4
    KV_TA_RESET_MARKS = 72,        // u8 x 4, 15 after ResetKvTransfer
    KV_TA_PWM = 80,                // u8 x 32, levels 0..7
    KV_TA_EXT_A1 = 144,            // u16 x 3
    KV_TA_EXT_SUPPLY = 150,        // u16 x 3, 10 mV units
    KV_TA_AX_OHM = 160,
    KV_TA_AY_OHM = 162,
    KV_TA_EXT_AX_OHM = 164,        // u16 x 3
    KV_TA_RUNNING = 226,           // u8
    KV_TA_EXTENSIONS = 230,        // u8
    KV_TA_INPUTS_CHANGED = 240,    // u8 flags, set by the thread only
    KV_TA_ANALOG_CHANGED = 241,
    KV_TA_IR_CHANGED = 242,
    KV_TA_INPUT_BITS = 256,        // u16 x 32: 8 per module
    KV_TA_IR_KEYS = 336,           // u16 x 11, either code set
    KV_TA_IR_KEYS_SET1 = 368,      // u16 x 11
    KV_TA_IR_KEYS_SET2 = 400,      // u16 x 11
    KV_TA_RF_SIGNAL = 434,         // i16
    KV_TA_RF_ERROR = 436,          // i16
    KV_TA_QUEUE_LEVEL = 438,       // u16
    KV_TA_RF_MEMBER = 440,         // u16
    KV_TA_CYCLES = 444,            // u32
};

inline std::uint8_t KvAreaGet8(const KvTransferArea* a, std::size_t offset)
{
    return std::atomic_ref<const std::uint8_t>(a->bytes[offset]).load(std::memory_order_relaxed);
}
inline void KvAreaSet8(KvTransferArea* a, std::size_t offset, std::uint8_t v)
{
    std::atomic_ref<std::uint8_t>(a->bytes[offset]).store(v, std::memory_order_relaxed);
}
// 16- and 32-bit fields lie at even (and multiple-of-4) offsets, so they are naturally aligned.
inline std::uint16_t KvAreaGet16(const KvTransferArea* a, std::size_t offset)
{
    return std::atomic_ref<const std::uint16_t>(*reinterpret_cast<const std::uint16_t*>(a->bytes + offset))
        .load(std::memory_order_relaxed);
}
inline void KvAreaSet16(KvTransferArea* a, std::size_t offset, std::uint16_t v)
{
    std::atomic_ref<std::uint16_t>(*reinterpret_cast<std::uint16_t*>(a->bytes + offset))
        .store(v, std::memory_order_relaxed);
}
inline std::uint32_t KvAreaGet32(const KvTransferArea* a, std::size_t offset)
{
    return std::atomic_ref<const std::uint32_t>(*reinterpret_cast<const std::uint32_t*>(a->bytes + offset))
        .load(std::memory_order_relaxed);
}
inline void KvAreaSet32(KvTransferArea* a, std::size_t offset, std::uint32_t v)
{
    std::atomic_ref<std::uint32_t>(*reinterpret_cast<std::uint32_t*>(a->bytes + offset))
        .store(v, std::memory_order_relaxed);
}

namespace kvwire {

// Transfer frame commands.
inline constexpr std::uint8_t kFrameClassic = 0xF2;   // older firmware, the I/O Extension, RF link 0.42
inline constexpr std::uint8_t kFrameOnline = 0x8A;
inline constexpr std::uint8_t kFrameMessages = 0x8B;  // with two message slots each way

inline constexpr std::size_t kUsbPacketSize = 64;
// Bytes sent of each frame.
inline constexpr std::size_t kFrameSizeClassic = 17;
inline constexpr std::size_t kFrameSizeOnline = 17;
inline constexpr std::size_t kFrameSizeOnlineRf = 18;
inline constexpr std::size_t kFrameSizeMessages = 32;
inline constexpr std::size_t kFrameSizeExtension = 6;
// Answer lengths on a serial line (a USB answer is always one 64-byte packet).
inline constexpr std::size_t kSerialAnswerClassic = 21;
inline constexpr std::size_t kSerialAnswerOnline = 27;
inline constexpr std::size_t kSerialAnswerMessages = 42;
inline constexpr std::size_t kExtensionAnswerSize = 8;

// Answer layout (interface): inputs 0..3; low bytes of AX, AY, A1, A2 at 4..7 with their
// high bits in 8; AZ, D1, D2, supply/3 at 9..12 with their high bits in 13; IR code 14;
// extension count 15; extension AX 17..19 with high bits in 20; flag byte 21; extension
// A1 or supply/3 (by flag bit 0) at 22..24 with high bits in 25; incoming message slots
// at 26 and 33. Our RF link adds its radio values behind them.
inline constexpr std::size_t kAnsFlags = 21;
inline constexpr std::uint8_t kAnsFlagExtSupply = 0x01;   // 22..25 carry supply readings
inline constexpr std::uint8_t kAnsFlagMsgReady = 0x08;    // the device takes messages
inline constexpr std::size_t kAnsMsgSlot1 = 26;
inline constexpr std::size_t kAnsMsgSlot2 = 33;
inline constexpr std::size_t kAnsRfSignal = 44;           // i16, RF link only
inline constexpr std::size_t kAnsRfError = 46;            // i16, RF link only
inline constexpr std::size_t kMsgSlotSize = 7;
// Frame: outgoing message slots.
inline constexpr std::size_t kFrameMsgSlot1 = 18;
inline constexpr std::size_t kFrameMsgSlot2 = 25;

}  // namespace kvwire
