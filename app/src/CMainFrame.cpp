/*
 * Builds and runs the main window: a multi-document area of game sub-windows, two menu bars that
 * share one set of actions, a tool bar and a status bar of fixed-width panes. Every command id
 * becomes a QAction whose trigger calls OnCommand, which asks view, document, application and then
 * the frame itself whether the command is known and enabled before routing it in that same order.
 * UpdateCmdUI applies the same query to the frame's actions on a 200 ms timer, when a menu opens
 * and after each command, and swaps the menu bar when a game view appears or the last one goes.
 */
#include "CMainFrame.h"

#include "CChildFrame.h"
#include "CMerovinApp.h"
#include "CMerovinDoc.h"
#include "CView.h"
#include "CmdUI.h"
#include "Resource.h"
#include "UiSeam.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>

namespace {

// Set by the constructor and cleared only by the destructor of the same instance; GetMainFrame
// returns it, null before a frame exists or after it is gone.
CMainFrame* g_pMainFrame = nullptr;

// Commands whose menu item can carry a check mark.
bool isCheckable(int id)
{
  // Relies on the seven level ids being consecutive, as buildActions does when it creates them as
  // ID_LEVEL_1 + level - 1.
  switch (id) {
  case ID_VIEW_TOOLBAR:
  case ID_VIEW_STATUS_BAR:
  case ID_VIEW_ARROWS:
  case ID_VIEW_ROTATE:
  case ID_MATERIAL_SHOW:
  case ID_MATERIAL_ALL:
  case ID_MATERIAL_BALANCED:
  case ID_VIEW_MOVES:
  case ID_VIEW_NOTATION:
  case ID_MODE_HUMAN:
  case ID_MODE_COMPUTER_WHITE:
  case ID_MODE_COMPUTER_BLACK:
  case ID_MODE_COMPUTER_COMPUTER:
  case ID_OPTIONS_BOOK:
  case ID_OPTIONS_MOVE_NOW:
    return true;
  default:
    return id >= ID_LEVEL_1 && id <= ID_LEVEL_7;
  }
}

// A 16 x 15 tool-bar image: the style's icon where there is one, else a drawn glyph.
QIcon toolIcon(QStyle* style, int id)
{
  // SP_CustomBase stands for "no standard icon" for the ids the first switch does not name.
  QStyle::StandardPixmap sp = QStyle::SP_CustomBase;
  switch (id) {
  case ID_FILE_NEW: sp = QStyle::SP_FileIcon; break;
  case ID_FILE_OPEN: sp = QStyle::SP_DialogOpenButton; break;
  case ID_FILE_SAVE: sp = QStyle::SP_DialogSaveButton; break;
  case ID_APP_ABOUT: sp = QStyle::SP_MessageBoxInformation; break;
  default: break;
  }
  if (sp != QStyle::SP_CustomBase)
    return style->standardIcon(sp);
  // An id with neither a standard icon nor a glyph below gets this pixmap, left fully transparent.
  QPixmap pm(16, 15);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(QColor(40, 40, 40), 1.2));
  switch (id) {
  case ID_EDIT_CUT:  // scissors
    p.drawEllipse(QRectF(2, 9, 4, 4));
    p.drawEllipse(QRectF(10, 9, 4, 4));
    p.drawLine(QPointF(5, 9), QPointF(11, 1));
    p.drawLine(QPointF(11, 9), QPointF(5, 1));
    break;
  case ID_EDIT_COPY:  // two sheets
    p.setBrush(Qt::white);
    p.drawRect(QRectF(2, 1, 8, 10));
    p.drawRect(QRectF(6, 4, 8, 10));
    break;
  case ID_EDIT_PASTE:  // clipboard
    p.setBrush(QColor(200, 170, 120));
    p.drawRect(QRectF(2, 2, 10, 12));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 6, 7, 8));
    break;
  case ID_FILE_PRINT:  // printer
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 1, 8, 5));
    p.setBrush(QColor(160, 160, 160));
    p.drawRect(QRectF(1, 6, 14, 6));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 10, 8, 4));
    break;
  case ID_CONTEXT_HELP: {  // arrow and question mark
    QFont f = p.font();
    f.setPixelSize(11);
    f.setBold(true);
    p.setFont(f);
    p.drawLine(QPointF(1, 1), QPointF(6, 6));
    p.drawLine(QPointF(1, 1), QPointF(1, 5));
    p.drawLine(QPointF(1, 1), QPointF(5, 1));
    p.drawText(QRectF(6, 3, 10, 12), Qt::AlignCenter, QStringLiteral("?"));
    break;
  }
  default:
    break;
  }
  return QIcon(pm);
}

}  // namespace

CMainFrame* GetMainFrame()
{
  return g_pMainFrame;
}

