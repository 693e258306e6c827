// The binary game file: record layouts, round trips, older layouts, files from a
// line-end-translating platform, and damaged files.

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>

#include "datei_hilfe.h"
#include "tessel/Kernel.h"

using namespace datei_test;

namespace
{
// Builds record bytes by hand, little-endian as the file format wants them.
struct Bytes
{
    std::string s;
    Bytes& u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return *this;
    }
    Bytes& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Bytes& byte(unsigned char c)
    {
        s += static_cast<char>(c);
        return *this;
    }
    Bytes& text(std::string const& t)
    {
        s += t;
        return *this;
    }
};

std::uint32_t u32An(std::string const& s, std::size_t i)
{
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | static_cast<unsigned char>(s[i + k]);
    return v;
}

std::string gespeichert(Partie const& p, char zeichen = 'S', bool schalter = true)
{
    std::ostringstream out;
    p.SchreibeSchachFile(out, zeichen, schalter);
    return out.str();
}

// Piece kinds of the older layout: 1 pawn, 2 rook, 3 knight, 4 bishop, 5 queen, 6 king.
unsigned char alterCode(Figur const& f)
{
    switch (f.GetName(true))
    {
    case 'B': return 1;
    case 'T': return 2;
    case 'S': return 3;
    case 'L': return 4;
    case 'D': return 5;
    case 'K': return 6;
    default: return 0;
    }
}

// A position record of layout 5310/5320: pieces as 5300 records, no move counter, the side
// to move as a record of its own, no rook files.
void altesBrett(Bytes& b, Brett const& brett, std::uint32_t id, std::int32_t seite)
{
    b.u32(id);
    for (int f = 0; f < 8; ++f)
        for (int r = 0; r < 8; ++r)
        {
            Figur const& fig = brett.GetFigur(f, r);
            b.u32(5300).u32(5300).byte(fig.GetFarbe() == 'S' ? 2 : 1).u32(5300).byte(alterCode(fig));
        }
    b.i32(brett.GetLetzterDoppelZug()).i32(brett.GetLetzterBauernZug());
    b.byte(brett.GetRochadeKurzWeiss()).byte(brett.GetRochadeLangWeiss());
    b.byte(brett.GetRochadeKurzSchwarz()).byte(brett.GetRochadeLangSchwarz());
    b.u32(5300).i32(seite);
}

void zug6000(Bytes& b, std::string const& z)
{
    Zug const zug = zugAus(z);
    b.u32(6000).i32(zug.GetVonB()).i32(zug.GetVonZ()).i32(zug.GetNachB()).i32(zug.GetNachZ());
    b.byte(static_cast<unsigned char>(zug.GetUmwandlung()));
}
} // namespace

TEST(SchachDatei, RecordSizesAndLayout)
{
    // An empty game with 'S' and true: 4 + 8 + 349 bytes of records, then 'S' and '1'.
    std::string const leer = gespeichert(Partie());
    ASSERT_EQ(leer.size(), 363u);
    EXPECT_EQ(leer.substr(361), "S1");
    EXPECT_EQ(u32An(leer, 0), 6000u);
    EXPECT_EQ(u32An(leer, 4), 6100u);
    EXPECT_EQ(u32An(leer, 8), 0u);

    // Position record: the piece bytes stand at 8, 13, .., 323, squares a1, a2, .., h8.
    Brett const brett("r3k2r/8/8/3pP3/8/8/8/R3K2R w Kq d6 7 23");
    std::ostringstream b;
    EXPECT_TRUE(brett.Save(b));
    std::string const s = b.str();
    ASSERT_EQ(s.size(), 349u);
    EXPECT_EQ(u32An(s, 0), 6100u);
    for (int f = 0; f < 8; ++f)
        for (int r = 0; r < 8; ++r)
        {
            std::size_t const satz = 4 + 5 * static_cast<std::size_t>(f * 8 + r);
            EXPECT_EQ(u32An(s, satz), 6000u);
            EXPECT_EQ(static_cast<unsigned char>(s[satz + 4]), brett.GetFigur(f, r).GetWert()) << f << r;
        }
    EXPECT_EQ(u32An(s, 324), 3u);    // en-passant file d
    EXPECT_EQ(u32An(s, 328), 7u);    // half-move clock
    EXPECT_EQ(u32An(s, 332), 23u);   // move counter
    EXPECT_EQ(s.substr(336, 5), std::string("\1\0\0\1W", 5));
    EXPECT_EQ(u32An(s, 341), 0u);
    EXPECT_EQ(u32An(s, 345), 7u);
    EXPECT_EQ(u32An(leer, 12 + 324), 0xFFFFFFFFu) << "-1 as two's complement";

    // Move record: 21 bytes, recorded information not stored.
    std::ostringstream z;
    EXPECT_TRUE(Zug(4, 6, 4, 7, 'S').Save(z));
    EXPECT_EQ(z.str(), Bytes().u32(6000).i32(4).i32(6).i32(4).i32(7).byte('S').s);
    std::ostringstream f;
    EXPECT_TRUE(Feld(2, 5).Save(f));
    EXPECT_EQ(f.str(), Bytes().u32(6000).i32(2).i32(5).s);
    std::ostringstream fig;
    EXPECT_TRUE(Figur('S', 'D').Save(fig));
    EXPECT_EQ(fig.str(), Bytes().u32(6000).byte(13).s);
}

