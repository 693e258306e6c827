#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <type_traits>

#include "tessel/Export.h"
#include "tessel/Feld.h"
#include "tessel/Figur.h"

// A move: from-square, to-square and promotion letter, plus what was learnt when it was
// executed. Castling is stored as the king moving onto its own castling rook.
// Kept a plain 24-byte record: the chess program and the robot plug-in pass it as such.
class TESSEL_API Zug
{
public:
    static constexpr std::uint32_t SPEICHER_ID = 6000;

    static constexpr char R_KEINE = 0;
    static constexpr char R_KURZE = 1;
    static constexpr char R_LANGE = 2;

    static constexpr char A_KEINE = 0;
    static constexpr char A_BUCHSTABE = 1;
    static constexpr char A_ZAHL = 2;
    static constexpr char A_BUCHSTABE_ZAHL = 3;

    Zug()
        : VonB(0), VonZ(0), NachB(0), NachZ(0), Umwandlung(0), BewegteFigur(), GeschlageneFigur(),
          Schach(false), EnPassant(false), Rochade(R_KEINE), Aufloesen(A_KEINE)
    {
    }
    Zug(int vonB, int vonZ, int nachB, int nachZ, char umwandlung = 0)
        : VonB(vonB), VonZ(vonZ), NachB(nachB), NachZ(nachZ), Umwandlung(umwandlung), BewegteFigur(),
          GeschlageneFigur(), Schach(false), EnPassant(false), Rochade(R_KEINE), Aufloesen(A_KEINE)
    {
    }
    Zug(Feld const& von, Feld const& nach, char umwandlung = 0)
        : Zug(von.GetB(), von.GetZ(), nach.GetB(), nach.GetZ(), umwandlung)
    {
    }

    // Squares and promotion letter only; the recorded information takes no part.
    bool operator==(Zug const& z) const
    {
        return VonB == z.VonB && VonZ == z.VonZ && NachB == z.NachB && NachZ == z.NachZ &&
               Umwandlung == z.Umwandlung;
    }
    bool operator!=(Zug const& z) const { return !(*this == z); }

    int GetVonB() const { return VonB; }
    int GetVonZ() const { return VonZ; }
    int GetNachB() const { return NachB; }
    int GetNachZ() const { return NachZ; }
    char GetUmwandlung() const { return Umwandlung; }
    Figur const& GetBewegteFigur() const { return BewegteFigur; }
    Figur const& GetGeschlageneFigur() const { return GeschlageneFigur; }
    bool GetSchach() const { return Schach; }
    bool GetEnPassant() const { return EnPassant; }
    char GetRochade() const { return Rochade; }
    char GetAufloesen() const { return Aufloesen; }

    void SetVonB(int b) { VonB = b; }
    void SetVonZ(int z) { VonZ = z; }
    void SetVonBVonZ(int b, int z) { VonB = b; VonZ = z; }
    void SetNachB(int b) { NachB = b; }
    void SetNachZ(int z) { NachZ = z; }
    void SetNachBNachZ(int b, int z) { NachB = b; NachZ = z; }
    void SetUmwandlung(char u) { Umwandlung = u; }

    void SetZugInfo(Figur const& bewegte, Figur const& geschlagene, bool schach, bool enPassant,
                    char rochade, char aufloesen)
    {
        BewegteFigur = bewegte;
        GeschlageneFigur = geschlagene;
        Schach = schach;
        EnPassant = enPassant;
        Rochade = rochade;
        Aufloesen = aufloesen;
    }

    // The move in notation, built from the stored fields only.
    std::string ToString(bool kurz, bool deutsch) const;

    bool Save(std::ostream& out) const;
    bool Load(std::istream& in);

private:
    std::int32_t VonB;
    std::int32_t VonZ;
    std::int32_t NachB;
    std::int32_t NachZ;
    char Umwandlung;
    Figur BewegteFigur;
    Figur GeschlageneFigur;
    bool Schach;
    bool EnPassant;
    char Rochade;
    char Aufloesen;
};

static_assert(sizeof(Zug) == 24, "Zug is passed across program boundaries as a 24-byte record");
static_assert(std::is_trivially_copyable_v<Zug>, "Zug must stay a plain value");