CMainFrame::CMainFrame()
{
  // Set first, before the builders and the first UpdateCmdUI run.
  g_pMainFrame = this;
  setWindowTitle(QStringLiteral("Merovin"));
  setAcceptDrops(true);
  m_pMdiArea = new QMdiArea(this);
  m_pMdiArea->setObjectName(QStringLiteral("MdiArea"));
  setCentralWidget(m_pMdiArea);
  connect(m_pMdiArea, &QMdiArea::subWindowActivated, this, &CMainFrame::onSubWindowActivated);

  // Order matters: buildMenus and buildToolBar look actions up in m_Actions, buildMenus fills the
  // recent-file entries made in buildActions, and onFrameUpdate reads the tool bar, so all of it
  // must exist before the first UpdateCmdUI.
  buildActions();
  buildMenus();
  buildToolBar();
  buildStatusBar();

  // The framework refreshes the tool bar and the status of commands when idle.
  m_pIdleTimer = new QTimer(this);
  // The whole command state is recomputed every 200 ms, besides when menus open and commands run.
  m_pIdleTimer->setInterval(200);
  connect(m_pIdleTimer, &QTimer::timeout, this, &CMainFrame::UpdateCmdUI);
  m_pIdleTimer->start();
  // Runs once now so the state is set before the timer first fires.
  UpdateCmdUI();
}

CMainFrame::~CMainFrame()
{
  // The area goes with the base class and reports its windows leaving; this part is gone then.
  disconnect(m_pMdiArea, nullptr, this, nullptr);
  m_pIdleTimer->stop();
  // Cleared only if it still points here, so the pointer of another frame is left alone.
  if (g_pMainFrame == this)
    g_pMainFrame = nullptr;
}

QAction* CMainFrame::makeAction(int id, const QString& text, const QString& prompt)
{
  auto* a = new QAction(text, this);
  a->setData(id);
  // Whether an item can carry a check mark is fixed here; UpdateCmdUI sets the mark only on
  // checkable actions.
  a->setCheckable(isCheckable(id));
  if (!prompt.isEmpty())
    a->setStatusTip(prompt);
  // Triggers go through OnCommand, so a greyed command reached by its shortcut is still refused
  // there.
  connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
  addAction(a);  // accelerators work whichever menu is shown
  // The first action made for an id is the one menus and the tool bar look up; a second action for
  // the same id, as buildMenus makes for print setup and close, still routes and is still updated
  // because it is a direct child of the frame.
  if (!m_Actions.contains(id))
    m_Actions.insert(id, a);
  return a;
}