TEST(SchachDatei, GamesReadBackWithEverythingRebuilt)
{
    for (Beispiel const& b : beispiele())
    {
        SCOPED_TRACE(b.name);
        Partie const original = partieAus(b);
        std::string const bytes = gespeichert(original, 'M', false);
        EXPECT_EQ(bytes.size(), 363u + 21u * original.GetAnzahlZuege());

        Partie gelesen;
        spiele(gelesen, {"d2d4"});
        gelesen.SetEroeffnungsBuchFile("buch.txt");
        Tessel optionen;
        optionen.SetBewertungOptionWert(optionen.GetBewertungOptionStrings().front(), 123.0);
        gelesen.SetKernel(optionen);

        std::istringstream in(bytes);
        char zeichen = 0;
        bool schalter = true;
        ASSERT_TRUE(gelesen.LeseSchachFile(in, &zeichen, &schalter));
        EXPECT_EQ(zeichen, 'M');
        EXPECT_FALSE(schalter);
        EXPECT_EQ(gelesen, original);
        EXPECT_EQ(gelesen.GetErstesBrett(), original.GetErstesBrett());
        EXPECT_EQ(gelesen.GetAktuellesBrett().GetFEN(), original.GetAktuellesBrett().GetFEN());
        EXPECT_EQ(zugtexte(gelesen), zugtexte(original));
        // The history is rebuilt too: every move can be taken back to the start.
        unsigned const n = gelesen.GetAnzahlZuege();
        EXPECT_FALSE(gelesen.Rueckgaenig(n + 1));
        EXPECT_TRUE(gelesen.Rueckgaenig(n));
        EXPECT_EQ(gelesen.GetAktuellesBrett(), original.GetErstesBrett());
        // Book file and options are not stored: the caller sets them again.
        EXPECT_EQ(gelesen.GetEroeffnungsBuchFileName(), "");
        EXPECT_EQ(gelesen.GetKernel(), Tessel());
    }
}

TEST(SchachDatei, UnknownIdentifiersAreRefusedWithoutTouchingTheGame)
{
    Partie partie;
    spiele(partie, {"e2e4", "c7c5"});
    Partie const vorher = partie;

    std::string falsch = gespeichert(Partie());
    falsch.replace(0, 4, Bytes().u32(6100).s);
    std::istringstream in(falsch);
    char zeichen = 'x';
    EXPECT_FALSE(partie.LeseSchachFile(in, &zeichen, nullptr));
    EXPECT_EQ(in.tellg(), 4) << "nothing read after the identifier";
    EXPECT_EQ(zeichen, 'x');

    std::istringstream satz(Bytes().u32(6200).u32(0).s);
    EXPECT_FALSE(partie.Load(satz));
    EXPECT_EQ(partie, vorher);
    EXPECT_EQ(partie.GetAnzahlZuege(), 2u);

    Brett brett;
    std::istringstream b(Bytes().u32(6200).s);
    EXPECT_FALSE(brett.Load(b));
    Zug zug(1, 2, 3, 4, 'D');
    std::istringstream z(Bytes().u32(1).s);
    EXPECT_FALSE(zug.Load(z));
    EXPECT_EQ(zug, Zug(1, 2, 3, 4, 'D'));
}

