#pragma once

#include <cstdint>
#include <iosfwd>

#include "tessel/Export.h"

// A piece, or an empty square, as one byte: kind in bits 0-2 (0 none, 1 pawn, 2 knight,
// 3 bishop, 4 rook, 5 queen, 6 king), bit 3 set for Black.
class TESSEL_API Figur
{
public:
    static constexpr std::uint32_t SPEICHER_ID = 6000;

    // Kind codes of the byte; the letters of the interface are German (B, S, L, T, D, K).
    static constexpr unsigned char LEER = 0;
    static constexpr unsigned char BAUER = 1;
    static constexpr unsigned char SPRINGER = 2;
    static constexpr unsigned char LAEUFER = 3;
    static constexpr unsigned char TURM = 4;
    static constexpr unsigned char DAME = 5;
    static constexpr unsigned char KOENIG = 6;
    static constexpr unsigned char SCHWARZ = 8;

    Figur() : Wert(0) {}
    Figur(char farbe, char name);

    bool operator==(Figur const& f) const { return Wert == f.Wert; }
    bool operator!=(Figur const& f) const { return Wert != f.Wert; }

    // German letter, upper case White, lower case Black; ' ' for no piece.
    operator char() const;

    char GetFarbe() const;
    char GetName(bool deutsch) const;
    void SetFarbe(char farbe);
    void SetName(char name);
    void SetFarbeName(char farbe, char name);

    // The raw byte, for code that works on the board as numbers.
    unsigned char GetWert() const { return Wert; }

    bool Save(std::ostream& out) const;
    bool Load(std::istream& in);

private:
    unsigned char Wert;
};