void CMainFrame::buildActions()
{
  struct Item {
    int id;
    const char* text;
    const char* prompt;
  };
  static const Item items[] = {
      {ID_FILE_NEW, "&klassisches Schach\tStrg+N", "Erstellt ein neues Dokument."},
      {ID_FILE_NEW_FISCHER, "&Fischer-Random-Schach\tStrg+F", "Beginnt eine neue Fischer-Random Schachpartie."},
      {ID_FILE_OPEN, "Ö&ffnen...\tStrg+O", "Öffnet ein bestehendes Dokument."},
      {ID_FILE_CLOSE, "S&chließen", "Schließt das aktive Dokument."},
      {ID_FILE_SAVE, "&Speichern\tStrg+S", "Speichert das aktive Dokument."},
      {ID_FILE_SAVE_AS, "Speichern &unter...", "Speichert das aktive Dokument unter einem neuen Namen."},
      {ID_FILE_PRINT, "&Drucken...\tStrg+P", "Druckt das aktive Dokument."},
      {ID_FILE_PRINT_PREVIEW, "&Seitenansicht", "Zeigt ganze Seiten an."},
      {ID_FILE_PRINT_SETUP, "Druck&einrichtung...", "Ändert die Druckoptionen."},
      {ID_APP_EXIT, "&Beenden", "Beendet die Anwendung; fordert zum Speichern von Dokumenten auf."},
      {ID_EDIT_UNDO, "&Rückgängig\tStrg+Z", "Macht den letzten Vorgang rückgängig."},
      {ID_EDIT_CUT, "&Ausschneiden\tStrg+X", "Schneidet die Markierung aus und setzt sie in die Zwischenablage."},
      {ID_EDIT_COPY, "&Kopieren\tStrg+C", "Kopiert die Markierung und setzt sie in die Zwischenablage."},
      {ID_EDIT_PASTE, "&Einfügen\tStrg+V", "Fügt den Inhalt der Zwischenablage ein."},
      {ID_VIEW_TOOLBAR, "&Symbolleiste", "Blendet die Symbolleiste ein oder aus."},
      {ID_VIEW_STATUS_BAR, "Status&leiste", "Blendet die Statusleiste ein oder aus."},
      {ID_VIEW_ARROWS, "&Pfeile\tP", ""},
      {ID_VIEW_ROTATE, "&Brett drehen\tD", "Dreht das Schachbrett."},
      {ID_MATERIAL_SHOW, "&Anzeigen\tV", "Zeigen das verlorenen Matrial an."},
      {ID_MATERIAL_ALL, "Alle&s", "Zeigt das gesamte verlorenen Materials an."},
      {ID_MATERIAL_BALANCED, "A&bgewogen", "Abgewogene Darstellung des verlorenen Materials."},
      {ID_VIEW_MOVES, "&Mögliche Züge\tZ", "Zeigt die möglichen Zielfelder einer ausgewählten Figur an."},
      {ID_VIEW_NOTATION, "Notation anzeigen\tN", ""},
      {ID_MODE_HUMAN, "&Mensch gegen Mensch\tM", "Setzt den Spielmodus auf Mensch gegen Mensch."},
      {ID_MODE_COMPUTER_WHITE, "Computer: &Weiß\tW", "Setzt den Spielmodus auf Computer - Weiß."},
      {ID_MODE_COMPUTER_BLACK, "Computer: &Schwarz\tS", "Setzt den Spielmodus auf Computer - Schwarz."},
      {ID_MODE_COMPUTER_COMPUTER, "&Computer gegen Computer\tC", "Setzt den Spielmodus auf Computer gegen Computer."},
      {ID_OPTIONS_BOOK, "&Eröffnungsbuch\tE", "Verwendet das Eröffnungsbuches."},
      {ID_OPTIONS_MOVE_NOW, "Sofort ziehen", "Führt den Zug ohne Interaktion mit dem Anwender aus."},
      {ID_GANTOR_OPEN, "öffnen", ""},
      {ID_GANTOR_CONFIGURE, "konfigurieren", ""},
      {ID_WINDOW_NEW, "&Neues Fenster", "Öffnet ein weiteres Fenster für das aktive Dokument."},
      {ID_WINDOW_CASCADE, "Ü&berlappend", "Ordnet die Fenster überlappend an."},
      {ID_WINDOW_TILE_VERT, "&Nebeneinander", "Ordnet die Fenster nebeneinander an."},
      {ID_WINDOW_TILE_HORZ, "&Untereinander", "Ordnet die Fenster untereinander an."},
      {ID_WINDOW_ARRANGE, "&Symbole anordnen", "Ordnet die Symbole am unteren Fensterrand an."},
      {ID_HELP_FINDER, "Hilfe&themen", "Listet Hilfethemen auf."},
      {ID_APP_ABOUT, "&Info über Merovin...", "Zeigt Programminformationen, Versionsnummer und Copyright an."},
      {ID_CONTEXT_HELP, "Hilfe", "Zeigt Hilfe zu Schaltflächen, Menüs und Fenstern an."},
      {ID_HELP, "Hilfe", "Zeigt Hilfe zur aktuellen Aufgabe oder zum aktuellen Befehl an."},
      {ID_NEXT_PANE, "Nächster Ausschnitt", "Wechselt zum nächsten Fensterausschnitt."},
      {ID_PREV_PANE, "Vorheriger Ausschnitt", "Wechselt zum vorherigen Fensterausschnitt."},
  };
  for (const Item& it : items)
    makeAction(it.id, QString::fromUtf8(it.text), QString::fromUtf8(it.prompt));
  // The level actions get ids ID_LEVEL_1 to ID_LEVEL_1 + 6, labelled 1 to 7 with the digit as
  // mnemonic.
  for (int level = 1; level <= 7; ++level)
    makeAction(ID_LEVEL_1 + level - 1, QStringLiteral("&%1").arg(level),
               QStringLiteral("Setzt die Spielstufe auf %1.").arg(level));

  // Accelerators; plain letters act on the active game window.
  auto keys = [this](int id, std::initializer_list<QKeySequence> seqs) {
    // Replaces any shortcuts on the action registered for the id; every id used below is one
    // created above.
    m_Actions.value(id)->setShortcuts(QList<QKeySequence>(seqs));
  };
  keys(ID_VIEW_ROTATE, {QKeySequence(Qt::Key_D)});
  keys(ID_VIEW_MOVES, {QKeySequence(Qt::Key_Z)});
  keys(ID_VIEW_ARROWS, {QKeySequence(Qt::Key_P)});
  keys(ID_MATERIAL_SHOW, {QKeySequence(Qt::Key_V)});
  keys(ID_VIEW_NOTATION, {QKeySequence(Qt::Key_N)});
  keys(ID_OPTIONS_BOOK, {QKeySequence(Qt::Key_E)});
  keys(ID_MODE_HUMAN, {QKeySequence(Qt::Key_M)});
  keys(ID_MODE_COMPUTER_WHITE, {QKeySequence(Qt::Key_W)});
  keys(ID_MODE_COMPUTER_BLACK, {QKeySequence(Qt::Key_S)});
  keys(ID_MODE_COMPUTER_COMPUTER, {QKeySequence(Qt::Key_C)});
  for (int level = 1; level <= 7; ++level)
    keys(ID_LEVEL_1 + level - 1, {QKeySequence(Qt::Key_0 + level)});
  keys(ID_FILE_NEW_FISCHER, {QKeySequence(Qt::CTRL | Qt::Key_F)});
  keys(ID_FILE_NEW, {QKeySequence(Qt::CTRL | Qt::Key_N)});
  keys(ID_FILE_OPEN, {QKeySequence(Qt::CTRL | Qt::Key_O)});
  keys(ID_FILE_SAVE, {QKeySequence(Qt::CTRL | Qt::Key_S)});
  keys(ID_FILE_PRINT, {QKeySequence(Qt::CTRL | Qt::Key_P)});
  keys(ID_EDIT_UNDO, {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)});
  keys(ID_EDIT_COPY, {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)});
  keys(ID_EDIT_CUT, {QKeySequence(Qt::CTRL | Qt::Key_X), QKeySequence(Qt::SHIFT | Qt::Key_Delete)});
  keys(ID_EDIT_PASTE, {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)});
  keys(ID_HELP, {QKeySequence(Qt::Key_F1)});
  keys(ID_CONTEXT_HELP, {QKeySequence(Qt::SHIFT | Qt::Key_F1)});
  keys(ID_NEXT_PANE, {QKeySequence(Qt::Key_F6)});
  keys(ID_PREV_PANE, {QKeySequence(Qt::SHIFT | Qt::Key_F6)});

  // The recent files: a greyed placeholder while the list is empty, then up to four entries.
  for (int i = 0; i < 4; ++i)
    m_RecentActions[0].append(makeAction(ID_FILE_MRU_FILE1 + i, QString(), QStringLiteral("Öffnet dieses Dokument.")));
  // The placeholder carries no id in its data, so UpdateCmdUI skips it and it stays disabled;
  // UpdateRecentFileMenu only shows or hides it.
  auto* placeholder = new QAction(QStringLiteral("Letzte Datei"), this);
  placeholder->setEnabled(false);
  m_RecentActions[1].append(placeholder);
}

