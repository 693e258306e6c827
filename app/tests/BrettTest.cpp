// The board window in a real game view: placement, coordinates, dragging, marking, the
// promotion question and what it draws.

#include "support/BrettTestHilfe.h"

#include "CUmwandlungDlg.h"
#include "Resource.h"
#include "UiSeam.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

using namespace BrettTestHilfe;

namespace {

// The standard starting position in FEN, shared by several tests.
const char* const Start = "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1";

// Compares colours read back from a drawn image channel by channel within toleranz, ignoring
// alpha.
bool gleich(const QColor& a, const QColor& b, int toleranz = 2)
{
  return std::abs(a.red() - b.red()) <= toleranz && std::abs(a.green() - b.green()) <= toleranz
         && std::abs(a.blue() - b.blue()) <= toleranz;
}

// Each case keeps the largest square that fits the area, centred along the other direction, and s
// is that side divided by 9, rounded down: 750/9 = 83, 801/9 = 89, 7/9 = 0. For the 1000x801 area
// at x 10, the left edge is 10 + (1000 - 801)/2 = 109.
TEST(BrettPlatzierung, LargestCentredSquareAndSquareSize)
{
  struct Fall {
    QRect bereich;
    QRect fenster;
    int s;
  } faelle[] = {
      {{0, 0, 900, 900}, {0, 0, 900, 900}, 100},
      {{0, 0, 750, 800}, {0, 25, 750, 750}, 83},
      {{10, 20, 1000, 801}, {109, 20, 801, 801}, 89},
      {{0, 0, 7, 300}, {0, 146, 7, 7}, 0},
  };
  QWidget eltern;
  eltern.resize(1200, 1200);
  for (const Fall& f : faelle) {
    SchachBrettWnd brett(&eltern);
    brett.Platzieren(f.bereich);
    EXPECT_EQ(brett.geometry(), f.fenster) << f.bereich.width() << "x" << f.bereich.height();
    EXPECT_EQ(brett.GetBrettRechteck(), QRect(QPoint(0, 0), f.fenster.size()));
    EXPECT_EQ(brett.GetFeldGroesse(), f.s);
  }
}

TEST(BrettPlatzierung, ViewOf1000x900PlacesEveryPane)
{
  // The notation takes the right 250 pixels and the strip the bottom 100 of the remaining 750x900
  // column. The board is the 750 square centred in the 800 above it, hence y 25.
  Ansicht a(QSize(1000, 900));
  EXPECT_EQ(a.brett().geometry(), QRect(0, 25, 750, 750));
  EXPECT_EQ(a.brett().GetFeldGroesse(), 83);
  EXPECT_EQ(a.view->GetMaterial()->geometry(), QRect(125, 800, 500, 100));
  EXPECT_EQ(a.view->GetMaterial()->GetZellGroesse(), 100);
  EXPECT_EQ(a.view->GetNotation()->geometry(), QRect(750, 0, 250, 900));
  EXPECT_EQ(a.view->GetMinimumLayoutSize(), QSize(500, 300));

  // Hiding the notation gives the board column the full width.
  ASSERT_TRUE(a.view->OnCmdMsg(ID_VIEW_NOTATION));
  EXPECT_FALSE(a.view->GetNotation()->isVisible());
  // With 1000x800 for the board, height is the limit: 800 wide at x (1000 - 800)/2 = 100.
  EXPECT_EQ(a.brett().geometry(), QRect(100, 0, 800, 800));
  EXPECT_EQ(a.view->GetMaterial()->geometry(), QRect(250, 800, 500, 100));
  ASSERT_TRUE(a.view->OnCmdMsg(ID_VIEW_NOTATION));
  EXPECT_TRUE(a.view->GetNotation()->isVisible());

  // Hiding the material gives the board the full height.
  ASSERT_TRUE(a.view->OnCmdMsg(ID_MATERIAL_SHOW));
  EXPECT_FALSE(a.view->GetMaterial()->isVisible());
  // Now 750x900 holds the board: y = (900 - 750)/2 = 75.
  EXPECT_EQ(a.brett().geometry(), QRect(0, 75, 750, 750));

  // The smallest window the frame allows.
  a.view->resize(500, 300);
  // Shows the strip again, since it was hidden above; the geometry is read only after pending
  // events have run.
  a.view->OnCmdMsg(ID_MATERIAL_SHOW);
  verarbeite();
  // At 500x300 the notation still gets 250 pixels and the strip 33 of the board column's 300. The
  // board is the 250 square centred in the remaining 266, hence y 8; the strip's area is the last
  // MaterialPlatzierung case.
  EXPECT_EQ(a.brett().geometry(), QRect(0, 8, 250, 250));
  EXPECT_EQ(a.view->GetNotation()->geometry(), QRect(250, 0, 250, 300));
  EXPECT_EQ(a.view->GetMaterial()->geometry(), QRect(42, 266, 166, 33));
  EXPECT_EQ(a.view->GetMaterial()->GetZellGroesse(), 33);
}

// gedreht selects the turned board. feld is the square expected for punkt, and it lies outside
// 0..7 when punkt is in the right or bottom margin.
struct KoordinatenFall {
  bool gedreht;
  QPoint punkt;
  Feld feld;
};

TEST(BrettKoordinaten, ScreenToBoardAndBackInBothOrientations)
{
  QWidget eltern;
  eltern.resize(1000, 1000);
  SchachBrettWnd brett(&eltern);
  brett.Platzieren(QRect(0, 0, 900, 900));  // s = 100, squares from 50 to 850
  // (860, 500) lies 860 - 50 = 810 right of the board's left edge, past eight squares of 100, so
  // it gives column 8. (500, 860) gives row -1 in the same way, because rows count up from the
  // bottom.
  const KoordinatenFall faelle[] = {
      {false, {50, 50}, Feld(0, 7)},    {false, {849, 849}, Feld(7, 0)}, {false, {450, 450}, Feld(4, 3)},
      {false, {10, 10}, Feld(0, 7)},    // margins left and top count as column and row 0
      {false, {860, 500}, Feld(8, 4)},  // right margin lies off the board
      {false, {500, 860}, Feld(4, -1)}, {true, {50, 50}, Feld(7, 0)},  {true, {849, 849}, Feld(0, 7)},
      {true, {450, 450}, Feld(3, 4)},   {true, {860, 500}, Feld(-1, 4)},
  };
  for (const KoordinatenFall& f : faelle) {
    brett.SetGedreht(f.gedreht);
    const Feld feld = brett.BildschirmZuBrett(f.punkt);
    EXPECT_EQ(feld, f.feld) << f.gedreht << " " << f.punkt.x() << "," << f.punkt.y() << " -> " << feld.GetB()
                            << "," << feld.GetZ();
    // Only squares on the board are mapped back. The corner BrettZuBildschirm returns and the
    // point 99 pixels further in both directions must land in the same square.
    if (f.feld.IsValid()) {
      const QPoint ecke = brett.BrettZuBildschirm(f.feld);
      EXPECT_EQ(brett.BildschirmZuBrett(ecke), f.feld);
      EXPECT_EQ(brett.BildschirmZuBrett(ecke + QPoint(99, 99)), f.feld);
    }
  }
  brett.SetGedreht(false);
  // The corner returned is a1's top-left: (50, 750) upright and (750, 50) turned.
  EXPECT_EQ(brett.BrettZuBildschirm(Feld(0, 0)), QPoint(50, 750));
  brett.SetGedreht(true);
  EXPECT_EQ(brett.BrettZuBildschirm(Feld(0, 0)), QPoint(750, 50));
}

TEST(BrettZeichnen, PiecesAndSquaresInBothOrientations)
{
  Ansicht a;
  for (bool gedreht : {false, true}) {
    a.brett().SetGedreht(gedreht);
    const QImage img = a.bild();
    for (int b = 0; b < 8; ++b)
      for (int z = 0; z < 8; ++z) {
        // In the start position z 0 and 1 hold White and z 6 and 7 hold Black.
        const char erwartet = z <= 1 ? 'W' : z >= 6 ? 'S' : 0;
        EXPECT_EQ(a.figurAuf(img, Feld(b, z)), erwartet) << gedreht << " " << b << "," << z;
        // a1 is dark, whichever way the board is turned.
        const QColor feld = a.farbe(img, Feld(b, z), 3, 3);
        EXPECT_EQ(feld, (b + z) % 2 == 0 ? SchachBrettWnd::DunklesFeld() : SchachBrettWnd::HellesFeld());
      }
  }
  // Turned: rank 1 at the top, file h at the left.
  const QImage img = a.bild();
  const int s = a.brett().GetFeldGroesse();
  EXPECT_EQ(a.brett().BrettZuBildschirm(Feld(7, 0)), QPoint(s / 2, s / 2));
  // The pixel in the square's middle column, 70% down, must be exactly this colour, the same one
  // the material strip probe reads as White.
  EXPECT_EQ(img.pixelColor(s / 2 + s / 2, s / 2 + s * 70 / 100), QColor(255, 255, 254));
}

// Turning the board moves the margin letters and digits: "H" to the left, "1" to the top.
TEST(BrettZeichnen, CoordinatesFollowTheTurn)
{
  Ansicht a;
  const int s = a.brett().GetFeldGroesse();
  // oben is the half-square band above column spalte, links the band left of row zeile, and unten
  // the band below column spalte.
  auto oben = [&](const QImage& img, int spalte) { return img.copy(s / 2 + spalte * s, 0, s, s / 2); };
  auto links = [&](const QImage& img, int zeile) { return img.copy(0, s / 2 + zeile * s, s / 2, s); };
  auto unten = [&](const QImage& img, int spalte) { return img.copy(s / 2 + spalte * s, s / 2 + 8 * s, s, s / 2); };
  const QImage normal = a.bild();
  a.brett().SetGedreht(true);
  const QImage gedreht = a.bild();
  for (int i = 0; i < 8; ++i) {
    // The images must be pixel-equal: turning puts the label of column or row i at position 7 - i
    // in every margin.
    EXPECT_EQ(oben(normal, i), oben(gedreht, 7 - i)) << i;
    EXPECT_EQ(unten(normal, i), unten(gedreht, 7 - i)) << i;
    EXPECT_EQ(links(normal, i), links(gedreht, 7 - i)) << i;
    // The top and bottom margins carry identical labels.
    EXPECT_EQ(oben(normal, i), unten(normal, i)) << i;
  }
  // The labels at the two ends differ, so the equalities above cannot pass on empty margins.
  EXPECT_NE(oben(normal, 0), oben(normal, 7));
  EXPECT_NE(links(normal, 0), links(normal, 7));
}

TEST(BrettZiehen, DragFromE2ToE4ExecutesTheMove)
{
  Ansicht a;
  a.setzeFen(Start);
  a.ziehe(Feld(4, 1), Feld(4, 3));
  ASSERT_TRUE(warteBis([&] { return a.doc->GetPartie().GetAnzahlZuege() == 1; }));
  const Brett brett = a.doc->GetPartie().GetAktuellesBrett();
  EXPECT_EQ(brett.GetFigur(4, 3), Figur('W', 'B'));
  EXPECT_EQ(brett.GetFigur(4, 1), Figur());
  EXPECT_EQ(brett.GetAmZug(), 'S');
  // Once the move is made, no source square remains selected.
  EXPECT_FALSE(a.brett().GetQuelle().IsValid());
  const QImage img = a.bild();
  EXPECT_EQ(a.figurAuf(img, Feld(4, 3)), 'W');
  EXPECT_EQ(a.figurAuf(img, Feld(4, 1)), 0);
}

TEST(BrettZiehen, IllegalDropLeavesTheBoardUnchanged)
{
  Ansicht a;
  a.setzeFen(Start);
  a.ziehe(Feld(4, 1), Feld(4, 4));  // e2-e5
  a.ziehe(Feld(6, 0), Feld(6, 2));  // Ng1-g3
  a.ziehe(Feld(4, 6), Feld(4, 4));  // a Black pawn while White is to move
  // Pending events are processed before checking, so any queued move would already have arrived.
  verarbeite();
  EXPECT_EQ(a.doc->GetPartie().GetAnzahlZuege(), 0u);
  EXPECT_EQ(a.doc->GetPartie().GetAktuellesBrett(), Brett());
  EXPECT_FALSE(a.doc->IsModified());
  const QImage img = a.bild();
  EXPECT_EQ(a.figurAuf(img, Feld(4, 1)), 'W');
  EXPECT_EQ(a.figurAuf(img, Feld(6, 0)), 'W');
  EXPECT_EQ(a.figurAuf(img, Feld(4, 4)), 0);
}

TEST(BrettZiehen, PressAndReleaseOnOwnPieceMarksItAndShowsTargets)
{
  Ansicht a;
  a.setzeFen(Start);
  ASSERT_TRUE(a.view->OnCmdMsg(ID_VIEW_MOVES));
  a.klicke(Feld(6, 0));  // Ng1
  EXPECT_TRUE(a.brett().IsMarkiert());
  EXPECT_EQ(a.doc->GetPartie().GetAnzahlZuege(), 0u);
  const QImage img = a.bild();
  // Frames sit just inside the square's edges.
  EXPECT_EQ(a.farbe(img, Feld(6, 0), 2, 50), SchachBrettWnd::AuswahlRahmen());
  EXPECT_EQ(a.farbe(img, Feld(6, 0), 50, 2), SchachBrettWnd::AuswahlRahmen());
  // The knight on g1 has f3 and h3 as targets. Each is framed at its left (2) and right (96) inner
  // edge, while e3 is not framed.
  for (Feld ziel : {Feld(5, 2), Feld(7, 2)}) {
    EXPECT_EQ(a.farbe(img, ziel, 2, 50), SchachBrettWnd::ZielRahmen());
    EXPECT_EQ(a.farbe(img, ziel, 96, 50), SchachBrettWnd::ZielRahmen());
  }
  EXPECT_NE(a.farbe(img, Feld(4, 2), 2, 50), SchachBrettWnd::ZielRahmen());

  // Without "Mögliche Züge" only the selection is framed.
  ASSERT_TRUE(a.view->OnCmdMsg(ID_VIEW_MOVES));
  const QImage ohne = a.bild();
  EXPECT_EQ(a.farbe(ohne, Feld(6, 0), 2, 50), SchachBrettWnd::AuswahlRahmen());
  EXPECT_NE(a.farbe(ohne, Feld(5, 2), 2, 50), SchachBrettWnd::ZielRahmen());

  // Undo clears the mark.
  ASSERT_TRUE(a.view->OnCmdMsg(ID_EDIT_UNDO));
  EXPECT_FALSE(a.brett().IsMarkiert());
  // The target is reset to Feld(0, 0).
  EXPECT_EQ(a.brett().GetZiel(), Feld(0, 0));
}

TEST(BrettZiehen, LockedBoardIgnoresTheMouse)
{
  Ansicht a;
  a.setzeFen(Start);
  a.brett().SetGesperrt(true);
  a.ziehe(Feld(4, 1), Feld(4, 3));
  a.klicke(Feld(3, 1));
  verarbeite();
  EXPECT_EQ(a.doc->GetPartie().GetAnzahlZuege(), 0u);
  EXPECT_FALSE(a.brett().IsMarkiert());
}

// The board stays locked after the computer finished the game; taking the move back frees it.
TEST(BrettZiehen, UndoUnlocksTheBoardWhenTheComputerIsIdle)
{
  Ansicht a;
  a.setzeFen(Start);
  ASSERT_TRUE(a.doc->ExecuteMove(Zug(4, 1, 4, 3)));
  a.brett().SetGesperrt(true);
  ASSERT_TRUE(a.view->OnCmdMsg(ID_EDIT_UNDO));
  EXPECT_FALSE(a.brett().IsGesperrt());
  EXPECT_EQ(a.doc->GetPartie().GetAnzahlZuege(), 0u);
  // A fresh drag after the undo is accepted, showing that the unlock took effect.
  a.ziehe(Feld(3, 1), Feld(3, 3));
  EXPECT_TRUE(warteBis([&] { return a.doc->GetPartie().GetAnzahlZuege() == 1; }));
}

TEST(BrettZiehen, PressOnAFinishedGameShowsTheResult)
{
  struct Fall {
    const char* fen;
    Feld eigene;
    const char* text;
  } faelle[] = {
      // Fool's mate: White is mated, White to move.
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", Feld(0, 1), "Weiß ist Schachmatt!"},
      {"r1bqkb1r/pppp1Qpp/2n2n2/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 0 4", Feld(0, 6), "Schwarz ist Schachmatt!"},
      // Stalemate.
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", Feld(7, 7), "Das Spiel ist Remis!\nGrund: "},
  };
  for (const Fall& f : faelle) {
    Ansicht a;
    a.setzeFen(f.fen);
    QStringList texte;
    UiSeam::Handler h;
    h.messageBox = [&](QWidget*, UiSeam::Icon, const QString&, const QString& text, UiSeam::Buttons) {
      texte << text;
      return QMessageBox::Ok;
    };
    UiSeam::ScopedHandler scope(h);
    // Presses a piece of the side to move and drops it one rank further, or back to rank 7 from
    // rank 8. Only the press matters, since no move may result.
    a.ziehe(f.eigene, Feld(f.eigene.GetB(), f.eigene.GetZ() == 7 ? 6 : f.eigene.GetZ() + 1));
    // Exactly one message box per press.
    ASSERT_EQ(texte.size(), 1) << f.fen;
    EXPECT_TRUE(texte.front().startsWith(QString::fromUtf8(f.text))) << texte.front().toStdString();
    // A draw names its reason after the prefix.
    const bool remis = QString::fromUtf8(f.text).contains(QStringLiteral("Remis"));
    // Only a draw adds text after the prefix; a mate message must equal it.
    EXPECT_EQ(texte.front().size() > QString::fromUtf8(f.text).size(), remis);
    EXPECT_EQ(a.doc->GetPartie().GetAnzahlZuege(), 0u);
  }
}

// antwort acts on the shown dialog as a user would; ergebnis is the piece expected on b8.
struct UmwandlungFall {
  const char* name;
  std::function<void(CUmwandlungDlg&)> antwort;
  Figur ergebnis;
};

void PrintTo(const UmwandlungFall& f, std::ostream* os)
{
  *os << f.name;
}

class BrettUmwandlung : public ::testing::TestWithParam<UmwandlungFall> {};

TEST_P(BrettUmwandlung, DragToTheLastRankAsksThroughTheDialog)
{
  const UmwandlungFall& f = GetParam();
  Ansicht a;
  // A White pawn on b7 with White to move, so b7-b8 must ask for the promotion piece.
  a.setzeFen("4k3/1P6/8/8/8/8/8/R3K3 w - - 0 1");
  int fragen = 0;
  UiSeam::Handler h;
  QStringList meldungen;
  h.messageBox = [&](QWidget*, UiSeam::Icon, const QString&, const QString& text, UiSeam::Buttons) {
    meldungen << text;
    return QMessageBox::Ok;
  };
  // Stands in for the modal loop: shows the dialog, lets pending events run, applies the answer,
  // then processes events again so the dialog can close. If the dialog is still visible, the
  // answer did not end it and -1 is returned; otherwise its own result is returned.
  h.execDialog = [&](QDialog& d) {
    ++fragen;
    auto& dlg = static_cast<CUmwandlungDlg&>(d);
    dlg.show();
    QApplication::processEvents();
    f.antwort(dlg);
    QApplication::processEvents();
    return dlg.isVisible() ? -1 : dlg.result();
  };
  UiSeam::ScopedHandler scope(h);
  a.ziehe(Feld(1, 6), Feld(1, 7));
  ASSERT_TRUE(warteBis([&] { return a.doc->GetPartie().GetAnzahlZuege() == 1; }));
  // The question is asked exactly once, and no message box appears along the way.
  EXPECT_EQ(fragen, 1);
  EXPECT_TRUE(meldungen.isEmpty());
  EXPECT_EQ(a.doc->GetPartie().GetAktuellesBrett().GetFigur(1, 7), f.ergebnis);
  EXPECT_EQ(a.doc->GetPartie().GetAktuellesBrett().GetFigur(1, 6), Figur());
}

// Closing the dialog without a choice must still promote, to a queen.
INSTANTIATE_TEST_SUITE_P(
    Antworten, BrettUmwandlung,
    ::testing::Values(
        UmwandlungFall{"QueenByEnter",
                       [](CUmwandlungDlg& d) {
                         // Return goes to the focused widget, or to the dialog itself if nothing
                         // has focus.
                         QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &d,
                                         Qt::Key_Return);
                       },
                       Figur('W', 'D')},
        UmwandlungFall{"KnightByButton",
                       [](CUmwandlungDlg& d) {
                         QTest::mouseClick(d.Knopf(CUmwandlungDlg::IDC_SPRINGER), Qt::LeftButton);
                       },
                       Figur('W', 'S')},
        UmwandlungFall{"ClosedGivesQueen", [](CUmwandlungDlg& d) { d.close(); }, Figur('W', 'D')}),
    [](const ::testing::TestParamInfo<UmwandlungFall>& i) { return std::string(i.param.name); });

