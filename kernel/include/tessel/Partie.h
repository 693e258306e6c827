#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

#include "tessel/Brett.h"
#include "tessel/Export.h"
#include "tessel/Feld.h"
#include "tessel/Figur.h"
#include "tessel/Tessel.h"
#include "tessel/Zug.h"

// A move with its value, as the search orders and reports them.
struct TESSEL_API ZugBewertung
{
    ZugBewertung() : zug(), wert(0.0) {}
    ZugBewertung(Zug const& z, double w) : zug(z), wert(w) {}

    Zug const& GetZug() const { return zug; }
    double GetWert() const { return wert; }

    Zug zug;
    double wert;
};

// Asked for the piece a pawn promotes to; answers 'D', 'T', 'L' or 'S'.
typedef char (*Umwandlungsabfrage)();

// One game: its start, every position passed through, the moves played with what was
// learnt when they were played, the computer player's options and the opening book.
// Not thread-safe: move generation and the search work in place on the current position.
class TESSEL_API Partie
{
public:
    static constexpr std::uint32_t SPEICHER_ID_SCHACHFILE = 6000;
    static constexpr std::uint32_t SPEICHER_ID = 6100;

    Partie();
    Partie(Brett const& start, std::string const& eroeffnungsBuchFile, Tessel const& optionen);
    Partie(std::string const& fen, std::string const& eroeffnungsBuchFile, Tessel const& optionen);
    Partie(Partie const& p);
    Partie& operator=(Partie const& p);
    ~Partie();

    // Current positions and the moves played; history, flags and options take no part.
    bool operator==(Partie const& p) const;
    bool operator!=(Partie const& p) const { return !(*this == p); }

    Brett const& GetAktuellesBrett() const { return AktuellesBrett; }
    Brett const& GetErstesBrett() const { return Stellungsverlauf.front(); }
    unsigned GetAnzahlZuege() const { return static_cast<unsigned>(Zugliste.size()); }
    Zug GetZug(unsigned i) const;
    bool GetSchach(unsigned long i) const;
    Figur GetGeschlageneFigur(unsigned long i) const;

    Tessel const& GetKernel() const { return Optionen; }
    void SetKernel(Tessel const& optionen);
    std::string GetEroeffnungsBuchFileName() const { return EroeffnungsBuchFile; }
    bool SetEroeffnungsBuchFile(std::string const& name);

    // Validates and executes a move; the callback may be null (a queen is then chosen).
    bool Setzen(Zug zug, Umwandlungsabfrage abfrage = nullptr);
    bool Rueckgaenig(unsigned long n);

    // Legal moves in the kernel's fixed order.
    std::vector<Zug> GetMoeglicheZuege();
    std::vector<Zug> GetZuegeFigur(Feld const& feld);

    // 0, 'W' or 'S' for the side whose king is attacked, 'E' for an impossible position.
    char IsSchach() const;
    // 0 game goes on, 'W' / 'S' that side is mated, 'R' draw (reason in GetRemisGrund).
    char IsSchachMatt();
    std::string GetRemisGrund() const;

    // Leaf nodes of the legal-move tree of the given depth from the current position; the
    // last ply is counted without making its moves. The game is left as it was.
    std::uint64_t Perft(int tiefe);
    // The same, split by the legal moves of the current position in generation order.
    std::vector<std::pair<Zug, std::uint64_t>> PerftJeZug(int tiefe);

    // Computer player: evaluation and move choice
    double Bewertung();
    Zug BerechneZug(bool buch, int tiefe, bool zufall);

    // Game files: binary game file and PGN export
    bool SchreibeSchachFile(std::ostream& out, char zeichen, bool schalter) const;
    bool LeseSchachFile(std::istream& in, char* zeichen, bool* schalter);
    bool Save(std::ostream& out) const;
    bool Load(std::istream& in);
    bool SchreibePgnFile(std::ostream& out) const;

private:
    friend struct PartieIntern;      // the rules core's internal generator (kernel/src)
    friend struct PartieTestZugang;  // lets the tests reach the private members below
    friend class PgnParser;

    bool Setzen(Zug zug, Umwandlungsabfrage abfrage, bool ungeprueft);

    bool moeglicheZuegeW(std::vector<Zug>& out);
    bool moeglicheZuegeS(std::vector<Zug>& out);
    bool moeglicheZuegeBauer(int b, int z, char eigeneFarbe, char gegnerFarbe, std::vector<Zug>& out);
    bool moeglicheZuegeSpringer(int b, int z, char eigeneFarbe, char gegnerFarbe, std::vector<Zug>& out);
    bool moeglicheZuegeLaeufer(int b, int z, char eigeneFarbe, char gegnerFarbe, std::vector<Zug>& out);
    bool moeglicheZuegeTurm(int b, int z, char eigeneFarbe, char gegnerFarbe, std::vector<Zug>& out);
    bool moeglicheZuegeDame(int b, int z, char eigeneFarbe, char gegnerFarbe, std::vector<Zug>& out);
    bool moeglicheZuegeKoenig(int b, int z, char eigeneFarbe, char gegnerFarbe, std::vector<Zug>& out);
    bool testZugSchach(int vonB, int vonZ, int nachB, int nachZ);

    // Computer player
    std::vector<Zug> sucheBesteZuege(double& wert, int tiefe, unsigned erweiterung, int ply,
                                     double geerbteGrenze, double grenze);
    std::vector<Zug> eroeffnung(std::vector<Zug> const& legaleZuege) const;
    [[noreturn]] void fehler(Zug const& zug, int zeile, std::vector<Zug> const* moeglicheZuege,
                             std::vector<ZugBewertung> const* bewerteteZuege) const;
    // The evaluation and the search step by step on the game itself, for positions the
    // engine's shortcuts do not cover.
    double bewertungDirekt();
    std::vector<Zug> sucheDirekt(double& wert, int tiefe, unsigned erweiterung, int ply, double grenze);

    // Game files

    std::string EroeffnungsBuchFile;
    Brett AktuellesBrett;
    std::vector<Brett> Stellungsverlauf;
    std::vector<Zug> Zugliste;
    bool Buchmodus;
    char RemisGrund;
    Tessel Optionen;
};
