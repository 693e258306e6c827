/*
 * Runs start-up and shutdown, the program directory, the robot plug-in and the recent-file list,
 * and creates documents together with their windows. InitInstance has a fixed order: kernel error
 * hook, SIGXFSZ ignored, recent files, program directory, main window, first document, and last
 * the plug-in. OnFileNew and OpenDocumentFile create documents parented to the application, and
 * CreateNewFrame shows each one in a maximised MDI sub window. The recent list is written to
 * QSettings after every change, and on exit when the plug-in was loaded. OnCmdMsg and
 * OnUpdateCmdUI answer the application's share of the command route.
 */
#include "CMerovinApp.h"

#include "CAboutDlg.h"
#include "CChildFrame.h"
#include "CMainFrame.h"
#include "CMerovinDoc.h"
#include "CView.h"
#include "CmdUI.h"
#include "Gantor.h"
#include "Resource.h"
#include "UiSeam.h"

#include <tessel/Kernel.h>

#include <QDir>
#include <QFileInfo>
#include <QMdiArea>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QSettings>
#include <QThread>

#include <csignal>

namespace {

// The kernel's error report: a blocking message box on the interface thread, whichever thread
// found the defect (the search runs on a worker).
void kernelMeldung(const std::string& text, const std::string& titel)
{
  // Null when the running QApplication is not a CMerovinApp; the report then goes only to standard
  // error.
  CMerovinApp* app = CMerovinApp::Instance();
  if (app == nullptr) {
    fprintf(stderr, "%s: %s\n", titel.c_str(), text.c_str());
    return;
  }
  // Each byte of the kernel text becomes one Latin-1 character.
  const QString t = QString::fromLatin1(text.data(), qsizetype(text.size()));
  auto show = [t] { UiSeam::MessageBox(CMerovinApp::Instance()->GetMainFrame(), t, QMessageBox::Ok, QMessageBox::Critical); };
  // A blocking queued call from the interface thread itself would deadlock, so that thread shows
  // the box directly; a worker waits until the box is closed.
  if (QThread::currentThread() == app->thread())
    show();
  else
    QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
}

QString settingsKey(int i)
{
  // Keys are one-based: index 0 is File1 and index 3 is File4.
  return QStringLiteral("Recent File List/File%1").arg(i + 1);
}

}  // namespace

CMerovinApp::CMerovinApp(int& argc, char** argv) : QApplication(argc, argv)
{
  setApplicationName(QStringLiteral("Merovin"));
  setOrganizationName(QStringLiteral("Merovin"));
  setApplicationVersion(QStringLiteral("6.0.0.3"));
}

CMerovinApp::~CMerovinApp()
{
  // The main window goes first, so its sub windows are gone before the documents are deleted.
  delete m_pMainFrame;
  // Documents before the application: their jobs may still post to it.
  for (CMerovinDoc* d : findChildren<CMerovinDoc*>(QString(), Qt::FindDirectChildrenOnly))
    delete d;
  // The handle is non-null only after a successful LoadGantor, so the recent files are saved here
  // only in that case.
  if (m_hGantor != nullptr)
    ExitInstance();
}

CMerovinApp* CMerovinApp::Instance()
{
  return qobject_cast<CMerovinApp*>(QCoreApplication::instance());
}

