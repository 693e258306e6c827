// Transfer frames and the decoding of their answers.

#include "KvTransfer.h"

#include <chrono>
#include <cstring>

namespace kvlib {

using namespace kvwire;

namespace {

// Joins an 8-bit low byte with two bits of highBits taken at shift into a 10-bit value. For
// example, low 0x34, highBits 0x0C and shift 2 give (0x0C >> 2) & 3 = 3, so the result is 0x334 =
// 820. Four values share one high byte, at shifts 0, 2, 4 and 6.
std::uint16_t Ten(std::uint8_t low, std::uint8_t highBits, int shift)
{
    return static_cast<std::uint16_t>(low | ((highBits >> shift) & 0x03) << 8);
}

// Stores a 16-bit value and tells whether it changed.
bool Store16(KvTransferArea* area, std::size_t offset, std::uint16_t v)
{
    bool changed = KvAreaGet16(area, offset) != v;
    KvAreaSet16(area, offset, v);
    return changed;
}

// Copies one input byte per module to KV_TA_INPUTS and spreads each bit into its own 16-bit word
// of KV_TA_INPUT_BITS: module m, bit b lands at word 8*m+b, so module 1 bit 3 is word 11. Returns
// true when any byte differs from the stored one.
bool StoreInputs(KvTransferArea* area, const std::uint8_t* inputs, int modules)
{
    bool changed = false;
    for (int m = 0; m < modules; ++m) {
        if (KvAreaGet8(area, KV_TA_INPUTS + m) != inputs[m])
            changed = true;
        KvAreaSet8(area, KV_TA_INPUTS + m, inputs[m]);
        for (int bit = 0; bit < 8; ++bit)
            KvAreaSet16(area, KV_TA_INPUT_BITS + 2 * (8 * m + bit), static_cast<std::uint16_t>((inputs[m] >> bit) & 1));
    }
    return changed;
}

// Bits 0..3 of the code select key 1..11 and bit 4 selects the second key set. Each of the three
// key arrays gets 1 only at the current key, so key 0 or 12..15 clears all of them. The change
// flag is only ever set here, never cleared.
void StoreIr(KvTransferArea* area, std::uint8_t code)
{
    if (KvAreaGet8(area, KV_TA_IR) != code)
        KvAreaSet8(area, KV_TA_IR_CHANGED, 1);
    KvAreaSet8(area, KV_TA_IR, code);
    const int key = code & 0x0F;
    const bool second = (code & 0x10) != 0;
    for (int k = 1; k <= 11; ++k) {
        const bool current = k == key;
        KvAreaSet16(area, KV_TA_IR_KEYS + 2 * (k - 1), current);
        KvAreaSet16(area, KV_TA_IR_KEYS_SET1 + 2 * (k - 1), current && !second);
        KvAreaSet16(area, KV_TA_IR_KEYS_SET2 + 2 * (k - 1), current && second);
    }
}

}  // namespace

// Output o fills bits 3*o..3*o+2, and only the low three bits of its level are kept. For example,
// level 7 at output 1 and level 2 at output 2 give 0x07 | 0x10 = 0x17.
std::uint32_t PackPwm(const KvTransferArea& area, int module)
{
    std::uint32_t v = 0;
    for (int o = 0; o < 8; ++o)
        v |= static_cast<std::uint32_t>(KvAreaGet8(&area, KV_TA_PWM + 8 * module + o) & 0x07) << (3 * o);
    return v;
}

std::size_t BuildFrame(FrameKind kind, const KvTransferArea& area, bool rf, std::uint8_t rfSubAddress,
                       std::uint8_t* out)
{
    std::memset(out, 0, kUsbPacketSize);
    if (kind == FrameKind::Extension) {
        out[0] = kFrameClassic;
        out[1] = KvAreaGet8(&area, KV_TA_OUTPUTS);
        std::uint32_t pwm = PackPwm(area, 0);
        out[2] = static_cast<std::uint8_t>(pwm);
        out[3] = static_cast<std::uint8_t>(pwm >> 8);
        out[4] = static_cast<std::uint8_t>(pwm >> 16);
        out[5] = 0x0F;
        return kFrameSizeExtension;
    }
    out[0] = kind == FrameKind::Classic ? kFrameClassic : kind == FrameKind::Online ? kFrameOnline : kFrameMessages;
    // Each of the four modules takes four bytes starting at byte 1: its outputs, then its 24-bit
    // PWM word low byte first. Module 3 therefore ends at byte 16, just before the RF sub-address
    // slot.
    for (int m = 0; m < 4; ++m) {
        out[1 + 4 * m] = KvAreaGet8(&area, KV_TA_OUTPUTS + m);
        std::uint32_t pwm = PackPwm(area, m);
        out[2 + 4 * m] = static_cast<std::uint8_t>(pwm);
        out[3 + 4 * m] = static_cast<std::uint8_t>(pwm >> 8);
        out[4 + 4 * m] = static_cast<std::uint8_t>(pwm >> 16);
    }
    switch (kind) {
    case FrameKind::Classic:
        return kFrameSizeClassic;
    case FrameKind::Online:
        if (rf) {
            out[17] = rfSubAddress;
            return kFrameSizeOnlineRf;
        }
        return kFrameSizeOnline;
    default:
        if (rf)
            out[17] = rfSubAddress;
        return kFrameSizeMessages;
    }
}

void DecodeInterfaceAnswer(const std::uint8_t* r, FrameKind kind, bool rf, KvTransferArea* area)
{
    // These decoders only set the change flags and never clear them, so a flag stays 1 through
    // later cycles that bring no change.
    if (StoreInputs(area, r, 4))
        KvAreaSet8(area, KV_TA_INPUTS_CHANGED, 1);

    bool analog = false;
    analog |= Store16(area, KV_TA_AX, Ten(r[4], r[8], 0));
    analog |= Store16(area, KV_TA_AY, Ten(r[5], r[8], 2));
    analog |= Store16(area, KV_TA_A1, Ten(r[6], r[8], 4));
    analog |= Store16(area, KV_TA_A2, Ten(r[7], r[8], 6));
    analog |= Store16(area, KV_TA_AZ, Ten(r[9], r[13], 0));
    analog |= Store16(area, KV_TA_D1, Ten(r[10], r[13], 2));
    analog |= Store16(area, KV_TA_D2, Ten(r[11], r[13], 4));
    // The supply is stored as three times its 10-bit reading, so a reading of 300 becomes 900.
    analog |= Store16(area, KV_TA_SUPPLY, static_cast<std::uint16_t>(3 * Ten(r[12], r[13], 6)));
    for (int e = 0; e < 3; ++e)
        analog |= Store16(area, KV_TA_EXT_AX + 2 * e, Ten(r[17 + e], r[20], 2 * e));

    KvAreaSet16(area, KV_TA_AX_OHM, ResistanceOhm(KvAreaGet16(area, KV_TA_AX)));
    KvAreaSet16(area, KV_TA_AY_OHM, ResistanceOhm(KvAreaGet16(area, KV_TA_AY)));
    for (int e = 0; e < 3; ++e)
        KvAreaSet16(area, KV_TA_EXT_AX_OHM + 2 * e, ResistanceOhm(KvAreaGet16(area, KV_TA_EXT_AX + 2 * e)));

    // Only non-Classic answers carry bytes 22..25. Each cycle updates either the A1 readings or
    // the supply readings of the extensions, and the other set keeps its last value.
    if (kind != FrameKind::Classic) {
        // The device alternates between the extensions' A1 inputs and their supply readings.
        const bool supply = (r[kAnsFlags] & kAnsFlagExtSupply) != 0;
        for (int e = 0; e < 3; ++e) {
            std::uint16_t v = Ten(r[22 + e], r[25], 2 * e);
            analog |= supply ? Store16(area, KV_TA_EXT_SUPPLY + 2 * e, static_cast<std::uint16_t>(3 * v))
                             : Store16(area, KV_TA_EXT_A1 + 2 * e, v);
        }
    }
    if (analog)
        KvAreaSet8(area, KV_TA_ANALOG_CHANGED, 1);

    KvAreaSet8(area, KV_TA_CLEARED, 0);
    StoreIr(area, static_cast<std::uint8_t>(r[14] & 0x1F));
    KvAreaSet8(area, KV_TA_EXTENSIONS, r[15]);
    // The RF signal and error words are written only for answers through an RF link; otherwise
    // they keep their last values.
    if (rf) {
        KvAreaSet16(area, KV_TA_RF_SIGNAL, GetU16(r + kAnsRfSignal));
        KvAreaSet16(area, KV_TA_RF_ERROR, GetU16(r + kAnsRfError));
    }
}

void DecodeExtensionAnswer(const std::uint8_t* r, KvTransferArea* area)
{
    if (StoreInputs(area, r, 1))
        KvAreaSet8(area, KV_TA_INPUTS_CHANGED, 1);
    bool analog = false;
    analog |= Store16(area, KV_TA_AX, Ten(r[1], r[4], 0));
    analog |= Store16(area, KV_TA_A1, Ten(r[2], r[4], 2));
    // The high part of the supply comes from the whole upper nibble of r[4]. For example, r[3]
    // 0x10 and r[4] 0x20 give 16 + 512 = 528, which is stored as 1584.
    analog |= Store16(area, KV_TA_SUPPLY, static_cast<std::uint16_t>(3 * (r[3] + 256 * (r[4] / 16))));
    if (analog)
        KvAreaSet8(area, KV_TA_ANALOG_CHANGED, 1);
    KvAreaSet16(area, KV_TA_AX_OHM, ResistanceOhm(KvAreaGet16(area, KV_TA_AX)));
    KvAreaSet8(area, KV_TA_CLEARED, 0);
}

void DecodeOlderAnswer(const std::uint8_t inputs[2], bool slave, std::size_t analogOffset, std::uint16_t analog,
                       KvTransferArea* area)
{
    // A slave extension adds a second input byte. With analogOffset 0, no analog word is touched.
    if (StoreInputs(area, inputs, slave ? 2 : 1))
        KvAreaSet8(area, KV_TA_INPUTS_CHANGED, 1);
    if (analogOffset != 0 && Store16(area, analogOffset, analog))
        KvAreaSet8(area, KV_TA_ANALOG_CHANGED, 1);
    KvAreaSet8(area, KV_TA_CLEARED, 0);
}

// Each counter counts whole periods of 10 ms, 100 ms, 1 s, 10 s or 60 s. The part of a period not
// yet used stays in the counter's reference, so no time is lost between cycles.
void AdvanceCounters(KvClockState& clock, KvTransferArea* area, std::uint32_t now)
{
    static constexpr std::uint32_t kPeriods[5] = {10, 100, 1000, 10000, 60000};
    // A clock that wrapped at 2^32 also gives now < last and restarts the periods. In that case
    // the counters keep their values; only the first call zeroes them.
    if (!clock.started || now < clock.last) {
        // First cycle, or the clock went back: start the periods afresh from here.
        if (!clock.started)
            for (int k = 0; k < 5; ++k)
                KvAreaSet16(area, KV_TA_COUNTER_10MS + 2 * k, 0);
        clock.started = true;
        clock.last = now;
        for (auto& r : clock.reference)
            r = now;
        KvAreaSet16(area, KV_TA_CLOCK, static_cast<std::uint16_t>(now));
        return;
    }
    KvAreaSet16(area, KV_TA_CLOCK, static_cast<std::uint16_t>(now));
    for (int k = 0; k < 5; ++k) {
        // Unsigned difference. For example, with reference 1000 and now 1037, the 10 ms counter
        // gets 3 steps, its reference moves to 1030, and 7 ms carry over to the next call.
        std::uint32_t steps = (now - clock.reference[k]) / kPeriods[k];
        if (steps == 0)
            continue;
        clock.reference[k] += steps * kPeriods[k];
        KvAreaSet16(area, KV_TA_COUNTER_10MS + 2 * k,
                    static_cast<std::uint16_t>(KvAreaGet16(area, KV_TA_COUNTER_10MS + 2 * k) + steps));
    }
    clock.last = now;
}

std::uint32_t MillisecondClock()
{
    using namespace std::chrono;
    // The count is truncated to 32 bits, so the value wraps about every 49.7 days.
    return static_cast<std::uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace kvlib
