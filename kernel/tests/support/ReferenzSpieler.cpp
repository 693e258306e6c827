/*
 * Reproduces the computer player's evaluation and search through public Partie calls only, and
 * adds helpers that print moves and build random test games. bewertung scores the current position
 * from White's side. It combines the result values, material, mobility for both colours (via
 * zuegeFarbe), an early queen-mobility term, recent castling and an end-game term. knoten searches
 * recursively: it plays each candidate with Setzen, recurses or evaluates, and takes the move back
 * with Rueckgaenig before returning, so the Partie ends as it began. suche starts knoten at ply 0,
 * and zufallsPartien plays seeded random games from fixed FEN starts.
 */
#include "ReferenzSpieler.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace referenz
{
// Squares are scanned with the file index outermost, so the result lists squares in file-major
// order and each piece's moves in GetZuegeFigur order. The colour need not be the side to move.
std::vector<Zug> zuegeFarbe(Partie& p, char farbe)
{
    std::vector<Zug> alle;
    Brett const& b = p.GetAktuellesBrett();
    for (int fb = 0; fb < 8; ++fb)
        for (int fz = 0; fz < 8; ++fz)
            if (b.GetFigur(fb, fz).GetFarbe() == farbe)
                for (Zug const& z : p.GetZuegeFigur(Feld(fb, fz)))
                    alle.push_back(z);
    return alle;
}

double bewertung(Partie& p)
{
    Tessel const& t = p.GetKernel();
    double mf = t.GetBewertungOptionWert("Material Faktor");
    double qn = t.GetBewertungOptionWert("Anzahl Zuege Damen Negation");
    double em = t.GetBewertungOptionWert("Material Endspiel Modus");
    double kr = t.GetBewertungOptionWert("Abstand Koenig Brettrand");
    double kk = t.GetBewertungOptionWert("Abstand Koenige");

    // A finished game gets fixed values: 'R' scores 0, 'S' scores as a White win and 'W' as a
    // Black win, matching the mate test positions.
    char ende = p.IsSchachMatt();
    if (ende == 'R')
        return 0.0;
    if (ende == 'S')
        return t.SiegWertWeiss;
    if (ende == 'W')
        return t.SiegWertSchwarz;

    Brett const b = p.GetAktuellesBrett();
    int mW = 0, mS = 0;
    b.GetMaterialWert(mW, mS);
    // The material lead is divided by the smaller side's material plus 5. With factor 25 and
    // material 38 against 33, the term is 25*5/38; equal material gives 0.
    double wert = mf * (mW - mS) / (std::min(mW, mS) + 5);

    int nW = static_cast<int>(zuegeFarbe(p, 'W').size());
    int nS = static_cast<int>(zuegeFarbe(p, 'S').size());
    // Mobility counts both colours' legal moves at 0.05 each, whoever is to move.
    wert += 0.05 * (nW - nS);

    int n = static_cast<int>(p.GetAnzahlZuege());
    // Only while fewer than 2*qn half-moves have been played from a basic start position. With qn
    // 15, 29 half-moves qualify and 30 do not. Each colour is adjusted only if it has exactly one
    // queen.
    if (2 * qn > n && p.GetErstesBrett().IsGrundStellung())
    {
        std::vector<Feld> dw = b.GetFeldListe(Figur('W', 'D'));
        if (dw.size() == 1)
            wert -= 0.05 * static_cast<int>(p.GetZuegeFigur(dw[0]).size());
        std::vector<Feld> ds = b.GetFeldListe(Figur('S', 'D'));
        if (ds.size() == 1)
            wert += 0.05 * static_cast<int>(p.GetZuegeFigur(ds[0]).size());
    }

    // Looks back over at most the last nine half-moves. For move i, (n-i) odd means the side not
    // to move now made it; each castling move found adds +1 for White or -1 for Black.
    for (int i = n - 1; i >= 0 && i >= n - 9; --i)
    {
        if (p.GetZug(static_cast<unsigned>(i)).GetRochade() == Zug::R_KEINE)
            continue;
        char jetzt = b.GetAmZug();
        char wer = (n - i) % 2 == 0 ? jetzt : (jetzt == 'W' ? 'S' : 'W');
        if (wer == 'W')
            wert += 1.0;
        else
            wert -= 1.0;
    }

    // An empty material count returns here, before the ratio would divide by zero.
    if (mW + mS == 0)
        return wert;
    // End-game mode needs |r| strictly above em. With factor 25 and material 29 against 21, r is
    // exactly 4, which does not pass a threshold of 4.
    double r = mf * (mW - mS) / (mW + mS);
    if (!(r > em || r < -em))
        return wert;

    // k scales a pawn's rank index: a white pawn at index 1 adds 0 and at index 7 adds 5. Black
    // mirrors this with 6 minus the index. Each colour adds the average over its pawns.
    double k = 5.0 / (std::exp(6.0) - 1.0);
    std::vector<Feld> bw = b.GetFeldListe(Figur('W', 'B'));
    if (!bw.empty())
    {
        double summe = 0.0;
        for (Feld const& f : bw)
            summe += k * (std::exp(static_cast<double>(f.GetZ() - 1)) - 1.0);
        wert += summe / static_cast<int>(bw.size());
    }
    std::vector<Feld> bs = b.GetFeldListe(Figur('S', 'B'));
    if (!bs.empty())
    {
        double summe = 0.0;
        for (Feld const& f : bs)
            summe += k * (std::exp(static_cast<double>(6 - f.GetZ())) - 1.0);
        wert -= summe / static_cast<int>(bs.size());
    }

    std::vector<Feld> kw = b.GetFeldListe(Figur('W', 'K'));
    std::vector<Feld> ks = b.GetFeldListe(Figur('S', 'K'));
    if (kw.empty() || ks.empty())
        return wert;
    // Distance of a coordinate outside the central indices 3 and 4: 0 and 7 give 3, while 3 and 4
    // give 0.
    auto rand = [](int c) { return c < 3 ? 3 - c : c > 4 ? c - 4 : 0; };
    // d is the king distance in king steps (Chebyshev) between the first king of each colour.
    int d = std::max(std::abs(kw[0].GetB() - ks[0].GetB()), std::abs(kw[0].GetZ() - ks[0].GetZ()));
    // The side with more material gains from the other king's edge distance and from the kings
    // being close. Equal material takes the second branch.
    if (mW > mS)
    {
        wert += kr * (rand(ks[0].GetB()) + rand(ks[0].GetZ()));
        wert += kk * (7 - d);
    }
    else
    {
        wert -= kr * (rand(kw[0].GetB()) + rand(kw[0].GetZ()));
        wert -= kk * (7 - d);
    }
    return wert;
}

namespace
{
// Depth 3 multiplies a win by 3, so nearer mates score higher. Depth 0 gives half the value and
// depth -1 a quarter.
double schnellMatt(double wert, int tiefe)
{
    // Below depth 1 (inside the extension) the kernel halves the mate value per ply.
    return tiefe >= 1 ? wert * tiefe : std::ldexp(wert, tiefe - 1);
}

// grenze is the parent's best value so far; at ply 0 it comes from the kernel's options instead.
Suchergebnis knoten(Partie& p, int tiefe, unsigned erweiterung, int ply, double grenze)
{
    Suchergebnis e;
    Tessel const& t = p.GetKernel();
    char seite = p.GetAktuellesBrett().GetAmZug();
    bool weiss = seite == 'W';
    if (ply == 0)
        grenze = weiss ? t.SuchGrenzeWeiss : t.SuchGrenzeSchwarz;
    std::vector<Zug> zuege = zuegeFarbe(p, seite);
    // A single root move is returned without a value, leaving wertGesetzt false.
    if (ply == 0 && zuege.size() == 1)
    {
        e.zuege = zuege;
        return e;
    }
    double bester = weiss ? t.SuchStartWeiss : t.SuchStartSchwarz;
    double sieg = weiss ? t.SiegWertWeiss : t.SiegWertSchwarz;

    std::vector<ZugBewertung> folge;
    // Above depth 1 each move is evaluated statically first, and the moves are then tried
    // best-first for the side to move.
    if (tiefe > 1)
    {
        for (Zug const& m : zuege)
        {
            if (!p.Setzen(m))
                std::abort();
            folge.emplace_back(m, bewertung(p));
            p.Rueckgaenig(1);
        }
        if (weiss)
            std::sort(folge.begin(), folge.end(),
                      [](ZugBewertung const& a, ZugBewertung const& b) { return a.wert > b.wert; });
        else
            std::sort(folge.begin(), folge.end(),
                      [](ZugBewertung const& a, ZugBewertung const& b) { return a.wert < b.wert; });
    }
    else
        for (Zug const& m : zuege)
            folge.emplace_back(m, 0.0);

    for (ZugBewertung const& zb : folge)
    {
        Zug m = zb.zug;
        if (!p.Setzen(m))
            std::abort();
        char ende;
        // A pre-evaluated win value stands for the game end, so IsSchachMatt is not called again
        // for it.
        if (tiefe > 1 && zb.wert == t.SiegWertWeiss)
            ende = 'S';
        else if (tiefe > 1 && zb.wert == t.SiegWertSchwarz)
            ende = 'W';
        else
            ende = p.IsSchachMatt();
        // The move is read back from the history after Setzen because only that copy carries the
        // capture and check information.
        Zug gespielt = p.GetZug(p.GetAnzahlZuege() - 1);
        double v = 0.0;
        bool statisch = false;
        if (ende)
        {
            v = bewertung(p);
            statisch = true;
        }
        else if (tiefe > 1)
            v = knoten(p, tiefe - 1, erweiterung, ply + 1, bester).wert;
        else if (erweiterung > 0 && (gespielt.GetGeschlageneFigur() != Figur() || gespielt.GetSchach()))
            v = knoten(p, tiefe - 1, erweiterung - 1, ply + 1, bester).wert;
        else
        {
            v = bewertung(p);
            statisch = true;
        }
        // A static win for the side to move ends the node at once, with that single move and its
        // depth-scaled value.
        if (statisch && v == sieg)
        {
            p.Rueckgaenig(1);
            e.wert = schnellMatt(v, tiefe);
            e.wertGesetzt = true;
            e.zuege = {m};
            return e;
        }
        p.Rueckgaenig(1);
        // A strictly better value replaces the list, and an equal one is appended, so e.zuege
        // holds every tied best move.
        if (weiss ? v > bester : v < bester)
        {
            bester = v;
            e.zuege = {m};
        }
        else if (v == bester)
            e.zuege.push_back(m);
        // Once bester passes the parent's grenze, the parent would not pick this line, so the
        // remaining moves are skipped.
        if (weiss ? bester > grenze : bester < grenze)
        {
            e.wert = v;
            e.wertGesetzt = true;
            e.zuege = {m};
            return e;
        }
    }
    e.wert = bester;
    e.wertGesetzt = true;
    return e;
}
} // namespace

Suchergebnis suche(Partie& p, int tiefe, unsigned erweiterung)
{
    return knoten(p, tiefe, erweiterung, 0, 0.0);
}

Suchergebnis suche(Partie& p, int tiefe)
{
    // A zero or negative option gives no extension; a fractional one is truncated.
    double e = p.GetKernel().GetBewertungOptionWert("Schlag Schach Zuege");
    return suche(p, tiefe, e > 0 ? static_cast<unsigned>(e) : 0u);
}

// File letter and rank digit of both squares, plus the promotion letter when it is nonzero, e.g.
// e7e8D.
std::string text(Zug const& z)
{
    std::string s;
    s += static_cast<char>('a' + z.GetVonB());
    s += static_cast<char>('1' + z.GetVonZ());
    s += static_cast<char>('a' + z.GetNachB());
    s += static_cast<char>('1' + z.GetNachZ());
    if (z.GetUmwandlung())
        s += z.GetUmwandlung();
    return s;
}

std::string text(std::vector<Zug> const& zuege)
{
    std::string s;
    for (Zug const& z : zuege)
        s += (s.empty() ? "" : " ") + text(z);
    return s;
}

// Game i starts from START[i % 10], and its length is drawn from 0 to maxHalbzuege half-moves.
std::vector<Partie> zufallsPartien(unsigned saat, int anzahl, int maxHalbzuege)
{
    static char const* const START[] = {
        "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "4k3/1P6/8/8/8/8/6p1/4K2R w K - 0 1",
        "8/8/4k3/8/2K5/8/3Q4/8 w - - 0 1",
        "8/8/8/3k4/8/8/2R5/4K3 b - - 0 1",
        "rnbqkbnr/ppp1p1pp/8/3pPp2/8/8/PPPP1PPP/RNBQKBNR w KQkq f6 0 3",
        "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
        "r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10",
    };
    std::mt19937 rng(saat);
    std::vector<Partie> partien;
    int sorten = static_cast<int>(sizeof START / sizeof START[0]);
    for (int i = 0; i < anzahl; ++i)
    {
        Partie p(START[i % sorten], "", Tessel());
        int laenge = static_cast<int>(rng() % static_cast<unsigned>(maxHalbzuege + 1));
        for (int h = 0; h < laenge; ++h)
        {
            // Play stops early once the game has ended.
            if (p.IsSchachMatt())
                break;
            std::vector<Zug> zuege = p.GetMoeglicheZuege();
            // Now and then a knight or king steps back and forth, so repetitions occur.
            if (h >= 4 && rng() % 6 == 0)
            {
                // From h 4 on, at least four moves exist, so index count-2 is the side to move's
                // own previous move. Reversing it is tried only for a non-castling, non-capturing,
                // non-pawn move; if Setzen refuses, a random move is played instead.
                Zug zurueck = p.GetZug(p.GetAnzahlZuege() - 2);
                Zug hin(zurueck.GetNachB(), zurueck.GetNachZ(), zurueck.GetVonB(), zurueck.GetVonZ(), 0);
                if (zurueck.GetRochade() == Zug::R_KEINE && zurueck.GetGeschlageneFigur() == Figur() &&
                    zurueck.GetBewegteFigur().GetName(true) != 'B' && p.Setzen(hin))
                    continue;
            }
            p.Setzen(zuege[rng() % zuege.size()]);
        }
        partien.push_back(p);
    }
    return partien;
}
} // namespace referenz
