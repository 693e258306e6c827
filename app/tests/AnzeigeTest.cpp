// The material strip, the move list and the status texts of a game view.

#include "support/BrettTestHilfe.h"

#include "Resource.h"
#include "SchachMaterialWnd.h"
#include "SchachNotationWnd.h"
#include "UiSeam.h"

#include <QDir>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace BrettTestHilfe;

namespace {

// Each case gives the area passed to Platzieren, the window geometry it must produce and the cell
// size. The strip is centred: 500 wide in 750 leaves (750 - 500) / 2 = 125 at the left, 166 in 250
// leaves 42, and 50 high in 100 leaves 25 above. GetRechteck is the window's own rectangle at the
// origin.
TEST(MaterialPlatzierung, FiveToOneStripCentredInItsArea)
{
  struct Fall {
    QRect bereich;
    QRect fenster;
    int zelle;
  } faelle[] = {
      {{0, 800, 750, 100}, {125, 800, 500, 100}, 100},
      {{0, 0, 450, 100}, {0, 25, 450, 50}, 50},
      {{0, 0, 500, 100}, {0, 0, 500, 100}, 100},
      {{0, 266, 250, 33}, {42, 266, 166, 33}, 33},
  };
  QWidget eltern;
  eltern.resize(1000, 1000);
  for (const Fall& f : faelle) {
    SchachMaterialWnd m(&eltern);
    m.Platzieren(f.bereich);
    EXPECT_EQ(m.geometry(), f.fenster);
    EXPECT_EQ(m.GetRechteck(), QRect(QPoint(0, 0), f.fenster.size()));
    EXPECT_EQ(m.GetZellGroesse(), f.zelle);
  }
}

// What the strip shows in cell k of a half: a piece image ('W', 'S' or 0) and whether a
// count stands in the box at the left of the cell.
struct Zelle {
  char figur;
  bool ziffer;
  bool operator==(const Zelle& o) const { return figur == o.figur && ziffer == o.ziffer; }
};

std::ostream& operator<<(std::ostream& o, const Zelle& z)
{
  return o << "{" << (z.figur ? z.figur : '0') << "," << z.ziffer << "}";
}

// With cell 100, groesse = 53 and the image probe sits at x = k*100 + 31 + 26, 37 pixels below the
// top of the half. The count box scanned runs over x from k*100 + 2 to k*100 + 29 and y from 2 to
// 48 below that top; the bottom half starts at half the image height.
Zelle zelle(const QImage& img, int cell, int k, bool untereHaelfte)
{
  const int oben = untereHaelfte ? img.height() / 2 : 0;
  const int groesse = cell * 17 / 32;
  const QColor c = img.pixelColor(k * cell + cell * 5 / 16 + groesse / 2, oben + groesse * 70 / 100);
  Zelle z{0, false};
  // Only these two exact colours count as a piece image, and any other colour leaves figur at 0.
  // Any single pixel with lightness below 90 inside the box marks a count.
  if (c == QColor(255, 255, 254))
    z.figur = 'W';
  else if (c == QColor(44, 44, 48))
    z.figur = 'S';
  // The digit lies left of where the image begins.
  for (int y = oben + 2; y < oben + cell / 2 - 1; ++y)
    for (int x = k * cell + 2; x < k * cell + cell * 5 / 16 - 1; ++x)
      if (img.pixelColor(x, y).lightness() < 90)
        z.ziffer = true;
  return z;
}

// alle chooses ID_MATERIAL_ALL over ID_MATERIAL_BALANCED. oben and unten give the expected cell
// for each of the five kinds, top half and bottom half.
struct MaterialFall {
  const char* name;
  const char* fen;
  bool alle;
  Zelle oben[5];
  Zelle unten[5];
};

// gtest prints a failing parameter through this, so the case appears by its name.
void PrintTo(const MaterialFall& f, std::ostream* os)
{
  *os << f.name;
}

class Material : public ::testing::TestWithParam<MaterialFall> {};

TEST_P(Material, CountsInBothDisplays)
{
  const MaterialFall& f = GetParam();
  Ansicht a;
  a.setzeFen(f.fen);
  // The display mode is set before drawing; GetAnzeige is true for ID_MATERIAL_ALL.
  ASSERT_TRUE(a.view->OnCmdMsg(f.alle ? ID_MATERIAL_ALL : ID_MATERIAL_BALANCED));
  SchachMaterialWnd& m = *a.view->GetMaterial();
  EXPECT_EQ(m.GetAnzeige(), f.alle);
  m.ZeichneMaterial();
  const QImage img = m.GetBild().toImage();
  const int cell = m.GetZellGroesse();
  // The probe offsets in the table assume a 100-pixel cell, so a different size stops the test
  // here rather than misreading cells.
  ASSERT_EQ(cell, 100);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(zelle(img, cell, k, false), f.oben[k]) << "top, kind " << k;
    EXPECT_EQ(zelle(img, cell, k, true), f.unten[k]) << "bottom, kind " << k;
  }
}

