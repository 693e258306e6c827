// PGN import: the corpus of files in other programs' styles, round trips through the
// writer, the notations a move token may take, game boundaries and failures.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "datei_hilfe.h"
#include "tessel/Kernel.h"

using namespace datei_test;

namespace
{
// A minimal header with an Event tag and a "*" Result, ended by the blank line that the move texts
// are appended to.
std::string const KOPF = "[Event \"?\"]\n[Result \"*\"]\n\n";

// Loads game n of a text written to a scratch file.
bool ladeText(std::string const& text, Partie& partie, unsigned long n = 1, std::string* fehler = nullptr,
              unsigned long* anzahl = nullptr)
{
    // Every call overwrites the same scratch file, so a later parser on import.pgn sees the text
    // of the last call.
    std::string const datei = pfad("import.pgn");
    schreibe(datei, text);
    PgnParser parser(datei);
    // The game count is read before loading and the error text after it; either pointer may be
    // null to skip it.
    if (anzahl)
        *anzahl = parser.GetAnzahlPartien();
    bool const ok = parser.LesePartie(n, partie);
    if (fehler)
        *fehler = parser.GetFehlerText();
    return ok;
}

Partie erwartet(std::string const& fen, std::vector<std::string> const& zuege)
{
    // An empty FEN means the standard start. The moves are played in coordinate form to build the
    // game that the import must equal.
    Partie p(fen.empty() ? Brett() : Brett(fen), std::string(), Tessel());
    spiele(p, zuege);
    return p;
}
} // namespace

TEST(PgnImport, CorpusOfOtherProgramsGivesTheCheckedFinalPositions)
{
    // expected.tsv: file, game, half-moves and final FEN, or "error" and the failing token.
    std::ifstream tabelle(std::string(TESSEL_TESTDATA_DIR) + "/pgn/expected.tsv");
    ASSERT_TRUE(tabelle.is_open());
    std::map<std::string, unsigned long> spieleJeDatei;
    std::string zeile;
    int zeilen = 0;
    // Each row names a file and a game number; the last field takes the rest of the line, since a
    // FEN contains spaces.
    while (std::getline(tabelle, zeile))
    {
        std::istringstream felder(zeile);
        std::string datei, nummer, zuege, rest;
        std::getline(felder, datei, '\t');
        std::getline(felder, nummer, '\t');
        std::getline(felder, zuege, '\t');
        std::getline(felder, rest);
        SCOPED_TRACE(datei + " game " + nummer);
        ++zeilen;
        // Rows are counted per file so the parser's game counts can be checked against the table
        // at the end.
        ++spieleJeDatei[datei];

        PgnParser parser(std::string(TESSEL_TESTDATA_DIR) + "/pgn/" + datei);
        Partie partie;
        bool const ok = parser.LesePartie(std::stoul(nummer), partie);
        // Error rows expect the load to fail and the error text to be exactly the token in the
        // last field.
        if (zuege == "error")
        {
            EXPECT_FALSE(ok);
            EXPECT_EQ(parser.GetFehlerText(), rest);
            continue;
        }
        EXPECT_TRUE(ok) << parser.GetFehlerText();
        EXPECT_EQ(partie.GetAnzahlZuege(), std::stoul(zuege));
        EXPECT_EQ(partie.GetAktuellesBrett().GetFEN(), rest);
    }
    // Guards against a table that is empty or cut short, in which case the loop would pass without
    // checking anything.
    EXPECT_GT(zeilen, 15);
    // The table must list every game of each file, since the parser's count has to equal the
    // number of rows.
    for (auto const& [datei, anzahl] : spieleJeDatei)
        EXPECT_EQ(PgnParser(std::string(TESSEL_TESTDATA_DIR) + "/pgn/" + datei).GetAnzahlPartien(), anzahl) << datei;
}

