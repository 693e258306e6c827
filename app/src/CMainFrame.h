#pragma once

#include <QHash>
#include <QMainWindow>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QTimer;
class QToolBar;
class CChildFrame;
class CMerovinDoc;
class CView;
struct CCmdUI;

// The main window: the area of the game windows, the two menus, the accelerators, the tool
// bar and the status bar. Commands travel from an action to the active view, its document,
// the application and last this window; the same route decides each action's state.
class CMainFrame : public QMainWindow {
  Q_OBJECT

public:
  CMainFrame();
  ~CMainFrame() override;

  QMdiArea* GetMdiArea() const { return m_pMdiArea; }
  CChildFrame* GetActiveFrame() const;
  CView* GetActiveView() const;
  CMerovinDoc* GetActiveDocument() const;
  QList<CChildFrame*> GetFrames() const;

  // The action of a command identifier (null for an unknown one).
  QAction* GetAction(int id) const { return m_Actions.value(id, nullptr); }

  // Routes a command; true when some handler took it.
  bool OnCommand(int id);
  // Asks the handlers for the state of every action and applies it; also switches between
  // the menu with and the menu without a game.
  void UpdateCmdUI();

  // Status bar: the panes ID_INDICATOR_GANTOR ... ID_INDICATOR_MODE are resized to their text.
  void SetPaneText(int id, const QString& text);
  QString GetPaneText(int id) const;
  QLabel* GetPane(int id) const { return m_Panes.value(id, nullptr); }
  void SetMessageText(const QString& text);
  QString GetMessageText() const;

  // Rebuilds the recent-file entries of both menus.
  void UpdateRecentFileMenu();
  // Applies the minimum-size rule for the active view.
  void UpdateMinimumSize();

  // A file dropped on the window (public for the tests).
  void OpenDroppedFiles(const QStringList& paths);

protected:
  void closeEvent(QCloseEvent* e) override;
  void dragEnterEvent(QDragEnterEvent* e) override;
  void dropEvent(QDropEvent* e) override;

private:
  QAction* makeAction(int id, const QString& text, const QString& prompt = QString());
  void buildActions();
  void buildMenus();
  void buildToolBar();
  void buildStatusBar();
  void fillWindowMenu();
  void onSubWindowActivated(QMdiSubWindow* w);
  bool onFrameCommand(int id);
  bool onFrameUpdate(CCmdUI& ui);
  void tile(bool sideBySide);
  void arrangeIcons();

  QMdiArea* m_pMdiArea = nullptr;
  QToolBar* m_pToolBar = nullptr;
  QHash<int, QAction*> m_Actions;
  QHash<int, QLabel*> m_Panes;
  QLabel* m_pMessagePane = nullptr;
  QList<QMenu*> m_MenusNoGame;
  QList<QMenu*> m_MenusGame;
  QMenu* m_pRecentNoGame = nullptr;
  QMenu* m_pRecentGame = nullptr;
  QMenu* m_pWindowMenu = nullptr;
  QList<QAction*> m_RecentActions[2];
  QList<QAction*> m_WindowListActions;
  bool m_GameMenuShown = false;
  bool m_MenuInitialised = false;
  QTimer* m_pIdleTimer = nullptr;
};

// The main window of the running application, or null.
CMainFrame* GetMainFrame();