// L is an empty cell, W1 and S1 a piece image without a count, and W2 and S2 a piece image with a
// count beside it.
constexpr Zelle L{0, false};
// In the table a single lost piece shows no count (MixedAll: Black's queen and one knight, White's
// h-pawn), while two or more show one (NoWhiteRooks: both rooks).
constexpr Zelle W1{'W', false};
constexpr Zelle W2{'W', true};
constexpr Zelle S1{'S', false};
// In the balanced display equal losses cancel, so BothLostBalance is empty while BothLostAll shows
// every kind. The Mixed cases agree in both modes because the two sides lost different kinds.
constexpr Zelle S2{'S', true};

// Kinds in the order queen, rook, bishop, knight, pawn.
INSTANTIATE_TEST_SUITE_P(
    Stellungen, Material,
    ::testing::Values(
        MaterialFall{"StartAll", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", true,
                     {L, L, L, L, L}, {L, L, L, L, L}},
        MaterialFall{"StartBalance", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", false,
                     {L, L, L, L, L}, {L, L, L, L, L}},
        MaterialFall{"NoWhiteRooksAll", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/1NBQKBN1 w kq - 0 1", true,
                     {L, W2, L, L, L}, {L, L, L, L, L}},
        MaterialFall{"NoWhiteRooksBalance", "rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/1NBQKBN1 w kq - 0 1", false,
                     {L, W2, L, L, L}, {L, L, L, L, L}},
        MaterialFall{"MixedAll", "r1b1kbnr/pppppppp/8/8/8/8/PPPPPPP1/RNBQKBNR w KQkq - 0 1", true,
                     {L, L, L, L, W1}, {S1, L, L, S1, L}},
        MaterialFall{"MixedBalance", "r1b1kbnr/pppppppp/8/8/8/8/PPPPPPP1/RNBQKBNR w KQkq - 0 1", false,
                     {L, L, L, L, W1}, {S1, L, L, S1, L}},
        MaterialFall{"BothLostAll", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", true, {W1, W2, W2, W2, W2},
                     {S1, S2, S2, S2, S2}},
        MaterialFall{"BothLostBalance", "4k3/8/8/8/8/8/8/4K3 w - - 0 1", false, {L, L, L, L, L},
                     {L, L, L, L, L}}),
    [](const ::testing::TestParamInfo<MaterialFall>& i) { return std::string(i.param.name); });

TEST(MaterialMenue, DisplayCommandsFollowTheMaterialPane)
{
  Ansicht a;
  CCmdUI alle(ID_MATERIAL_ALL), abgewogen(ID_MATERIAL_BALANCED), zeigen(ID_MATERIAL_SHOW);
  ASSERT_TRUE(a.view->OnUpdateCmdUI(alle));
  ASSERT_TRUE(a.view->OnUpdateCmdUI(abgewogen));
  ASSERT_TRUE(a.view->OnUpdateCmdUI(zeigen));
  EXPECT_TRUE(alle.m_enabled);
  EXPECT_FALSE(alle.m_checked);
  EXPECT_TRUE(abgewogen.m_checked);
  EXPECT_TRUE(zeigen.m_checked);
  a.view->OnCmdMsg(ID_MATERIAL_SHOW);
  // Fresh CCmdUI objects are queried after the toggle, so no flag from the first query carries
  // over.
  CCmdUI alle2(ID_MATERIAL_ALL), zeigen2(ID_MATERIAL_SHOW);
  a.view->OnUpdateCmdUI(alle2);
  a.view->OnUpdateCmdUI(zeigen2);
  EXPECT_FALSE(alle2.m_enabled);
  EXPECT_FALSE(zeigen2.m_checked);
}

