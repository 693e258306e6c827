// The `tessel` command-line tool: perft, fen, moves, play and its errors.

#include <gtest/gtest.h>

#include "Werkzeug.h"

using werkzeugtest::letzteZeile;
using werkzeugtest::tessel;

namespace
{
// Used both for a depth-2 node count and for a depth-1 split, whose last line is the total of 48.
char const* const KIWIPETE = "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1";
} // namespace

// Each case checks only the last output line. With --divide, the per-move lines come first and the
// total comes last.
TEST(Werkzeug, Perft)
{
    // args is the argument list after the program name; zahl is the expected last line of output.
    struct Fall
    {
        std::vector<std::string> args;
        char const* zahl;
    };
    Fall const faelle[] = {
        {{"perft", "3"}, "8902"},
        {{"perft", "0"}, "1"},
        {{"perft", "2", KIWIPETE}, "2039"},
        {{"perft", "3", "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1"}, "2812"},
        {{"perft", "--divide", "1", KIWIPETE}, "48"},
        // Fischer-random castling rooks named by Shredder-FEN letters or by X-FEN's K/Q.
        {{"perft", "3", "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w HFhf - 2 9"}, "12189"},
        {{"perft", "3", "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w KQkq - 2 9"}, "12189"},
        {{"perft", "3", "2nnrbkr/p1qppppp/8/1ppb4/6PP/3PP3/PPP2P2/BQNNRBKR w HEhe - 1 9"}, "18002"},
    };
    // A case passes only with exit code 0 and the expected count. The failure message shows the
    // error output or the second argument.
    for (Fall const& f : faelle)
    {
        auto lauf = tessel(f.args);
        EXPECT_EQ(lauf.code, 0) << lauf.fehler;
        EXPECT_EQ(letzteZeile(lauf.aus), f.zahl) << f.args[1];
    }
    // Without the rook files the kernel keeps a and h, and Fischer-random castling is lost.
    EXPECT_NE(letzteZeile(tessel({"perft", "3", "bqnb1rkr/pp3ppp/3ppn2/2p5/5P2/P2P4/NPP1P1PP/BQ1BNRKR w - - 2 9"}).aus),
              "12189");

    // --divide may follow the depth, and with no FEN the start position is used. Each of the 20
    // first moves has 20 replies, so every split line reads 20 and the total is 400.
    auto teile = tessel({"perft", "2", "--divide"});
    EXPECT_EQ(teile.code, 0);
    // The first 24 characters are two lines of 9 plus "b1a3: ", which pins the order a2a3, a2a4,
    // b1a3.
    EXPECT_EQ(teile.aus.substr(0, 24), "a2a3: 20\na2a4: 20\nb1a3: ");
    EXPECT_NE(teile.aus.find("\ng1f3: 20\n"), std::string::npos);
    EXPECT_EQ(letzteZeile(teile.aus), "400");
}

