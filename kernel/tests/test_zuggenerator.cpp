// Legal move generation and the check test: fixed order, odd positions, perft counts, and a
// comparison of the kernel's fast generator with the plain reference procedure.

#include <gtest/gtest.h>

#include <random>

#include "Referenz.h"
#include "ReferenzSpieler.h"
#include "tessel/Kernel.h"

// Reaches the generator members that the evaluation calls directly.
struct PartieTestZugang
{
    static bool dame(Partie& p, int b, int z, char eigen, char gegner, std::vector<Zug>& out)
    {
        return p.moeglicheZuegeDame(b, z, eigen, gegner, out);
    }
    static bool bauer(Partie& p, int b, int z, char eigen, char gegner, std::vector<Zug>& out)
    {
        return p.moeglicheZuegeBauer(b, z, eigen, gegner, out);
    }
    static bool testZugSchach(Partie& p, int vb, int vz, int nb, int nz) { return p.testZugSchach(vb, vz, nb, nz); }
};

namespace
{
using referenz::text;

std::string zuege(char const* fen)
{
    Partie p(fen, "", Tessel());
    return text(p.GetMoeglicheZuege());
}

std::string zuegeFigur(char const* fen, int b, int z)
{
    Partie p(fen, "", Tessel());
    return text(p.GetZuegeFigur(Feld(b, z)));
}

bool enthaelt(std::string const& liste, std::string const& zug)
{
    return (" " + liste + " ").find(" " + zug + " ") != std::string::npos;
}
} // namespace

TEST(Zuggenerator, StartPositionInFixedOrder)
{
    EXPECT_EQ(zuege("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1"),
              "a2a3 a2a4 b1a3 b1c3 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g1f3 g1h3 g2g3 g2g4 h2h3 h2h4");
    EXPECT_EQ(zuege("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 2"),
              "a7a6 a7a5 b7b6 b7b5 b8a6 b8c6 c7c6 c7c5 d7d6 d7d5 e7e6 e7e5 f7f6 f7f5 g7g6 g7g5 g8f6 g8h6 h7h6 h7h5");
}

TEST(Zuggenerator, PieceOrderWithinEachGenerator)
{
    // Promotions: straight D T S L, towards the higher file D T S L, towards the lower T S L D.
    EXPECT_EQ(zuegeFigur("n1n4k/1P6/8/8/8/8/8/K7 w - - 0 1", 1, 6),
              "b7b8D b7b8T b7b8S b7b8L b7c8D b7c8T b7c8S b7c8L b7a8T b7a8S b7a8L b7a8D");
    EXPECT_EQ(zuegeFigur("7k/8/8/8/8/8/1p6/N1N4K b - - 0 1", 1, 1),
              "b2b1D b2b1T b2b1S b2b1L b2c1D b2c1T b2c1S b2c1L b2a1T b2a1S b2a1L b2a1D");
    // Rook rays: higher files, lower files, higher ranks, lower ranks; queen: rook then bishop rays.
    EXPECT_EQ(zuegeFigur("7k/8/8/8/8/8/8/K2R4 w - - 0 1", 3, 0),
              "d1e1 d1f1 d1g1 d1h1 d1c1 d1b1 d1d2 d1d3 d1d4 d1d5 d1d6 d1d7 d1d8");
    EXPECT_EQ(zuegeFigur("7k/8/8/8/8/2p5/1P6/K2Q4 w - - 0 1", 3, 0),
              "d1e1 d1f1 d1g1 d1h1 d1c1 d1b1 d1d2 d1d3 d1d4 d1d5 d1d6 d1d7 d1d8 d1e2 d1f3 d1g4 d1h5 d1c2 d1b3 d1a4");
    // Knight: (-2,-1) (+2,-1) (-1,-2) (+1,-2) (-2,+1) (+2,+1) (-1,+2) (+1,+2).
    EXPECT_EQ(zuegeFigur("7k/8/8/8/3N4/8/8/K7 w - - 0 1", 3, 3), "d4b3 d4f3 d4c2 d4e2 d4b5 d4f5 d4c6 d4e6");
    // King: (-1,-1) (+1,-1) (0,-1) (-1,+1) (+1,+1) (0,+1) (-1,0) (+1,0).
    EXPECT_EQ(zuegeFigur("7k/8/8/8/3K4/8/8/8 w - - 0 1", 3, 3), "d4c3 d4e3 d4d3 d4c5 d4e5 d4d5 d4c4 d4e4");
    // Whole side: grouped by piece in square order a1, a2, .., h8.
    EXPECT_EQ(zuege("7k/8/8/8/8/8/P7/1N5K w - - 0 1"), "a2a3 a2a4 b1d2 b1a3 b1c3 h1g2 h1h2 h1g1");
}

