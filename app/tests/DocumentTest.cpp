// The program as a whole, headless: start-up, the move cycle with the computer, commands and
// their menu states, files in both formats, and the faults the document mends.

#include "AppTestSupport.h"

#include "CAboutDlg.h"
#include "CChildFrame.h"
#include "CMainFrame.h"
#include "CMerovinApp.h"
#include "CMerovinDoc.h"
#include "CMerovinView.h"
#include "CPGNDlg.h"
#include "Resource.h"
#include "SchachBrettWnd.h"
#include "UserMessages.h"

#include <tessel/Kernel.h>
#include <tessel/PgnParser.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/resource.h>

using namespace apptest;

namespace {

// SetUp reuses the running application and opens a new game window only when none is open, so
// every test starts from the state the program starts with. TearDown closes all windows so that no
// test sees another test's documents.
class DocumentTest : public ::testing::Test {
protected:
  // Every test begins as the program does: one new game window.
  void SetUp() override
  {
    StartApp();
    if (FrameCount() == 0)
      StartApp().OnFileNew();
  }
  void TearDown() override { CloseAll(); }

  // A new game window with the computer switched off.
  CMerovinDoc* humanGame()
  {
    CMerovinDoc* doc = StartApp().OnFileNew();
    // Mode 0 means no side is played by the computer, as the ID_MODE_HUMAN case further down
    // confirms.
    doc->m_Modus.Set(0);
    return doc;
  }

  static bool checked(int id)
  {
    // UpdateCmdUI runs first so the action's check and enable state reflect the current document.
    Frame().UpdateCmdUI();
    return Frame().GetAction(id)->isChecked();
  }
  static bool enabled(int id)
  {
    Frame().UpdateCmdUI();
    return Frame().GetAction(id)->isEnabled();
  }

  static void play(CMerovinDoc* doc, std::initializer_list<Zug> moves)
  {
    // A failed ASSERT returns only from this helper and skips the remaining moves; the calling
    // test carries on.
    for (const Zug& z : moves)
      ASSERT_TRUE(doc->ExecuteMove(z));
  }

  // ToString(false, false) gives the plain long form, for example "e2-e4", so move lists can be
  // compared as strings.
  static std::vector<std::string> moveTexts(Partie p)
  {
    std::vector<std::string> t;
    for (unsigned i = 0; i < p.GetAnzahlZuege(); ++i)
      t.push_back(p.GetZug(i).ToString(false, false));
    return t;
  }
};

// Arguments are zero-based from-file, from-rank, to-file, to-rank. For example, e2e4 is file 4
// (e), rank index 1 (rank 2) to rank index 3, and g1f3 is (6,0) to (5,2).
const Zug e2e4(4, 1, 4, 3), e7e5(4, 6, 4, 4), g1f3(6, 0, 5, 2), b8c6(1, 7, 2, 5);

}  // namespace

