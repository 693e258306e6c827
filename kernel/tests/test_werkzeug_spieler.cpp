// The computer player commands of the `tessel` tool: bestmove, eval, bench, and a scripted
// UCI conversation in which the engine plays a whole game against itself.

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iomanip>
#include <poll.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "ReferenzSpieler.h"
#include "Werkzeug.h"
#include "tessel/Kernel.h"

using werkzeugtest::tessel;

namespace
{
// The opening book from the source tree, used by the seeded bestmove check and by the self-play
// game.
std::string const BUCH = std::string(TESSEL_SOURCE_DIR) + "/kernel/data/Eroeffnung.txt";

// Writes the text into gtest's temp directory and returns the path. The book lines written by
// these tests use "#", moves separated by spaces, and a closing ";".
std::string buchDatei(char const* name, std::string const& inhalt)
{
    std::string pfad = ::testing::TempDir() + name;
    std::ofstream(pfad) << inhalt;
    return pfad;
}

// `tessel uci` as a child process, spoken to line by line.
class Uci
{
public:
    // Starts `tessel uci` as a child with two pipes: hin carries lines to the child's standard
    // input, her brings its standard output back. If a pipe fails, all descriptors stay at -1, and
    // sende then fails its assertion.
    Uci()
    {
        int hin[2], her[2];
        if (pipe(hin) != 0 || pipe(her) != 0)
            return;
        kind = fork();
        // In the child, the pipe ends are placed on descriptors 0 and 1 before execl. If exec
        // fails, _exit(127) ends the child without running the test process's exit handlers.
        if (kind == 0)
        {
            dup2(hin[0], 0);
            dup2(her[1], 1);
            close(hin[1]);
            close(her[0]);
            execl(TESSEL_TOOL, "tessel", "uci", static_cast<char*>(nullptr));
            _exit(127);
        }
        // The parent closes the child's ends. Otherwise it would still hold her's write end, and
        // read would never see end of file after the child exits.
        close(hin[0]);
        close(her[1]);
        schreiben = hin[1];
        lesen = her[0];
        // With SIGPIPE ignored, a write to a dead child returns an error that ASSERT_EQ reports,
        // instead of the signal ending the test process.
        signal(SIGPIPE, SIG_IGN);
    }

    // Closes both pipe ends. If ende() never reaped the child, it is killed and waited for, so no
    // child outlives the test.
    ~Uci()
    {
        if (schreiben >= 0)
            close(schreiben);
        if (lesen >= 0)
            close(lesen);
        if (kind > 0 && !beendet)
        {
            kill(kind, SIGKILL);
            waitpid(kind, nullptr, 0);
        }
    }

    // A short or failed write fails the assertion, which leaves only sende and not the calling
    // test.
    void sende(std::string const& zeile)
    {
        std::string s = zeile + "\n";
        ASSERT_EQ(write(schreiben, s.data(), s.size()), static_cast<ssize_t>(s.size())) << zeile;
    }

    // The next line, or "<timeout>" / "<eof>".
    std::string zeile()
    {
        for (;;)
        {
            std::size_t ende = puffer.find('\n');
            if (ende != std::string::npos)
            {
                std::string z = puffer.substr(0, ende);
                puffer.erase(0, ende + 1);
                return z;
            }
            // Waits up to 120000 ms, two minutes, for each read. A slow but steady stream never
            // times out, and a fragment left without a newline at end of file is never returned.
            pollfd p{lesen, POLLIN, 0};
            if (poll(&p, 1, 120000) <= 0)
                return "<timeout>";
            char b[4096];
            ssize_t n = read(lesen, b, sizeof b);
            if (n <= 0)
                return "<eof>";
            puffer.append(b, static_cast<std::size_t>(n));
        }
    }

    // Lines up to and including the first that starts with the prefix.
    std::vector<std::string> bis(std::string const& anfang)
    {
        std::vector<std::string> zeilen;
        for (;;)
        {
            std::string z = zeile();
            zeilen.push_back(z);
            if (z.rfind(anfang, 0) == 0 || z == "<timeout>" || z == "<eof>")
                return zeilen;
        }
    }

