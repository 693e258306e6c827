// Move search and move choice: the documented edge cases, and the kernel's fast search
// against the plain reference procedure (same best lists in the same order, same scores,
// same draw reason left behind) on many positions and depths.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <limits>
#include <set>

#include "ReferenzSpieler.h"
#include "tessel/Kernel.h"

struct PartieTestZugang
{
    static std::vector<Zug> suche(Partie& p, double& wert, int tiefe, unsigned erweiterung)
    {
        return p.sucheBesteZuege(wert, tiefe, erweiterung, 0, 0.0, 0.0);
    }
    static std::vector<Zug> direkt(Partie& p, double& wert, int tiefe, unsigned erweiterung)
    {
        return p.sucheDirekt(wert, tiefe, erweiterung, 0, 0.0);
    }
    static bool buchmodus(Partie const& p) { return p.Buchmodus; }
};

namespace
{
using referenz::text;

constexpr double UNBERUEHRT = 12345.5;

Partie ausFen(char const* fen, std::string const& buch = "")
{
    return Partie(std::string(fen), buch, Tessel());
}

Zug zug(char const* t)
{
    return Zug(t[0] - 'a', t[1] - '1', t[2] - 'a', t[3] - '1', t[4] ? t[4] : 0);
}

bool nullZug(Zug const& z)
{
    return z == Zug() && z.GetBewegteFigur() == Figur() && z.GetGeschlageneFigur() == Figur() && !z.GetSchach() &&
           !z.GetEnPassant() && z.GetRochade() == 0 && z.GetAufloesen() == 0;
}

// The kernel's search and the reference agree on list, score and draw reason, and the
// kernel leaves the game as it found it.
void vergleiche(Partie const& original, int tiefe, unsigned erweiterung)
{
    Partie schnell = original;
    Partie plain = original;
    double wert = UNBERUEHRT;
    std::vector<Zug> liste = PartieTestZugang::suche(schnell, wert, tiefe, erweiterung);
    referenz::Suchergebnis r = referenz::suche(plain, tiefe, erweiterung);
    std::string wo = original.GetAktuellesBrett().GetFEN() + " depth " + std::to_string(tiefe) + " extension " +
                     std::to_string(erweiterung);
    EXPECT_EQ(text(liste), text(r.zuege)) << wo;
    EXPECT_EQ(wert, r.wertGesetzt ? r.wert : UNBERUEHRT) << wo;
    EXPECT_EQ(schnell.GetRemisGrund(), plain.GetRemisGrund()) << wo;
    EXPECT_TRUE(schnell == original) << wo;
    EXPECT_EQ(schnell.GetAnzahlZuege(), original.GetAnzahlZuege());
}

std::string tempDatei(char const* name, std::string const& inhalt)
{
    std::string pfad = ::testing::TempDir() + name;
    std::ofstream(pfad) << inhalt;
    return pfad;
}
} // namespace

TEST(Suche, GleichtDerReferenzAufZufallsPartien)
{
    std::vector<Partie> partien = referenz::zufallsPartien(11, 60, 80);
    for (std::size_t i = 0; i < partien.size(); ++i)
    {
        vergleiche(partien[i], 1, 2);
        vergleiche(partien[i], 2, 2);
        if (i % 5 == 0)
            vergleiche(partien[i], 3, 2);
    }
}

TEST(Suche, GleichtDerReferenzInDerTiefe)
{
    // Fewer pieces keep the reference quick enough for the deeper levels.
    char const* const fens[] = {
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 1",
        "8/8/4k3/8/2K5/8/3Q4/8 w - - 0 1",
        "4k3/1P6/8/8/8/8/6p1/4K2R w K - 0 1",
        "r3k3/8/8/8/8/8/8/4K2R b Kq - 0 1",
    };
    for (char const* fen : fens)
    {
        vergleiche(ausFen(fen), 3, 2);
        vergleiche(ausFen(fen), 4, 2);
    }
}

