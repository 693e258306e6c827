#include <fstream>
#include <iterator>
#include <string>

#include "tessel/Partie.h"

std::vector<Zug> Partie::eroeffnung(std::vector<Zug> const& legaleZuege) const
{
    std::vector<Zug> kandidaten;
    std::string inhalt;
    {
        std::ifstream datei(EroeffnungsBuchFile, std::ios::in | std::ios::binary);
        if (!datei)
            return kandidaten;
        inhalt.assign(std::istreambuf_iterator<char>(datei), std::istreambuf_iterator<char>());
    }
    // The file is walked character by character as a stream would be read; reading past
    // its end is the stream failing.
    std::size_t pos = 0, ende = inhalt.size();
    while (pos < ende)
    {
        Partie probe;
        while (pos < ende && inhalt[pos] != '#')
            ++pos;
        if (pos == ende)
            break;
        ++pos;
        for (;;)
        {
            if (ende - pos < 6)
            {
                pos = ende;
                break;
            }
            char const* g = inhalt.data() + pos;
            pos += 6;
            Zug zug(g[1] - 'a', g[2] - '1', g[3] - 'a', g[4] - '1', 0);
            if (probe.AktuellesBrett == AktuellesBrett)
            {
                kandidaten.push_back(zug);
                break;
            }
            if (!probe.Setzen(zug, nullptr, false) || g[5] == ';')
                break;
        }
    }

    std::vector<Zug> ergebnis;
    for (std::size_t i = 0; i < kandidaten.size(); ++i)
    {
        bool doppelt = false;
        for (std::size_t j = 0; j < i && !doppelt; ++j)
            doppelt = kandidaten[j] == kandidaten[i];
        if (doppelt)
            continue;
        for (Zug const& legal : legaleZuege)
            if (legal == kandidaten[i])
            {
                ergebnis.push_back(kandidaten[i]);
                break;
            }
    }
    return ergebnis;
}