void CMainFrame::buildMenus()
{
  // Each menu, top-level or nested, refreshes the command state just before it opens.
  auto sub = [this](QMenu* parent, const QString& title) {
    QMenu* m = parent->addMenu(title);
    connect(m, &QMenu::aboutToShow, this, &CMainFrame::UpdateCmdUI);
    return m;
  };
  auto top = [this](QList<QMenu*>& list, const QString& title) {
    auto* m = new QMenu(title, this);
    connect(m, &QMenu::aboutToShow, this, &CMainFrame::UpdateCmdUI);
    list.append(m);
    return m;
  };
  // Both menu sets add the same QAction objects, so one update of an action changes it in
  // whichever menu bar is shown.
  auto add = [this](QMenu* m, int id) { m->addAction(m_Actions.value(id)); };
  // The placeholder comes first; UpdateRecentFileMenu shows either it or the filled entries.
  auto addRecent = [this](QMenu* m) {
    m->addAction(m_RecentActions[1].first());
    for (QAction* a : m_RecentActions[0])
      m->addAction(a);
  };

  // Without a game.
  {
    QMenu* datei = top(m_MenusNoGame, QStringLiteral("&Datei"));
    QMenu* neu = sub(datei, QStringLiteral("&Neu"));
    add(neu, ID_FILE_NEW);
    add(neu, ID_FILE_NEW_FISCHER);
    add(datei, ID_FILE_OPEN);
    datei->addSeparator();
    // Same commands as in the game menu, other accelerator letters.
    datei->addAction(makeAction(ID_FILE_PRINT_SETUP, QStringLiteral("Dru&ckeinrichtung..."),
                                QStringLiteral("Ändert die Druckoptionen.")));
    datei->addSeparator();
    addRecent(datei);
    datei->addSeparator();
    datei->addAction(makeAction(ID_FILE_CLOSE, QStringLiteral("&Schließen"), QStringLiteral("Schließt das aktive Dokument.")));
    add(datei, ID_APP_EXIT);
    QMenu* ansicht = top(m_MenusNoGame, QStringLiteral("&Ansicht"));
    add(ansicht, ID_VIEW_TOOLBAR);
    add(ansicht, ID_VIEW_STATUS_BAR);
    QMenu* hilfe = top(m_MenusNoGame, QStringLiteral("&Hilfe"));
    add(hilfe, ID_HELP_FINDER);
    hilfe->addSeparator();
    add(hilfe, ID_APP_ABOUT);
  }
  // With a game.
  {
    QMenu* datei = top(m_MenusGame, QStringLiteral("&Datei"));
    QMenu* neu = sub(datei, QStringLiteral("&Neu"));
    add(neu, ID_FILE_NEW);
    add(neu, ID_FILE_NEW_FISCHER);
    add(datei, ID_FILE_OPEN);
    add(datei, ID_FILE_CLOSE);
    add(datei, ID_FILE_SAVE);
    add(datei, ID_FILE_SAVE_AS);
    datei->addSeparator();
    add(datei, ID_FILE_PRINT);
    add(datei, ID_FILE_PRINT_PREVIEW);
    add(datei, ID_FILE_PRINT_SETUP);
    datei->addSeparator();
    addRecent(datei);
    datei->addSeparator();
    add(datei, ID_APP_EXIT);
    QMenu* bearbeiten = top(m_MenusGame, QStringLiteral("&Bearbeiten"));
    add(bearbeiten, ID_EDIT_UNDO);
    bearbeiten->addSeparator();
    add(bearbeiten, ID_EDIT_CUT);
    add(bearbeiten, ID_EDIT_COPY);
    add(bearbeiten, ID_EDIT_PASTE);
    QMenu* ansicht = top(m_MenusGame, QStringLiteral("&Ansicht"));
    add(ansicht, ID_VIEW_TOOLBAR);
    add(ansicht, ID_VIEW_STATUS_BAR);
    ansicht->addSeparator();
    add(ansicht, ID_VIEW_ARROWS);
    add(ansicht, ID_VIEW_ROTATE);
    QMenu* material = sub(ansicht, QStringLiteral("&Verlorenes Material"));
    add(material, ID_MATERIAL_SHOW);
    material->addSeparator();
    add(material, ID_MATERIAL_ALL);
    add(material, ID_MATERIAL_BALANCED);
    add(ansicht, ID_VIEW_MOVES);
    add(ansicht, ID_VIEW_NOTATION);
    QMenu* spielart = top(m_MenusGame, QStringLiteral("&Spielart"));
    add(spielart, ID_MODE_HUMAN);
    add(spielart, ID_MODE_COMPUTER_WHITE);
    add(spielart, ID_MODE_COMPUTER_BLACK);
    add(spielart, ID_MODE_COMPUTER_COMPUTER);
    QMenu* optionen = top(m_MenusGame, QStringLiteral("&Optionen"));
    add(optionen, ID_OPTIONS_BOOK);
    QMenu* stufe = sub(optionen, QStringLiteral("&Spielstufe"));
    stufe->menuAction()->setStatusTip(QStringLiteral("Auswählen der Spielstufe."));
    for (int level = 1; level <= 7; ++level)
      add(stufe, ID_LEVEL_1 + level - 1);
    add(optionen, ID_OPTIONS_MOVE_NOW);
    optionen->addSeparator();
    QMenu* gantor = sub(optionen, QStringLiteral("Gantor"));
    add(gantor, ID_GANTOR_OPEN);
    add(gantor, ID_GANTOR_CONFIGURE);
    m_pWindowMenu = top(m_MenusGame, QStringLiteral("&Fenster"));
    add(m_pWindowMenu, ID_WINDOW_NEW);
    add(m_pWindowMenu, ID_WINDOW_CASCADE);
    add(m_pWindowMenu, ID_WINDOW_TILE_VERT);
    add(m_pWindowMenu, ID_WINDOW_TILE_HORZ);
    add(m_pWindowMenu, ID_WINDOW_ARRANGE);
    connect(m_pWindowMenu, &QMenu::aboutToShow, this, &CMainFrame::fillWindowMenu);
    QMenu* hilfe = top(m_MenusGame, QStringLiteral("&Hilfe"));
    add(hilfe, ID_HELP_FINDER);
    hilfe->addSeparator();
    add(hilfe, ID_APP_ABOUT);
  }
  // Starts with the no-game menus and m_GameMenuShown false to match, so UpdateCmdUI swaps only
  // once a game view is active.
  for (QMenu* m : m_MenusNoGame)
    menuBar()->addMenu(m);
  m_GameMenuShown = false;
  // Without an application instance the list counts as empty and only the placeholder shows.
  UpdateRecentFileMenu();
}

