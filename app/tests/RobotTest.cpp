// The chess robot with the simulated plug-in: moves handed over, moves reported from the real
// board, the hand-over between two documents.

#include "AppTestSupport.h"

#include "CMainFrame.h"
#include "CMerovinApp.h"
#include "CMerovinDoc.h"
#include "CMerovinView.h"
#include "Resource.h"
#include "UserMessages.h"

#include <QAction>
#include <QDialog>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

using namespace apptest;

namespace {

class RobotTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    dir = TempDir();
    log = dir + "gantor.log";
    setenv("GANTOR_SIM_LOG", log.c_str(), 1);
    setenv("GANTOR_SIM_DELAY_MS", "100", 1);
    unsetenv("GANTOR_SIM_SCRIPT");
    unsetenv("GANTOR_SIM_FAIL_OPEN");
    StartApp();
    if (FrameCount() == 0)
      StartApp().OnFileNew();
    ASSERT_TRUE(StartApp().LoadGantor(MEROVIN_ROBOT_DIR));
  }
  void TearDown() override { CloseAll(); }

  std::vector<std::string> calls() const
  {
    std::istringstream in(ReadFile(log));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
      lines.push_back(line);
    return lines;
  }
  size_t count(const std::string& prefix) const
  {
    auto c = calls();
    return std::count_if(c.begin(), c.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; });
  }
  void script(const std::string& moves)
  {
    WriteFile(dir + "skript.txt", moves);
    setenv("GANTOR_SIM_SCRIPT", (dir + "skript.txt").c_str(), 1);
  }
  static QString robotMenuText()
  {
    Frame().UpdateCmdUI();
    return Frame().GetAction(ID_GANTOR_OPEN)->text();
  }

  std::string dir, log;
};

// Coordinates of a move as the simulated robot writes them.
std::string squares(const Zug& z)
{
  std::string s;
  s += char('a' + z.GetVonB());
  s += char('1' + z.GetVonZ());
  s += char('a' + z.GetNachB());
  s += char('1' + z.GetNachZ());
  return s;
}

}  // namespace

TEST_F(RobotTest, MovesGoToTheRobotAndItsBoardMovesComeBackWithoutBeingSentAgain)
{
  // The player at the real board has Black: knight f6, then knight c6 (legal after any two
  // White moves).
  script("g8f6\n# comment\nb8c6\n");
  CMerovinDoc* doc = ActiveDoc();
  doc->m_Buch.Set(false);
  doc->m_Stufe.Set(1);
  doc->m_Modus.Set(0);
  Frame().UpdateCmdUI();
  EXPECT_TRUE(Frame().GetAction(ID_GANTOR_OPEN)->isEnabled());
  EXPECT_FALSE(Frame().GetAction(ID_GANTOR_CONFIGURE)->isEnabled());

  ASSERT_TRUE(Frame().OnCommand(ID_GANTOR_OPEN));
  ASSERT_TRUE(doc->IsGantorOpen());
  EXPECT_EQ(robotMenuText(), QStringLiteral("schließen"));
  EXPECT_TRUE(Frame().GetAction(ID_GANTOR_CONFIGURE)->isEnabled());
  EXPECT_TRUE(doc->m_GantorTaster.IsRunning());

  // The computer plays White and starts.
  ASSERT_TRUE(Frame().OnCommand(ID_MODE_COMPUTER_WHITE));
  ASSERT_TRUE(WaitFor([&] { return doc->GetPartie().GetAnzahlZuege() >= 5 && count("GantorSetzen") >= 3; }));
  ASSERT_TRUE(Frame().OnCommand(ID_MODE_HUMAN));
  ASSERT_TRUE(WaitFor([&] { return !doc->m_ZugBerechnen.IsRunning() && !doc->m_GantorSetzen.IsRunning(); }));
  Pump();

  Partie game = doc->GetPartie().GetPartie();
  ASSERT_GE(game.GetAnzahlZuege(), 5u);
  EXPECT_EQ(squares(game.GetZug(1)), "g8f6");
  EXPECT_EQ(squares(game.GetZug(3)), "b8c6");

  // Every White move went to the robot, in order; the reported Black moves did not go back.
  std::vector<std::string> expected = {"GantorOpen 0 Zuege", "GantorSetzen " + squares(game.GetZug(0)),
                                       "Meldet g8f6", "GantorSetzen " + squares(game.GetZug(2)), "Meldet b8c6",
                                       "GantorSetzen " + squares(game.GetZug(4))};
  std::vector<std::string> c = calls();
  ASSERT_GE(c.size(), expected.size());
  EXPECT_EQ(std::vector<std::string>(c.begin(), c.begin() + expected.size()), expected);
  EXPECT_EQ(count("GantorSetzen g8f6"), 0u);
  EXPECT_EQ(count("GantorSetzen b8c6"), 0u);
  EXPECT_EQ(count("Zug passt nicht"), 0u);  // the robot's board kept step with the game

  // The configuration dialog of the plug-in opens beside the program.
  ASSERT_TRUE(Frame().OnCommand(ID_GANTOR_CONFIGURE));
  Pump();
  auto* dlg = Frame().findChild<QDialog*>(QStringLiteral("GantorKonfiguration"));
  ASSERT_NE(dlg, nullptr);
  dlg->close();

  ASSERT_TRUE(Frame().OnCommand(ID_GANTOR_OPEN));  // "schließen"
  EXPECT_FALSE(doc->IsGantorOpen());
  EXPECT_FALSE(doc->m_GantorTaster.IsRunning());
  EXPECT_EQ(robotMenuText(), QStringLiteral("öffnen"));
  EXPECT_EQ(count("GantorClose"), 1u);
}

