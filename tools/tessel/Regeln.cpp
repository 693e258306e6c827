// The rules commands of the `tessel` tool: perft, fen, moves, play.

#include <iostream>

#include "Commands.h"
#include "Common.h"

using werkzeug::Fehler;

namespace
{
// Splits flags (arguments starting with "--") from the others.
void trenne(std::vector<std::string> const& args, std::vector<std::string>& frei, std::vector<std::string>& flags)
{
    // The order of arguments is kept within each list.
    for (std::string const& a : args)
        (a.rfind("--", 0) == 0 ? flags : frei).push_back(a);
}

void keineFlags(std::vector<std::string> const& flags)
{
    if (!flags.empty())
        throw Fehler("unknown option " + flags.front());
}

std::string einFen(std::vector<std::string> const& frei, std::size_t ab, char const* befehl)
{
    // No free argument from ab on means the start position, and one means that FEN. More than one
    // is an error, because an unquoted FEN arrives split into six arguments.
    if (frei.size() > ab + 1)
        throw Fehler(std::string(befehl) + ": give the FEN as one argument (quote it in the shell)");
    return frei.size() == ab + 1 ? frei[ab] : werkzeug::START_FEN;
}
} // namespace

int cmdPerft(std::vector<std::string> const& args)
{
    std::vector<std::string> frei, flags;
    trenne(args, frei, flags);
    bool teilen = false;
    for (std::string const& f : flags)
    {
        if (f != "--divide")
            throw Fehler("perft: unknown option " + f);
        teilen = true;
    }
    if (frei.empty())
        throw Fehler("perft: missing DEPTH (usage: tessel perft DEPTH [FEN] [--divide])");
    // Depth 0 to 64 is accepted; the optional FEN is the free argument after DEPTH.
    int tiefe = static_cast<int>(werkzeug::leseZahl(frei[0], "depth", 0, 64));
    Partie partie(werkzeug::leseStellung(einFen(frei, 1, "perft")), std::string(), Tessel());

    if (!teilen)
    {
        std::cout << partie.Perft(tiefe) << '\n';
        return 0;
    }
    std::uint64_t summe = 0;
    // At depth 0 the total starts at 1; otherwise it is the sum of the per-move counts printed
    // above it.
    if (tiefe == 0)
        summe = 1;
    for (auto const& [zug, anzahl] : partie.PerftJeZug(tiefe))
    {
        std::cout << werkzeug::koordinaten(zug) << ": " << anzahl << '\n';
        summe += anzahl;
    }
    std::cout << '\n' << summe << '\n';
    return 0;
}

int cmdFen(std::vector<std::string> const& args)
{
    std::vector<std::string> frei, flags;
    trenne(args, frei, flags);
    keineFlags(flags);
    if (frei.empty())
        throw Fehler("fen: missing FEN (usage: tessel fen FEN)");
    std::cout << werkzeug::leseStellung(einFen(frei, 0, "fen")).GetFEN() << '\n';
    return 0;
}

int cmdMoves(std::vector<std::string> const& args)
{
    std::vector<std::string> frei, flags;
    trenne(args, frei, flags);
    keineFlags(flags);
    Partie partie(werkzeug::leseStellung(einFen(frei, 0, "moves")), std::string(), Tessel());
    std::string zeile;
    // All moves go on one line, space-separated in the kernel's coordinate form; a position with
    // none prints an empty line.
    for (Zug const& zug : partie.GetMoeglicheZuege())
    {
        if (!zeile.empty())
            zeile += ' ';
        zeile += werkzeug::koordinaten(zug);
    }
    std::cout << zeile << '\n';
    return 0;
}

int cmdPlay(std::vector<std::string> const& args)
{
    std::string fen = werkzeug::START_FEN;
    std::vector<std::string> zuege;
    bool pgn = false;  // --pgn: the game as the kernel's PGN writer gives it, nothing else
    // Options and moves may be mixed in any order; --fen takes the next argument as its value, and
    // a later --fen replaces an earlier one.
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--pgn")
            pgn = true;
        else if (args[i] == "--fen")
        {
            if (i + 1 >= args.size())
                throw Fehler("play: --fen needs a FEN");
            fen = args[++i];
        }
        else if (args[i].rfind("--", 0) == 0)
            throw Fehler("play: unknown option " + args[i]);
        else
            zuege.push_back(args[i]);
    }

    Partie partie(werkzeug::leseStellung(fen), std::string(), Tessel());
    for (std::string const& text : zuege)
    {
        Zug zug = werkzeug::leseZug(text);
        if (!partie.Setzen(zug, nullptr))
        {
            // Flushing first puts the lines of the moves already played on stdout before the error
            // appears on stderr.
            std::cout.flush();
            throw Fehler("play: the kernel refuses the move " + text + " in " + partie.GetAktuellesBrett().GetFEN());
        }
        if (pgn)
            continue;
        // The move is read back from the game rather than taken from the parsed text, and printed
        // in four ToString forms, tab-separated.
        Zug z = partie.GetZug(partie.GetAnzahlZuege() - 1);
        std::cout << z.ToString(true, true) << '\t' << z.ToString(true, false) << '\t' << z.ToString(false, true)
                  << '\t' << z.ToString(false, false) << '\n';
    }
    // With --pgn only the PGN is printed; without it, the final FEN follows the move lines.
    if (pgn)
        partie.SchreibePgnFile(std::cout);
    else
        std::cout << partie.GetAktuellesBrett().GetFEN() << '\n';
    return 0;
}
