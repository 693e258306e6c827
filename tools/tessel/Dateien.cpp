// The game file commands of the `tessel` tool: pgn and convert.

#include <cctype>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "Commands.h"
#include "Common.h"

using werkzeug::Fehler;

namespace
{
// Gives the lower-cased text after the last dot, or an empty string when there is none or the dot
// belongs to a directory name; e.g. "Game.PGN" gives "pgn", and "dir.v2/game" gives "".
std::string endung(std::string const& datei)
{
    std::size_t const punkt = datei.rfind('.');
    std::size_t const strich = datei.rfind('/');
    if (punkt == std::string::npos || (strich != std::string::npos && punkt < strich))
        return std::string();
    std::string e = datei.substr(punkt + 1);
    for (char& c : e)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

// The file is opened only to fail early with a plain message before a parser is built on it.
void mussLesbarSein(std::string const& datei, char const* befehl)
{
    std::ifstream in(datei, std::ios::binary);
    if (!in.is_open())
        throw Fehler(std::string(befehl) + ": cannot open " + datei);
}

// Loads game n of a PGN file; throws with the token that matched no move.
Partie pgnPartie(PgnParser& parser, std::string const& datei, unsigned long n, char const* befehl)
{
    // An empty file and a number out of range are reported apart before any game is read. On a
    // failed read, the message counts the half-moves the game holds after the attempt.
    unsigned long const anzahl = parser.GetAnzahlPartien();
    if (anzahl == 0)
        throw Fehler(std::string(befehl) + ": " + datei + " holds no game");
    if (n < 1 || n > anzahl)
        throw Fehler(std::string(befehl) + ": " + datei + " holds " + std::to_string(anzahl) +
                     (anzahl == 1 ? " game" : " games") + "; there is no game " + std::to_string(n));
    Partie partie;
    if (!parser.LesePartie(n, partie))
        throw Fehler(std::string(befehl) + ": game " + std::to_string(n) + " of " + datei +
                     " cannot be read: \"" + parser.GetFehlerText() + "\" is no move after " +
                     std::to_string(partie.GetAnzahlZuege()) + " half-moves");
    return partie;
}
} // namespace

// Three modes: --game N prints the FEN of that game's current board, --all lists every game, and
// neither prints how many games the file holds.
int cmdPgn(std::vector<std::string> const& args)
{
    std::string datei;
    unsigned long nummer = 0;
    bool alle = false;
    // Any other argument starting with "--" is rejected, so a file whose name starts with "--"
    // cannot be given.
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--game")
        {
            if (i + 1 >= args.size())
                throw Fehler("pgn: --game needs a number");
            // The value is consumed with ++i; nummer stays 0 only without --game, since leseZahl
            // allows no 0.
            nummer = static_cast<unsigned long>(werkzeug::leseZahl(args[++i], "game number", 1, 4294967295LL));
        }
        else if (args[i] == "--all")
            alle = true;
        else if (args[i].rfind("--", 0) == 0)
            throw Fehler("pgn: unknown option " + args[i]);
        else if (datei.empty())
            datei = args[i];
        else
            throw Fehler("pgn: one file only");
    }
    if (datei.empty())
        throw Fehler("pgn: which file?");
    if (alle && nummer != 0)
        throw Fehler("pgn: --game and --all exclude each other");
    mussLesbarSein(datei, "pgn");

    PgnParser parser(datei);
    if (nummer != 0)
    {
        std::cout << pgnPartie(parser, datei, nummer, "pgn").GetAktuellesBrett().GetFEN() << '\n';
        return 0;
    }
    if (!alle)
    {
        std::cout << parser.GetAnzahlPartien() << '\n';
        return 0;
    }
    // One line per game; a game that cannot be read is listed and makes the exit code 1.
    int ergebnis = 0;
    // Each line is number, half-moves and FEN, tab-separated; the count is asked of the parser on
    // every pass.
    for (unsigned long n = 1; n <= parser.GetAnzahlPartien(); ++n)
    {
        Partie partie;
        if (parser.LesePartie(n, partie))
            std::cout << n << '\t' << partie.GetAnzahlZuege() << '\t' << partie.GetAktuellesBrett().GetFEN() << '\n';
        else
        {
            std::cout << n << "\terror\t" << parser.GetFehlerText() << '\n';
            ergebnis = 1;
        }
    }
    return ergebnis;
}

int cmdConvert(std::vector<std::string> const& args)
{
    std::vector<std::string> dateien;
    unsigned long nummer = 0;
    for (std::size_t i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--game")
        {
            if (i + 1 >= args.size())
                throw Fehler("convert: --game needs a number");
            nummer = static_cast<unsigned long>(werkzeug::leseZahl(args[++i], "game number", 1, 4294967295LL));
        }
        else if (args[i].rfind("--", 0) == 0)
            throw Fehler("convert: unknown option " + args[i]);
        else
            dateien.push_back(args[i]);
    }
    if (dateien.size() != 2)
        throw Fehler("convert: give the input and the output file");
    std::string const& ein = dateien[0];
    std::string const& aus = dateien[1];
    std::string const einTyp = endung(ein);
    std::string const ausTyp = endung(aus);
    // Both files must end in .pgn or .schach, in any letter case, and the conversion runs by
    // extension, including between two files of one type.
    for (std::string const& typ : {einTyp, ausTyp})
        if (typ != "pgn" && typ != "schach")
            throw Fehler("convert: files must end in .pgn or .schach");
    mussLesbarSein(ein, "convert");

    Partie partie;
    if (einTyp == "pgn")
    {
        PgnParser parser(ein);
        // A file with several games needs --game; a single-game file without it uses game 1.
        if (nummer == 0 && parser.GetAnzahlPartien() > 1)
            throw Fehler("convert: " + ein + " holds " + std::to_string(parser.GetAnzahlPartien()) +
                         " games; choose one with --game N");
        partie = pgnPartie(parser, ein, nummer == 0 ? 1 : nummer, "convert");
    }
    else
    {
        // --game 1 is still allowed for a .schach file.
        if (nummer > 1)
            throw Fehler("convert: a .schach file holds one game");
        std::ifstream in(ein, std::ios::binary);
        if (!partie.LeseSchachFile(in, nullptr, nullptr))
            throw Fehler("convert: " + ein + " is no game file of this program");
    }

    // The output is opened only after the input game has been read, so a failed read leaves an
    // existing output file as it was.
    std::ofstream out(aus, std::ios::binary | std::ios::trunc);
    if (!out.is_open())
        throw Fehler("convert: cannot write " + aus);
    if (ausTyp == "pgn")
        partie.SchreibePgnFile(out);
    else
        partie.SchreibeSchachFile(out, 'S', true);
    // Closing first lets a write error caught at close still make the stream fail before it is
    // checked.
    out.close();
    if (!out)
        throw Fehler("convert: writing " + aus + " failed");
    std::cout << aus << ": " << partie.GetAnzahlZuege() << " half-moves\n";
    return 0;
}
