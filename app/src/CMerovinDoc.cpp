/*
 * Holds one game with its settings (mode, book, level), reads and writes it as PGN or .schach, and
 * drives the computer search and the robot jobs. Every document enters a process-wide registry
 * guarded by a mutex; the robot callbacks walk it to find the document marked as holding the
 * robot. Views register with AddView and are refreshed through UpdateAllViews after each change.
 * Saving builds the whole file in memory and puts it in place through a temporary file and a
 * rename. Closing stops the jobs through the thread manager, closes the robot if this document
 * holds it, and schedules the windows and then the document for deferred deletion.
 */
#include "CMerovinDoc.h"

#include "CMainFrame.h"
#include "CMerovinApp.h"
#include "CPGNDlg.h"
#include "CUmwandlungDlg.h"
#include "CView.h"
#include "CmdUI.h"
#include "Gantor.h"
#include "Resource.h"
#include "UiSeam.h"
#include "UserMessages.h"

#include <tessel/PgnParser.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Function-local statics are built on first use, so the registry works before any other static
// setup.
std::mutex& registryLock()
{
  static std::mutex m;
  return m;
}

std::vector<CMerovinDoc*>& registry()
{
  // Every constructed and not yet destroyed document, in construction order.
  static std::vector<CMerovinDoc*> docs;
  return docs;
}

// Extension after the last '.', lower case: "GAME.PGN" is a PGN file.
QString extensionOf(const QString& path)
{
  // Only the file name counts, so a dot in a directory name is no extension: "a.b.PGN" gives
  // "pgn", and "dir.v2/game" gives none.
  QString name = QFileInfo(path).fileName();
  int dot = name.lastIndexOf('.');
  return dot < 0 ? QString() : name.mid(dot + 1).toLower();
}

std::string narrowPath(const QString& path)
{
  // The local 8-bit file-name encoding used for the kernel's std::string paths.
  return QFile::encodeName(path).toStdString();
}

void errorBox(const QString& text)
{
  QWidget* parent = CMerovinApp::Instance() ? CMerovinApp::Instance()->GetMainFrame() : nullptr;
  UiSeam::MessageBox(parent, text, QMessageBox::Ok, QMessageBox::Critical);
}

QWidget* mainWindow()
{
  return CMerovinApp::Instance() ? CMerovinApp::Instance()->GetMainFrame() : nullptr;
}