TEST_F(DocumentTest, StartsWithOneMaximisedClassicGameComputerBlackLevelThreeBookOn)
{
  ASSERT_EQ(FrameCount(), 1);
  CChildFrame* frame = Frame().GetActiveFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isMaximized());
  EXPECT_TRUE(Frame().isMaximized());
  CMerovinDoc* doc = frame->GetDocument();
  EXPECT_EQ(doc->GetModus(), 'S');
  EXPECT_EQ(doc->GetStufe(), 3);
  EXPECT_TRUE(doc->GetBuch());
  EXPECT_FALSE(doc->IsModified());
  EXPECT_TRUE(doc->GetTitle().startsWith(QStringLiteral("Merovin")));

  // The book is looked for beside the program, for the very first game too.
  const std::string dir = StartApp().GetProgrammVerzeichnis();
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), '/');
  EXPECT_EQ(doc->GetPartie().GetPartie().GetEroeffnungsBuchFileName(), dir + "Eroeffnung.txt");
  EXPECT_TRUE(doc->GetPartie().GetAktuellesBrett() == Brett());

  EXPECT_TRUE(checked(ID_MODE_COMPUTER_BLACK));
  EXPECT_FALSE(checked(ID_MODE_HUMAN));
  // The level commands have consecutive ids, so ID_LEVEL_1 + 2 is level 3.
  EXPECT_TRUE(checked(ID_LEVEL_1 + 2));
  EXPECT_TRUE(checked(ID_OPTIONS_BOOK));
  // No plug-in beside the test program: the robot commands are greyed.
  EXPECT_FALSE(StartApp().IsGantorLoaded());
  EXPECT_FALSE(enabled(ID_GANTOR_OPEN));
  EXPECT_FALSE(enabled(ID_GANTOR_CONFIGURE));
  EXPECT_EQ(Frame().GetAction(ID_GANTOR_OPEN)->text(), QStringLiteral("öffnen"));
  // Cut, copy and paste have no handler.
  EXPECT_FALSE(enabled(ID_EDIT_COPY));
  // Undo stays enabled even before any move has been made.
  EXPECT_TRUE(enabled(ID_EDIT_UNDO));

  // The status bar is refreshed explicitly before its panes are read.
  CMerovinView::AktualisiereStatusleiste();
  EXPECT_EQ(Frame().GetPaneText(ID_INDICATOR_MODE), QStringLiteral("Spielart: S"));
  EXPECT_EQ(Frame().GetPaneText(ID_INDICATOR_LEVEL), QStringLiteral("Stufe: 3"));
  EXPECT_EQ(Frame().GetMessageText(), QStringLiteral("Weiß ist am Zug"));
  // Each pane is as wide as its text.
  QLabel* pane = Frame().GetPane(ID_INDICATOR_LEVEL);
  // The pane is at least as wide as its text but less than 20 pixels wider.
  EXPECT_GE(pane->width(), pane->fontMetrics().horizontalAdvance(pane->text()));
  EXPECT_LT(pane->width(), pane->fontMetrics().horizontalAdvance(pane->text()) + 20);
}

TEST_F(DocumentTest, MenusSwitchWithTheGameWindowsAndCarryTheirTexts)
{
  QMenuBar* bar = Frame().menuBar();
  auto titles = [bar] {
    QStringList t;
    for (QAction* a : bar->actions())
      t << a->text();
    return t;
  };
  Frame().UpdateCmdUI();
  // Seven menus while a game window is open; only Datei, Ansicht and Hilfe remain once all are
  // closed.
  EXPECT_EQ(titles(), (QStringList{"&Datei", "&Bearbeiten", "&Ansicht", "&Spielart", "&Optionen", "&Fenster", "&Hilfe"}));
  CloseAll();
  Frame().UpdateCmdUI();
  EXPECT_EQ(titles(), (QStringList{"&Datei", "&Ansicht", "&Hilfe"}));
  // Without a game window the Fischer-random command is greyed out, but a plain new game is still
  // offered.
  EXPECT_FALSE(enabled(ID_FILE_NEW_FISCHER));
  EXPECT_TRUE(enabled(ID_FILE_NEW));

  // Ctrl+N through the accelerator opens a new game window again.
  Frame().activateWindow();
  QTest::keyClick(&Frame(), Qt::Key_N, Qt::ControlModifier);
  Pump();
  EXPECT_EQ(FrameCount(), 1);
  Frame().UpdateCmdUI();
  // The new window brings back the full menu bar, including the mode texts with their single-key
  // shortcuts.
  EXPECT_EQ(bar->actions().size(), 7);
  EXPECT_EQ(Frame().GetAction(ID_MODE_COMPUTER_WHITE)->text(), QStringLiteral("Computer: &Weiß\tW"));
  EXPECT_EQ(Frame().GetAction(ID_MODE_COMPUTER_WHITE)->shortcut(), QKeySequence(Qt::Key_W));
}

