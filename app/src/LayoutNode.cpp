/*
 * Resolves names in a tree of layout panes to rectangles and minimum sizes. GetRect splits the
 * root's rectangle recursively among visible children, fixed extents first and weights sharing
 * what remains, and stops at the first node with the name; GetMinSize and the visibility functions
 * locate nodes with the depth-first Find. MakeViewLayout builds the tree for a game view.
 */
#include "LayoutNode.h"

namespace {

// Walks the children of node (whose rectangle is r) and fills result when the name is found.
bool suche(const LayoutNode& node, const QRect& r, const std::wstring& name, QRect& result)
{
  // First pass: sum fixed extents and weights of the visible children only, so hidden children
  // take no space from the others.
  long long festSumme = 0;
  long long gewichtSumme = 0;
  for (const LayoutNode& k : node.children) {
    if (!k.visible)
      continue;
    (k.fixed ? festSumme : gewichtSumme) += k.size;
  }
  const bool waagrecht = node.orientation == 0;
  const long long gesamt = waagrecht ? r.width() : r.height();
  const long long rest = gesamt - festSumme;
  long long f = 0;
  long long g = 0;
  QRect zuletzt;  // the last rectangle computed among these children
  for (const LayoutNode& k : node.children) {
    if (!k.visible) {
      if (k.name == name) {
        result = zuletzt;
        return true;
      }
      continue;
    }
    // Start is the weighted share of the earlier weighted siblings plus the earlier fixed extents.
    // In MakeViewLayout's tree at 800 x 600, rest is 550: Links gets 0..550, Notation starts at
    // 550 with width 250; inside Links the board gets 600 * 8 / 9 = 533 rows and Material starts
    // at 533 with 66, leaving one row over.
    const long long anfang = (gewichtSumme > 0 ? rest * g / gewichtSumme : 0) + f;
    long long ausdehnung;
    if (k.fixed)
      ausdehnung = k.size;
    else
      ausdehnung = gewichtSumme > 0 ? rest * k.size / gewichtSumme : 0;
    if (waagrecht)
      zuletzt = QRect(r.x() + int(anfang), r.y(), int(ausdehnung), r.height());
    else
      zuletzt = QRect(r.x(), r.y() + int(anfang), r.width(), int(ausdehnung));
    if (k.fixed)
      f += k.size;
    else
      g += k.size;
    if (k.name == name) {
      result = zuletzt;
      return true;
    }
    if (suche(k, zuletzt, name, result))
      return true;
  }
  return false;
}

void summiere(const LayoutNode& node, int& breite, int& hoehe)
{
  for (const LayoutNode& k : node.children) {
    (node.orientation == 0 ? breite : hoehe) += k.minimum;
    summiere(k, breite, hoehe);
  }
}

}  // namespace

LayoutNode* LayoutNode::Find(const std::wstring& gesucht)
{
  return const_cast<LayoutNode*>(static_cast<const LayoutNode*>(this)->Find(gesucht));
}

const LayoutNode* LayoutNode::Find(const std::wstring& gesucht) const
{
  if (name == gesucht)
    return this;
  for (const LayoutNode& k : children)
    if (const LayoutNode* n = k.Find(gesucht))
      return n;
  return nullptr;
}

QRect LayoutNode::GetRect(const std::wstring& gesucht) const
{
  // The root itself answers with its stored rectangle; every other name goes through the split
  // computation.
  if (name == gesucht)
    return rect;
  QRect ergebnis(0, 0, 0, 0);
  if (!suche(*this, rect, gesucht, ergebnis))
    return QRect(0, 0, 0, 0);
  return ergebnis;
}

QSize LayoutNode::GetMinSize(const std::wstring& gesucht) const
{
  const LayoutNode* n = Find(gesucht);
  if (!n)
    return QSize(0, 0);
  int breite = 0;
  int hoehe = 0;
  summiere(*n, breite, hoehe);
  return QSize(breite, hoehe);
}

bool LayoutNode::ToggleVisible(const std::wstring& gesucht)
{
  LayoutNode* n = Find(gesucht);
  if (!n)
    return false;
  n->visible = !n->visible;
  return true;
}

bool LayoutNode::IsVisible(const std::wstring& gesucht) const
{
  const LayoutNode* n = Find(gesucht);
  return n && n->visible;
}

LayoutNode MakeViewLayout()
{
  LayoutNode root(L"RootLayout", 0, 1, 100, false);
  LayoutNode& links = root.AddChild(LayoutNode(L"Links", 1, 1, 250, false));
  links.AddChild(LayoutNode(L"SchachBrett", 0, 8, 250, false));
  links.AddChild(LayoutNode(L"Material", 0, 1, 50, false));
  root.AddChild(LayoutNode(L"Notation", 0, 250, 250, true));
  return root;
}