TEST_F(RobotTest, SecondDocumentTakesTheRobotOverOnlyWhenTheUserAgrees)
{
  CMerovinDoc* first = ActiveDoc();
  first->m_Modus.Set(0);
  ASSERT_TRUE(Frame().OnCommand(ID_GANTOR_OPEN));
  ASSERT_TRUE(first->IsGantorOpen());

  CMerovinDoc* second = StartApp().OnFileNew();
  second->m_Modus.Set(0);
  ASSERT_TRUE(second->ExecuteMove(Zug(4, 1, 4, 3)));
  EXPECT_EQ(robotMenuText(), QStringLiteral("öffnen"));
  {
    Answers answers;
    answers.boxAnswers = {QMessageBox::No};
    ASSERT_TRUE(Frame().OnCommand(ID_GANTOR_OPEN));
    ASSERT_EQ(answers.boxTexts.size(), 1u);
    EXPECT_EQ(answers.boxTexts[0], QStringLiteral("Es wurde bereits ein Gantor geöffnet.\nSoll dieser geschlossen "
                                                  "werden und für dieses Dokument geöffnet werden?"));
  }
  EXPECT_TRUE(first->IsGantorOpen());
  EXPECT_FALSE(second->IsGantorOpen());
  {
    Answers answers;
    answers.boxAnswers = {QMessageBox::Yes};
    ASSERT_TRUE(Frame().OnCommand(ID_GANTOR_OPEN));
  }
  EXPECT_FALSE(first->IsGantorOpen());
  EXPECT_FALSE(first->m_GantorTaster.IsRunning());
  EXPECT_TRUE(second->IsGantorOpen());
  EXPECT_EQ(robotMenuText(), QStringLiteral("schließen"));
  // The robot was closed for the first and opened with the second game (one move).
  const std::vector<std::string> c = calls();
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], "GantorOpen 0 Zuege");
  EXPECT_EQ(c[1].rfind("GantorClose", 0), 0u);
  EXPECT_EQ(c[2], "GantorOpen 1 Zuege");

  // Closing a document that does not hold the robot leaves it open for the other one.
  first->OnCloseDocument();
  Pump();
  EXPECT_TRUE(second->IsGantorOpen());
  EXPECT_EQ(count("GantorClose"), 1u);
  // Closing the holder closes the robot.
  second->OnCloseDocument();
  Pump();
  EXPECT_EQ(count("GantorClose"), 2u);
}

TEST_F(RobotTest, RobotThatIsNotReadyStaysClosedWithoutAMessage)
{
  setenv("GANTOR_SIM_FAIL_OPEN", "1", 1);
  Answers answers;
  CMerovinDoc* doc = ActiveDoc();
  ASSERT_TRUE(Frame().OnCommand(ID_GANTOR_OPEN));
  EXPECT_FALSE(doc->IsGantorOpen());
  EXPECT_FALSE(doc->m_GantorTaster.IsRunning());
  EXPECT_TRUE(answers.boxTexts.empty());
  EXPECT_EQ(robotMenuText(), QStringLiteral("öffnen"));
}