TEST(Suche, GleichtDerReferenzMitAnderenErweiterungen)
{
    std::vector<Partie> partien = referenz::zufallsPartien(5, 16, 60);
    for (Partie const& p : partien)
        for (unsigned e : {0u, 1u, 3u})
        {
            vergleiche(p, 1, e);
            if (e < 3)
                vergleiche(p, 2, e);
        }
    // Depth 0 and below: only the extension looks ahead.
    for (Partie const& p : referenz::zufallsPartien(6, 10, 40))
    {
        vergleiche(p, 0, 2);
        vergleiche(p, -1, 3);
    }
}

TEST(Suche, SchrittweiseSucheDesKernelsGleichtDerSchnellen)
{
    // The kernel's own step-by-step search (used for odd set-ups) on ordinary positions.
    for (Partie const& p : referenz::zufallsPartien(8, 30, 60))
        for (int tiefe : {1, 2})
        {
            Partie a = p, b = p;
            double wa = UNBERUEHRT, wb = UNBERUEHRT;
            std::vector<Zug> la = PartieTestZugang::suche(a, wa, tiefe, 2);
            std::vector<Zug> lb = PartieTestZugang::direkt(b, wb, tiefe, 2);
            EXPECT_EQ(text(la), text(lb)) << p.GetAktuellesBrett().GetFEN();
            EXPECT_EQ(wa, wb);
            EXPECT_EQ(a.GetRemisGrund(), b.GetRemisGrund());
            EXPECT_TRUE(b == p);
        }
}

TEST(Suche, UngewoehnlicheStellungenGleichenDerReferenz)
{
    char const* const fens[] = {
        "4k3/8/8/8/8/8/4q3/4K3 b - - 0 1",
        "4k3/8/8/8/3Pp3/8/8/4K3 w - e3 0 1",
        "r3k2r/8/8/8/8/8/8/R3K2R w Kkq - 0 1",
        "P3k3/8/8/8/8/8/8/4K3 b - - 0 1",
    };
    for (char const* fen : fens)
        for (int tiefe : {1, 2, 3})
            vergleiche(ausFen(fen), tiefe, 2);
    // More material than the engine's move buffer allows for: the long way, same result.
    vergleiche(ausFen("k7/8/8/8/8/8/2QQQQ1Q/2QQQQQK w - - 0 1"), 1, 2);
    vergleiche(ausFen("k7/8/8/8/8/8/2QQQQ1Q/2QQQQQK b - - 0 1"), 2, 2);
}

TEST(Suche, UnsinnigeGewichteStuerzenNichtAb)
{
    // Infinite weights make values NaN or infinite; the search still returns a legal move.
    Tessel t;
    t.SetBewertungOptionWert("Material Faktor", std::numeric_limits<double>::infinity());
    t.SetBewertungOptionWert("Abstand Koenige", -std::numeric_limits<double>::infinity());
    for (Partie p : referenz::zufallsPartien(31, 8, 40))
    {
        p.SetKernel(t);
        if (p.GetMoeglicheZuege().empty())
            continue;
        Partie kopie = p;
        Zug z = kopie.BerechneZug(false, 2, false);
        std::vector<Zug> legal = p.GetMoeglicheZuege();
        bool gefunden = nullZug(z);
        for (Zug const& l : legal)
            gefunden = gefunden || l == z;
        EXPECT_TRUE(gefunden) << text(z);
    }
}

TEST(Suche, EinzigerZugOhneBewertung)
{
    // The black king has one free square: returned at once, the score is not written.
    Partie q = ausFen("7k/8/8/8/8/8/6R1/K7 b - - 0 1");
    ASSERT_EQ(q.GetMoeglicheZuege().size(), 1u);
    for (int tiefe : {1, 3, 7})
    {
        double wert = UNBERUEHRT;
        std::vector<Zug> liste = PartieTestZugang::suche(q, wert, tiefe, 2);
        ASSERT_EQ(liste.size(), 1u);
        EXPECT_EQ(liste[0], q.GetMoeglicheZuege()[0]);
        EXPECT_EQ(wert, UNBERUEHRT);
        EXPECT_EQ(q.BerechneZug(false, tiefe, true), q.GetMoeglicheZuege()[0]);
    }
}

