// Positions: constructors, the Fischer-random start, FEN in and out, material and dumps.

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "tessel/Kernel.h"

namespace
{
// A failed FEN read must equal this board including its counters; FenReading also checks its FEN.
Brett const FEHLER_STELLUNG(true, false, 'W', true, true, true, true, -1, 0, 1);
char const* const START = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// operator== ignores the half-move counter and the move number, as EqualityIgnoresOnlyTheCounters
// shows, so they are compared here as well.
bool gleichMitZaehlern(Brett const& a, Brett const& b)
{
    return a == b && a.GetLetzterBauernZug() == b.GetLetzterBauernZug() && a.GetZugNummer() == b.GetZugNummer();
}
} // namespace

TEST(Brett, GeneralConstructorStoresWhatItIsGiven)
{
    // With both leading flags set, the board is empty and both rook files are -1; with only the
    // first set, they are 0 and 7.
    Brett leerZufall(true, true, 'S', true, false, true, false, 3, 7, 9);
    EXPECT_EQ(leerZufall.GetTurmA(), -1);
    EXPECT_EQ(leerZufall.GetTurmH(), -1);
    EXPECT_EQ(leerZufall.GetAmZug(), 'S');
    EXPECT_EQ(leerZufall.GetLetzterDoppelZug(), 3);
    EXPECT_EQ(leerZufall.GetLetzterBauernZug(), 7);
    EXPECT_EQ(leerZufall.GetZugNummer(), 9);
    EXPECT_TRUE(leerZufall.GetRochadeKurzWeiss());
    EXPECT_FALSE(leerZufall.GetRochadeLangWeiss());
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(leerZufall.GetFigur(i / 8, i % 8), Figur());

    // An invalid side becomes 'W'. The constructor keeps move number 0, whereas SetZugNummer(0)
    // leaves 1.
    Brett leer(true, false, 'x', false, false, false, false, 42, -5, 0);
    EXPECT_EQ(leer.GetTurmA(), 0);
    EXPECT_EQ(leer.GetTurmH(), 7);
    EXPECT_EQ(leer.GetAmZug(), 'W');
    EXPECT_EQ(leer.GetLetzterDoppelZug(), 42);  // unchecked in the constructor
    EXPECT_EQ(leer.GetZugNummer(), 0);

    EXPECT_EQ(Brett().GetFEN(), START);
    EXPECT_TRUE(Brett().IsGrundStellung());
}

TEST(Brett, FischerRandomStartsAreWellFormed)
{
    // Seeds the generator the random-start constructor draws from.
    TesselZufallStart(12345);
    std::set<std::string> gesehen;
    for (int n = 0; n < 400; ++n)
    {
        Brett b(false, true, 'W', true, true, true, true, -1, 0, 1);
        ASSERT_TRUE(b.IsGrundStellung());
        int laeufer[2] = {-1, -1}, koenig = -1, tuerme = 0;
        std::string reihe;
        for (int f = 0; f < 8; ++f)
        {
            Figur w = b.GetFigur(f, 0);
            ASSERT_EQ(w.GetFarbe(), 'W');
            ASSERT_EQ(b.GetFigur(f, 7), Figur('S', w.GetName(true)));  // Black mirrors White
            reihe += w.GetName(true);
            if (w.GetName(true) == 'L')
                laeufer[laeufer[0] < 0 ? 0 : 1] = f;
            if (w.GetName(true) == 'K')
                koenig = f;
            if (w.GetName(true) == 'T')
                ++tuerme;
        }
        gesehen.insert(reihe);
        EXPECT_EQ(tuerme, 2);
        EXPECT_NE(laeufer[0] % 2, laeufer[1] % 2) << reihe;
        EXPECT_EQ(b.GetFigur(b.GetTurmA(), 0), Figur('W', 'T')) << reihe;
        EXPECT_EQ(b.GetFigur(b.GetTurmH(), 0), Figur('W', 'T')) << reihe;
        // Each rook must be on the side of the king its field names.
        EXPECT_LT(b.GetTurmA(), koenig) << reihe;
        EXPECT_LT(koenig, b.GetTurmH()) << reihe;
        EXPECT_EQ(b.GetAnzahlFigur(Figur('W', 'S')), 2u);
        EXPECT_EQ(b.GetAnzahlFigur(Figur('W', 'D')), 1u);
    }
    // 960 arrangements exist; 400 draws must not keep repeating a handful.
    EXPECT_GT(gesehen.size(), 250u);

    // The same seed gives the same start: the draw comes from the seeded generator only.
    TesselZufallStart(99);
    // Reseeding with 99 before each construction must reproduce the board and its counters.
    Brett a(false, true, 'W', true, true, true, true, -1, 0, 1);
    TesselZufallStart(99);
    Brett b(false, true, 'W', true, true, true, true, -1, 0, 1);
    EXPECT_TRUE(gleichMitZaehlern(a, b));
}

