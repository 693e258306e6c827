// Pieces, squares and moves as values, and the move notation.

#include <gtest/gtest.h>

#include <type_traits>

#include "tessel/Kernel.h"

// Each row builds a piece from a colour letter and a kind letter, then reads back its value, its
// character, its colour and its German and English letters. In these rows black values are white
// values plus 8: a pawn is 1 or 9 and a king is 6 or 14.
TEST(Figur, ByteLayoutLettersAndColours)
{
    struct Fall
    {
        char farbe, name;
        unsigned wert;
        // zeichen is the char conversion: an upper-case letter for white, lower case for black,
        // and a space for no piece. For those same rows GetFarbe and both GetName calls give 0.
        char zeichen, farbeGelesen, deutsch, englisch;
    };
    // The row with colour 'x' shows the constructor reads an unknown colour letter as white,
    // giving 5 like a white queen. With an unknown kind, only 8 (black) or 0 (white) is left.
    Fall const faelle[] = {
        {'W', 'B', 1, 'B', 'W', 'B', 'P'},  {'W', 'S', 2, 'S', 'W', 'S', 'N'},  {'W', 'L', 3, 'L', 'W', 'L', 'B'},
        {'W', 'T', 4, 'T', 'W', 'T', 'R'},  {'W', 'D', 5, 'D', 'W', 'D', 'Q'},  {'W', 'K', 6, 'K', 'W', 'K', 'K'},
        {'S', 'B', 9, 'b', 'S', 'B', 'P'},  {'S', 'S', 10, 's', 'S', 'S', 'N'}, {'S', 'K', 14, 'k', 'S', 'K', 'K'},
        {'x', 'D', 5, 'D', 'W', 'D', 'Q'},  {'S', 'X', 8, ' ', 0, 0, 0},        {'W', 'P', 0, ' ', 0, 0, 0},
    };
    for (Fall const& f : faelle)
    {
        Figur figur(f.farbe, f.name);
        // Labels any failure with the row's two letters, because the loop runs every row under one
        // test.
        SCOPED_TRACE(std::string(1, f.farbe) + f.name);
        EXPECT_EQ(figur.GetWert(), f.wert);
        EXPECT_EQ(static_cast<char>(figur), f.zeichen);
        EXPECT_EQ(figur.GetFarbe(), f.farbeGelesen);
        EXPECT_EQ(figur.GetName(true), f.deutsch);
        EXPECT_EQ(figur.GetName(false), f.englisch);
    }
    // Colour bit without a kind is no piece, yet not the empty byte either.
    EXPECT_NE(Figur('S', 'X'), Figur());
    // A white piece of unknown kind also has value 0, the same as the empty default piece.
    EXPECT_EQ(Figur().GetWert(), 0);
}

// A setter given a letter it does not know leaves the piece as it was. A known letter changes only
// its own part, so the kind survives a colour change.
TEST(Figur, SettersKeepWhatTheyDoNotUnderstand)
{
    Figur f('W', 'T');
    f.SetFarbe('x');
    EXPECT_EQ(f, Figur('W', 'T'));
    f.SetName('P');
    EXPECT_EQ(f, Figur('W', 'T'));
    f.SetFarbe('S');
    EXPECT_EQ(f, Figur('S', 'T'));
    f.SetName('D');
    EXPECT_EQ(f, Figur('S', 'D'));
    f.SetFarbeName('W', 'S');
    EXPECT_EQ(f, Figur('W', 'S'));
}

// A coordinate outside 0..7 on either axis gives the same invalid square as the default and
// Feld(-1,-1).
TEST(Feld, InvalidCoordinatesGiveTheInvalidSquare)
{
    EXPECT_EQ(Feld(8, 3), Feld());
    EXPECT_EQ(Feld(3, -1), Feld(-1, -1));
    EXPECT_FALSE(Feld().IsValid());
    Feld f(3, 4);
    EXPECT_TRUE(f.IsValid());
    EXPECT_EQ(f.GetB(), 3);
    EXPECT_EQ(f.GetZ(), 4);
    f.SetB(9);  // setters store unchecked
    EXPECT_EQ(f.GetB(), 9);
    EXPECT_FALSE(f.IsValid());
    // The first argument is the file (GetB) and the second the rank (GetZ), so swapping them gives
    // another square.
    EXPECT_NE(Feld(1, 2), Feld(2, 1));
}

// A trivially copyable, standard-layout record of fixed size may be copied byte by byte. A default
// move is all zeros: a1 to a1, no piece, no flags.
TEST(Zug, IsAPlain24ByteRecord)
{
    static_assert(sizeof(Zug) == 24);
    static_assert(std::is_trivially_copyable_v<Zug>);
    static_assert(std::is_standard_layout_v<Zug>);
    Zug z;
    EXPECT_EQ(z.GetVonB(), 0);
    EXPECT_EQ(z.GetNachZ(), 0);
    EXPECT_EQ(z.GetUmwandlung(), 0);
    EXPECT_EQ(z.GetBewegteFigur(), Figur());
    EXPECT_FALSE(z.GetSchach());
    EXPECT_EQ(z.GetRochade(), Zug::R_KEINE);
    EXPECT_EQ(z.GetAufloesen(), Zug::A_KEINE);
    EXPECT_EQ(Zug::A_BUCHSTABE_ZAHL, Zug::A_BUCHSTABE | Zug::A_ZAHL);
}

