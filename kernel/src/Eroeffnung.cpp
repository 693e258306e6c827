#include <fstream>
#include <iterator>
#include <string>

#include "tessel/Partie.h"

namespace
{
// What a line can never get back once it has lost it: pieces (captures only remove them),
// pawns on their start squares (pawns only move forward) and castling rights. A line whose
// game has less of any of these than the position looked for cannot reach that position,
// so its remaining moves need not be replayed.
struct Rest
{
    int figuren = 0;
    unsigned bauernWeiss = 0, bauernSchwarz = 0;
    unsigned rechte = 0;

    explicit Rest(Brett const& b)
    {
        for (int f = 0; f < 64; ++f)
            if (b.GetFigur(f / 8, f % 8).GetFarbe() != 0)
                ++figuren;
        for (int l = 0; l < 8; ++l)
        {
            if (b.GetFigur(l, 1) == Figur('W', 'B'))
                bauernWeiss |= 1u << l;
            if (b.GetFigur(l, 6) == Figur('S', 'B'))
                bauernSchwarz |= 1u << l;
        }
        rechte = (b.GetRochadeKurzWeiss() ? 1u : 0u) | (b.GetRochadeLangWeiss() ? 2u : 0u) |
                 (b.GetRochadeKurzSchwarz() ? 4u : 0u) | (b.GetRochadeLangSchwarz() ? 8u : 0u);
    }

    bool kannErreichen(Rest const& ziel) const
    {
        return figuren >= ziel.figuren && (ziel.bauernWeiss & ~bauernWeiss) == 0 &&
               (ziel.bauernSchwarz & ~bauernSchwarz) == 0 && (ziel.rechte & ~rechte) == 0;
    }
};
} // namespace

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
    Rest const ziel(AktuellesBrett);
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
            if (!Rest(probe.AktuellesBrett).kannErreichen(ziel))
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
