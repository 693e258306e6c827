#pragma once

// Helpers shared by the fuzz targets: a scratch file for the readers that take a file name,
// and the round trip through the PGN writer and reader that every loaded game must pass.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "tessel/Kernel.h"

namespace fuzz
{
// One scratch file per process, so that parallel runs do not share it.
inline std::string const& scratchDatei()
{
    static std::string const name = [] {
        char vorlage[] = "/tmp/tessel-fuzz-XXXXXX";
        int const fd = mkstemp(vorlage);
        if (fd < 0)
            std::abort();
        close(fd);
        std::string n = vorlage;
        static std::string const loeschen = n;
        std::atexit([] { std::remove(loeschen.c_str()); });
        return n;
    }();
    return name;
}

inline std::string const& schreibeScratch(std::string const& inhalt)
{
    std::ofstream out(scratchDatei(), std::ios::binary | std::ios::trunc);
    out.write(inhalt.data(), static_cast<std::streamsize>(inhalt.size()));
    return scratchDatei();
}

inline bool einKoenigJeSeite(Brett const& b)
{
    return b.GetAnzahlFigur(Figur('W', 'K')) == 1 && b.GetAnzahlFigur(Figur('S', 'K')) == 1;
}

// What the kernel writes as PGN must read back to the same start and the same moves.
inline void pgnRundreise(Partie const& partie)
{
    std::ostringstream text;
    partie.SchreibePgnFile(text);
    PgnParser parser(schreibeScratch(text.str()));
    if (parser.GetAnzahlPartien() != 1)
        std::abort();
    Partie gelesen;
    if (!parser.LesePartie(1, gelesen))
        std::abort();
    if (gelesen.GetAnzahlZuege() != partie.GetAnzahlZuege() ||
        gelesen.GetErstesBrett().GetFEN() != partie.GetErstesBrett().GetFEN())
        std::abort();
    for (unsigned i = 0; i < partie.GetAnzahlZuege(); ++i)
        if (gelesen.GetZug(i) != partie.GetZug(i))
            std::abort();
}
} // namespace fuzz
