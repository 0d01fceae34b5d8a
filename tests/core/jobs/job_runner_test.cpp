// The background-job runner: a bounded pool, the cancel flag, progress,
// failures with their kind and message, and shutdown.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include "penrova/ai/model_client.h"
#include "penrova/capture/camera.h"
#include "penrova/foundation/atomic_file.h"
#include "penrova/jobs/job_runner.h"

namespace penrova {
namespace {

using namespace std::chrono_literals;

// Holds jobs inside their work until the test opens it.
class Gate {
 public:
  // The flag is set under the lock and never cleared, so the gate stays open for good and a job
  // that reaches pass() later goes straight through.
  void open() {
    {
      std::lock_guard lock(mutex_);
      open_ = true;
    }
    cv_.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex_);
    // Counts arrivals and is never lowered. It equals the number of jobs held at the gate only
    // while the gate is still closed.
    ++waiting_;
    arrived_.notify_all();
    cv_.wait(lock, [this] { return open_; });
  }
  /// Waits until `n` jobs are held at the gate at once (or 10 s went by).
  bool wait_for_arrivals(int n) {
    std::unique_lock lock(mutex_);
    // Returns false when the 10 s run out, so callers assert on the result instead of hanging.
    return arrived_.wait_for(lock, 10s, [&] { return waiting_ >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable cv_, arrived_;
  bool open_ = false;
  int waiting_ = 0;
};

template <class T>
Outcome<T> outcome_of(const JobHandle<T>& job) {
  // A timeout here is recorded but does not stop the function. If there is then no outcome to
  // take, the throw below ends the test instead of dereferencing an empty optional. The outcome is
  // moved out, so this works once per job.
  EXPECT_TRUE(job.wait(10s));
  std::optional<Outcome<T>> out = job.take_outcome();
  if (!out) throw std::logic_error("no outcome");
  return std::move(*out);
}

TEST(JobRunner, RunsOffTheCallingThreadAndHandsTheValueOutOnce) {
  JobRunner runner(2);
  const auto caller = std::this_thread::get_id();
  // The comparison runs inside the job, and its result travels back as the job's value.
  auto job = runner.submit([caller](JobContext&) { return std::this_thread::get_id() != caller; });
  const Outcome<bool> out = outcome_of(job);
  ASSERT_TRUE(out.ok());
  EXPECT_TRUE(out.value());
  // Taking the outcome empties the handle, yet the job still counts as finished.
  EXPECT_FALSE(job.take_outcome());
  EXPECT_TRUE(job.finished());
}

TEST(JobRunner, NeverRunsMoreJobsAtOnceThanItsThreads) {
  JobRunner runner(3);
  Gate gate;
  std::atomic<int> inside{0}, most{0};
  std::set<std::thread::id> threads;
  std::mutex threads_mutex;
  std::vector<JobHandle<Done>> jobs;
  for (int i = 0; i < 8; ++i) {
    jobs.push_back(runner.submit([&](JobContext&) {
      const int now = ++inside;
      // Raises `most` to `now` unless it is already that high. A failed exchange reloads `seen`:
      // with now = 3 and seen = 1, if another job stores 2 first, the loop retries with seen = 2
      // and then writes 3.
      for (int seen = most; now > seen && !most.compare_exchange_weak(seen, now);) {
      }
      {
        std::lock_guard lock(threads_mutex);
        threads.insert(std::this_thread::get_id());
      }
      gate.pass();
      --inside;
    }));
  }
  ASSERT_TRUE(gate.wait_for_arrivals(3));
  // The closed gate makes these counts stable: of 8 jobs, 3 hold the threads and 5 wait.
  EXPECT_EQ(runner.running(), 3u);
  EXPECT_EQ(runner.queued(), 5u);
  gate.open();
  for (const auto& job : jobs) EXPECT_TRUE(outcome_of(job).ok());
  EXPECT_EQ(most.load(), 3);
  EXPECT_EQ(threads.size(), 3u);
}

TEST(JobRunner, CancelFlagReachesTheRunningJob) {
  JobRunner runner(1);
  Gate gate;
  auto job = runner.submit([&](JobContext& context) {
    // Arriving here proves that the job had started, so the cancel below hits a running job and
    // not a queued one.
    gate.pass();
    while (!context.cancelled()) std::this_thread::yield();
    // Has to leave the job by throwing, otherwise the outcome would be the value 1.
    context.check_cancelled();
    return 1;
  });
  ASSERT_TRUE(gate.wait_for_arrivals(1));
  gate.open();
  job.cancel();
  EXPECT_TRUE(job.cancelled());
  const Outcome<int> out = outcome_of(job);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.failure().kind, FailureKind::cancelled);
  EXPECT_EQ(out.failure().message, "Cancelled.");
}

TEST(JobRunner, AJobCancelledBeforeItStartsNeverRuns) {
  JobRunner runner(1);
  Gate gate;
  // Occupies the only thread until the gate opens, so the second job is still queued when it is
  // cancelled.
  auto blocker = runner.submit([&](JobContext&) { gate.pass(); });
  std::atomic<bool> ran{false};
  auto waiting = runner.submit([&](JobContext&) { ran = true; });
  waiting.cancel();
  gate.open();
  // A job that never ran still gets an outcome, so waiting on it ends.
  EXPECT_EQ(outcome_of(waiting).failure().kind, FailureKind::cancelled);
  EXPECT_TRUE(outcome_of(blocker).ok());
  EXPECT_FALSE(ran);
}

TEST(JobRunner, ProgressIsReadWhileTheJobRuns) {
  JobRunner runner(1);
  Gate reported, gate;
  auto job = runner.submit([&](JobContext& context) {
    context.report(2, 5, "Reading page 2 of 5");
    reported.pass();
    gate.pass();
    context.report(5, 5, "Done");
  });
  // The job is now parked between its two reports, so the progress read next cannot change
  // underneath the test.
  ASSERT_TRUE(reported.wait_for_arrivals(1));
  const auto [progress, serial] = job.progress();
  EXPECT_EQ(progress.done, 2u);
  EXPECT_EQ(progress.total, 5u);
  EXPECT_EQ(progress.text, "Reading page 2 of 5");
  reported.open();
  gate.open();
  ASSERT_TRUE(outcome_of(job).ok());
  const auto [last, later] = job.progress();
  EXPECT_EQ(last.text, "Done");
  // The serial rises with a newer report, which lets a reader tell that the progress has changed.
  EXPECT_GT(later, serial);
}

TEST(JobRunner, ExceptionsBecomeFailuresWithTheirKindAndMessage) {
  struct Case {
    std::function<void()> raise;
    FailureKind kind;
    std::string message;
  };
  // The first three errors have kinds of their own. A plain runtime_error becomes `failed` but
  // keeps its message, while a thrown int carries no message and gets the fixed sentence.
  const std::vector<Case> cases = {
      {[] { throw FileError("Could not write C:/grades/a.json"); }, FailureKind::file,
       "Could not write C:/grades/a.json"},
      {[] { throw CameraError("Could not open camera index 2."); }, FailureKind::camera,
       "Could not open camera index 2."},
      {[] { throw TransientGradingError("The AI service did not answer in time."); }, FailureKind::service,
       "The AI service did not answer in time."},
      {[] { throw std::runtime_error("That file is not a Word document."); }, FailureKind::failed,
       "That file is not a Word document."},
      {[] { throw 42; }, FailureKind::unexpected, "Something unexpected stopped this task. Please try again."},
  };
  JobRunner runner(2);
  for (const Case& c : cases) {
    // Capturing `c` by reference works because outcome_of waits for the job before the loop moves
    // on.
    auto job = runner.submit([&c](JobContext&) -> int {
      c.raise();
      return 0;
    });
    const Outcome<int> out = outcome_of(job);
    ASSERT_FALSE(out.ok()) << c.message;
    EXPECT_EQ(out.failure().kind, c.kind) << failure_kind_name(c.kind);
    EXPECT_EQ(out.failure().message, c.message);
  }
  // The workers survived every throw.
  EXPECT_EQ(outcome_of(runner.submit([](JobContext&) { return 7; })).value(), 7);
}

TEST(JobRunner, ShutdownDropsWaitingJobsAndWaitsForRunningOnes) {
  JobRunner runner(1);
  Gate gate;
  std::atomic<bool> finished_work{false};
  auto running = runner.submit([&](JobContext& context) {
    gate.pass();
    while (!context.cancelled()) std::this_thread::yield();
    finished_work = true;
  });
  std::atomic<bool> ran{false};
  auto waiting = runner.submit([&](JobContext&) { ran = true; });
  ASSERT_TRUE(gate.wait_for_arrivals(1));
  // Opened before shutdown, which blocks this thread. The job then spins until shutdown sets its
  // cancel flag; still held at the gate, it would use up the whole 10 s.
  gate.open();
  EXPECT_EQ(runner.shutdown(10s), 0u);  // the running job saw the cancel and came back
  EXPECT_TRUE(finished_work);
  EXPECT_TRUE(running.finished());
  EXPECT_EQ(outcome_of(waiting).failure().kind, FailureKind::cancelled);
  EXPECT_FALSE(ran);
  // After shutdown nothing runs any more.
  EXPECT_EQ(outcome_of(runner.submit([&](JobContext&) { ran = true; })).failure().kind, FailureKind::cancelled);
  EXPECT_FALSE(ran);
  EXPECT_EQ(abandoned_jobs(), 0);
}

TEST(JobRunner, ShutdownLetsAJobThatIgnoresCancelGoAndCountsIt) {
  // Shared with the job because its thread outlives the runner and still uses the gate's mutex
  // after the inner block ends.
  auto gate = std::make_shared<Gate>();
  JobHandle<Done> stuck;
  {
    JobRunner runner(2);
    stuck = runner.submit([gate](JobContext&) { gate->pass(); });  // a driver call that hangs
    ASSERT_TRUE(gate->wait_for_arrivals(1));
    // The job is still held at the gate when the 20 ms are over, so shutdown gives up on it and
    // returns 1.
    EXPECT_EQ(runner.shutdown(20ms), 1u);
    EXPECT_EQ(abandoned_jobs(), 1);
  }  // the runner is gone; its thread is not
  EXPECT_FALSE(stuck.finished());
  gate->open();
  EXPECT_TRUE(stuck.wait(10s));
  // The count may drop slightly after the job itself finishes, so it is polled for about 5 s (1000
  // times 5 ms).
  for (int i = 0; i < 1000 && abandoned_jobs() != 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(abandoned_jobs(), 0);
}

}  // namespace
}  // namespace penrova
