/*
 * Picks a move for the side to move: a book move while book mode lasts, otherwise the best moves
 * of a fixed-depth minimax search. The search exists twice with the same steps. Suche::knoten runs
 * on a Verlauf copy of the game and is used at the root when that copy can be made.
 * Partie::sucheDirekt plays each move on the game itself with Setzen and takes it back with
 * Rueckgaenig. Above depth 1, both forms order the moves by a one-ply static value, stop at once
 * on a mate for the mover or when the best value passes the parent's bound, and collect all moves
 * tied for the best. At depth 1 and below, captures and checks are searched further while the
 * extension budget lasts.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

#include "EngineBewertung.h"
#include "tessel/Partie.h"
#include "tessel/Zufall.h"

namespace engine
{
namespace
{
// A mate found with depth d left scores the mate value times d. Inside the capture and check
// extension d can be 0 or less; there the value is halved per ply below 1, so it keeps the
// mating side's sign and still ranks below every mate found earlier.
double schnellMatt(double wert, int tiefe)
{
    // Examples with a mate value of 10000: depth 3 gives 30000, depth 1 gives 10000, depth 0 gives
    // 5000 and depth -1 gives 2500.
    return tiefe >= 1 ? wert * tiefe : std::ldexp(wert, tiefe - 1);
}

// Options far outside their sense (infinite weights) can make a value NaN, which the plain
// comparison cannot order; such values are then sorted last, as the worst for the mover.
double ordnungsWert(double wert, bool weiss)
{
    // Negating for Black lets one descending sort serve both sides: Black's values 3 and -5 become
    // -3 and 5, so -5 is tried first.
    if (std::isnan(wert))
        return -std::numeric_limits<double>::infinity();
    return weiss ? wert : -wert;
}

// One candidate with the static value it reaches one ply ahead; urteil keeps the whole judgement
// so the later loop knows whether that position already ends the game, without evaluating it
// again.
struct Bewertet
{
    double wert;
    EZug zug;
    Urteil urteil;
};

// The move search on the engine's positions; the same steps, values and orders as
// Partie::sucheDirekt, with each evaluation reused where the game would compute it again.
class Suche
{
public:
    // The Verlauf is shared by reference and moved forward and back by knoten, so every vor must
    // be matched by a zurueck before a node returns; the weights are held by value.
    Suche(Verlauf& v, Gewichte const& g, Tessel const& t)
        : verlauf(v), gewichte(g), grenzeWeiss(t.SuchGrenzeWeiss), grenzeSchwarz(t.SuchGrenzeSchwarz),
          startWeiss(t.SuchStartWeiss), startSchwarz(t.SuchStartSchwarz)
    {
    }

    // Returns whether the score was written; the best list only at the root.
    bool knoten(double& wert, int tiefe, unsigned erweiterung, int ply, double grenze, std::vector<EZug>* liste);

    // The draw reason the game's own result test would have left behind, if it ran.
    bool remisGesetzt = false;
    // Only the last recorded reason survives; remisGesetzt tells the caller whether any step set
    // one, so the game's own draw reason is left alone when none did.
    char remis = 0;

private:
    void merke(char r)
    {
        remisGesetzt = true;
        remis = r;
    }

    Verlauf& verlauf;
    Gewichte gewichte;
    double grenzeWeiss, grenzeSchwarz, startWeiss, startSchwarz;
};

// Minimax with one bound: grenze is the best value the parent has found so far, and a node stops
// as soon as its own best passes it. White maximises, Black minimises. liste must not be null at
// ply 0, where the single-move case writes to it.
bool Suche::knoten(double& wert, int tiefe, unsigned erweiterung, int ply, double grenze, std::vector<EZug>* liste)
{
    bool weiss = verlauf.aktuell().amZug == WEISS;
    // At the root the passed bound is replaced by the side's search limit, by default 200000 for
    // White and -200000 for Black, so a root cutoff needs a value beyond it.
    if (ply == 0)
        grenze = weiss ? grenzeWeiss : grenzeSchwarz;
    EZug zuege[MAX_ZUEGE];
    int n = erzeugeZuege(verlauf.aktuell(), zuege);
    // With a single legal move at the root nothing is searched; wert is left untouched and false
    // tells the caller not to use it.
    if (ply == 0 && n == 1)
    {
        liste->push_back(zuege[0]);
        return false;
    }
    // The start value (by default -200000 for White, 200000 for Black) is beaten by any ordinary
    // value; with no legal moves it becomes the node's result.
    double bester = weiss ? startWeiss : startSchwarz;
    double sieg = weiss ? gewichte.siegWeiss : gewichte.siegSchwarz;

    Bewertet folge[MAX_ZUEGE];
    // Above depth 1 each move is made, evaluated and taken back once, so the moves are searched
    // best first for the mover and cutoffs come early.
    if (tiefe > 1)
    {
        for (int i = 0; i < n; ++i)
        {
            ZugFolge f;
            verlauf.vor(zuege[i], f);
            Urteil u = bewerte(verlauf, gewichte);
            verlauf.zurueck();
            merke(u.remis);
            folge[i] = Bewertet{u.wert, zuege[i], u};
        }
        // NaN breaks the strict weak ordering std::sort needs, so the NaN-aware comparison is used
        // only when one is present.
        if (std::any_of(folge, folge + n, [](Bewertet const& b) { return std::isnan(b.wert); }))
            std::sort(folge, folge + n, [weiss](Bewertet const& a, Bewertet const& b) {
                return ordnungsWert(a.wert, weiss) > ordnungsWert(b.wert, weiss);
            });
        else if (weiss)
            std::sort(folge, folge + n, [](Bewertet const& a, Bewertet const& b) { return a.wert > b.wert; });
        else
            std::sort(folge, folge + n, [](Bewertet const& a, Bewertet const& b) { return a.wert < b.wert; });
    }
    else
        for (int i = 0; i < n; ++i)
            folge[i].zug = zuege[i];

    for (int i = 0; i < n; ++i)
    {
        EZug m = folge[i].zug;
        ZugFolge f;
        verlauf.vor(m, f);
        double v = 0.0;
        bool statisch = false;
        if (tiefe > 1)
        {
            Urteil const& u = folge[i].urteil;
            // The game tests for the end of the game again unless the ordering value shows a mate.
            if (!(u.wert == gewichte.siegWeiss || u.wert == gewichte.siegSchwarz))
                merke(u.remis);
            // A position the ordering step already found ended is scored with that value instead
            // of being searched deeper.
            if (u.ergebnis)
            {
                merke(u.remis);
                v = u.wert;
                statisch = true;
            }
            else
                knoten(v, tiefe - 1, erweiterung, ply + 1, bester, nullptr);
        }
        else if (erweiterung > 0 && (f.geschlagen != 0 || f.schach))
        {
            // At depth 1 and below, only captures and checks are searched on, each step spending
            // one unit of erweiterung. An ended game scores 'S' as White's win value, 'W' as
            // Black's and anything else as 0.
            Urteil e = ergebnisTest(verlauf);
            merke(e.remis);
            if (e.ergebnis)
            {
                merke(e.remis);
                v = e.ergebnis == 'S' ? gewichte.siegWeiss : e.ergebnis == 'W' ? gewichte.siegSchwarz : 0.0;
                statisch = true;
            }
            else
                knoten(v, tiefe - 1, erweiterung - 1, ply + 1, bester, nullptr);
        }
        else
        {
            Urteil u = bewerte(verlauf, gewichte);
            merke(u.remis);
            v = u.wert;
            statisch = true;
        }
        // A statically scored win for the mover ends the node at once with the depth-weighted mate
        // value, and the list holds just this move.
        if (statisch && v == sieg)
        {
            wert = schnellMatt(v, tiefe);
            verlauf.zurueck();
            if (liste)
            {
                liste->clear();
                liste->push_back(m);
            }
            return true;
        }
        verlauf.zurueck();
        // A strictly better value replaces the list and an equal one joins it, so the root returns
        // every tied best move for a random pick.
        if (weiss ? v > bester : v < bester)
        {
            bester = v;
            if (liste)
            {
                liste->clear();
                liste->push_back(m);
            }
        }
        else if (v == bester && liste)
            liste->push_back(m);
        // Cutoff example: a Black node with grenze 30, White's best so far, finds bester 20; White
        // would never enter this line, so 20 is returned at once. Equal values do not cut.
        if (weiss ? bester > grenze : bester < grenze)
        {
            wert = v;
            if (liste)
            {
                liste->clear();
                liste->push_back(m);
            }
            return true;
        }
    }
    wert = bester;
    return true;
}

unsigned erweiterungAus(Tessel const& t)
{
    double e = t.GetBewertungOptionWert("Schlag Schach Zuege");
    // Truncated toward zero; negative values (and NaN) switch the extension off.
    if (!(e > 0.0))
        return 0;
    // Clamping before the cast keeps the conversion defined, since casting a double beyond the
    // unsigned range is undefined.
    if (e >= static_cast<double>(UINT_MAX))
        return UINT_MAX;
    return static_cast<unsigned>(e);
}
} // namespace
} // namespace engine

using namespace engine;

Zug Partie::BerechneZug(bool buch, int tiefe, bool zufall)
{
    char amZug = AktuellesBrett.GetAmZug();
    std::vector<Zug> legal;
    if (amZug == 'W')
        moeglicheZuegeW(legal);
    else if (amZug == 'S')
        moeglicheZuegeS(legal);
    else
        return Zug();
    // When the book offers nothing, book mode is switched off for the game, so later calls go
    // straight to the search.
    if (buch && Buchmodus)
    {
        std::vector<Zug> kandidaten = eroeffnung(legal);
        if (!kandidaten.empty())
            return kandidaten[zufall ? static_cast<std::size_t>(TesselZufall()) % kandidaten.size() : 0];
        Buchmodus = false;
    }
    double wert = 0.0;
    // The 0 and 0.0 passed here are overridden at the root, where the bound becomes the side's
    // search limit.
    std::vector<Zug> beste = sucheBesteZuege(wert, tiefe, erweiterungAus(Optionen), 0, 0.0, 0.0);
    if (beste.empty())
        return Zug();
    return beste[zufall ? static_cast<std::size_t>(TesselZufall()) % beste.size() : 0];
}

// The Verlauf search is tried only at the root and only if uebernehmen accepts the game; otherwise
// sucheDirekt runs the same search on the game itself.
std::vector<Zug> Partie::sucheBesteZuege(double& wert, int tiefe, unsigned erweiterung, int ply,
                                         double /*geerbteGrenze*/, double grenze)
{
    if (ply == 0)
    {
        Verlauf v;
        // Depth room for the Verlauf: depth 3 and extension 2 give 3 + 2 + 4 = 9. The extension
        // share is capped at 32.
        int reserve = std::max(tiefe, 0) + static_cast<int>(std::min(erweiterung, 32u)) + 4;
        if (v.uebernehmen(AktuellesBrett, Stellungsverlauf, Zugliste, reserve))
        {
            Suche suche(v, Gewichte::aus(Optionen), Optionen);
            std::vector<EZug> liste;
            double w = 0.0;
            // wert is written only when knoten scored the position; with a single legal move it
            // keeps the caller's value.
            if (suche.knoten(w, tiefe, erweiterung, 0, grenze, &liste))
                wert = w;
            if (suche.remisGesetzt)
                RemisGrund = suche.remis;
            std::vector<Zug> ergebnis;
            ergebnis.reserve(liste.size());
            for (EZug const& m : liste)
                ergebnis.push_back(m.alsZug());
            return ergebnis;
        }
    }
    return sucheDirekt(wert, tiefe, erweiterung, ply, grenze);
}