TEST_F(DocumentTest, HumanMoveIsAnsweredByTheComputerWithTheThinkingStatusMeanwhile)
{
  CMerovinDoc* doc = ActiveDoc();
  CMerovinView* view = ActiveView();
  // A level without the book that takes a while (a second or more), so the thinking status
  // can be seen.
  doc->m_Buch.Set(false);
  doc->m_Stufe.Set(6);

  // What the status line says when the computer's move arrives.
  QStringList statusAtArrival;
  // The filter runs before the view for every move message carrying a move and records the status
  // line at that moment. It returns false so the view still handles the message.
  struct Spy : QObject {
    QStringList* out;
    bool eventFilter(QObject*, QEvent* e) override
    {
      if (e->type() == UserEventType(WM_USER_MOVE) && static_cast<CUserMessage*>(e)->GetZug())
        out->append(GetMainFrame()->GetMessageText());
      return false;
    }
  } spy;
  spy.out = &statusAtArrival;
  view->installEventFilter(&spy);

  // Posts e2-e4 to the view as if the human had played it.
  ASSERT_TRUE(PostUserMessage(view, WM_USER_MOVE, std::make_unique<Zug>(e2e4), 1));
  // Waits until both half-moves are in and the search has finished, so no background work outlives
  // the check.
  ASSERT_TRUE(WaitFor([&] { return doc->GetPartie().GetAnzahlZuege() == 2 && !doc->m_ZugBerechnen.IsRunning(); }));
  // Delivers events still queued before the filter is removed.
  Pump();
  view->removeEventFilter(&spy);

  ASSERT_EQ(statusAtArrival.size(), 2);  // the human move, then the computer's
  EXPECT_EQ(statusAtArrival[1], QStringLiteral("Der Zug für Schwarz wird berechnet..."));
  EXPECT_EQ(doc->GetPartie().GetZug(0).ToString(false, false), "e2-e4");
  EXPECT_EQ(doc->GetPartie().GetZug(1).GetBewegteFigur().GetFarbe(), 'S');
  EXPECT_EQ(Frame().GetMessageText(), QStringLiteral("Weiß ist am Zug"));
  // After the computer's reply the board is unlocked again for the human.
  EXPECT_FALSE(view->GetBrett()->IsGesperrt());
  EXPECT_TRUE(doc->IsModified());
}

TEST_F(DocumentTest, ComputerAgainstComputerPlaysAShortGameToMate)
{
  Answers answers;
  CMerovinDoc* doc = humanGame();
  // White mates in two, both computers move: 1. Kb6 (or Rh7) Kb8 2. Rh8#.
  doc->GetPartie().SetPartie(Partie(std::string("k7/8/2K5/8/8/8/8/7R w - - 0 1"), BuchFileName(), Tessel()));
  doc->m_Buch.Set(false);
  ASSERT_TRUE(Frame().OnCommand(ID_MODE_COMPUTER_COMPUTER));
  EXPECT_TRUE(checked(ID_MODE_COMPUTER_COMPUTER));
  // Waits for the mate message; the game must end by itself with both sides played by the
  // computer.
  ASSERT_TRUE(WaitFor([&] {
    return std::find(answers.boxTexts.begin(), answers.boxTexts.end(), QStringLiteral("Schwarz ist Schachmatt!")) !=
           answers.boxTexts.end();
  }));
  EXPECT_EQ(doc->GetPartie().IsSchachMatt(), 'S');
  // Three half-moves: White's first move, Kb8, then Rh8 mate.
  EXPECT_EQ(doc->GetPartie().GetAnzahlZuege(), 3u);
  CMerovinView::AktualisiereStatusleiste();
  EXPECT_EQ(Frame().GetMessageText(), QStringLiteral("Schwarz ist Schachmatt"));
  // The computer made the last move of a finished game: the board stays locked.
  EXPECT_TRUE(ActiveView()->GetBrett()->IsGesperrt());
}

