// PGN export: tag lines, result, FEN tag, move text and its line breaks.

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "datei_hilfe.h"
#include "tessel/Kernel.h"

using namespace datei_test;

namespace
{
// Writes the game with SchreibePgnFile into a string; a failed write is only a non-fatal
// expectation, so the text written so far is still returned and compared.
std::string pgnText(Partie const& p)
{
    std::ostringstream out;
    EXPECT_TRUE(p.SchreibePgnFile(out));
    return out.str();
}

// Builds today's local date as year.month.day. tm_year counts from 1900 and tm_mon from 0, and
// to_string adds no leading zero, so single-digit months and days stay one digit.
std::string heute()
{
    std::time_t const t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return std::to_string(tm.tm_year + 1900) + "." + std::to_string(tm.tm_mon + 1) + "." +
           std::to_string(tm.tm_mday);
}

// Everything after the empty line that ends the tags.
std::string zugtext(std::string const& pgn)
{
    // With no blank line in the text the result is empty, so every later comparison against it
    // fails.
    std::size_t const leer = pgn.find("\n\n");
    return leer == std::string::npos ? std::string() : pgn.substr(leer + 2);
}

std::string tag(std::string const& pgn, std::string const& name)
{
    std::size_t const a = pgn.find("[" + name + " \"");
    if (a == std::string::npos)
        return "<none>";
    // Skips the bracket, the space and the opening quote: for "Date" the value starts seven
    // characters after the bracket.
    std::size_t const b = a + name.size() + 3;
    return pgn.substr(b, pgn.find("\"]", b) - b);
}

// 44 half-moves in coordinate form with an en passant capture for each side (e5d6 and e4f3), long
// enough to fill several lines of move text.
std::vector<std::string> const ENPASSANT_PARTIE = {
    "e2e4", "g8f6", "e4e5", "d7d5", "e5d6", "c7d6", "d2d4", "e7e5", "d4e5", "d6e5", "d1d8",
    "e8d8", "c2c4", "e5e4", "f2f4", "e4f3", "g1f3", "f8b4", "c1d2", "b4d2", "b1d2", "h8e8",
    "e1f2", "f6g4", "f2g3", "g4e3", "a1c1", "b8c6", "a2a3", "a7a5", "f1d3", "c8f5", "d3f5",
    "e3f5", "g3f2", "f5e3", "b2b4", "a5b4", "a3b4", "c6b4", "c4c5", "b4d5", "h1e1", "a8a2"};
} // namespace

TEST(PgnExport, TagsAndMoveTextOfAGameInProgress)
{
    Partie partie;
    spiele(partie, {"e2e4", "e7e5", "d2d4"});
    // The date is taken before and after writing, so a run across midnight still matches one of
    // the two.
    std::string const vorher = heute();
    std::string const text = pgnText(partie);
    std::string const nachher = heute();
    std::string const datum = tag(text, "Date");
    EXPECT_TRUE(datum == vorher || datum == nachher) << datum;
    // Seven tags in fixed order, the unknown ones as "?". Two spaces stand between a White move
    // and Black's reply, and the result closes the text before a blank line.
    EXPECT_EQ(text, "[Event \"?\"]\n[Site \"?\"]\n[Date \"" + datum +
                        "\"]\n[Round \"?\"]\n[White \"?\"]\n[Black \"?\"]\n[Result \"*\"]\n\n"
                        "1. e4  e5 2. d4 *\n\n");
}

TEST(PgnExport, ResultComesFromTheGameTestAndLeavesTheGameAlone)
{
    struct Fall
    {
        char const* name;
        Brett start;
        std::vector<std::string> zuege;
        char const* ergebnis;
    };
    // The fifty-move case starts at 99 half-moves, so one rook move reaches 100. The
    // insufficient-material case plays no move, so its result comes from the position alone.
    Fall const faelle[] = {
        {"white mated", Brett(), {"f2f3", "e7e5", "g2g4", "d8h4"}, "0-1"},
        {"black mated", Brett(), {"e2e4", "e7e5", "f1c4", "b8c6", "d1h5", "g8f6", "h5f7"}, "1-0"},
        {"stalemate", Brett("k7/8/8/1Q6/8/8/8/7K w - - 0 1"), {"b5b6"}, "1/2-1/2"},
        {"repetition", Brett(), {"g1f3", "g8f6", "f3g1", "f6g8", "g1f3", "g8f6", "f3g1", "f6g8"}, "1/2-1/2"},
        {"fifty moves", Brett("k7/8/8/8/8/8/8/KR6 w - - 99 80"), {"b1b2"}, "1/2-1/2"},
        {"insufficient material", Brett("k7/8/8/8/8/8/8/K6B w - - 0 1"), {}, "1/2-1/2"},
        {"in progress", Brett(), {"e2e4"}, "*"},
    };
    for (Fall const& f : faelle)
    {
        SCOPED_TRACE(f.name);
        Partie partie(f.start, std::string(), Tessel());
        spiele(partie, f.zuege);
        // A copy taken before writing shows that the export changes neither the game nor its draw
        // reason, which stays empty even in the drawn cases.
        Partie const vorher = partie;
        std::string const text = pgnText(partie);
        EXPECT_EQ(tag(text, "Result"), f.ergebnis);
        std::string const zuege = zugtext(text);
        // The result token must also end the move text, followed by the blank line.
        std::string const ende = std::string(f.ergebnis) + "\n\n";
        ASSERT_GE(zuege.size(), ende.size());
        EXPECT_EQ(zuege.substr(zuege.size() - ende.size()), ende);
        EXPECT_EQ(partie, vorher);
        EXPECT_EQ(partie.GetRemisGrund(), "");
    }
}