TEST(Zuggenerator, PinsChecksAndEnPassant)
{
    // A pinned knight cannot move; a pinned rook moves along the pin only.
    EXPECT_EQ(zuegeFigur("4r2k/8/8/8/8/8/4N3/4K3 w - - 0 1", 4, 1), "");
    EXPECT_EQ(zuegeFigur("4r2k/8/8/8/8/8/4R3/4K3 w - - 0 1", 4, 1), "e2e3 e2e4 e2e5 e2e6 e2e7 e2e8");
    // In check only moves that capture the checker or block remain.
    EXPECT_EQ(zuege("4r2k/8/8/8/8/8/3N4/R3K3 w - - 0 1"), "d2e4 e1f2 e1d1 e1f1");
    // Double check: king moves only.
    EXPECT_EQ(zuege("4r2k/8/8/8/1b6/8/8/R3K1N1 w - - 0 1"), "e1f2 e1d1 e1f1");
    // En passant right after the two-square step, not later.
    std::string nachDoppel = zuege("4k3/8/8/3pP3/8/8/8/4K3 w - d6 0 2");
    EXPECT_TRUE(enthaelt(nachDoppel, "e5d6"));
    EXPECT_FALSE(enthaelt(zuege("4k3/8/8/3pP3/8/8/8/4K3 w - - 0 3"), "e5d6"));
    // Not when taking both pawns off the rank opens it to the king.
    EXPECT_FALSE(enthaelt(zuege("8/8/8/K2pP2r/8/8/8/7k w - d6 0 2"), "e5d6"));
    EXPECT_TRUE(enthaelt(zuege("8/8/8/K2pP3/8/8/8/7k w - d6 0 2"), "e5d6"));
    // A black pawn takes en passant towards both files.
    EXPECT_EQ(zuegeFigur("4k3/8/8/8/2PpP3/8/8/4K3 b - c3 0 2", 3, 3), "d4d3 d4c3");
    EXPECT_EQ(zuegeFigur("4k3/8/8/8/2PpP3/8/8/4K3 b - e3 0 2", 3, 3), "d4d3 d4e3");
}

TEST(Zuggenerator, Castling)
{
    char const* frei = "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1";
    EXPECT_EQ(zuegeFigur(frei, 4, 0), "e1d2 e1f2 e1e2 e1d1 e1f1 e1a1 e1h1");
    EXPECT_EQ(zuegeFigur(frei, 4, 7), "e8d7 e8f7 e8e7 e8d8 e8f8 e8a8 e8h8");  // Black's, White to move
    // Not in check, not across or onto an attacked square, not without the right.
    EXPECT_EQ(zuegeFigur("4k3/4r3/8/8/8/8/8/R3K2R w KQ - 0 1", 4, 0), "e1d2 e1f2 e1d1 e1f1");
    EXPECT_EQ(zuegeFigur("4k3/8/8/8/8/8/5r2/R3K2R w KQ - 0 1", 4, 0), "e1f2 e1d1 e1a1");
    EXPECT_EQ(zuegeFigur("4k3/8/8/8/8/8/6r1/R3K2R w KQ - 0 1", 4, 0), "e1d1 e1f1 e1a1");
    EXPECT_EQ(zuegeFigur("4k3/8/8/8/8/8/8/R3K2R w Q - 0 1", 4, 0), "e1d2 e1f2 e1e2 e1d1 e1f1 e1a1");
    // Long castling: b1 must be empty but may be attacked; c1 and d1 must be safe.
    EXPECT_TRUE(enthaelt(zuege("1r2k3/8/8/8/8/8/8/R3K3 w Q - 0 1"), "e1a1"));
    EXPECT_FALSE(enthaelt(zuege("2r1k3/8/8/8/8/8/8/R3K3 w Q - 0 1"), "e1a1"));
    EXPECT_FALSE(enthaelt(zuege("4k3/8/8/8/8/8/8/RN2K3 w Q - 0 1"), "e1a1"));
    // Fischer-random: king b1, rook a1 castles long as b1-a1; the rook's target d1 must be empty.
    Partie p("4k3/8/8/8/8/8/8/RK6 w Q - 0 1", "", Tessel());
    EXPECT_TRUE(enthaelt(text(p.GetMoeglicheZuege()), "b1a1"));
    EXPECT_FALSE(enthaelt(zuege("4k3/8/8/8/8/8/8/RK1N4 w Q - 0 1"), "b1a1"));
    // King on g1 with its short rook on h1: no squares to cross, only check matters.
    Brett b("4k3/8/8/8/8/8/8/6KR w K - 0 1");
    b.SetTurmH(7);
    Partie q(b, "", Tessel());
    EXPECT_TRUE(enthaelt(text(q.GetMoeglicheZuege()), "g1h1"));
}