bool CMerovinApp::InitInstance(const QStringList& args)
{
  SetTesselMeldungsHook(kernelMeldung);
  // A write beyond the file-size limit then fails and is reported, instead of ending the
  // program with the game unsaved.
  std::signal(SIGXFSZ, SIG_IGN);
  // The user settings and the four recent files.
  loadRecentFiles();
  // The program's directory comes before the first document: the opening book of the first
  // game is looked for there too.
  m_ProgrammVerzeichnis = QFile::encodeName(QDir(applicationDirPath()).absolutePath() + '/').toStdString();

  // The main window must exist before the first document, because CreateNewFrame returns null
  // without it.
  m_pMainFrame = new CMainFrame();
  m_pMainFrame->setWindowState(Qt::WindowMaximized);

  // The command line: nothing means a new classic game; a file name opens that file.
  QString file;
  // Only the first argument not starting with "--" counts: "--x a.pgn b.pgn" opens a.pgn and
  // ignores b.pgn.
  for (const QString& a : args) {
    if (!a.startsWith(QLatin1String("--"))) {
      file = a;
      break;
    }
  }
  CMerovinDoc* doc = file.isEmpty() ? OnFileNew() : OpenDocumentFile(file);
  // A failed first document ends start-up with no main window left.
  if (doc == nullptr) {
    delete m_pMainFrame;
    m_pMainFrame = nullptr;
    return false;
  }

  m_pMainFrame->showMaximized();
  m_pMainFrame->UpdateCmdUI();

  // Loaded last and unchecked: start-up succeeds without the plug-in, and IsGantorLoaded then
  // stays false.
  LoadGantor(m_ProgrammVerzeichnis);
  return true;
}

int CMerovinApp::ExitInstance()
{
  UnloadGantorLibrary(m_hGantor);
  m_hGantor = nullptr;
  saveRecentFiles();
  return 0;
}

bool CMerovinApp::LoadGantor(const std::string& dir)
{
  // A second call keeps the bound library and reports success.
  if (m_hGantor != nullptr)
    return true;
  m_hGantor = LoadGantorLibrary(dir);
  return m_hGantor != nullptr;
}

CMerovinDoc* CMerovinApp::OnFileNew()
{
  auto* doc = new CMerovinDoc(this);
  // The counter is raised before use, so the first window is "Merovin1" and the next "Merovin2";
  // numbers are not reused after a close.
  doc->SetTitle(QStringLiteral("Merovin%1").arg(++m_UntitledCount));
  if (!doc->OnNewDocument()) {
    delete doc;
    return nullptr;
  }
  CreateNewFrame(doc);
  return doc;
}

void CMerovinApp::OnFileOpen()
{
  QString path = UiSeam::GetOpenFileName(m_pMainFrame, QStringLiteral("Öffnen"), QString(),
                                         QStringLiteral("Merovin Files (*.pgn);;Alle Dateien (*)"));
  if (!path.isEmpty())
    OpenDocumentFile(path);
}

CMerovinDoc* CMerovinApp::OpenDocumentFile(const QString& path)
{
  const QString full = QFileInfo(path).absoluteFilePath();
  // A file already open is only brought to the front.
  for (CMerovinDoc* doc : GetDocuments()) {
    // Untitled documents have an empty path and never match.
    if (!doc->GetPathName().isEmpty() && QFileInfo(doc->GetPathName()).absoluteFilePath() == full) {
      if (m_pMainFrame != nullptr)
        for (CChildFrame* f : m_pMainFrame->GetFrames())
          if (f->GetDocument() == doc) {
            m_pMainFrame->GetMdiArea()->setActiveSubWindow(f);
            break;
          }
      return doc;
    }
  }
  // Parented to the application, so the destructor deletes it if it still exists.
  auto* doc = new CMerovinDoc(this);
  if (!doc->OnOpenDocument(full)) {
    delete doc;
    return nullptr;
  }
  // Path, window and recent-list entry are set only after the read succeeded.
  doc->SetPathName(full);
  CreateNewFrame(doc);
  AddToRecentFileList(full);
  return doc;
}

CChildFrame* CMerovinApp::CreateNewFrame(CMerovinDoc* doc)
{
  // Without a main window the document gets no frame.
  if (m_pMainFrame == nullptr)
    return nullptr;
  auto* frame = new CChildFrame(doc);
  m_pMainFrame->GetMdiArea()->addSubWindow(frame);
  frame->showMaximized();
  m_pMainFrame->GetMdiArea()->setActiveSubWindow(frame);
  if (CView* view = frame->GetView())
    view->OnInitialUpdate();
  m_pMainFrame->UpdateCmdUI();
  m_pMainFrame->UpdateMinimumSize();
  return frame;
}

