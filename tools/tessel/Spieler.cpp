// The computer player on the command line: bestmove, eval, uci and bench.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Commands.h"
#include "Common.h"
#include "tessel/Suchstatistik.h"

using werkzeug::Fehler;

namespace
{
// The opening book installed beside the program.
std::string standardBuch()
{
    // The path buffer has room for one character less than its size; readlink does not terminate
    // the string, so the std::string below is built from the returned length n instead.
    char pfad[4096];
    // If this fails (n <= 0), the bare file name is returned, so the book is looked up relative to
    // the working directory.
    ssize_t n = readlink("/proc/self/exe", pfad, sizeof pfad - 1);
    if (n <= 0)
        return "Eroeffnung.txt";
    std::string s(pfad, static_cast<std::size_t>(n));
    // This keeps everything up to and including the last slash. For example, "/usr/bin/tessel"
    // becomes "/usr/bin/Eroeffnung.txt". With no slash, rfind gives npos, npos + 1 wraps to 0, and
    // only the file name remains.
    return s.substr(0, s.rfind('/') + 1) + "Eroeffnung.txt";
}

// Whether the move is castling in the kernel's form: the king onto its own rook.
bool istRochade(Brett const& brett, Zug const& z)
{
    Figur k = brett.GetFigur(z.GetVonB(), z.GetVonZ());
    Figur t = brett.GetFigur(z.GetNachB(), z.GetNachZ());
    // Both squares are read from the board before the move. The letters come from GetName(true),
    // so one rule covers both colours, and the colour check keeps a king taking an enemy rook from
    // counting as castling.
    return k.GetName(true) == 'K' && t.GetName(true) == 'T' && t.GetFarbe() == k.GetFarbe();
}

// Coordinate form for other programs: lower-case promotion letter; castling as the king's
// two-file step when king and rook stand on their standard files, else king onto rook.
std::string ausgabe(Brett const& vorher, Zug const& z, bool chess960)
{
    Zug aus = z;
    // In standard chess, a king on file 4 that lands on its rook on file 7 leaves as a step to
    // file 6, and one that lands on the rook on file 0 leaves as a step to file 2. Under chess960
    // the king-onto-rook form passes through unchanged.
    if (!chess960 && istRochade(vorher, z) && z.GetVonB() == 4 && (z.GetNachB() == 0 || z.GetNachB() == 7))
        aus.SetNachB(z.GetNachB() == 0 ? 2 : 6);
    // The move is rebuilt with promotion 0 so that koordinaten writes only the two squares. The
    // promotion letter is then added below in the lower-case form UCI uses.
    std::string s = werkzeug::koordinaten(Zug(aus.GetVonB(), aus.GetVonZ(), aus.GetNachB(), aus.GetNachZ(), 0));
    // The kernel's promotion letters D, T, L and S map to q, r, b and n. Any other value adds
    // nothing, as for an ordinary move.
    switch (z.GetUmwandlung())
    {
    case 'D': s += 'q'; break;
    case 'T': s += 'r'; break;
    case 'L': s += 'b'; break;
    case 'S': s += 'n'; break;
    default: break;
    }
    return s;
}

// Plays coordinate moves on the game; the error names the move the kernel refuses.
void spiele(Partie& partie, std::vector<std::string> const& zuege, char const* befehl)
{
    for (std::string const& text : zuege)
    {
        Zug zug = werkzeug::leseZug(text);
        // Moves are played in order, and the first refusal stops the loop. The FEN in the message
        // is the position just before the refused move.
        if (!partie.Setzen(zug, nullptr))
            throw Fehler(std::string(befehl) + ": the kernel refuses the move " + text + " in " +
                         partie.GetAktuellesBrett().GetFEN());
    }
}

struct Aufruf
{
    std::string fen = werkzeug::START_FEN;
    std::vector<std::string> zuege;
    // -1 means that no --level was given. leseAufruf rejects this afterwards for the search
    // commands.
    int stufe = -1;
    // The default book is worked out again for each Aufruf. --book replaces it, and --no-book only
    // clears mitBuch.
    std::string buch = standardBuch();
    bool mitBuch = true;
    // buchGesetzt and mitBuch together detect --book and --no-book in either order, so whichever
    // comes second raises the error.
    bool buchGesetzt = false;
    bool saatGesetzt = false;
    unsigned saat = 0;
    bool erster = false;
};

Aufruf leseAufruf(std::vector<std::string> const& args, char const* befehl, bool suche)
{
    Aufruf a;
    // A value must exist and must not start with "--", so "--fen --level 3" fails instead of
    // taking "--level" as the FEN. On success, i is moved onto the value.
    auto wert = [&](std::size_t& i) -> std::string const& {
        if (i + 1 >= args.size() || args[i + 1].rfind("--", 0) == 0)
            throw Fehler(std::string(befehl) + ": " + args[i] + " needs a value");
        return args[++i];
    };
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        std::string const& a_ = args[i];
        if (a_ == "--fen")
            a.fen = wert(i);
        else if (a_ == "--moves")
        {
            // --moves takes every following token up to the next option, so the list may be empty.
            // A second --moves appends to the first.
            while (i + 1 < args.size() && args[i + 1].rfind("--", 0) != 0)
                a.zuege.push_back(args[++i]);
        }
        else if (suche && a_ == "--level")
            a.stufe = static_cast<int>(werkzeug::leseZahl(wert(i), "level", 1, 20));
        else if (suche && a_ == "--book")
        {
            if (!a.mitBuch)
                throw Fehler(std::string(befehl) + ": --book and --no-book exclude each other");
            a.buch = wert(i);
            a.buchGesetzt = true;
        }
        else if (suche && a_ == "--no-book")
        {
            if (a.buchGesetzt)
                throw Fehler(std::string(befehl) + ": --book and --no-book exclude each other");
            a.mitBuch = false;
        }
        else if (suche && a_ == "--seed")
        {
            // The seed is accepted over the full unsigned 32-bit range before it is narrowed to
            // unsigned.
            a.saat = static_cast<unsigned>(werkzeug::leseZahl(wert(i), "seed", 0, 4294967295LL));
            a.saatGesetzt = true;
        }
        else if (suche && a_ == "--first")
            a.erster = true;
        else
            throw Fehler(std::string(befehl) + ": unknown argument " + a_ + " (tessel help)");
    }
    // When suche is false (eval), only --fen and --moves get past the chain above, because every
    // search option is guarded by suche.
    if (suche && a.stufe < 0)
        throw Fehler(std::string(befehl) + ": --level N is required");
    return a;
}

