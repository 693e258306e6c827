// Resistance of a 10-bit AX/AY reading in ohm. The input is a divider against a fixed
// resistor, so the curve is steep at the top; the table follows the points the devices
// are calibrated at and joins them linearly, which keeps it monotonic.

#include "KvDevice.h"

#include <array>

namespace kvlib {

namespace {

struct Point {
    int index;
    int ohm;
};

// The first sixteen entries and the calibration points further up.
constexpr int kStart[16] = {0, 7, 13, 20, 26, 33, 39, 46, 53, 59, 66, 73, 79, 86, 93, 99};
constexpr Point kPoints[] = {{15, 99}, {100, 711}, {250, 2043}, {400, 3600}, {511, 5644}};

constexpr std::array<std::uint16_t, 512> MakeTable()
{
    std::array<std::uint16_t, 512> t{};
    for (int i = 0; i < 16; ++i)
        t[i] = static_cast<std::uint16_t>(kStart[i]);
    for (std::size_t p = 0; p + 1 < sizeof kPoints / sizeof kPoints[0]; ++p) {
        const Point a = kPoints[p], b = kPoints[p + 1];
        for (int i = a.index; i <= b.index; ++i)
            t[i] = static_cast<std::uint16_t>(a.ohm + ((b.ohm - a.ohm) * (i - a.index) + (b.index - a.index) / 2) /
                                                          (b.index - a.index));
    }
    return t;
}

constexpr std::array<std::uint16_t, 512> kTable = MakeTable();
static_assert(kTable[100] == 711 && kTable[250] == 2043 && kTable[511] == 5644, "calibration points");

}  // namespace

std::uint16_t ResistanceOhm(std::uint16_t reading) { return kTable[(reading & 0x3FF) / 2]; }

}  // namespace kvlib
