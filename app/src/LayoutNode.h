#pragma once

#include <QRect>
#include <QSize>

#include <string>
#include <vector>

// A named pane of a game view's layout. Children lie side by side (orientation 0) or stacked
// (orientation 1); each has a fixed extent in pixels or a weight that shares what is left.
class LayoutNode {
public:
  LayoutNode(std::wstring name, int orientation, int size, int minimum, bool fixed)
      : name(std::move(name)), orientation(orientation), size(size), minimum(minimum), fixed(fixed)
  {}

  LayoutNode& AddChild(LayoutNode child)
  {
    children.push_back(std::move(child));
    return children.back();
  }

  // Depth first from this node, children in order; null when no node has that name.
  LayoutNode* Find(const std::wstring& name);
  const LayoutNode* Find(const std::wstring& name) const;

  // Rectangle of the named node inside this node's rectangle (this node being the root).
  // A hidden node gets no rectangle of its own: the lookup reports the one computed for the
  // visible sibling before it, or an empty one. Unknown names give an empty rectangle.
  QRect GetRect(const std::wstring& name) const;

  // Minimum size of the named node: its descendants' minima summed along their parent's
  // direction, hidden ones included. Unknown names give 0 x 0.
  QSize GetMinSize(const std::wstring& name) const;

  // Flips the named node's visible flag; false when there is no such node.
  bool ToggleVisible(const std::wstring& name);
  bool IsVisible(const std::wstring& name) const;

  void SetRect(const QRect& r) { rect = r; }

  std::wstring name;
  int orientation;
  int size;
  int minimum;
  bool fixed;
  bool visible = true;
  std::vector<LayoutNode> children;
  QRect rect;  // set on the root only
};

// The tree of a game view: the board above the material strip on the left, the move list
// in a column of 250 pixels on the right.
LayoutNode MakeViewLayout();
