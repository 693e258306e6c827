#pragma once

#include <QMdiSubWindow>

class CMerovinDoc;
class CView;

// The window of one game inside the main window: holds one view of a document.
class CChildFrame : public QMdiSubWindow {
  Q_OBJECT

public:
  CChildFrame(CMerovinDoc* doc, QWidget* parent = nullptr);
  ~CChildFrame() override;

  CView* GetView() const { return m_pView; }
  CMerovinDoc* GetDocument() const;

protected:
  void closeEvent(QCloseEvent* e) override;

private:
  void updateTitle();

  CView* m_pView;
};
