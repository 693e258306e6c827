#pragma once

// Internal to libTessel: the computer player's own position form (bitboards plus the
// piece bytes of the Brett), with a move generator, a move counter and move execution
// that give exactly the kernel's results (same moves, same order, same recorded facts)
// for every position that passes istNormal(). Anything else goes the long way through
// the Partie members.

#include <bit>
#include <cstdint>
#include <vector>

#include "tessel/Brett.h"
#include "tessel/Zug.h"

namespace engine
{
using U64 = std::uint64_t;

constexpr int WEISS = 0;
constexpr int SCHWARZ = 1;

// Kind codes as in Figur; bit 3 marks Black.
constexpr std::uint8_t BAUER = 1;
constexpr std::uint8_t SPRINGER = 2;
constexpr std::uint8_t LAEUFER = 3;
constexpr std::uint8_t TURM = 4;
constexpr std::uint8_t DAME = 5;
constexpr std::uint8_t KOENIG = 6;
constexpr std::uint8_t SCHWARZ_BIT = 8;

// Square index b * 8 + z, the Brett's own order (a1, a2, .., a8, b1, ..).
constexpr int feld(int b, int z) { return b * 8 + z; }
constexpr int linieVon(int s) { return s >> 3; }
constexpr int reiheVon(int s) { return s & 7; }
constexpr U64 bit(int s) { return U64(1) << s; }

inline int erstes(U64 m) { return std::countr_zero(m); }
inline int letztes(U64 m) { return 63 - std::countl_zero(m); }
inline int anzahl(U64 m) { return std::popcount(m); }

// Ray directions in the generator's order: rook rays (+file, -file, +rank, -rank), then
// bishop rays (+1/+1, -1/+1, +1/-1, -1/-1) as file/rank steps.
constexpr int RICHTUNG_B[8] = {1, -1, 0, 0, 1, -1, 1, -1};
constexpr int RICHTUNG_Z[8] = {0, 0, 1, -1, 1, 1, -1, -1};
constexpr bool aufsteigend(int r) { return RICHTUNG_B[r] * 8 + RICHTUNG_Z[r] > 0; }

struct Tabellen
{
    U64 strahl[8][64];
    U64 springer[64];
    U64 koenig[64];
    // Squares from which a pawn of the other colour attacks a king of colour c on s.
    U64 bauerGegen[2][64];
    // Squares a pawn of colour c on s attacks.
    U64 bauerAngriff[2][64];
    U64 zwischen[64][64];
    U64 linie[64][64];
    U64 zufall[16][64];
    U64 zufallAmZug;
    U64 zufallRochade[4];
    U64 zufallEp[8];
};

constexpr Tabellen erzeugeTabellen()
{
    Tabellen t{};
    auto auf = [](int b, int z) { return b >= 0 && b < 8 && z >= 0 && z < 8; };
    for (int s = 0; s < 64; ++s)
    {
        int b = linieVon(s), z = reiheVon(s);
        for (int r = 0; r < 8; ++r)
        {
            U64 m = 0;
            for (int nb = b + RICHTUNG_B[r], nz = z + RICHTUNG_Z[r]; auf(nb, nz);
                 nb += RICHTUNG_B[r], nz += RICHTUNG_Z[r])
                m |= bit(feld(nb, nz));
            t.strahl[r][s] = m;
        }
        constexpr int SB[8] = {-2, 2, -1, 1, -2, 2, -1, 1};
        constexpr int SZ[8] = {-1, -1, -2, -2, 1, 1, 2, 2};
        for (int k = 0; k < 8; ++k)
            if (auf(b + SB[k], z + SZ[k]))
                t.springer[s] |= bit(feld(b + SB[k], z + SZ[k]));
        for (int db = -1; db <= 1; ++db)
            for (int dz = -1; dz <= 1; ++dz)
                if ((db || dz) && auf(b + db, z + dz))
                    t.koenig[s] |= bit(feld(b + db, z + dz));
        for (int db : {-1, 1})
        {
            if (auf(b + db, z + 1))
            {
                t.bauerGegen[WEISS][s] |= bit(feld(b + db, z + 1));
                t.bauerAngriff[WEISS][s] |= bit(feld(b + db, z + 1));
            }
            if (auf(b + db, z - 1))
            {
                t.bauerGegen[SCHWARZ][s] |= bit(feld(b + db, z - 1));
                t.bauerAngriff[SCHWARZ][s] |= bit(feld(b + db, z - 1));
            }
        }
    }
    for (int s = 0; s < 64; ++s)
        for (int r = 0; r < 8; ++r)
        {
            U64 weg = 0;
            int b = linieVon(s), z = reiheVon(s);
            for (int nb = b + RICHTUNG_B[r], nz = z + RICHTUNG_Z[r]; auf(nb, nz);
                 nb += RICHTUNG_B[r], nz += RICHTUNG_Z[r])
            {
                int e = feld(nb, nz);
                t.zwischen[s][e] = weg;
                // Whole line through both squares, both squares included.
                constexpr int GEGENRICHTUNG[8] = {1, 0, 3, 2, 7, 6, 5, 4};
                int ruck = GEGENRICHTUNG[r];
                t.linie[s][e] = t.strahl[r][s] | t.strahl[ruck][s] | bit(s);
                weg |= bit(e);
            }
        }
    // Fixed pseudo-random keys (splitmix64) for the position hash.
    U64 x = 0x9E3779B97F4A7C15ull;
    auto naechste = [&x]() {
        x += 0x9E3779B97F4A7C15ull;
        U64 z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    for (int f = 0; f < 16; ++f)
        for (int s = 0; s < 64; ++s)
            t.zufall[f][s] = naechste();
    t.zufallAmZug = naechste();
    for (int i = 0; i < 4; ++i)
        t.zufallRochade[i] = naechste();
    for (int i = 0; i < 8; ++i)
        t.zufallEp[i] = naechste();
    return t;
}

inline constexpr Tabellen T = erzeugeTabellen();

inline U64 strahlAngriff(int r, int s, U64 belegt)
{
    U64 a = T.strahl[r][s];
    U64 b = a & belegt;
    if (b)
        a ^= T.strahl[r][aufsteigend(r) ? erstes(b) : letztes(b)];
    return a;
}

inline U64 turmAngriff(int s, U64 belegt)
{
    return strahlAngriff(0, s, belegt) | strahlAngriff(1, s, belegt) | strahlAngriff(2, s, belegt) |
           strahlAngriff(3, s, belegt);
}

inline U64 laeuferAngriff(int s, U64 belegt)
{
    return strahlAngriff(4, s, belegt) | strahlAngriff(5, s, belegt) | strahlAngriff(6, s, belegt) |
           strahlAngriff(7, s, belegt);
}

// A move in the engine: squares and promotion letter ('D', 'T', 'S', 'L' or 0).
struct EZug
{
    std::uint8_t von;
    std::uint8_t nach;
    char umwandlung;

    Zug alsZug() const
    {
        return Zug(linieVon(von), reiheVon(von), linieVon(nach), reiheVon(nach), umwandlung);
    }
};

// What executing a move records (the parts the computer player reads).
struct ZugFolge
{
    std::uint8_t geschlagen = 0;
    bool schach = false;
    char rochade = Zug::R_KEINE;
};

struct Pos
{
    std::uint8_t f[64];
    U64 farbe[2];
    U64 art[8];  // by kind 1..6, both colours (7 never holds a piece)
    U64 schluessel;
    std::int32_t letzterDoppelZug;
    std::int32_t letzterBauernZug;
    std::int32_t zugNummer;
    std::int32_t turmA;
    std::int32_t turmH;
    std::int8_t koenig[2];
    std::uint8_t amZug;  // WEISS or SCHWARZ
    bool rochade[4];     // kurz Weiss, lang Weiss, kurz Schwarz, lang Schwarz

    U64 stuecke(int farbeIndex, int kind) const { return farbe[farbeIndex] & art[kind]; }
    U64 belegt() const { return farbe[0] | farbe[1]; }
};

constexpr int RK_W = 0;
constexpr int RL_W = 1;
constexpr int RK_S = 2;
constexpr int RL_S = 3;

// Whether the engine's shortcuts give exactly the kernel's results for this position and
// every position reached from it by legal moves: valid piece bytes, one king of each colour
// not standing side by side, the side not to move not in check, no pawn on a last rank,
// castling rights backed by king and rook on their squares, an en-passant file that
// belongs to a real two-square step, a non-negative half-move clock.
bool istNormal(Brett const& brett);

// Whether every square holds an empty byte or a piece byte; vonBrett needs this.
bool nurGueltigeFiguren(Brett const& brett);
Pos vonBrett(Brett const& brett);
bool gleich(Pos const& a, Pos const& b);

// Legal moves of the side to move, in the kernel's order; returns their number.
// The buffer must hold MAX_ZUEGE moves.
constexpr int MAX_ZUEGE = 256;
int erzeugeZuege(Pos const& p, EZug* out);

// Number of legal moves of colour c. When c has exactly one queen, *dame receives the number
// of that queen's moves (the queen generator's count), otherwise -1.
int zaehleZuege(Pos const& p, int c, int* dame);

// Whether the side to move has any legal move.
bool hatZug(Pos const& p);

// Whether the king of colour c is attacked.
bool imSchach(Pos const& p, int c);

// Executes a generated move as the unchecked Setzen does; n receives the new position.
void ziehe(Pos const& p, EZug m, Pos& n, ZugFolge& folge);
} // namespace engine
