/*
 * Scores a position for the computer player and detects the end of a game. Partie::Bewertung first
 * copies the game's positions into an engine Verlauf. When that works, bewerte counts both sides'
 * moves on bitboards, settles mate, stalemate and draws, and fills a Teile record; otherwise
 * bewertungDirekt fills the same record from the kernel's own board queries. Both paths end in
 * formel, so equal parts give equal scores, and each evaluation adds one to a per-thread counter.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

#include "EngineBewertung.h"
#include "tessel/Partie.h"
#include "tessel/Suchstatistik.h"

namespace
{
// Per-thread count read by TesselBewertungen; bewerte and bewertungDirekt each add one, so
// searches on other threads never change the count seen here.
thread_local std::uint64_t bewertungen = 0;
} // namespace

std::uint64_t TesselBewertungen()
{
    return bewertungen;
}

namespace engine
{
// Reads the five named weights and both win scores once per evaluation, so formel works on plain
// fields.
Gewichte Gewichte::aus(Tessel const& t)
{
    Gewichte g;
    g.materialFaktor = t.GetBewertungOptionWert("Material Faktor");
    g.damenNegation = t.GetBewertungOptionWert("Anzahl Zuege Damen Negation");
    g.endspielModus = t.GetBewertungOptionWert("Material Endspiel Modus");
    g.koenigBrettrand = t.GetBewertungOptionWert("Abstand Koenig Brettrand");
    g.koenige = t.GetBewertungOptionWert("Abstand Koenige");
    g.siegWeiss = t.SiegWertWeiss;
    g.siegSchwarz = t.SiegWertSchwarz;
    return g;
}

namespace
{
// Grows exponentially from 0 at stufe 0 to exactly 5 at stufe 6, since k*(e^6-1) is 5; stufe 3
// gives 5*(e^3-1)/(e^6-1), about 0.24.
double bauernWertDirekt(int stufe)
{
    double k = 5.0 / (std::exp(6.0) - 1.0);
    return k * (std::exp(static_cast<double>(stufe)) - 1.0);
}

// Distance of a file or rank index from the central pair 3 and 4: index 0 gives 3, index 2 gives
// 1, indices 3 and 4 give 0, and index 7 gives 3.
int randAbstand(int c)
{
    return c < 3 ? 3 - c : c > 4 ? c - 4 : 0;
}
} // namespace

double bauernWert(int stufe)
{
    // Built once from the same expression, so the table and the direct way agree bit for bit.
    static const std::array<double, 6> tabelle = [] {
        std::array<double, 6> t{};
        for (int i = 0; i < 6; ++i)
            t[i] = bauernWertDirekt(i);
        return t;
    }();
    // Stufen 0 to 5 cover a pawn on ranks 2 to 7. A pawn on a back rank, which bewertungDirekt can
    // meet, gives -1 or 6 and is computed directly.
    if (stufe >= 0 && stufe < 6)
        return tabelle[stufe];
    return bauernWertDirekt(stufe);
}

// Adds up the score from White's side: the material difference scaled down as material thins out,
// 0.05 per move of mobility difference, an early charge on queen mobility, plus or minus 1 per
// recent castling, and in end-game mode pawn advancement and king placement.
double formel(Gewichte const& g, Teile const& t)
{
    int mW = t.materialWeiss, mS = t.materialSchwarz;
    // Example with materialFaktor 1: 38 against 35 gives 3/(35+5) = 0.075, while 8 against 5 gives
    // 3/(5+5) = 0.3, so the same lead weighs more with less material left.
    double b = g.materialFaktor * (mW - mS) / (std::min(mW, mS) + 5);
    b += 0.05 * (t.zuegeWeiss - t.zuegeSchwarz);
    if (t.damenPhase)
    {
        if (t.dameWeiss >= 0)
            b -= 0.05 * t.dameWeiss;
        if (t.dameSchwarz >= 0)
            b += 0.05 * t.dameSchwarz;
    }
    for (int i = 0; i < t.rochaden; ++i)
    {
        if (t.rochadeWeiss[i])
            b += 1.0;
        else
            b -= 1.0;
    }
    // Without any material the ratio is undefined, which never switches end-game mode on.
    if (mW + mS == 0)
        return b;
    double r = g.materialFaktor * (mW - mS) / (mW + mS);
    // End-game mode needs the scaled material ratio beyond the threshold in either direction; with
    // factor 1, 10 against 5 gives 5/15, about 0.33.
    if (!(r > g.endspielModus || r < -g.endspielModus))
        return b;
    if (t.bauernWeiss > 0)
    {
        double summe = 0.0;
        for (int i = 0; i < t.bauernWeiss; ++i)
            summe += bauernWert(t.stufeWeiss[i]);
        b += summe / t.bauernWeiss;
    }
    if (t.bauernSchwarz > 0)
    {
        double summe = 0.0;
        for (int i = 0; i < t.bauernSchwarz; ++i)
            summe += bauernWert(t.stufeSchwarz[i]);
        b -= summe / t.bauernSchwarz;
    }
    if (t.koenigWeiss < 0 || t.koenigSchwarz < 0)
        return b;
    int wb = t.koenigWeiss / 8, wz = t.koenigWeiss % 8;
    int sb = t.koenigSchwarz / 8, sz = t.koenigSchwarz % 8;
    int d = std::max(std::abs(wb - sb), std::abs(wz - sz));
    // The side ahead gains for driving the other king away from the centre and for closing in on
    // it; the else branch covers Black ahead and equal material.
    if (mW > mS)
    {
        b += g.koenigBrettrand * (randAbstand(sb) + randAbstand(sz));
        b += g.koenige * (7 - d);
    }
    else
    {
        b -= g.koenigBrettrand * (randAbstand(wb) + randAbstand(wz));
        b -= g.koenige * (7 - d);
    }
    return b;
}

// Takes over the game only when there is one more position than moves and the last position equals
// the current board with its counters, because Brett's equality leaves the counters out; the
// current board must also pass istNormal.
bool Verlauf::uebernehmen(Brett const& aktuell, std::vector<Brett> const& stellungen, std::vector<Zug> const& zuege,
                          int reserve)
{
    int n = static_cast<int>(stellungen.size());
    if (n == 0 || static_cast<int>(zuege.size()) != n - 1)
        return false;
    Brett const& letzte = stellungen.back();
    if (!(letzte == aktuell) || letzte.GetLetzterBauernZug() != aktuell.GetLetzterBauernZug() ||
        letzte.GetZugNummer() != aktuell.GetZugNummer() || !istNormal(aktuell))
        return false;
    pos.resize(static_cast<std::size_t>(n + std::max(reserve, 0) + 1));
    rochade.assign(pos.size(), Zug::R_KEINE);
    brauchbar.assign(static_cast<std::size_t>(n), false);
    index.clear();
    index.reserve(static_cast<std::size_t>(n));
    // Positions left out here never enter the key index, so they can never count as a repetition.
    for (int i = 0; i < n; ++i)
    {
        // A position with bytes that are no pieces, or without a side to move, never equals
        // one the engine plays into.
        char amZug = stellungen[i].GetAmZug();
        if ((amZug != 'W' && amZug != 'S') || !nurGueltigeFiguren(stellungen[i]))
            continue;
        pos[i] = vonBrett(stellungen[i]);
        brauchbar[i] = true;
        index.emplace_back(pos[i].schluessel, i);
    }
    std::sort(index.begin(), index.end());
    for (int i = 0; i + 1 < n; ++i)
        rochade[i] = zuege[i].GetRochade();
    laenge = n;
    wurzel = n;
    grund = stellungen.front().IsGrundStellung();
    return true;
}

// Counts the latest position itself, equal positions after the root found by scanning, and equal
// game positions found through the key index; the latest position's own index entry is skipped so
// it is not counted twice.
int Verlauf::wiederholungen() const
{
    Pos const& p = pos[laenge - 1];
    int anzahl = 1;
    for (int j = laenge - 2; j >= wurzel; --j)
        if (gleich(pos[j], p))
            ++anzahl;
    auto bereich = std::equal_range(index.begin(), index.end(), std::make_pair(p.schluessel, -1),
                                    [](auto const& a, auto const& b) { return a.first < b.first; });
    for (auto it = bereich.first; it != bereich.second; ++it)
        if (it->second < laenge - 1 && gleich(pos[it->second], p))
            ++anzahl;
    return anzahl;
}

namespace
{
// Pawn 1, knight and bishop 3, rook 5, queen 8: the start position gives 8 + 6 + 6 + 10 + 8 = 38
// per side.
int material(Pos const& p, int c)
{
    return anzahl(p.stuecke(c, BAUER)) + 3 * anzahl(p.stuecke(c, SPRINGER)) + 3 * anzahl(p.stuecke(c, LAEUFER)) +
           5 * anzahl(p.stuecke(c, TURM)) + 8 * anzahl(p.stuecke(c, DAME));
}

// The draw tests after the mate test: repetition, fifty moves, too little material.
Urteil remisTest(Verlauf const& v, Pos const& p, int mW, int mS)
{
    if (v.wiederholungen() == 3)
        return {0.0, 'R', '3'};
    if (p.letzterBauernZug >= 100)
        return {0.0, 'R', '5'};
    // Material below 4 with no pawn, rook or queen: king and knight against king gives 3 and a
    // draw, while a bishop on each side gives 6 and play goes on.
    if (mW + mS < 4 && (p.art[BAUER] | p.art[DAME] | p.art[TURM]) == 0 &&
        anzahl(p.farbe[WEISS] & (p.art[SPRINGER] | p.art[LAEUFER])) <= 1 &&
        anzahl(p.farbe[SCHWARZ] & (p.art[SPRINGER] | p.art[LAEUFER])) <= 1)
        return {0.0, 'R', 'U'};
    return {0.0, 0, 0};
}

Urteil ohneZug(Pos const& p)
{
    // Without a legal move, the side to move is mated if in check, and its own letter names the
    // loser; otherwise it is a stalemate draw with reason 'P'.
    if (imSchach(p, p.amZug))
        return {0.0, p.amZug == WEISS ? 'W' : 'S', 0};
    return {0.0, 'R', 'P'};
}
} // namespace

Urteil ergebnisTest(Verlauf const& v)
{
    Pos const& p = v.aktuell();
    if (!hatZug(p))
        return ohneZug(p);
    return remisTest(v, p, material(p, WEISS), material(p, SCHWARZ));
}

Urteil bewerte(Verlauf const& v, Gewichte const& g)
{
    ++bewertungen;
    Pos const& p = v.aktuell();
    Teile t;
    t.zuegeWeiss = zaehleZuege(p, WEISS, &t.dameWeiss);
    t.zuegeSchwarz = zaehleZuege(p, SCHWARZ, &t.dameSchwarz);
    // Zero moves for the side to move ends the game here: a mated White scores Black's win value
    // and the reverse, and a stalemate scores 0.
    if ((p.amZug == WEISS ? t.zuegeWeiss : t.zuegeSchwarz) == 0)
    {
        Urteil u = ohneZug(p);
        u.wert = u.ergebnis == 'W' ? g.siegSchwarz : u.ergebnis == 'S' ? g.siegWeiss : 0.0;
        return u;
    }
    t.materialWeiss = material(p, WEISS);
    t.materialSchwarz = material(p, SCHWARZ);
    Urteil remis = remisTest(v, p, t.materialWeiss, t.materialSchwarz);
    if (remis.ergebnis)
        return remis;

    int n = v.anzahlZuege();
    t.damenPhase = 2 * g.damenNegation > n && v.grundStellung();
    // Scans at most the last nine moves. Move i was made by the side now to move when n-i is even,
    // so with n = 10 the move at i = 8 is that side's and the move at i = 9 the other side's.
    for (int i = n - 1; i >= 0 && i >= n - 9; --i)
        if (v.rochadeVon(i) != Zug::R_KEINE)
            t.rochadeWeiss[t.rochaden++] = (p.amZug == WEISS) == ((n - i) % 2 == 0);
    // Stufe is the number of ranks a pawn has advanced from its home rank: a white pawn on rank 7
    // and a black pawn on rank 2 both give 5.
    for (U64 m = p.stuecke(WEISS, BAUER); m; m &= m - 1)
        t.stufeWeiss[t.bauernWeiss++] = reiheVon(erstes(m)) - 1;
    for (U64 m = p.stuecke(SCHWARZ, BAUER); m; m &= m - 1)
        t.stufeSchwarz[t.bauernSchwarz++] = 6 - reiheVon(erstes(m));
    t.koenigWeiss = p.koenig[WEISS];
    t.koenigSchwarz = p.koenig[SCHWARZ];
    return {formel(g, t), 0, 0};
}
} // namespace engine

using namespace engine;

double Partie::Bewertung()
{
    Verlauf v;
    if (v.uebernehmen(AktuellesBrett, Stellungsverlauf, Zugliste, 0))
    {
        Urteil u = bewerte(v, Gewichte::aus(Optionen));
        RemisGrund = u.remis;
        return u.wert;
    }
    return bewertungDirekt();
}

// The evaluation made of the kernel's own queries, for positions outside the engine's reach.
double Partie::bewertungDirekt()
{
    ++bewertungen;
    Gewichte g = Gewichte::aus(Optionen);
    switch (IsSchachMatt())
    {
    case 'R': return 0.0;
    case 'S': return g.siegWeiss;
    case 'W': return g.siegSchwarz;
    default: break;
    }
    Teile t;
    AktuellesBrett.GetMaterialWert(t.materialWeiss, t.materialSchwarz);
    std::vector<Zug> weiss, schwarz;
    moeglicheZuegeW(weiss);
    moeglicheZuegeS(schwarz);
    t.zuegeWeiss = static_cast<int>(weiss.size());
    t.zuegeSchwarz = static_cast<int>(schwarz.size());
    int n = static_cast<int>(Zugliste.size());
    t.damenPhase = 2 * g.damenNegation > n && Stellungsverlauf.front().IsGrundStellung();
    if (t.damenPhase)
    {
        std::vector<Feld> damen = AktuellesBrett.GetFeldListe(Figur('W', 'D'));
        if (damen.size() == 1)
        {
            std::vector<Zug> zuege;
            moeglicheZuegeDame(damen[0].GetB(), damen[0].GetZ(), 'W', 'S', zuege);
            t.dameWeiss = static_cast<int>(zuege.size());
        }
        damen = AktuellesBrett.GetFeldListe(Figur('S', 'D'));
        if (damen.size() == 1)
        {
            std::vector<Zug> zuege;
            moeglicheZuegeDame(damen[0].GetB(), damen[0].GetZ(), 'S', 'W', zuege);
            t.dameSchwarz = static_cast<int>(zuege.size());
        }
    }
    char amZug = AktuellesBrett.GetAmZug();
    for (int i = n - 1; i >= 0 && i >= n - 9; --i)
        if (Zugliste[i].GetRochade() != Zug::R_KEINE)
        {
            char wer = (n - i) % 2 == 0 ? amZug : (amZug == 'W' ? 'S' : 'W');
            t.rochadeWeiss[t.rochaden++] = wer == 'W';
        }
    for (Feld const& f : AktuellesBrett.GetFeldListe(Figur('W', 'B')))
        t.stufeWeiss[t.bauernWeiss++] = f.GetZ() - 1;
    for (Feld const& f : AktuellesBrett.GetFeldListe(Figur('S', 'B')))
        t.stufeSchwarz[t.bauernSchwarz++] = 6 - f.GetZ();
    std::vector<Feld> k = AktuellesBrett.GetFeldListe(Figur('W', 'K'));
    // The first king in a1 .. h8 order is used; without a king the field keeps the value Teile
    // starts with.
    if (!k.empty())
        t.koenigWeiss = k[0].GetB() * 8 + k[0].GetZ();
    k = AktuellesBrett.GetFeldListe(Figur('S', 'K'));
    if (!k.empty())
        t.koenigSchwarz = k[0].GetB() * 8 + k[0].GetZ();
    return formel(g, t);
}
