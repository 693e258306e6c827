/*
 * Holds a chess position as 64 piece bytes, indexed file times eight plus rank, together with side
 * to move, castling flags, en passant file, the two counters and the files of the castling rooks.
 * The constructors build it empty, in the normal start, in a random start with the king between
 * its rooks, or from a FEN string; GetFEN writes it back in that notation. The other methods query
 * or change this state, reading each byte's low three bits as the piece kind and Figur::SCHWARZ as
 * colour.
 */
#include "tessel/Brett.h"

#include <climits>
#include <cstring>
#include <ostream>

#include "tessel/Zufall.h"

namespace
{
// Exact bytes for an unmoved pawn of each colour, so IsGrundStellung can compare rank-2 and rank-7
// bytes in one step.
constexpr unsigned char WEISS_BAUER = Figur::BAUER;
constexpr unsigned char SCHWARZ_BAUER = Figur::BAUER | Figur::SCHWARZ;

// A byte counts as a piece when its kind bits name one of the six kinds.
bool istFigur(unsigned char w)
{
    unsigned char art = w & 7;
    return art != 0 && art != 7;
}

// Reads an optionally signed decimal integer; false when there is none or it does not fit.
bool leseZahl(std::string const& s, std::size_t& i, int& wert)
{
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r'))
        ++i;
    std::size_t j = i;
    bool negativ = false;
    if (j < s.size() && (s[j] == '+' || s[j] == '-'))
        negativ = s[j++] == '-';
    if (j >= s.size() || s[j] < '0' || s[j] > '9')
        return false;
    long long n = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9')
    {
        n = n * 10 + (s[j++] - '0');
        // Stops once the value passes INT_MAX + 1, which keeps n from overflowing and still lets
        // "-2147483648" through; "2147483648" is refused by the range check below.
        if (n > static_cast<long long>(INT_MAX) + 1)
            return false;
    }
    if (negativ)
        n = -n;
    if (n < INT_MIN || n > INT_MAX)
        return false;
    // The position moves only on success, so after a failed read i has skipped only the leading
    // blanks.
    i = j;
    wert = static_cast<int>(n);
    return true;
}
} // namespace

Brett::Brett() : Brett(false, false, 'W', true, true, true, true, -1, 0, 1)
{
}

