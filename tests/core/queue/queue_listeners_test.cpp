// Removing queue listeners: a view that goes away takes its listener with it.
#include <gtest/gtest.h>

#include "core/queue/queue_fixture.h"

namespace penrova::testing {
namespace {

class QueueListeners : public QueueFixture {};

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

}  // namespace
}  // namespace penrova::testing
