#pragma once
// Argument helpers shared by the commands.

#include <cstdint>

namespace kvtool {

// A number in decimal, or in hexadecimal with a leading 0x; the whole text must be used
// and the value must fit.
bool ParseUnsigned(const char* text, std::uint64_t max, std::uint64_t* value);

}  // namespace kvtool