Brett::Brett(bool leer, bool zufall, char amZug, bool rochadeKurzWeiss, bool rochadeLangWeiss,
             bool rochadeKurzSchwarz, bool rochadeLangSchwarz, int letzterDoppelZug, int letzterBauernZug,
             int zugNummer)
    : Felder(), LetzterDoppelZug(letzterDoppelZug), LetzterBauernZug(letzterBauernZug), ZugNummer(zugNummer),
      RochadeKurzWeiss(rochadeKurzWeiss), RochadeLangWeiss(rochadeLangWeiss),
      RochadeKurzSchwarz(rochadeKurzSchwarz), RochadeLangSchwarz(rochadeLangSchwarz),
      AmZug(amZug == 'S' ? 'S' : 'W'), TurmA(-1), TurmH(-1)
{
    // With random placement the rook files are only known once the back rank is built; an empty
    // random board keeps them at -1.
    if (!zufall)
    {
        TurmA = 0;
        TurmH = 7;
    }
    if (leer)
        return;

    for (int b = 0; b < 8; ++b)
    {
        Felder[b * 8 + 1] = Figur('W', 'B');
        Felder[b * 8 + 6] = Figur('S', 'B');
    }

    char reihe[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    if (!zufall)
    {
        std::memcpy(reihe, "TSLDKLST", 8);
    }
    else
    {
        // Bishops go on 2·r and 2·r+1, one on an even and one on an odd file, so they stand on
        // opposite colours.
        reihe[2 * (TesselZufall() % 4)] = 'L';
        reihe[2 * (TesselZufall() % 4) + 1] = 'L';
        // Places the piece on the n-th still empty file, counted from the a side.
        auto aufFreieLinie = [&reihe](int n, char name) {
            for (int b = 0; b < 8; ++b)
                if (reihe[b] == 0 && --n == 0)
                {
                    reihe[b] = name;
                    return;
                }
        };
        // Each choice counts only free files: the first knight picks from 6, the queen from 5, the
        // second knight from 4. For example, with bishops on b and e, n = 3 puts the knight on the
        // third free file, d.
        aufFreieLinie(TesselZufall() % 6 + 1, 'S');
        aufFreieLinie(TesselZufall() % 5 + 1, 'D');
        aufFreieLinie(TesselZufall() % 4 + 1, 'S');
        // Exactly three files are still free; filling them left to right with rook, king, rook
        // puts the king between its rooks and records those rook files in TurmA and TurmH.
        int rest = 0;
        for (int b = 0; b < 8; ++b)
        {
            if (reihe[b] != 0)
                continue;
            if (rest == 0)
            {
                reihe[b] = 'T';
                TurmA = b;
            }
            else if (rest == 1)
                reihe[b] = 'K';
            else
            {
                reihe[b] = 'T';
                TurmH = b;
            }
            ++rest;
        }
    }
    for (int b = 0; b < 8; ++b)
    {
        Felder[b * 8 + 0] = Figur('W', reihe[b]);
        Felder[b * 8 + 7] = Figur('S', reihe[b]);
    }
}

// Starts empty with no castling rights, so only the letters in the castling field turn rights on.
// An empty string leaves this empty board.
Brett::Brett(std::string const& fen) : Brett(true, false, 'W', false, false, false, false, -1, 0, 1)
{
    if (fen.empty())
        return;

    // Any parse error resets to an empty board, but with all four castling flags set, unlike the
    // state before parsing.
    auto fehler = [this]() {
        *this = Brett(true, false, 'W', true, true, true, true, -1, 0, 1);
    };

    std::size_t n = fen.size();
    std::size_t i = 0;
    int b = 0;
    int z = 7;
    for (;;)
    {
        if (i >= n)
        {
            fehler();
            return;
        }
        char c = fen[i++];
        if (c == ' ')
            break;
        Figur figur;
        switch (c)
        {
        case 'P': figur = Figur('W', 'B'); break;
        case 'N': figur = Figur('W', 'S'); break;
        case 'B': figur = Figur('W', 'L'); break;
        case 'R': figur = Figur('W', 'T'); break;
        case 'Q': figur = Figur('W', 'D'); break;
        case 'K': figur = Figur('W', 'K'); break;
        case 'p': figur = Figur('S', 'B'); break;
        case 'n': figur = Figur('S', 'S'); break;
        case 'b': figur = Figur('S', 'L'); break;
        case 'r': figur = Figur('S', 'T'); break;
        case 'q': figur = Figur('S', 'D'); break;
        case 'k': figur = Figur('S', 'K'); break;
        // Characters that are neither pieces, digits nor '/' are skipped without error.
        default: break;
        }
        if (figur != Figur())
        {
            SetFigur(Feld(b, z), figur);
            ++b;
        }
        else if (c >= '1' && c <= '8')
            b += c - '0';
        else if (c == '/')
        {
            --z;
            b = 0;
        }
        // b may reach 8 at a rank's end. Past that, or after more than eight ranks, the string is
        // refused.
        if (b > 8 || z < 0)
        {
            fehler();
            return;
        }
    }

    if (i >= n)
    {
        fehler();
        return;
    }
    char seite = fen[i];
    if (seite == 'w')
        AmZug = 'W';
    else if (seite == 'b')
        AmZug = 'S';
    else
    {
        fehler();
        return;
    }

    // Castling: from the character after the blank up to the next blank.
    std::size_t j = i + 2;
    for (;;)
    {
        if (j >= n)
        {
            fehler();
            return;
        }
        switch (fen[j])
        {
        case 'K': RochadeKurzWeiss = true; break;
        case 'Q': RochadeLangWeiss = true; break;
        case 'k': RochadeKurzSchwarz = true; break;
        case 'q': RochadeLangSchwarz = true; break;
        default: break;
        }
        if (j + 1 >= n)
        {
            fehler();
            return;
        }
        // The field must end in a blank followed by at least one more character, or the string is
        // refused.
        if (fen[++j] == ' ')
            break;
    }

    // En passant: only the file letter counts; the field must be followed by a blank.
    std::size_t k = j + 1;
    // Only the file is stored; the rank is rebuilt from the side to move in GetFEN.
    if (k < n && fen[k] >= 'a' && fen[k] <= 'h')
        LetzterDoppelZug = fen[k] - 'a';
    while (k < n && fen[k] != ' ')
        ++k;
    if (k >= n)
    {
        fehler();
        return;
    }

    int wert = 0;
    // Both counters are optional. If the first is missing, neither is read. A move number below 1
    // is ignored by SetZugNummer.
    if (leseZahl(fen, k, wert))
    {
        LetzterBauernZug = wert;
        if (leseZahl(fen, k, wert))
            SetZugNummer(wert);
    }
}

bool Brett::operator==(Brett const& b) const
{
    // The halfmove and move counters are not compared, so positions that differ only in them are
    // equal.
    return std::memcmp(Felder, b.Felder, sizeof(Felder)) == 0 && LetzterDoppelZug == b.LetzterDoppelZug &&
           RochadeKurzWeiss == b.RochadeKurzWeiss && RochadeLangWeiss == b.RochadeLangWeiss &&
           RochadeKurzSchwarz == b.RochadeKurzSchwarz && RochadeLangSchwarz == b.RochadeLangSchwarz &&
           AmZug == b.AmZug && TurmA == b.TurmA && TurmH == b.TurmH;
}

void Brett::SetFigur(Feld const& f, Figur const& figur)
{
    // Invalid fields are ignored rather than written.
    if (f.IsValid())
        Felder[f.GetB() * 8 + f.GetZ()] = figur;
}

void Brett::SetAmZug(char amZug)
{
    if (amZug == 'W' || amZug == 'S')
        AmZug = amZug;
}

void Brett::SetLetzterDoppelZug(int b)
{
    // -1 means no en passant file. Values outside -1..7 leave the old one in place.
    if (b >= -1 && b <= 7)
        LetzterDoppelZug = b;
}

void Brett::SetZugNummer(int n)
{
    if (n > 0)
        ZugNummer = n;
}

std::string Brett::GetFEN() const
{
    static constexpr char weiss[8] = {0, 'P', 'N', 'B', 'R', 'Q', 'K', 0};
    static constexpr char schwarz[8] = {0, 'p', 'n', 'b', 'r', 'q', 'k', 0};
    std::string s;
    for (int z = 7; z >= 0; --z)
    {
        int leer = 0;
        for (int b = 0; b < 8; ++b)
        {
            unsigned char w = Felder[b * 8 + z].GetWert();
            // Bytes that are not pieces count as empty squares and go into the digit runs.
            if (!istFigur(w))
            {
                ++leer;
                continue;
            }
            if (leer > 0)
                s += static_cast<char>('0' + leer);
            leer = 0;
            s += (w & Figur::SCHWARZ) ? schwarz[w & 7] : weiss[w & 7];
        }
        if (leer > 0)
            s += static_cast<char>('0' + leer);
        if (z > 0)
            s += '/';
    }
    s += AmZug == 'W' ? " w " : " b ";
    if (!RochadeKurzWeiss && !RochadeLangWeiss && !RochadeKurzSchwarz && !RochadeLangSchwarz)
        s += '-';
    else
    {
        if (RochadeKurzWeiss)
            s += 'K';
        if (RochadeLangWeiss)
            s += 'Q';
        if (RochadeKurzSchwarz)
            s += 'k';
        if (RochadeLangSchwarz)
            s += 'q';
    }
    s += ' ';
    if (LetzterDoppelZug == -1)
        s += '-';
    else
    {
        s += static_cast<char>('a' + LetzterDoppelZug);
        // With white to move the double step was black's, so the target lies on rank 6. For
        // example, file 4 gives "e6". With black to move it is rank 3.
        s += AmZug == 'W' ? '6' : '3';
    }
    s += ' ';
    s += std::to_string(LetzterBauernZug);
    s += ' ';
    s += std::to_string(ZugNummer);
    return s;
}

bool Brett::IsGrundStellung() const
{
    for (int b = 0; b < 8; ++b)
    {
        unsigned char grund = Felder[b * 8 + 0].GetWert();
        unsigned char bauer = Felder[b * 8 + 1].GetWert();
        unsigned char gegnerBauer = Felder[b * 8 + 6].GetWert();
        unsigned char gegnerGrund = Felder[b * 8 + 7].GetWert();
        // Any piece kind is accepted on the back ranks, so random starts also pass. Side to move,
        // castling and counters are not checked.
        if (Felder[b * 8 + 0].GetFarbe() != 'W' || !istFigur(grund))
            return false;
        if (bauer != WEISS_BAUER || gegnerBauer != SCHWARZ_BAUER)
            return false;
        if (Felder[b * 8 + 7].GetFarbe() != 'S' || !istFigur(gegnerGrund))
            return false;
        for (int z = 2; z <= 5; ++z)
            if (istFigur(Felder[b * 8 + z].GetWert()))
                return false;
    }
    return true;
}

void Brett::GetMaterialWert(int& weiss, int& schwarz) const
{
    // Indexed by kind bits, so with GetFEN's order a pawn counts 1, knight and bishop 3, rook 5,
    // queen 8, and king, empty and kind 7 count 0.
    static constexpr int wert[8] = {0, 1, 3, 3, 5, 8, 0, 0};
    weiss = 0;
    schwarz = 0;
    for (Figur const& f : Felder)
    {
        unsigned char w = f.GetWert();
        if (w & Figur::SCHWARZ)
            schwarz += wert[w & 7];
        else
            weiss += wert[w & 7];
    }
}

std::vector<Feld> Brett::GetFeldListe(Figur const& figur) const
{
    std::vector<Feld> liste;
    // Kind 0 returns nothing, so empty squares cannot be listed.
    if ((figur.GetWert() & 7) == 0)
        return liste;
    for (int i = 0; i < 64; ++i)
        if (Felder[i] == figur)
            liste.emplace_back(i / 8, i % 8);
    return liste;
}

unsigned Brett::GetAnzahlFigur(Figur const& figur) const
{
    // Same rule as GetFeldListe: kind 0 is never counted.
    if ((figur.GetWert() & 7) == 0)
        return 0;
    unsigned n = 0;
    for (Figur const& f : Felder)
        if (f == figur)
            ++n;
    return n;
}

bool Brett::SchreibeInFile(std::ostream& out) const
{
    // Prints rank 8 first with its number, each square as Figur's char conversion gives it, then a
    // file-letter footer. The result is always true whatever the stream's state.
    for (int z = 7; z >= 0; --z)
    {
        out << (z + 1) << ' ';
        for (int b = 0; b < 8; ++b)
            out << ' ' << static_cast<char>(Felder[b * 8 + z]);
        out << '\n';
    }
    out << '\n' << "   a b c d e f g h" << '\n' << '\n';
    return true;
}