// fen reads a position and prints it back in the same text. moves prints the legal moves on one
// line, separated by spaces.
TEST(Werkzeug, FenAndMoves)
{
    auto fen = tessel({"fen", "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 2"});
    EXPECT_EQ(fen.code, 0);
    EXPECT_EQ(fen.aus, "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 2\n");
    // An empty board with all castling letters is a genuine FEN, not the kernel's error answer.
    auto leer = tessel({"fen", "8/8/8/8/8/8/8/8 w KQkq - 0 1"});
    EXPECT_EQ(leer.code, 0) << leer.fehler;
    EXPECT_EQ(leer.aus, "8/8/8/8/8/8/8/8 w KQkq - 0 1\n");

    // With no position the start is used. Moves are grouped by from-square in file-then-rank
    // order: a2 before b1 before b2, f2 before g1.
    auto start = tessel({"moves"});
    EXPECT_EQ(start.aus, "a2a3 a2a4 b1a3 b1c3 b2b3 b2b4 c2c3 c2c4 d2d3 d2d4 e2e3 e2e4 f2f3 f2f4 g1f3 g1h3 g2g3 g2g4 "
                         "h2h3 h2h4\n");
    // Only eight five-character moves are fixed here. The a1 rook's rank moves come before its
    // file moves.
    EXPECT_EQ(tessel({"moves", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"}).aus.substr(0, 40),
              "a1b1 a1c1 a1d1 a1a2 a1a3 a1a4 a1a5 a1a6 ");
    // Castling is listed as the king moving onto its own rook, e1a1 and e1h1. It sits between the
    // king step e1f1 and the rook move h1g1.
    EXPECT_NE(tessel({"moves", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1"}).aus.find("e1f1 e1a1 e1h1 h1g1"),
              std::string::npos);
    // Promotions carry the letters D, T, S and L. The straight push lists D first, while the
    // capture on a8 lists it last, after T, S and L.
    EXPECT_EQ(tessel({"moves", "n1n4k/1P6/8/8/8/8/8/K7 w - - 0 1"}).aus,
              "a1b2 a1a2 a1b1 b7b8D b7b8T b7b8S b7b8L b7c8D b7c8T b7c8S b7c8L b7a8T b7a8S b7a8L b7a8D\n");
    // A position without legal moves still exits 0 and prints just an empty line.
    auto matt = tessel({"moves", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3"});
    EXPECT_EQ(matt.code, 0);
    EXPECT_EQ(matt.aus, "\n");
}

// Each played move prints four tab-separated forms: short with the kernel's letters, short in
// English, long with the kernel's letters, long in English. The final line is the FEN after all
// moves.
TEST(Werkzeug, Play)
{
    auto lauf = tessel({"play", "e2e4", "d7d5", "e4d5", "d8d5", "b1c3", "d5a5", "g1f3", "g8f6", "f1c4", "c8g4", "e1g1"});
    EXPECT_EQ(lauf.code, 0) << lauf.fehler;
    EXPECT_EQ(lauf.aus, "e4\te4\te2-e4\te2-e4\n"
                        "d5\td5\td7-d5\td7-d5\n"
                        "exd5\texd5\te4xd5\te4xd5\n"
                        "Dxd5\tQxd5\tDd8xd5\tQd8xd5\n"
                        "Sc3\tNc3\tSb1-c3\tNb1-c3\n"
                        "Da5\tQa5\tDd5-a5\tQd5-a5\n"
                        "Sf3\tNf3\tSg1-f3\tNg1-f3\n"
                        "Sf6\tNf6\tSg8-f6\tNg8-f6\n"
                        "Lc4\tBc4\tLf1-c4\tBf1-c4\n"
                        "Lg4\tBg4\tLc8-g4\tBc8-g4\n"
                        "O-O\tO-O\tO-O\tO-O\n"
                        "rn2kb1r/ppp1pppp/5n2/q7/2B3b1/2N2N2/PPPP1PPP/R1BQ1RK1 b kq - 7 12\n");

    // Promotion letters: the kernel's or English in either case; castling as king onto rook.
    struct Fall
    {
        // The arguments after the program name.
        std::vector<std::string> args;
        // The expected last line, which is the final FEN.
        char const* letzte;
    };
    // The suffixes n, R and L map to knight, rook and bishop, and a missing suffix gives a queen.
    // e1a1 castles long, leaving the king on c1 and the rook on d1. The field A names the a-file
    // rook for a king on b1. With no moves, only the start FEN is printed.
    Fall const faelle[] = {
        {{"play", "--fen", "8/4P2k/8/8/8/8/8/K7 w - - 0 1", "e7e8n"}, "4N3/7k/8/8/8/8/8/K7 b - - 0 2"},
        {{"play", "--fen", "8/4P2k/8/8/8/8/8/K7 w - - 0 1", "e7e8R"}, "4R3/7k/8/8/8/8/8/K7 b - - 0 2"},
        {{"play", "--fen", "8/4P2k/8/8/8/8/8/K7 w - - 0 1", "e7e8L"}, "4B3/7k/8/8/8/8/8/K7 b - - 0 2"},
        {{"play", "--fen", "8/4P2k/8/8/8/8/8/K7 w - - 0 1", "e7e8"}, "4Q3/7k/8/8/8/8/8/K7 b - - 0 2"},
        {{"play", "--fen", "r3k2r/8/8/8/8/8/8/R3K2R w KQkq - 0 1", "e1a1", "e8g8"}, "r4rk1/8/8/8/8/8/8/2KR3R w - - 2 3"},
        {{"play", "--fen", "4k3/8/8/8/8/8/8/RK6 w A - 0 1", "b1a1"}, "4k3/8/8/8/8/8/8/2KR4 b - - 1 2"},
        {{"play", "--fen", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"}, "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
    };
    // The failure message shows the last argument, which is usually the move under test.
    for (Fall const& f : faelle)
    {
        auto l = tessel(f.args);
        EXPECT_EQ(l.code, 0) << l.fehler;
        EXPECT_EQ(letzteZeile(l.aus), f.letzte) << f.args.back();
    }
    // The 22 characters are the whole first line. A lowercase q gives a queen, printed as D in the
    // kernel forms and as Q in English.
    EXPECT_EQ(tessel({"play", "--fen", "8/4P2k/8/8/8/8/8/K7 w - - 0 1", "e7e8q"}).aus.substr(0, 22),
              "e8D\te8Q\te7-e8D\te7-e8Q\n");

    // A refused move stops with its name; the moves before it were printed.
    auto falsch = tessel({"play", "e2e4", "e7e5", "e4e5"});
    // e4e5 is refused because a black pawn stands on e5. The exit code is 2, and both earlier
    // moves were already printed.
    EXPECT_EQ(falsch.code, 2);
    EXPECT_EQ(falsch.aus, "e4\te4\te2-e4\te2-e4\ne5\te5\te7-e5\te7-e5\n");
    EXPECT_NE(falsch.fehler.find("e4e5"), std::string::npos) << falsch.fehler;
}

// Every bad command line must exit with 2 and an error text that starts with "tessel" or "usage".
TEST(Werkzeug, ErrorsExitWithCodeTwo)
{
    // The cases cover: no command; an unknown command; a missing, non-numeric or negative depth;
    // an unknown option; an unreadable FEN; a FEN split over several arguments; a FEN missing its
    // counters; a rank of nine squares; an unreadable argument; an impossible pawn step; half a
    // move; an unknown promotion letter; and --fen with no value or a bad one.
    std::vector<std::string> const faelle[] = {
        {},
        {"bogus"},
        {"perft"},
        {"perft", "x"},
        {"perft", "-1"},
        {"perft", "3", "--fast"},
        {"perft", "2", "not a fen"},
        {"perft", "2", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR", "w", "KQkq", "-", "0", "1"},
        {"fen"},
        {"fen", "8/8/8/8/8/8/8/8 w - -"},
        {"fen", "ppppppppp/8/8/8/8/8/8/8 w - - 0 1"},
        {"moves", "xyz"},
        {"play", "e2e5"},
        {"play", "e2"},
        {"play", "e7e8x"},
        {"play", "--fen"},
        {"play", "--fen", "nonsense", "e2e4"},
        // A rook file for a king that is not on its back rank; rook files that differ by colour.
        {"fen", "4k3/8/8/8/8/8/4K3/R7 w A - 0 1"},
        {"fen", "r3k2r/8/8/8/8/8/8/1R2K1R1 w BGah - 0 1"},
    };
    for (auto const& args : faelle)
    {
        auto lauf = tessel(args);
        // The joined arguments name the failing case in the test output.
        std::string befehl;
        for (auto const& a : args)
            befehl += a + " ";
        EXPECT_EQ(lauf.code, 2) << befehl;
        EXPECT_NE(lauf.fehler, "") << befehl;
        // rfind with start position 0 only tests for a prefix, so the text may go on after
        // "tessel" or "usage".
        EXPECT_TRUE(lauf.fehler.rfind("tessel", 0) == 0 || lauf.fehler.rfind("usage", 0) == 0) << befehl;
    }
    // help exits 0 and mentions each of the four commands in the form "tessel NAME".
    auto hilfe = tessel({"help"});
    EXPECT_EQ(hilfe.code, 0);
    for (char const* name : {"perft", "fen", "moves", "play"})
        EXPECT_NE(hilfe.aus.find(std::string("tessel ") + name), std::string::npos) << name;
}
