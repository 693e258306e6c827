#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "tessel/Export.h"

class Partie;

// Reads games from a PGN file. The constructor counts the games; LesePartie replays one of
// them by matching each move token against the kernel's own move texts (short and long,
// German and English letters), so it reads what Partie::SchreibePgnFile writes as well as
// the PGN of other programs (comments, variations, glyphs, '=' promotions, 0-0, "12...").
class TESSEL_API PgnParser
{
public:
    explicit PgnParser(std::string const& dateiName);
    ~PgnParser();
    PgnParser(PgnParser const&) = delete;
    PgnParser& operator=(PgnParser const&) = delete;

    unsigned long GetAnzahlPartien() const;

    // Reads the tag lines starting with the one in the line buffer; keeps Result and FEN.
    void HeaderAuswerten();

    // Loads game nummer (from 1). False only when a move token matched no move (the game
    // then holds the moves before it) or the FEN tag is not a position; an out-of-range
    // number or an unreadable file leaves the game as it was and gives true.
    bool LesePartie(unsigned long nummer, Partie& partie);

    // Why the last LesePartie gave false: the token that matched no move, as written in the
    // file (or the FEN tag's text); empty after a successful load.
    std::string const& GetFehlerText() const;

private:
    bool zeileLesen();

    std::string DateiName;
    std::ifstream Datei;
    std::string Zeile;
    std::streamoff NaechsteZeile;  // where the line after Zeile starts
    std::uint32_t AnzahlPartien;
    std::string Ergebnis;
    std::string Fen;
    // Byte offset of each game's first line, found while counting.
    std::vector<std::streamoff> PartieAnfang;
    std::string FehlerText;
};