TEST(Suche, MattUndPattGebenDenNullZug)
{
    for (char const* fen : {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3",
                            "7k/5Q2/6K1/8/8/8/8/8 b - - 0 1"})
    {
        Partie p = ausFen(fen);
        EXPECT_TRUE(nullZug(p.BerechneZug(false, 3, false))) << fen;
        EXPECT_TRUE(nullZug(p.BerechneZug(true, 1, true))) << fen;
    }
}

TEST(Suche, MattInEinemZugUndSchnellMattWerte)
{
    // Back-rank mates: Ra8 for White, Ra1 for Black.
    Partie weiss = ausFen("6k1/5ppp/8/8/8/8/5PPP/R5K1 w - - 0 1");
    Partie schwarz = ausFen("r5k1/5ppp/8/8/8/8/5PPP/6K1 b - - 0 1");
    for (int tiefe : {1, 2, 3})
    {
        EXPECT_EQ(text(weiss.BerechneZug(false, tiefe, false)), "a1a8") << tiefe;
        EXPECT_EQ(text(schwarz.BerechneZug(false, tiefe, true)), "a8a1") << tiefe;
        double w = 0.0, s = 0.0;
        Partie a = weiss, b = schwarz;
        EXPECT_EQ(text(PartieTestZugang::suche(a, w, tiefe, 2)), "a1a8");
        EXPECT_EQ(text(PartieTestZugang::suche(b, s, tiefe, 2)), "a8a1");
        // A mate found with more depth left scores higher: 10000 times the depth.
        EXPECT_EQ(w, 10000.0 * tiefe);
        EXPECT_EQ(s, -10000.0 * tiefe);
    }
    // Inside the extension (depth 0 and below) the mate value is halved per ply below 1.
    for (int tiefe : {0, -1})
    {
        double w = 0.0;
        Partie a = weiss;
        EXPECT_EQ(text(PartieTestZugang::suche(a, w, tiefe, 2)), "a1a8");
        EXPECT_EQ(w, tiefe == 0 ? 5000.0 : 2500.0);
    }
    // Several mates at once: the first examined (depth 1: generation order) is taken.
    Partie zwei = ausFen("6k1/5ppp/8/8/8/8/5PPP/R2R2K1 w - - 0 1");
    EXPECT_EQ(text(zwei.BerechneZug(false, 1, true)), "a1a8");
}

TEST(Suche, SchlagUndSchachErweiterungAmHorizont)
{
    // The queen can take a pawn that another pawn guards. One ply alone sees only the pawn;
    // the extension sees the queen lost.
    Partie p = ausFen("4k3/8/4p3/3p4/8/8/3Q4/4K3 w - - 0 1");
    Tessel ohne;
    ohne.SetBewertungOptionWert("Schlag Schach Zuege", 0.0);
    Partie q = p;
    q.SetKernel(ohne);
    EXPECT_EQ(text(q.BerechneZug(false, 1, false)), "d2d5");
    EXPECT_NE(text(p.BerechneZug(false, 1, false)), "d2d5");

    // Fractions are cut off, negative values switch the extension off.
    Tessel bruch;
    bruch.SetBewertungOptionWert("Schlag Schach Zuege", 2.9);
    Tessel negativ;
    negativ.SetBewertungOptionWert("Schlag Schach Zuege", -3.0);
    for (Partie const& g : referenz::zufallsPartien(9, 12, 50))
    {
        Partie a = g, b = g, c = g, d = g;
        b.SetKernel(bruch);
        d.SetKernel(negativ);
        double wa = 0, wb = 0, wc = 0, wd = 0;
        std::vector<Zug> la = PartieTestZugang::suche(a, wa, 2, 2);
        std::vector<Zug> lc = PartieTestZugang::suche(c, wc, 2, 0);
        EXPECT_EQ(text(b.BerechneZug(false, 2, false)), la.empty() ? "a1a1" : text(la[0]));
        EXPECT_EQ(text(d.BerechneZug(false, 2, false)), lc.empty() ? "a1a1" : text(lc[0]));
        (void)wb;
        (void)wd;
    }
}

