// The game file commands of the `tessel` tool: pgn, convert and play --pgn.

#include <gtest/gtest.h>

#include <string>

#include "Werkzeug.h"
#include "datei_hilfe.h"

using werkzeugtest::letzteZeile;
using werkzeugtest::tessel;

namespace
{
// Joins the test data directory, "/pgn/" and the file name into one path.
std::string pgnDatei(char const* name)
{
    return std::string(TESSEL_TESTDATA_DIR) + "/pgn/" + name;
}
} // namespace

// With only a file, pgn prints the number of games. --game N prints the FEN after that game's last
// move, counting games from 1. --all prints one line per game.
TEST(WerkzeugDateien, PgnCountsLoadsAndListsGames)
{
    auto anzahl = tessel({"pgn", pgnDatei("setup_960.pgn")});
    EXPECT_EQ(anzahl.code, 0) << anzahl.fehler;
    EXPECT_EQ(anzahl.aus, "4\n");

    auto spiel = tessel({"pgn", pgnDatei("setup_960.pgn"), "--game", "3"});
    EXPECT_EQ(spiel.code, 0) << spiel.fehler;
    EXPECT_EQ(spiel.aus, "bqkr1r1b/ppp2ppp/3npn2/3p4/3P4/3NPN2/PPP2PPP/BQ1R1RKB w - - 0 11\n");

    auto alle = tessel({"pgn", pgnDatei("missing_result.pgn"), "--all"});
    EXPECT_EQ(alle.code, 0) << alle.fehler;
    // Each --all line holds the game number, its half-move count and its final FEN, separated by
    // tabs. Only the first line and the start of the second are fixed here.
    std::string const erste = "1\t6\trnbqkb1r/ppp2ppp/4pn2/3p4/2PP4/2N5/PP2PPPP/R1BQKBNR w KQkq - 2 7\n2\t10\t";
    EXPECT_EQ(alle.aus.substr(0, erste.size()), erste);
    EXPECT_EQ(letzteZeile(alle.aus), "4\t8\tr1bqkbnr/pp3ppp/2n1p3/2pp4/8/5NP1/PPPPPPBP/RNBQ1RK1 w kq - 0 9");

    // Games that cannot be read are listed with the token, and the exit code says so.
    auto fehler = tessel({"pgn", pgnDatei("bad_token.pgn"), "--all"});
    // Exit code 1, not 2, marks a file with unreadable games. Such a line shows "error" and the
    // rejected token where the count and the FEN would stand.
    EXPECT_EQ(fehler.code, 1);
    EXPECT_EQ(fehler.aus, "1\terror\tQxf7\n2\terror\t--\n");
}

// Every case must exit non-zero, with an error text that contains the listed phrase.
TEST(WerkzeugDateien, ErrorsAreClearAndExitNonZero)
{
    struct Fall
    {
        std::vector<std::string> args;
        char const* text;
    };
    // convert needs --game N when the source holds several games. Both the source and the target
    // must end in .pgn or .schach, so .txt and .tsv are refused.
    Fall const faelle[] = {
        {{"pgn", datei_test::pfad("fehlt.pgn")}, "cannot open"},
        {{"pgn", pgnDatei("setup_960.pgn"), "--game", "9"}, "holds 4 games; there is no game 9"},
        {{"pgn", pgnDatei("bad_token.pgn"), "--game", "1"}, "\"Qxf7\" is no move after 6 half-moves"},
        {{"pgn", pgnDatei("setup_960.pgn"), "--game", "x"}, "game number"},
        {{"convert", pgnDatei("setup_960.pgn"), datei_test::pfad("x.schach")}, "choose one with --game N"},
        {{"convert", pgnDatei("old_style.pgn"), datei_test::pfad("x.txt"), "--game", "1"}, ".pgn or .schach"},
        {{"convert", pgnDatei("lichess_style.pgn"), datei_test::pfad("y.pgn")}, "choose one"},
        {{"convert", pgnDatei("old_style.pgn"), datei_test::pfad("x.schach")}, "choose one"},
        {{"convert", pgnDatei("expected.tsv"), datei_test::pfad("x.pgn")}, ".pgn or .schach"},
    };
    for (Fall const& f : faelle)
    {
        auto lauf = tessel(f.args);
        EXPECT_NE(lauf.code, 0) << f.args[1];
        EXPECT_NE(lauf.fehler.find(f.text), std::string::npos) << lauf.fehler;
    }
    // A .schach file whose content is plain text is refused with "no game file".
    datei_test::schreibe(datei_test::pfad("kaputt.schach"), "not a game");
    auto kaputt = tessel({"convert", datei_test::pfad("kaputt.schach"), datei_test::pfad("k.pgn")});
    EXPECT_NE(kaputt.code, 0);
    EXPECT_NE(kaputt.fehler.find("no game file"), std::string::npos) << kaputt.fehler;
}

// Game 2 goes from PGN to .schach and back to PGN. The round trip must end in the same position as
// reading the original directly.
TEST(WerkzeugDateien, ConvertBetweenPgnAndSchachKeepsTheGame)
{
    std::string const schach = datei_test::pfad("konvert.schach");
    std::string const pgn = datei_test::pfad("konvert.pgn");
    auto hin = tessel({"convert", pgnDatei("old_style.pgn"), schach, "--game", "2"});
    ASSERT_EQ(hin.code, 0) << hin.fehler;
    std::string const bytes = datei_test::lese(schach);
    // The exact size checked is 363 + 21 × 42 = 1245 bytes, and the file must end with "S1".
    EXPECT_EQ(bytes.size(), 363u + 21u * 42u);
    EXPECT_EQ(bytes.substr(bytes.size() - 2), "S1");

    auto zurueck = tessel({"convert", schach, pgn});
    ASSERT_EQ(zurueck.code, 0) << zurueck.fehler;
    auto fen = tessel({"pgn", pgn, "--game", "1"});
    // The converted file holds only one game, so its game 1 is compared with game 2 of the source.
    EXPECT_EQ(fen.aus, tessel({"pgn", pgnDatei("old_style.pgn"), "--game", "2"}).aus);
    EXPECT_EQ(fen.aus, "r3r1k1/1bq1bp2/p2p1np1/1pnPp1Bp/P1p1P3/R1P2NNP/1PBQ1PP1/4R1K1 w - - 4 43\n");
}

// --pgn prints a PGN instead of the move table. It has a FEN tag for the given start and the
// result "*", and Black's first move Kd7 stands before "1. e4".
TEST(WerkzeugDateien, PlayWritesThePgnOfTheGame)
{
    auto lauf = tessel({"play", "--fen", "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", "e8d7", "e2e4", "--pgn"});
    EXPECT_EQ(lauf.code, 0) << lauf.fehler;
    EXPECT_EQ(lauf.aus.substr(0, 13), "[Event \"?\"]\n[");
    EXPECT_NE(lauf.aus.find("[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\"]\n[Result \"*\"]\n\nKd7 1. e4 *\n\n"),
              std::string::npos)
        << lauf.aus;
}
