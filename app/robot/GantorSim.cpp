// A simulated chess robot behind the plug-in interface. It keeps a board of its own, records
// every call, takes a little time to set each move handed to it, and reports the moves of a
// script as if a player had made them on the real board and pressed the robot's button.
//
// Environment:
//   GANTOR_SIM_SCRIPT    file with one move per line ("e7e5", "e7e8D"; '#' starts a comment).
//                        Each is reported, in order, as soon as it is legal on the robot's board.
//   GANTOR_SIM_LOG       file to which every call is appended, one line each.
//   GANTOR_SIM_DELAY_MS  time the robot takes to set a move (default 300).
//   GANTOR_SIM_FAIL_OPEN when set to 1, GantorOpen reports a robot that is not ready.

#include "GantorInterface.h"

#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#define GANTOR_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Robot {
  std::mutex lock;
  bool open = false;
  GantorMoveCallbackFn moveCallback = nullptr;
  GantorGameCallbackFn gameCallback = nullptr;
  Partie board;
  std::vector<std::string> script;
  size_t next = 0;
  unsigned long polls = 0;
  std::vector<std::string> calls;
};

Robot& robot()
{
  static Robot r;
  return r;
}

std::string env(const char* name)
{
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string squares(const Zug& z)
{
  std::string s;
  s += static_cast<char>('a' + z.GetVonB());
  s += static_cast<char>('1' + z.GetVonZ());
  s += static_cast<char>('a' + z.GetNachB());
  s += static_cast<char>('1' + z.GetNachZ());
  if (z.GetUmwandlung() != 0)
    s += z.GetUmwandlung();
  return s;
}

// Caller holds the lock.
void record(Robot& r, const std::string& line)
{
  r.calls.push_back(line);
  std::string path = env("GANTOR_SIM_LOG");
  if (!path.empty()) {
    std::ofstream out(path, std::ios::app);
    out << line << '\n';
  }
}

// "e2e4", "e7e8D" or "e7e8q"; false for anything else.
bool parseMove(const std::string& text, Zug& zug)
{
  if (text.size() < 4 || text.size() > 5)
    return false;
  int vb = text[0] - 'a', vz = text[1] - '1', nb = text[2] - 'a', nz = text[3] - '1';
  for (int v : {vb, vz, nb, nz})
    if (v < 0 || v > 7)
      return false;
  char umwandlung = 0;
  if (text.size() == 5) {
    switch (text[4]) {
    case 'D': case 'd': case 'Q': case 'q': umwandlung = 'D'; break;
    case 'T': case 't': case 'R': case 'r': umwandlung = 'T'; break;
    case 'L': case 'l': case 'B': case 'b': umwandlung = 'L'; break;
    case 'S': case 's': case 'N': case 'n': umwandlung = 'S'; break;
    default: return false;
    }
  }
  zug = Zug(vb, vz, nb, nz, umwandlung);
  return true;
}

std::vector<std::string> loadScript(const std::string& path)
{
  std::vector<std::string> moves;
  if (path.empty())
    return moves;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    size_t hash = line.find('#');
    if (hash != std::string::npos)
      line.erase(hash);
    size_t a = line.find_first_not_of(" \t\r");
    if (a == std::string::npos)
      continue;
    size_t b = line.find_last_not_of(" \t\r");
    moves.push_back(line.substr(a, b - a + 1));
  }
  return moves;
}

}  // namespace

GANTOR_EXPORT bool GantorOpen(GantorMoveCallbackFn moveCallback, GantorGameCallbackFn gameCallback)
{
  Robot& r = robot();
  // The game callback reads the program's document; it is called outside the robot's lock.
  Partie game = gameCallback ? gameCallback() : Partie();
  std::lock_guard<std::mutex> lock(r.lock);
  if (env("GANTOR_SIM_FAIL_OPEN") == "1") {
    record(r, "GantorOpen nicht bereit");
    return false;
  }
  r.open = true;
  r.moveCallback = moveCallback;
  r.gameCallback = gameCallback;
  r.board = game;
  r.script = loadScript(env("GANTOR_SIM_SCRIPT"));
  r.next = 0;
  r.polls = 0;
  record(r, "GantorOpen " + std::to_string(game.GetAnzahlZuege()) + " Zuege");
  return true;
}

