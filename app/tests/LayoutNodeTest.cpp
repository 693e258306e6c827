/*
 * Checks how LayoutNode shares a rectangle among named panes. MakeViewLayout builds the program's
 * view tree, ToggleVisible hides or shows a node by name, SetRect lays the tree out, and GetRect
 * and GetMinSize look results up by name. Visibility is toggled before SetRect because the
 * rectangles the queries return are computed there.
 */
#include "LayoutNode.h"

#include <gtest/gtest.h>

namespace {

// One parameterised case: the client size, which of the two panes stay visible, and the four
// rectangles expected for them.
struct LayoutFall {
  const char* name;
  QSize client;
  bool materialSichtbar;
  bool notationSichtbar;
  QRect links, brett, material, notation;
};

// Makes gtest print the case name when a case fails, instead of the raw bytes of the struct.
void PrintTo(const LayoutFall& f, std::ostream* os)
{
  *os << f.name;
}

class ViewLayout : public ::testing::TestWithParam<LayoutFall> {};

TEST_P(ViewLayout, RectanglesOfThePanes)
{
  const LayoutFall& f = GetParam();
  LayoutNode root = MakeViewLayout();
  // ToggleVisible returns true only when the name is found; the layout starts with every pane
  // shown, so one call hides it.
  if (!f.materialSichtbar) {
    ASSERT_TRUE(root.ToggleVisible(L"Material"));
  }
  if (!f.notationSichtbar) {
    ASSERT_TRUE(root.ToggleVisible(L"Notation"));
  }
  root.SetRect(QRect(QPoint(0, 0), f.client));
  EXPECT_EQ(root.GetRect(L"RootLayout"), QRect(QPoint(0, 0), f.client));
  // In the all case the 1000 wide client splits 750 to Links and 250 to Notation, and 900 high
  // splits 800 to the board and 100 to Material. In the minimum case, 300 high gives 266 and 33,
  // so one pixel row stays unused.
  EXPECT_EQ(root.GetRect(L"Links"), f.links);
  EXPECT_EQ(root.GetRect(L"SchachBrett"), f.brett);
  EXPECT_EQ(root.GetRect(L"Material"), f.material);
  EXPECT_EQ(root.GetRect(L"Notation"), f.notation);
}

// A hidden node reports the rectangle of the visible sibling before it, or an empty one.
INSTANTIATE_TEST_SUITE_P(
    Faelle, ViewLayout,
    ::testing::Values(
        LayoutFall{"all", {1000, 900}, true, true, {0, 0, 750, 900}, {0, 0, 750, 800}, {0, 800, 750, 100},
                   {750, 0, 250, 900}},
        LayoutFall{"noNotation", {1000, 900}, true, false, {0, 0, 1000, 900}, {0, 0, 1000, 800},
                   {0, 800, 1000, 100}, {0, 0, 1000, 900}},
        LayoutFall{"noMaterial", {1000, 900}, false, true, {0, 0, 750, 900}, {0, 0, 750, 900},
                   {0, 0, 750, 900}, {750, 0, 250, 900}},
        LayoutFall{"minimum", {500, 300}, true, true, {0, 0, 250, 300}, {0, 0, 250, 266}, {0, 266, 250, 33},
                   {250, 0, 250, 300}},
        LayoutFall{"bothHidden", {640, 480}, false, false, {0, 0, 640, 480}, {0, 0, 640, 480},
                   {0, 0, 640, 480}, {0, 0, 640, 480}}),
    [](const ::testing::TestParamInfo<LayoutFall>& i) { return std::string(i.param.name); });

TEST(LayoutNodeTest, FirstHiddenChildHasEmptyRectangleAndUnknownNamesToo)
{
  // A and B differ only in their third argument, 1 against 3, so R's 400 pixel height splits 100
  // and 300, starting at y 20.
  LayoutNode root(L"R", 1, 1, 0, false);
  // AddChild returns the added child, so Inner becomes a child of A and gets A's whole rectangle.
  root.AddChild(LayoutNode(L"A", 0, 1, 0, false)).AddChild(LayoutNode(L"Inner", 0, 1, 0, false));
  root.AddChild(LayoutNode(L"B", 0, 3, 0, false));
  root.SetRect(QRect(10, 20, 100, 400));
  EXPECT_EQ(root.GetRect(L"Inner"), QRect(10, 20, 100, 100));
  EXPECT_EQ(root.GetRect(L"B"), QRect(10, 120, 100, 300));
  // Once A is hidden, B takes all of R's rectangle, and A reports an empty one.
  root.ToggleVisible(L"A");
  EXPECT_EQ(root.GetRect(L"A"), QRect(0, 0, 0, 0));
  // Below a hidden node nothing is computed.
  EXPECT_EQ(root.GetRect(L"Inner"), QRect(0, 0, 0, 0));
  EXPECT_EQ(root.GetRect(L"B"), QRect(10, 20, 100, 400));
  // Unknown names give an empty rectangle, and toggling them reports failure.
  EXPECT_EQ(root.GetRect(L"Nirgends"), QRect(0, 0, 0, 0));
  EXPECT_FALSE(root.ToggleVisible(L"Nirgends"));
}

TEST(LayoutNodeTest, MinimumSizeCountsHiddenNodes)
{
  LayoutNode root = MakeViewLayout();
  // The minimum stays 500 by 300 after hiding panes, while hidden Notation reports 0 by 0 for
  // itself.
  EXPECT_EQ(root.GetMinSize(L"RootLayout"), QSize(500, 300));
  root.ToggleVisible(L"Notation");
  root.ToggleVisible(L"Material");
  EXPECT_EQ(root.GetMinSize(L"RootLayout"), QSize(500, 300));
  EXPECT_EQ(root.GetMinSize(L"Links"), QSize(0, 300));
  EXPECT_EQ(root.GetMinSize(L"Notation"), QSize(0, 0));
  EXPECT_EQ(root.GetMinSize(L"Nirgends"), QSize(0, 0));
}

TEST(LayoutNodeTest, AllWeightedChildrenHiddenLeavesFixedOnes)
{
  LayoutNode root = MakeViewLayout();
  // With the weighted Links hidden, Notation keeps its fixed 250 width and moves to x 0. The board
  // inside hidden Links is empty.
  root.ToggleVisible(L"Links");
  root.SetRect(QRect(0, 0, 1000, 900));
  EXPECT_EQ(root.GetRect(L"Notation"), QRect(0, 0, 250, 900));
  EXPECT_EQ(root.GetRect(L"SchachBrett"), QRect(0, 0, 0, 0));
}

}  // namespace