// Writes bytes to a temporary file beside path and puts it in place only when it is complete
// and on disk, so a failed write (disk full, no permission) never costs the previous file.
// Every system call is checked: a buffered writer may report success for a short write.
bool writeWhole(const QString& path, const std::string& bytes, QString& error)
{
  const QByteArray target = QFile::encodeName(QFileInfo(path).absoluteFilePath());
  const QByteArray dir = QFile::encodeName(QFileInfo(path).absolutePath());
  // The temporary file lies in the target's directory, so the rename stays on one file system;
  // mkstemp replaces the six X's and creates the file exclusively.
  QByteArray tmpl = dir + "/." + QFile::encodeName(QFileInfo(path).fileName()) + ".XXXXXX";
  // The message is built from errno, so every path below saves errno before close or unlink and
  // restores it before calling fail.
  auto fail = [&error](const char* what) {
    error = QStringLiteral("%1: %2").arg(QString::fromLatin1(what), QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  };
  int fd = mkstemp(tmpl.data());
  if (fd < 0)
    return fail("Anlegen");
  // The new file gets the old one's permissions, or the usual ones for a new file.
  struct stat st {};
  mode_t mode;
  if (stat(target.constData(), &st) == 0) {
    // 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type bits.
    mode = st.st_mode & 07777;
  } else {
    // The mask can only be read by setting it, so it is set to 0 and restored at once; a mask of
    // 022 gives mode 0644.
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  fchmod(fd, mode);
  const char* p = bytes.data();
  size_t left = bytes.size();
  // write may take fewer bytes than asked; the loop moves on by n, and an EINTR retries the same
  // rest.
  while (left > 0) {
    const ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      const int e = errno;
      ::close(fd);
      ::unlink(tmpl.constData());
      errno = e;
      return fail("Schreiben");
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  // The data is on disk before the rename replaces the old file.
  if (::fsync(fd) != 0) {
    const int e = errno;
    ::close(fd);
    ::unlink(tmpl.constData());
    errno = e;
    return fail("Schreiben");
  }
  // close can still report a delayed write error.
  if (::close(fd) != 0) {
    const int e = errno;
    ::unlink(tmpl.constData());
    errno = e;
    return fail("Schreiben");
  }
  // On failure the old file stays as it was and the temporary one is removed.
  if (::rename(tmpl.constData(), target.constData()) != 0) {
    const int e = errno;
    ::unlink(tmpl.constData());
    errno = e;
    return fail("Umbenennen");
  }
  return true;
}

}  // namespace

std::string BuchFileName()
{
  CMerovinApp* app = CMerovinApp::Instance();
  std::string dir = app ? app->GetProgrammVerzeichnis() : std::string();
  // An empty program directory, before start-up or without the application, leaves the bare
  // "Eroeffnung.txt", relative to the working directory.
  return dir + "Eroeffnung.txt";
}

void CMerovinDoc::ForEachDocument(const std::function<void(CMerovinDoc*)>& f)
{
  // f runs under the non-recursive lock, so it must not create or destroy a document or call
  // ForEachDocument again.
  std::lock_guard<std::mutex> lock(registryLock());
  for (CMerovinDoc* d : registry())
    f(d);
}

CMerovinDoc::CMerovinDoc(QObject* parent) : QObject(parent)
{
  // Without the application object the game stays default-constructed.
  if (CMerovinApp::Instance() != nullptr)
    m_Partie.SetPartie(neuePartie(false, BuchFileName()));
  std::lock_guard<std::mutex> lock(registryLock());
  registry().push_back(this);
}

CMerovinDoc::~CMerovinDoc()
{
  {
    std::lock_guard<std::mutex> lock(registryLock());
    auto& docs = registry();
    docs.erase(std::remove(docs.begin(), docs.end(), this), docs.end());
  }
  // Views that outlive the document see null instead of a dangling pointer.
  for (CView* v : m_Views)
    v->m_pDocument = nullptr;
  // The manager first: it may be starting one of the other jobs.
  m_ThreadManager.StopJob(true);
  m_ZugBerechnen.StopJob(true);
  m_GantorSetzen.StopJob(true);
  m_GantorTaster.StopJob(true);
}

Partie CMerovinDoc::neuePartie(bool fischer, const std::string& buchFile)
{
  // Classic and Fischer starts differ only in the fischer argument.
  Brett start(false, fischer, 'W', true, true, true, true, -1, 0, 1);
  return Partie(start, buchFile, Tessel());
}

// ---------------------------------------------------------------------------------------------
// Framework operations

void CMerovinDoc::NewGame(bool fischer)
{
  // The robot job is stopped only while this document holds the robot.
  if (m_GantorOpen.Get())
    m_GantorSetzen.StopJob(true);
  m_ZugBerechnen.StopJob(true);  // waits for a running search
  // Every new game resets mode to 'S', book on and level 3; the modified flag is not touched here.
  m_Partie.SetPartie(neuePartie(fischer, BuchFileName()));
  m_Modus.Set('S');
  m_Buch.Set(true);
  m_Stufe.Set(3);
  UpdateAllViews(nullptr);
}

bool CMerovinDoc::OnNewDocument()
{
  // An empty path keeps the current title.
  SetPathName(QString());
  SetModifiedFlag(false);
  NewGame(false);
  return true;
}

bool CMerovinDoc::OnOpenDocument(const QString& path)
{
  // The probe reports an unreadable file with Qt's reason before any parser sees it.
  QFile probe(path);
  if (!probe.open(QIODevice::ReadOnly)) {
    errorBox(QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden.\n%2")
                 .arg(QDir::toNativeSeparators(path), probe.errorString()));
    return false;
  }
  probe.close();

  // Read into a fresh game with no book file, so a failed read leaves m_Partie untouched; the book
  // file is attached only after success.
  Partie partie = neuePartie(false, std::string());
  const QString ext = extensionOf(path);
  if (ext == QLatin1String("pgn")) {
    PgnParser parser(narrowPath(path));
    const unsigned long n = parser.GetAnzahlPartien();
    unsigned long nummer = 0;
    // No game in the file, or a cancelled or out-of-range choice (7 of 5 games), leaves nummer at
    // 0: nothing is read and an empty game opens successfully under this name.
    if (n == 1) {
      nummer = 1;
    } else if (n > 1) {
      CPGNDlg dlg(mainWindow());
      dlg.SetText(QStringLiteral("Die ausgewählte PGN-Datei enthält %1.\nWelche möchten Sie laden?").arg(n));
      dlg.SetNummer(1);
      if (dlg.DoModal() == QDialog::Accepted && dlg.GetNummer() >= 1 && dlg.GetNummer() <= n)
        nummer = dlg.GetNummer();
    }
    if (nummer != 0 && !parser.LesePartie(nummer, partie)) {
      errorBox(QStringLiteral(
          "Die Datei konnte nicht geöffnet werden, da das PGN Format noch nicht vollständig unterstüzt wird.\n"
          "Schicken Sie eine E-Mail an die in der Info Box genannten Adresse und der Fehler wird schnellst möglich "
          "behoben."));
      return false;
    }
  } else if (ext == QLatin1String("schach")) {
    std::ifstream in(narrowPath(path), std::ios::in | std::ios::binary);
    char modus = 0;
    bool buch = true;
    // A file the kernel refuses, or one that ends before the settings, would open as an empty
    // game under this name, and the next save would overwrite the file with it.
    if (!in || !partie.LeseSchachFile(in, &modus, &buch) || in.fail()) {
      errorBox(QStringLiteral("Die Datei \"%1\" ist keine lesbare Schachpartie.").arg(QDir::toNativeSeparators(path)));
      return false;
    }
    // Only these mode values are taken; any other keeps the current mode, while the book flag is
    // applied in every case.
    if (modus == 0 || modus == 'W' || modus == 'S' || modus == 'C')
      m_Modus.Set(modus);
    m_Buch.Set(buch);
  } else {
    errorBox(QStringLiteral("Die Datei \"%1\" kann nicht geöffnet werden: Merovin liest nur PGN-Dateien (.pgn) und "
                            "Schach-Dateien (.schach).")
                 .arg(QDir::toNativeSeparators(path)));
    return false;
  }

  partie.SetEroeffnungsBuchFile(BuchFileName());
  m_Partie.SetPartie(partie);
  SetModifiedFlag(false);
  UpdateAllViews(nullptr);
  return true;
}

bool CMerovinDoc::OnSaveDocument(const QString& path)
{
  const QString ext = extensionOf(path);
  // The whole file is built in memory first, so writeWhole can replace it in one step.
  std::ostringstream out(std::ios::out | std::ios::binary);
  std::string bytes;
  if (ext == QLatin1String("pgn")) {
    // Appending is offered only for an existing readable file; since writeWhole replaces the file,
    // the old contents are copied in ahead of the new game, and No overwrites them.
    if (QFileInfo(path).isFile() && QFile(path).open(QIODevice::ReadOnly)) {
      if (UiSeam::MessageBox(mainWindow(), QStringLiteral("Partie an vorhandene Datei anhängen?"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Question) == QMessageBox::Yes) {
        QFile old(path);
        if (!old.open(QIODevice::ReadOnly)) {
          errorBox(QStringLiteral("Die Datei \"%1\" kann nicht gelesen werden.\n%2")
                       .arg(QDir::toNativeSeparators(path), old.errorString()));
          return false;
        }
        const QByteArray previous = old.readAll();
        out.write(previous.constData(), previous.size());
      }
    }
    m_Partie.SchreibePgnFile(out);
  } else if (ext == QLatin1String("schach")) {
    m_Partie.SchreibeSchachFile(out, m_Modus.Get(), m_Buch.Get());
  } else {
    errorBox(QStringLiteral("Die Partie wurde nicht gespeichert: \"%1\" hat weder die Endung .pgn noch .schach.")
                 .arg(QDir::toNativeSeparators(path)));
    return false;
  }
  QString error;
  // A stream failure while building leaves error empty, so the box then shows no reason.
  if (!out || !writeWhole(path, out.str(), error)) {
    errorBox(QStringLiteral("Die Datei \"%1\" konnte nicht gespeichert werden.\n%2")
                 .arg(QDir::toNativeSeparators(path), error));
    return false;
  }
  SetModifiedFlag(false);
  return true;
}

bool CMerovinDoc::DoSave(const QString& path)
{
  QString target = path;
  // An empty path means Save As: the user is asked for the target.
  if (target.isEmpty()) {
    QString proposal = m_PathName;
    // The proposal is the current path, or else the title plus ".pgn", such as "Merovin2.pgn".
    if (proposal.isEmpty())
      proposal = m_Title + QStringLiteral(".pgn");
    target = UiSeam::GetSaveFileName(mainWindow(), QStringLiteral("Speichern unter"), proposal,
                                     QStringLiteral("Merovin Files (*.pgn)"));
    if (target.isEmpty())
      return false;
    // The dialog's default extension.
    if (QFileInfo(target).suffix().isEmpty())
      target += QStringLiteral(".pgn");
  }
  if (!OnSaveDocument(target))
    return false;
  // Path, title and recent-list entry change only after a successful write.
  SetPathName(target);
  if (CMerovinApp* app = CMerovinApp::Instance())
    app->AddToRecentFileList(target);
  return true;
}

bool CMerovinDoc::DoFileSave()
{
  // An untitled document has an empty path, so Save turns into Save As.
  return DoSave(m_PathName);
}

bool CMerovinDoc::SaveModified()
{
  if (!m_Modified)
    return true;
  auto answer = UiSeam::MessageBox(mainWindow(), QStringLiteral("Änderungen in %1 speichern?").arg(m_Title),
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
                                   QMessageBox::Warning);
  if (answer == QMessageBox::Cancel)
    return false;
  // Yes returns the save's result, so a cancelled dialog or a failed write stops the close; No
  // returns true and discards the changes.
  if (answer == QMessageBox::Yes)
    return DoFileSave();
  return true;
}

void CMerovinDoc::OnCloseDocument()
{
  // Re-entry guard; m_Closing also blocks new jobs and removes the document from GetDocuments.
  if (m_Closing)
    return;
  m_Closing = true;
  // The three jobs are queued on the manager with STOP and WAIT, in the order search, robot move,
  // robot button.
  m_ThreadManager.AddCommand(&m_ZugBerechnen, ThreadCommand::STOP | ThreadCommand::WAIT);
  m_ThreadManager.AddCommand(&m_GantorSetzen, ThreadCommand::STOP | ThreadCommand::WAIT);
  m_ThreadManager.AddCommand(&m_GantorTaster, ThreadCommand::STOP | ThreadCommand::WAIT);
  m_ThreadManager.StartJob();
  m_ThreadManager.StopJob(false);
  // Only the holder closes the robot: another document may be using it.
  CMerovinApp* app = CMerovinApp::Instance();
  if (app != nullptr && app->IsGantorLoaded() && m_GantorOpen.Get()) {
    Gantor().GantorClose();
    m_GantorOpen.Set(false);
  }
  // The framework's close: the windows go, then the document.
  const QList<CView*> views = m_Views;
  for (CView* v : views) {
    QWidget* frame = v->parentWidget();
    // Walks up from the view to its MDI sub window; without one, only the view is deleted.
    while (frame != nullptr && frame->parentWidget() != nullptr && !frame->inherits("QMdiSubWindow"))
      frame = frame->parentWidget();
    if (frame != nullptr && frame->inherits("QMdiSubWindow"))
      frame->deleteLater();
    else
      v->deleteLater();
  }
  // Deferred deletion, scheduled after the windows; the destructor then leaves the registry.
  deleteLater();
}

void CMerovinDoc::SetPathName(const QString& path)
{
  m_PathName = path;
  if (!path.isEmpty())
    SetTitle(QFileInfo(path).fileName());
}

void CMerovinDoc::SetTitle(const QString& title)
{
  m_Title = title;
  emit titleChanged(title);
}

void CMerovinDoc::SetModifiedFlag(bool modified)
{
  m_Modified = modified;
}

// ---------------------------------------------------------------------------------------------
// Views

void CMerovinDoc::AddView(CView* view)
{
  // A view added twice is kept once.
  if (!m_Views.contains(view))
    m_Views.append(view);
}

void CMerovinDoc::RemoveView(CView* view)
{
  m_Views.removeAll(view);
}

void CMerovinDoc::UpdateAllViews(CView* sender, int hint)
{
  // A copy, so a view added or removed during OnUpdate cannot disturb the loop; a null sender
  // updates every view.
  const QList<CView*> views = m_Views;
  for (CView* v : views)
    if (v != sender)
      v->OnUpdate(sender, hint);
}

// ---------------------------------------------------------------------------------------------
// The game

bool CMerovinDoc::ExecuteMove(const Zug& zug)
{
  // On a refused move the modified flag and the views stay as they were.
  if (!m_Partie.Setzen(zug, PromotionCallback))
    return false;
  SetModifiedFlag(true);
  UpdateAllViews(nullptr);
  return true;
}

bool CMerovinDoc::IsComputerAmZug()
{
  const char modus = m_Modus.Get();
  // 'C' has the computer play both sides and 0 neither; otherwise the computer moves when the side
  // to move equals the mode letter, for example 'S' when GetAmZug returns 'S'.
  return modus == 'C' || (modus != 0 && m_Partie.GetAktuellesBrett().GetAmZug() == modus);
}

void CMerovinDoc::StarteGantorSetzen()
{
  if (m_Closing)
    return;
  m_GantorSetzen.SetJobParam(new GantorSetzenParam(m_Partie.GetPartie()));
  m_GantorSetzen.StartJob();
}

void CMerovinDoc::StarteComputerZug(QObject* wnd)
{
  // A message still queued for a window of a closing document starts nothing.
  if (m_Closing)
    return;
  // Queued in this order: wait for the robot move, start the search with game, book and level,
  // then post WM_USER_REFRESH to wnd.
  m_ThreadManager.AddCommand(&m_GantorSetzen, ThreadCommand::WAIT);
  m_ThreadManager.AddCommand(&m_ZugBerechnen, ThreadCommand::START,
                             new ZugBerechnenAusfuehrenParam(wnd, m_Partie.GetPartie(), m_Buch.Get(), m_Stufe.Get()));
  m_ThreadManager.AddCommand(nullptr, 0, nullptr, wnd, WM_USER_REFRESH);
  m_ThreadManager.StartJob();
}

void CMerovinDoc::setModus(char modus)
{
  // The mode is part of a .schach file, so a change marks the document modified; any non-human
  // mode posts WM_USER_MOVE so that the view can start a computer move.
  m_Modus.Set(modus);
  SetModifiedFlag(true);
  UpdateAllViews(nullptr, CView::HINT_CLEAR_MARK);
  if (modus != 0)
    PostUserMessage(GetFirstView(), WM_USER_MOVE);
}

// ---------------------------------------------------------------------------------------------
// The robot

void CMerovinDoc::CloseGantor()
{
  // The jobs are stopped before the robot is closed.
  m_ZugBerechnen.StopJob(true);
  m_GantorSetzen.StopJob(true);
  m_GantorTaster.StopJob(true);
  Gantor().GantorClose();
  m_GantorOpen.Set(false);
}

void CMerovinDoc::OnGantorOpen()
{
  CMerovinApp* app = CMerovinApp::Instance();
  if (app == nullptr || !app->IsGantorLoaded())
    return;
  // A second call on the holding document closes the robot: the command toggles.
  if (m_GantorOpen.Get()) {
    CloseGantor();
    UpdateAllViews(nullptr);
    return;
  }
  // Another holder is asked about first; No keeps its robot and ends here, Yes closes it there.
  for (CMerovinDoc* other : app->GetDocuments()) {
    if (other == this || !other->m_GantorOpen.Get())
      continue;
    auto answer = UiSeam::MessageBox(
        mainWindow(),
        QStringLiteral(
            "Es wurde bereits ein Gantor geöffnet.\nSoll dieser geschlossen werden und für dieses Dokument geöffnet "
            "werden?"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Question);
    if (answer != QMessageBox::Yes)
      return;
    other->CloseGantor();
    other->UpdateAllViews(nullptr);
  }
  // GantorOpen asks for the game through the callback, which looks for the document that
  // holds the robot: mark this one first, and clear the mark again if the robot fails.
  m_GantorOpen.Set(true);
  const bool open = Gantor().GantorOpen(GantorMoveCallback, GantorGameCallback);
  // A failed open clears the mark again, and the button job starts only on success.
  m_GantorOpen.Set(open);
  if (open)
    m_GantorTaster.StartJob();
  UpdateAllViews(nullptr);
}

extern "C" void GantorMoveCallback(Zug* zug)
{
  // A null move is ignored; the move is copied once, and each holding document gets its own copy.
  if (zug == nullptr)
    return;
  const Zug copy = *zug;
  CMerovinDoc::ForEachDocument([&](CMerovinDoc* doc) {
    if (!doc->m_GantorOpen.Get())
      return;
    // The pending robot-move job is stopped with false before the move is posted to the first
    // view.
    doc->m_GantorSetzen.StopJob(false);
    PostUserMessage(doc->GetFirstView(), WM_USER_MOVE, std::make_unique<Zug>(copy), 0);
  });
}

extern "C" Partie GantorGameCallback()
{
  // The game returned when no document holds the robot; otherwise the first holder in registry
  // order wins.
  Partie partie(Brett(false, false, 'W', true, true, true, true, -1, 0, 1), std::string(), Tessel());
  bool found = false;
  CMerovinDoc::ForEachDocument([&](CMerovinDoc* doc) {
    if (!found && doc->m_GantorOpen.Get()) {
      partie = doc->m_Partie.GetPartie();
      found = true;
    }
  });
  return partie;
}

// ---------------------------------------------------------------------------------------------
// Commands

bool CMerovinDoc::OnCmdMsg(int id)
{
  CMerovinApp* app = CMerovinApp::Instance();
  // ID_LEVEL_1 to ID_LEVEL_7 map to levels 1 to 7; ID_LEVEL_3 gives the default level 3.
  if (id >= ID_LEVEL_1 && id <= ID_LEVEL_7) {
    m_Stufe.Set(id - ID_LEVEL_1 + 1);
    UpdateAllViews(nullptr);
    return true;
  }
  switch (id) {
  case ID_FILE_NEW_FISCHER:
    if (app != nullptr) {
      // The Fischer game goes into a new document: OnFileNew creates a classic game, NewGame(true)
      // then replaces it, and this document stays unchanged.
      if (CMerovinDoc* doc = app->OnFileNew())
        doc->NewGame(true);
    }
    return true;
  case ID_FILE_SAVE:
    DoFileSave();
    return true;
  case ID_FILE_SAVE_AS:
    DoSave(QString());
    return true;
  case ID_FILE_CLOSE:
    // The document closes only if SaveModified agrees.
    if (SaveModified())
      OnCloseDocument();
    return true;
  case ID_OPTIONS_BOOK:
    // The book flag is stored in a .schach file, so toggling it marks the document modified.
    m_Buch.Set(!m_Buch.Get());
    SetModifiedFlag(true);
    UpdateAllViews(nullptr);
    return true;
  case ID_MODE_HUMAN:
    setModus(0);
    return true;
  case ID_MODE_COMPUTER_WHITE:
    setModus('W');
    return true;
  case ID_MODE_COMPUTER_BLACK:
    setModus('S');
    return true;
  case ID_MODE_COMPUTER_COMPUTER:
    setModus('C');
    return true;
  case ID_OPTIONS_MOVE_NOW:
    // The flag lives on the first view; without a view the command does nothing.
    if (CView* view = GetFirstView()) {
      view->m_SofortZiehen = !view->m_SofortZiehen;
      UpdateAllViews(nullptr);
      // The all-zero move is refused by the kernel; the view then checks whose turn it is.
      PostUserMessage(view, WM_USER_MOVE, std::make_unique<Zug>(), 1);
    }
    return true;
  case ID_GANTOR_OPEN:
    OnGantorOpen();
    return true;
  case ID_GANTOR_CONFIGURE:
    // Outside that state the command is still taken, but does nothing.
    if (app != nullptr && app->IsGantorLoaded() && m_GantorOpen.Get())
      Gantor().GantorKonfigurationDialog(app->GetMainFrame());
    return true;
  default:
    // False hands the command on along the route.
    return false;
  }
}

bool CMerovinDoc::OnUpdateCmdUI(CCmdUI& ui)
{
  CMerovinApp* app = CMerovinApp::Instance();
  const bool loaded = app != nullptr && app->IsGantorLoaded();
  const int id = ui.m_nID;
  if (id >= ID_LEVEL_1 && id <= ID_LEVEL_7) {
    // Only the item for the current level is checked.
    ui.SetCheck(m_Stufe.Get() == id - ID_LEVEL_1 + 1);
    return true;
  }
  switch (id) {
  case ID_FILE_NEW_FISCHER:
  case ID_FILE_SAVE:
  case ID_FILE_SAVE_AS:
  case ID_FILE_CLOSE:
    ui.Enable(true);
    return true;
  case ID_OPTIONS_BOOK:
    ui.SetCheck(m_Buch.Get());
    return true;
  case ID_MODE_HUMAN:
    ui.SetCheck(m_Modus.Get() == 0);
    return true;
  case ID_MODE_COMPUTER_WHITE:
    ui.SetCheck(m_Modus.Get() == 'W');
    return true;
  case ID_MODE_COMPUTER_BLACK:
    ui.SetCheck(m_Modus.Get() == 'S');
    return true;
  case ID_MODE_COMPUTER_COMPUTER:
    ui.SetCheck(m_Modus.Get() == 'C');
    return true;
  case ID_OPTIONS_MOVE_NOW:
    ui.SetCheck(GetFirstView() != nullptr && GetFirstView()->m_SofortZiehen);
    return true;
  case ID_GANTOR_OPEN:
    ui.Enable(loaded);
    // The label shows the action the next click performs.
    ui.SetText(m_GantorOpen.Get() ? QStringLiteral("schließen") : QStringLiteral("öffnen"));
    return true;
  case ID_GANTOR_CONFIGURE:
    ui.Enable(loaded && m_GantorOpen.Get());
    return true;
  default:
    return false;
  }
}
