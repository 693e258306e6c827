#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "tessel/Export.h"
#include "tessel/Feld.h"
#include "tessel/Figur.h"

// One complete position. Plain copyable value: the game keeps one per half-move played.
class TESSEL_API Brett
{
public:
    static constexpr std::uint32_t SPEICHER_ID = 6100;

    // Standard start position, White to move.
    Brett();
    Brett(bool leer, bool zufall, char amZug, bool rochadeKurzWeiss, bool rochadeLangWeiss,
          bool rochadeKurzSchwarz, bool rochadeLangSchwarz, int letzterDoppelZug, int letzterBauernZug,
          int zugNummer);
    // A malformed text gives the error position (empty board, all castling flags set).
    explicit Brett(std::string const& fen);

    // Counters (LetzterBauernZug, ZugNummer) take no part: repetition relies on that.
    bool operator==(Brett const& b) const;
    bool operator!=(Brett const& b) const { return !(*this == b); }

    // No range check: the caller passes a valid square.
    Figur const& GetFigur(int b, int z) const { return Felder[b * 8 + z]; }
    Figur const& GetFigur(Feld const& f) const { return Felder[f.GetB() * 8 + f.GetZ()]; }
    void SetFigur(Feld const& f, Figur const& figur);

    char GetAmZug() const { return AmZug; }
    void SetAmZug(char amZug);
    int GetLetzterDoppelZug() const { return LetzterDoppelZug; }
    void SetLetzterDoppelZug(int b);
    int GetLetzterBauernZug() const { return LetzterBauernZug; }
    void SetLetzterBauernZug(int n) { LetzterBauernZug = n; }
    int GetZugNummer() const { return ZugNummer; }
    void SetZugNummer(int n);

    bool GetRochadeKurzWeiss() const { return RochadeKurzWeiss; }
    bool GetRochadeLangWeiss() const { return RochadeLangWeiss; }
    bool GetRochadeKurzSchwarz() const { return RochadeKurzSchwarz; }
    bool GetRochadeLangSchwarz() const { return RochadeLangSchwarz; }
    void SetRochadeKurzWeiss(bool r) { RochadeKurzWeiss = r; }
    void SetRochadeLangWeiss(bool r) { RochadeLangWeiss = r; }
    void SetRochadeKurzSchwarz(bool r) { RochadeKurzSchwarz = r; }
    void SetRochadeLangSchwarz(bool r) { RochadeLangSchwarz = r; }

    int GetTurmA() const { return TurmA; }
    int GetTurmH() const { return TurmH; }
    void SetTurmA(int b) { TurmA = b; }
    void SetTurmH(int b) { TurmH = b; }

    std::string GetFEN() const;
    bool IsGrundStellung() const;
    void GetMaterialWert(int& weiss, int& schwarz) const;
    // Squares holding exactly this piece, in the order a1, a2, .., a8, b1, .., h8.
    std::vector<Feld> GetFeldListe(Figur const& figur) const;
    unsigned GetAnzahlFigur(Figur const& figur) const;

    bool SchreibeInFile(std::ostream& out) const;

    bool Save(std::ostream& out) const;
    bool Load(std::istream& in);

private:
    friend class Partie;
    friend struct PartieIntern;  // the rules core's move execution (kernel/src)

    // Square (b, z) is element b * 8 + z.
    Figur Felder[64];
    std::int32_t LetzterDoppelZug;
    std::int32_t LetzterBauernZug;
    std::int32_t ZugNummer;
    bool RochadeKurzWeiss;
    bool RochadeLangWeiss;
    bool RochadeKurzSchwarz;
    bool RochadeLangSchwarz;
    char AmZug;
    std::int32_t TurmA;
    std::int32_t TurmH;
};
