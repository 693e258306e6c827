/*
 * Runs jobs on worker threads. ThreadHelper owns one thread per run: the parameter moves from
 * m_NextParam to m_RunParam at start and is freed when the run is reaped by the next StopJob or
 * StartJob. The derived jobs compute a move, pass a move to the robot, or poll its button.
 * ThreadManager is itself such a job: it works through a queue of commands that stop, wait for or
 * start other jobs in order, and posts a message for each finished command.
 */
#include "ThreadHelper.h"

#include "Gantor.h"
#include "UserMessages.h"

#include <chrono>
#include <system_error>

ThreadHelper::~ThreadHelper()
{
  StopJob(true);
}

bool ThreadHelper::StartJob()
{
  std::lock_guard<std::recursive_mutex> lock(m_JobLock);
  if (!StopJob(false))
    return false;
  // Set before the thread exists, so IsRunning is already true when StartJob returns.
  m_Running.Set(true);
  m_RunParam = std::move(m_NextParam);
  try {
    m_Thread = std::thread(&ThreadHelper::threadProc, this);
  } catch (const std::system_error&) {
    m_Running.Set(false);
    m_NextParam = std::move(m_RunParam);  // kept for a retry
    return false;
  }
  return true;
}

bool ThreadHelper::StopJob(bool requestStop)
{
  std::lock_guard<std::recursive_mutex> lock(m_JobLock);
  if (!m_Thread.joinable())
    return true;
  if (requestStop)
    m_StopRequested.Set(true);
  // A job waiting for its own end would never finish.
  if (m_Thread.get_id() == std::this_thread::get_id())
    return false;
  try {
    m_Thread.join();
  } catch (const std::system_error&) {
    return false;
  }
  // The worker's result is read only after the join; the stop flag is cleared so that the next run
  // starts unstopped.
  m_ExitCode = m_ThreadResult;
  m_RunParam.reset();
  m_StopRequested.Set(false);
  return true;
}

void ThreadHelper::SetJobParam(Param* param)
{
  std::lock_guard<std::recursive_mutex> lock(m_JobLock);
  // Passing the same pointer again must not reset, which would delete the object being kept.
  if (m_NextParam.get() != param)
    m_NextParam.reset(param);
}

uint32_t ThreadHelper::GetExitCode() const
{
  std::lock_guard<std::recursive_mutex> lock(const_cast<std::recursive_mutex&>(m_JobLock));
  return m_ExitCode;
}

void ThreadHelper::threadProc(ThreadHelper* job)
{
  bool ok = job->RunJob();
  job->m_ThreadResult = ok ? 0 : 1;
  // The job stops counting as running only after its result is stored, unless RunJob called
  // MarkFinished earlier.
  job->m_Running.Set(false);
}

bool ZugBerechnenAusfuehren::RunJob()
{
  auto* param = dynamic_cast<ZugBerechnenAusfuehrenParam*>(GetParam());
  if (param == nullptr)
    return false;
  Partie partie(param->m_Partie);
  Zug zug = partie.BerechneZug(param->m_Buch, param->m_Stufe, true);
  // Before posting: the view may show the status for the move before this thread has ended,
  // and must not say the computer is still thinking.
  MarkFinished();
  PostUserMessage(param->m_hWnd, WM_USER_MOVE, std::make_unique<Zug>(zug), 1);
  return true;
}

bool GantorSetzen::RunJob()
{
  auto* param = dynamic_cast<GantorSetzenParam*>(GetParam());
  if (param == nullptr)
    return false;
  Zug zug = param->m_Partie.GetZug(param->m_Partie.GetAnzahlZuege() - 1);
  if (Gantor().GantorSetzen)
    Gantor().GantorSetzen(&zug);
  return true;
}

bool GantorKommunikationTaster::RunJob()
{
  using namespace std::chrono;
  for (;;) {
    if (IsStopRequested())
      return true;
    if (Gantor().GantorKommunikationTaster)
      Gantor().GantorKommunikationTaster();
    // 200 ms between polls, in slices so that a stop does not wait the whole pause.
    auto until = steady_clock::now() + milliseconds(200);
    // A stop request is noticed within about 20 ms.
    while (steady_clock::now() < until) {
      if (IsStopRequested())
        return true;
      std::this_thread::sleep_for(milliseconds(20));
    }
  }
}

ThreadManager::~ThreadManager()
{
  // The worker is stopped first, so no run touches the list while the leftover parameters are
  // freed.
  StopOnDestroy();
  for (ThreadCommand& c : m_Commands)
    delete c.m_pParam;
}

bool ThreadManager::AddCommand(ThreadHelper* thread, int flags, Param* param, QObject* wnd, int msg)
{
  std::unique_lock<std::mutex> lock(m_ListLock, std::defer_lock);
  try {
    lock.lock();
  } catch (const std::system_error&) {
    return false;
  }
  m_Commands.push_back(ThreadCommand{thread, flags, param, wnd, msg});
  ++m_Count;
  return true;
}

size_t ThreadManager::GetCommandCount()
{
  std::lock_guard<std::mutex> lock(m_ListLock);
  return m_Count;
}

bool ThreadManager::RunJob()
{
  // The list lock is held for the whole run, so AddCommand blocks until the queue has been
  // emptied.
  std::lock_guard<std::mutex> lock(m_ListLock);
  bool foundEmpty = false;
  for (;;) {
    if (IsStopRequested() || foundEmpty)
      return true;
    if (m_Commands.empty()) {
      foundEmpty = true;
      continue;
    }
    ThreadCommand& c = m_Commands.front();
    // A command without a target skips all three steps and only posts its message.
    if (c.m_pThread == nullptr)
      c.m_Flags &= ~(ThreadCommand::START | ThreadCommand::WAIT | ThreadCommand::STOP);
    // Example for START alone: the flags become 3, the join of the previous run clears WAIT to
    // leave 1, and a successful start clears START to leave 0, which completes the command. A step
    // that fails leaves its bit set, and the same command is tried again on the next pass.
    if (c.m_Flags & ThreadCommand::START)
      c.m_Flags |= ThreadCommand::WAIT;
    if ((c.m_Flags & ThreadCommand::STOP) && c.m_pThread->StopJob(true))
      c.m_Flags &= ~ThreadCommand::STOP;
    if ((c.m_Flags & ThreadCommand::WAIT) && c.m_pThread->StopJob(false))
      c.m_Flags &= ~ThreadCommand::WAIT;
    if (c.m_Flags & ThreadCommand::START) {
      if (c.m_pParam != nullptr) {
        c.m_pThread->SetJobParam(c.m_pParam);
        c.m_pParam = nullptr;  // the target owns it now
      }
      if (c.m_pThread->StartJob())
        c.m_Flags &= ~ThreadCommand::START;
    }
    if (c.m_Flags == 0) {
      if (c.m_hWnd != nullptr && c.m_Msg != 0)
        PostUserMessage(c.m_hWnd, c.m_Msg);
      delete c.m_pParam;  // a parameter never handed to a job
      m_Commands.pop_front();
      --m_Count;
    }
  }
}