TEST(PgnImport, WhatTheWriterWritesReadsBackToTheSameGame)
{
    std::vector<Beispiel> faelle = beispiele();
    // A Fischer-random start of the generator, castling whenever it can.
    TesselZufallStart(5);
    Brett const zufall(false, true, 'W', true, true, true, true, -1, 0, 1);
    // A non-standard start makes the writer emit a FEN tag, which the reader must then use.
    ASSERT_NE(zufall, Brett());
    Partie fr(zufall, std::string(), Tessel());
    for (int ply = 0; ply < 40; ++ply)
    {
        std::vector<Zug> const zuege = fr.GetMoeglicheZuege();
        if (zuege.empty())
            break;
        // Castle when possible, else bring a back-rank piece out, else any move.
        Brett const& b = fr.GetAktuellesBrett();
        int const heim = b.GetAmZug() == 'W' ? 0 : 7;
        // The fallback index steps through the move list by seven per ply, wrapping by the list's
        // size.
        Zug wahl = zuege[static_cast<std::size_t>(ply * 7) % zuege.size()];
        int rang = 0;
        for (Zug const& z : zuege)
        {
            Figur const& figur = b.GetFigur(z.GetVonB(), z.GetVonZ());
            int r = 0;
            if (b.GetFigur(z.GetNachB(), z.GetNachZ()).GetFarbe() == b.GetAmZug())
                r = 3;  // king onto its own rook
            else if (z.GetVonZ() == heim && z.GetNachZ() != heim && figur.GetName(true) != 'K')
                r = 2;
            // Rank 3 beats 2, which beats the fallback. Because the comparison is strict, the
            // first move of the highest rank found is kept.
            if (r > rang)
            {
                rang = r;
                wahl = z;
            }
        }
        // Setzen must accept every move taken from GetMoeglicheZuege; a refusal stops the test.
        ASSERT_TRUE(fr.Setzen(wahl, nullptr));
    }

    std::vector<Partie> partien;
    for (Beispiel const& b : faelle)
        partien.push_back(partieAus(b));
    partien.push_back(fr);
    int rochaden = 0;
    for (unsigned i = 0; i < fr.GetAnzahlZuege(); ++i)
        rochaden += fr.GetZug(i).GetRochade() != Zug::R_KEINE;
    EXPECT_GT(rochaden, 0);

    for (Partie const& original : partien)
    {
        SCOPED_TRACE(original.GetErstesBrett().GetFEN());
        std::ostringstream text;
        original.SchreibePgnFile(text);
        Partie gelesen;
        std::string fehler;
        // On failure, the message shows both the error token and the whole written text.
        ASSERT_TRUE(ladeText(text.str(), gelesen, 1, &fehler)) << fehler << "\n" << text.str();
        // The read game must match as a whole, in its first board, and in the move texts built
        // from it.
        EXPECT_EQ(gelesen, original);
        EXPECT_EQ(gelesen.GetErstesBrett(), original.GetErstesBrett());
        EXPECT_EQ(zugtexte(gelesen), zugtexte(original));
    }
}