// The search as a sequence of the game's own operations: make the move, test, evaluate,
// take it back.
std::vector<Zug> Partie::sucheDirekt(double& wert, int tiefe, unsigned erweiterung, int ply, double grenze)
{
    // Returns the tied best moves, a single move on a mate or cutoff, or nothing when neither side
    // is to move.
    char seite = AktuellesBrett.GetAmZug();
    if (seite != 'W' && seite != 'S')
        return {};
    bool weiss = seite == 'W';
    if (ply == 0)
        grenze = weiss ? Optionen.SuchGrenzeWeiss : Optionen.SuchGrenzeSchwarz;
    std::vector<Zug> zuege;
    if (weiss)
        moeglicheZuegeW(zuege);
    else
        moeglicheZuegeS(zuege);
    if (ply == 0 && zuege.size() == 1)
        return {zuege[0]};
    double bester = weiss ? Optionen.SuchStartWeiss : Optionen.SuchStartSchwarz;
    double sieg = weiss ? Optionen.SiegWertWeiss : Optionen.SiegWertSchwarz;
    std::vector<Zug> besteZuege;

    std::vector<ZugBewertung> bewertet;
    if (tiefe > 1)
    {
        for (Zug const& m : zuege)
        {
            // Each move is played on the game and undone with Rueckgaenig(1) before the next, so
            // the game ends each loop as it began.
            if (!Setzen(m, nullptr, true))
                fehler(m, 689, &zuege, nullptr);
            bewertet.emplace_back(m, bewertungDirekt());
            Rueckgaenig(1);
        }
        if (std::any_of(bewertet.begin(), bewertet.end(), [](ZugBewertung const& b) { return std::isnan(b.wert); }))
            std::sort(bewertet.begin(), bewertet.end(), [weiss](ZugBewertung const& a, ZugBewertung const& b) {
                return ordnungsWert(a.wert, weiss) > ordnungsWert(b.wert, weiss);
            });
        else if (weiss)
            std::sort(bewertet.begin(), bewertet.end(),
                      [](ZugBewertung const& a, ZugBewertung const& b) { return a.wert > b.wert; });
        else
            std::sort(bewertet.begin(), bewertet.end(),
                      [](ZugBewertung const& a, ZugBewertung const& b) { return a.wert < b.wert; });
    }

    for (std::size_t i = 0; i < zuege.size(); ++i)
    {
        Zug m = tiefe > 1 ? bewertet[i].zug : zuege[i];
        if (!Setzen(m, nullptr, true))
            fehler(m, 701, &zuege, tiefe > 1 ? &bewertet : nullptr);
        char ende;
        // An ordering value equal to a win value marks a mate already seen, so IsSchachMatt, which
        // also updates the draw reason, runs only otherwise; 'S' marks White's win, 'W' Black's.
        if (tiefe > 1 && bewertet[i].wert == Optionen.SiegWertWeiss)
            ende = 'S';
        else if (tiefe > 1 && bewertet[i].wert == Optionen.SiegWertSchwarz)
            ende = 'W';
        else
            ende = IsSchachMatt();
        double v = 0.0;
        bool statisch = false;
        // The move as stored in the game carries the captured piece and the check flag that decide
        // the extension; it is read before Rueckgaenig removes it.
        Zug const& gespielt = Zugliste.back();
        if (ende)
        {
            v = bewertungDirekt();
            statisch = true;
        }
        else if (tiefe > 1)
            sucheDirekt(v, tiefe - 1, erweiterung, ply + 1, bester);
        else if (erweiterung > 0 && (gespielt.GetGeschlageneFigur() != Figur() || gespielt.GetSchach()))
            sucheDirekt(v, tiefe - 1, erweiterung - 1, ply + 1, bester);
        else
        {
            v = bewertungDirekt();
            statisch = true;
        }
        if (statisch && v == sieg)
        {
            wert = schnellMatt(v, tiefe);
            Rueckgaenig(1);
            return {m};
        }
        Rueckgaenig(1);
        if (weiss ? v > bester : v < bester)
        {
            bester = v;
            besteZuege.assign(1, m);
        }
        else if (v == bester)
            besteZuege.push_back(m);
        if (weiss ? bester > grenze : bester < grenze)
        {
            wert = v;
            return {m};
        }
    }
    wert = bester;
    return besteZuege;
}
