/*
 * Keeps a chess game as the current board, the history of boards reached (starting with the start
 * board) and the list of moves played. Setzen normalises a move (promotion choice, the king's
 * two-file step turned into the king-onto-rook castling form), checks it against
 * PartieIntern::zuegeSeite, applies it through PartieIntern::ausfuehren and records both the new
 * board and the annotated move. Rueckgaenig cuts both lists back together. IsSchachMatt reads the
 * game's end from these lists and stores a draw reason that GetRemisGrund turns into text.
 */
#include "tessel/Partie.h"

#include <climits>

#include "Regeln.h"

Partie::Partie() : Partie(Brett(), std::string(), Tessel())
{
}

// The history begins with the start board, so after n moves it holds n+1 boards; Rueckgaenig
// depends on that offset.
Partie::Partie(Brett const& start, std::string const& eroeffnungsBuchFile, Tessel const& optionen)
    : EroeffnungsBuchFile(eroeffnungsBuchFile), AktuellesBrett(start), Stellungsverlauf{start}, Zugliste(),
      Buchmodus(true), RemisGrund(0), Optionen(optionen)
{
}

Partie::Partie(std::string const& fen, std::string const& eroeffnungsBuchFile, Tessel const& optionen)
    : Partie(Brett(fen), eroeffnungsBuchFile, optionen)
{
}

Partie::Partie(Partie const& p) = default;

Partie& Partie::operator=(Partie const& p)
{
    if (this != &p)
    {
        EroeffnungsBuchFile = p.EroeffnungsBuchFile;
        AktuellesBrett = p.AktuellesBrett;
        Stellungsverlauf = p.Stellungsverlauf;
        Zugliste = p.Zugliste;
        Buchmodus = p.Buchmodus;
        RemisGrund = p.RemisGrund;
        Optionen = p.Optionen;
    }
    return *this;
}

Partie::~Partie() = default;

// Only the current board and the moves count; the book file name, options, history and draw reason
// are ignored.
bool Partie::operator==(Partie const& p) const
{
    return AktuellesBrett == p.AktuellesBrett && Zugliste == p.Zugliste;
}

// An index past the end yields a default Zug rather than failing.
Zug Partie::GetZug(unsigned i) const
{
    return i < Zugliste.size() ? Zugliste[i] : Zug();
}

bool Partie::GetSchach(unsigned long i) const
{
    return i < Zugliste.size() && Zugliste[i].GetSchach();
}

Figur Partie::GetGeschlageneFigur(unsigned long i) const
{
    return i < Zugliste.size() ? Zugliste[i].GetGeschlageneFigur() : Figur();
}

void Partie::SetKernel(Tessel const& optionen)
{
    Optionen = optionen;
}

bool Partie::SetEroeffnungsBuchFile(std::string const& name)
{
    EroeffnungsBuchFile = name;
    return true;
}

bool Partie::Setzen(Zug zug, Umwandlungsabfrage abfrage)
{
    return Setzen(zug, abfrage, false);
}