void CMainFrame::buildToolBar()
{
  m_pToolBar = new QToolBar(QStringLiteral("Symbolleiste"), this);
  m_pToolBar->setObjectName(QStringLiteral("ToolBar"));
  m_pToolBar->setIconSize(QSize(16, 15));
  m_pToolBar->setAllowedAreas(Qt::AllToolBarAreas);
  m_pToolBar->setMovable(true);
  m_pToolBar->setFloatable(true);
  // Zeros mark separators.
  const int buttons[] = {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE,  0,           ID_EDIT_CUT,
                         ID_EDIT_COPY, ID_EDIT_PASTE, 0,            ID_FILE_PRINT, ID_APP_ABOUT,
                         ID_CONTEXT_HELP};
  static const char* tips[] = {"Neu", "Öffnen", "Speichern", "", "Ausschneiden", "Kopieren",
                               "Einfügen", "", "Drucken", "Info", "Hilfe"};
  // i advances for separators too, so tips stays aligned with buttons, with empty strings at the
  // separator slots.
  int i = 0;
  for (int id : buttons) {
    if (id == 0) {
      m_pToolBar->addSeparator();
    } else {
      // The tool bar has actions of its own (icons, tool tips) that route like the menu items.
      auto* a = new QAction(toolIcon(style(), id), QString::fromUtf8(tips[i]), this);
      a->setData(id);
      // Takes the status tip of the menu action for the same id, so that action must already
      // exist.
      a->setStatusTip(m_Actions.value(id)->statusTip());
      connect(a, &QAction::triggered, this, [this, id] { OnCommand(id); });
      m_pToolBar->addAction(a);
    }
    ++i;
  }
  addToolBar(Qt::TopToolBarArea, m_pToolBar);
}

void CMainFrame::buildStatusBar()
{
  QStatusBar* bar = statusBar();
  m_pMessagePane = new QLabel(QStringLiteral("Drücken Sie F1, um die Hilfe anzuzeigen."), bar);
  m_pMessagePane->setObjectName(QStringLiteral("MessagePane"));
  // Stretch 1: the message pane takes all the width the fixed panes leave.
  bar->addWidget(m_pMessagePane, 1);
  const struct {
    int id;
    const char* text;
  } panes[] = {{ID_INDICATOR_GANTOR, " "},      {ID_INDICATOR_EVAL, "Bewertung: 0"},
               {ID_INDICATOR_LEVEL, "Stufe: 0"}, {ID_INDICATOR_MODE, "Spielart: 0"},
               {ID_INDICATOR_CAPS, "CAP"},       {ID_INDICATOR_NUM, "NUM"},
               {ID_INDICATOR_SCRL, "SCRL"}};
  for (const auto& p : panes) {
    auto* label = new QLabel(bar);
    // Named "Pane" plus the indicator id, so a pane can be found by name.
    label->setObjectName(QStringLiteral("Pane%1").arg(p.id));
    label->setFrameShape(QFrame::Panel);
    label->setFrameShadow(QFrame::Sunken);
    m_Panes.insert(p.id, label);
    bar->addPermanentWidget(label);
    // Sizes the pane to its first text; that width stays until SetPaneText is called again for the
    // id.
    SetPaneText(p.id, QString::fromUtf8(p.text));
  }
  // The lock-key indicators show their text only while the key is locked; that state is not
  // known here, so they keep their width and stay empty.
  for (int id : {ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL})
    m_Panes.value(id)->setText(QString());
}

