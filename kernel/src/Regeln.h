#pragma once

// Internal to libTessel: the rules core's board form and move generator.

#include <cstdint>
#include <vector>

#include "tessel/Brett.h"
#include "tessel/Partie.h"
#include "tessel/Zug.h"

namespace regeln
{
// Piece codes on the internal board: kind in bits 0-2, bit 3 for Black, 0 for an empty square.
constexpr unsigned char BAUER = 1;
constexpr unsigned char SPRINGER = 2;
constexpr unsigned char LAEUFER = 3;
constexpr unsigned char TURM = 4;
constexpr unsigned char DAME = 5;
constexpr unsigned char KOENIG = 6;
constexpr unsigned char SCHWARZ = 8;
// A colour bit that no piece carries: used when a caller names no valid colour.
constexpr unsigned char KEINE_FARBE = 0x10;

// 0x88 layout: index = rank * 16 + file, so one mask test finds squares off the board.
constexpr int feld(int b, int z) { return z * 16 + b; }
constexpr int linie(int i) { return i & 7; }
constexpr int reihe(int i) { return i >> 4; }
constexpr bool aufBrett(int i) { return (i & 0x88) == 0; }
constexpr std::uint64_t bit(int i) { return std::uint64_t(1) << (((i >> 1) & 0x38) | (i & 7)); }

constexpr unsigned char farbBit(char farbe)
{
    return farbe == 'W' ? 0 : farbe == 'S' ? SCHWARZ : KEINE_FARBE;
}

// The position in the generator's form. Built from a Brett; the Brett itself is never
// touched, so generation leaves the game exactly as it was.
struct Stellung
{
    explicit Stellung(Brett const& brett);

    unsigned char q[128];
    int ep;
    bool rochadeKurzWeiss, rochadeLangWeiss, rochadeKurzSchwarz, rochadeLangSchwarz;
    char amZug;
    int turmA, turmH;
    int koenigAnzahl[2];  // [0] White, [1] Black
    int koenig[2];        // the last king of each colour in square order a1, a2, .., h8
};

// The check test on the internal board: 0, 'W', 'S' or 'E'.
char istSchach(unsigned char const* q);
bool angegriffen(unsigned char const* q, int feld, unsigned char angreiferBit);

// Collects generated moves; the counting form serves perft's last ply.
struct ZugListe
{
    std::vector<Zug>& out;
    void operator()(int von, int nach, char umwandlung)
    {
        out.emplace_back(linie(von), reihe(von), linie(nach), reihe(nach), umwandlung);
    }
};

struct ZugZaehler
{
    std::uint64_t n = 0;
    void operator()(int, int, char) { ++n; }
};

// Legal moves in the kernel's fixed order. The fast legality test (pins and checks
// worked out once per call) is used when each side has exactly one king; anything odd
// falls back to making the move and running the full check test.
template <class Senke>
class Generator
{
public:
    Generator(Stellung& s, char eigene, char gegner, Senke& senke);

    void seite();
    bool bauer(int i);
    void springer(int i);
    void laeufer(int i);
    void turm(int i);
    void dame(int i);
    void koenig(int i);

private:
    bool istEigen(unsigned char x) const { return x != 0 && (x & SCHWARZ) == eigenBit; }
    bool istGegner(unsigned char x) const { return x != 0 && (x & SCHWARZ) == gegnerBit; }

    void vorbereiten();
    bool schnellFuer(int i, bool koenigsZug) const;
    bool legalNormal(int von, int nach) const;
    bool legalBauer(int von, int nach);
    bool legalKoenig(int von, int nach);
    bool legalLiteral(int von, int nach);
    bool epArtig(int von, int nach) const;
    void strahlen(int i, int const* richtungen);
    void rochaden(int i);
    bool nichtImSchach();

    Stellung& s;
    Senke& senke;
    char eigene;
    unsigned char eigenBit;
    unsigned char gegnerBit;

    bool kontextSchnell = false;
    bool schnell = false;
    int K = -1;
    int E = -1;
    bool benachbart = false;
    int anzahlSchach = 0;
    std::uint64_t erlaubt = 0;
    std::uint64_t gefesselt = 0;
    int anzahlFesseln = 0;
    int fesselFeld[8] = {};
    std::uint64_t fesselLinie[8] = {};
};

extern template class Generator<ZugListe>;
extern template class Generator<ZugZaehler>;
} // namespace regeln

// Move execution on a bare position, shared by Setzen and perft.
struct PartieIntern
{
    struct Ergebnis
    {
        Figur geschlagen;
        bool enPassant = false;
        char rochade = Zug::R_KEINE;
    };

    // Steps of Setzen after validation: castling, en passant, rights, counters, side to move.
    static Ergebnis ausfuehren(Brett& brett, Zug const& zug);
    static void zuegeSeite(Brett const& brett, char farbe, std::vector<Zug>& out);
    static std::uint64_t perft(Brett const& brett, int tiefe, std::vector<std::vector<Zug>>& puffer);
};
