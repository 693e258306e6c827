// `tessel`: the chess kernel on the command line, for scripts and for our own checks.

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "Common.h"

namespace
{
// A row ties the name matched against the first argument to the function that receives the
// remaining arguments. It also holds the usage text and description that the help prints.
struct Befehl
{
    char const* name;
    int (*ausfuehren)(std::vector<std::string> const& args);
    char const* aufruf;
    char const* beschreibung;
};

// Both are declared ahead of the table because the table points to cmdHelp and hilfe loops over
// the table.
int cmdHelp(std::vector<std::string> const& args);
void hilfe(std::ostream& out);

// One row per command; commands of other parts of the kernel add their rows here.
Befehl const BEFEHLE[] = {
    {"perft", cmdPerft, "perft DEPTH [FEN] [--divide]",
     "leaf nodes of the legal-move tree (last line); --divide lists each root move first"},
    {"fen", cmdFen, "fen FEN", "the position read back as FEN"},
    {"moves", cmdMoves, "moves [FEN]", "legal moves in the kernel's order and coordinate form (e1h1 castles)"},
    {"play", cmdPlay, "play [--fen FEN] MOVE... [--pgn]",
     "executes moves (e2e4, e7e8q, e1g1 or e1h1); prints their four notations and the final FEN;\n"
     "      --pgn prints the game as the kernel writes a PGN file instead"},
    {"pgn", cmdPgn, "pgn FILE [--game N | --all]",
     "number of games; --game N: final FEN of game N; --all: per game its number, half-moves and\n"
     "      final FEN, or \"error\" and the token that matched no move (exit code 1)"},
    {"convert", cmdConvert, "convert IN OUT [--game N]",
     "converts a game between .pgn and .schach (written with mode 'S' and the book on)"},
    {"bestmove", cmdBestmove,
     "bestmove [--fen FEN] [--moves M...] --level N [--book FILE | --no-book] [--seed S] [--first]",
     "the move the computer player chooses (level = depth); book beside the program unless given;\n"
     "      --seed repeats the random pick among equal moves, --first takes the first of them"},
    {"eval", cmdEval, "eval [--fen FEN] [--moves M...]", "the kernel's evaluation of the position reached"},
    {"uci", cmdUci, "uci", "speaks the Universal Chess Interface on standard input and output"},
    {"bench", cmdBench, "bench [--levels FROM-TO]",
     "searches a fixed set of positions per level (default 1-5): time, evaluations/s, move checksum"},
    {"help", cmdHelp, "help", "this list"},
};

// Each row prints as its usage line followed by an indented description. Descriptions that contain
// line breaks carry their own indentation.
void hilfe(std::ostream& out)
{
    out << "usage: tessel COMMAND [ARGS...]\n"
                 "A FEN is one argument (quote it); castling fields may name rook files (Shredder-FEN\n"
                 "A-H/a-h, X-FEN K/Q/k/q) for Fischer-random positions. Errors exit with code 2.\n\n";
    for (Befehl const& b : BEFEHLE)
        out << "  tessel " << b.aufruf << "\n      " << b.beschreibung << '\n';
}

int cmdHelp(std::vector<std::string> const&)
{
    hilfe(std::cout);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Without a command, the help goes to standard error with the error exit code, unlike "tessel
    // help", which writes to standard output and returns 0.
    if (argc < 2)
    {
        hilfe(std::cerr);
        return werkzeug::EXIT_FEHLER;
    }
    std::string name = argv[1];
    if (name == "--help" || name == "-h")
        name = "help";
    // The program name and the command word are stripped, so each command sees only its own
    // arguments.
    std::vector<std::string> args(argv + 2, argv + argc);
    for (Befehl const& b : BEFEHLE)
    {
        // The rows are searched in order, and the first row whose name matches runs. Its return
        // value becomes the exit code.
        if (name != b.name)
            continue;
        try
        {
            return b.ausfuehren(args);
        }
        catch (werkzeug::Fehler const& e)
        {
            // Standard output is flushed first, so anything a command printed before failing
            // appears ahead of the error message.
            std::cout.flush();
            std::cerr << "tessel: " << e.what() << '\n';
            return werkzeug::EXIT_FEHLER;
        }
        catch (std::exception const& e)
        {
            std::cout.flush();
            std::cerr << "tessel: " << name << " failed: " << e.what() << '\n';
            return werkzeug::EXIT_FEHLER;
        }
    }
    std::cerr << "tessel: unknown command \"" << name << "\" (tessel help lists the commands)\n";
    return werkzeug::EXIT_FEHLER;
}