TEST(Notation, ThreeHalfMovesGiveTwoLines)
{
  Ansicht a;
  for (Zug z : {Zug(4, 1, 4, 3), Zug(4, 6, 4, 4), Zug(6, 0, 5, 2)})
    ASSERT_TRUE(a.doc->ExecuteMove(z));
  SchachNotationWnd& n = *a.view->GetNotation();
  // The stored text puts its \r\n after Black's half move, so an odd count of half moves ends
  // without one; the widget shows a plain \n instead.
  EXPECT_EQ(n.GetNotation(), QStringLiteral("  1.       e4      e5\r\n  2.      Sf3"));
  EXPECT_EQ(n.toPlainText(), QStringLiteral("  1.       e4      e5\n  2.      Sf3"));
  EXPECT_TRUE(n.isReadOnly());
  EXPECT_EQ(QFontMetrics(n.font()).height(), 20);

  ASSERT_TRUE(a.view->OnCmdMsg(ID_EDIT_UNDO));
  // Undoing Sf3 leaves the first line with its break still at the end.
  EXPECT_EQ(n.GetNotation(), QStringLiteral("  1.       e4      e5\r\n"));
}

TEST(Notation, LongGameIsScrolledToItsEnd)
{
  Ansicht a(QSize(800, 400));
  Partie p;
  // A long game of varied legal moves.
  for (unsigned i = 0; i < 80 && p.IsSchachMatt() == 0; ++i) {
    // Takes index (i * 7) modulo the number of legal moves to vary the game. The loop stops after
    // 80 half moves or once IsSchachMatt reports non-zero.
    const std::vector<Zug> zuege = p.GetMoeglicheZuege();
    ASSERT_FALSE(zuege.empty());
    ASSERT_TRUE(p.Setzen(zuege[(i * 7) % zuege.size()]));
  }
  // The scroll bar checks below need a list taller than the 800x400 view.
  ASSERT_GE(p.GetAnzahlZuege(), 40u);
  a.doc->GetPartie().SetPartie(p);
  // The game was replaced directly rather than through ExecuteMove, so the test asks the view to
  // rebuild itself.
  a.view->OnUpdate(nullptr, CView::HINT_NONE);
  SchachNotationWnd& n = *a.view->GetNotation();
  QScrollBar* bar = n.verticalScrollBar();
  EXPECT_GT(bar->maximum(), 0);
  EXPECT_EQ(bar->value(), bar->maximum());
  // There is one \r\n per completed full move: 41 half moves give 41 / 2 = 20 line breaks.
  EXPECT_EQ(n.GetNotation().count(QStringLiteral("\r\n")), int(p.GetAnzahlZuege() / 2));
}

TEST(Status, TextsOfTheGameState)
{
  struct Fall {
    const char* fen;
    const char* meldung;
  } faelle[] = {
      {"rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1", "Weiß ist am Zug"},
      {"rnbqkbnr/pppppppp/8/8/4P3/8/PPPP1PPP/RNBQKBNR b KQkq - 0 1", "Schwarz ist am Zug"},
      {"rnb1kbnr/pppp1ppp/8/4p3/5P1q/8/PPPPP1PP/RNBQKBNR w KQkq - 1 3", "Weiß ist am Zug und steht im Schach"},
      {"rnb1kbnr/pppp1ppp/8/4p3/6Pq/5P2/PPPPP2P/RNBQKBNR w KQkq - 1 3", "Weiß ist Schachmatt"},
      {"r1bqkb1r/pppp1Qpp/2n2n2/4p3/2B1P3/8/PPPP1PPP/RNB1K1NR b KQkq - 0 4", "Schwarz ist Schachmatt"},
      {"7k/5Q2/6K1/8/8/8/8/8 b - - 0 1", "Das Spiel ist Remis. Grund: "},
  };
  Ansicht a;
  for (const Fall& f : faelle) {
    a.setzeFen(f.fen);
    // Computes the status texts from the document for the position just set.
    const CMerovinView::StatusTexte t = CMerovinView::BerechneStatus(*a.doc);
    EXPECT_TRUE(t.meldung.startsWith(QString::fromUtf8(f.meldung))) << t.meldung.toStdString();
    // A draw message must carry its reason after the prefix; every other message must match
    // exactly.
    if (std::string(f.meldung).find("Remis") != std::string::npos) {
      EXPECT_GT(t.meldung.size(), QString::fromUtf8(f.meldung).size());
    } else {
      EXPECT_EQ(t.meldung, QString::fromUtf8(f.meldung));
    }
    // The evaluation is an optional minus, digits, a point and exactly four decimals, for example
    // "Bewertung: -0.2500".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Bewertung: -?\\d+\\.\\d{4}$")).match(t.bewertung).hasMatch())
        << t.bewertung.toStdString();
    EXPECT_EQ(t.stufe, QStringLiteral("Stufe: 3"));
    EXPECT_EQ(t.spielart, QStringLiteral("Spielart: M"));
    EXPECT_EQ(t.gantor, QString());
  }
}

