#include "tessel/Zufall.h"

#include <chrono>
#include <cstdint>

namespace
{
struct ZufallsZustand
{
    std::uint32_t wert = 0;
    bool gesetzt = false;
};

thread_local ZufallsZustand zustand;
} // namespace

void TesselZufallStart(unsigned int start)
{
    zustand.wert = start;
    zustand.gesetzt = true;
}

int TesselZufall()
{
    if (!zustand.gesetzt)
    {
        // Nanoseconds rather than seconds, so threads started together draw differently.
        auto jetzt = std::chrono::system_clock::now().time_since_epoch();
        auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(jetzt).count();
        TesselZufallStart(static_cast<unsigned int>(ns ^ (ns >> 32)));
    }
    // The classic C runtime generator: same range and period as rand().
    zustand.wert = zustand.wert * 214013u + 2531011u;
    return static_cast<int>((zustand.wert >> 16) & 0x7fff);
}
