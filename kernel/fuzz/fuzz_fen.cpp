// FEN constructor: any text gives a position whose FEN reads back to itself; a few moves
// played from it survive the PGN round trip.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzHilfe.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size > 512)
        return 0;
    std::string const text(reinterpret_cast<char const*>(data), size);
    Brett const brett(text);
    std::string const fen = brett.GetFEN();
    if (Brett(fen).GetFEN() != fen)
        std::abort();

    // Crowded boards make every move test slow without exercising anything new.
    if (!fuzz::einKoenigJeSeite(brett))
        return 0;
    Partie partie(brett, std::string(), Tessel());
    partie.IsSchach();
    for (std::size_t i = 0; i < 6; ++i)
    {
        std::vector<Zug> const zuege = partie.GetMoeglicheZuege();
        if (zuege.empty())
            break;
        unsigned char const wahl = i < size ? data[size - 1 - i] : 0;
        if (!partie.Setzen(zuege[wahl % zuege.size()], nullptr))
            std::abort();
        partie.IsSchachMatt();
    }
    fuzz::pgnRundreise(partie);
    return 0;
}
