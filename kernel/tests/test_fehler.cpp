// The error report of the search: the "error.log" entry, the message through the host's hook
// (or standard error) and the end of the process with exit code 1.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "tessel/Kernel.h"

struct PartieTestZugang
{
    [[noreturn]] static void fehler(Partie const& p, Zug const& z, int zeile, std::vector<Zug> const* moegliche,
                                    std::vector<ZugBewertung> const* bewertete)
    {
        p.fehler(z, zeile, moegliche, bewertete);
    }
};

namespace
{
Zug zug(char const* t)
{
    return Zug(t[0] - 'a', t[1] - '1', t[2] - 'a', t[3] - '1', 0);
}

void hookNachStderr(std::string const& text, std::string const& titel)
{
    std::fprintf(stderr, "HOOK[%s|%s]\n", titel.c_str(), text.c_str());
}

// Runs each test in a fresh folder of its own, where the report writes its log.
class Fehlerbericht : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The child of a death test must not run this set-up again: it would empty the folder.
        ::testing::FLAGS_gtest_death_test_style = "fast";
        char alt[4096];
        ASSERT_NE(getcwd(alt, sizeof alt), nullptr);
        vorher = alt;
        ordner = ::testing::TempDir() + "fehlerbericht_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        std::string befehl = "rm -rf '" + ordner + "' && mkdir -p '" + ordner + "'";
        ASSERT_EQ(std::system(befehl.c_str()), 0);
        ASSERT_EQ(chdir(ordner.c_str()), 0);
    }
    void TearDown() override { ASSERT_EQ(chdir(vorher.c_str()), 0); }

    std::string log() const
    {
        std::ifstream in(ordner + "/error.log", std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string vorher, ordner;
};

Partie partieMit(std::vector<char const*> const& zuege)
{
    Partie p;
    for (char const* z : zuege)
        EXPECT_TRUE(p.Setzen(zug(z))) << z;
    return p;
}

std::string const BRETT_NACH_E4_E5_SF3 = "8  t s l d k l s t\n"
                                         "7  b b b b   b b b\n"
                                         "6                 \n"
                                         "5          b      \n"
                                         "4          B      \n"
                                         "3            S    \n"
                                         "2  B B B B   B B B\n"
                                         "1  T S L D K L   T\n"
                                         "\n"
                                         "   a b c d e f g h\n"
                                         "\n";
} // namespace

TEST_F(Fehlerbericht, EintragMitAllenAbschnitten)
{
    Partie p = partieMit({"e2e4", "e7e5", "g1f3"});
    std::vector<Zug> moegliche = {zug("b8c6"), zug("g8f6")};
    std::vector<ZugBewertung> bewertet = {ZugBewertung(zug("g8f6"), 0.5), ZugBewertung(zug("b8c6"), 0.25)};
    EXPECT_EXIT(PartieTestZugang::fehler(p, zug("d8h4"), 701, &moegliche, &bewertet), ::testing::ExitedWithCode(1),
                "Tessel: Fehler in Tessel \\(6\\.1\\.0\\.1\\) Zeile 701");

    std::string text = log();
    std::size_t erste = text.find('\n');
    ASSERT_NE(erste, std::string::npos);
    // asctime: weekday, month, day, time, year, as in "Sat Dec 12 14:48:36 2026".
    char tag[4] = {}, monat[4] = {};
    int datum = 0, h = 0, m = 0, s = 0, jahr = 0, gelesen = 0;
    std::string zeit = text.substr(0, erste);
    EXPECT_EQ(std::sscanf(zeit.c_str(), "%3s %3s %d %d:%d:%d %d%n", tag, monat, &datum, &h, &m, &s, &jahr, &gelesen), 7)
        << zeit;
    EXPECT_EQ(static_cast<std::size_t>(gelesen), zeit.size()) << zeit;
    EXPECT_EQ(zeit.size(), 24u) << zeit;
    // Three half-moves: the last line of the move section holds White's move alone. The
    // refused move has no recorded facts, so it shows as its target square.
    std::string erwartet = "\nIm Tessel (6.1.0.1) trat ein Fehler in Zeile 701 nach 3 Zgen auf:\n" +
                           BRETT_NACH_E4_E5_SF3 +
                           "1. e2-e4 e5\n"
                           "2. Sg1-f3 \n"
                           "Zug: h4 konnte nicht ausgefhrt werden.\n"
                           "Mgliche Zge sind:\n"
                           "0. b8-c6\n"
                           "1. g8-f6\n"
                           "Mgliche Zge nach Bewertung sortiert sind:\n"
                           "0. f6\n"
                           "1. c6\n"
                           "\n\n";
    EXPECT_EQ(text.substr(erste + 1), erwartet);
}

TEST_F(Fehlerbericht, OhneListenUndZweiEintraegeNacheinander)
{
    Partie p = partieMit({"e2e4", "e7e5"});
    EXPECT_EXIT(PartieTestZugang::fehler(p, zug("g1f3"), 689, nullptr, nullptr), ::testing::ExitedWithCode(1),
                "Zeile 689");
    Partie q = partieMit({"e2e4", "e7e5", "g1f3"});
    EXPECT_EXIT(PartieTestZugang::fehler(q, zug("b8c6"), 701, nullptr, nullptr), ::testing::ExitedWithCode(1),
                "Zeile 701");
    std::string text = log();
    std::size_t a = text.find("in Zeile 689 nach 2 Zgen");
    std::size_t b = text.find("in Zeile 701 nach 3 Zgen");
    ASSERT_NE(a, std::string::npos);
    ASSERT_NE(b, std::string::npos);
    EXPECT_LT(a, b);
    EXPECT_EQ(text.find("Mgliche"), std::string::npos);
    // Two half-moves: the move section ends with an empty line.
    EXPECT_NE(text.find("1. e2-e4 e5\n\nZug: f3 konnte nicht ausgefhrt werden.\n\n\n"), std::string::npos);
}

TEST_F(Fehlerbericht, MeldungGehtUeberDenHook)
{
    Partie p;
    EXPECT_EXIT(
        {
            SetTesselMeldungsHook(hookNachStderr);
            PartieTestZugang::fehler(p, zug("e2e5"), 701, nullptr, nullptr);
        },
        ::testing::ExitedWithCode(1), "HOOK\\[Tessel\\|Fehler in Tessel \\(6\\.1\\.0\\.1\\) Zeile 701\\]");
    // The entry is in the log before the message is shown.
    EXPECT_NE(log().find("nach 0 Zgen auf:"), std::string::npos);
}

TEST_F(Fehlerbericht, UnbeschreibbaresLogVerliertNurDenEintrag)
{
    // A folder named error.log cannot be opened as a file: the message and the exit remain.
    ASSERT_EQ(mkdir("error.log", 0755), 0);
    Partie p;
    EXPECT_EXIT(PartieTestZugang::fehler(p, zug("e2e5"), 689, nullptr, nullptr), ::testing::ExitedWithCode(1),
                "Zeile 689");
}
