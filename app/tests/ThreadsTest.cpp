// The thread toolkit of the game document: guarded values, restartable jobs, the job manager
// and posting to views.

#include "ThreadHelper.h"
#include "ThreadSafeType.h"
#include "UserMessages.h"

#include <QCoreApplication>
#include <QObject>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// A job that records what its runs saw and can be held inside a run until released.
class ProbeJob : public ThreadHelper {
public:
  struct IntParam : Param {
    explicit IntParam(int v) : value(v) {}
    int value;
  };

  ~ProbeJob() override
  {
    Release();
    StopOnDestroy();
  }

  void Hold() { std::lock_guard<std::mutex> l(m); held = true; }
  void Release()
  {
    std::lock_guard<std::mutex> l(m);
    held = false;
    cv.notify_all();
  }
  void WaitUntilInside()
  {
    std::unique_lock<std::mutex> l(m);
    cv.wait(l, [this] { return inside; });
  }
  std::vector<int> Seen()
  {
    std::lock_guard<std::mutex> l(m);
    return seen;
  }
  int MaxOverlap() const { return maxOverlap.load(); }

protected:
  bool RunJob() override
  {
    int now = ++active;
    int prev = maxOverlap.load();
    while (now > prev && !maxOverlap.compare_exchange_weak(prev, now)) {
    }
    auto* p = dynamic_cast<IntParam*>(GetParam());
    std::unique_lock<std::mutex> l(m);
    inside = true;
    cv.notify_all();
    cv.wait(l, [this] { return !held; });
    seen.push_back(p ? p->value : -1);
    inside = false;
    --active;
    return p != nullptr;
  }

private:
  std::mutex m;
  std::condition_variable cv;
  bool held = false;
  bool inside = false;
  std::vector<int> seen;
  std::atomic<int> active{0};
  std::atomic<int> maxOverlap{0};
};

// Receives posted messages on the interface thread.
class Receiver : public QObject {
public:
  Receiver() { RegisterPostTarget(this); }
  ~Receiver() override { UnregisterPostTarget(this); }
  std::vector<int> messages;
  std::vector<int> lParams;
  std::vector<bool> withMove;

protected:
  bool event(QEvent* e) override
  {
    if (e->type() >= QEvent::User) {
      auto* m = static_cast<CUserMessage*>(e);
      messages.push_back(m->Message());
      lParams.push_back(m->LParam());
      withMove.push_back(m->GetZug() != nullptr);
      return true;
    }
    return QObject::event(e);
  }
};

}  // namespace

TEST(ThreadSafeTypeTest, ConcurrentWritersAndReadersSeeOnlyWrittenValues)
{
  ThreadSafeType<int> value(0);
  ThreadSafeType<char> modus('S');
  EXPECT_EQ(modus.Get(), 'S');
  std::vector<std::thread> threads;
  std::atomic<bool> bad{false};
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 2000; ++i) {
        value.Set(t * 10000 + i);
        int v = value.Get();
        if (v < 0 || v >= 40000)
          bad = true;
      }
    });
  for (auto& th : threads)
    th.join();
  EXPECT_FALSE(bad);
  EXPECT_EQ(value.Get() % 10000, 1999);
}

TEST(ThreadHelperTest, StartWaitsForThePreviousRunAndKeepsItsParameter)
{
  ProbeJob job;
  job.Hold();
  job.SetJobParam(new ProbeJob::IntParam(1));
  ASSERT_TRUE(job.StartJob());
  job.WaitUntilInside();
  EXPECT_TRUE(job.IsRunning());

  // A parameter given while a run is going is for the next run, not the running one.
  job.SetJobParam(new ProbeJob::IntParam(2));
  std::atomic<bool> secondStarted{false};
  std::thread starter([&] {
    secondStarted = job.StartJob();  // must wait for run 1
  });
  job.Release();
  starter.join();
  EXPECT_TRUE(secondStarted);
  ASSERT_TRUE(job.StopJob(false));
  EXPECT_EQ(job.Seen(), (std::vector<int>{1, 2}));
  EXPECT_EQ(job.MaxOverlap(), 1);
  EXPECT_FALSE(job.IsRunning());
  EXPECT_EQ(job.GetExitCode(), 0u);
}

