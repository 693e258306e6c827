#pragma once

// The framework part of a view: its document, the update notification, command routing and
// posted messages. The game view derives from it.

#include <QSize>
#include <QWidget>

struct CCmdUI;
class CMerovinDoc;

class CView : public QWidget {
  Q_OBJECT

public:
  // Hints of OnUpdate.
  enum { HINT_NONE = 0, HINT_CLEAR_MARK = 1 };  // HINT_CLEAR_MARK: clear the board's selected mark

  // Registers with the document (which then lists it among its views) and as a target of
  // posted messages.
  CView(CMerovinDoc* document, QWidget* parent = nullptr);
  ~CView() override;

  CMerovinDoc* GetDocument() const { return m_pDocument; }

  // Called once after the view is placed in its frame. Default: OnUpdate(nullptr, HINT_NONE).
  virtual void OnInitialUpdate();
  // The document changed; redraw. sender is the view that caused it, or null.
  virtual void OnUpdate(CView* sender, int hint);

  // Command routing: the active view is asked first, then its document, then the application.
  // Return true when the command is handled / its state decided.
  virtual bool OnCmdMsg(int id);
  virtual bool OnUpdateCmdUI(CCmdUI& ui);

  // Smallest client size at which the view's layout still works (empty: no rule).
  virtual QSize GetMinimumLayoutSize() const { return QSize(); }

  // The "Sofort ziehen" mark, toggled by the document's command.
  bool m_SofortZiehen = false;

private:
  friend class CMerovinDoc;  // detaches its views when it goes first
  CMerovinDoc* m_pDocument;
};
