// The UI side of background jobs: outcomes and progress arrive on the UI
// thread, and nothing arrives once the widget that asked is gone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <memory>

#include "penrova/gui/design/job_poller.h"
#include "penrova/jobs/job_runner.h"

namespace penrova::ui {
namespace {

using namespace std::chrono_literals;

TEST(JobPoller, DeliversProgressAndTheOutcomeOnTheUiThread) {
  JobRunner runner(2);
  QWidget owner;
  // Created with the widget that asks; no test deletes a poller itself.
  auto* poller = new JobPoller(&owner, 5);
  // Holds the job between its report and its return, so the check that no outcome has arrived yet
  // cannot race with the job finishing.
  std::atomic<bool> go{false};
  auto job = runner.submit([&go](JobContext& context) {
    context.report(1, 2, "half way");
    while (!go) QThread::msleep(1);
    return std::string("read");
  });
  std::vector<std::string> progress;
  std::optional<Outcome<std::string>> delivered;
  QThread* delivered_on = nullptr;
  poller->watch<std::string>(
      job,
      [&](Outcome<std::string> out) {
        delivered = std::move(out);
        delivered_on = QThread::currentThread();
      },
      [&](const JobProgress& p) { progress.push_back(p.text); });
  EXPECT_EQ(poller->watching(), 1u);
  // QTRY macros run the event loop while they wait, which gives deliveries to this thread a chance
  // to run.
  QTRY_COMPARE(progress.size(), 1u);
  EXPECT_EQ(progress[0], "half way");
  EXPECT_FALSE(delivered);
  go = true;
  QTRY_VERIFY(delivered.has_value());
  ASSERT_TRUE(delivered->ok());
  EXPECT_EQ(delivered->value(), "read");
  EXPECT_EQ(delivered_on, qApp->thread());
  EXPECT_EQ(poller->watching(), 0u);
  EXPECT_EQ(progress.size(), 1u);  // the same report is not delivered twice
}

TEST(JobPoller, NothingIsDeliveredAfterTheOwnerIsGoneAndItsJobsAreCancelled) {
  JobRunner runner(1);
  auto owner = std::make_unique<QWidget>();
  auto* poller = new JobPoller(owner.get(), 5);
  // Waiting for `started` makes sure the owner goes while the job is running, not while it is
  // still queued.
  std::atomic<bool> started{false}, go{false};
  auto job = runner.submit([&](JobContext& context) {
    started = true;
    while (!go && !context.cancelled()) QThread::msleep(1);
    return 1;
  });
  int calls = 0;
  poller->watch<int>(job, [&](Outcome<int>) { ++calls; });
  QTRY_VERIFY(started.load());
  owner.reset();  // the page closes while its job runs
  // The job handle outlives the widget, and no event loop turn lies between the reset and this
  // check, so the cancel must happen during the owner's destruction.
  EXPECT_TRUE(job.cancelled());
  go = true;
  EXPECT_TRUE(job.wait(10s));
  // A late delivery would need the event loop, so it runs for a while before the count is read.
  QTest::qWait(30);
  EXPECT_EQ(calls, 0);
}

TEST(JobPoller, ADeliveryMayCloseTheOwnerWithoutHarmToTheOtherJobs) {
  JobRunner runner(2);
  auto* owner = new QWidget();
  auto* poller = new JobPoller(owner, 5);
  auto quick = runner.submit([](JobContext&) { return 1; });
  std::atomic<bool> go{false};
  auto slow = runner.submit([&go](JobContext& context) {
    while (!go && !context.cancelled()) QThread::msleep(1);
    return 2;
  });
  // Already finished when it is watched, while the slow job cannot end before `go` or a cancel, so
  // the quick one is delivered first.
  ASSERT_TRUE(quick.wait(10s));
  int slow_calls = 0;
  bool closed = false;
  // The callback destroys the poller's widget from inside the poller's own delivery.
  poller->watch<int>(quick, [&](Outcome<int>) {
    delete owner;
    closed = true;
  });
  poller->watch<int>(slow, [&](Outcome<int>) { ++slow_calls; });
  QTRY_VERIFY(closed);
  EXPECT_TRUE(slow.cancelled());
  go = true;
  EXPECT_TRUE(slow.wait(10s));
  QTest::qWait(30);
  EXPECT_EQ(slow_calls, 0);
}

}  // namespace
}  // namespace penrova::ui