TEST(ThreadHelperTest, RunWithoutParameterEndsWithExitCodeOne)
{
  ProbeJob job;
  ASSERT_TRUE(job.StartJob());
  ASSERT_TRUE(job.StopJob(false));
  EXPECT_EQ(job.GetExitCode(), 1u);
  EXPECT_EQ(job.Seen(), (std::vector<int>{-1}));
  // Stopping an idle job succeeds at once.
  EXPECT_TRUE(job.StopJob(true));
}

TEST(ThreadHelperTest, StopRequestEndsThePollingJob)
{
  GantorKommunikationTaster taster;  // no plug-in bound: it only polls the stop flag
  ASSERT_TRUE(taster.StartJob());
  EXPECT_TRUE(taster.IsRunning());
  ASSERT_TRUE(taster.StopJob(true));
  EXPECT_FALSE(taster.IsRunning());
  EXPECT_FALSE(taster.IsStopRequested());  // cleared once reaped
  EXPECT_EQ(taster.GetExitCode(), 0u);
}

TEST(ThreadManagerTest, RunsCommandsInOrderAndPostsTheMessage)
{
  Receiver view;
  ProbeJob robot, compute;
  ThreadManager manager;

  robot.Hold();
  robot.SetJobParam(new ProbeJob::IntParam(7));
  ASSERT_TRUE(robot.StartJob());
  robot.WaitUntilInside();

  // Wait for the robot, start the computation, then tell the view.
  ASSERT_TRUE(manager.AddCommand(&robot, ThreadCommand::WAIT));
  ASSERT_TRUE(manager.AddCommand(&compute, ThreadCommand::START, new ProbeJob::IntParam(42)));
  ASSERT_TRUE(manager.AddCommand(nullptr, 0, nullptr, &view, WM_USER_REFRESH));
  EXPECT_EQ(manager.GetCommandCount(), 3u);
  ASSERT_TRUE(manager.StartJob());

  // The computation has not begun while the robot still sets its move.
  EXPECT_TRUE(compute.Seen().empty());
  robot.Release();
  ASSERT_TRUE(manager.StopJob(false));
  ASSERT_TRUE(compute.StopJob(false));
  EXPECT_EQ(compute.Seen(), (std::vector<int>{42}));
  EXPECT_EQ(manager.GetCommandCount(), 0u);

  QCoreApplication::processEvents();
  EXPECT_EQ(view.messages, (std::vector<int>{WM_USER_REFRESH}));
}

TEST(ThreadManagerTest, CommandWithoutTargetOnlyPostsAndFreesItsParameter)
{
  Receiver view;
  ThreadManager manager;
  // The parameter of a command without a target is never handed on; ASan checks it is freed.
  ASSERT_TRUE(manager.AddCommand(nullptr, ThreadCommand::START, new ProbeJob::IntParam(1), &view, WM_USER_NEXT));
  ASSERT_TRUE(manager.StartJob());
  ASSERT_TRUE(manager.StopJob(false));
  QCoreApplication::processEvents();
  EXPECT_EQ(view.messages, (std::vector<int>{WM_USER_NEXT}));
}

TEST(PostUserMessageTest, MoveRecordTravelsAndAGoneWindowRefusesIt)
{
  auto gone = std::make_unique<Receiver>();
  QObject* dangling = gone.get();
  Receiver view;
  EXPECT_TRUE(PostUserMessage(&view, WM_USER_MOVE, std::make_unique<Zug>(4, 1, 4, 3, 0), 1));
  EXPECT_TRUE(PostUserMessage(&view, WM_USER_MOVE, nullptr, 0));
  gone.reset();
  // The record is freed, not leaked, when nobody can take it (checked by ASan).
  EXPECT_FALSE(PostUserMessage(dangling, WM_USER_MOVE, std::make_unique<Zug>(), 1));
  QCoreApplication::processEvents();
  ASSERT_EQ(view.messages.size(), 2u);
  EXPECT_EQ(view.lParams, (std::vector<int>{1, 0}));
  EXPECT_EQ(view.withMove, (std::vector<bool>{true, false}));
}

TEST(ThreadManagerTest, DestroyedManagerFreesQueuedParameters)
{
  // A manager destroyed with commands still queued frees their parameters (checked by ASan).
  ProbeJob compute;
  auto manager = std::make_unique<ThreadManager>();
  manager->AddCommand(&compute, ThreadCommand::START, new ProbeJob::IntParam(3));
  manager.reset();
  EXPECT_TRUE(compute.Seen().empty());
}
