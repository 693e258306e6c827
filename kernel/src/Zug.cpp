/*
 * Renders a move as text, either long (from square, '-' or 'x', target) or short (only the
 * disambiguation the move carries), with German or English piece and promotion letters.
 */
#include "tessel/Zug.h"

namespace
{
void feldAnhaengen(std::string& s, int b, int z)
{
    s += static_cast<char>('a' + b);
    s += static_cast<char>('1' + z);
}
} // namespace

std::string Zug::ToString(bool kurz, bool deutsch) const
{
    std::string s;
    // An en-passant capture counts as a capture even though its target square was empty.
    bool schlag = GeschlageneFigur != Figur() || EnPassant;
    unsigned char art = BewegteFigur.GetWert() & 7;

    if (art == Figur::KOENIG)
    {
        // Castling returns before any check suffix is appended.
        if (Rochade == R_KURZE)
            return "O-O";
        if (Rochade == R_LANGE)
            return "O-O-O";
        s += 'K';
    }
    else if (art >= Figur::SPRINGER && art <= Figur::DAME)
        s += BewegteFigur.GetName(deutsch);

    if (!kurz)
    {
        feldAnhaengen(s, VonB, VonZ);
        s += schlag ? 'x' : '-';
    }
    else if (schlag && art == Figur::BAUER)
    {
        s += static_cast<char>('a' + VonB);
        s += 'x';
    }
    else
    {
        if (Aufloesen == A_BUCHSTABE || Aufloesen == A_BUCHSTABE_ZAHL)
            s += static_cast<char>('a' + VonB);
        if (Aufloesen == A_ZAHL || Aufloesen == A_BUCHSTABE_ZAHL)
            s += static_cast<char>('1' + VonZ);
        if (schlag)
            s += 'x';
    }

    feldAnhaengen(s, NachB, NachZ);
    if (EnPassant)
        s += " ep";

    switch (Umwandlung)
    {
    // The promotion letter follows the target square with no separator: e8Q in English, e8D in
    // German.
    case 'D': s += deutsch ? 'D' : 'Q'; break;
    case 'T': s += deutsch ? 'T' : 'R'; break;
    case 'L': s += deutsch ? 'L' : 'B'; break;
    case 'S': s += deutsch ? 'S' : 'N'; break;
    default: break;
    }
    if (Schach)
        s += '+';
    return s;
}
