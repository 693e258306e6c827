#pragma once

// Internal to libTessel: the evaluation on the engine's positions, and the line of play
// (positions since the game's start) that evaluation and search walk along.

#include <utility>
#include <vector>

#include "EngineStellung.h"
#include "tessel/Brett.h"
#include "tessel/Tessel.h"
#include "tessel/Zug.h"

namespace engine
{
// The options and constants the evaluation reads, looked up once.
struct Gewichte
{
    double materialFaktor;
    double damenNegation;
    double endspielModus;
    double koenigBrettrand;
    double koenige;
    double siegWeiss;
    double siegSchwarz;

    static Gewichte aus(Tessel const& t);
};

// Everything the score is made of; both ways of computing the score fill this and hand it
// to formel(), so they add the same doubles in the same order.
struct Teile
{
    int materialWeiss = 0, materialSchwarz = 0;
    int zuegeWeiss = 0, zuegeSchwarz = 0;
    bool damenPhase = false;
    int dameWeiss = -1, dameSchwarz = -1;  // moves of a colour's only queen, -1 if not exactly one
    // Castling moves among the last nine half-moves, newest first: true when White castled.
    int rochaden = 0;
    bool rochadeWeiss[9] = {};
    // Pawn ranks (own side's steps from the second rank) in square order, and the kings.
    int bauernWeiss = 0, bauernSchwarz = 0;
    int stufeWeiss[64], stufeSchwarz[64];
    int koenigWeiss = -1, koenigSchwarz = -1;  // b * 8 + z, -1 when missing
};

double formel(Gewichte const& g, Teile const& t);

// The value of a pawn that has advanced this many ranks beyond its second rank.
double bauernWert(int stufe);

// The line from the game's first position to the current one, with the castling kind of
// every move; the search appends and removes moves at its end.
class Verlauf
{
public:
    // False when the game's positions cannot be taken over (the caller then goes the long way):
    // the current position must be the last one of the history and pass istNormal().
    bool uebernehmen(Brett const& aktuell, std::vector<Brett> const& stellungen, std::vector<Zug> const& zuege,
                     int reserve);

    Pos const& aktuell() const { return pos[laenge - 1]; }
    int anzahlZuege() const { return laenge - 1; }
    char rochadeVon(int i) const { return rochade[i]; }
    bool grundStellung() const { return grund; }

    void vor(EZug m, ZugFolge& folge)
    {
        if (laenge == static_cast<int>(pos.size()))
        {
            pos.resize(pos.size() + 16);
            rochade.resize(pos.size());
        }
        ziehe(pos[laenge - 1], m, pos[laenge], folge);
        rochade[laenge - 1] = folge.rochade;
        ++laenge;
    }
    void zurueck() { --laenge; }

    // How often the current position occurs in the line, itself included.
    int wiederholungen() const;

private:
    std::vector<Pos> pos;
    std::vector<char> rochade;
    int laenge = 0;
    int wurzel = 0;  // positions before this index came with the game
    bool grund = false;
    // The game's own positions by key, for the repetition count.
    std::vector<std::pair<U64, int>> index;
    std::vector<bool> brauchbar;
};

struct Urteil
{
    double wert;
    char ergebnis;  // as IsSchachMatt: 0, 'W', 'S' or 'R'
    char remis;     // the draw reason IsSchachMatt leaves behind
};

// IsSchachMatt for the current position of the line.
Urteil ergebnisTest(Verlauf const& v);

// Partie::Bewertung for the current position of the line.
Urteil bewerte(Verlauf const& v, Gewichte const& g);
} // namespace engine