TEST(PgnImport, MoveTokensInEveryNotationOtherProgramsUse)
{
    struct Fall
    {
        char const* name;
        std::string text;
        std::string fen;
        std::vector<std::string> zuege;
    };
    // Six half-moves expected by the first six cases, each spelling them differently.
    std::vector<std::string> const italienisch = {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5"};
    // Tokens may use English or German piece letters. Comments in braces, nested variations,
    // semicolon comments, $-glyphs and !? suffixes are skipped. Castling with zeros maps to the
    // king taking its rook square (e1h1), and promotions accept either letter set.
    Fall const faelle[] = {
        {"kernel short German", KOPF + "1. e4  e5 2. Sf3  Sc6 3. Lc4  Lc5 *\n", "", italienisch},
        {"English, numbers glued", KOPF + "1.e4 e5 2.Nf3 Nc6 3.Bc4 Bc5 *\n", "", italienisch},
        {"long forms", KOPF + "1. e2-e4 e7-e5 2. Ng1-f3 Sb8-c6 3. Lf1-c4 Bf8-c5 *\n", "", italienisch},
        {"black move numbers", KOPF + "1. e4 1... e5 2. Nf3 2...Nc6 3. Bc4 3 ... Bc5 *\n", "", italienisch},
        {"comments, variations, glyphs",
         KOPF + "{Start (not a variation} 1. e4 e5 (1... c5 2. Nf3 (2. c3 {x)} d5) d6) 2. Nf3 $1 Nc6!? ; Rest\n"
                "3. Bc4!! {[%clk 0:01:00]} Bc5?! $146 *\n",
         "", italienisch},
        {"tabs and CRLF", "[Event \"?\"]\r\n[Result \"*\"]\r\n\r\n1.\te4\te5\r\n2. Nf3 Nc6 3. Bc4\tBc5 *\r\n", "",
         italienisch},
        {"castling with zeros, check marks", KOPF + "1. e4 e5 2. Nf3 Nc6 3. Bc4 Bc5 4. 0-0 Nf6 5. d3 0-0+ *\n", "",
         {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "e1h1", "g8f6", "d2d3", "e8h8"}},
        {"mate with a hash", KOPF + "1. f3 e5 2. g4 Qh4# 0-1\n", "", {"f2f3", "e7e5", "g2g4", "d8h4"}},
        {"en passant without ep", KOPF + "1. e4 Nf6 2. e5 d5 3. exd6 cxd6 *\n", "",
         {"e2e4", "g8f6", "e4e5", "d7d5", "e5d6", "c7d6"}},
        {"en passant e.p.", KOPF + "1. e4 Nf6 2. e5 d5 3. exd6 e.p. cxd6 *\n", "",
         {"e2e4", "g8f6", "e4e5", "d7d5", "e5d6", "c7d6"}},
        {"en passant glued", KOPF + "1. e4 Nf6 2. e5 d5 3. exd6ep cxd6 *\n", "",
         {"e2e4", "g8f6", "e4e5", "d7d5", "e5d6", "c7d6"}},
        {"promotions with =",
         "[FEN \"8/PP3kP1/8/8/8/8/pp3Kp1/8 w - - 0 1\"]\n\n1. a8=Q b1=R 2. b8=T a1=L 3. g8=N g1=S *\n",
         "8/PP3kP1/8/8/8/8/pp3Kp1/8 w - - 0 1", {"a7a8D", "b2b1T", "b7b8T", "a2a1L", "g7g8S", "g2g1S"}},
        // Standard SAN asks for the rank where the kernel writes file and rank.
        {"SAN disambiguation", "[FEN \"4k3/8/8/8/8/Q1Q5/8/Q3K3 w - - 0 1\"]\n\n1. Q1b2 Kf7 2. Qcb3 *\n",
         "4k3/8/8/8/8/Q1Q5/8/Q3K3 w - - 0 1", {"a1b2", "e8f7", "c3b3"}},
        {"needless disambiguation", KOPF + "1. Ngf3 d5 2. Pe4 *\n", "", {"g1f3", "d7d5", "e2e4"}},
    };
    for (Fall const& f : faelle)
    {
        SCOPED_TRACE(f.name);
        Partie partie;
        std::string fehler;
        // The load must succeed and yield the same game and first board as playing the expected
        // moves.
        EXPECT_TRUE(ladeText(f.text, partie, 1, &fehler)) << fehler;
        Partie const soll = erwartet(f.fen, f.zuege);
        EXPECT_EQ(partie, soll);
        EXPECT_EQ(partie.GetErstesBrett(), soll.GetErstesBrett());
    }
}

TEST(PgnImport, GamesAreFoundByTheirHeadersWhateverTheLineLength)
{
    // One game's whole move text on a line of several hundred characters.
    std::string langeZeile;
    std::vector<std::string> hin = {"g1f3", "g8f6", "f3g1", "f6g8"};
    std::vector<std::string> zuege;
    // Forty rounds of four half-moves give 160 half-moves of knights going out and back.
    for (int i = 0; i < 40; ++i)
    {
        langeZeile += std::to_string(2 * i + 1) + ". Nf3 {a comment to make it long} Nf6 " + std::to_string(2 * i + 2) +
                      ". Ng1 Ng8 ";
        zuege.insert(zuege.end(), hin.begin(), hin.end());
    }
    ASSERT_GT(langeZeile.size(), 1000u);
    // Four games. The first follows leading blank lines and a %-line. The second has no Result tag
    // and a comment wrapping onto a line that starts with a bracket. The third has a %-line inside
    // its header and an unclosed comment. The fourth is still found after that comment.
    std::string const text = "\xEF\xBB\xBF\n\n% produced by some program\n"
                             "[Event \"1\"]\n[Result \"1/2-1/2\"]\n\n" +
                             langeZeile + "1/2-1/2\n\n" +
                             "[Event \"2\"]\n\n1. d4 {wrapped comment\n[%clk 0:10:00] still comment} d5\n"
                             "[Event \"3\"]\n[Result \"*\"]\n% escape line inside the header\n[Site \"?\"]\n\n"
                             "1. c4 {unclosed comment\n"
                             "[Event \"4\"]\n\n1. e4\n";
    unsigned long anzahl = 0;
    Partie p1;
    ASSERT_TRUE(ladeText(text, p1, 1, nullptr, &anzahl));
    // All four headers are counted, including the one that follows the unclosed comment.
    EXPECT_EQ(anzahl, 4u);
    EXPECT_EQ(p1, erwartet("", zuege));

    Partie p2;
    EXPECT_TRUE(ladeText(text, p2, 2));
    // The bracketed line inside the wrapped comment is not taken as a header, so the second game
    // keeps d5.
    EXPECT_EQ(p2, erwartet("", {"d2d4", "d7d5"}));
    Partie p3;
    EXPECT_TRUE(ladeText(text, p3, 3));
    EXPECT_EQ(p3, erwartet("", {"c2c4"}));
    Partie p4;
    EXPECT_TRUE(ladeText(text, p4, 4));
    EXPECT_EQ(p4, erwartet("", {"e2e4"}));

    // Out of range: nothing happens and the load counts as done.
    Partie unberuehrt;
    spiele(unberuehrt, {"a2a3"});
    Partie const vorher = unberuehrt;
    // Numbers 0 and 5 are both out of range; loading reports success and leaves the game
    // untouched.
    EXPECT_TRUE(ladeText(text, unberuehrt, 0));
    EXPECT_TRUE(ladeText(text, unberuehrt, 5));
    EXPECT_EQ(unberuehrt, vorher);

    // A file that doesn't exist has no games and behaves like an out-of-range number.
    PgnParser fehlt(pfad("gibt-es-nicht.pgn"));
    EXPECT_EQ(fehlt.GetAnzahlPartien(), 0u);
    EXPECT_TRUE(fehlt.LesePartie(1, unberuehrt));
    EXPECT_EQ(unberuehrt, vorher);
    // import.pgn still holds the text from the last ladeText call.
    EXPECT_EQ(PgnParser(pfad("import.pgn")).GetAnzahlPartien(), 4u);
    // A file of only blank and space-filled lines counts no game.
    schreibe(pfad("leer.pgn"), "\n  \n");
    EXPECT_EQ(PgnParser(pfad("leer.pgn")).GetAnzahlPartien(), 0u);
}

TEST(PgnImport, MoveTextEndsAtTheResultAndTagsDoNotCarryOver)
{
    // Without a Result tag (or with an empty one) the move text runs to a termination
    // marker, the next header or the end of the file; a Result tag's value ends it too.
    std::string const text = "[Event \"a\"]\n[FEN \"4k3/8/8/8/8/8/4P3/4K3 b - - 0 1\"]\n\n1... Kd7 2. e4 Ke6\n"
                             "[Event \"b\"]\n[Result \"\"]\n\n1. e4 e5 * 2. Nf3\n\n"
                             "[Event \"c\"]\n[Result \"*\"]\n\n1. d4 d5 1-0 2. c4\n\n"
                             "[Event \"d\"]\n\n1. c4 e5 2. Nc3";
    std::string const datei = pfad("ende.pgn");
    schreibe(datei, text);
    PgnParser parser(datei);
    ASSERT_EQ(parser.GetAnzahlPartien(), 4u);
    Partie p;
    EXPECT_TRUE(parser.LesePartie(1, p));
    // The first game starts from its FEN, with Black's move numbered "1...".
    EXPECT_EQ(p, erwartet("4k3/8/8/8/8/8/4P3/4K3 b - - 0 1", {"e8d7", "e2e4", "d7e6"}));
    // The FEN of the first game must not become the start of the second.
    EXPECT_TRUE(parser.LesePartie(2, p));
    EXPECT_EQ(p, erwartet("", {"e2e4", "e7e5"}));
    EXPECT_TRUE(parser.LesePartie(3, p));
    EXPECT_EQ(p, erwartet("", {"d2d4", "d7d5"}));
    EXPECT_TRUE(parser.LesePartie(4, p));
    EXPECT_EQ(p, erwartet("", {"c2c4", "e7e5", "b1c3"}));
}

TEST(PgnImport, AMoveThatMatchesNothingFailsWithTheMovesBeforeIt)
{
    Partie partie;
    std::string fehler;
    // Qxf7 matches no legal move here, so the load fails with it as the error text and keeps the
    // six half-moves before it.
    EXPECT_FALSE(ladeText(KOPF + "1. e4 e5 2. Nf3 Nc6 3. Bb5 Nf6 4. Qxf7 d6 *\n", partie, 1, &fehler));
    EXPECT_EQ(fehler, "Qxf7");
    EXPECT_EQ(partie, erwartet("", {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "g8f6"}));

    // An ambiguous move is no move: two knights can go to d2.
    EXPECT_FALSE(ladeText("[FEN \"4k3/8/8/8/8/5N2/8/1N2K3 w - - 0 1\"]\n\n1. Nd2 Kd7 *\n", partie, 1, &fehler));
    EXPECT_EQ(fehler, "Nd2");

    // A last token that names no move is left out.
    EXPECT_TRUE(ladeText("[Result \"*\"]\n\n1. e4 e5 2. Ke3\n", partie, 1, &fehler));
    EXPECT_EQ(partie, erwartet("", {"e2e4", "e7e5"}));
    EXPECT_EQ(fehler, "");

    // A FEN tag that is no position leaves the game as it was.
    Partie vorher;
    spiele(vorher, {"h2h3"});
    partie = vorher;
    // A FEN of only four ranks fails, reports the FEN value as the error and leaves the previous
    // game intact.
    EXPECT_FALSE(ladeText("[FEN \"rnbqkbnr/pppppppp/8/8\"]\n\n1. e4 *\n", partie, 1, &fehler));
    EXPECT_EQ(fehler, "rnbqkbnr/pppppppp/8/8");
    EXPECT_EQ(partie, vorher);
    // An empty board with all castling letters is a (pointless) position, not an error.
    EXPECT_TRUE(ladeText("[FEN \"8/8/8/8/8/8/8/8 w KQkq - 0 1\"]\n\n*\n", partie, 1, &fehler));
    // The empty board keeps its castling letters as given when written back.
    EXPECT_EQ(partie.GetAktuellesBrett().GetFEN(), "8/8/8/8/8/8/8/8 w KQkq - 0 1");
}
