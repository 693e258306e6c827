#pragma once

// Pieces shared by the PGN writer and the PGN reader; not part of the library's interface.

#include <string>
#include <utility>
#include <vector>

class Brett;
class Partie;

namespace pgn
{
// Whether a game starting here needs a FEN tag: everything but the standard start position
// with fresh counters, so that Fischer-random starts and set-up games read back the same.
bool brauchtFen(Brett const& erstes);

// GetFEN, except that a castling right whose rook a reader could not find from "KQkq"
// alone (Fischer-random starts) names the rook's file instead (Shredder style).
std::string fenFuerPgn(Brett const& brett);

// The position of a FEN tag. Besides the kernel's own FEN it understands the castling
// fields of Fischer-random games: rook file letters (HAha) and "KQkq" meaning the
// outermost rook. False when the text is no position.
bool brettAusFen(std::string const& fen, Brett& brett);

// "[Name "value"]": the name and the value (escapes \" and \\ resolved).
bool tagLesen(std::string const& zeile, std::string& name, std::string& wert);

// A line that is a well-formed tag pair, as opposed to text inside a comment that happens
// to start with '[' (such as "[%clk 0:05:00]").
bool istTagZeile(std::string const& zeile);

struct Token
{
    std::string roh;         // as it stands in the file
    std::string schluessel;  // what is compared with the kernel's move texts
};

// Splits move text into move tokens, line by line, keeping state across lines: brace
// comments, nested variations, ';' comments, glyphs, move numbers and move suffixes are
// taken out. The text ends at a game termination marker or at the Result tag's value.
class ZugtextLeser
{
public:
    explicit ZugtextLeser(std::string ergebnis = std::string()) : Ergebnis(std::move(ergebnis)) {}

    void zeile(std::string const& text, std::vector<Token>& tokens);

    bool imKommentar() const { return Kommentar; }
    bool beendet() const { return Beendet; }

private:
    void tokenFertig(std::string& roh, std::vector<Token>& tokens);

    std::string Ergebnis;
    bool Kommentar = false;
    int Variante = 0;
    bool Beendet = false;
};

// The comparison form of a kernel move text: no " ep", no check mark.
std::string zugtextSchluessel(std::string text);

// Executes the move the token names, trying the legal moves in the kernel's order and
// comparing their recorded texts in all four notations; standard SAN with another choice
// of disambiguation is accepted when it names exactly one legal move.
bool tokenSetzen(Partie& partie, std::string const& schluessel);
} // namespace pgn
