#pragma once

// A plain implementation of the computer player's evaluation and search, written step by
// step after the documented procedure through the game's public interface only: every
// trial move is executed with Setzen and taken back with Rueckgaenig, every evaluation
// generates both sides' moves and runs the result test. Slow on purpose; the tests compare
// the kernel's fast engine with it.

#include <random>
#include <string>
#include <vector>

#include "tessel/Kernel.h"

namespace referenz
{
// Legal moves of one colour in generation order, whoever is to move.
std::vector<Zug> zuegeFarbe(Partie& p, char farbe);

// Partie::Bewertung of the current position.
double bewertung(Partie& p);

struct Suchergebnis
{
    std::vector<Zug> zuege;
    double wert = 0.0;
    bool wertGesetzt = false;
};

// sucheBesteZuege called as BerechneZug calls it (ply 0, extension from the options).
Suchergebnis suche(Partie& p, int tiefe);
// The same with an explicit extension count.
Suchergebnis suche(Partie& p, int tiefe, unsigned erweiterung);

// Coordinate text of a move (e2e4, e7e8D) and of a list, for readable failures.
std::string text(Zug const& z);
std::string text(std::vector<Zug> const& zuege);

// Games for comparisons: random play from a set of start positions (opening, middle game,
// end game, castling, en passant and promotion set-ups), each game with its history.
std::vector<Partie> zufallsPartien(unsigned saat, int anzahl, int maxHalbzuege);
} // namespace referenz
