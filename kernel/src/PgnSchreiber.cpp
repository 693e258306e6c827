// PGN export of one game.

#include <ctime>
#include <ostream>
#include <string>

#include "PgnIntern.h"
#include "tessel/Partie.h"

namespace
{
unsigned stellen(unsigned long n)
{
    unsigned s = 1;
    while (n >= 10)
    {
        n /= 10;
        ++s;
    }
    return s;
}

// Local date of writing as year.month.day without leading zeros.
std::string heute()
{
    std::time_t const jetzt = std::time(nullptr);
    std::tm t{};
    localtime_r(&jetzt, &t);
    return std::to_string(t.tm_year + 1900) + '.' + std::to_string(t.tm_mon + 1) + '.' +
           std::to_string(t.tm_mday);
}
} // namespace

bool Partie::SchreibePgnFile(std::ostream& out) const
{
    // The game test updates the draw reason, and this game is not to change.
    Partie kopie(*this);
    std::string ergebnis = "*";
    switch (kopie.IsSchachMatt())
    {
    case 'S': ergebnis = "1-0"; break;
    case 'W': ergebnis = "0-1"; break;
    case 'R': ergebnis = "1/2-1/2"; break;
    default: break;
    }

    out << "[Event \"?\"]\n"
        << "[Site \"?\"]\n"
        << "[Date \"" << heute() << "\"]\n"
        << "[Round \"?\"]\n"
        << "[White \"?\"]\n"
        << "[Black \"?\"]\n";
    if (pgn::brauchtFen(GetErstesBrett()))
        out << "[FEN \"" << pgn::fenFuerPgn(GetErstesBrett()) << "\"]\n";
    out << "[Result \"" << ergebnis << "\"]\n"
        << "\n";

    std::string zeile;
    for (std::size_t i = 0; i < Zugliste.size(); ++i)
    {
        Zug const& zug = Zugliste[i];
        std::string const text = zug.ToString(true, true);
        // Room for the widest move number that can stand here: a move that does not fit
        // starts the next line.
        std::size_t const d = stellen(i / 2 + 2) - 1;
        if (!zeile.empty() && zeile.size() + d + text.size() + 2 >= 79)
        {
            out << zeile << '\n';
            zeile.clear();
        }
        if (zug.GetBewegteFigur().GetFarbe() == 'W')
            zeile += std::to_string(i / 2 + 1) + '.';
        if (!zeile.empty())
            zeile += ' ';
        zeile += text;
        zeile += ' ';
    }
    if (zeile.size() + ergebnis.size() < 79)
        out << zeile << ergebnis << '\n';
    else
        out << zeile << '\n' << ergebnis << '\n';
    out << '\n';
    return true;
}
