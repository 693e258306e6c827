#pragma once

#include "ThreadHelper.h"
#include "ThreadSafePartie.h"
#include "ThreadSafeType.h"

#include <tessel/Kernel.h>

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <string>

struct CCmdUI;
class CView;

// One game of the program: the game itself behind its lock, the settings it is played with,
// the jobs that work on it and the link to the chess robot. Views read the game only through
// GetPartie(), because worker threads read it too.
class CMerovinDoc : public QObject {
  Q_OBJECT

public:
  explicit CMerovinDoc(QObject* parent = nullptr);
  ~CMerovinDoc() override;

  // --- Framework operations
  // New classic game (mode 'S', level 3, book on).
  virtual bool OnNewDocument();
  virtual bool OnOpenDocument(const QString& path);
  virtual bool OnSaveDocument(const QString& path);
  // Stops the jobs and the robot, then closes every window of the document and deletes it.
  virtual void OnCloseDocument();

  // Saves under path, or asks for a name when path is empty; true when saved.
  bool DoSave(const QString& path);
  bool DoFileSave();
  // Asks "save changes?" for a modified document; false when the user cancels.
  bool SaveModified();

  QString GetPathName() const { return m_PathName; }
  void SetPathName(const QString& path);
  QString GetTitle() const { return m_Title; }
  void SetTitle(const QString& title);
  bool IsModified() const { return m_Modified; }
  // OnCloseDocument has begun; the document goes away with the next event loop pass.
  bool IsClosing() const { return m_Closing; }
  void SetModifiedFlag(bool modified = true);

  // --- Views
  void AddView(CView* view);
  void RemoveView(CView* view);
  const QList<CView*>& GetViews() const { return m_Views; }
  CView* GetFirstView() const { return m_Views.isEmpty() ? nullptr : m_Views.first(); }
  // "Refresh all views".
  void UpdateAllViews(CView* sender, int hint = 0);

  // --- Commands of the document (identifiers in Resource.h)
  bool OnCmdMsg(int id);
  bool OnUpdateCmdUI(CCmdUI& ui);

  // --- The game
  ThreadSafePartie& GetPartie() { return m_Partie; }
  // Executes the move under the game lock, asking for the promotion piece; on success marks
  // the document modified and refreshes all views.
  bool ExecuteMove(const Zug& zug);
  // The side to move equals the mode, or the computer plays both sides.
  bool IsComputerAmZug();

  char GetModus() const { return m_Modus.Get(); }
  int GetStufe() const { return m_Stufe.Get(); }
  bool GetBuch() const { return m_Buch.Get(); }
  bool IsGantorOpen() const { return m_GantorOpen.Get(); }

  // Move cycle helpers for the view. Hands a copy of the game to the robot-set job and starts
  // it (after a move made on the screen or by the computer, while this document holds the
  // robot).
  void StarteGantorSetzen();
  // Queues {robot-set job, wait}, {compute job, start, copy of the game, book, level},
  // {no target, wnd, WM_USER_REFRESH} and starts the manager.
  void StarteComputerZug(QObject* wnd);

  // The robot command: opens the robot for this document (taking it over from another one
  // after asking) or closes it.
  void OnGantorOpen();
  // Stops the compute, robot-set and robot-button jobs, closes the robot and clears the flag.
  void CloseGantor();

  // New game in place; fischer selects a Fischer-Random start.
  void NewGame(bool fischer);

  // Visits the live documents in creation order, under a lock: the robot callbacks use it
  // from a worker thread.
  static void ForEachDocument(const std::function<void(CMerovinDoc*)>& f);

  // Members in the order of the document's record.
  ThreadSafePartie m_Partie;
  ThreadSafeType<bool> m_GantorOpen{false};
  ThreadSafeType<int> m_Stufe{3};
  ThreadSafeType<bool> m_Buch{true};
  ThreadSafeType<char> m_Modus{0};
  ZugBerechnenAusfuehren m_ZugBerechnen;
  GantorSetzen m_GantorSetzen;
  GantorKommunikationTaster m_GantorTaster;
  ThreadManager m_ThreadManager;

signals:
  void titleChanged(const QString& title);

private:
  static Partie neuePartie(bool fischer, const std::string& buchFile);
  void setModus(char modus);

  QString m_PathName;
  QString m_Title;
  bool m_Modified = false;
  bool m_Closing = false;
  QList<CView*> m_Views;
};

// Name of the opening book: program directory + "Eroeffnung.txt".
std::string BuchFileName();