// ---- UCI ----------------------------------------------------------------------------------

std::string klein(std::string s)
{
    // Each char is cast to unsigned char before tolower, because a negative char value would be
    // undefined for tolower.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

class UciSitzung
{
public:
    // Level starts at 3, the default announced in the uci reply. The book file starts at the same
    // path that reply advertises.
    explicit UciSitzung(std::ostream& aus) : out(aus), buchDatei(standardBuch()) {}

    // Returns false on quit.
    bool zeile(std::string const& text);

private:
    void position(std::vector<std::string> const& w);
    void go(std::vector<std::string> const& w);
    void setoption(std::vector<std::string> const& w);
    void info(std::string const& text) { out << "info string " << text << std::endl; }

    std::ostream& out;
    int level = 3;
    bool eigenesBuch = true;
    std::string buchDatei;
    bool chess960 = false;

    // The game is kept between position commands that extend it, so the book stays off once
    // it had nothing, as in a game of the chess program.
    Partie partie;
    // startFen, gespielt and neuesSpiel decide whether the next position command only extends
    // partie. gespielt holds exactly the move strings already played on it.
    std::string startFen = werkzeug::START_FEN;
    std::vector<std::string> gespielt;
    bool neuesSpiel = true;
};

bool UciSitzung::zeile(std::string const& text)
{
    std::istringstream in(text);
    std::vector<std::string> w;
    // Splitting on whitespace makes spacing irrelevant. A blank line yields no tokens and is
    // ignored.
    for (std::string t; in >> t;)
        w.push_back(t);
    if (w.empty())
        return true;
    std::string const& befehl = w[0];
    if (befehl == "uci")
    {
        Tessel t;
        out << "id name Tessel " << t.TesselVersion() << '\n'
            << "id author the Tessel developers\n"
            << "option name Level type spin default 3 min 1 max 7\n"
            << "option name OwnBook type check default true\n"
            << "option name BookFile type string default " << standardBuch() << '\n'
            << "option name UCI_Chess960 type check default false\n"
            << "uciok" << std::endl;
    }
    else if (befehl == "isready")
        out << "readyok" << std::endl;
    else if (befehl == "ucinewgame")
        neuesSpiel = true;
    else if (befehl == "setoption")
        setoption(w);
    else if (befehl == "position")
        position(w);
    else if (befehl == "go")
        go(w);
    else if (befehl == "quit")
        return false;
    else if (befehl == "stop" || befehl == "ponderhit" || befehl == "debug" || befehl == "register")
    {
        // The search cannot be interrupted and has already answered.
    }
    else
        info("unknown command ignored: " + befehl);
    return true;
}

void UciSitzung::setoption(std::vector<std::string> const& w)
{
    // setoption name <name...> [value <value...>]
    std::string name, wert;
    std::string* ziel = nullptr;
    // Tokens before "name" are dropped. Tokens after it collect into name until "value", and later
    // tokens collect into wert, joined by single spaces. For example, "setoption name BookFile
    // value my book.txt" gives name "BookFile" and wert "my book.txt".
    for (std::size_t i = 1; i < w.size(); ++i)
    {
        if (w[i] == "name" && ziel == nullptr)
            ziel = &name;
        else if (w[i] == "value" && ziel == &name)
            ziel = &wert;
        else if (ziel)
            *ziel += (ziel->empty() ? "" : " ") + w[i];
    }
    std::string n = klein(name);
    if (n == "level")
    {
        try
        {
            // A value outside 1..7 or not a number leaves the previous level in place and is
            // reported as an info string.
            level = static_cast<int>(werkzeug::leseZahl(wert, "Level", 1, 7));
        }
        catch (Fehler const& e)
        {
            info(e.what());
        }
    }
    else if (n == "ownbook")
        eigenesBuch = klein(wert) == "true";
    else if (n == "bookfile")
        buchDatei = wert;
    else if (n == "uci_chess960")
        chess960 = klein(wert) == "true";
    else
        info("unknown option ignored: " + name);
}

void UciSitzung::position(std::vector<std::string> const& w)
{
    std::size_t i = 1;
    std::string fen;
    if (i < w.size() && w[i] == "startpos")
    {
        fen = werkzeug::START_FEN;
        ++i;
    }
    else if (i < w.size() && w[i] == "fen")
    {
        ++i;
        // The FEN is every token up to "moves", rejoined with single spaces, because UCI sends it
        // as several words.
        while (i < w.size() && w[i] != "moves")
            fen += (fen.empty() ? "" : " ") + w[i++];
    }
    else
    {
        info("position needs startpos or fen");
        return;
    }
    std::vector<std::string> zuege;
    if (i < w.size() && w[i] == "moves")
        zuege.assign(w.begin() + static_cast<std::ptrdiff_t>(i) + 1, w.end());

    // This is a continuation only if the session is not marked new, the start FEN is identical,
    // and the new list begins with every move already played. For example, after "startpos moves
    // e2e4 e7e5", the command "startpos moves e2e4 e7e5 g1f3" plays only g1f3.
    bool fortsetzung = !neuesSpiel && fen == startFen && zuege.size() >= gespielt.size() &&
                       std::equal(gespielt.begin(), gespielt.end(), zuege.begin());
    if (!fortsetzung)
    {
        Brett start;
        try
        {
            start = werkzeug::leseStellung(fen);
        }
        catch (Fehler const& e)
        {
            // On an unreadable FEN, the old game and the neuesSpiel flag stay as they were.
            info(e.what());
            return;
        }
        // The game is rebuilt with the current book file, which clears what partie remembered
        // about the book.
        partie = Partie(start, buchDatei, Tessel());
        startFen = fen;
        gespielt.clear();
        neuesSpiel = false;
    }
    // Playing resumes at gespielt.size(), so on a continuation only the new tail is played, and on
    // a rebuild the whole list is played.
    for (std::size_t k = gespielt.size(); k < zuege.size(); ++k)
    {
        bool gut = true;
        try
        {
            gut = partie.Setzen(werkzeug::leseZug(zuege[k]), nullptr);
        }
        catch (Fehler const&)
        {
            gut = false;
        }
        if (!gut)
        {
            // Moves before the illegal one remain played and recorded in gespielt.
            info("illegal move " + zuege[k] + " in " + partie.GetAktuellesBrett().GetFEN() +
                 "; the position stays before it");
            // The next position command rebuilds the game from scratch.
            neuesSpiel = true;
            return;
        }
        gespielt.push_back(zuege[k]);
    }
}

void UciSitzung::go(std::vector<std::string> const& w)
{
    int tiefe = level;
    // The loop stops one short of the end so that w[i + 1] always exists. If "depth" appears
    // several times, the last valid value wins. An invalid value keeps the level.
    for (std::size_t i = 1; i + 1 < w.size(); ++i)
        if (w[i] == "depth")
        {
            try
            {
                tiefe = static_cast<int>(werkzeug::leseZahl(w[i + 1], "depth", 1, 20));
            }
            catch (Fehler const& e)
            {
                info(e.what());
            }
        }
    // A BookFile option set after the game was built only reaches the game here, just before the
    // search.
    if (partie.GetEroeffnungsBuchFileName() != buchDatei)
        partie.SetEroeffnungsBuchFile(buchDatei);
    Brett vorher = partie.GetAktuellesBrett();
    // The final true lets the kernel pick at random among equally good moves, in the same way as
    // bestmove without --first.
    Zug zug = partie.BerechneZug(eigenesBuch, tiefe, true);
    // The legal moves are checked after the search. With none (mate or stalemate), the returned
    // move is discarded and "(none)" is sent.
    std::vector<Zug> legal = partie.GetMoeglicheZuege();
    if (legal.empty())
    {
        out << "bestmove (none)" << std::endl;
        return;
    }
    // The score the kernel gives: the evaluation after the chosen move, from the mover's side.
    Partie danach = partie;
    // The search runs on a copy, so partie itself stays at the position before the move for the
    // next position command.
    if (danach.Setzen(zug, nullptr))
    {
        double b = danach.Bewertung();
        bool weiss = vorher.GetAmZug() == 'W';
        Tessel const& t = partie.GetKernel();
        out << "info depth " << tiefe << " score ";
        // Either of the kernel's win values is reported as mate in 1. Any other value is scaled to
        // centipawns.
        if (b == t.SiegWertWeiss || b == t.SiegWertSchwarz)
            out << "mate 1";
        else
            out << "cp " << static_cast<long>(std::lround(100.0 * (weiss ? b : -b)));
        out << std::endl;
    }
    out << "bestmove " << ausgabe(vorher, zug, chess960) << std::endl;
}

// ---- bench --------------------------------------------------------------------------------

struct BenchStellung
{
    char const* fen;
    // This is a space-separated list of coordinate moves, which cmdBench splits and plays through
    // spiele.
    char const* zuege;  // played from the FEN first, so openings keep their history
};

// The table has 24 rows. With an even count, each level's median is the mean of the 12th and 13th
// fastest times.
BenchStellung const BENCH[] = {
    {werkzeug::START_FEN, ""},
    {werkzeug::START_FEN, "e2e4 e7e5 g1f3 b8c6 f1b5 a7a6"},
    {werkzeug::START_FEN, "d2d4 g8f6 c2c4 e7e6 b1c3 f8b4"},
    {werkzeug::START_FEN, "e2e4 c7c5 g1f3 d7d6 d2d4 c5d4 f3d4 g8f6 b1c3 a7a6"},
    {werkzeug::START_FEN, "e2e4 e7e6 d2d4 d7d5 b1c3 g8f6 c1g5 f8e7"},
    {werkzeug::START_FEN, "c2c4 e7e5 b1c3 g8f6 g2g3 d7d5 c4d5 f6d5"},
    {"r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1", ""},
    {"r1bq1rk1/pp2bppp/2n2n2/3p4/3P4/2NB1N2/PP3PPP/R1BQ1RK1 w - - 0 10", ""},
    {"r4rk1/1pp1qppp/p1np1n2/2b1p1B1/2B1P1b1/P1NP1N2/1PP1QPPP/R4RK1 w - - 0 10", ""},
    {"r2q1rk1/pp1bbppp/2n1pn2/3p4/2PP4/2N1PN2/PP1BBPPP/R2Q1RK1 b - - 3 9", ""},
    {"2rq1rk1/pb2bppp/1pn1pn2/2pp4/3P4/1PNBPN2/PB3PPP/2RQ1RK1 w - - 0 12", ""},
    {"r1b2rk1/2q1bppp/p2ppn2/1p6/3BPP2/2N2B2/PPPQ2PP/R4R1K w - - 0 14", ""},
    {"3r1rk1/p4ppp/1qp1pn2/8/2PP4/1Q3N2/P4PPP/3RR1K1 b - - 0 20", ""},
    {"r4rk1/pp3ppp/2n5/3q4/3P4/5N2/PP3PPP/R2Q1RK1 w - - 0 16", ""},
    {"8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1", ""},
    {"6k1/5ppp/8/8/8/8/5PPP/3R2K1 w - - 0 30", ""},
    {"8/5pk1/6p1/8/3K4/8/5PP1/8 w - - 0 40", ""},
    {"8/8/4k3/8/2K5/8/3Q4/8 w - - 0 50", ""},
    {"4k3/8/8/8/8/8/4P3/4K3 w - - 0 45", ""},
    {"8/8/1p2k3/p1p5/P1P5/1P2K3/8/8 w - - 0 35", ""},
    {"r5k1/5ppp/8/8/8/8/5PPP/1R4K1 b - - 0 30", ""},
    {"2r3k1/1q3ppp/8/8/8/8/1Q3PPP/2R3K1 w - - 0 28", ""},
    {"8/3k4/8/2n5/8/5B2/3K4/8 w - - 0 60", ""},
    {"6k1/8/6K1/8/8/8/8/7R w - - 0 70", ""},
};

// One 32-bit FNV-1a step per byte: xor the byte in, then multiply by the FNV prime. The caller
// starts from the FNV offset basis and chains the calls.
std::uint32_t fnv(std::uint32_t h, std::string const& s)
{
    for (unsigned char c : s)
    {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}
} // namespace

int cmdBestmove(std::vector<std::string> const& args)
{
    Aufruf a = leseAufruf(args, "bestmove", true);
    // With --no-book, the game gets an empty book name, and mitBuch also tells BerechneZug not to
    // use the book.
    Partie partie(werkzeug::leseStellung(a.fen), a.mitBuch ? a.buch : std::string(), Tessel());
    spiele(partie, a.zuege, "bestmove");
    // The seed is set after the moves are played and right before the search, so the same seed and
    // arguments repeat the same random choice among equal moves.
    if (a.saatGesetzt)
        TesselZufallStart(a.saat);
    // The board before the move is kept because ausgabe must see the rook still on the king's
    // target square to recognise castling.
    Brett vorher = partie.GetAktuellesBrett();
    // --first turns off the random pick and takes the first of the tied moves.
    Zug zug = partie.BerechneZug(a.mitBuch, a.stufe, !a.erster);
    if (partie.GetMoeglicheZuege().empty())
        std::cout << "(none)\n";
    else
        std::cout << ausgabe(vorher, zug, false) << '\n';
    return 0;
}

int cmdEval(std::vector<std::string> const& args)
{
    Aufruf a = leseAufruf(args, "eval", false);
    // No book is needed here, because eval never searches.
    Partie partie(werkzeug::leseStellung(a.fen), std::string(), Tessel());
    spiele(partie, a.zuege, "eval");
    // 17 significant digits let the printed double be read back to the same value.
    std::cout << std::setprecision(17) << partie.Bewertung() << '\n';
    return 0;
}

int cmdUci(std::vector<std::string> const& args)
{
    if (!args.empty())
        throw Fehler("uci takes no arguments");
    UciSitzung sitzung(std::cout);
    // The loop ends at end of input or on quit. Both give exit code 0.
    for (std::string zeile; std::getline(std::cin, zeile);)
        if (!sitzung.zeile(zeile))
            break;
    return 0;
}

int cmdBench(std::vector<std::string> const& args)
{
    int von = 1, bis = 5;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--levels" && i + 1 < args.size())
        {
            std::string s = args[++i];
            // "2-6" gives levels 2 to 6, and "4" gives 4 to 4, since with no dash bis equals von.
            // A --levels with no following value falls through to the unknown-argument error.
            std::size_t strich = s.find('-');
            von = static_cast<int>(werkzeug::leseZahl(s.substr(0, strich), "level", 1, 20));
            bis = strich == std::string::npos ? von
                                              : static_cast<int>(werkzeug::leseZahl(s.substr(strich + 1), "level", 1, 20));
            if (bis < von)
                throw Fehler("bench: --levels wants FROM-TO with FROM <= TO");
        }
        else
            throw Fehler("bench: unknown argument " + args[i] + " (tessel help)");
    }
    std::size_t anzahl = sizeof BENCH / sizeof BENCH[0];
    std::cout << "positions: " << anzahl << ", book off, first of the tied moves\n";
    for (int stufe = von; stufe <= bis; ++stufe)
    {
        std::vector<double> zeiten;
        std::uint64_t bewertungen = 0;
        std::uint32_t pruefsumme = 2166136261u;
        for (BenchStellung const& b : BENCH)
        {
            // Each position gets a fresh game without a book, and the searches use the first tied
            // move. This makes the checksum depend only on the kernel's search.
            Partie partie(werkzeug::leseStellung(b.fen), std::string(), Tessel());
            std::istringstream in(b.zuege);
            std::vector<std::string> zuege;
            for (std::string z; in >> z;)
                zuege.push_back(z);
            spiele(partie, zuege, "bench");
            // TesselBewertungen is read as a running counter, so the evaluations of one search are
            // the difference taken around it.
            std::uint64_t vorher = TesselBewertungen();
            auto start = std::chrono::steady_clock::now();
            Zug zug = partie.BerechneZug(false, stufe, false);
            auto ende = std::chrono::steady_clock::now();
            bewertungen += TesselBewertungen() - vorher;
            zeiten.push_back(std::chrono::duration<double>(ende - start).count());
            // Each chosen move plus ";" is hashed in table order, so a different move at any
            // position, or a different order, changes the checksum printed for that level.
            pruefsumme = fnv(pruefsumme, werkzeug::koordinaten(zug) + ";");
        }
        double summe = 0;
        for (double t : zeiten)
            summe += t;
        std::vector<double> sortiert = zeiten;
        std::sort(sortiert.begin(), sortiert.end());
        // With an odd count the middle element is used. With an even count, the two middle
        // elements are averaged.
        double median = sortiert.size() % 2 ? sortiert[sortiert.size() / 2]
                                            : (sortiert[sortiert.size() / 2 - 1] + sortiert[sortiert.size() / 2]) / 2;
        char zeile[256];
        std::snprintf(zeile, sizeof zeile,
                      "level %d: total %.3f s, median %.4f s, max %.4f s per position, %llu evaluations, "
                      "%.0f evaluations/s, checksum %08x\n",
                      stufe, summe, median, sortiert.back(), static_cast<unsigned long long>(bewertungen),
                      summe > 0 ? static_cast<double>(bewertungen) / summe : 0.0, pruefsumme);
        std::cout << zeile << std::flush;
    }
    return 0;
}