// The computer's search is held at its start by an opening book that is a pipe nobody has
// written to yet, so the test sees the computer thinking without racing it.
TEST(Status, WhileTheComputerThinksAndAfterItsMove)
{
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QByteArray buch = QFile::encodeName(dir.filePath(QStringLiteral("Eroeffnung.txt")));
  // Opening a FIFO for reading blocks until some writer opens it, so the search waits at its book.
  ASSERT_EQ(mkfifo(buch.constData(), 0600), 0);

  Ansicht a;
  a.doc->GetPartie().SetPartie(Partie(Brett(), buch.toStdString(), Tessel()));
  // The computer plays Black; with White to move the board stays open to the user.
  ASSERT_TRUE(a.doc->OnCmdMsg(ID_MODE_COMPUTER_BLACK));
  verarbeite();
  EXPECT_FALSE(a.brett().IsGesperrt());
  EXPECT_EQ(CMerovinView::BerechneStatus(*a.doc).spielart, QStringLiteral("Spielart: S"));

  a.ziehe(Feld(4, 1), Feld(4, 3));
  ASSERT_TRUE(warteBis([&] { return a.doc->m_ZugBerechnen.IsRunning(); }));
  EXPECT_TRUE(a.brett().IsGesperrt());
  EXPECT_EQ(CMerovinView::BerechneStatus(*a.doc).meldung, QStringLiteral("Der Zug für Schwarz wird berechnet..."));
  // The user cannot move for Black meanwhile.
  a.ziehe(Feld(4, 6), Feld(4, 4));
  EXPECT_EQ(a.doc->GetPartie().GetAnzahlZuege(), 1u);

  // An empty book: the search goes on without it. The pipe opens once the search reads it.
  int fd = -1;
  // A non-blocking write open fails until a reader has the FIFO open, so success shows the search
  // has reached its book. Closing at once gives it end of file, an empty book.
  ASSERT_TRUE(warteBis([&] { return (fd = open(buch.constData(), O_WRONLY | O_NONBLOCK)) >= 0; }));
  close(fd);
  ASSERT_TRUE(warteBis([&] {
    // Events are processed on each poll so that the computer's posted move reaches the view.
    verarbeite();
    return a.doc->GetPartie().GetAnzahlZuege() == 2 && !a.brett().IsGesperrt();
  }));
  EXPECT_EQ(a.doc->GetPartie().GetAktuellesBrett().GetAmZug(), 'W');
  EXPECT_EQ(CMerovinView::BerechneStatus(*a.doc).meldung, QStringLiteral("Weiß ist am Zug"));
}

TEST(Spielende, EveryNextAfterMateAnnouncesItAgainAndKeepsTheLock)
{
  Ansicht a;
  QStringList texte;
  UiSeam::Handler h;
  h.messageBox = [&](QWidget*, UiSeam::Icon, const QString& titel, const QString& text, UiSeam::Buttons knoepfe) {
    texte << text;
    EXPECT_EQ(knoepfe, UiSeam::Buttons(QMessageBox::Ok));
    (void)titel;
    return QMessageBox::Ok;
  };
  UiSeam::ScopedHandler scope(h);
  // White mates with Qxf7.
  a.setzeFen("r1bqkb1r/pppp1ppp/2n2n2/4p2Q/2B1P3/8/PPPP1PPP/RNB1K1NR w KQkq - 4 4");
  a.ziehe(Feld(7, 4), Feld(5, 6));
  ASSERT_TRUE(warteBis([&] { return texte.size() == 1; }));
  EXPECT_EQ(texte.front(), QStringLiteral("Schwarz ist Schachmatt!"));
  EXPECT_EQ(CMerovinView::BerechneStatus(*a.doc).meldung, QStringLiteral("Schwarz ist Schachmatt"));
  a.brett().SetGesperrt(true);
  // PostUserMessage succeeds only for registered windows, so this also shows that the view
  // registered itself.
  ASSERT_TRUE(PostUserMessage(a.view.get(), WM_USER_NEXT));
  verarbeite();
  // A further WM_USER_NEXT repeats the mate message rather than doing nothing.
  EXPECT_EQ(texte.size(), 2);
  EXPECT_EQ(texte.back(), QStringLiteral("Schwarz ist Schachmatt!"));
  EXPECT_TRUE(a.brett().IsGesperrt());
}

}  // namespace
