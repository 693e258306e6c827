// The game record: executing and taking back moves, recorded facts, castling in both forms,
// promotion, disambiguation, and the game-end queries.

#include <gtest/gtest.h>

#include "tessel/Kernel.h"

namespace
{
char const* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

Zug zug(char const* t)
{
    char u = t[4] ? t[4] : 0;
    return Zug(t[0] - 'a', t[1] - '1', t[2] - 'a', t[3] - '1', u);
}

// Plays coordinate moves; fails the test at the first one refused.
void spiele(Partie& p, std::initializer_list<char const*> zuege)
{
    for (char const* t : zuege)
        ASSERT_TRUE(p.Setzen(zug(t), nullptr)) << t << " in " << p.GetAktuellesBrett().GetFEN();
}

Zug letzter(Partie const& p)
{
    return p.GetZug(p.GetAnzahlZuege() - 1);
}

int abfragen = 0;
char antwort = 0;
char abfrage()
{
    ++abfragen;
    return antwort;
}
} // namespace

TEST(Partie, ConstructionAndAccessors)
{
    Partie p;
    EXPECT_EQ(p.GetAktuellesBrett().GetFEN(), START);
    EXPECT_EQ(p.GetErstesBrett(), Brett());
    EXPECT_EQ(p.GetAnzahlZuege(), 0u);
    EXPECT_EQ(p.GetEroeffnungsBuchFileName(), "");
    EXPECT_TRUE(p.GetKernel() == Tessel());

    Tessel t;
    t.SetBewertungOptionWert("Material Faktor", 3.0);
    Partie q("4k3/8/8/8/8/8/8/4K3 b - - 3 9", "buch.txt", t);
    EXPECT_EQ(q.GetAktuellesBrett().GetFEN(), "4k3/8/8/8/8/8/8/4K3 b - - 3 9");
    EXPECT_EQ(q.GetEroeffnungsBuchFileName(), "buch.txt");
    EXPECT_EQ(q.GetKernel().GetBewertungOptionWert("Material Faktor"), 3.0);
    t.SetBewertungOptionWert("Material Faktor", 4.0);  // the game holds its own copy
    EXPECT_EQ(q.GetKernel().GetBewertungOptionWert("Material Faktor"), 3.0);
    q.SetKernel(t);
    EXPECT_EQ(q.GetKernel().GetBewertungOptionWert("Material Faktor"), 4.0);
    q.SetKernel(q.GetKernel());
    EXPECT_EQ(q.GetKernel().GetBewertungOptionWert("Material Faktor"), 4.0);
    EXPECT_TRUE(q.SetEroeffnungsBuchFile("anders.txt"));
    EXPECT_EQ(q.GetEroeffnungsBuchFileName(), "anders.txt");
}