QList<CMerovinDoc*> CMerovinApp::GetDocuments() const
{
  QList<CMerovinDoc*> docs;
  CMerovinDoc::ForEachDocument([&](CMerovinDoc* d) {
    // Documents already closing stay in the registry until their deferred deletion, but are left
    // out here.
    if (!d->IsClosing())
      docs.append(d);
  });
  return docs;
}

void CMerovinApp::loadRecentFiles()
{
  QSettings settings;
  // Empty keys are skipped, so gaps close up: File1 and File3 set give a list of two.
  m_RecentFiles.clear();
  for (int i = 0; i < 4; ++i) {
    const QString f = settings.value(settingsKey(i)).toString();
    if (!f.isEmpty())
      m_RecentFiles.append(f);
  }
}

void CMerovinApp::saveRecentFiles()
{
  QSettings settings;
  // All four keys are written; those beyond the list are removed, so a shorter list leaves no
  // stale entries.
  for (int i = 0; i < 4; ++i) {
    if (i < m_RecentFiles.size())
      settings.setValue(settingsKey(i), m_RecentFiles[i]);
    else
      settings.remove(settingsKey(i));
  }
}

void CMerovinApp::AddToRecentFileList(const QString& path)
{
  const QString full = QFileInfo(path).absoluteFilePath();
  // Remove, then prepend, moves a known path to the front without duplicates: [a,b,c,d] plus c
  // gives [c,a,b,d]; plus e gives [e,a,b,c] after the trim.
  m_RecentFiles.removeAll(full);
  m_RecentFiles.prepend(full);
  while (m_RecentFiles.size() > 4)
    m_RecentFiles.removeLast();
  saveRecentFiles();
  if (m_pMainFrame != nullptr)
    m_pMainFrame->UpdateRecentFileMenu();
}

void CMerovinApp::OpenRecentFile(int index)
{
  if (index < 0 || index >= m_RecentFiles.size())
    return;
  // A copy, because the list is changed below while the path is still needed.
  const QString path = m_RecentFiles[index];
  if (OpenDocumentFile(path) == nullptr) {
    // A file that cannot be opened any more leaves the list.
    m_RecentFiles.removeAll(path);
    saveRecentFiles();
    if (m_pMainFrame != nullptr)
      m_pMainFrame->UpdateRecentFileMenu();
  }
}

void CMerovinApp::OnAppAbout()
{
  CAboutDlg dlg(m_pMainFrame);
  UiSeam::ExecDialog(dlg);
}

bool CMerovinApp::OnCmdMsg(int id)
{
  // The four recent-file identifiers map to indices 0 to 3.
  if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + 4) {
    OpenRecentFile(id - ID_FILE_MRU_FILE1);
    return true;
  }
  switch (id) {
  case ID_FILE_NEW:
    OnFileNew();
    return true;
  case ID_FILE_OPEN:
    OnFileOpen();
    return true;
  case ID_FILE_PRINT_SETUP: {
    QPrinter printer;
    QPageSetupDialog dlg(&printer, m_pMainFrame);
    UiSeam::ExecDialog(dlg);
    return true;
  }
  case ID_APP_ABOUT:
    OnAppAbout();
    return true;
  // False hands the command on to the next handler on the route.
  default:
    return false;
  }
}

bool CMerovinApp::OnUpdateCmdUI(CCmdUI& ui)
{
  const int id = ui.m_nID;
  if (id >= ID_FILE_MRU_FILE1 && id < ID_FILE_MRU_FILE1 + 4) {
    // With two recent files, entries 1 and 2 are enabled and entries 3 and 4 disabled.
    ui.Enable(id - ID_FILE_MRU_FILE1 < m_RecentFiles.size());
    return true;
  }
  switch (id) {
  case ID_FILE_NEW:
  case ID_FILE_OPEN:
  case ID_FILE_PRINT_SETUP:
  case ID_APP_ABOUT:
    ui.Enable(true);
    return true;
  default:
    return false;
  }
}