TEST_F(DocumentTest, ModeBookAndLevelCommandsSetStateChecksAndModifiedMark)
{
  struct Case {
    int id;
    char modus;
    bool modified;
  };
  // Every mode command marks the game as modified and leaves exactly its own mode item checked.
  const Case cases[] = {
      {ID_MODE_HUMAN, 0, true},
      {ID_MODE_COMPUTER_WHITE, 'W', true},
      {ID_MODE_COMPUTER_COMPUTER, 'C', true},
      {ID_MODE_COMPUTER_BLACK, 'S', true},
  };
  const int modeIds[] = {ID_MODE_HUMAN, ID_MODE_COMPUTER_WHITE, ID_MODE_COMPUTER_BLACK, ID_MODE_COMPUTER_COMPUTER};
  for (const Case& c : cases) {
    CMerovinDoc* doc = StartApp().OnFileNew();
    doc->m_Buch.Set(false);
    // Level 1 without the book keeps any computer move that the mode starts short.
    doc->m_Stufe.Set(1);
    ASSERT_TRUE(Frame().OnCommand(c.id)) << c.id;
    EXPECT_EQ(doc->GetModus(), c.modus);
    EXPECT_EQ(doc->IsModified(), c.modified);
    for (int id : modeIds)
      EXPECT_EQ(checked(id), id == c.id) << c.id << " / " << id;
    // Closing waits for a computer move that the mode started.
    doc->SetModifiedFlag(false);
    doc->OnCloseDocument();
    Pump();
  }

  CMerovinDoc* doc = humanGame();
  // Each level command sets that level and leaves only its own item checked.
  for (int level = 1; level <= 7; ++level) {
    ASSERT_TRUE(Frame().OnCommand(ID_LEVEL_1 + level - 1));
    EXPECT_EQ(doc->GetStufe(), level);
    for (int other = 1; other <= 7; ++other)
      EXPECT_EQ(checked(ID_LEVEL_1 + other - 1), other == level);
  }
  EXPECT_FALSE(doc->IsModified());  // the level is no part of the game
  ASSERT_TRUE(Frame().OnCommand(ID_OPTIONS_BOOK));
  EXPECT_FALSE(doc->GetBuch());
  EXPECT_FALSE(checked(ID_OPTIONS_BOOK));
  EXPECT_TRUE(doc->IsModified());

  // The plain letter keys reach the active game window.
  Frame().activateWindow();
  // Key 5 selects level 5 and M switches to mode 0, showing that plain keys reach the game
  // window's commands.
  QTest::keyClick(&Frame(), Qt::Key_5);
  QTest::keyClick(&Frame(), Qt::Key_M);
  Pump();
  EXPECT_EQ(doc->GetStufe(), 5);
  EXPECT_EQ(doc->GetModus(), 0);
}

TEST_F(DocumentTest, UndoTakesBackOneHalfMove)
{
  CMerovinDoc* doc = humanGame();
  play(doc, {e2e4, e7e5});
  // Undoing e7-e5 leaves one move, with Black ('S') to move again.
  ASSERT_TRUE(Frame().OnCommand(ID_EDIT_UNDO));
  EXPECT_EQ(doc->GetPartie().GetAnzahlZuege(), 1u);
  EXPECT_EQ(doc->GetPartie().GetAktuellesBrett().GetAmZug(), 'S');
  ASSERT_TRUE(Frame().OnCommand(ID_EDIT_UNDO));
  ASSERT_TRUE(Frame().OnCommand(ID_EDIT_UNDO));  // nothing left: no harm
  EXPECT_EQ(doc->GetPartie().GetAnzahlZuege(), 0u);
}

TEST_F(DocumentTest, FischerRandomGameOpensInANewWindow)
{
  const int before = FrameCount();
  ASSERT_TRUE(Frame().OnCommand(ID_FILE_NEW_FISCHER));
  EXPECT_EQ(FrameCount(), before + 1);
  CMerovinDoc* doc = ActiveDoc();
  Brett start = doc->GetPartie().GetAktuellesBrett();
  EXPECT_TRUE(start.IsGrundStellung());
  EXPECT_EQ(doc->GetModus(), 'S');
  // King between the rooks, castling rook files recorded.
  const int k = [&] {
    for (int b = 0; b < 8; ++b)
      if (start.GetFigur(b, 0) == Figur('W', 'K'))
        return b;
    return -1;
  }();
  // The A-side rook file must lie left of the king and the H-side file right of it.
  EXPECT_LT(start.GetTurmA(), k);
  EXPECT_GT(start.GetTurmH(), k);
}

// ---------------------------------------------------------------------------------------------
// Files