// With ungeprueft set, the legal-move search is skipped, and with it the disambiguation flags.
bool Partie::Setzen(Zug zug, Umwandlungsabfrage abfrage, bool ungeprueft)
{
    auto gueltig = [](int k) { return k >= 0 && k <= 7; };
    if (!gueltig(zug.GetVonB()) || !gueltig(zug.GetVonZ()) || !gueltig(zug.GetNachB()) || !gueltig(zug.GetNachZ()))
        return false;

    Brett& p = AktuellesBrett;
    Figur figur = p.GetFigur(zug.GetVonB(), zug.GetVonZ());
    // This rejects an empty square as well as a piece of the side not to move.
    if (figur.GetFarbe() == 0 || figur.GetFarbe() != p.GetAmZug())
        return false;

    unsigned char art = figur.GetWert() & 7;
    // A pawn reaching the last rank without a promotion letter asks the callback. With no
    // callback, or an answer other than S, L, T or D, it becomes a queen. Example: a white pawn
    // moving from rank index 6 to 7.
    if (art == Figur::BAUER && zug.GetUmwandlung() == 0)
    {
        bool weiss = figur.GetFarbe() == 'W';
        if ((weiss && zug.GetVonZ() == 6 && zug.GetNachZ() == 7) || (!weiss && zug.GetVonZ() == 1 && zug.GetNachZ() == 0))
        {
            char u = abfrage ? abfrage() : 'D';
            zug.SetUmwandlung((u == 'S' || u == 'L' || u == 'T' || u == 'D') ? u : 'D');
        }
    }

    // The kernel's own castling form (king onto its own castling rook) passes unchanged, also
    // where that rook stands two files from the king on the other side in an odd position.
    bool aufEigenenTurm = zug.GetVonZ() == zug.GetNachZ() &&
                          (zug.GetNachB() == p.GetTurmA() || zug.GetNachB() == p.GetTurmH()) &&
                          p.GetFigur(zug.GetNachB(), zug.GetNachZ()) == Figur(figur.GetFarbe(), 'T');
    // A king stepping two files is rewritten to its rook's file. Example: a king on file 4 moving
    // to 6 becomes a move onto TurmH, matching how the generator lists castling.
    if (art == Figur::KOENIG && !aufEigenenTurm)
    {
        if (zug.GetNachB() == zug.GetVonB() - 2)
            zug.SetNachB(p.GetTurmA());
        if (zug.GetNachB() == zug.GetVonB() + 2)
            zug.SetNachB(p.GetTurmH());
        // A rook file outside the board leaves a move that no square can take.
        if (!gueltig(zug.GetNachB()))
            return false;
    }

    // Collects the flags that the move's text uses to tell it apart from moves by an identical
    // piece.
    char aufloesen = Zug::A_KEINE;
    if (!ungeprueft)
    {
        std::vector<Zug> zuege;
        PartieIntern::zuegeSeite(p, p.GetAmZug(), zuege);
        bool gefunden = false;
        for (Zug const& z : zuege)
        {
            // The move itself is found here and must not count as its own rival.
            if (z == zug)
            {
                gefunden = true;
                continue;
            }
            // Another move by an identical piece to the same square forces disambiguation. A
            // different from-file adds the letter; the same file but a different rank adds the
            // number. Example: knights on b1 and f1 that can both reach d2 set A_BUCHSTABE.
            if (z.GetNachB() != zug.GetNachB() || z.GetNachZ() != zug.GetNachZ() ||
                p.GetFigur(z.GetVonB(), z.GetVonZ()) != figur)
                continue;
            if (z.GetVonB() != zug.GetVonB())
                aufloesen |= Zug::A_BUCHSTABE;
            else if (z.GetVonZ() != zug.GetVonZ())
                aufloesen |= Zug::A_ZAHL;
        }
        if (!gefunden)
            return false;
    }

    // The board is pushed after the move, so the history's last entry equals the current board.
    PartieIntern::Ergebnis e = PartieIntern::ausfuehren(p, zug);
    Stellungsverlauf.push_back(p);

    // The side to move has already switched, so only a check against the opponent of the mover is
    // recorded.
    char schach = IsSchach();
    zug.SetZugInfo(figur, e.geschlagen, schach != 0 && schach == p.GetAmZug(), e.enPassant, e.rochade, aufloesen);
    Zugliste.push_back(zug);
    return true;
}