// The capture-with-check case expects the check colour, so in this table check takes precedence
// over capture.
struct PfeilFall {
  const char* name;
  const char* fen;
  Zug zug;
  QColor farbe;
};

void PrintTo(const PfeilFall& f, std::ostream* os)
{
  *os << f.name;
}

class BrettPfeil : public ::testing::TestWithParam<PfeilFall> {};

// The arrow is read from the drawn board at the middle of its shaft.
TEST_P(BrettPfeil, ColourOfTheLastMove)
{
  const PfeilFall& f = GetParam();
  Ansicht a;
  a.setzeFen(f.fen);
  ASSERT_TRUE(a.doc->ExecuteMove(f.zug));
  const SchachBrettWnd& brett = a.brett();
  const int s = brett.GetFeldGroesse();
  // The square centre is the top-left corner from BrettZuBildschirm plus half a square.
  const QPoint von = brett.BrettZuBildschirm(Feld(f.zug.GetVonB(), f.zug.GetVonZ())) + QPoint(s / 2, s / 2);
  const QPoint nach = brett.BrettZuBildschirm(Feld(f.zug.GetNachB(), f.zug.GetNachZ())) + QPoint(s / 2, s / 2);
  // The point a third of the way from the source centre toward the target's.
  const QPoint mitte = von + (nach - von) / 3;
  const QImage img = a.bild();
  EXPECT_TRUE(gleich(img.pixelColor(mitte), f.farbe)) << img.pixelColor(mitte).name().toStdString();

  // Without arrows the same point shows no arrow colour.
  a.view->OnCmdMsg(ID_VIEW_ARROWS);
  // Without arrows, the pixel must differ by more than 30 in some channel, a wider margin than the
  // 2 used above.
  EXPECT_FALSE(gleich(a.bild().pixelColor(mitte), f.farbe, 30));
}

INSTANTIATE_TEST_SUITE_P(
    Zuege, BrettPfeil,
    ::testing::Values(
        PfeilFall{"Quiet", Start, Zug(4, 1, 4, 3), SchachBrettWnd::PfeilNormal()},
        PfeilFall{"Capture", "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", Zug(4, 3, 3, 4),
                  SchachBrettWnd::PfeilSchlag()},
        PfeilFall{"Check", "rnbqkbnr/ppp1pppp/8/3p4/4P3/8/PPPP1PPP/RNBQKBNR w KQkq - 0 2", Zug(5, 0, 1, 4),
                  SchachBrettWnd::PfeilSchach()},
        PfeilFall{"CaptureWithCheck", "rnbqkbnr/pppp1ppp/8/4p3/2B1P3/5Q2/PPPP1PPP/RNB1K1NR w KQkq - 0 4",
                  Zug(5, 2, 5, 6), SchachBrettWnd::PfeilSchach()}),
    [](const ::testing::TestParamInfo<PfeilFall>& i) { return std::string(i.param.name); });

}  // namespace