TEST(Partie, FirstMoveAndItsRecord)
{
    Partie p;
    ASSERT_TRUE(p.Setzen(zug("e2e4"), nullptr));
    EXPECT_EQ(p.GetAnzahlZuege(), 1u);
    Zug z = p.GetZug(0);
    EXPECT_EQ(z.GetBewegteFigur(), Figur('W', 'B'));
    EXPECT_EQ(z.GetGeschlageneFigur(), Figur());
    EXPECT_EQ(z.GetAufloesen(), Zug::A_KEINE);
    EXPECT_FALSE(z.GetSchach());
    Brett const& b = p.GetAktuellesBrett();
    EXPECT_EQ(b.GetLetzterDoppelZug(), 4);
    EXPECT_EQ(b.GetAmZug(), 'S');
    EXPECT_EQ(b.GetLetzterBauernZug(), 0);
    EXPECT_EQ(b.GetZugNummer(), 2);
    EXPECT_EQ(b.GetFEN(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 2");
    EXPECT_EQ(p.GetErstesBrett(), Brett());
    // A quiet piece move counts the clock up and clears the en-passant file.
    spiele(p, {"g8f6"});
    EXPECT_EQ(p.GetAktuellesBrett().GetLetzterBauernZug(), 1);
    EXPECT_EQ(p.GetAktuellesBrett().GetLetzterDoppelZug(), -1);
}

TEST(Partie, RefusedMovesChangeNothing)
{
    Partie p;
    Zug const falsche[] = {zug("e7e5"), zug("e3e4"), Zug(4, 1, 4, 8, 0), Zug(-1, 1, 4, 3, 0), zug("e2e5"),
                           zug("e1e2"), Zug(4, 1, 4, 3, 'D'), zug("b1d2")};
    for (Zug const& z : falsche)
    {
        EXPECT_FALSE(p.Setzen(z, nullptr)) << z.ToString(false, true);
        EXPECT_EQ(p.GetAnzahlZuege(), 0u);
        EXPECT_EQ(p.GetAktuellesBrett().GetFEN(), START);
    }
    EXPECT_FALSE(p.Rueckgaenig(1));
}

TEST(Partie, CastlingInBothForms)
{
    char const* fen = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    struct Fall
    {
        char const* zug;
        int ziel;
        char rochade;
        char const* fen;
    };
    Fall const faelle[] = {
        {"e1g1", 7, Zug::R_KURZE, "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 1 2"},
        {"e1h1", 7, Zug::R_KURZE, "r3k2r/8/8/8/8/8/8/R4RK1 b kq - 1 2"},
        {"e1c1", 0, Zug::R_LANGE, "r3k2r/8/8/8/8/8/8/2KR3R b kq - 1 2"},
        {"e1a1", 0, Zug::R_LANGE, "r3k2r/8/8/8/8/8/8/2KR3R b kq - 1 2"},
    };
    for (Fall const& f : faelle)
    {
        Partie p(fen, "", Tessel());
        ASSERT_TRUE(p.Setzen(zug(f.zug), nullptr)) << f.zug;
        Zug z = p.GetZug(0);
        EXPECT_EQ(z.GetNachB(), f.ziel) << f.zug;
        EXPECT_EQ(z.GetRochade(), f.rochade) << f.zug;
        EXPECT_EQ(z.GetGeschlageneFigur(), Figur()) << f.zug;
        EXPECT_EQ(p.GetAktuellesBrett().GetFEN(), f.fen) << f.zug;
        EXPECT_EQ(z.ToString(true, true), f.rochade == Zug::R_KURZE ? "O-O" : "O-O-O");
    }
    // Black castles the same way on its own rank.
    Partie s("r3k2r/8/8/8/8/8/8/R3K2R b KQkq - 0 1", "", Tessel());
    spiele(s, {"e8c8"});
    EXPECT_EQ(s.GetAktuellesBrett().GetFEN(), "2kr3r/8/8/8/8/8/8/R3K2R w KQ - 1 2");
    // Castling is refused when not legal, in either form.
    Partie imSchach("r3k2r/8/8/8/8/8/4q3/R3K2R w KQkq - 0 1", "", Tessel());
    EXPECT_FALSE(imSchach.Setzen(zug("e1g1"), nullptr));
    EXPECT_FALSE(imSchach.Setzen(zug("e1h1"), nullptr));
}

TEST(Partie, FischerRandomCastling)
{
    struct Fall
    {
        char const* fen;
        int turmA, turmH;
        char const* zug;
        char const* ergebnis;
    };
    Fall const faelle[] = {
        // King b1, rook a1: long castling ends with king c1 and rook d1.
        {"4k3/8/8/8/8/8/8/RK6 w Q - 0 1", 0, 7, "b1a1", "4k3/8/8/8/8/8/8/2KR4 b - - 1 2"},
        // King f1, rook g1: king and rook swap onto g1 and f1.
        {"4k3/8/8/8/8/8/8/5KR1 w K - 0 1", 0, 6, "f1g1", "4k3/8/8/8/8/8/8/5RK1 b - - 1 2"},
        {"4k3/8/8/8/8/8/8/5KR1 w K - 0 1", 0, 6, "f1h1", "4k3/8/8/8/8/8/8/5RK1 b - - 1 2"},
        // King g1, rook h1: the king stays, the rook jumps over it.
        {"4k3/8/8/8/8/8/8/6KR w K - 0 1", 0, 7, "g1h1", "4k3/8/8/8/8/8/8/5RK1 b - - 1 2"},
        // King d1, rooks c1 and e1; both rooks' files are castling files.
        {"4k3/8/8/8/8/8/8/2RKR3 w KQ - 0 1", 2, 4, "d1c1", "4k3/8/8/8/8/8/8/2KRR3 b - - 1 2"},
        {"4k3/8/8/8/8/8/8/2RKR3 w KQ - 0 1", 2, 4, "d1e1", "4k3/8/8/8/8/8/8/2R2RK1 b - - 1 2"},
    };
    for (Fall const& f : faelle)
    {
        Brett b(f.fen);
        b.SetTurmA(f.turmA);
        b.SetTurmH(f.turmH);
        Partie p(b, "", Tessel());
        ASSERT_TRUE(p.Setzen(zug(f.zug), nullptr)) << f.fen << " " << f.zug;
        EXPECT_EQ(p.GetAktuellesBrett().GetFEN(), f.ergebnis) << f.fen << " " << f.zug;
        EXPECT_NE(p.GetZug(0).GetRochade(), Zug::R_KEINE);
        EXPECT_EQ(p.GetAktuellesBrett().GetTurmA(), f.turmA);  // rook files stay with the position
    }
}

TEST(Partie, CastlingRightsFollowRooksAndKings)
{
    Partie p("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "", Tessel());
    spiele(p, {"a1a2"});
    EXPECT_EQ(p.GetAktuellesBrett().GetFEN(), "r3k2r/8/8/8/8/8/R7/4K2R b Kkq - 1 2");
    spiele(p, {"e8e7"});
    EXPECT_EQ(p.GetAktuellesBrett().GetFEN(), "r6r/4k3/8/8/8/8/R7/4K2R w K - 2 3");
    // Taking the rook that still has its right removes that right.
    Partie q("r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "", Tessel());
    spiele(q, {"h1h8"});
    EXPECT_FALSE(q.GetAktuellesBrett().GetRochadeKurzSchwarz());
    EXPECT_TRUE(q.GetAktuellesBrett().GetRochadeLangSchwarz());
    EXPECT_FALSE(q.GetAktuellesBrett().GetRochadeKurzWeiss());
    EXPECT_EQ(q.GetZug(0).GetGeschlageneFigur(), Figur('S', 'T'));
    EXPECT_TRUE(q.GetZug(0).GetSchach());
    EXPECT_EQ(q.GetZug(0).ToString(true, true), "Txh8+");
}

TEST(Partie, PromotionLetterAndCallback)
{
    char const* fen = "8/4P2k/8/8/8/8/8/K7 w - - 0 1";
    struct Fall
    {
        Zug zug;
        Umwandlungsabfrage abfrage;
        char antwort;
        char figur;
        int abfragen;
    };
    Fall const faelle[] = {
        {Zug(4, 6, 4, 7, 0), nullptr, 0, 'D', 0},   {Zug(4, 6, 4, 7, 0), abfrage, 'X', 'D', 1},
        {Zug(4, 6, 4, 7, 0), abfrage, 'S', 'S', 1}, {Zug(4, 6, 4, 7, 0), abfrage, 'L', 'L', 1},
        {Zug(4, 6, 4, 7, 'T'), abfrage, 'S', 'T', 0},
    };
    for (Fall const& f : faelle)
    {
        Partie p(fen, "", Tessel());
        abfragen = 0;
        antwort = f.antwort;
        ASSERT_TRUE(p.Setzen(f.zug, f.abfrage));
        EXPECT_EQ(abfragen, f.abfragen);
        EXPECT_EQ(p.GetAktuellesBrett().GetFigur(4, 7), Figur('W', f.figur));
        EXPECT_EQ(p.GetZug(0).GetUmwandlung(), f.figur);
        EXPECT_EQ(p.GetZug(0).GetBewegteFigur(), Figur('W', 'B'));
        EXPECT_EQ(p.GetAktuellesBrett().GetLetzterBauernZug(), 0);
    }
    // The callback is asked before the legality check, even for a move that is then refused.
    Partie blockiert("4n2k/4P3/8/8/8/8/8/K7 w - - 0 1", "", Tessel());
    abfragen = 0;
    antwort = 'D';
    EXPECT_FALSE(blockiert.Setzen(Zug(4, 6, 4, 7, 0), abfrage));
    EXPECT_EQ(abfragen, 1);
}

TEST(Partie, Disambiguation)
{
    struct Fall
    {
        char const* fen;
        char const* zug;
        char aufloesen;
        char const* kurz;
    };
    Fall const faelle[] = {
        {"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1", "b1d2", Zug::A_BUCHSTABE, "Sbd2"},
        {"4k3/8/8/R7/8/8/8/R3K3 w - - 0 1", "a1a3", Zug::A_ZAHL, "T1a3"},
        {"4k3/8/8/8/8/Q7/8/Q1Q1K3 w - - 0 1", "a1b2", Zug::A_BUCHSTABE_ZAHL, "Da1b2"},
        // Only legal moves of the same piece onto the same square count; a pinned knight does not.
        {"4k3/8/8/8/4b3/5N2/8/1N5K w - - 0 1", "b1d2", Zug::A_KEINE, "Sd2"},
        {"1k2r3/8/8/8/8/5N2/4N3/4K3 w - - 0 1", "f3d4", Zug::A_KEINE, "Sd4"},
        // Pawns are disambiguated too, but a pawn capture always shows its file only.
        {"4k3/8/8/3p4/2P1P3/8/8/4K3 w - - 0 1", "c4d5", Zug::A_BUCHSTABE, "cxd5"},
    };
    for (Fall const& f : faelle)
    {
        Partie p(f.fen, "", Tessel());
        ASSERT_TRUE(p.Setzen(zug(f.zug), nullptr)) << f.fen;
        EXPECT_EQ(p.GetZug(0).GetAufloesen(), f.aufloesen) << f.fen;
        EXPECT_EQ(p.GetZug(0).ToString(true, true), f.kurz) << f.fen;
    }
}

TEST(Partie, EnPassantExecution)
{
    Partie p;
    spiele(p, {"e2e4", "a7a6", "e4e5", "d7d5", "e5d6"});
    Zug z = letzter(p);
    EXPECT_TRUE(z.GetEnPassant());
    EXPECT_EQ(z.GetGeschlageneFigur(), Figur('S', 'B'));
    EXPECT_EQ(z.ToString(true, true), "exd6 ep");
    EXPECT_EQ(p.GetAktuellesBrett().GetFigur(3, 4), Figur());
    EXPECT_EQ(p.GetAktuellesBrett().GetFEN(), "rnbqkbnr/1pp1pppp/p2P4/8/8/8/PPPP1PPP/RNBQKBNR b KQkq - 0 6");
}

TEST(Partie, OddPositionsNeverLoseOrMisplacePieces)
{
    // A straight pawn step on the en-passant file is no capture.
    Partie p("4k3/8/8/4P3/8/8/8/4K3 w - e6 0 1", "", Tessel());
    spiele(p, {"e5e6"});
    EXPECT_EQ(p.GetAktuellesBrett().GetFEN(), "4k3/8/4P3/8/8/8/8/4K3 b - - 0 2");
    EXPECT_FALSE(p.GetZug(0).GetEnPassant());
    // A king step onto the castling file without the rook there is an ordinary king move.
    Partie q("4k3/8/8/8/8/8/8/1K6 w Q - 0 1", "", Tessel());
    spiele(q, {"b1a1"});
    EXPECT_EQ(q.GetAktuellesBrett().GetFEN(), "4k3/8/8/8/8/8/8/K7 b - - 1 2");
    EXPECT_EQ(q.GetZug(0).GetRochade(), Zug::R_KEINE);
    // A rook file off the board cannot be castled to; the two-file step is refused.
    Brett b("4k3/8/8/8/8/8/8/R3K3 w Q - 0 1");
    b.SetTurmA(-1);
    Partie r(b, "", Tessel());
    EXPECT_FALSE(r.Setzen(zug("e1c1"), nullptr));
    // Counters saturate instead of wrapping.
    Partie s("4k3/8/8/8/8/8/8/4K3 w - - 2147483647 2147483647", "", Tessel());
    spiele(s, {"e1e2"});
    EXPECT_EQ(s.GetAktuellesBrett().GetLetzterBauernZug(), 2147483647);
    EXPECT_EQ(s.GetAktuellesBrett().GetZugNummer(), 2147483647);
}

TEST(Partie, TakingBackAndHistoryQueries)
{
    Partie p;
    spiele(p, {"e2e4"});
    EXPECT_FALSE(p.Rueckgaenig(2));
    EXPECT_TRUE(p.Rueckgaenig(1));
    EXPECT_EQ(p.GetAktuellesBrett().GetFEN(), START);
    EXPECT_EQ(p.GetAnzahlZuege(), 0u);

    spiele(p, {"e2e4", "d7d5", "e4d5"});
    EXPECT_TRUE(p.GetGeschlageneFigur(2) == Figur('S', 'B'));
    EXPECT_EQ(p.GetZug(5), Zug());
    EXPECT_EQ(p.GetZug(5).GetBewegteFigur(), Figur());
    EXPECT_FALSE(p.GetSchach(5));
    EXPECT_EQ(p.GetGeschlageneFigur(5), Figur());
    Partie kopie = p;
    EXPECT_TRUE(kopie == p);
    EXPECT_TRUE(p.Rueckgaenig(0));
    EXPECT_TRUE(kopie == p);
    EXPECT_TRUE(p.Rueckgaenig(2));
    EXPECT_EQ(p.GetAktuellesBrett().GetFEN(), "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 2");
    EXPECT_TRUE(kopie != p);
    spiele(p, {"d7d5", "e4d5"});
    EXPECT_TRUE(kopie == p);
    // Equality looks at the current position and the moves, not at where the game began.
    Partie andere(kopie.GetAktuellesBrett(), "", Tessel());
    EXPECT_FALSE(andere == kopie);
}

TEST(Partie, MateAndDraw)
{
    struct Fall
    {
        char const* fen;
        char ergebnis;
        char const* grund;
    };
    Fall const faelle[] = {
        {START, 0, ""},
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 'W', ""},
        {"4k3/4Q3/4K3/8/8/8/8/8 b - - 0 1", 'S', ""},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", 'R', "Patt"},
        {"8/8/8/8/8/5k2/5q2/7K w - - 0 1", 'R', "Patt"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 100 80", 'R', "50-Zge-Regel"},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 99 80", 0, ""},
        // Mate and stalemate are tested before the fifty-move rule.
        {"4k3/4Q3/4K3/8/8/8/8/8 b - - 100 1", 'S', ""},
        {"7k/5Q2/6K1/8/8/8/8/8 b - - 120 1", 'R', "Patt"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 'R', "ungengendes Material"},
        {"4k3/8/8/8/8/8/8/2B1K3 w - - 0 1", 'R', "ungengendes Material"},
        {"4k3/8/8/8/8/8/8/1n2K3 w - - 0 1", 'R', "ungengendes Material"},
        {"4k3/8/8/8/8/8/8/1NN1K3 w - - 0 1", 0, ""},
        {"4kb2/8/8/8/8/8/8/2B1K3 w - - 0 1", 0, ""},
        {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 1", 0, ""},
    };
    for (Fall const& f : faelle)
    {
        Partie p(f.fen, "", Tessel());
        EXPECT_EQ(p.IsSchachMatt(), f.ergebnis) << f.fen;
        EXPECT_EQ(p.GetRemisGrund(), f.grund) << f.fen;
    }
}

TEST(Partie, RepetitionCountsExactlyThree)
{
    Partie p;
    for (int runde = 1; runde <= 3; ++runde)
    {
        spiele(p, {"g1f3", "g8f6", "f3g1", "f6g8"});
        char erwartet = runde == 2 ? 'R' : 0;  // start position for the 2nd, 3rd, 4th time
        EXPECT_EQ(p.IsSchachMatt(), erwartet) << runde;
        EXPECT_EQ(p.GetRemisGrund(), runde == 2 ? "3-malige Stellungswiederholung" : "") << runde;
    }
    // After the first two-square step a position differs from the same arrangement reached later.
    Partie q;
    spiele(q, {"e2e4", "e7e5", "g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"});
    EXPECT_EQ(q.IsSchachMatt(), 0);
    spiele(q, {"g1f3", "g8f6", "f3g1", "f6g8"});
    EXPECT_EQ(q.IsSchachMatt(), 'R');
    // Taking back keeps the draw reason until the next query.
    EXPECT_TRUE(q.Rueckgaenig(4));
    EXPECT_EQ(q.GetRemisGrund(), "3-malige Stellungswiederholung");
    EXPECT_EQ(q.IsSchachMatt(), 0);
    EXPECT_EQ(q.GetRemisGrund(), "");
}
