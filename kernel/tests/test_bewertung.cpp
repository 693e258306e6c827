// Position evaluation: the documented terms and thresholds, and the kernel's fast evaluation
// against the plain reference procedure on many positions, bit for bit.

#include <gtest/gtest.h>

#include <cmath>

#include "ReferenzSpieler.h"
#include "tessel/Kernel.h"

namespace
{
Partie ausFen(char const* fen)
{
    return Partie(std::string(fen), "", Tessel());
}

void spiele(Partie& p, std::vector<Zug> const& zuege)
{
    for (Zug const& z : zuege)
        ASSERT_TRUE(p.Setzen(z)) << referenz::text(z);
}

Zug zug(char const* t)
{
    return Zug(t[0] - 'a', t[1] - '1', t[2] - 'a', t[3] - '1', t[4] ? t[4] : 0);
}

// The fast evaluation and the reference give the same double and leave the same draw reason.
void vergleiche(Partie const& original)
{
    Partie schnell = original;
    Partie plain = original;
    double a = schnell.Bewertung();
    double b = referenz::bewertung(plain);
    EXPECT_EQ(a, b) << schnell.GetAktuellesBrett().GetFEN() << " after " << schnell.GetAnzahlZuege()
                    << " half-moves";
    EXPECT_EQ(schnell.GetRemisGrund(), plain.GetRemisGrund()) << schnell.GetAktuellesBrett().GetFEN();
    EXPECT_TRUE(schnell == original);
    EXPECT_EQ(schnell.GetAktuellesBrett().GetFEN(), original.GetAktuellesBrett().GetFEN());
}
} // namespace

TEST(Bewertung, GleichtDerReferenzAufZufallsPartien)
{
    for (Partie const& p : referenz::zufallsPartien(2024, 400, 90))
        vergleiche(p);
}

TEST(Bewertung, GleichtDerReferenzMitGeaendertenOptionen)
{
    Tessel t;
    t.SetBewertungOptionWert("Material Faktor", 17.5);
    t.SetBewertungOptionWert("Anzahl Zuege Damen Negation", 40.0);
    t.SetBewertungOptionWert("Material Endspiel Modus", 0.5);
    t.SetBewertungOptionWert("Abstand Koenig Brettrand", -0.3);
    t.SetBewertungOptionWert("Abstand Koenige", 1.25);
    for (Partie p : referenz::zufallsPartien(77, 120, 70))
    {
        p.SetKernel(t);
        vergleiche(p);
    }
}

// Positions outside the engine's shortcuts go through the game's own queries; the result
// must still be the documented one.
TEST(Bewertung, UngewoehnlicheStellungenGleichenDerReferenz)
{
    char const* const fens[] = {
        "4k3/8/8/8/8/8/4q3/4K3 b - - 0 1",          // the side not to move is in check
        "4k3/8/8/8/8/8/8/R3K2R w Kkq - 0 1",        // black rights without rooks
        "P3k3/8/8/8/8/8/8/4K3 w - - 0 1",           // a pawn on the last rank
        "4k3/8/8/8/3Pp3/8/8/4K3 w - e3 0 1",        // en-passant file after White's step
        "4k3/8/8/3pP3/8/8/8/4K3 w - c6 0 1",        // en-passant file without a pawn
        "8/8/8/8/8/8/8/4K3 w - - 0 1",              // no black king
        "8/8/8/8/8/8/4k3/4K3 w - - 0 1",            // kings side by side
        "r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1",
    };
    for (char const* fen : fens)
    {
        Partie p = ausFen(fen);
        vergleiche(p);
        for (Zug const& z : p.GetMoeglicheZuege())
        {
            Partie q = p;
            q.Setzen(z);
            vergleiche(q);
        }
    }
    // A byte with only the colour bit is no piece, yet it keeps the board unequal to others.
    Brett b(std::string("4k3/8/8/8/8/8/8/4K3 w - - 0 1"));
    Figur seltsam('S', 'X');
    b.SetFigur(Feld(0, 3), seltsam);
    Partie p(b, "", Tessel());
    vergleiche(p);
}

TEST(Bewertung, SpielendeGibtDieFestenWerte)
{
    struct Fall
    {
        char const* fen;
        double wert;
        char const* grund;
    };
    Fall const faelle[] = {
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", -10000.0, ""},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 0.0, "Patt"},
        {"7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", 10000.0, ""},
        {"4k3/8/8/8/8/8/QQQQ4/4K3 w - - 100 80", 0.0, "50-Zge-Regel"},
        {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 0.0, "ungengendes Material"},
    };
    for (Fall const& f : faelle)
    {
        Partie p = ausFen(f.fen);
        EXPECT_EQ(p.Bewertung(), f.wert) << f.fen;
        EXPECT_EQ(p.GetRemisGrund(), f.grund) << f.fen;
    }
    // Third occurrence of the start position: knights out and back twice.
    Partie w;
    spiele(w, {zug("g1f3"), zug("g8f6"), zug("f3g1"), zug("f6g8"), zug("g1f3"), zug("g8f6"), zug("f3g1")});
    EXPECT_NE(w.Bewertung(), 0.0);
    spiele(w, {zug("f6g8")});
    EXPECT_EQ(w.Bewertung(), 0.0);
    EXPECT_EQ(w.GetRemisGrund(), "3-malige Stellungswiederholung");
}

