// The queue's ids and clock given through its services: a test fixes them
// and gets the very item ids and timestamps it chose, with the global clock
// and random source left alone.
#include <gtest/gtest.h>

#include <ctime>
#include <mutex>

#include "penrova/foundation/atomic_file.h"
#include "penrova/storage/stores.h"
#include "queue_fixture.h"

namespace penrova::testing {
namespace {

/// 2025-03-04 19:05:33, local time.
clock::TimePoint march_fourth() {
  std::tm local{};
  local.tm_year = 2025 - 1900;
  // Months count from 0 in std::tm, so 2 is March, just as the year counts from 1900.
  local.tm_mon = 2;
  local.tm_mday = 4;
  local.tm_hour = 19;
  local.tm_min = 5;
  local.tm_sec = 33;
  // Lets mktime work out whether daylight saving applies. Since the time is built as local time,
  // the expected strings hold in any time zone.
  local.tm_isdst = -1;
  return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

/// Hands out the ids it was given, in order, and tells the time it is set to.
struct FixedSources {
  // Guards the ids, the position and the time, so a service called on another thread never meets
  // advance() halfway.
  std::mutex mutex;
  std::vector<std::string> ids;
  std::size_t next = 0;
  clock::TimePoint now = march_fourth();

  // Replaces only the item id and clock services and passes the others through. The lambdas share
  // ownership of the sources, which therefore live as long as the services do.
  static QueueServices wrap(const std::shared_ptr<FixedSources>& fixed, QueueServices s) {
    s.new_item_id = [fixed] {
      std::lock_guard lock(fixed->mutex);
      // at() throws once the list is used up, so a test must supply an id for every item it makes.
      return fixed->ids.at(fixed->next++);
    };
    s.now = [fixed] {
      std::lock_guard lock(fixed->mutex);
      return fixed->now;
    };
    return s;
  }
  void advance(std::chrono::seconds by) {
    std::lock_guard lock(mutex);
    now += by;
  }
};

class QueueIdsAndClock : public QueueFixture {};

TEST_F(QueueIdsAndClock, ItemsTakeTheInjectedIdsAndTimesWhereverTheyAreMade) {
  auto fixed = std::make_shared<FixedSources>();
  fixed->ids = {"0000000a", "0000000b", "0000000c"};
  QueueServices s = FixedSources::wrap(fixed, fast_services());
  auto disk_full = std::make_shared<std::atomic<bool>>(false);
  // `real` copies the earlier save function before the assignment replaces it. Until the flag is
  // set, saves go through to it unchanged.
  s.save_capture_queue = [disk_full, real = s.save_capture_queue](const Json& items) {
    if (*disk_full) throw FileError("No space left on device");
    real(items);
  };
  Rubric rubric = test_rubric("");
  const std::string rubric_id = save_rubric(rubric);
  const auto page = make_page();
  Json entry = {{"student_name", "Anna"}, {"rubric_id", rubric_id}, {"image_paths", Json::array({page.string()})}};
  const std::string entry_id = save_entry(entry);

  GradeQueueManager& m = make_manager(s);
  EXPECT_EQ(m.enqueue({.image_paths = {page}, .settings = {.target = {.rubric = test_rubric()}}}), "0000000a");
  fixed->advance(std::chrono::seconds(60));
  EXPECT_EQ(m.enqueue({.image_paths = {page}, .settings = {.target = {.rubric = test_rubric()}}}), "0000000b");
  fixed->advance(std::chrono::seconds(3600));
  // A regrade from History makes a queue item too, so it takes the third id and the current fixed
  // time.
  EXPECT_EQ(m.regrade_history_entry(entry_id), "0000000c");

  const Json stored = read_json_file(get_app_dir() / "capture_queue.json");
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0]["id"], "0000000a");
  EXPECT_EQ(stored[0]["created_at"], "2025-03-04T19:05:33");
  EXPECT_EQ(stored[1]["id"], "0000000b");
  EXPECT_EQ(stored[1]["created_at"], "2025-03-04T19:06:33");
  EXPECT_EQ(stored[2]["id"], "0000000c");
  // The clock moved 60 s and then 3600 s, which takes 19:05:33 to 19:06:33 and then to 20:06:33.
  EXPECT_EQ(stored[2]["created_at"], "2025-03-04T20:06:33");
  EXPECT_EQ(stored[2]["regrade_entry_id"], entry_id);

  // The warning about a queue file that cannot be written keeps the time of
  // the first failed write, told by the same clock.
  *disk_full = true;
  fixed->advance(std::chrono::seconds(27));
  // Removing an item makes the queue save itself, and that write now fails.
  m.remove("0000000c");
  fixed->advance(std::chrono::seconds(60));
  m.remove("0000000b");
  ASSERT_TRUE(m.save_problem());
  // The first failure came 27 s after 20:06:33, at 20:07:00. The second, at 20:08:00, must not
  // move `since`.
  EXPECT_EQ(m.save_problem()->since, "2025-03-04T20:07:00");
}

TEST_F(QueueIdsAndClock, AGradedPapersEntryTakesTheInjectedEntryIdAndTime) {
  auto fixed = std::make_shared<FixedSources>();
  fixed->ids = {"0000000a"};
  QueueServices s = FixedSources::wrap(fixed, fast_services());
  // History entries draw their ids from a separate service, so the single item id above is enough
  // for this test.
  s.new_entry_id = [] { return std::string("20250304_190533_c0ffee"); };
  GradeQueueManager& m = make_manager(s);
  m.start();
  const std::string id = m.enqueue({.image_paths = {make_page()}, .settings = {.target = {.rubric = test_rubric()}}});
  ASSERT_TRUE(wait_status(id, STATUS_DONE)) << item(id)->dump(2);
  EXPECT_EQ((*item(id))["history_entry_id"], "20250304_190533_c0ffee");
  const std::optional<HistoryEntry> entry = load_history_entry("20250304_190533_c0ffee");
  ASSERT_TRUE(entry.has_value());
  // The clock was never advanced here, so the entry carries the starting time however long the
  // grading really took.
  EXPECT_EQ(entry->timestamp(), "2025-03-04T19:05:33");
}

TEST(QueueItemFactory, TheServicesIdAndClockMakeTheItemAndTheDefaultsAreTheSecureOnes) {
  QueueServices s;
  s.new_item_id = [] { return std::string("cafe0001"); };
  s.now = [] { return march_fourth(); };
  // Calls the factory directly, with no manager or data folder, so only the request and the two
  // services shape the item.
  const QueueItem item = make_queue_item({.image_paths = {"/tmp/a.png"}, .settings = {.student_name = "Ann"}}, s);
  EXPECT_EQ(item.id(), "cafe0001");
  EXPECT_EQ(item.created_at(), "2025-03-04T19:05:33");
  EXPECT_EQ(item.student_name(), "Ann");
  EXPECT_EQ(item.status(), QueueStatus::pending);

  // Left alone, the services give fresh random ids of 8 hex digits.
  const QueueServices plain;
  // Even an empty request gets an id.
  const std::string a = make_queue_item({}, plain).id();
  const std::string b = make_queue_item({}, plain).id();
  EXPECT_EQ(a.size(), 8u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  // Eight hex digits give 16^8, about 4.3 billion values, so two random ids matching by chance is
  // very unlikely.
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace penrova::testing
