#pragma once

#include "CView.h"
#include "LayoutNode.h"

#include <QColor>
#include <QString>

class SchachBrettWnd;
class SchachMaterialWnd;
class SchachNotationWnd;
class CMerovinDoc;

// The window of one game: places the board, the material strip and the move list, answers
// the display commands and undo, keeps the status bar, and runs the screen side of the move
// cycle (WM_USER_MOVE, WM_USER_NEXT, WM_USER_REFRESH).
class CMerovinView : public CView {
  Q_OBJECT

public:
  explicit CMerovinView(CMerovinDoc* document, QWidget* parent = nullptr);
  ~CMerovinView() override;

  static QColor Hintergrund() { return QColor(201, 192, 175); }

  SchachBrettWnd* GetBrett() const { return m_pBrett; }
  SchachMaterialWnd* GetMaterial() const { return m_pMaterial; }
  SchachNotationWnd* GetNotation() const { return m_pNotation; }
  LayoutNode& GetLayout() { return m_Layout; }

  void OnUpdate(CView* sender, int hint) override;
  bool OnCmdMsg(int id) override;
  bool OnUpdateCmdUI(CCmdUI& ui) override;
  QSize GetMinimumLayoutSize() const override;

  // Repaints board and material, rebuilds the move list and refreshes the status bar.
  void Neuzeichnen();

  // The five status-bar texts for a document.
  struct StatusTexte {
    QString meldung, gantor, bewertung, stufe, spielart;
  };
  static StatusTexte BerechneStatus(CMerovinDoc& doc);
  // Writes the texts of the active game window's document to the status bar (nothing
  // without a main window or an active game).
  static void AktualisiereStatusleiste();

  // Kernel texts (single-byte Latin-1) as shown on the screen.
  static QString KernelText(const std::string& s);

protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void paintEvent(QPaintEvent* e) override;

private:
  void platzieren();
  void onMove(class CUserMessage& msg);
  void onNext();
  void onUndo();

  SchachBrettWnd* m_pBrett;
  SchachMaterialWnd* m_pMaterial;
  SchachNotationWnd* m_pNotation;
  LayoutNode m_Layout;
  QColor m_Hintergrund;
};
