// Binary game reader: any bytes load without harm and in bounded time; a loaded game
// written again reads back to the same game.

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzHilfe.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size > 65536)
        return 0;
    std::string const bytes(reinterpret_cast<char const*>(data), size);

    Partie partie;
    char zeichen = 0;
    bool schalter = false;
    std::istringstream in(bytes);
    if (!partie.LeseSchachFile(in, &zeichen, &schalter))
        return 0;
    partie.IsSchachMatt();

    // Also the game record alone, as Partie::Load reads it from the same bytes.
    std::istringstream satz(bytes.size() > 4 ? bytes.substr(4) : std::string());
    Partie direkt;
    direkt.Load(satz);

    std::ostringstream out;
    partie.SchreibeSchachFile(out, 'S', true);
    Partie wieder;
    std::istringstream zurueck(out.str());
    char z2 = 0;
    bool s2 = false;
    if (!wieder.LeseSchachFile(zurueck, &z2, &s2) || z2 != 'S' || !s2)
        std::abort();
    if (wieder != partie || wieder.GetAnzahlZuege() != partie.GetAnzahlZuege() ||
        wieder.GetErstesBrett() != partie.GetErstesBrett())
        std::abort();
    return 0;
}