// Applies a move without checking legality and reports the captured piece, en passant and castling
// kind. Squares are indexed file*8+rank.
PartieIntern::Ergebnis PartieIntern::ausfuehren(Brett& p, Zug const& zug)
{
    Ergebnis e;
    int vb = zug.GetVonB(), vz = zug.GetVonZ(), nb = zug.GetNachB(), nz = zug.GetNachZ();
    Figur figur = p.Felder[vb * 8 + vz];
    unsigned char art = figur.GetWert() & 7;
    bool weiss = figur.GetFarbe() == 'W';
    int neuerDoppelZug = -1;
    bool rochade = false;

    if (art == Figur::BAUER)
    {
        // A white pawn takes en passant from rank index 4, a black one from 3.
        int epReihe = weiss ? 4 : 3;
        Figur gegnerBauer(weiss ? 'S' : 'W', 'B');
        // Only a diagonal step onto the empty square behind the pawn that just moved two
        // squares is en passant; anything else would remove a piece that was not taken.
        if (p.LetzterDoppelZug == nb && vz == epReihe && vb != nb && p.Felder[nb * 8 + nz] == Figur() &&
            p.Felder[nb * 8 + epReihe] == gegnerBauer)
        {
            e.geschlagen = p.Felder[nb * 8 + epReihe];
            p.Felder[nb * 8 + epReihe] = Figur();
            e.enPassant = true;
        }
        else if ((weiss && vz == 1 && nz == 3) || (!weiss && vz == 6 && nz == 4))
            neuerDoppelZug = vb;
    }
    else if (art == Figur::TURM)
    {
        int grund = weiss ? 0 : 7;
        // A rook leaving its castling square on the home rank gives up that side's right.
        if (vz == grund && vb == p.TurmA)
            (weiss ? p.RochadeLangWeiss : p.RochadeLangSchwarz) = false;
        if (vz == grund && vb == p.TurmH)
            (weiss ? p.RochadeKurzWeiss : p.RochadeKurzSchwarz) = false;
    }
    else if (art == Figur::KOENIG)
    {
        int grund = weiss ? 0 : 7;
        bool& lang = weiss ? p.RochadeLangWeiss : p.RochadeLangSchwarz;
        bool& kurz = weiss ? p.RochadeKurzWeiss : p.RochadeKurzSchwarz;
        // Castling is the king moving onto its own castling rook; a step onto that file
        // without the rook there is an ordinary king move.
        Figur eigenerTurm(weiss ? 'W' : 'S', 'T');
        if (vz == grund && nz == grund && p.Felder[nb * 8 + nz] == eigenerTurm && ((lang && nb == p.TurmA) || (kurz && nb == p.TurmH)))
        {
            bool langeRochade = lang && nb == p.TurmA;
            Figur turm = p.Felder[nb * 8 + nz];
            p.Felder[vb * 8 + vz] = Figur();
            p.Felder[nb * 8 + nz] = Figur();
            // King and rook land on the usual squares (files 2/3 or 6/5), wherever they started.
            // Both from-squares are cleared first, so a target that equals a start square is not
            // wiped afterwards.
            p.Felder[(langeRochade ? 2 : 6) * 8 + grund] = figur;
            p.Felder[(langeRochade ? 3 : 5) * 8 + grund] = turm;
            e.rochade = langeRochade ? Zug::R_LANGE : Zug::R_KURZE;
            rochade = true;
        }
        // Any king move, castling or not, drops both of its side's rights.
        lang = false;
        kurz = false;
    }

    if (!rochade)
    {
        Figur gesetzt = figur;
        // SetName changes only the kind, so the promoted piece keeps the pawn's colour.
        if (zug.GetUmwandlung() != 0)
            gesetzt.SetName(zug.GetUmwandlung());
        if (!e.enPassant)
            e.geschlagen = p.Felder[nb * 8 + nz];
        // Taking a rook on a castling file removes the opponent's right on that side.
        if ((e.geschlagen.GetWert() & 7) == Figur::TURM)
        {
            if (nb == p.TurmA)
                (weiss ? p.RochadeLangSchwarz : p.RochadeLangWeiss) = false;
            if (nb == p.TurmH)
                (weiss ? p.RochadeKurzSchwarz : p.RochadeKurzWeiss) = false;
        }
        p.Felder[vb * 8 + vz] = Figur();
        p.Felder[nb * 8 + nz] = gesetzt;
    }

    // The en passant marker lasts exactly one move, because every move overwrites it.
    p.LetzterDoppelZug = neuerDoppelZug;
    // Counts half-moves since the last pawn move or capture, capped at INT_MAX.
    if (art == Figur::BAUER || (e.geschlagen.GetWert() & 7) != 0)
        p.LetzterBauernZug = 0;
    else if (p.LetzterBauernZug < INT_MAX)
        ++p.LetzterBauernZug;
    p.AmZug = p.AmZug == 'W' ? 'S' : 'W';
    if (p.ZugNummer < INT_MAX)
        ++p.ZugNummer;
    return e;
}