void CMainFrame::SetPaneText(int id, const QString& text)
{
  // Unknown ids are ignored.
  QLabel* label = m_Panes.value(id, nullptr);
  if (label == nullptr)
    return;
  // Each pane is exactly as wide as its text (plus its frame).
  const int frame = 2 * label->frameWidth() + label->contentsMargins().left() + label->contentsMargins().right();
  // Width is the text advance plus both frame widths, the left and right contents margins, twice
  // the margin and 4 pixels; a 60-pixel text with a 1-pixel frame and no margins gives 60 + 2 + 4
  // = 66.
  label->setFixedWidth(label->fontMetrics().horizontalAdvance(text) + frame + 2 * label->margin() + 4);
  label->setText(text);
}

QString CMainFrame::GetPaneText(int id) const
{
  QLabel* label = m_Panes.value(id, nullptr);
  return label ? label->text() : QString();
}

void CMainFrame::SetMessageText(const QString& text)
{
  m_pMessagePane->setText(text);
}

QString CMainFrame::GetMessageText() const
{
  return m_pMessagePane->text();
}

CChildFrame* CMainFrame::GetActiveFrame() const
{
  QMdiSubWindow* w = m_pMdiArea->activeSubWindow();
  if (w == nullptr) {
    // Without focus (another window active) the area reports none; the current one counts.
    w = m_pMdiArea->currentSubWindow();
  }
  // Null when there is no sub-window or it is not a CChildFrame.
  return qobject_cast<CChildFrame*>(w);
}

CView* CMainFrame::GetActiveView() const
{
  CChildFrame* f = GetActiveFrame();
  return f ? f->GetView() : nullptr;
}

CMerovinDoc* CMainFrame::GetActiveDocument() const
{
  CView* v = GetActiveView();
  return v ? v->GetDocument() : nullptr;
}

QList<CChildFrame*> CMainFrame::GetFrames() const
{
  QList<CChildFrame*> frames;
  for (QMdiSubWindow* w : m_pMdiArea->subWindowList())
    if (auto* f = qobject_cast<CChildFrame*>(w))
      frames.append(f);
  return frames;
}

bool CMainFrame::OnCommand(int id)
{
  // A command whose state says disabled is not executed (accelerators of greyed items).
  CCmdUI ui(id);
  CView* view = GetActiveView();
  CMerovinDoc* doc = view ? view->GetDocument() : nullptr;
  CMerovinApp* app = CMerovinApp::Instance();
  // The first of view, document, application and frame that reports the id decides its state; the
  // short-circuit means the later ones are not asked.
  bool known = (view && view->OnUpdateCmdUI(ui)) || (doc && doc->OnUpdateCmdUI(ui)) ||
               (app && app->OnUpdateCmdUI(ui)) || onFrameUpdate(ui);
  // Unknown or disabled: not executed, but the state is refreshed so the item shows as greyed.
  if (!known || !ui.m_enabled) {
    UpdateCmdUI();
    return false;
  }
  // Routed in the same order; the first handler that returns true takes the command.
  bool handled = (view && view->OnCmdMsg(id)) || (doc && doc->OnCmdMsg(id)) || (app && app->OnCmdMsg(id)) ||
                 onFrameCommand(id);
  // A command may change any state, such as the mode or the active window, so every action is
  // refreshed afterwards.
  UpdateCmdUI();
  return handled;
}

void CMainFrame::UpdateCmdUI()
{
  const bool game = GetActiveView() != nullptr;
  // The bar is rebuilt only when a game view appears or the last one goes; the menus keep the
  // frame as parent and are added again as they are.
  if (game != m_GameMenuShown) {
    menuBar()->clear();
    for (QMenu* m : game ? m_MenusGame : m_MenusNoGame)
      menuBar()->addMenu(m);
    m_GameMenuShown = game;
  }
  CView* view = GetActiveView();
  CMerovinDoc* doc = view ? view->GetDocument() : nullptr;
  CMerovinApp* app = CMerovinApp::Instance();
  // Only actions parented to the frame, that is the menu and tool-bar actions; window-list entries
  // and separators belong to their menus and are not touched here.
  const QList<QAction*> all = findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly);
  for (QAction* a : all) {
    bool ok = false;
    const int id = a->data().toInt(&ok);
    // Skips actions without an integer id, such as the recent-file placeholder.
    if (!ok || id == 0)
      continue;
    CCmdUI ui(id);
    // Commands without a handler are greyed, as the framework does.
    const bool known = (view && view->OnUpdateCmdUI(ui)) || (doc && doc->OnUpdateCmdUI(ui)) ||
                       (app && app->OnUpdateCmdUI(ui)) || onFrameUpdate(ui);
    a->setEnabled(known && ui.m_enabled);
    if (a->isCheckable())
      a->setChecked(known && ui.m_checked);
    // The text changes only when a handler supplied text and it differs from the current one.
    if (ui.m_hasText && a->text() != ui.m_text)
      a->setText(ui.m_text);
  }
  if (CChildFrame* f = GetActiveFrame()) {
    // The active document's title goes in brackets after the program name, with empty brackets for
    // a frame without a document; the title is set only when it differs.
    const QString title = QStringLiteral("Merovin - [%1]").arg(f->GetDocument() ? f->GetDocument()->GetTitle() : QString());
    if (windowTitle() != title)
      setWindowTitle(title);
  } else if (windowTitle() != QLatin1String("Merovin")) {
    setWindowTitle(QStringLiteral("Merovin"));
  }
}

