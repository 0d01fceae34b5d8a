// The worker pool on its own, with tasks standing in for the grading: what a
// worker left inside a model call does once the queue is gone.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "penrova/queue/queue_workers.h"
#include "queue_fixture.h"

namespace penrova::testing {
namespace {

using namespace std::chrono_literals;

// A task that stays outside the gate (as in a model call) until let go, and
// notes whether it went on after coming back.
struct HeldCall {
  std::mutex mutex;
  std::condition_variable cv;
  bool inside = false;
  bool let_go = false;
  std::atomic<bool> went_on{false};

  void wait_inside() {
    std::unique_lock lock(mutex);
    cv.wait_for(lock, 30s, [&] { return inside; });
  }
  void release() {
    std::lock_guard lock(mutex);
    let_go = true;
    cv.notify_all();
  }
};

TEST(QueueWorkerPool, ClosingLeavesAWorkerInAModelCallToRunOutAndItDoesNothingOnceBack) {
  auto call = std::make_shared<HeldCall>();
  struct LetGo {  // never leaves the worker waiting on a failed test
    std::shared_ptr<HeldCall> call;
    ~LetGo() { call->release(); }
  } let_go{call};
  auto workers = std::make_shared<QueueWorkers>(QueueWorkers::Tasks{
      .concurrency = [] { return 1; },
      .work =
          [call](const std::string&, QueueWorkers::GateHold& hold) {
            hold.outside([&] {
              std::unique_lock lock(call->mutex);
              call->inside = true;
              call->cv.notify_all();
              call->cv.wait(lock, [&] { return call->let_go; });
            });
            call->went_on = true;  // the queue's state may be gone by now
          },
      .idle = [](QueueWorkers::GateHold&) {},
  });
  // The threads keep the pool alive, as they keep the manager's state alive.
  workers->start(3, workers);
  workers->push("a");
  call->wait_inside();
  ASSERT_TRUE(call->inside);

  const int detached_before = detached_queue_workers();
  const auto closing = std::chrono::steady_clock::now();
  workers->stop();
  workers->close();
  workers->release(20s);
  // Idle workers are joined; the one in the call is not waited for.
  EXPECT_LT(std::chrono::steady_clock::now() - closing, 5s);
  EXPECT_EQ(detached_queue_workers(), detached_before + 1);
  workers.reset();

  call->release();
  EXPECT_TRUE(eventually([&] { return detached_queue_workers() == detached_before; }));
  EXPECT_FALSE(call->went_on) << "a worker back from its call after the close must leave at once";
}

}  // namespace
}  // namespace penrova::testing