TEST(SchachDatei, OlderLayoutsAreRead)
{
    // File 5300, game 5310 with a trailing integer, position 5320 with old piece records and
    // Black to move, moves 5300 with promotion kinds in the old numbering (3 = knight).
    Brett const start("4k3/8/8/8/8/8/p3P3/4K3 b - - 0 1");
    Bytes alt;
    alt.u32(5300).u32(5310).u32(3);
    altesBrett(alt, start, 5320, 2);
    alt.u32(5300).i32(0).i32(1).i32(0).i32(0).u32(5300).byte(3);  // a2-a1 knight
    alt.u32(5300).i32(4).i32(1).i32(4).i32(3).u32(5300).byte(0);  // e2-e4
    alt.u32(5300).i32(4).i32(7).i32(3).i32(7).u32(5300).byte(0);  // Ke8-d8
    alt.i32(-5).text("T 1");

    Partie partie;
    std::istringstream in(alt.s);
    char zeichen = 0;
    bool schalter = false;
    ASSERT_TRUE(partie.LeseSchachFile(in, &zeichen, &schalter));
    EXPECT_EQ(zeichen, 'T');
    EXPECT_TRUE(schalter);
    ASSERT_EQ(partie.GetAnzahlZuege(), 3u);
    EXPECT_EQ(partie.GetZug(0).ToString(true, true), "a1S");
    EXPECT_EQ(partie.GetErstesBrett().GetAmZug(), 'S');
    EXPECT_EQ(partie.GetErstesBrett().GetZugNummer(), 1);
    EXPECT_EQ(partie.GetAktuellesBrett().GetFEN(), "3k4/8/8/8/4P3/8/8/n3K3 w - - 1 4");

    // Game and position records of layout 6000: no move counter, one integer after the moves.
    Bytes b6000;
    b6000.u32(6000).u32(6000).u32(1).u32(6000);
    Brett const standard;
    for (int f = 0; f < 8; ++f)
        for (int r = 0; r < 8; ++r)
            b6000.u32(6000).byte(standard.GetFigur(f, r).GetWert());
    b6000.i32(-1).i32(0).byte(1).byte(1).byte(1).byte(1).byte('W').i32(0).i32(7);
    zug6000(b6000, "d2d4");
    b6000.i32(0).text("S1");
    Partie p6000;
    std::istringstream in6000(b6000.s);
    ASSERT_TRUE(p6000.LeseSchachFile(in6000, nullptr, nullptr));
    EXPECT_EQ(p6000.GetAnzahlZuege(), 1u);
    EXPECT_EQ(p6000.GetAktuellesBrett().GetFEN(), "rnbqkbnr/pppppppp/8/8/3P4/8/PPP1PPPP/RNBQKBNR b KQkq d3 0 2");

    // Old single records: a 5300 piece is built but reported false; 5310 with an unknown
    // side gives no side to move; a square reads with 5300 as well.
    Figur figur;
    std::istringstream f(Bytes().u32(5300).u32(5300).byte(2).u32(5300).byte(3).s);
    EXPECT_FALSE(figur.Load(f));
    EXPECT_EQ(figur, Figur('S', 'S'));
    std::istringstream unbekannt(Bytes().u32(5300).u32(5300).byte(2).u32(5300).byte(9).s);
    EXPECT_FALSE(figur.Load(unbekannt));
    EXPECT_EQ(figur, Figur()) << "an unknown kind is an empty square, not a bare colour bit";
    Bytes b5310;
    altesBrett(b5310, standard, 5310, 7);
    Brett brett;
    std::istringstream bs(b5310.s);
    EXPECT_FALSE(brett.Load(bs));
    EXPECT_EQ(brett.GetAmZug(), 0);
    EXPECT_EQ(brett.GetFigur(4, 7), Figur('S', 'K'));
    Feld feld;
    std::istringstream fs(Bytes().u32(5300).i32(3).i32(6).s);
    EXPECT_TRUE(feld.Load(fs));
    EXPECT_EQ(feld, Feld(3, 6));
}

TEST(SchachDatei, FilesFromALineEndTranslatingPlatformAreRead)
{
    // The start position holds black knights (byte 10 = '\n'): every such byte gained a '\r'.
    Partie original;
    spiele(original, {"e2e4", "e7e5", "g1f3", "b8c6", "f1b5", "g8f6"});
    std::string const roh = gespeichert(original);
    ASSERT_NE(roh.find('\n'), std::string::npos);
    std::string uebersetzt;
    for (char c : roh)
    {
        if (c == '\n')
            uebersetzt += '\r';
        uebersetzt += c;
    }
    Partie gelesen;
    std::istringstream in(uebersetzt);
    char zeichen = 0;
    bool schalter = false;
    ASSERT_TRUE(gelesen.LeseSchachFile(in, &zeichen, &schalter));
    EXPECT_EQ(gelesen, original);
    EXPECT_EQ(zugtexte(gelesen), zugtexte(original));
    EXPECT_EQ(zeichen, 'S');
    EXPECT_TRUE(schalter);

    // An untranslated file may hold 0x0D 0x0A in a counter (2573) and no other 0x0A: it is
    // read as it stands, and its translated form is read back to the same game.
    Partie zaehler(Brett("4k3/8/8/8/8/8/8/4K2R w K - 2573 1"), std::string(), Tessel());
    spiele(zaehler, {"h1h2"});
    std::string const echt = gespeichert(zaehler);
    ASSERT_NE(echt.find("\r\n"), std::string::npos);
    std::string echtUebersetzt;
    for (char c : echt)
    {
        if (c == '\n')
            echtUebersetzt += '\r';
        echtUebersetzt += c;
    }
    for (std::string const& bytes : {echt, echtUebersetzt})
    {
        Partie p;
        std::istringstream e(bytes);
        ASSERT_TRUE(p.LeseSchachFile(e, nullptr, nullptr));
        EXPECT_EQ(p.GetErstesBrett().GetLetzterBauernZug(), 2573);
        EXPECT_EQ(p.GetAktuellesBrett().GetFEN(), "4k3/8/8/8/8/8/7R/4K3 b - - 2574 2");
    }
}

