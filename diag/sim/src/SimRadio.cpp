// The simulated radio chip: registers, the diagnostic counters and their read and write
// commands.

#include "kvsim/SimDevice.h"

namespace kvsim {

using namespace kvwire;

namespace {

// Registers 0 and 1 are held in rfChannel_ and rfMember_ rather than in rfRegs_.
constexpr std::uint8_t kRegChannel = 0;
constexpr std::uint8_t kRegMember = 1;

}  // namespace

std::uint16_t SimDevice::rfRegister(std::uint8_t reg) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (reg == kRegChannel)
        return rfChannel_;
    if (reg == kRegMember)
        return rfMember_;
    // Register numbers past rfRegs_ read as 0.
    return reg < rfRegs_.size() ? rfRegs_[reg] : 0;
}

// Counters 0 to 3 keep 16 bits and the rest only their low byte. An index out of range is ignored.
void SimDevice::setRfCounter(int counter, std::uint16_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (counter >= 0 && counter < static_cast<int>(rfCounters_.size()))
        rfCounters_[static_cast<std::size_t>(counter)] = counter < 4 ? value : static_cast<std::uint16_t>(value & 0xFF);
}

// The answer carries the status at byte 1, the register at byte 2, a no-such-register flag at byte
// 3 and the value at bytes 4 and 5. Counters 0 to 3 follow high byte first at bytes 6 to 13, then
// counters 4 to 20 one byte each at bytes 14 to 30.
SimDevice::Answer SimDevice::rfRegisterRead(std::uint8_t reg)
{
    Answer a;
    a.statusIndex = 1;
    a.bytes.assign(kRfDiagnoseSize, 0);
    a.bytes[0] = 0xFF - kSetRfRegisterRead;
    if (!rfPresent_) {
        a.bytes[1] = kRfNotInstalled;
        return a;
    }
    ++rfCounters_[0];  // this exchange with the chip is a transfer too
    a.bytes[2] = reg;
    std::uint16_t value = 0;
    if (reg >= kRfRegisterCount)
        a.bytes[3] = 1;  // no such register
    else
        value = reg == kRegChannel ? rfChannel_ : reg == kRegMember ? rfMember_ : rfRegs_[reg];
    PutU16(&a.bytes[4], value);
    for (int i = 0; i < 4; ++i) {
        a.bytes[6 + 2 * i] = static_cast<std::uint8_t>(rfCounters_[static_cast<std::size_t>(i)] >> 8);
        a.bytes[7 + 2 * i] = static_cast<std::uint8_t>(rfCounters_[static_cast<std::size_t>(i)]);
    }
    for (int i = 4; i < 21; ++i)
        a.bytes[static_cast<std::size_t>(10 + i)] = static_cast<std::uint8_t>(rfCounters_[static_cast<std::size_t>(i)]);
    return a;
}

// The channel must lie between 2 and 80 and the member between 1 and 3. Any failing check leaves
// every register unchanged.
SimDevice::Answer SimDevice::rfRegisterWrite(std::uint8_t reg, std::uint16_t value)
{
    Answer a;
    a.statusIndex = 1;
    a.bytes = {0xFF - kSetRfRegisterWrite, kRfOk, 0};
    if (!rfPresent_)
        a.bytes[1] = kRfNotInstalled;
    else if (reg >= kRfRegisterCount)
        a.bytes[1] = kRfUnknownCommand;
    else if (reg == kRegChannel && (value < 2 || value > 80))
        a.bytes[1] = kRfChannel;
    else if (reg == kRegMember && (value < 1 || value > 3))
        a.bytes[1] = kRfSubChannel;
    else {
        if (reg == kRegChannel)
            rfChannel_ = static_cast<std::uint8_t>(value);
        else if (reg == kRegMember)
            rfMember_ = static_cast<std::uint8_t>(value);
        else
            rfRegs_[reg] = value;
        // The chip's registers are 8 bits wide; the read-back shows what it kept.
        a.bytes[2] = static_cast<std::uint8_t>(value);
        // Registers from 2 upward then keep only the low byte. The channel and member are stored
        // as bytes already.
        if (reg >= 2)
            rfRegs_[reg] = a.bytes[2];
    }
    return a;
}

}  // namespace kvsim