class DocumentFileTest : public DocumentTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DocumentFileTest, SavedGameOpensAgainWithItsMoves)
{
  // Runs once with the PGN format and once with the binary format, saving to a temp file of that
  // extension.
  const std::string ext = GetParam();
  const std::string path = TempDir() + "partie." + ext;
  Answers answers;
  answers.saveName = QString::fromStdString(path);
  CMerovinDoc* doc = humanGame();
  play(doc, {e2e4, e7e5, g1f3});
  doc->m_Modus.Set('W');
  doc->m_Buch.Set(false);
  ASSERT_TRUE(Frame().OnCommand(ID_FILE_SAVE));  // untitled: asks for a name
  EXPECT_FALSE(doc->IsModified());
  EXPECT_EQ(doc->GetTitle(), QString::fromStdString("partie." + ext));
  // The saved path becomes the first entry in the recent-files list.
  EXPECT_EQ(StartApp().GetRecentFiles().value(0), QString::fromStdString(path));
  const std::vector<std::string> saved = moveTexts(doc->GetPartie().GetPartie());
  doc->OnCloseDocument();
  Pump();

  // Reopening must bring back the same move texts, unmodified, with the book path from the test
  // setup.
  CMerovinDoc* opened = StartApp().OpenDocumentFile(QString::fromStdString(path));
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(moveTexts(opened->GetPartie().GetPartie()), saved);
  EXPECT_FALSE(opened->IsModified());
  EXPECT_EQ(opened->GetPartie().GetPartie().GetEroeffnungsBuchFileName(), BuchFileName());
  if (ext == "schach") {
    // The binary file keeps the mode and the book switch.
    EXPECT_EQ(opened->GetModus(), 'W');
    EXPECT_FALSE(opened->GetBuch());
  } else {
    // A PGN game opens as in a fresh document.
    EXPECT_EQ(opened->GetModus(), 0);
    EXPECT_TRUE(opened->GetBuch());
    EXPECT_EQ(opened->GetStufe(), 3);
  }
  // Neither saving nor reopening showed a message.
  EXPECT_TRUE(answers.boxTexts.empty());
}

INSTANTIATE_TEST_SUITE_P(BothFormats, DocumentFileTest, ::testing::Values("pgn", "schach"));

namespace {

// Three games in one PGN file, written by the kernel.
std::string threeGames(std::vector<std::vector<std::string>>& texts)
{
  // Writes each game through the kernel, one after another into one stream, and collects its move
  // texts as the expected result.
  std::ostringstream out;
  // The games have one, two and three half-moves.
  const std::vector<std::vector<Zug>> games = {{e2e4}, {e2e4, e7e5}, {g1f3, b8c6, e2e4}};
  for (const auto& moves : games) {
    Partie p;
    for (const Zug& z : moves)
      p.Setzen(z, nullptr);
    p.SchreibePgnFile(out);
    std::vector<std::string> t;
    for (unsigned i = 0; i < p.GetAnzahlZuege(); ++i)
      t.push_back(p.GetZug(i).ToString(false, false));
    texts.push_back(t);
  }
  return out.str();
}

}  // namespace

TEST_F(DocumentTest, PgnWithThreeGamesAsksWhichOneToLoad)
{
  std::vector<std::vector<std::string>> texts;
  const std::string path = TempDir() + "drei.pgn";
  WriteFile(path, threeGames(texts));

  struct Case {
    const char* entry;  // typed into the number field; null cancels
    int game;           // 0: the start position
  };
  // "2" and "3" load that game. "5", beyond the three games, and "0" both leave the start
  // position, as does cancelling.
  const Case cases[] = {{"2", 2}, {"3", 3}, {"5", 0}, {"0", 0}, {nullptr, 0}};
  for (const Case& c : cases) {
    Answers answers;
    QString shownText;
    // For cancel the hook returns Rejected without showing the dialog; otherwise it fills the
    // field and accepts, so only the entry decides the outcome.
    answers.dialog = [&](QDialog& dlg) {
      auto& pgn = dynamic_cast<CPGNDlg&>(dlg);
      shownText = pgn.GetText();
      if (c.entry == nullptr)
        return int(QDialog::Rejected);
      dlg.show();
      pgn.NummerFeld()->setText(QString::fromLatin1(c.entry));
      pgn.accept();
      return dlg.result();
    };
    CMerovinDoc* doc = StartApp().OpenDocumentFile(QString::fromStdString(path));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(answers.dialogCount, 1);
    EXPECT_EQ(shownText, QStringLiteral("Die ausgewählte PGN-Datei enthält 3.\nWelche möchten Sie laden?"));
    // Game numbers are 1-based, while texts is 0-based.
    std::vector<std::string> expected = c.game ? texts[c.game - 1] : std::vector<std::string>{};
    EXPECT_EQ(moveTexts(doc->GetPartie().GetPartie()), expected) << (c.entry ? c.entry : "cancel");
    // The window is titled with the file name whatever game was chosen.
    EXPECT_EQ(doc->GetTitle(), QStringLiteral("drei.pgn"));
    doc->OnCloseDocument();
    Pump();
  }
}

