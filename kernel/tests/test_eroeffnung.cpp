// Opening book: the file format, matching by position (transpositions), the legality filter,
// and the installed book itself, every line replayed with the kernel.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ReferenzSpieler.h"
#include "tessel/Kernel.h"

struct PartieTestZugang
{
    static std::vector<Zug> eroeffnung(Partie& p) { return p.eroeffnung(p.GetMoeglicheZuege()); }
};

namespace
{
using referenz::text;

Zug zug(std::string const& t)
{
    return Zug(t[0] - 'a', t[1] - '1', t[2] - 'a', t[3] - '1', t.size() > 4 ? t[4] : 0);
}

std::string buchDatei(char const* name, std::string const& inhalt)
{
    std::string pfad = ::testing::TempDir() + name;
    std::ofstream(pfad, std::ios::binary) << inhalt;
    return pfad;
}

// The book candidates after the moves, from the standard start.
std::string kandidaten(std::string const& buch, std::vector<std::string> const& zuege)
{
    Partie p(Brett(), buch, Tessel());
    for (std::string const& z : zuege)
        EXPECT_TRUE(p.Setzen(zug(z))) << z;
    return text(PartieTestZugang::eroeffnung(p));
}

std::string const INSTALLIERT = std::string(TESSEL_SOURCE_DIR) + "/kernel/data/Eroeffnung.txt";

// The lines of a book file as the format defines them: after each '#', six-character groups.
std::vector<std::vector<std::string>> zeilen(std::string const& pfad)
{
    std::ifstream in(pfad, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string t = s.str();
    std::vector<std::vector<std::string>> ergebnis;
    for (std::size_t pos = t.find('#'); pos != std::string::npos; pos = t.find('#', pos))
    {
        ++pos;
        std::vector<std::string> zeile;
        for (;;)
        {
            EXPECT_LE(pos + 6, t.size()) << "line " << ergebnis.size() + 1 << " is cut off";
            if (pos + 6 > t.size())
                break;
            EXPECT_EQ(t[pos], ' ') << "line " << ergebnis.size() + 1;
            zeile.push_back(t.substr(pos + 1, 4));
            char ende = t[pos + 5];
            pos += 6;
            if (ende == ';')
                break;
            EXPECT_EQ(ende, ' ') << "line " << ergebnis.size() + 1;
        }
        ergebnis.push_back(zeile);
    }
    return ergebnis;
}
} // namespace

TEST(Eroeffnung, JedeZeileDesBuchsIstLegal)
{
    std::vector<std::vector<std::string>> buch = zeilen(INSTALLIERT);
    EXPECT_GE(buch.size(), 300u);
    int i = 0;
    for (std::vector<std::string> const& zeile : buch)
    {
        ++i;
        EXPECT_GE(zeile.size(), 8u) << "line " << i;
        EXPECT_LE(zeile.size(), 16u) << "line " << i;
        Partie p(Brett(), INSTALLIERT, Tessel());
        for (std::size_t k = 0; k < zeile.size(); ++k)
        {
            Zug z = zug(zeile[k]);
            ASSERT_TRUE(p.Setzen(z)) << "line " << i << ", move " << k + 1 << ": " << zeile[k];
            // Castling must be written as the king onto its rook, or the book can never offer it.
            if (p.GetZug(p.GetAnzahlZuege() - 1).GetRochade() != Zug::R_KEINE)
            {
                EXPECT_TRUE(zeile[k][2] == 'a' || zeile[k][2] == 'h') << "line " << i << ": " << zeile[k];
            }
        }
        // Before its last move the line offers that move.
        ASSERT_TRUE(p.Rueckgaenig(1));
        std::string angebot = text(PartieTestZugang::eroeffnung(p));
        EXPECT_NE(angebot.find(zeile.back()), std::string::npos) << "line " << i << " offers " << angebot;
    }
}

TEST(Eroeffnung, StartstellungBietetDieErstenZuegeInDateiReihenfolge)
{
    std::string buch = buchDatei("start.txt", "Kopf ohne Raute\n# e2e4  e7e5;\n# d2d4  d7d5;\n# e2e4  c7c5;\n");
    EXPECT_EQ(kandidaten(buch, {}), "e2e4 d2d4");
    EXPECT_EQ(kandidaten(buch, {"e2e4"}), "e7e5 c7c5");
    // After a line's last move there is nothing more from it.
    EXPECT_EQ(kandidaten(buch, {"e2e4", "e7e5"}), "");
}

TEST(Eroeffnung, UmstellungenWerdenGefunden)
{
    // Both orders reach the same position after four half-moves; each line offers its fifth
    // move, and a move offered twice appears once.
    std::string buch = buchDatei("umstellung.txt",
                                 "# g1f3  g8f6  c2c4  e7e6  b1c3;  one order\n"
                                 "# c2c4  e7e6  g1f3  g8f6  d2d4;  the other\n"
                                 "# c2c4  g8f6  g1f3  e7e6  b1c3;  a third, same next move\n");
    EXPECT_EQ(kandidaten(buch, {"g1f3", "g8f6", "c2c4", "e7e6"}), "b1c3 d2d4");
    EXPECT_EQ(kandidaten(buch, {"c2c4", "e7e6", "g1f3", "g8f6"}), "b1c3 d2d4");
}

TEST(Eroeffnung, IllegalerZugBeendetNurSeineZeile)
{
    std::string buch = buchDatei("illegal.txt", "# e2e4  e7e5  e1e3  b8c6;\n# d2d4  d7d5;\n");
    EXPECT_EQ(kandidaten(buch, {}), "e2e4 d2d4");
    EXPECT_EQ(kandidaten(buch, {"e2e4"}), "e7e5");
    // The illegal third move itself is never offered, and nothing after it.
    EXPECT_EQ(kandidaten(buch, {"e2e4", "e7e5"}), "");
    EXPECT_EQ(kandidaten(buch, {"d2d4"}), "d7d5");
}

TEST(Eroeffnung, StellungAusFenFindetBuchzuege)
{
    std::string buch = buchDatei("fen.txt", "# e2e4  e7e5  g1f3  b8c6  f1b5;\n");
    // The position after 1. e4 e5 2. Nf3, set up directly: the counters take no part.
    Partie p(std::string("rnbqkbnr/pppp1ppp/8/4p3/4P3/5N2/PPPP1PPP/RNBQKB1R b KQkq - 7 30"), buch, Tessel());
    EXPECT_EQ(text(PartieTestZugang::eroeffnung(p)), "b8c6");
    // Boards compare with their en-passant file: after 1. e4 the file is e, so a set-up
    // without it is another position.
    Partie ohneEp(std::string("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1"), buch, Tessel());
    EXPECT_EQ(text(PartieTestZugang::eroeffnung(ohneEp)), "");
    Partie mitEp(std::string("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 1"), buch, Tessel());
    EXPECT_EQ(text(PartieTestZugang::eroeffnung(mitEp)), "e7e5");
}

TEST(Eroeffnung, UmwandlungUndZweifeldrigeRochadeWerdenNieAngeboten)
{
    // A position where a pawn promotes next: the book move has no promotion piece, the legal
    // one does, so it never matches. Castling written as the king's two-file step is played
    // along the line but never offered as a candidate.
    std::string buch = buchDatei("sonder.txt",
                                 "# e2e4  e7e5  g1f3  b8c6  f1c4  f8c5  e1g1  g8f6;\n"
                                 "# e2e4  e7e5  g1f3  b8c6  f1c4  f8c5  e1h1  d7d6;\n");
    EXPECT_EQ(kandidaten(buch, {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5"}), "e1h1");
    EXPECT_EQ(kandidaten(buch, {"e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", "e1h1"}), "g8f6 d7d6");

    // The promotion g7xh8 is played along the line (as a queen) but never offered.
    std::string umwandlung =
        buchDatei("umwandlung.txt", "# h2h4  g7g5  h4g5  h7h6  g5h6  f8g7  h6g7  g8f6  g7h8  f6g8;\n");
    std::vector<std::string> bis = {"h2h4", "g7g5", "h4g5", "h7h6", "g5h6", "f8g7", "h6g7"};
    EXPECT_EQ(kandidaten(umwandlung, bis), "g8f6");
    bis.push_back("g8f6");
    EXPECT_EQ(kandidaten(umwandlung, bis), "");
    bis.push_back("g7h8D");
    EXPECT_EQ(kandidaten(umwandlung, bis), "f6g8");
}

TEST(Eroeffnung, FehlendeOderKaputteDateiGibtNichts)
{
    Partie ohne(Brett(), "", Tessel());
    EXPECT_TRUE(PartieTestZugang::eroeffnung(ohne).empty());
    Partie fehlt(Brett(), ::testing::TempDir() + "gibt-es-nicht.txt", Tessel());
    EXPECT_TRUE(PartieTestZugang::eroeffnung(fehlt).empty());
    // Groups cut short, characters off the board, a line without terminator at the end.
    for (char const* inhalt : {"#", "# e2e", "# E2E4;\n# e2e4", "#Zz9z9;# e2e4;", "#\r\n e2e4;", "# e2e4  e7"})
    {
        std::string buch = buchDatei("kaputt.txt", inhalt);
        Partie p(Brett(), buch, Tessel());
        std::vector<Zug> z = PartieTestZugang::eroeffnung(p);
        for (Zug const& k : z)
            EXPECT_EQ(text(k), "e2e4") << inhalt;
    }
    std::string buch = buchDatei("ende.txt", "# e2e4  e7e5  g1f3");
    EXPECT_EQ(kandidaten(buch, {"e2e4", "e7e5"}), "");
    EXPECT_EQ(kandidaten(buch, {"e2e4"}), "e7e5");
}
