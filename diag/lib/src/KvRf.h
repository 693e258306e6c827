#pragma once
// RF diagnostics (radio chip registers and counters) and the device side of emptying the
// message buffers, on a DeviceChannel. No locks, no thread checks: the public functions
// do those.

#include "Protocol.h"

#include <cstddef>
#include <cstdint>

namespace kvrf {

// The 31-byte diagnostic record of register `reg`; bytes 0..1 are set to 0.
KvStatus ReadDiagnose(const kvproto::DeviceChannel& ch, std::uint8_t* buffer, std::size_t size, std::uint8_t reg);

// Writes *value to register `reg`; *value becomes what the device reads back.
KvStatus WriteDiagnose(const kvproto::DeviceChannel& ch, std::uint8_t reg, std::uint16_t* value);

// Tells the device to empty its message buffers. `rfFlag` is the first RF flag (serial).
KvStatus ClearDeviceMessages(const kvproto::DeviceChannel& ch, bool rfFlag);

}  // namespace kvrf