TEST(PgnExport, FenTagForEveryStartTheReaderCouldNotGuess)
{
    struct Fall
    {
        char const* name;
        Brett start;
        char const* fen;
    };
    Fall const faelle[] = {
        {"standard start", Brett(), "<none>"},
        {"set-up position", Brett("4k3/8/8/8/8/8/4P3/4K3 b - - 0 1"), "4k3/8/8/8/8/8/4P3/4K3 b - - 0 1"},
        {"standard pieces, other counters", Brett("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 5 9"),
         "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 5 9"},
        // Fischer-random: the outermost rooks are the castling rooks, so KQkq says it all.
        {"Fischer-random", fischerRandomVorlage(), "bqnrkrnb/pppppppp/8/8/8/8/PPPPPPPP/BQNRKRNB w KQkq - 0 1"},
        // A right whose rook a reader would look for elsewhere names its file.
        {"rook file named", Brett("4k3/8/8/8/8/8/8/4K1R1 w K - 0 1"), "4k3/8/8/8/8/8/8/4K1R1 w H - 0 1"},
        {"rook file named for Black", Brett("4k1r1/8/8/8/8/8/8/4K3 b k - 0 1"), "4k1r1/8/8/8/8/8/8/4K3 b h - 0 1"},
        // Both sides share the rook files: once White's letters fix them, Black's stay plain.
        {"files fixed by White",
         [] {
             // White's rooks stand on c1 and e1, matching the rook files 2 and 4 set here,
             // counting a as 0.
             Brett b("bqnrkrnb/pppppppp/8/8/8/8/PPPPPPPP/BNRKRNB1 w KQkq - 0 1");
             b.SetTurmA(2);
             b.SetTurmH(4);
             return b;
         }(),
         "bqnrkrnb/pppppppp/8/8/8/8/PPPPPPPP/BNRKRNB1 w KQkq - 0 1"},
    };
    for (Fall const& f : faelle)
    {
        SCOPED_TRACE(f.name);
        Partie partie(f.start, std::string(), Tessel());
        std::string const text = pgnText(partie);
        EXPECT_EQ(tag(text, "FEN"), f.fen);
        // No case writes a SetUp tag next to the FEN, whether the start is standard or not.
        EXPECT_EQ(text.find("SetUp"), std::string::npos);
    }

    // The first position, not the current one, between Black and Result.
    Partie partie(Brett("4k3/8/8/8/8/8/4P3/4K3 b - - 0 1"), std::string(), Tessel());
    // The game starts with Black and plays three half-moves, so the current position differs from
    // the FEN that must be written.
    spiele(partie, {"e8d7", "e2e4", "d7e6"});
    std::string const text = pgnText(partie);
    EXPECT_NE(text.find("[Black \"?\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\"]\n[Result \"*\"]\n"),
              std::string::npos);
    // Black's first move has no number; numbering counts from the first move played.
    EXPECT_EQ(zugtext(text), "Kd7 1. e4  Ke6 *\n\n");

    // Every Fischer-random start gets its position written.
    TesselZufallStart(11);
    Brett const zufall(false, true, 'W', true, true, true, true, -1, 0, 1);
    Partie fr(zufall, std::string(), Tessel());
    // Whatever start the generator gives, the FEN tag is absent exactly when that start equals the
    // standard board.
    EXPECT_EQ(tag(pgnText(fr), "FEN") == "<none>", zufall == Brett());
}

TEST(PgnExport, MoveTextLinesBreakBeforeTheyGrowTooLong)
{
    // Each move goes to the next line when buffer + digits + text + 2 reaches 79; the
    // result token follows on the last line when it fits, else on a line of its own.
    Partie partie;
    spiele(partie, ENPASSANT_PARTIE);
    // Piece letters are the kernel's own (S, L, T, D), en passant captures carry "ep", and each
    // line before a break ends in a space.
    EXPECT_EQ(zugtext(pgnText(partie)),
              "1. e4  Sf6 2. e5  d5 3. exd6 ep  cxd6 4. d4  e5 5. dxe5  dxe5 6. Dxd8+  Kxd8 \n"
              "7. c4  e4 8. f4  exf3 ep 9. Sxf3  Lb4+ 10. Ld2  Lxd2+ 11. Sbxd2  Te8+ 12. Kf2 \n"
              "Sg4+ 13. Kg3  Se3 14. Tc1  Sc6 15. a3  a5 16. Ld3  Lf5 17. Lxf5  Sxf5+ 18. Kf2 \n"
              "Se3 19. b4  axb4 20. axb4  Sxb4 21. c5  Sbd5 22. The1  Ta2 *\n\n");

    Partie kurz;
    // The first 23 half-moves end with White's Kf2 at the second line break, so the result starts
    // a line of its own.
    spiele(kurz, std::vector<std::string>(ENPASSANT_PARTIE.begin(), ENPASSANT_PARTIE.begin() + 23));
    EXPECT_EQ(zugtext(pgnText(kurz)),
              "1. e4  Sf6 2. e5  d5 3. exd6 ep  cxd6 4. d4  e5 5. dxe5  dxe5 6. Dxd8+  Kxd8 \n"
              "7. c4  e4 8. f4  exf3 ep 9. Sxf3  Lb4+ 10. Ld2  Lxd2+ 11. Sbxd2  Te8+ 12. Kf2 \n"
              "*\n\n");

    // A game without moves has only the result as its move text.
    EXPECT_EQ(zugtext(pgnText(Partie())), "*\n\n");
}