TEST(Zuggenerator, OddPositions)
{
    // A king missing, or the kings side by side: every move would leave 'E', so none is legal.
    EXPECT_EQ(zuege("8/8/8/8/8/8/8/R3K3 w Q - 0 1"), "");
    EXPECT_EQ(zuege("8/8/8/8/8/8/3k4/R3K3 w Q - 0 1"), "e1f2 e1f1");
    EXPECT_EQ(zuege("8/8/8/8/3k4/8/8/R3K3 w Q - 0 1").substr(0, 4), "a1b1");
    // The side not to move is in check: the rook's ray passes over the black king, never takes it.
    EXPECT_EQ(zuegeFigur("8/8/8/8/8/8/K7/R2k4 w - - 0 1", 0, 0), "a1b1 a1c1 a1e1 a1f1 a1g1 a1h1");
    // A knight never jumps onto a king of either colour, a king never steps onto one.
    EXPECT_EQ(zuegeFigur("8/8/8/8/8/1k6/8/K1N5 w - - 0 1", 2, 0), "c1a2 c1e2 c1d3");
    EXPECT_EQ(zuegeFigur("7k/8/8/8/8/8/8/K7 w - - 0 1", 0, 0), "a1b2 a1a2 a1b1");
}

TEST(Zuggenerator, GeneratorMembersAndTheCheckTestOfOneMove)
{
    Partie p("4k3/8/8/8/8/8/8/1Q2K3 w - - 0 1", "", Tessel());
    std::vector<Zug> out;
    EXPECT_TRUE(PartieTestZugang::dame(p, 1, 0, 'W', 'S', out));
    EXPECT_EQ(text(out), text(p.GetZuegeFigur(Feld(1, 0))));
    // Appends to what is there.
    EXPECT_TRUE(PartieTestZugang::dame(p, 1, 0, 'W', 'S', out));
    EXPECT_EQ(out.size(), 2 * p.GetZuegeFigur(Feld(1, 0)).size());
    std::vector<Zug> leer;
    EXPECT_FALSE(PartieTestZugang::bauer(p, 1, 0, 'X', 'S', leer));
    EXPECT_TRUE(leer.empty());

    Partie q("4k3/8/8/8/8/8/4R3/4K3 w - - 0 1", "", Tessel());
    EXPECT_TRUE(PartieTestZugang::testZugSchach(q, 4, 1, 4, 5));
    // Kings side by side make the position impossible, so the move is refused.
    EXPECT_FALSE(PartieTestZugang::testZugSchach(q, 4, 0, 4, 6));
    EXPECT_EQ(q.GetAktuellesBrett().GetFEN(), "4k3/8/8/8/8/8/4R3/4K3 w - - 0 1");
}

