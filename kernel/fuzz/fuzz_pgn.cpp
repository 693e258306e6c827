// PGN reader: any file is counted and its games loaded without harm; what was loaded
// survives the round trip through the writer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzHilfe.h"

extern "C" int LLVMFuzzerTestOneInput(std::uint8_t const* data, std::size_t size)
{
    if (size > 65536)
        return 0;
    std::string const text(reinterpret_cast<char const*>(data), size);
    PgnParser parser(fuzz::schreibeScratch(text));
    unsigned long const anzahl = std::min(parser.GetAnzahlPartien(), 4ul);
    std::vector<Partie> partien;
    for (unsigned long n = 1; n <= anzahl; ++n)
    {
        Partie partie;
        parser.LesePartie(n, partie);
        partie.IsSchachMatt();
        partien.push_back(partie);
    }
    // The round trip rewrites the scratch file, so it comes after all games are read.
    for (Partie const& partie : partien)
        if (fuzz::einKoenigJeSeite(partie.GetErstesBrett()))
            fuzz::pgnRundreise(partie);
    return 0;
}
