/*
 * Drives the whole program for tests. StartApp starts the singleton application on first use, and
 * every other helper goes through it, so any of them starts the program. WaitFor and Pump run the
 * event loop. Answers installs a UiSeam handler that records each question and answers it from its
 * queues. Temporary directories and whole-file reads and writes serve the log and script files.
 */
#include "AppTestSupport.h"

#include "CChildFrame.h"
#include "CMainFrame.h"
#include "CMerovinApp.h"
#include "CMerovinDoc.h"
#include "CMerovinView.h"

#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QTemporaryDir>
#include <QThread>

#include <fstream>
#include <memory>
#include <sstream>

namespace apptest {

CMerovinApp& StartApp()
{
  CMerovinApp* app = CMerovinApp::Instance();
  // Start-up runs only while there is no main window; a failure throws so the test stops.
  if (app->GetMainFrame() == nullptr) {
    if (!app->InitInstance({}))
      throw std::runtime_error("start-up failed");
    Pump();
  }
  return *app;
}

CMainFrame& Frame()
{
  return *StartApp().GetMainFrame();
}

CMerovinDoc* ActiveDoc()
{
  return Frame().GetActiveDocument();
}

CMerovinView* ActiveView()
{
  // Null when the active view is not a CMerovinView.
  return dynamic_cast<CMerovinView*>(Frame().GetActiveView());
}

int FrameCount()
{
  return static_cast<int>(Frame().GetFrames().size());
}

bool WaitFor(const std::function<bool()>& pred, int limitMs)
{
  QElapsedTimer t;
  t.start();
  // The predicate is tested first, so a condition that already holds returns at once. Each round
  // handles events for up to 20 ms, then sleeps 2 ms.
  while (!pred()) {
    if (t.elapsed() > limitMs)
      return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return true;
}

void Pump()
{
  // Several rounds are needed because deferred deletions and processed events can post more events
  // for the next round.
  for (int i = 0; i < 5; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

void CloseAll()
{
  for (CMerovinDoc* doc : StartApp().GetDocuments()) {
    // Clearing the modified flag keeps closing from asking about saving.
    doc->SetModifiedFlag(false);
    doc->OnCloseDocument();
  }
  Pump();
}

Answers::Answers() : m_scope(makeHandler(this)) {}

Answers::~Answers() = default;

UiSeam::Handler Answers::makeHandler(Answers* self)
{
  UiSeam::Handler h;
  h.messageBox = [self](QWidget*, UiSeam::Icon, const QString&, const QString& text, UiSeam::Buttons buttons) {
    self->boxTexts.push_back(text);
    // Queued answers are used front first. Once the queue is empty, No is given when offered, else
    // Ok.
    if (!self->boxAnswers.empty()) {
      UiSeam::Button b = self->boxAnswers.front();
      self->boxAnswers.pop_front();
      return b;
    }
    return (buttons & QMessageBox::No) ? QMessageBox::No : QMessageBox::Ok;
  };
  h.saveFileName = [self](QWidget*, const QString&, const QString&, const QString&) { return self->saveName; };
  h.openFileName = [self](QWidget*, const QString&, const QString&, const QString&) { return self->openName; };
  // Every modal dialog is counted; without a callback it is rejected.
  h.execDialog = [self](QDialog& dlg) {
    ++self->dialogCount;
    if (self->dialog)
      return self->dialog(dlg);
    return int(QDialog::Rejected);
  };
  return h;
}

std::string TempDir()
{
  // The static list keeps each directory alive until the process ends. The trailing slash lets
  // callers append file names.
  static std::vector<std::unique_ptr<QTemporaryDir>> dirs;
  dirs.push_back(std::make_unique<QTemporaryDir>());
  return dirs.back()->path().toStdString() + "/";
}

std::string ReadFile(const std::string& path)
{
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
  // Truncation replaces any earlier contents.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

}  // namespace apptest