TEST(IsSchach, Cases)
{
    struct Fall
    {
        char const* fen;
        char erwartet;
    };
    Fall const faelle[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", 0},
        {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", 'W'},  // fool's mate
        {"8/8/8/8/8/8/8/4K3 w - - 0 1", 'E'},
        {"8/8/8/8/8/8/3k4/4K3 w - - 0 1", 'E'},
        {"4k3/8/8/8/8/8/3p4/4K3 w - - 0 1", 'W'},   // pawn diagonally in front
        {"4k3/8/8/8/8/8/8/3pK3 w - - 0 1", 0},      // beside: no attack
        {"4k3/8/8/8/8/8/8/4K3 w - - 0 1", 0},
        {"4k3/8/8/8/4K3/3p4/8/8 w - - 0 1", 0},     // pawn behind the king
        {"4k3/8/8/8/8/8/8/r2PK3 w - - 0 1", 0},     // rook behind a piece
        {"4k3/8/8/8/8/8/8/r2pK3 w - - 0 1", 0},
        {"4k3/4R3/8/8/8/8/8/4K3 b - - 0 1", 'S'},
        {"4k3/4R3/8/8/8/8/4r3/4K3 w - - 0 1", 'E'}, // both kings attacked
        {"4k3/8/8/8/8/8/2n5/4K3 w - - 0 1", 'W'},
        {"4k3/8/8/8/8/2K5/8/8 b - - 0 1", 0},
        {"4k3/8/8/8/8/8/8/K1Q1k3 w - - 0 1", 'S'},  // two black kings: each is examined
    };
    for (Fall const& f : faelle)
    {
        Partie p(f.fen, "", Tessel());
        EXPECT_EQ(p.IsSchach(), f.erwartet) << f.fen;
        EXPECT_EQ(referenz::isSchach(p.GetAktuellesBrett()), f.erwartet) << f.fen;
    }
}

TEST(Perft, StandardPositions)
{
    struct Fall
    {
        char const* fen;
        std::uint64_t n[4];
    };
    Fall const faelle[] = {
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", {20, 400, 8902, 197281}},
        {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", {48, 2039, 97862, 4085603}},
        {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", {14, 191, 2812, 43238}},
        {"r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1", {6, 264, 9467, 422327}},
        {"r2q1rk1/pP1p2pp/Q4n2/bbp1p3/Np6/1B3NBn/pPPP1PPP/R3K2R b KQ - 0 1", {6, 264, 9467, 422327}},
        {"rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8", {44, 1486, 62379, 2103487}},
        {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", {46, 2079, 89890, 3894594}},
    };
    for (Fall const& f : faelle)
    {
        Partie p(f.fen, "", Tessel());
        for (int t = 1; t <= 4; ++t)
            EXPECT_EQ(p.Perft(t), f.n[t - 1]) << f.fen << " depth " << t;
        EXPECT_EQ(p.Perft(0), 1u);
        EXPECT_EQ(p.GetAktuellesBrett().GetFEN(), f.fen);
        EXPECT_EQ(p.GetAnzahlZuege(), 0u);
    }
    // Perft split by root move adds up and follows the generation order.
    Partie start;
    auto teile = start.PerftJeZug(3);
    ASSERT_EQ(teile.size(), 20u);
    std::uint64_t summe = 0;
    for (std::size_t i = 0; i < teile.size(); ++i)
    {
        EXPECT_EQ(teile[i].first, start.GetMoeglicheZuege()[i]);
        summe += teile[i].second;
    }
    EXPECT_EQ(summe, 8902u);
}

TEST(Perft, FischerRandomPositions)
{
    // Known counts of Chess960 positions (castling rights on the outer rooks).
    struct Fall
    {
        char const* fen;
        int turmA, turmH;
        std::uint64_t n[4];
    };
    Fall const faelle[] = {
        {"bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9", 5, 7, {21, 528, 12189, 326672}},
        {"2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w KQkq - 1 9", 4, 7, {21, 807, 18002, 667366}},
        {"b1q1rrkb/pppppppp/3nn3/8/P7/1PPP4/4PPPP/BQNNRKRB w KQ - 1 9", 4, 6, {20, 479, 10471, 273318}},
        {"qbbnnrkr/2pp2pp/p7/1p2pp2/8/P3PP2/1PPP1KPP/QBBNNR1R w kq - 0 9", 5, 7, {22, 593, 13440, 382958}},
    };
    for (Fall const& f : faelle)
    {
        Brett b(f.fen);
        b.SetTurmA(f.turmA);
        b.SetTurmH(f.turmH);
        Partie p(b, "", Tessel());
        for (int t = 1; t <= 4; ++t)
            EXPECT_EQ(p.Perft(t), f.n[t - 1]) << f.fen << " depth " << t;
    }
}

namespace
{
// Checks every query of the generator against the reference, and that nothing changed.
void vergleiche(Partie& p, std::string const& wo)
{
    Brett const vorher = p.GetAktuellesBrett();
    Brett const& b = p.GetAktuellesBrett();
    ASSERT_EQ(p.IsSchach(), referenz::isSchach(b)) << wo;
    std::vector<Zug> schnell = p.GetMoeglicheZuege();
    ASSERT_EQ(text(schnell), text(referenz::zuege(b))) << wo;
    for (Zug const& z : schnell)
    {
        ASSERT_EQ(z.GetBewegteFigur(), Figur()) << wo;  // generated moves carry no recorded facts
        ASSERT_FALSE(z.GetSchach()) << wo;
    }
    ASSERT_EQ(p.Perft(1), schnell.size()) << wo;
    for (int i = 0; i < 64; ++i)
    {
        Feld f(i / 8, i % 8);
        if (b.GetFigur(f).GetFarbe() != 0)
        {
            ASSERT_EQ(text(p.GetZuegeFigur(f)), text(referenz::zuegeFigur(b, f))) << wo << " square " << i;
        }
    }
    ASSERT_TRUE(p.GetAktuellesBrett() == vorher) << wo;
    ASSERT_EQ(p.GetAktuellesBrett().GetFEN(), vorher.GetFEN()) << wo;
}

// Plays random legal moves, comparing at every position; switches the side to move now and
// then so that positions with the side not to move in check come up.
void zufallsPartie(Brett const& start, std::mt19937& rng, int plies, std::string const& name)
{
    Partie p(start, "", Tessel());
    for (int ply = 0; ply < plies; ++ply)
    {
        std::string wo = name + " ply " + std::to_string(ply) + ": " + p.GetAktuellesBrett().GetFEN();
        vergleiche(p, wo);
        if (::testing::Test::HasFatalFailure())
            return;
        std::vector<Zug> zuege = p.GetMoeglicheZuege();
        if (zuege.empty())
            return;
        Zug z = zuege[rng() % zuege.size()];
        ASSERT_TRUE(p.Setzen(z, nullptr)) << wo << " " << text(z);
    }
}

Brett zufallsStellung(std::mt19937& rng)
{
    Brett b(true, false, rng() % 2 ? 'W' : 'S', rng() % 2, rng() % 2, rng() % 2, rng() % 2, -1, 0, 1);
    auto zahl = [&rng](int n) { return static_cast<int>(rng() % n); };
    // Kings: usually one each on the back rank, sometimes none, two, or side by side.
    for (char farbe : {'W', 'S'})
    {
        int anzahl = zahl(10) == 0 ? zahl(3) : 1;
        for (int k = 0; k < anzahl; ++k)
        {
            int z = zahl(2) ? (farbe == 'W' ? 0 : 7) : zahl(8);
            b.SetFigur(Feld(zahl(8), z), Figur(farbe, 'K'));
        }
    }
    // Castling rooks somewhere on the back ranks, with matching rook files most of the time.
    if (zahl(2))
    {
        int a = zahl(4), h = 4 + zahl(4);
        b.SetTurmA(a);
        b.SetTurmH(h);
        for (int z : {0, 7})
        {
            char farbe = z == 0 ? 'W' : 'S';
            if (zahl(4))
                b.SetFigur(Feld(a, z), Figur(farbe, 'T'));
            if (zahl(4))
                b.SetFigur(Feld(h, z), Figur(farbe, 'T'));
        }
    }
    char const namen[] = {'B', 'B', 'B', 'S', 'L', 'T', 'D'};
    int stuecke = zahl(14);
    for (int i = 0; i < stuecke; ++i)
    {
        Feld f(zahl(8), zahl(8));
        if (b.GetFigur(f).GetName(true) != 'K')
            b.SetFigur(f, Figur(zahl(2) ? 'W' : 'S', namen[zahl(7)]));
    }
    // An en-passant file next to a pawn that could take, sometimes.
    if (zahl(3) == 0)
    {
        int f = zahl(8);
        bool weiss = b.GetAmZug() == 'W';
        int z = weiss ? 4 : 3;
        b.SetFigur(Feld(f, z), Figur(weiss ? 'S' : 'W', 'B'));
        b.SetFigur(Feld(f, weiss ? 5 : 2), Figur());
        int n = f + (zahl(2) ? 1 : -1);
        if (n >= 0 && n <= 7 && b.GetFigur(n, z).GetName(true) != 'K')
            b.SetFigur(Feld(n, z), Figur(weiss ? 'W' : 'S', 'B'));
        b.SetLetzterDoppelZug(f);
    }
    return b;
}
} // namespace

TEST(Vergleich, RandomGamesFromTheStandardAndFischerRandomStarts)
{
    std::mt19937 rng(20240601);
    for (int n = 0; n < 30; ++n)
    {
        zufallsPartie(Brett(), rng, 160, "standard game " + std::to_string(n));
        if (HasFatalFailure())
            return;
    }
    TesselZufallStart(3);
    for (int n = 0; n < 30; ++n)
    {
        zufallsPartie(Brett(false, true, 'W', true, true, true, true, -1, 0, 1), rng, 160,
                      "fischer game " + std::to_string(n));
        if (HasFatalFailure())
            return;
    }
}

TEST(Vergleich, RandomOddPositionsAndGamesFromThem)
{
    std::mt19937 rng(77);
    for (int n = 0; n < 2500; ++n)
    {
        Brett b = zufallsStellung(rng);
        zufallsPartie(b, rng, n % 10 == 0 ? 40 : 2, "odd position " + std::to_string(n));
        if (HasFatalFailure())
            return;
        // The same position with the other side to move.
        b.SetAmZug(b.GetAmZug() == 'W' ? 'S' : 'W');
        Partie p(b, "", Tessel());
        vergleiche(p, "odd position (other side) " + std::to_string(n) + ": " + b.GetFEN());
        if (HasFatalFailure())
            return;
    }
}