TEST(Brett, FenRoundTrips)
{
    // Includes an empty board, unusual counters and a negative half-move counter with an
    // en-passant file; each must be written back unchanged.
    char const* const fens[] = {
        START,
        "rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 2",
        "r3k2r/p1ppqpb1/bn2pnp1/3PN3/1p2P3/2N2Q1p/PPPBBPPP/R3K2R w KQkq - 0 1",
        "8/2p5/3p4/KP5r/1R3p1k/8/4P1P1/8 w - - 0 1",
        "r3k2r/Pppp1ppp/1b3nbN/nP6/BBP1P3/q4N2/Pp1P2PP/R2Q1RK1 w kq - 0 1",
        "rnbq1k1r/pp1Pbppp/2p5/8/2B5/8/PPP1NnPP/RNBQK2R w KQ - 1 8",
        "8/8/8/8/8/8/8/8 w - - 0 1",
        "4k3/8/8/8/8/8/8/4K3 b Kq - 99 250",
        "7k/8/8/8/8/8/8/K7 w - c6 -3 17",
    };
    for (char const* fen : fens)
        EXPECT_EQ(Brett(fen).GetFEN(), fen);
}

TEST(Brett, FenReading)
{
    struct Fall
    {
        char const* fen;
        char const* erwartet;  // nullptr: the error position
    };
    Fall const faelle[] = {
        {"", "8/8/8/8/8/8/8/8 w - - 0 1"},
        {"8/8/8/8/8/8/8/8 w - - 0 1", "8/8/8/8/8/8/8/8 w - - 0 1"},
        // The en-passant field must be followed by a blank.
        {"8/8/8/8/8/8/8/8 w - -", nullptr},
        {"8/8/8/8/8/8/8/8 w - - ", "8/8/8/8/8/8/8/8 w - - 0 1"},
        {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - ", START},
        // Nine pieces on a rank, a ninth '/', no blank after the placement, a bad side.
        {"ppppppppp/8/8/8/8/8/8/8 w - - 0 1", nullptr},
        {"8/8/8/8/8/8/8/8/ w - - 0 1", nullptr},
        {"8/8/8/8/8/8/8/8", nullptr},
        {"8/8/8/8/8/8/8/8 x - - 0 1", nullptr},
        {"8/8/8/8/8/8/8/8 w KQkq", nullptr},
        // Only the file letter of the en-passant field counts.
        {"8/8/8/8/8/8/8/8 w - e3 0 1", "8/8/8/8/8/8/8/8 w - e6 0 1"},
        {"8/8/8/8/8/8/8/8 w - e9 0 1", "8/8/8/8/8/8/8/8 w - e6 0 1"},
        // Unknown characters are skipped; '0' and '9' are no counts.
        {"4k3/8/8/8/8/8/8/4K3 w xKz- - 0 1", "4k3/8/8/8/8/8/8/4K3 w K - 0 1"},
        {"4k3/8/8/8/8/8/8/09K3 w - - 0 1", "4k3/8/8/8/8/8/8/K7 w - - 0 1"},
        // Counters: a move number of 0 or less leaves 1; missing numbers leave 0 and 1.
        {"4k3/8/8/8/8/8/8/4K3 w - - 7 0", "4k3/8/8/8/8/8/8/4K3 w - - 7 1"},
        {"4k3/8/8/8/8/8/8/4K3 w - - 12", "4k3/8/8/8/8/8/8/4K3 w - - 12 1"},
        {"4k3/8/8/8/8/8/8/4K3 w - - x 5", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
        // Numbers that do not fit are left unread rather than wrapped.
        {"4k3/8/8/8/8/8/8/4K3 w - - 99999999999 5", "4k3/8/8/8/8/8/8/4K3 w - - 0 1"},
        // A short placement is accepted as it stands.
        {"4k3 b - - 0 1", "4k3/8/8/8/8/8/8/8 b - - 0 1"},
    };
    for (Fall const& f : faelle)
    {
        SCOPED_TRACE(f.fen);
        // Braces keep this a variable; with parentheses, Brett b(std::string(f.fen)) would parse
        // as a function declaration.
        Brett b{std::string(f.fen)};
        if (f.erwartet == nullptr)
            EXPECT_TRUE(gleichMitZaehlern(b, FEHLER_STELLUNG)) << b.GetFEN();
        else
            EXPECT_EQ(b.GetFEN(), f.erwartet);
    }
    // The en-passant field e3 is stored as file index 4.
    EXPECT_EQ(Brett("8/8/8/8/8/8/8/8 w - e3 0 1").GetLetzterDoppelZug(), 4);
    EXPECT_EQ(Brett("8/8/8/8/8/8/8/8 w - - 0 1").GetTurmA(), 0);
    EXPECT_EQ(FEHLER_STELLUNG.GetFEN(), "8/8/8/8/8/8/8/8 w KQkq - 0 1");
}

TEST(Brett, EqualityIgnoresOnlyTheCounters)
{
    Brett a(START);
    Brett b("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 31 77");
    // Different counters alone leave the boards equal; each following single change must not.
    EXPECT_EQ(a, b);
    Brett c = a;
    c.SetLetzterDoppelZug(4);
    EXPECT_NE(a, c);
    c = a;
    c.SetTurmA(1);
    EXPECT_NE(a, c);
    c = a;
    c.SetRochadeLangSchwarz(false);
    EXPECT_NE(a, c);
    c = a;
    c.SetAmZug('S');
    EXPECT_NE(a, c);
    c = a;
    c.SetFigur(Feld(4, 1), Figur());
    EXPECT_NE(a, c);
}

TEST(Brett, SettersIgnoreValuesOutsideTheirRange)
{
    Brett b;
    b.SetAmZug('x');
    EXPECT_EQ(b.GetAmZug(), 'W');
    b.SetAmZug('S');
    EXPECT_EQ(b.GetAmZug(), 'S');
    // Files 8 and -2 are both refused, leaving the start value -1.
    b.SetLetzterDoppelZug(8);
    b.SetLetzterDoppelZug(-2);
    EXPECT_EQ(b.GetLetzterDoppelZug(), -1);
    b.SetLetzterDoppelZug(7);
    EXPECT_EQ(b.GetLetzterDoppelZug(), 7);
    b.SetZugNummer(0);
    EXPECT_EQ(b.GetZugNummer(), 1);
    b.SetZugNummer(12);
    EXPECT_EQ(b.GetZugNummer(), 12);
    // Feld(9, 9) and a default Feld change nothing; the comparison board carries only the two
    // accepted settings.
    b.SetFigur(Feld(9, 9), Figur('W', 'D'));  // invalid square: nothing happens
    b.SetFigur(Feld(), Figur('W', 'D'));
    EXPECT_EQ(b, [] {
        Brett c;
        c.SetAmZug('S');
        c.SetLetzterDoppelZug(7);
        return c;
    }());
}

TEST(Brett, GrundStellungLooksAtPawnsAndColoursOnly)
{
    // Back ranks full of knights and queens still count. A moved pawn, an empty back-rank square,
    // a piece of the wrong colour or an empty board do not.
    EXPECT_TRUE(Brett("nnnnknnn/pppppppp/8/8/8/8/PPPPPPPP/QQQQKQQQ b - - 5 9").IsGrundStellung());
    EXPECT_FALSE(Brett("rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq e3 0 2").IsGrundStellung());
    EXPECT_FALSE(Brett("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBN1 w - - 0 1").IsGrundStellung());
    EXPECT_FALSE(Brett("rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNr w - - 0 1").IsGrundStellung());
    EXPECT_FALSE(Brett("8/8/8/8/8/8/8/8 w - - 0 1").IsGrundStellung());
}

TEST(Brett, MaterialAndPieceLists)
{
    // Starting from -1 shows that both outputs are written.
    int w = -1, s = -1;
    Brett().GetMaterialWert(w, s);
    EXPECT_EQ(w, 38);  // queen counts 8
    EXPECT_EQ(s, 38);
    Brett("4k3/8/8/8/8/8/8/4K3 w - - 0 1").GetMaterialWert(w, s);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(s, 0);
    // Rook, knight and bishop sum to 11, against 8 for the lone black queen; kings count 0.
    Brett("3qk3/8/8/8/8/8/8/RN2KB2 w - - 0 1").GetMaterialWert(w, s);
    EXPECT_EQ(w, 11);
    EXPECT_EQ(s, 8);

    Brett start;
    std::vector<Feld> springer = start.GetFeldListe(Figur('W', 'S'));
    ASSERT_EQ(springer.size(), 2u);
    EXPECT_EQ(springer[0], Feld(1, 0));
    EXPECT_EQ(springer[1], Feld(6, 0));
    std::vector<Feld> bauern = start.GetFeldListe(Figur('S', 'B'));
    ASSERT_EQ(bauern.size(), 8u);
    EXPECT_EQ(bauern.front(), Feld(0, 6));  // a7 first: file-major order
    EXPECT_EQ(bauern.back(), Feld(7, 6));
    // The empty figure and an unknown kind both give empty lists.
    EXPECT_TRUE(start.GetFeldListe(Figur()).empty());
    EXPECT_TRUE(start.GetFeldListe(Figur('S', 'X')).empty());
    EXPECT_EQ(start.GetAnzahlFigur(Figur('W', 'B')), 8u);
    EXPECT_EQ(start.GetAnzahlFigur(Figur()), 0u);
}

TEST(Brett, TextDump)
{
    std::ostringstream out;
    // The dump lists ranks 8 down to 1 with Black in lower case and two characters per square,
    // followed by a file legend.
    EXPECT_TRUE(Brett().SchreibeInFile(out));
    EXPECT_EQ(out.str(),
              "8  t s l d k l s t\n"
              "7  b b b b b b b b\n"
              "6                 \n"
              "5                 \n"
              "4                 \n"
              "3                 \n"
              "2  B B B B B B B B\n"
              "1  T S L D K L S T\n"
              "\n"
              "   a b c d e f g h\n"
              "\n");
}