TEST_F(DocumentTest, ExtensionInCapitalsIsStillPgn)
{
  std::vector<std::vector<std::string>> texts;
  const std::string all = threeGames(texts);
  // Only the first game: no question.
  const std::string path = TempDir() + "GAME.PGN";
  // The search for "[Event" starts at offset 1, so a tag at the very start is skipped and the file
  // is cut before the next one. The file then holds a single game with an upper-case extension.
  WriteFile(path, all.substr(0, all.find("[Event", 1)));
  CMerovinDoc* doc = StartApp().OpenDocumentFile(QString::fromStdString(path));
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(moveTexts(doc->GetPartie().GetPartie()), texts[0]);
}

TEST_F(DocumentTest, UnknownOrBrokenFilesFailToOpenWithAMessageNamingThem)
{
  const std::string dir = TempDir();
  struct Case {
    std::string name;
    std::string bytes;
  };
  // An unknown extension, a garbage binary file, an empty binary file and a file that does not
  // exist.
  const Case cases[] = {
      {"notizen.txt", "1. e4 e5\n"},
      {"kaputt.schach", "not a game file at all"},
      {"leer.schach", ""},
      {"fehlt.pgn", ""},  // not created: cannot be read
  };
  for (const Case& c : cases) {
    if (c.name != "fehlt.pgn")
      WriteFile(dir + c.name, c.bytes);
    Answers answers;
    const int before = FrameCount();
    EXPECT_EQ(StartApp().OpenDocumentFile(QString::fromStdString(dir + c.name)), nullptr) << c.name;
    Pump();
    // A failed open leaves the number of windows unchanged.
    EXPECT_EQ(FrameCount(), before) << c.name;
    // Exactly one message, and it must name the file.
    ASSERT_EQ(answers.boxTexts.size(), 1u) << c.name;
    EXPECT_TRUE(answers.boxTexts[0].contains(QString::fromStdString(c.name))) << answers.boxTexts[0].toStdString();
  }
  // A truncated game file is broken too.
  CMerovinDoc* doc = humanGame();
  play(doc, {e2e4, e7e5});
  std::ostringstream out;
  doc->GetPartie().SchreibeSchachFile(out, 'S', true);
  // Only the first half of the bytes of a valid binary save is written.
  WriteFile(dir + "halb.schach", out.str().substr(0, out.str().size() / 2));
  Answers answers;
  EXPECT_EQ(StartApp().OpenDocumentFile(QString::fromStdString(dir + "halb.schach")), nullptr);
  EXPECT_EQ(answers.boxTexts.size(), 1u);
}

TEST_F(DocumentTest, SavingUnderAnUnknownExtensionWritesNothingAndSaysSo)
{
  const std::string path = TempDir() + "partie.txt";
  Answers answers;
  answers.saveName = QString::fromStdString(path);
  CMerovinDoc* doc = humanGame();
  play(doc, {e2e4});
  ASSERT_TRUE(Frame().OnCommand(ID_FILE_SAVE_AS));
  // An unknown extension leaves the game modified, with no path and no file on disk.
  EXPECT_TRUE(doc->IsModified());
  EXPECT_TRUE(doc->GetPathName().isEmpty());
  EXPECT_FALSE(QFile::exists(QString::fromStdString(path)));
  ASSERT_EQ(answers.boxTexts.size(), 1u);
  EXPECT_TRUE(answers.boxTexts[0].contains(QStringLiteral("partie.txt")));
}

