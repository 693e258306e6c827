/*
 * Packs a piece into one byte, Wert: the low three bits hold its kind and the SCHWARZ flag holds
 * its colour. Small lookup tables indexed by those three bits convert the byte to German letters
 * (B S L T D K) and English letters and back.
 */
#include "tessel/Figur.h"

namespace
{
// An unknown letter becomes LEER, which SetName treats as "leave the kind alone".
unsigned char artAusName(char name)
{
    switch (name)
    {
    case 'B': return Figur::BAUER;
    case 'S': return Figur::SPRINGER;
    case 'L': return Figur::LAEUFER;
    case 'T': return Figur::TURM;
    case 'D': return Figur::DAME;
    case 'K': return Figur::KOENIG;
    default: return Figur::LEER;
    }
}
} // namespace

Figur::Figur(char farbe, char name) : Wert(0)
{
    if (farbe == 'S')
        Wert |= SCHWARZ;
    Wert |= artAusName(name);
}

Figur::operator char() const
{
    static constexpr char deutsch[8] = {' ', 'B', 'S', 'L', 'T', 'D', 'K', ' '};
    // Kinds 0 and 7 give a blank. A black piece gets the lower-case letter, so a black Dame gives
    // 'd'.
    char c = deutsch[Wert & 7];
    if (c != ' ' && (Wert & SCHWARZ))
        c = static_cast<char>(c - 'A' + 'a');
    return c;
}

char Figur::GetFarbe() const
{
    // An empty square has no colour, even if the SCHWARZ bit is set.
    if ((Wert & 7) == 0)
        return 0;
    return (Wert & SCHWARZ) ? 'S' : 'W';
}

char Figur::GetName(bool deutsch) const
{
    static constexpr char de[8] = {0, 'B', 'S', 'L', 'T', 'D', 'K', 0};
    static constexpr char en[8] = {0, 'P', 'N', 'B', 'R', 'Q', 'K', 0};
    return deutsch ? de[Wert & 7] : en[Wert & 7];
}

void Figur::SetFarbe(char farbe)
{
    if (farbe == 'W')
        Wert &= static_cast<unsigned char>(~SCHWARZ);
    else if (farbe == 'S')
        Wert |= SCHWARZ;
}

void Figur::SetName(char name)
{
    unsigned char art = artAusName(name);
    // Only the low three bits are replaced, so the colour survives; an unknown letter changes
    // nothing.
    if (art != LEER)
        Wert = static_cast<unsigned char>((Wert & ~7u) | art);
}

void Figur::SetFarbeName(char farbe, char name)
{
    SetFarbe(farbe);
    SetName(name);
}