TEST(SchachDatei, DamagedFilesLoadWhatTheyHoldAndNoMore)
{
    Partie const standard;
    std::string const kopf = gespeichert(standard).substr(0, 361);

    // A move count far beyond the data: the moves that are there, then the end.
    Bytes riesig;
    riesig.text(kopf);
    riesig.s.replace(8, 4, Bytes().u32(0xFFFFFFFFu).s);
    zug6000(riesig, "e2e4");
    zug6000(riesig, "e7e5");
    Partie p1;
    std::istringstream in1(riesig.s);
    EXPECT_TRUE(p1.LeseSchachFile(in1, nullptr, nullptr));
    EXPECT_EQ(p1.GetAnzahlZuege(), 2u);

    // An illegal move record is skipped, the replay goes on with the next one.
    Bytes luecke;
    luecke.text(kopf);
    luecke.s.replace(8, 4, Bytes().u32(3).s);
    zug6000(luecke, "e2e4");
    zug6000(luecke, "e2e5");
    zug6000(luecke, "c7c5");
    luecke.text("S1");
    Partie p2;
    std::istringstream in2(luecke.s);
    EXPECT_TRUE(p2.LeseSchachFile(in2, nullptr, nullptr));
    EXPECT_EQ(p2.GetAnzahlZuege(), 2u);
    EXPECT_EQ(p2.GetZug(1).ToString(true, true), "c5");

    // A file that ends inside the start position holds no game: refused, game kept.
    Partie p3;
    spiele(p3, {"g1f3"});
    std::istringstream in3(kopf.substr(0, 200));
    EXPECT_FALSE(p3.LeseSchachFile(in3, nullptr, nullptr));
    EXPECT_EQ(p3.GetAnzahlZuege(), 1u);

    // Bytes that are no pieces become empty squares; rook files no board has lose their
    // castling rights; impossible counters fall back to their start values.
    std::string kaputt = kopf;
    std::size_t const brett = 12;
    auto figurByte = [&](int f, int r) -> char& { return kaputt[brett + 8 + 5 * static_cast<std::size_t>(f * 8 + r)]; };
    figurByte(0, 1) = 7;
    figurByte(1, 1) = 8;
    figurByte(2, 1) = static_cast<char>(0x1A);
    figurByte(3, 1) = static_cast<char>(0xFF);
    kaputt.replace(brett + 324, 4, Bytes().i32(12).s);
    kaputt.replace(brett + 328, 4, Bytes().i32(-3).s);
    kaputt.replace(brett + 332, 4, Bytes().i32(0x7FFFFFFF).s);
    kaputt.replace(brett + 341, 4, Bytes().i32(-1000).s);
    kaputt[brett + 337] = 5;  // a bool byte that is neither 0 nor 1
    Bytes mitZuegen;
    mitZuegen.text(kaputt);
    mitZuegen.s.replace(8, 4, Bytes().u32(2).s);
    zug6000(mitZuegen, "e2e4");
    zug6000(mitZuegen, "e7e5");
    mitZuegen.text("S1");
    Partie p4;
    std::istringstream in4(mitZuegen.s);
    ASSERT_TRUE(p4.LeseSchachFile(in4, nullptr, nullptr));
    Brett const& b = p4.GetErstesBrett();
    for (int f = 0; f < 4; ++f)
        EXPECT_EQ(b.GetFigur(f, 1), Figur()) << f;
    EXPECT_EQ(b.GetLetzterDoppelZug(), -1);
    EXPECT_EQ(b.GetLetzterBauernZug(), 0);
    EXPECT_EQ(b.GetZugNummer(), 1);
    EXPECT_EQ(b.GetTurmA(), -1);
    EXPECT_FALSE(b.GetRochadeLangWeiss());
    EXPECT_FALSE(b.GetRochadeLangSchwarz());
    EXPECT_TRUE(b.GetRochadeKurzWeiss());
    EXPECT_EQ(p4.GetAnzahlZuege(), 2u);
    EXPECT_FALSE(p4.GetMoeglicheZuege().empty());
}