TEST(Suche, ZufallWaehltUnterDenGleichGutenZuegen)
{
    // The start position: several replies score the same.
    Partie p;
    double wert = 0.0;
    Partie kopie = p;
    std::vector<Zug> beste = PartieTestZugang::suche(kopie, wert, 2, 2);
    ASSERT_GT(beste.size(), 1u) << text(beste);
    std::set<std::string> gesehen;
    for (unsigned saat = 1; saat <= 200; ++saat)
    {
        TesselZufallStart(saat);
        int r = TesselZufall();
        TesselZufallStart(saat);
        Zug z = p.BerechneZug(false, 2, true);
        EXPECT_EQ(z, beste[static_cast<std::size_t>(r) % beste.size()]);
        gesehen.insert(text(z));
    }
    EXPECT_EQ(gesehen.size(), beste.size());
    // Without the random choice the first entry, every time.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(p.BerechneZug(false, 2, false), beste[0]);
    // The move is the generator's: squares and promotion only, nothing recorded.
    Zug z = p.BerechneZug(false, 2, false);
    EXPECT_TRUE(z.GetBewegteFigur() == Figur() && !z.GetSchach() && z.GetRochade() == 0);
}

TEST(Suche, SpielBleibtUnveraendert)
{
    for (Partie const& g : referenz::zufallsPartien(21, 10, 60))
    {
        Partie p = g;
        p.BerechneZug(false, 3, true);
        EXPECT_TRUE(p == g);
        EXPECT_EQ(p.GetAnzahlZuege(), g.GetAnzahlZuege());
        EXPECT_EQ(p.GetErstesBrett(), g.GetErstesBrett());
        for (unsigned i = 0; i < g.GetAnzahlZuege(); ++i)
            EXPECT_EQ(p.GetZug(i).GetSchach(), g.GetZug(i).GetSchach());
    }
}

TEST(Suche, BuchVorDerSucheUndEinmalAusFuerImmer)
{
    std::string buch = tempDatei("suche_buch.txt", "# a2a3  a7a6  b2b3;\n# a2a3  h7h6  h2h4;\n");
    Partie p(Brett(), buch, Tessel());
    // Book moves whatever the depth, carrying only their squares.
    EXPECT_EQ(text(p.BerechneZug(true, 7, false)), "a2a3");
    EXPECT_TRUE(PartieTestZugang::buchmodus(p));
    ASSERT_TRUE(p.Setzen(zug("a2a3")));
    std::set<std::string> antworten;
    for (unsigned saat = 1; saat <= 40; ++saat)
    {
        TesselZufallStart(saat);
        antworten.insert(text(p.BerechneZug(true, 3, true)));
    }
    EXPECT_EQ(antworten, (std::set<std::string>{"a7a6", "h7h6"}));
    // Without the book switch the book is neither read nor switched off.
    Zug ohneBuch = p.BerechneZug(false, 1, false);
    EXPECT_TRUE(PartieTestZugang::buchmodus(p));
    ASSERT_TRUE(p.Setzen(zug("e7e5")));
    // Out of book: the search answers and the book is off for good, even back in a book
    // position.
    Zug z = p.BerechneZug(true, 1, false);
    EXPECT_FALSE(PartieTestZugang::buchmodus(p));
    EXPECT_EQ(z, p.BerechneZug(false, 1, false));
    ASSERT_TRUE(p.Rueckgaenig(1));
    EXPECT_EQ(p.BerechneZug(true, 1, false), ohneBuch);
    // A new game starts with the book on again.
    Partie neu(Brett(), buch, Tessel());
    EXPECT_EQ(text(neu.BerechneZug(true, 1, false)), "a2a3");
    std::remove(buch.c_str());
}
