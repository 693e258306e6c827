#pragma once

#include "ThreadSafeType.h"

#include <tessel/Kernel.h>

#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

class QObject;

// Base of the parameters handed to a job.
class Param {
public:
  virtual ~Param() = default;
};

class ZugBerechnenAusfuehrenParam : public Param {
public:
  ZugBerechnenAusfuehrenParam(QObject* wnd, const Partie& partie, bool buch, int stufe)
      : m_hWnd(wnd), m_Partie(partie), m_Buch(buch), m_Stufe(stufe)
  {}

  QObject* m_hWnd;  // view that receives the computed move
  Partie m_Partie;  // the search works on this copy
  bool m_Buch;
  int m_Stufe;
};

class GantorSetzenParam : public Param {
public:
  explicit GantorSetzenParam(const Partie& partie) : m_Partie(partie) {}

  Partie m_Partie;
};

// A restartable job with one worker thread. A run is started by StartJob and reaped by the next
// StopJob (StartJob reaps the previous run first, waiting for it).
class ThreadHelper {
public:
  ThreadHelper() = default;
  virtual ~ThreadHelper();

  ThreadHelper(const ThreadHelper&) = delete;
  ThreadHelper& operator=(const ThreadHelper&) = delete;

  bool StartJob();
  bool StopJob(bool requestStop);

  // The job takes ownership. The parameter is kept for the next StartJob, so a run already in
  // progress keeps the parameter it was started with.
  virtual void SetJobParam(Param* param);

  bool IsRunning() const { return m_Running.Get(); }
  bool IsStopRequested() const { return m_StopRequested.Get(); }
  uint32_t GetExitCode() const;

protected:
  // The work of one run, on the worker thread.
  virtual bool RunJob() = 0;
  // The parameter of the run in progress (null if none was given).
  Param* GetParam() const { return m_RunParam.get(); }

  // The run's result is out (posted): from now on the job no longer counts as running, even
  // though its thread is still ending.
  void MarkFinished() { m_Running.Set(false); }

  // Destructors of derived jobs call this: the worker must not outlive the object whose
  // RunJob it executes.
  void StopOnDestroy() { StopJob(true); }

private:
  static void threadProc(ThreadHelper* job);

  std::recursive_mutex m_JobLock;
  std::thread m_Thread;
  std::unique_ptr<Param> m_RunParam;
  std::unique_ptr<Param> m_NextParam;
  uint32_t m_ExitCode = 0;
  uint32_t m_ThreadResult = 0;  // written by the worker, read after join
  ThreadSafeType<bool> m_StopRequested{false};
  ThreadSafeType<bool> m_Running{false};
};

// Computes the computer's move on a copy of the game and posts it to the view.
class ZugBerechnenAusfuehren : public ThreadHelper {
public:
  ~ZugBerechnenAusfuehren() override { StopOnDestroy(); }

protected:
  bool RunJob() override;
};

// Hands the last move of a copy of the game to the robot and waits until it has set it.
class GantorSetzen : public ThreadHelper {
public:
  ~GantorSetzen() override { StopOnDestroy(); }

protected:
  bool RunJob() override;
};

// Polls the robot's button every 200 ms until a stop is requested.
class GantorKommunikationTaster : public ThreadHelper {
public:
  ~GantorKommunikationTaster() override { StopOnDestroy(); }

protected:
  bool RunJob() override;
};

struct ThreadCommand {
  enum Flags { START = 1, WAIT = 2, STOP = 4 };

  ThreadHelper* m_pThread = nullptr;
  int m_Flags = 0;
  Param* m_pParam = nullptr;  // handed to the target on start
  QObject* m_hWnd = nullptr;
  int m_Msg = 0;
};

// Runs queued commands against other jobs, in order, one run until the list is empty.
class ThreadManager : public ThreadHelper {
public:
  ~ThreadManager() override;

  // Fails only when the list lock cannot be taken. Waits while a run is in progress. The
  // parameter belongs to the command until it is handed to its target.
  bool AddCommand(ThreadHelper* thread, int flags, Param* param = nullptr, QObject* wnd = nullptr, int msg = 0);

  size_t GetCommandCount();

protected:
  bool RunJob() override;

private:
  std::mutex m_ListLock;
  std::list<ThreadCommand> m_Commands;
  size_t m_Count = 0;
};
