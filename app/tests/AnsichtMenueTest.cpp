// The view's display commands and undo as the menus reach them in the running program.

#include "support/AppTestSupport.h"

#include "CMainFrame.h"
#include "CMerovinApp.h"
#include "CMerovinDoc.h"
#include "CMerovinView.h"
#include "Resource.h"
#include "SchachBrettWnd.h"
#include "SchachMaterialWnd.h"
#include "SchachNotationWnd.h"

#include <QAction>

#include <gtest/gtest.h>

using namespace apptest;

namespace {

class AnsichtMenue : public ::testing::Test {
protected:
  // Each test starts from a new document with m_Modus set to 0. It also checks that the active
  // view belongs to that document, so commands sent through the frame act on it.
  void SetUp() override
  {
    StartApp();
    doc = StartApp().OnFileNew();
    doc->m_Modus.Set(0);
    view = ActiveView();
    ASSERT_NE(view, nullptr);
    ASSERT_EQ(view->GetDocument(), doc);
  }
  void TearDown() override { CloseAll(); }

  // The frame's command state is refreshed before the action is read, so its checked and enabled
  // flags reflect the view as it is now; each call reads them anew.
  static QAction* aktion(int id)
  {
    Frame().UpdateCmdUI();
    return Frame().GetAction(id);
  }

  CMerovinDoc* doc = nullptr;
  CMerovinView* view = nullptr;
};

TEST_F(AnsichtMenue, ToggleCommandsFlipTheirFlagAndCheckMark)
{
  // Each case gives a command id, its expected initial check mark and a reader of the view state
  // that the command toggles. The loop checks that action and view agree, that one command flips
  // both, and that a second restores the mark.
  struct Fall {
    int id;
    bool anfang;
    std::function<bool(CMerovinView&)> zustand;
  } faelle[] = {
      {ID_VIEW_ROTATE, false, [](CMerovinView& v) { return v.GetBrett()->IsGedreht(); }},
      {ID_VIEW_MOVES, false, [](CMerovinView& v) { return v.GetBrett()->GetZeigeZuege(); }},
      {ID_VIEW_ARROWS, true, [](CMerovinView& v) { return v.GetBrett()->GetPfeile(); }},
      {ID_MATERIAL_SHOW, true, [](CMerovinView& v) { return v.GetMaterial()->isVisible(); }},
      {ID_VIEW_NOTATION, true, [](CMerovinView& v) { return v.GetNotation()->isVisible(); }},
  };
  for (const Fall& f : faelle) {
    ASSERT_NE(aktion(f.id), nullptr) << f.id;
    EXPECT_EQ(aktion(f.id)->isChecked(), f.anfang) << f.id;
    EXPECT_EQ(f.zustand(*view), f.anfang) << f.id;
    ASSERT_TRUE(Frame().OnCommand(f.id));
    EXPECT_EQ(aktion(f.id)->isChecked(), !f.anfang) << f.id;
    EXPECT_EQ(f.zustand(*view), !f.anfang) << f.id;
    ASSERT_TRUE(Frame().OnCommand(f.id));
    EXPECT_EQ(aktion(f.id)->isChecked(), f.anfang) << f.id;
  }
}

// Starting from the balanced display, choosing ALL moves the check mark. Hiding the strip disables
// both display choices, and showing it again enables them.
TEST_F(AnsichtMenue, MaterialDisplayCommandsNeedTheVisibleStrip)
{
  EXPECT_TRUE(aktion(ID_MATERIAL_BALANCED)->isChecked());
  EXPECT_FALSE(aktion(ID_MATERIAL_ALL)->isChecked());
  ASSERT_TRUE(Frame().OnCommand(ID_MATERIAL_ALL));
  EXPECT_TRUE(view->GetMaterial()->GetAnzeige());
  EXPECT_TRUE(aktion(ID_MATERIAL_ALL)->isChecked());
  EXPECT_FALSE(aktion(ID_MATERIAL_BALANCED)->isChecked());

  ASSERT_TRUE(Frame().OnCommand(ID_MATERIAL_SHOW));
  EXPECT_FALSE(aktion(ID_MATERIAL_ALL)->isEnabled());
  EXPECT_FALSE(aktion(ID_MATERIAL_BALANCED)->isEnabled());
  ASSERT_TRUE(Frame().OnCommand(ID_MATERIAL_SHOW));
  EXPECT_TRUE(aktion(ID_MATERIAL_BALANCED)->isEnabled());
}

TEST_F(AnsichtMenue, UndoTakesBackAHalfMoveAndRedrawsTheLists)
{
  ASSERT_TRUE(doc->ExecuteMove(Zug(4, 1, 4, 3)));
  ASSERT_TRUE(doc->ExecuteMove(Zug(4, 6, 4, 4)));
  EXPECT_EQ(view->GetNotation()->GetNotation(), QStringLiteral("  1.       e4      e5\r\n"));
  EXPECT_EQ(Frame().GetMessageText(), QStringLiteral("Weiß ist am Zug"));
  EXPECT_TRUE(aktion(ID_EDIT_UNDO)->isEnabled());
  // Undo takes back only e5: one half move remains, the line loses its break and the status turns
  // to Black.
  ASSERT_TRUE(Frame().OnCommand(ID_EDIT_UNDO));
  EXPECT_EQ(doc->GetPartie().GetAnzahlZuege(), 1u);
  EXPECT_EQ(view->GetNotation()->GetNotation(), QStringLiteral("  1.       e4"));
  EXPECT_EQ(Frame().GetMessageText(), QStringLiteral("Schwarz ist am Zug"));
  // Only the evaluation pane's prefix is checked, not its number.
  EXPECT_EQ(Frame().GetPaneText(ID_INDICATOR_MODE), QStringLiteral("Spielart: M"));
  EXPECT_EQ(Frame().GetPaneText(ID_INDICATOR_LEVEL), QStringLiteral("Stufe: 3"));
  EXPECT_TRUE(Frame().GetPaneText(ID_INDICATOR_EVAL).startsWith(QStringLiteral("Bewertung: ")));
}

}  // namespace
