/*
 * Turns command-line text into kernel objects for the tessel commands: a FEN into a Brett,
 * coordinate text into a Zug and back, and decimal text into a bounded integer, reporting bad
 * input by throwing Fehler. leseStellung first lets the kernel read the FEN. It detects a
 * rejection by comparing the result with the fixed position the kernel returns for unreadable
 * text. It then walks the castling field itself, setting castling rights and rook files from
 * letters that name rook files. The helpers in the anonymous namespace serve only that check and
 * that walk; they read squares through GetFigur as (file, rank), and rank 0 is White's back rank.
 */
#include "Common.h"

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <vector>

namespace werkzeug
{
char const* const START_FEN = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

namespace
{
// Splits on whitespace, so runs of spaces count as one separator; teile[2] is then the castling
// field.
std::vector<std::string> felderDerFen(std::string const& fen)
{
    std::vector<std::string> teile;
    std::istringstream in(fen);
    std::string teil;
    while (in >> teil)
        teile.push_back(teil);
    return teile;
}

// What the kernel gives for a text it cannot read.
Brett fehlerStellung()
{
    return Brett(true, false, 'W', true, true, true, true, -1, 0, 1);
}

bool gleichMitZaehlern(Brett const& a, Brett const& b)
{
    // Adds the pawn-move counter and the move number to the comparison, so a position that matches
    // the error position but has other counters counts as read.
    return a == b && a.GetLetzterBauernZug() == b.GetLetzterBauernZug() && a.GetZugNummer() == b.GetZugNummer();
}

// The error position is also what an empty board with all four castling letters reads as;
// the same text with its castling field cleared tells the two apart.
bool kernelLehntAb(std::string const& fen, Brett const& gelesen)
{
    // Any reading other than the error position means the kernel accepted the text.
    if (!gleichMitZaehlern(gelesen, fehlerStellung()))
        return false;
    // The first three spaces end the placement, the side to move and the castling field; with
    // fewer than three spaces there is no field to clear, so the match stands as a rejection.
    std::size_t a = fen.find(' ');
    if (a == std::string::npos)
        return true;
    std::size_t b = fen.find(' ', a + 1);
    if (b == std::string::npos)
        return true;
    std::size_t c = fen.find(' ', b + 1);
    if (c == std::string::npos)
        return true;
    // The castling field is replaced by "-", keeping the space before the clock fields; e.g.
    // "8/8/8/8/8/8/8/8 w KQkq - 0 1" becomes "8/8/8/8/8/8/8/8 w - - 0 1". If that no longer reads
    // as the error position, the original was a real empty board.
    std::string ohneRochade = fen.substr(0, b + 1) + "-" + fen.substr(c);
    return gleichMitZaehlern(Brett(ohneRochade), fehlerStellung());
}

int koenigsLinie(Brett const& brett, char farbe)
{
    // Returns the file of the first king of that colour found on its back rank, or -1 if none is
    // there.
    int z = farbe == 'W' ? 0 : 7;
    for (int b = 0; b < 8; ++b)
        if (brett.GetFigur(b, z) == Figur(farbe, 'K'))
            return b;
    return -1;
}

// The outermost rook of that colour on its back rank, on the a side (lang) or h side of its king.
int aeussersterTurm(Brett const& brett, char farbe, bool lang, int koenig)
{
    int z = farbe == 'W' ? 0 : 7;
    if (lang)
    {
        // Only squares strictly beyond the king count; scanning from the board edge inward makes
        // the first rook hit the outermost one.
        for (int b = 0; b < koenig; ++b)
            if (brett.GetFigur(b, z) == Figur(farbe, 'T'))
                return b;
    }
    else
    {
        for (int b = 7; b > koenig; --b)
            if (brett.GetFigur(b, z) == Figur(farbe, 'T'))
                return b;
    }
    return -1;
}

char linienBuchstabe(int b)
{
    return static_cast<char>('a' + b);
}
} // namespace

Brett leseStellung(std::string const& fen)
{
    Brett brett(fen);
    if (kernelLehntAb(fen, brett))
        throw Fehler("the kernel rejects the FEN \"" + fen + "\"");

    // A FEN with fewer than three fields has no castling field, so the kernel's reading is
    // returned unchanged.
    std::vector<std::string> teile = felderDerFen(fen);
    if (teile.size() < 3)
        return brett;
    std::string const& rochade = teile[2];

    // Rook files named per colour and side; -1 where the field says nothing.
    int turmA[2] = {-1, -1}, turmH[2] = {-1, -1};
    for (char c : rochade)
    {
        char farbe;
        bool lang;
        int linie = -1;
        // For X-FEN letters, nothing is recorded when the rook stands on the corner file or the
        // king is off its back rank. Otherwise the outermost rook beyond the king is recorded.
        // Example: White king f1, rooks b1 and g1, letter 'Q': a1 holds no rook, the scan a1..e1
        // finds b1, so turmA[0] = 1. A letter with no such rook is skipped silently.
        if (c == 'K' || c == 'Q' || c == 'k' || c == 'q')
        {
            farbe = (c == 'K' || c == 'Q') ? 'W' : 'S';
            lang = c == 'Q' || c == 'q';
            int standard = lang ? 0 : 7;
            int z = farbe == 'W' ? 0 : 7;
            int koenig = koenigsLinie(brett, farbe);
            if (koenig < 0 || brett.GetFigur(standard, z) == Figur(farbe, 'T'))
                continue;
            linie = aeussersterTurm(brett, farbe, lang, koenig);
            if (linie < 0)
                continue;
        }
        else if ((c >= 'A' && c <= 'H') || (c >= 'a' && c <= 'h'))
        {
            // Shredder letters name the file directly and set the castling right here; the side
            // follows from the file against the king, e.g. 'B' with the king on e1 gives 1 < 4,
            // the long side.
            farbe = c <= 'H' ? 'W' : 'S';
            linie = c <= 'H' ? c - 'A' : c - 'a';
            int koenig = koenigsLinie(brett, farbe);
            if (koenig < 0)
                throw Fehler(std::string("castling field names rook file ") + c + " but the " +
                             (farbe == 'W' ? "white" : "black") + " king is not on its back rank");
            if (linie == koenig)
                throw Fehler(std::string("castling field names the king's own file ") + c);
            lang = linie < koenig;
            if (farbe == 'W')
                (lang ? brett.SetRochadeLangWeiss(true) : brett.SetRochadeKurzWeiss(true));
            else
                (lang ? brett.SetRochadeLangSchwarz(true) : brett.SetRochadeKurzSchwarz(true));
        }
        else
            continue;
        // A later letter for the same colour and side overwrites an earlier one.
        int& ziel = lang ? turmA[farbe == 'W' ? 0 : 1] : turmH[farbe == 'W' ? 0 : 1];
        ziel = linie;
    }

    // The position keeps one rook file per side for both colours.
    auto zusammen = [](int weiss, int schwarz, char const* seite) {
        // If only one colour gave a file, that file is used for both; e.g. White 'B' with Black
        // 'c' gives 1 against 2 and throws, naming b and c.
        if (weiss >= 0 && schwarz >= 0 && weiss != schwarz)
            throw Fehler(std::string("castling rooks on the ") + seite + " side stand on different files for White (" +
                         linienBuchstabe(weiss) + ") and Black (" + linienBuchstabe(schwarz) +
                         "); a position keeps one file per side");
        return weiss >= 0 ? weiss : schwarz;
    };
    int a = zusammen(turmA[0], turmA[1], "a");
    int h = zusammen(turmH[0], turmH[1], "h");
    // Rook files are set only when some letter produced one, so standard castling letters leave
    // the kernel's values untouched.
    if (a >= 0)
        brett.SetTurmA(a);
    if (h >= 0)
        brett.SetTurmH(h);
    return brett;
}

Zug leseZug(std::string const& text)
{
    auto linie = [](char c) { return c >= 'a' && c <= 'h'; };
    auto reihe = [](char c) { return c >= '1' && c <= '8'; };
    // Only lower-case files a-h and ranks 1-8 are accepted, in exactly four or five characters.
    if ((text.size() != 4 && text.size() != 5) || !linie(text[0]) || !reihe(text[1]) || !linie(text[2]) ||
        !reihe(text[3]))
        throw Fehler("bad move \"" + text + "\": expected coordinates such as e2e4 or e7e8q");
    char umwandlung = 0;
    if (text.size() == 5)
    {
        // Kernel letters are accepted in upper case only, English letters in either case, and all
        // are stored as the kernel letter, so e7e8q and e7e8D give the same Zug.
        switch (text[4])
        {
        case 'D': case 'q': case 'Q': umwandlung = 'D'; break;
        case 'T': case 'r': case 'R': umwandlung = 'T'; break;
        case 'L': case 'b': case 'B': umwandlung = 'L'; break;
        case 'S': case 'n': case 'N': umwandlung = 'S'; break;
        default:
            throw Fehler("bad move \"" + text + "\": promotion letter must be D, T, L, S or q, r, b, n");
        }
    }
    // Files and ranks become 0-based indices, e.g. e2e4 gives (4, 1, 4, 3).
    return Zug(text[0] - 'a', text[1] - '1', text[2] - 'a', text[3] - '1', umwandlung);
}

std::string koordinaten(Zug const& zug)
{
    std::string s;
    s += static_cast<char>('a' + zug.GetVonB());
    s += static_cast<char>('1' + zug.GetVonZ());
    s += static_cast<char>('a' + zug.GetNachB());
    s += static_cast<char>('1' + zug.GetNachZ());
    // The promotion is appended as stored, so it always comes out as the kernel's letter, e.g.
    // e7e8D.
    if (zug.GetUmwandlung() != 0)
        s += zug.GetUmwandlung();
    return s;
}

long long leseZahl(std::string const& text, char const* was, long long min, long long max)
{
    // strtoll only sets errno on failure, so a stale ERANGE must be cleared first.
    errno = 0;
    char* ende = nullptr;
    long long n = std::strtoll(text.c_str(), &ende, 10);
    // The empty check is needed because strtoll on "" leaves ende at the terminating '\0'. strtoll
    // also skips leading whitespace and takes a sign, so " 5" and "+5" read as 5, while "5 " fails
    // on the trailing character.
    if (text.empty() || *ende != '\0' || errno == ERANGE || n < min || n > max)
        throw Fehler(std::string("bad ") + was + " \"" + text + "\": expected a whole number from " +
                     std::to_string(min) + " to " + std::to_string(max));
    return n;
}
} // namespace werkzeug