TEST(Bewertung, StartstellungUndMaterialbeispiel)
{
    Partie start;
    EXPECT_EQ(start.Bewertung(), 0.0);

    // White a rook up, everything else present, set up from a FEN: no queen correction,
    // R = 25 * 5 / 71 is below 4, so material and mobility alone.
    Partie p = ausFen("1nbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQk - 0 1");
    int nW = static_cast<int>(referenz::zuegeFarbe(p, 'W').size());
    int nS = static_cast<int>(referenz::zuegeFarbe(p, 'S').size());
    double erwartet = 25.0 * 5 / 38;
    erwartet += 0.05 * (nW - nS);
    EXPECT_EQ(p.Bewertung(), erwartet);
}

TEST(Bewertung, EndspielSchwelleIstStrikt)
{
    // Material 29 against 21: R = 25 * 8 / 50 = 4 exactly, which does not switch end-game
    // mode on; just below the threshold it does.
    Partie p = ausFen("r1bqk3/ppppp3/8/8/8/8/PPPPP3/RNBQK2R w - - 0 1");
    int mW = 0, mS = 0;
    p.GetAktuellesBrett().GetMaterialWert(mW, mS);
    ASSERT_EQ(mW, 29);
    ASSERT_EQ(mS, 21);
    int nW = static_cast<int>(referenz::zuegeFarbe(p, 'W').size());
    int nS = static_cast<int>(referenz::zuegeFarbe(p, 'S').size());
    double ohneEndspiel = 25.0 * 8 / 26;
    ohneEndspiel += 0.05 * (nW - nS);
    EXPECT_EQ(p.Bewertung(), ohneEndspiel);

    Tessel knapp;
    knapp.SetBewertungOptionWert("Material Endspiel Modus", 3.999);
    p.SetKernel(knapp);
    EXPECT_NE(p.Bewertung(), ohneEndspiel);
    vergleiche(p);
}

TEST(Bewertung, DamenkorrekturEndetNach30Halbzuegen)
{
    // White's queen gets out early while Black's stays shut in, then the game goes on
    // without repeating a position.
    Partie p;
    char const* const folge[] = {"e2e4", "a7a6", "d1h5", "b7b6", "g1f3", "g8h6", "b1c3", "b8c6", "f1c4", "a8b8",
                                 "d2d3", "b8a8", "c1e3", "g7g6", "a2a3", "h8g8", "b2b4", "g8h8", "h2h3", "a6a5",
                                 "g2g3", "a5a4", "a1b1", "b6b5", "b1a1", "f7f6", "a1b1", "c6e5", "e1d2"};
    for (char const* z : folge)
        ASSERT_TRUE(p.Setzen(zug(z))) << z;
    ASSERT_EQ(p.GetAnzahlZuege(), 29u);
    Tessel ohne;
    ohne.SetBewertungOptionWert("Anzahl Zuege Damen Negation", 14.0);
    Partie ohneKorrektur = p;
    ohneKorrektur.SetKernel(ohne);
    EXPECT_NE(p.Bewertung(), ohneKorrektur.Bewertung());
    vergleiche(p);

    ASSERT_TRUE(p.Setzen(zug("h6f5")));
    ASSERT_EQ(p.GetAnzahlZuege(), 30u);
    ohneKorrektur = p;
    ohneKorrektur.SetKernel(ohne);
    EXPECT_EQ(p.Bewertung(), ohneKorrektur.Bewertung());
    vergleiche(p);
}

TEST(Bewertung, RochadeZaehltNeunHalbzuege)
{
    // A game that leaves its opening phase first, then White castles.
    Partie p;
    char const* const anfang[] = {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "d2d3", "d7d6", "b1c3", "g8f6",
                                  "c1e3", "c8e6", "a2a3", "a7a6", "h2h3", "h7h6", "a1b1", "a8b8", "b1a1", "b8a8",
                                  "a3a4", "a6a5", "h3h4", "h6h5", "g2g3", "g7g6", "b2b3", "b7b6", "d1d2", "d8d7",
                                  "e1h1"};
    for (char const* z : anfang)
        ASSERT_TRUE(p.Setzen(zug(z))) << z;
    unsigned i = p.GetAnzahlZuege() - 1;
    ASSERT_EQ(p.GetZug(i).GetRochade(), Zug::R_KURZE);
    char const* const danach[] = {"a8b8", "f1e1", "b8b7", "e1f1", "b7a7", "f1e1", "a7a8", "e1f1", "c6b8", "g1h1"};
    for (char const* z : danach)
    {
        ASSERT_TRUE(p.Setzen(zug(z))) << z;
        // The same position without its history has no bonus.
        Partie ohne(p.GetAktuellesBrett(), "", Tessel());
        double bonus = p.GetAnzahlZuege() - 1 - i <= 8 ? 1.0 : 0.0;
        EXPECT_EQ(p.Bewertung(), ohne.Bewertung() + bonus) << "after " << p.GetAnzahlZuege();
    }
}

TEST(Bewertung, KoenigInDieEckeUndKoenigeZusammen)
{
    // King and rook against king: end-game mode; closer to a corner and closer kings score higher.
    double mitte = ausFen("8/8/8/3k4/8/8/8/R3K3 w - - 0 1").Bewertung();
    double rand = ausFen("8/8/8/8/8/8/8/R3K2k w - - 0 1").Bewertung();
    double nah = ausFen("8/8/8/8/8/8/5K2/R6k w - - 0 1").Bewertung();
    EXPECT_GT(rand, mitte);
    EXPECT_GT(nah, rand);
    for (char const* fen : {"8/8/8/3k4/8/8/8/R3K3 w - - 0 1", "8/8/8/8/8/8/8/R3K2k w - - 0 1",
                            "8/8/8/8/8/8/5K2/R6k w - - 0 1", "8/4k3/8/8/8/8/1p6/4K3 b - - 0 1"})
        vergleiche(ausFen(fen));
}