GANTOR_EXPORT void GantorKonfigurationDialog(void* mainWindow)
{
  Robot& r = robot();
  QString text;
  {
    std::lock_guard<std::mutex> lock(r.lock);
    record(r, "GantorKonfigurationDialog");
    text = QStringLiteral("Simulierter Gantor\n\nStellung: %1\nSkript: %2 (%3 von %4 Zügen gemeldet)\n\nAufrufe:\n")
               .arg(QString::fromStdString(r.board.GetAktuellesBrett().GetFEN()),
                    QString::fromStdString(env("GANTOR_SIM_SCRIPT")))
               .arg(r.next)
               .arg(r.script.size());
    for (const std::string& c : r.calls)
      text += QString::fromStdString(c) + '\n';
  }
  // Not modal: the program goes on while the window is open.
  auto* dlg = new QDialog(static_cast<QWidget*>(mainWindow));
  dlg->setAttribute(Qt::WA_DeleteOnClose);
  dlg->setObjectName(QStringLiteral("GantorKonfiguration"));
  dlg->setWindowTitle(QStringLiteral("Gantor konfigurieren"));
  auto* layout = new QVBoxLayout(dlg);
  auto* view = new QPlainTextEdit(text, dlg);
  view->setReadOnly(true);
  layout->addWidget(view);
  auto* ok = new QPushButton(QStringLiteral("OK"), dlg);
  QObject::connect(ok, &QPushButton::clicked, dlg, &QDialog::accept);
  layout->addWidget(ok);
  dlg->resize(520, 360);
  dlg->show();
}

GANTOR_EXPORT void GantorKommunikationTaster()
{
  Robot& r = robot();
  Zug report;
  GantorMoveCallbackFn callback = nullptr;
  {
    std::lock_guard<std::mutex> lock(r.lock);
    ++r.polls;
    if (!r.open || r.next >= r.script.size())
      return;
    Zug zug;
    if (!parseMove(r.script[r.next], zug)) {
      record(r, "Skriptzeile unlesbar: " + r.script[r.next]);
      ++r.next;
      return;
    }
    // A pawn reaching the last rank without a letter becomes a queen: the robot does not ask.
    Partie probe(r.board);
    if (!probe.Setzen(zug, []() -> char { return 'D'; }))
      return;  // not yet legal here: the player waits for the other side's move
    report = probe.GetZug(probe.GetAnzahlZuege() - 1);
    report = Zug(report.GetVonB(), report.GetVonZ(), report.GetNachB(), report.GetNachZ(), report.GetUmwandlung());
    r.board = probe;
    ++r.next;
    callback = r.moveCallback;
    record(r, "Meldet " + squares(report));
  }
  // Outside the lock: the program's callback waits until the robot has set its last move.
  if (callback)
    callback(&report);
}

GANTOR_EXPORT void GantorSetzen(Zug* zug)
{
  Robot& r = robot();
  if (zug == nullptr)
    return;
  const Zug move = *zug;
  {
    std::lock_guard<std::mutex> lock(r.lock);
    record(r, "GantorSetzen " + squares(move));
  }
  int delay = 300;
  std::string d = env("GANTOR_SIM_DELAY_MS");
  if (!d.empty())
    delay = std::atoi(d.c_str());
  std::this_thread::sleep_for(std::chrono::milliseconds(delay > 0 ? delay : 0));
  std::lock_guard<std::mutex> lock(r.lock);
  Zug plain(move.GetVonB(), move.GetVonZ(), move.GetNachB(), move.GetNachZ(), move.GetUmwandlung());
  if (!r.board.Setzen(plain, nullptr))
    record(r, "Zug passt nicht zur Stellung des Gantors: " + squares(move));
}

GANTOR_EXPORT void GantorClose()
{
  Robot& r = robot();
  std::lock_guard<std::mutex> lock(r.lock);
  record(r, "GantorClose nach " + std::to_string(r.polls) + " Tasterabfragen");
  r.open = false;
  r.moveCallback = nullptr;
  r.gameCallback = nullptr;
}