bool CMainFrame::onFrameUpdate(CCmdUI& ui)
{
  const bool frames = !m_pMdiArea->subWindowList().isEmpty();
  switch (ui.m_nID) {
  case ID_VIEW_TOOLBAR:
    // Before the main window is first shown no child counts as visible, so the check then follows
    // whether the bar was hidden explicitly.
    ui.SetCheck(m_pToolBar->isVisible() || (!isVisible() && !m_pToolBar->isHidden()));
    return true;
  case ID_VIEW_STATUS_BAR:
    ui.SetCheck(statusBar()->isVisible() || (!isVisible() && !statusBar()->isHidden()));
    return true;
  case ID_APP_EXIT:
    // Claimed by the frame without touching ui, so exit is not greyed as an unknown command.
    return true;
  case ID_FILE_PRINT:
  case ID_FILE_PRINT_DIRECT:
  case ID_FILE_PRINT_PREVIEW:
    // Printing needs an active game view.
    ui.Enable(GetActiveView() != nullptr);
    return true;
  case ID_WINDOW_NEW:
  case ID_WINDOW_CASCADE:
  case ID_WINDOW_TILE_HORZ:
  case ID_WINDOW_TILE_VERT:
  case ID_WINDOW_ARRANGE:
    // Window commands need at least one sub-window, active or not.
    ui.Enable(frames);
    return true;
  default:
    return false;
  }
}

bool CMainFrame::onFrameCommand(int id)
{
  switch (id) {
  case ID_VIEW_TOOLBAR:
    // Toggles on isHidden, which holds even while the main window itself is not shown.
    m_pToolBar->setVisible(m_pToolBar->isHidden());
    // A bar changes the space around the view, so the minimum size is computed again.
    UpdateMinimumSize();
    return true;
  case ID_VIEW_STATUS_BAR:
    statusBar()->setVisible(statusBar()->isHidden());
    UpdateMinimumSize();
    return true;
  case ID_APP_EXIT:
    close();
    return true;
  case ID_FILE_PRINT:
  case ID_FILE_PRINT_DIRECT: {
    // The platform's printing: the view draws nothing on paper, so the page stays empty.
    QPrinter printer;
    QPrintDialog dlg(&printer, this);
    // The direct variant prints without showing the dialog.
    if (id == ID_FILE_PRINT_DIRECT || UiSeam::ExecDialog(dlg) == QDialog::Accepted) {
      QPainter painter;
      if (painter.begin(&printer))
        painter.end();
    }
    return true;
  }
  case ID_FILE_PRINT_PREVIEW: {
    QPrinter printer;
    QPrintPreviewDialog dlg(&printer, this);
    connect(&dlg, &QPrintPreviewDialog::paintRequested, this, [](QPrinter* p) {
      QPainter painter;
      if (painter.begin(p))
        painter.end();
    });
    // Run through UiSeam::ExecDialog as the print dialog is; its result is not used.
    UiSeam::ExecDialog(dlg);
    return true;
  }
  case ID_WINDOW_NEW:
    // Opens a further frame on the active document; without a document or application nothing
    // happens, but the command still counts as handled.
    if (CMerovinDoc* doc = GetActiveDocument())
      if (CMerovinApp* app = CMerovinApp::Instance())
        app->CreateNewFrame(doc);
    return true;
  case ID_WINDOW_CASCADE:
    m_pMdiArea->cascadeSubWindows();
    return true;
  case ID_WINDOW_TILE_VERT:
    tile(true);
    return true;
  case ID_WINDOW_TILE_HORZ:
    tile(false);
    return true;
  case ID_WINDOW_ARRANGE:
    arrangeIcons();
    return true;
  default:
    return false;
  }
}

void CMainFrame::tile(bool sideBySide)
{
  // Minimized windows keep their place; only the others share the area.
  QList<QMdiSubWindow*> windows;
  for (QMdiSubWindow* w : m_pMdiArea->subWindowList())
    if (!w->isMinimized())
      windows.append(w);
  if (windows.isEmpty())
    return;
  const QRect area = m_pMdiArea->viewport()->rect();
  const int n = static_cast<int>(windows.size());
  for (int i = 0; i < n; ++i) {
    QMdiSubWindow* w = windows[i];
    // Restores a maximized window first so the geometry applies to its normal state.
    w->showNormal();
    // Each edge is size * i / n, so rounding never leaves a gap: 1000 pixels over 3 windows give x
    // 0, 333, 666 and widths 333, 333, 334.
    if (sideBySide)
      w->setGeometry(area.width() * i / n, 0, area.width() * (i + 1) / n - area.width() * i / n, area.height());
    else
      w->setGeometry(0, area.height() * i / n, area.width(), area.height() * (i + 1) / n - area.height() * i / n);
  }
}

