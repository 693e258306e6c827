#pragma once

// Helpers for the tests that drive the whole program: start-up, waiting for the move cycle,
// answering message boxes and dialogs, and clean-up between tests.

#include "UiSeam.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <string>
#include <vector>

class CChildFrame;
class CMainFrame;
class CMerovinApp;
class CMerovinDoc;
class CMerovinView;

namespace apptest {

// Runs the program's start-up once per process (main window and the first game).
CMerovinApp& StartApp();
CMainFrame& Frame();
// The document and view of the active game window.
CMerovinDoc* ActiveDoc();
CMerovinView* ActiveView();
int FrameCount();

// Pumps the event loop until pred holds; false if it did not within the limit. The limit only
// guards against a hang; no test depends on speed.
bool WaitFor(const std::function<bool()>& pred, int limitMs = 300000);
// Pumps pending events (deferred deletes included).
void Pump();

// Closes every document without questions.
void CloseAll();

// Answers every question of the program and records it.
class Answers {
public:
  Answers();
  ~Answers();

  // Message boxes: the next answers in order; when none is queued, Ok (or No for a question).
  std::deque<UiSeam::Button> boxAnswers;
  std::vector<QString> boxTexts;
  // File dialogs.
  QString saveName;
  QString openName;
  // Modal dialogs; when unset they are rejected.
  std::function<int(QDialog&)> dialog;
  int dialogCount = 0;

private:
  UiSeam::ScopedHandler m_scope;
  static UiSeam::Handler makeHandler(Answers* self);
};

// A directory for the files of one test, removed afterwards.
std::string TempDir();
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace apptest