TEST_F(DocumentTest, SavingToAnExistingPgnAppendsOrReplaces)
{
  const std::string path = TempDir() + "sammlung.pgn";
  CMerovinDoc* doc = humanGame();
  play(doc, {e2e4});
  {
    Answers answers;
    answers.saveName = QString::fromStdString(path);
    // An empty name makes DoSave ask for one, which Answers supplies as saveName; a new file
    // raises no question.
    ASSERT_TRUE(doc->DoSave(QString()));
    EXPECT_TRUE(answers.boxTexts.empty());  // a new file: no question
  }
  const std::string first = ReadFile(path);
  play(doc, {e7e5});
  {
    Answers answers;
    // Yes appends, so the earlier file content must remain as an unchanged prefix and the file
    // must then hold two games.
    answers.boxAnswers = {QMessageBox::Yes};
    ASSERT_TRUE(doc->DoFileSave());
    ASSERT_EQ(answers.boxTexts.size(), 1u);
    EXPECT_EQ(answers.boxTexts[0], QStringLiteral("Partie an vorhandene Datei anhängen?"));
  }
  const std::string appended = ReadFile(path);
  EXPECT_EQ(appended.substr(0, first.size()), first);
  EXPECT_EQ(PgnParser(path).GetAnzahlPartien(), 2u);
  {
    Answers answers;
    // No replaces the file, leaving one game with both moves.
    answers.boxAnswers = {QMessageBox::No};
    ASSERT_TRUE(doc->DoFileSave());
  }
  EXPECT_EQ(PgnParser(path).GetAnzahlPartien(), 1u);
  Partie back;
  PgnParser(path).LesePartie(1, back);
  EXPECT_EQ(back.GetAnzahlZuege(), 2u);
}

TEST_F(DocumentTest, FailedWriteKeepsThePreviousFileAndTheModifiedMark)
{
  const std::string path = TempDir() + "alt.schach";
  CMerovinDoc* doc = humanGame();
  play(doc, {e2e4, e7e5});
  ASSERT_TRUE(doc->OnSaveDocument(QString::fromStdString(path)));
  const std::string before = ReadFile(path);
  play(doc, {g1f3, b8c6});
  ASSERT_TRUE(doc->IsModified());

  // A file-size limit below the new file's size makes the write fail halfway, as a full disk
  // would (root is bound by it too).
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // The cap is the old file's size plus 10 bytes, below what the four-move game needs.
  small.rlim_cur = before.size() + 10;
  setrlimit(RLIMIT_FSIZE, &small);
  Answers answers;
  const bool saved = doc->OnSaveDocument(QString::fromStdString(path));
  // The limit is restored right after the save so later writes are not capped.
  setrlimit(RLIMIT_FSIZE, &old);

  EXPECT_FALSE(saved);
  EXPECT_TRUE(doc->IsModified());
  // The previous file must survive byte for byte despite the failed write.
  EXPECT_EQ(ReadFile(path), before);
  ASSERT_EQ(answers.boxTexts.size(), 1u);
  EXPECT_TRUE(answers.boxTexts[0].contains(QStringLiteral("alt.schach")));
}

// ---------------------------------------------------------------------------------------------
// Shell

TEST_F(DocumentTest, ClosingWhileTheComputerThinksWaitsForTheSearch)
{
  CMerovinDoc* doc = ActiveDoc();
  doc->m_Buch.Set(false);
  doc->m_Stufe.Set(6);  // a search of a second or more
  ASSERT_TRUE(doc->ExecuteMove(e2e4));
  ASSERT_TRUE(Frame().OnCommand(ID_MODE_COMPUTER_BLACK));
  // Closing is tested only once the search is actually running.
  ASSERT_TRUE(WaitFor([&] { return doc->m_ZugBerechnen.IsRunning(); }));
  const int before = FrameCount();
  Answers answers;  // "save changes?" is answered No
  ASSERT_TRUE(Frame().OnCommand(ID_FILE_CLOSE));
  // By the time the close command returns, the search has stopped, so closing waited for it.
  EXPECT_FALSE(doc->m_ZugBerechnen.IsRunning());
  // The single message is the save question, which Answers declines.
  EXPECT_EQ(answers.boxTexts.size(), 1u);
  // The move the search posted finds no window any more.
  Pump();
  EXPECT_EQ(FrameCount(), before - 1);
  EXPECT_TRUE(StartApp().GetDocuments().isEmpty());
}