bool Partie::Rueckgaenig(unsigned long n)
{
    // At least the start board must remain. Example: with 3 moves the history holds 4 boards, and
    // n=3 restores entry 0.
    if (Stellungsverlauf.empty() || Stellungsverlauf.size() <= n || Zugliste.size() < n)
        return false;
    AktuellesBrett = Stellungsverlauf[Stellungsverlauf.size() - n - 1];
    Stellungsverlauf.resize(Stellungsverlauf.size() - n);
    Zugliste.resize(Zugliste.size() - n);
    return true;
}

char Partie::IsSchachMatt()
{
    // Reset on every call, so the reason reflects only the latest check.
    RemisGrund = 0;
    char amZug = AktuellesBrett.GetAmZug();
    if (amZug == 'W' || amZug == 'S')
    {
        std::vector<Zug> zuege;
        PartieIntern::zuegeSeite(AktuellesBrett, amZug, zuege);
        // No legal move means mate if the side to move is in check, and this returns that side;
        // otherwise it is stalemate.
        if (zuege.empty())
        {
            if (IsSchach() == amZug)
                return amZug;
            RemisGrund = 'P';
            return 'R';
        }
    }

    // The count includes the current board itself, which the history also holds.
    unsigned gleich = 0;
    for (Brett const& b : Stellungsverlauf)
        if (b == AktuellesBrett)
            ++gleich;
    if (gleich == 3)
    {
        RemisGrund = '3';
        return 'R';
    }

    // 100 half-moves without a pawn move or capture are fifty full moves.
    if (AktuellesBrett.GetLetzterBauernZug() >= 100)
    {
        RemisGrund = '5';
        return 'R';
    }

    int weiss = 0, schwarz = 0;
    AktuellesBrett.GetMaterialWert(weiss, schwarz);
    // A quick filter on the material values before the board is scanned.
    if (weiss + schwarz < 4)
    {
        unsigned leichtWeiss = 0, leichtSchwarz = 0;
        bool schwer = false;
        // Any pawn, rook or queen ends the scan. With none present, at most one knight or bishop
        // per side is a draw.
        for (int i = 0; i < 64 && !schwer; ++i)
        {
            unsigned char w = AktuellesBrett.GetFigur(i / 8, i % 8).GetWert();
            unsigned char art = w & 7;
            if (art == Figur::BAUER || art == Figur::TURM || art == Figur::DAME)
                schwer = true;
            else if (art == Figur::SPRINGER || art == Figur::LAEUFER)
                ++((w & Figur::SCHWARZ) ? leichtSchwarz : leichtWeiss);
        }
        if (!schwer && leichtWeiss <= 1 && leichtSchwarz <= 1)
        {
            RemisGrund = 'U';
            return 'R';
        }
    }
    // 0 means the game goes on.
    return 0;
}

// Maps the code letter that IsSchachMatt stored to text; with no reason stored, the result is
// empty.
std::string Partie::GetRemisGrund() const
{
    switch (RemisGrund)
    {
    case 'P': return "Patt";
    case '3': return "3-malige Stellungswiederholung";
    case '5': return "50-Zge-Regel";
    case 'U': return "ungengendes Material";
    default: return std::string();
    }
}