void CMainFrame::arrangeIcons()
{
  const QRect area = m_pMdiArea->viewport()->rect();
  int x = 0;
  // Minimized windows are lined up along the bottom edge, left to right in list order; one that
  // would pass the right edge starts again at x 0.
  for (QMdiSubWindow* w : m_pMdiArea->subWindowList()) {
    if (!w->isMinimized())
      continue;
    const QSize s = w->size();
    if (x + s.width() > area.width())
      x = 0;
    w->move(x, area.height() - s.height());
    x += s.width();
  }
}

void CMainFrame::fillWindowMenu()
{
  // The entries of the last opening are removed first; the separator is among them, so it is not
  // added twice.
  for (QAction* a : m_WindowListActions) {
    m_pWindowMenu->removeAction(a);
    // Deleted later, once this signal handler has returned.
    a->deleteLater();
  }
  m_WindowListActions.clear();
  const QList<QMdiSubWindow*> windows = m_pMdiArea->subWindowList();
  // With no sub-windows the menu keeps only its fixed commands.
  if (windows.isEmpty())
    return;
  m_WindowListActions.append(m_pWindowMenu->addSeparator());
  int n = 1;
  for (QMdiSubWindow* w : windows) {
    // Entries read "&1 title", "&2 title" and so on, so the number is the mnemonic.
    QAction* a = m_pWindowMenu->addAction(QStringLiteral("&%1 %2").arg(n++).arg(w->windowTitle()));
    a->setCheckable(true);
    // Only the active window's entry is checked; clicking an entry activates that window.
    a->setChecked(w == m_pMdiArea->activeSubWindow());
    connect(a, &QAction::triggered, this, [this, w] { m_pMdiArea->setActiveSubWindow(w); });
    m_WindowListActions.append(a);
  }
}

void CMainFrame::UpdateRecentFileMenu()
{
  CMerovinApp* app = CMerovinApp::Instance();
  const QStringList files = app ? app->GetRecentFiles() : QStringList();
  // The placeholder shows only while there are no files.
  m_RecentActions[1].first()->setVisible(files.isEmpty());
  // Only the first four files get entries; entries past the number of files are hidden.
  for (int i = 0; i < 4; ++i) {
    QAction* a = m_RecentActions[0][i];
    if (i < files.size()) {
      QString shown = files[i];
      // Doubled so a '&' in a path is shown as such and not taken as a mnemonic marker.
      shown.replace('&', QStringLiteral("&&"));
      a->setText(QStringLiteral("&%1 %2").arg(i + 1).arg(shown));
      a->setVisible(true);
    } else {
      a->setVisible(false);
    }
  }
}

void CMainFrame::UpdateMinimumSize()
{
  CView* view = GetActiveView();
  const QSize viewMin = view ? view->GetMinimumLayoutSize() : QSize();
  // Without an active view or a usable layout minimum, the frame has no minimum size.
  if (!viewMin.isValid() || viewMin.isEmpty()) {
    setMinimumSize(0, 0);
    return;
  }
  // The view's layout minimum plus everything around the view: frames, bars, borders.
  const QSize around = size() - view->size();
  // A 1000 x 900 frame around a 960 x 800 view adds 40 x 100, so a view minimum of 600 x 500 gives
  // 640 x 600; expandedTo keeps a negative difference from shrinking the minimum.
  setMinimumSize(viewMin + around.expandedTo(QSize(0, 0)));
}

void CMainFrame::onSubWindowActivated(QMdiSubWindow*)
{
  // The sub-window argument is not used: the active view is looked up again, with the fallback to
  // the current window.
  UpdateCmdUI();
  UpdateMinimumSize();
  if (CView* view = GetActiveView())
    view->OnUpdate(nullptr, CView::HINT_NONE);  // activation redraws everything
}

void CMainFrame::OpenDroppedFiles(const QStringList& paths)
{
  CMerovinApp* app = CMerovinApp::Instance();
  if (app == nullptr)
    return;
  // Files open one by one in drop order; the result of each open is not checked here.
  for (const QString& p : paths)
    app->OpenDocumentFile(p);
  UpdateCmdUI();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* e)
{
  // Any drag carrying URLs is accepted; the ones that are not local files are filtered out on
  // drop.
  if (e->mimeData()->hasUrls())
    e->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* e)
{
  QStringList paths;
  // Only local files are kept; the drop is accepted even when none remain.
  for (const QUrl& url : e->mimeData()->urls())
    if (url.isLocalFile())
      paths.append(url.toLocalFile());
  e->acceptProposedAction();
  // The window is activated before the files are opened.
  activateWindow();
  OpenDroppedFiles(paths);
}

void CMainFrame::closeEvent(QCloseEvent* e)
{
  CMerovinApp* app = CMerovinApp::Instance();
  const QList<CMerovinDoc*> docs = app ? app->GetDocuments() : QList<CMerovinDoc*>();
  // Every document is asked to save first; one refusal keeps the window and all documents open,
  // because closing starts only after this loop completes.
  for (CMerovinDoc* doc : docs) {
    if (!doc->SaveModified()) {
      e->ignore();
      return;
    }
  }
  // Only once every document has agreed are they all closed.
  for (CMerovinDoc* doc : docs)
    doc->OnCloseDocument();
  e->accept();
}