TEST_F(DocumentTest, DroppedFilesOpenInWindowsOfTheirOwnAndEnterTheRecentList)
{
  const std::string dir = TempDir();
  std::vector<std::string> paths;
  // Each file holds one pawn step on a different file, for example i = 0 is a2-a3, so the five
  // files differ.
  for (int i = 0; i < 5; ++i) {
    Partie p;
    p.Setzen(Zug(i, 1, i, 2), nullptr);
    std::ostringstream out;
    p.SchreibeSchachFile(out, 0, true);
    paths.push_back(dir + "p" + std::to_string(i) + ".schach");
    WriteFile(paths.back(), out.str());
  }
  const int before = FrameCount();
  QStringList dropped;
  for (const auto& p : paths)
    dropped << QString::fromStdString(p);
  Frame().OpenDroppedFiles(dropped);
  // Each dropped file gets its own window.
  EXPECT_EQ(FrameCount(), before + 5);
  // Four recent files, newest first.
  EXPECT_EQ(StartApp().GetRecentFiles(),
            (QStringList{dropped[4], dropped[3], dropped[2], dropped[1]}));
  // Opening a file again only brings its window forward.
  EXPECT_EQ(StartApp().OpenDocumentFile(dropped[1]), StartApp().GetDocuments().at(before + 1));
  EXPECT_EQ(FrameCount(), before + 5);
}

TEST_F(DocumentTest, MainWindowCannotShrinkBelowTheViewLayoutMinimum)
{
  CMerovinView* view = ActiveView();
  ASSERT_NE(view, nullptr);
  Frame().UpdateMinimumSize();
  // around is the space the main window takes around the view, so the window's minimum equals the
  // view's 500×300 minimum plus that margin.
  const QSize around = Frame().size() - view->size();
  EXPECT_EQ(Frame().minimumSize(), QSize(500, 300) + around);
  EXPECT_EQ(view->minimumSize(), QSize(500, 300));
}

TEST_F(DocumentTest, AboutBoxShowsBothVersions)
{
  // The about text begins with the interface and kernel version lines.
  const QString text = CAboutDlg::BuildText();
  EXPECT_TRUE(text.startsWith(QStringLiteral("Merovin\nOberfläche: v6.0.0.3    Kernel: v6.1.0.1\n\n")));
  Answers answers;
  QString caption;
  answers.dialog = [&](QDialog& dlg) {
    caption = dlg.windowTitle();
    return int(QDialog::Accepted);
  };
  // The about command opens exactly one dialog, with its own caption.
  ASSERT_TRUE(Frame().OnCommand(ID_APP_ABOUT));
  EXPECT_EQ(answers.dialogCount, 1);
  EXPECT_EQ(caption, QStringLiteral("Info über Merovin"));
}

TEST(StartUpTest, OpensTheFileNamedOnTheCommandLineAndFailsOnABrokenOne)
{
  CMerovinApp* app = CMerovinApp::Instance();
  // This test needs start-up to run from scratch, so it is skipped once a main frame exists in
  // this process.
  if (app->GetMainFrame() != nullptr)
    GTEST_SKIP() << "start-up already ran in this process";
  const std::string dir = TempDir();
  WriteFile(dir + "kaputt.schach", "no game");
  Partie p;
  p.Setzen(e2e4, nullptr);
  std::ostringstream out;
  p.SchreibeSchachFile(out, 'W', false);
  WriteFile(dir + "gut.schach", out.str());
  {
    Answers answers;
    // A broken file named at start-up makes InitInstance fail, with one message and no main frame.
    EXPECT_FALSE(app->InitInstance({QString::fromStdString(dir + "kaputt.schach")}));
    EXPECT_EQ(app->GetMainFrame(), nullptr);
    EXPECT_EQ(answers.boxTexts.size(), 1u);
  }
  // A valid file opens as the only window and keeps the mode written with it ('W') and its one
  // move.
  ASSERT_TRUE(app->InitInstance({QString::fromStdString(dir + "gut.schach")}));
  ASSERT_EQ(FrameCount(), 1);
  EXPECT_EQ(ActiveDoc()->GetTitle(), QStringLiteral("gut.schach"));
  EXPECT_EQ(ActiveDoc()->GetModus(), 'W');
  EXPECT_EQ(ActiveDoc()->GetPartie().GetAnzahlZuege(), 1u);
  CloseAll();
}
