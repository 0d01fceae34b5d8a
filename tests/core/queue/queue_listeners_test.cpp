// Removing queue listeners: a view that goes away takes its listener with it.
// And the listener unit on its own: changes from the workers against the UI
// thread's dispatches.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/queue/queue_fixture.h"
#include "penrova/queue/queue_listeners.h"

namespace penrova::testing {
namespace {

class QueueListeners : public QueueFixture {};

// The unit itself (the fixture above took its name first).
using ListenerUnit = penrova::QueueListeners;

TEST_F(QueueListeners, ARemovedListenerIsNeverCalledAgainEvenMidDispatch) {
  GradeQueueManager& m = make_manager();
  int first = 0, second = 0, third = 0;
  GradeQueueManager::ListenerId second_id = 0;
  m.add_listener([&] {
    ++first;
    m.remove_listener(second_id);  // a page closing from inside a redraw
  });
  second_id = m.add_listener([&] { ++second; });
  const auto third_id = m.add_listener([&] { ++third; });
  EXPECT_NE(second_id, third_id);
  EXPECT_TRUE(m.has_listener(second_id));

  m.enqueue({.image_paths = {"page.jpg"}, .settings = {.student_name = "Ann"}});
  EXPECT_TRUE(m.dispatch_pending());
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(third, 1);
  EXPECT_FALSE(m.has_listener(second_id));

  m.remove_listener(third_id);
  m.remove_listener(9999);  // unknown ids are ignored
  m.enqueue({.image_paths = {"page.jpg"}, .settings = {.student_name = "Ben"}});
  EXPECT_TRUE(m.dispatch_pending());
  EXPECT_EQ(first, 2);
  EXPECT_EQ(third, 1);
}

TEST(QueueListenerUnit, ChangesFromManyThreadsCoalesceAndTheLastIsNeverLost) {
  ListenerUnit listeners;
  std::vector<std::uint64_t> seen;  // the revision each call found
  listeners.add([&] { seen.push_back(listeners.revision()); });
  EXPECT_FALSE(listeners.dispatch_pending()) << "nothing changed yet";

  // Workers notify while the UI thread dispatches: however the two
  // interleave, once the workers are done the listener hears of the last change.
  constexpr int THREADS = 4, CHANGES = 2000;
  std::vector<std::thread> workers;
  for (int t = 0; t < THREADS; ++t)
    workers.emplace_back([&] {
      for (int n = 0; n < CHANGES; ++n) listeners.notify();
    });
  for (int n = 0; n < 200; ++n) listeners.dispatch_pending();
  for (auto& w : workers) w.join();
  while (listeners.dispatch_pending()) {
  }
  const std::uint64_t last = static_cast<std::uint64_t>(THREADS) * CHANGES;
  EXPECT_EQ(listeners.revision(), last);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back(), last);
  EXPECT_LT(seen.size(), static_cast<std::size_t>(last)) << "calls are coalesced, not one per change";
  EXPECT_FALSE(listeners.dispatch_pending());
}

TEST(QueueListenerUnit, AListenerAddedDuringADispatchRunsFromTheNextOne) {
  ListenerUnit listeners;
  int added_calls = 0, after_broken = 0;
  ListenerUnit::Id added = 0;
  listeners.add([&] {
    if (added == 0) added = listeners.add([&] { ++added_calls; });  // a page built from inside a redraw
  });
  listeners.add([] { throw std::runtime_error("broken view"); });
  listeners.add([&] { ++after_broken; });

  listeners.notify();
  EXPECT_TRUE(listeners.dispatch_pending());
  EXPECT_TRUE(listeners.has(added));
  EXPECT_EQ(added_calls, 0);
  EXPECT_EQ(after_broken, 1);

  listeners.notify();
  EXPECT_TRUE(listeners.dispatch_pending());
  EXPECT_EQ(added_calls, 1);
  EXPECT_EQ(after_broken, 2);
}

}  // namespace
}  // namespace penrova::testing
