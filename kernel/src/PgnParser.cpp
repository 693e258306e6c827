#include "tessel/PgnParser.h"

#include <string>
#include <vector>

#include "PgnIntern.h"
#include "tessel/Brett.h"
#include "tessel/Partie.h"
#include "tessel/Tessel.h"

namespace
{
// A byte-order mark that some editors put in front of a text file.
char const BOM[] = "\xEF\xBB\xBF";

bool istLeer(std::string const& zeile)
{
    return zeile.find_first_not_of(" \t\r\v\f") == std::string::npos;
}

// Which lines start a header: any line beginning with '[', except inside a brace comment,
// where only a well-formed tag pair does (a wrapped comment may start with "[%clk ...]").
bool istKopfZeile(std::string const& zeile, pgn::ZugtextLeser const& leser)
{
    if (zeile.empty() || zeile[0] != '[')
        return false;
    return !leser.imKommentar() || pgn::istTagZeile(zeile);
}

bool istEscapeZeile(std::string const& zeile, pgn::ZugtextLeser const& leser)
{
    return !zeile.empty() && zeile[0] == '%' && !leser.imKommentar();
}

// Reads one line of any length; strips a "\r" before the line end and the byte-order mark
// of the file's first line. naechste is where the following line starts.
bool zeileAus(std::istream& in, std::string& zeile, std::streamoff& naechste)
{
    std::streamoff const anfang = naechste;
    if (!std::getline(in, zeile))
    {
        zeile.clear();
        return false;
    }
    naechste = anfang + static_cast<std::streamoff>(zeile.size()) + (in.eof() ? 0 : 1);
    if (anfang == 0 && zeile.compare(0, 3, BOM) == 0)
        zeile.erase(0, 3);
    if (!zeile.empty() && zeile.back() == '\r')
        zeile.pop_back();
    return true;
}
} // namespace

PgnParser::PgnParser(std::string const& dateiName)
    : DateiName(dateiName), NaechsteZeile(0), AnzahlPartien(0)
{
    std::ifstream in(DateiName, std::ios::in | std::ios::binary);
    if (!in.is_open())
        return;

    // A game is a run of tag lines followed by move text; a file may also begin with a
    // game's move text alone. Comment state is followed across lines so that the count
    // agrees with what LesePartie reads.
    enum class Teil { Anfang, Kopf, Zugtext };
    Teil teil = Teil::Anfang;
    pgn::ZugtextLeser leser;
    std::vector<pgn::Token> tokens;
    std::string zeile;
    std::streamoff naechste = 0;
    for (;;)
    {
        std::streamoff const anfang = naechste;
        if (!zeileAus(in, zeile, naechste))
            break;
        if (istEscapeZeile(zeile, leser))
            continue;
        if (istKopfZeile(zeile, leser))
        {
            if (teil != Teil::Kopf)
            {
                PartieAnfang.push_back(anfang);
                teil = Teil::Kopf;
                leser = pgn::ZugtextLeser();
            }
            std::string name;
            std::string wert;
            if (pgn::tagLesen(zeile, name, wert) && name == "Result")
                leser = pgn::ZugtextLeser(wert);
            continue;
        }
        if (teil == Teil::Anfang)
        {
            if (istLeer(zeile))
                continue;
            PartieAnfang.push_back(anfang);
        }
        teil = Teil::Zugtext;
        if (!leser.beendet())
        {
            tokens.clear();
            leser.zeile(zeile, tokens);
        }
    }
    AnzahlPartien = static_cast<std::uint32_t>(PartieAnfang.size());
}

PgnParser::~PgnParser() = default;

unsigned long PgnParser::GetAnzahlPartien() const
{
    return AnzahlPartien;
}

std::string const& PgnParser::GetFehlerText() const
{
    return FehlerText;
}

bool PgnParser::zeileLesen()
{
    return zeileAus(Datei, Zeile, NaechsteZeile);
}

void PgnParser::HeaderAuswerten()
{
    while (!Zeile.empty() && (Zeile[0] == '[' || Zeile[0] == '%'))
    {
        std::string name;
        std::string wert;
        if (Zeile[0] == '[' && pgn::tagLesen(Zeile, name, wert))
        {
            if (name == "Result")
                Ergebnis = wert;
            else if (name == "FEN")
                Fen = wert;
        }
        if (!zeileLesen())
            break;
    }
}

bool PgnParser::LesePartie(unsigned long nummer, Partie& partie)
{
    FehlerText.clear();
    if (nummer == 0 || nummer > AnzahlPartien)
        return true;

    Datei.close();
    Datei.clear();
    Datei.open(DateiName, std::ios::in | std::ios::binary);
    if (!Datei.is_open())
        return true;
    NaechsteZeile = PartieAnfang[nummer - 1];
    Datei.seekg(NaechsteZeile);
    if (!zeileLesen())
    {
        Datei.close();
        return true;
    }

    // Tags of an earlier game must not leak into this one.
    Ergebnis.clear();
    Fen.clear();
    HeaderAuswerten();

    Brett start;
    if (!Fen.empty() && !pgn::brettAusFen(Fen, start))
    {
        FehlerText = Fen;
        Datei.close();
        return false;
    }
    partie = Partie(start, std::string(), Tessel());

    // Move text ends at a termination marker, at the next header, or at the end of the file.
    pgn::ZugtextLeser leser(Ergebnis);
    std::vector<pgn::Token> tokens;
    bool hatZeile = !Datei.fail() || !Zeile.empty();
    while (hatZeile)
    {
        if (!istEscapeZeile(Zeile, leser))
        {
            if (istKopfZeile(Zeile, leser))
                break;
            leser.zeile(Zeile, tokens);
            if (leser.beendet())
                break;
        }
        hatZeile = zeileLesen();
    }
    Datei.close();

    for (std::size_t i = 0; i < tokens.size(); ++i)
    {
        if (pgn::tokenSetzen(partie, tokens[i].schluessel))
            continue;
        // A last token that names no move is left out, as a stray result mark would be.
        if (i + 1 < tokens.size())
        {
            FehlerText = tokens[i].roh;
            return false;
        }
    }
    return true;
}
