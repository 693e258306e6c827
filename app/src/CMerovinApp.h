#pragma once

#include <QApplication>
#include <QList>
#include <QString>
#include <QStringList>

#include <string>

struct CCmdUI;
class CChildFrame;
class CMainFrame;
class CMerovinDoc;
class CView;

// The application: start-up, the program directory, the robot plug-in, and the small document
// template that creates documents with their windows.
class CMerovinApp : public QApplication {
  Q_OBJECT

public:
  CMerovinApp(int& argc, char** argv);
  ~CMerovinApp() override;

  // The application object, or null when the running QApplication is another one.
  static CMerovinApp* Instance();

  // Start-up in its fixed order; false ends the program. args: the command line without the
  // program name (empty: one new classic game; a file name: open it).
  bool InitInstance(const QStringList& args);
  // Unloads the plug-in.
  int ExitInstance();

  // Full path of the program's directory, ending in '/'; empty until start-up has run.
  const std::string& GetProgrammVerzeichnis() const { return m_ProgrammVerzeichnis; }
  void SetProgrammVerzeichnis(const std::string& dir) { m_ProgrammVerzeichnis = dir; }

  // Loads the robot plug-in from dir (step 9 of start-up; tests load the simulated one from
  // its own folder). True when it is bound.
  bool LoadGantor(const std::string& dir);
  bool IsGantorLoaded() const { return m_hGantor != nullptr; }

  CMainFrame* GetMainFrame() const { return m_pMainFrame; }

  // --- Document template
  // A new classic game in a new window.
  CMerovinDoc* OnFileNew();
  // Asks for a file and opens it.
  void OnFileOpen();
  // Opens a file in a new window, or activates the window that shows it already. Null when the
  // open failed (no window remains).
  CMerovinDoc* OpenDocumentFile(const QString& path);
  // A new frame with a view of the document, maximised in the main window.
  CChildFrame* CreateNewFrame(CMerovinDoc* doc);
  // Open documents in creation order (documents being closed excluded).
  QList<CMerovinDoc*> GetDocuments() const;

  // Recent files: at most four, newest first, kept in the user settings.
  void AddToRecentFileList(const QString& path);
  QStringList GetRecentFiles() const { return m_RecentFiles; }
  void OpenRecentFile(int index);

  bool OnCmdMsg(int id);
  bool OnUpdateCmdUI(CCmdUI& ui);

  void OnAppAbout();

private:
  void loadRecentFiles();
  void saveRecentFiles();

  std::string m_ProgrammVerzeichnis;
  void* m_hGantor = nullptr;
  CMainFrame* m_pMainFrame = nullptr;
  QStringList m_RecentFiles;
  int m_UntitledCount = 0;

  friend class CMerovinDoc;
};