    // Closing the write end gives the child end of file on its input. The result is the exit code,
    // or -1 after death by a signal, and beendet keeps the destructor from killing a child already
    // reaped.
    int ende()
    {
        close(schreiben);
        schreiben = -1;
        int status = 0;
        waitpid(kind, &status, 0);
        beendet = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t kind = -1;
    int schreiben = -1, lesen = -1;
    bool beendet = false;
    // Bytes already read from the child but not yet returned as lines.
    std::string puffer;
};

// Returns the text after "bestmove ", 9 characters. Any other last line is wrapped in angle
// brackets, so "<timeout>" becomes "<<timeout>>" and callers can spot failure by '<'.
std::string bestmove(std::vector<std::string> const& zeilen)
{
    std::string const& z = zeilen.back();
    return z.rfind("bestmove ", 0) == 0 ? z.substr(9) : "<" + z + ">";
}

bool enthaelt(std::vector<std::string> const& zeilen, std::string const& anfang)
{
    for (std::string const& z : zeilen)
        if (z.rfind(anfang, 0) == 0)
            return true;
    return false;
}
} // namespace

TEST(WerkzeugSpieler, BestmoveIstDerZugDesKernels)
{
    // Without the random pick: the kernel's first best move, in coordinate form.
    Partie p;
    // Zug takes 0-based file and rank, so (4, 1, 4, 3) is e2e4, the same move the tool gets
    // through --moves.
    ASSERT_TRUE(p.Setzen(Zug(4, 1, 4, 3)));
    std::string erwartet = referenz::text(p.BerechneZug(false, 3, false));
    // --no-book and --first match the kernel call's first and third arguments, both false: no book
    // and no random pick.
    auto lauf = tessel({"bestmove", "--moves", "e2e4", "--level", "3", "--no-book", "--first"});
    EXPECT_EQ(lauf.code, 0) << lauf.fehler;
    EXPECT_EQ(lauf.aus, erwartet + "\n");

    // With a seed the random pick repeats, and it is the kernel's pick for that seed.
    Partie q(Brett(), BUCH, Tessel());
    // The in-process pick and the tool's pick use the same seed 4711. Running the tool twice shows
    // that the pick repeats.
    TesselZufallStart(4711);
    std::string buchzug = referenz::text(q.BerechneZug(true, 1, true));
    for (int i = 0; i < 2; ++i)
    {
        auto b = tessel({"bestmove", "--level", "1", "--seed", "4711", "--book", BUCH});
        EXPECT_EQ(b.aus, buchzug + "\n") << b.fehler;
    }
}

TEST(WerkzeugSpieler, RochadeUndUmwandlungInKoordinaten)
{
    // The book gives castling as king onto rook, e1h1, while the tool prints it in the standard
    // form e1g1.
    std::string buch = buchDatei("werkzeug_buch.txt", "# e2e4  e7e5  g1f3  b8c6  f1c4  f8c5  e1h1  g8f6;\n");
    std::vector<std::string> vorher = {"bestmove", "--moves", "e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5",
                                       "--level", "1", "--book", buch};
    auto lauf = tessel(vorher);
    EXPECT_EQ(lauf.aus, "e1g1\n") << lauf.fehler;
    // Both castling forms are accepted as input.
    for (char const* rochade : {"e1g1", "e1h1"})
    {
        auto b = tessel({"bestmove", "--moves", "e2e4", "e7e5", "g1f3", "b8c6", "f1c4", "f8c5", rochade, "--level",
                         "1", "--book", buch});
        EXPECT_EQ(b.aus, "g8f6\n") << rochade << ": " << b.fehler;
    }
    // A promotion is printed with a lowercase English letter after the squares.
    auto umwandlung = tessel({"bestmove", "--fen", "4k3/P7/8/8/8/8/8/4K3 w - - 0 1", "--level", "2", "--no-book"});
    EXPECT_EQ(umwandlung.aus, "a7a8q\n") << umwandlung.fehler;
    // With no legal move, the tool still exits 0 and prints "(none)".
    auto matt = tessel({"bestmove", "--fen", "7k/6Q1/6K1/8/8/8/8/8 b - - 0 1", "--level", "2"});
    EXPECT_EQ(matt.code, 0);
    EXPECT_EQ(matt.aus, "(none)\n");
}

// The position reached by three moves must give the kernel's own Bewertung, printed with 17
// significant digits. That precision is enough to carry a double without loss.
TEST(WerkzeugSpieler, EvalMitSiebzehnStellen)
{
    Partie p;
    for (Zug z : {Zug(4, 1, 4, 3), Zug(2, 6, 2, 4), Zug(6, 0, 5, 2)})
        ASSERT_TRUE(p.Setzen(z));
    std::ostringstream erwartet;
    erwartet << std::setprecision(17) << p.Bewertung() << '\n';
    auto lauf = tessel({"eval", "--moves", "e2e4", "c7c5", "g1f3"});
    EXPECT_EQ(lauf.code, 0) << lauf.fehler;
    EXPECT_EQ(lauf.aus, erwartet.str());
    auto matt = tessel({"eval", "--fen", "rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3"});
    // With White to move and mated, eval prints -10000, which equals SiegWertSchwarz.
    EXPECT_EQ(matt.aus, "-10000\n");
}

// Every case exits with 2 and an error text that starts with "tessel: " and contains the listed
// phrase.
TEST(WerkzeugSpieler, FalscheArgumenteGebenKlareMeldungen)
{
    struct Fall
    {
        std::vector<std::string> args;
        char const* text;
    };
    // The cases cover: a missing, zero or non-numeric level; an illegal or half move; --book
    // together with --no-book; --fen with no value or a bad value; options unknown to the command,
    // such as --level for eval; a reversed bench range; and uci with arguments.
    Fall const faelle[] = {
        {{"bestmove"}, "--level N is required"},
        {{"bestmove", "--level", "0"}, "bad level \"0\""},
        {{"bestmove", "--level", "x"}, "bad level"},
        {{"bestmove", "--level", "2", "--moves", "e2e5"}, "refuses the move e2e5"},
        {{"bestmove", "--level", "2", "--moves", "e2"}, "bad move \"e2\""},
        {{"bestmove", "--level", "2", "--book", "x", "--no-book"}, "exclude each other"},
        {{"bestmove", "--level", "2", "--fen"}, "--fen needs a value"},
        {{"bestmove", "--level", "2", "--fen", "nonsense"}, "rejects the FEN"},
        {{"bestmove", "--level", "2", "--tiefe"}, "unknown argument --tiefe"},
        {{"eval", "--level", "2"}, "unknown argument --level"},
        {{"eval", "--moves", "e7e5"}, "refuses the move e7e5"},
        {{"bench", "--levels", "3-1"}, "FROM <= TO"},
        {{"uci", "x"}, "no arguments"},
    };
    for (Fall const& f : faelle)
    {
        auto lauf = tessel(f.args);
        EXPECT_EQ(lauf.code, 2) << f.args[0];
        EXPECT_NE(lauf.fehler.find(f.text), std::string::npos) << lauf.fehler;
        EXPECT_EQ(lauf.fehler.rfind("tessel: ", 0), 0u) << lauf.fehler;
    }
}

// The header names the 24 positions. Each level line gives the total time, the evaluation rate and
// a checksum.
TEST(WerkzeugSpieler, BenchZeigtJeStufeZeitRateUndPruefsumme)
{
    auto lauf = tessel({"bench", "--levels", "1-2"});
    ASSERT_EQ(lauf.code, 0) << lauf.fehler;
    std::istringstream in(lauf.aus);
    std::string kopf, eins, zwei;
    std::getline(in, kopf);
    std::getline(in, eins);
    std::getline(in, zwei);
    EXPECT_NE(kopf.find("positions: 24"), std::string::npos) << kopf;
    EXPECT_EQ(eins.rfind("level 1: total ", 0), 0u) << eins;
    EXPECT_EQ(zwei.rfind("level 2: total ", 0), 0u) << zwei;
    EXPECT_NE(zwei.find("evaluations/s, checksum "), std::string::npos) << zwei;
    // The checksum depends only on the chosen moves: a second run gives the same.
    auto nochmal = tessel({"bench", "--levels", "2"});
    // In the second run level 2 is the only and last line. Its substring from "checksum" therefore
    // runs to the end of the output, including the newline that the first run's extracted line
    // lacks.
    EXPECT_EQ(nochmal.aus.substr(nochmal.aus.find("checksum")), zwei.substr(zwei.find("checksum")) + "\n");
}

TEST(WerkzeugSpieler, UciGespraech)
{
    Uci uci;
    uci.sende("uci");
    std::vector<std::string> hallo = uci.bis("uciok");
    // The first answer to "uci" is the id line, before the option lines and uciok.
    EXPECT_EQ(hallo.front(), "id name Tessel 6.1.0.1");
    EXPECT_TRUE(enthaelt(hallo, "option name Level type spin default 3 min 1 max 7"));
    EXPECT_TRUE(enthaelt(hallo, "option name OwnBook type check default true"));
    EXPECT_TRUE(enthaelt(hallo, "option name BookFile type string default "));
    EXPECT_TRUE(enthaelt(hallo, "option name UCI_Chess960 type check default false"));
    uci.sende("isready");
    EXPECT_EQ(uci.zeile(), "readyok");

    // Unknown commands and illegal moves are answered with a note and otherwise ignored.
    uci.sende("xyzzy");
    EXPECT_EQ(uci.zeile(), "info string unknown command ignored: xyzzy");
    uci.sende("position startpos moves e2e4 e7e6 e4e6");
    // The note starts with the refused move; anything after it is left unchecked.
    EXPECT_EQ(uci.zeile().rfind("info string illegal move e4e6", 0), 0u);
    uci.sende("position fen not a fen");
    EXPECT_EQ(uci.zeile().rfind("info string ", 0), 0u);

    // Book moves and castling in both notations.
    std::string buch = buchDatei("uci_buch.txt", "# e2e4  e7e5  g1f3  b8c6  f1c4  f8c5  e1h1  g8f6;\n");
    // The book's next move for White is e1h1. In standard mode go reports it as e1g1, and with
    // UCI_Chess960 on as e1h1, king onto rook.
    uci.sende("setoption name BookFile value " + buch);
    uci.sende("ucinewgame");
    uci.sende("position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5");
    uci.sende("go depth 1");
    EXPECT_EQ(bestmove(uci.bis("bestmove")), "e1g1");
    uci.sende("setoption name UCI_Chess960 value true");
    // A bare go in the same position must give the same book move, now in the king-onto-rook form.
    uci.sende("go");
    EXPECT_EQ(bestmove(uci.bis("bestmove")), "e1h1");
    uci.sende("setoption name UCI_Chess960 value false");
    // Castling sent as e1g1 is accepted, and the book's reply g8f6 follows.
    uci.sende("position startpos moves e2e4 e7e5 g1f3 b8c6 f1c4 f8c5 e1g1");
    uci.sende("go depth 2");
    EXPECT_EQ(bestmove(uci.bis("bestmove")), "g8f6");

    // A position without legal moves.
    uci.sende("position fen 7k/6Q1/6K1/8/8/8/8/8 b - - 0 1");
    uci.sende("go depth 3");
    EXPECT_EQ(bestmove(uci.bis("bestmove")), "(none)");
    uci.sende("stop");
    // quit must end the child with exit code 0, which ende() collects after closing its input.
    uci.sende("quit");
    EXPECT_EQ(uci.ende(), 0);
}

// The engine plays both sides over UCI. The test's own Partie replays every answer, so an illegal
// move stops the test, and the loop ends once IsSchachMatt returns non-zero or after 2000
// half-moves.
TEST(WerkzeugSpieler, UciSpieltEinePartieGegenSichSelbst)
{
    Uci uci;
    uci.sende("uci");
    ASSERT_EQ(uci.bis("uciok").back(), "uciok");
    uci.sende("setoption name Level value 2");
    uci.sende("setoption name BookFile value " + BUCH);
    uci.sende("ucinewgame");
    uci.sende("isready");
    ASSERT_EQ(uci.zeile(), "readyok");

    Partie partie;
    std::string zuege;
    int halbzuege = 0;
    char ende = 0;
    // The assignment in the condition keeps the value that stopped the loop, for the checks after
    // it.
    for (; halbzuege < 2000 && !(ende = partie.IsSchachMatt()); ++halbzuege)
    {
        // The whole game is resent from the start each turn. zuege starts with a space, so "
        // moves" + zuege reads "moves e2e4 ...".
        uci.sende("position startpos" + (zuege.empty() ? "" : " moves" + zuege));
        // Even half-moves send a bare go (Level is 2), odd ones send go depth 1, so both forms are
        // used in one game.
        uci.sende(halbzuege % 2 ? "go depth 1" : "go");
        std::vector<std::string> antwort = uci.bis("bestmove");
        std::string z = bestmove(antwort);
        ASSERT_EQ(z.find('<'), std::string::npos) << "after " << zuege << ": " << z;
        // Turns the coordinate text into a Zug with 0-based file and rank. The promotion suffix
        // maps q to D, r to T, b to L and any other letter to S.
        ASSERT_TRUE(partie.Setzen(Zug(z[0] - 'a', z[1] - '1', z[2] - 'a', z[3] - '1',
                                      z.size() > 4 ? (z[4] == 'q' ? 'D' : z[4] == 'r' ? 'T' : z[4] == 'b' ? 'L' : 'S')
                                                   : 0)))
            << "illegal " << z << " after" << zuege;
        // Every answer must contain at least one "info depth " line before bestmove.
        EXPECT_TRUE(enthaelt(antwort, "info depth ")) << z;
        zuege += " " + z;
    }
    ASSERT_NE(ende, 0) << "no result after " << halbzuege << " half-moves";
    // When the game ended with 'R', only the draw reason "Patt" is checked again. Any other result
    // is checked as well, and the engine must answer "(none)" in the final position.
    if (ende != 'R' || partie.GetRemisGrund() == "Patt")
    {
        uci.sende("position startpos moves" + zuege);
        uci.sende("go");
        EXPECT_EQ(bestmove(uci.bis("bestmove")), "(none)");
    }
    uci.sende("quit");
    EXPECT_EQ(uci.ende(), 0);
}