// Equality looks only at the two squares and the promotion letter. Nothing that SetZugInfo records
// takes part in it.
TEST(Zug, EqualityIgnoresRecordedInformation)
{
    Zug a(4, 6, 4, 7, 'D');
    Zug b(Feld(4, 6), Feld(4, 7), 'D');
    // SetZugInfo takes, in order: moved piece, captured piece, check, en passant, castling kind,
    // disambiguation.
    b.SetZugInfo(Figur('W', 'B'), Figur('S', 'T'), true, false, Zug::R_KEINE, Zug::A_ZAHL);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, Zug(4, 6, 4, 7, 'T'));
    EXPECT_NE(a, Zug(4, 6, 3, 7, 'D'));
    Zug c = b;  // copies every field
    EXPECT_EQ(c.GetGeschlageneFigur(), Figur('S', 'T'));
    EXPECT_EQ(c.GetAufloesen(), Zug::A_ZAHL);
    c.SetVonBVonZ(1, 2);
    c.SetNachBNachZ(3, 4);
    EXPECT_EQ(c, Zug(1, 2, 3, 4, 'D'));
}

namespace
{
// Builds a move and records the facts ToString reads: the piece letter, the capture mark, the '+',
// the ep suffix, castling and disambiguation.
Zug mitInfo(int vb, int vz, int nb, int nz, char u, Figur bewegt, Figur geschlagen, bool schach, bool ep,
            char rochade, char aufloesen)
{
    Zug z(vb, vz, nb, nz, u);
    z.SetZugInfo(bewegt, geschlagen, schach, ep, rochade, aufloesen);
    return z;
}
} // namespace

// The first flag picks the short form and the second picks German letters. Short forms name only
// the target unless disambiguated, and long forms join both squares with '-' or 'x'. Pawns get no
// letter, and a promotion letter follows the target.
TEST(Zug, ToStringInAllFourForms)
{
    struct Fall
    {
        Zug zug;
        char const *kurzDe, *kurzEn, *langDe, *langEn;
    };
    // leer, the empty piece, stands for "nothing captured" and for no recorded piece.
    Figur const wb('W', 'B'), ws('W', 'S'), wk('W', 'K'), wt('W', 'T'), sb('S', 'B'), sd('S', 'D'), leer;
    Fall const faelle[] = {
        {mitInfo(4, 1, 4, 3, 0, wb, leer, false, false, 0, 0), "e4", "e4", "e2-e4", "e2-e4"},
        {mitInfo(6, 0, 5, 2, 0, ws, sb, true, false, 0, 0), "Sxf3+", "Nxf3+", "Sg1xf3+", "Ng1xf3+"},
        {mitInfo(4, 4, 3, 5, 0, wb, sb, false, true, 0, 0), "exd6 ep", "exd6 ep", "e5xd6 ep", "e5xd6 ep"},
        {mitInfo(4, 6, 4, 7, 'D', wb, leer, false, false, 0, 0), "e8D", "e8Q", "e7-e8D", "e7-e8Q"},
        {mitInfo(4, 6, 3, 7, 'S', wb, sd, true, false, 0, 0), "exd8S+", "exd8N+", "e7xd8S+", "e7xd8N+"},
        // Castling is the same in every form, check or not.
        {mitInfo(4, 0, 7, 0, 0, wk, leer, true, false, Zug::R_KURZE, 0), "O-O", "O-O", "O-O", "O-O"},
        {mitInfo(4, 0, 0, 0, 0, wk, leer, false, false, Zug::R_LANGE, 0), "O-O-O", "O-O-O", "O-O-O", "O-O-O"},
        {mitInfo(4, 0, 4, 1, 0, wk, leer, false, false, 0, 0), "Ke2", "Ke2", "Ke1-e2", "Ke1-e2"},
        // Disambiguation in the short form only, before the capture mark.
        {mitInfo(1, 0, 3, 1, 0, ws, leer, false, false, 0, Zug::A_BUCHSTABE), "Sbd2", "Nbd2", "Sb1-d2", "Nb1-d2"},
        {mitInfo(0, 0, 0, 2, 0, wt, sb, false, false, 0, Zug::A_ZAHL), "T1xa3", "R1xa3", "Ta1xa3", "Ra1xa3"},
        {mitInfo(7, 3, 5, 5, 0, Figur('W', 'D'), leer, false, false, 0, Zug::A_BUCHSTABE_ZAHL), "Dh4f6", "Qh4f6",
         "Dh4-f6", "Qh4-f6"},
        // A pawn capture always names its file, whatever Aufloesen says.
        {mitInfo(2, 3, 3, 4, 0, wb, sb, false, false, 0, Zug::A_ZAHL), "cxd5", "cxd5", "c4xd5", "c4xd5"},
        {Zug(), "a1", "a1", "a1-a1", "a1-a1"},
    };
    // Every row is checked in all four flag combinations.
    for (Fall const& f : faelle)
    {
        SCOPED_TRACE(f.langDe);
        EXPECT_EQ(f.zug.ToString(true, true), f.kurzDe);
        EXPECT_EQ(f.zug.ToString(true, false), f.kurzEn);
        EXPECT_EQ(f.zug.ToString(false, true), f.langDe);
        EXPECT_EQ(f.zug.ToString(false, false), f.langEn);
    }
}
