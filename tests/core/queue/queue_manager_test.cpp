// The manager around the workers: persistence and restart, concurrency,
// listeners, the list operations, regrading from History, automatic backup.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

#include "penrova/backup/backup.h"
#include "penrova/foundation/clock.h"
#include "penrova/storage/stores.h"
#include "queue_fixture.h"

namespace penrova::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Holds every grade_images call until released, so a test can act while a
// paper is being graded. Shared with the wrapped call, and released when the
// test lets go of it, so a failing test never leaves a worker stuck on it.
struct GradeLatch {
  std::mutex mutex;
  // Shared by both directions: callers announce their arrival on it and also sleep on it until the
  // latch opens, so every change calls notify_all rather than notify_one.
  std::condition_variable cv;
  bool open = false;
  // Counts arrivals and is not lowered when a call leaves, so wait_inside(2) means two calls have
  // come in so far, not that two are there now.
  int inside = 0;

  // Gives up after 30 seconds without reporting it, so the caller has to check the state it waited
  // for, as the cancel test does with status_of.
  void wait_inside(int n) {
    std::unique_lock lock(mutex);
    // The predicate is tested before the first sleep, so a call that arrived before this wait is
    // not missed.
    cv.wait_for(lock, 30s, [&] { return inside >= n; });
  }
  // The latch stays open afterwards: calls that arrive later pass straight through, and a second
  // release, such as the one from LatchHolder after the test's own, changes nothing.
  void release() {
    std::lock_guard lock(mutex);
    open = true;
    cv.notify_all();
  }
  // Replaces one service in a by-value copy and hands the copy back. The new function owns a
  // reference to the latch and a copy of the real call, so neither depends on the test's locals.
  static QueueServices wrap(const std::shared_ptr<GradeLatch>& latch, QueueServices s) {
    // Taken before the member is overwritten; read afterwards, it would be the wrapper itself and
    // the call would never end.
    auto real = s.grade_images;
    s.grade_images = [latch, real](const GradeImagesArgs& args) {
      {
        // The lock covers the waiting and ends with this block, so the real grading runs without
        // it and several papers can be graded side by side once the latch is open.
        std::unique_lock lock(latch->mutex);
        ++latch->inside;
        latch->cv.notify_all();
        // This wait has no time limit, so a release on every way out of the test is required.
        latch->cv.wait(lock, [&] { return latch->open; });
      }
      return real(args);
    };
    return s;
  }
};

// Ties the release to the scope of the test body, so an ASSERT that returns early still opens the
// latch.
struct LatchHolder {
  std::shared_ptr<GradeLatch> latch = std::make_shared<GradeLatch>();
  ~LatchHolder() { latch->release(); }
  GradeLatch* operator->() const { return latch.get(); }
};

class QueueManagerTest : public QueueFixture {
 public:
  // Gives each paper its own make_page call and a rubric, which is enough for it to be graded.
  // Tests that never let the paper reach the grader pass made-up paths instead.
  std::string enqueue_paper(GradeQueueManager& m, const std::string& student = "Anna") {
    return m.enqueue(
        {.image_paths = {make_page()}, .settings = {.target = {.rubric = test_rubric()}, .student_name = student}});
  }
};

// Numbers are cut to whole ones and held between 1 and 6: 2.7 gives 2, 0 and -3 give 1, 9 gives 6.
// Text counts when it holds a whole number, even with spaces around it, so " 5 " gives 5 while
// "2.5" and "many" fall back to 3. Null and true fall back to 3 as well.
TEST(ConcurrencySetting, IsReadForgivinglyAndClamped) {
  struct Case {
    Json value;
    int expected;
  };
  // 1e300 is there because converting a double that does not fit an int is undefined in C++: the
  // limit of 6 has to be applied before any such conversion.
  const Case cases[] = {{Json(), 3}, {"many", 3}, {0, 1},     {9, 6},    {2.7, 2},   {"4", 4},
                        {" 5 ", 5},  {-3, 1},     {1e300, 6}, {true, 3}, {"2.5", 3}, {6, 6}};
  for (const Case& c : cases) {
    // Names the value in the failure message, since all the cases share one EXPECT line.
    SCOPED_TRACE(c.value.dump());
    const AppConfig config(Json{{"grading_concurrency", c.value}});
    EXPECT_EQ(concurrency_from_config(config), c.expected);
  }
  EXPECT_EQ(concurrency_from_config(AppConfig()), DEFAULT_GRADING_CONCURRENCY);
}

// The manager is not started, so no worker can touch the paper and the file shows exactly what
// enqueue wrote.
TEST_F(QueueManagerTest, EnqueueWritesEveryFieldInOrder) {
  GradeQueueManager& m = make_manager();
  const std::string id =
      m.enqueue({.image_paths = {"/tmp/a.png", "/tmp/b.png"},
                 .settings = {.target = {.rubric = test_rubric()}, .class_id = "c1", .corrections = false},
                 .batch_id = "b1"});
  Json stored = read_json_file(get_app_dir() / "capture_queue.json");
  ASSERT_EQ(stored.size(), 1u);
  std::vector<std::string> keys;
  for (auto it = stored[0].begin(); it != stored[0].end(); ++it) keys.push_back(it.key());
  // The expected names are not in alphabetical order, so this also needs Json to keep keys in the
  // order they were inserted. Keys such as history_entry_id, regrade_entry_id and retry_note are
  // absent from a fresh paper, and readers must allow for that.
  EXPECT_EQ(keys, (std::vector<std::string>{"id",
                                            "image_paths",
                                            "rubric",
                                            "answer_key",
                                            "student_name",
                                            "class_id",
                                            "class_name",
                                            "assignment_name",
                                            "weight_category",
                                            "auto_detect_name",
                                            "handwritten_only",
                                            "detected_name_raw",
                                            "source_text",
                                            "batch_id",
                                            "source_name",
                                            "skip_gradebook",
                                            "corrections",
                                            "status",
                                            "result",
                                            "error",
                                            "created_at"}));
  EXPECT_EQ(stored[0]["id"], id);
  EXPECT_EQ(id.size(), 8u);
  EXPECT_EQ(stored[0]["image_paths"], Json::array({"/tmp/a.png", "/tmp/b.png"}));
  EXPECT_TRUE(stored[0]["answer_key"].is_null());
  EXPECT_EQ(stored[0]["corrections"], false);
  EXPECT_EQ(stored[0]["status"], STATUS_PENDING);
  // The map comparison is exact: counts() has to list all four states, those with no papers as 0.
  EXPECT_EQ(
      m.counts(),
      (std::map<QueueStatus, int>{
          {QueueStatus::pending, 1}, {QueueStatus::grading, 0}, {QueueStatus::done, 0}, {QueueStatus::error, 0}}));
}

// Builds the file an earlier run would have left, with one paper in each state. The two unfinished
// ones have real pages because they will be graded; the finished ones point at a page that does
// not exist.
TEST_F(QueueManagerTest, StartTakesUnfinishedPapersUpAgainAndKeepsFinishedOnes) {
  Json pending = make_queue_item({.image_paths = {make_page("a.png")},
                                  .settings = {.target = {.rubric = test_rubric()}, .student_name = "A"}})
                     .document();
  Json grading = make_queue_item({.image_paths = {make_page("b.png")},
                                  .settings = {.target = {.rubric = test_rubric()}, .student_name = "B"}})
                     .document();
  // A paper cut off in the middle of a retry: its status and retry fields belong to a worker that
  // no longer exists, so start has to queue it again and the stale note has to go.
  grading["status"] = STATUS_GRADING;
  grading["retry_attempt"] = 1;
  grading["retry_note"] = "overloaded";
  Json done =
      make_queue_item({.image_paths = {"/gone.png"}, .settings = {.target = {.rubric = test_rubric()}}}).document();
  done["status"] = STATUS_DONE;
  done["result"] = {{"total_awarded", 3}};
  done["history_entry_id"] = "20250101_000000_aaaaaa";
  Json failed =
      make_queue_item({.image_paths = {"/gone.png"}, .settings = {.target = {.rubric = test_rubric()}}}).document();
  failed["status"] = STATUS_ERROR;
  failed["error"] = "No API key set. Add one in Settings.";
  // Written before the manager is made, so the list is already on disk whenever the manager reads
  // it.
  save_capture_queue(Json::array({pending, grading, done, failed}));

  GradeQueueManager& m = make_manager();
  m.start();
  ASSERT_TRUE(wait_status(pending["id"], STATUS_DONE));
  ASSERT_TRUE(wait_status(grading["id"], STATUS_DONE));
  EXPECT_FALSE(item(grading["id"])->contains("retry_note"));
  // Compares the whole documents, so a finished paper that lost or gained a single field on
  // loading would fail here.
  EXPECT_EQ(*item(done["id"]), done);
  EXPECT_EQ(*item(failed["id"]), failed);
  EXPECT_EQ(fake_.request_count(), 2u);  // one direct grading call each
}

// The text breaks off inside the first object, so nothing can be parsed. Start is expected to put
// a valid empty array in its place at once, without waiting for a paper to be queued.
TEST_F(QueueManagerTest, DamagedQueueFileStartsEmptyAndIsRewritten) {
  spit(get_app_dir() / "capture_queue.json", "[{\"id\": \"x\",");
  GradeQueueManager& m = make_manager();
  m.start();
  EXPECT_TRUE(m.get_items().empty());
  EXPECT_EQ(read_json_file(get_app_dir() / "capture_queue.json"), Json::array());
}

TEST_F(QueueManagerTest, UnwritableQueueFileKeepsTheListAndIsRewrittenWholeLater) {
  // A folder in the file's place makes every write fail, like a full disk.
  const fs::path file = get_app_dir() / "capture_queue.json";
  fs::create_directories(file);
  GradeQueueManager& m = make_manager();
  const std::string a = m.enqueue({.image_paths = {"/tmp/a.png"}, .settings = {.target = {.rubric = test_rubric()}}});
  const std::string b = m.enqueue({.image_paths = {"/tmp/b.png"}, .settings = {.target = {.rubric = test_rubric()}}});
  // The list in memory is the one that counts: a failed write neither throws out of enqueue nor
  // drops the paper.
  EXPECT_EQ(m.get_items().size(), 2u);
  // fs::remove deletes a folder only when it is empty, so this also relies on the failed writes
  // having left nothing inside it.
  fs::remove(file);
  // Removing a is just the change that sets off the next write. That b is then in the file, though
  // its own write failed, shows that a write carries the whole list and not only the latest
  // change.
  m.remove(a);
  Json stored = read_json_file(file);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["id"], b);
}

TEST_F(QueueManagerTest, AQueueFileThatCannotBeWrittenIsTriedOnEveryChangeAndReportedUntilAWriteSucceeds) {
  // A disk that refuses writes while `failure` is set, counting every try.
  struct Disk {
    std::mutex mutex;
    std::optional<std::string> failure;
    int tries = 0;
  };
  auto disk = std::make_shared<Disk>();
  QueueServices s = fast_services();
  // The init-capture copies the real function before the assignment replaces it. The try is
  // counted before the failure is thrown, so refused writes count too.
  s.save_capture_queue = [disk, real = s.save_capture_queue](const Json& items) {
    {
      std::lock_guard lock(disk->mutex);
      ++disk->tries;
      if (disk->failure) throw FileError(*disk->failure);
    }
    real(items);
  };
  std::tm local{};
  // std::tm counts years from 1900 and months from 0, so 2 is March. With tm_isdst at -1, mktime
  // works out daylight saving itself, and the local time matches the expected
  // "2025-03-04T19:05:33" in any time zone.
  local.tm_year = 2025 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 4;
  local.tm_hour = 19;
  local.tm_min = 5;
  local.tm_sec = 33;
  local.tm_isdst = -1;
  // The clock function shares this value, so the test can move time forward by changing it, and
  // the value stays alive as long as the function does.
  auto now = std::make_shared<clock::TimePoint>(std::chrono::system_clock::from_time_t(std::mktime(&local)));
  clock::set_clock_for_tests([now] { return *now; });
  // Puts the real clock back on every way out; the fixed time would otherwise carry over into the
  // tests that run after this one in the same process.
  struct RealClock {
    ~RealClock() { clock::set_clock_for_tests(nullptr); }
  } real_clock;
  auto set_failure = [&](std::optional<std::string> failure) {
    std::lock_guard lock(disk->mutex);
    disk->failure = std::move(failure);
  };

  GradeQueueManager& m = make_manager(s);
  const std::string a = m.enqueue({.image_paths = {"/tmp/a.png"}, .settings = {.target = {.rubric = test_rubric()}}});
  EXPECT_EQ(m.save_problem(), std::nullopt);

  set_failure("No space left on device");
  auto revision = m.revision();
  const std::string b = m.enqueue({.image_paths = {"/tmp/b.png"}, .settings = {.target = {.rubric = test_rubric()}}});
  EXPECT_EQ(m.save_problem(), (QueueSaveProblem{"No space left on device", "2025-03-04T19:05:33"}));
  EXPECT_EQ(m.revision(), revision + 2) << "one for the paper, one for the problem";

  // Still failing a minute later, for another reason: tried again, and the
  // warning keeps the time of the first failed write.
  *now += std::chrono::minutes(1);
  set_failure("Read-only file system");
  revision = m.revision();
  // A retry for an unknown id changes no paper but still counts as a change and tries the file
  // again, which makes it a handy way to cause a write with the list left as it is.
  m.retry("no such item");
  // The clock now stands at 19:06:33, yet the stamp stays at 19:05:33: the reason follows the
  // latest failure, the time stays that of the first.
  EXPECT_EQ(m.save_problem(), (QueueSaveProblem{"Read-only file system", "2025-03-04T19:05:33"}));
  EXPECT_EQ(m.revision(), revision + 2);
  revision = m.revision();
  m.retry("no such item");
  EXPECT_EQ(m.revision(), revision + 1) << "the same problem again is no news";
  EXPECT_EQ(read_json_file(get_app_dir() / "capture_queue.json").size(), 1u) << "the last good copy stays";

  // The first write that succeeds writes the whole list and clears the problem.
  set_failure(std::nullopt);
  revision = m.revision();
  m.remove(a);
  EXPECT_EQ(m.save_problem(), std::nullopt);
  // One step for the removal and one for the cleared problem, so a view showing the warning hears
  // that it is gone.
  EXPECT_EQ(m.revision(), revision + 2);
  Json stored = read_json_file(get_app_dir() / "capture_queue.json");
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["id"], b);
  std::lock_guard lock(disk->mutex);
  EXPECT_EQ(disk->tries, 5);  // two enqueues, two retries, one removal
}

TEST_F(QueueManagerTest, APaperWhoseEntryIdCannotBeSavedStoresNothingAndTheFileCatchesUpOnceThereIsRoom) {
  // The queue file takes the paper's entry id before the entry is written; on
  // a full disk that write fails, and saving the entry anyway would let a
  // crash grade the paper a second time under another id.
  auto full = std::make_shared<std::atomic<bool>>(false);
  QueueServices s = fast_services();
  s.save_capture_queue = [full, real = s.save_capture_queue](const Json& items) {
    if (*full) throw FileError("No space left on device");
    real(items);
  };
  GradeQueueManager& m = make_manager(s);
  // Queued while there is still room, so the file holds this paper as pending before the disk
  // fills up.
  const std::string id = m.enqueue({.image_paths = {make_page()}, .settings = {.target = {.rubric = test_rubric()}}});
  *full = true;
  m.start();
  ASSERT_TRUE(wait_status(id, "error"));
  EXPECT_EQ(item(id)->value("error", std::string()),
            "Can't save the grading queue (No space left on device), so this paper's grade was not stored. Free "
            "some disk space, then press \"Grade again\".");
  EXPECT_TRUE(list_history().empty());
  // The problem is still reported at this point, which gives the wait below something to see
  // cleared.
  ASSERT_TRUE(m.save_problem());

  // Room again: an idle queue writes the file without waiting for a change.
  *full = false;
  ASSERT_TRUE(eventually([&] { return !m.save_problem(); }, std::chrono::seconds(10)));
  const Json stored = read_json_file(get_app_dir() / "capture_queue.json");
  ASSERT_EQ(stored.size(), 1u);
  // The copy written at enqueue said pending, so reading error here proves that the file was
  // written again after room came back.
  EXPECT_EQ(stored[0]["status"], "error");
}

TEST_F(QueueManagerTest, AtMostTheConfiguredNumberOfPapersAreGradedAtOnce) {
  for (int concurrency : {1, 6}) {
    SCOPED_TRACE(concurrency);
    // Calls the fixture's SetUp by hand to start the second round afresh, since gtest runs it once
    // per test and not once per loop pass.
    SetUp();
    set_config("grading_concurrency", concurrency);
    fake_.clear();
    // The first requests are held until as many as the concurrency allows
    // have arrived, so the allowed number is surely reached at once; a queue
    // letting more through would show more in flight.
    std::mutex mutex;
    std::condition_variable cv;
    int arrived = 0;
    fake_.set_handler([&](const RecordedRequest& r) {
      std::unique_lock lock(mutex);
      ++arrived;
      cv.notify_all();
      // The count only grows. At 6 the first five requests wait for the sixth and later ones pass
      // at once; at 1 nobody waits. The 5 second limit lets a queue that reaches too few fail on
      // the numbers below instead of hanging.
      cv.wait_for(lock, 5s, [&] { return arrived >= concurrency; });
      // Sleeping with the lock held would keep other requests from getting past the start of the
      // handler; without it their replies overlap.
      lock.unlock();
      std::this_thread::sleep_for(20ms);  // overlap with any request let through wrongly
      return grading_answer(r);
    });
    GradeQueueManager& m = make_manager();
    m.start();
    EXPECT_EQ(m.concurrency(), concurrency);
    std::vector<std::string> ids;
    for (int i = 0; i < 12; ++i) ids.push_back(enqueue_paper(m, "S" + std::to_string(i)));
    for (const auto& id : ids) ASSERT_TRUE(wait_status(id, STATUS_DONE));
    // Equality checks both sides: fewer would mean slots left unused, more would mean the limit
    // was broken.
    EXPECT_EQ(fake_.max_in_flight(), concurrency);
    // Destroys the manager while the mutex and counter that the handler refers to still exist, and
    // before the next round sets up the fixture again.
    manager_.reset();
  }
}

TEST_F(QueueManagerTest, APaperBeingFiledLeavesItsSlotToTheNextPaper) {
  // The first paper's filing is held; at concurrency 1 the second paper must
  // still reach the service, and the first is done only once it is filed.
  struct Held {
    std::mutex mutex;
    std::condition_variable cv;
    bool holding = false;
    bool released = false;
    void release() {
      std::lock_guard lock(mutex);
      released = true;
      cv.notify_all();
    }
  };
  auto held = std::make_shared<Held>();
  struct ReleaseOnExit {
    std::shared_ptr<Held> held;
    ~ReleaseOnExit() { held->release(); }
  } release_on_exit{held};
  set_config("grading_concurrency", 1);
  QueueServices s = fast_services();
  s.save_student_work_copy = [held, real = s.save_student_work_copy](const HistoryEntry& entry,
                                                                     const GradeScale& scale) {
    {
      std::unique_lock lock(held->mutex);
      // Holds the first filing alone: the flag stays true, so the second paper files without
      // waiting.
      if (!held->holding) {
        held->holding = true;
        held->cv.notify_all();
        held->cv.wait_for(lock, 20s, [&] { return held->released; });
      }
    }
    return real(entry, scale);
  };
  GradeQueueManager& m = make_manager(s);
  const std::string first = enqueue_paper(m, "S0");
  const std::string second = enqueue_paper(m, "S1");
  m.start();
  {
    std::unique_lock lock(held->mutex);
    ASSERT_TRUE(held->cv.wait_for(lock, 10s, [&] { return held->holding; }));
  }
  // A second request can be seen only if the slot was given up before filing, because the first
  // paper is still held inside its filing call.
  EXPECT_TRUE(eventually([&] { return fake_.request_count() >= 2; }, 10s))
      << "the next paper waited for the first one's filing";
  // Papers being filed still show as grading, so more than one paper can have that status at
  // concurrency 1; the limit applies to requests, not to the status.
  EXPECT_EQ(status_of(first), STATUS_GRADING);
  held->release();
  ASSERT_TRUE(wait_status(first, STATUS_DONE));
  ASSERT_TRUE(wait_status(second, STATUS_DONE));
  // The slot is handed on, not doubled: the two requests must not overlap.
  EXPECT_EQ(fake_.max_in_flight(), 1);
  EXPECT_EQ(stored_history().size(), 2u);
  manager_.reset();
}

TEST_F(QueueManagerTest, RaisingTheConcurrencyLetsMoreWorkersTakeWorkForTheNextPaper) {
  set_config("grading_concurrency", 2);
  std::mutex mutex;
  std::condition_variable cv;
  int held = 0;
  bool released = false;
  fake_.set_handler([&](const RecordedRequest& r) {
    std::unique_lock lock(mutex);
    // Counts every request that has arrived. As no reply goes out before the release, it also
    // equals the number in flight until then.
    ++held;
    cv.notify_all();
    cv.wait(lock, [&] { return released; });
    return grading_answer(r);
  });
  // Returns whether n requests arrived within 10 seconds, so the caller can tell a timeout from
  // success.
  auto holding = [&](int n) {
    std::unique_lock lock(mutex);
    return cv.wait_for(lock, 10s, [&] { return held >= n; });
  };
  auto release = [&] {
    std::lock_guard lock(mutex);
    released = true;
    cv.notify_all();
  };
  // Held replies are let go on every way out, so a failed check cannot leave
  // the service's threads waiting on this test's locals.
  struct ReleaseOnExit {
    std::function<void()> fn;
    ~ReleaseOnExit() { fn(); }
  } release_on_exit{release};
  GradeQueueManager& m = make_manager();
  m.start();
  std::vector<std::string> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(enqueue_paper(m, "S" + std::to_string(i)));
  ASSERT_TRUE(holding(2));
  set_config("grading_concurrency", 4);
  const auto raised = std::chrono::steady_clock::now();
  // All replies are still held, so no paper can have finished and freed a slot: the two extra
  // requests must come from the raised limit alone. The wait allows 10 seconds, and the check
  // after it asks for less than 3, which tells a slow reaction from none.
  EXPECT_TRUE(holding(4));
  EXPECT_LT(std::chrono::steady_clock::now() - raised, 3s);
  release();
  for (const auto& id : ids) ASSERT_TRUE(wait_status(id, STATUS_DONE));
  // Six papers were queued and the limit is 4, so the last two had to wait for a slot.
  EXPECT_EQ(fake_.max_in_flight(), 4);
}

TEST_F(QueueManagerTest, ListenersRunOnTheDispatchingThreadAtMostOncePerCall) {
  GradeQueueManager& m = make_manager();
  std::vector<std::thread::id> calls;
  // The vector has no lock. That holds only as long as listeners run on the thread that calls
  // dispatch_pending, which the last check of this test confirms.
  m.add_listener([&] { calls.push_back(std::this_thread::get_id()); });
  // Placed between two working listeners, so the third runs only if the exception is caught for
  // each listener and does not end the dispatch.
  m.add_listener([] { throw std::runtime_error("broken view"); });
  int after_broken = 0;
  m.add_listener([&] { ++after_broken; });
  m.start();
  // No paper has been queued yet, so it is the start itself that counts as a change to tell the
  // listeners about.
  EXPECT_TRUE(m.dispatch_pending());
  EXPECT_FALSE(m.dispatch_pending());  // nothing changed in between
  EXPECT_EQ(calls.size(), 1u);

  std::vector<std::string> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(enqueue_paper(m));
  std::size_t dispatches = 0;
  bool all_done = false;
  while (!all_done) {
    const std::size_t before = calls.size();
    if (m.dispatch_pending()) ++dispatches;
    EXPECT_LE(calls.size() - before, 1u);
    all_done = m.counts()[QueueStatus::done] == 5;
    std::this_thread::sleep_for(1ms);
  }
  // Papers can finish between the last dispatch in the loop and the count read after it, so one
  // more call delivers whatever is still waiting.
  m.dispatch_pending();
  // Five papers with at least three changes each give a revision of 15 or more.
  EXPECT_GE(m.revision(), 5u * 3u);                                      // several changes per paper...
  EXPECT_LT(calls.size(), 1u + static_cast<std::size_t>(m.revision()));  // ...coalesced
  EXPECT_EQ(static_cast<std::size_t>(after_broken), calls.size());
  for (const auto& t : calls) EXPECT_EQ(t, std::this_thread::get_id());
}

TEST_F(QueueManagerTest, CancelledAndRemovedPapers) {
  LatchHolder latch;
  set_config("grading_concurrency", 1);
  GradeQueueManager& m = make_manager(GradeLatch::wrap(latch.latch, fast_services()));
  // Queued before start: a cancelled pending paper is never graded.
  const std::string never = enqueue_paper(m, "Never");
  m.cancel(never);
  const std::string removed = enqueue_paper(m, "Removed");
  m.start();
  latch->wait_inside(1);
  // Also catches a timeout in wait_inside, which would otherwise pass unnoticed.
  ASSERT_EQ(status_of(removed), STATUS_GRADING);
  EXPECT_FALSE(m.regrade(removed));  // being graded: untouched
  EXPECT_EQ(status_of(removed), STATUS_GRADING);
  m.remove(removed);
  // The list being empty covers both papers: the cancelled one has left it as well, not just
  // changed its status.
  EXPECT_TRUE(m.get_items().empty());
  latch->release();
  // Its worker still finishes it and stores the entry.
  ASSERT_TRUE(eventually([] { return stored_history().size() == 1; }));
  EXPECT_EQ(stored_history()[0]["student_name"], "Removed");
  EXPECT_TRUE(m.get_items().empty());

  const auto revision = m.revision();
  const std::string before = slurp(get_app_dir() / "capture_queue.json");
  // An empty removal is no change, unlike a retry for an unknown id: the revision stays where it
  // is.
  m.remove_many({});
  EXPECT_EQ(m.revision(), revision);
  EXPECT_EQ(slurp(get_app_dir() / "capture_queue.json"), before);
}

TEST_F(QueueManagerTest, RetryRegradeAndClearCompleted) {
  GradeQueueManager& m = make_manager();
  // A rejected key makes the paper end in error, which gives the retry something to work on.
  fake_.set_handler([](const RecordedRequest&) { return FakeReply::error(401, "Invalid API key"); });
  m.start();
  const std::string failed = enqueue_paper(m);
  ASSERT_TRUE(wait_status(failed, STATUS_ERROR));
  fake_.set_handler([](const RecordedRequest& r) { return grading_answer(r); });
  // Items handed out never change under their reader.
  const auto view = m.items_view();
  const Json seen = view.at(0)->document();
  m.retry(failed);
  ASSERT_TRUE(wait_status(failed, STATUS_DONE));
  EXPECT_EQ(view[0]->document(), seen);
  EXPECT_EQ(view[0]->document()["status"], STATUS_ERROR);
  // The error is set back to null, not erased, so the key is there for readers in every state.
  EXPECT_TRUE(item(failed)->at("error").is_null());
  const std::string entry_id = item(failed)->at("history_entry_id");
  ASSERT_TRUE(m.regrade(failed));
  // The item was done before the regrade too, so this wait means something only if regrade has
  // moved it off done before returning.
  ASSERT_TRUE(wait_status(failed, STATUS_DONE));
  EXPECT_EQ(item(failed)->at("regrade_entry_id"), entry_id);
  // The second grade goes into the entry named by regrade_entry_id, so history still holds one
  // entry for this paper.
  EXPECT_EQ(stored_history().size(), 1u);
  EXPECT_FALSE(m.regrade("nope"));
  m.clear_completed();
  EXPECT_TRUE(m.get_items().empty());
}

TEST_F(QueueManagerTest, RegradeHistoryEntryReadsTheTargetFreshOrRefuses) {
  Rubric rubric = test_rubric("");
  const std::string rubric_id = save_rubric(rubric);
  const fs::path page = make_page();
  // Has a single image_path and no image_paths or handwritten_only, so the queued paper has to
  // fill those in from the older form and from defaults.
  Json entry = {{"gradebook_excluded", false},
                {"student_name", "Anna"},
                {"rubric_name", "Essay"},
                {"rubric_id", rubric_id},
                {"answer_key_id", ""},
                {"image_path", page.string()},
                {"result", {{"total_awarded", 2}}},
                {"timestamp", "2025-01-01T10:00:00"},
                {"class_id", "c1"},
                {"class_name", "9.2"},
                {"assignment_name", "Essay 1"}};
  const std::string entry_id = save_entry(entry);
  Json no_pages = entry;
  // The copy was made after the first save, so any id it picked up there is dropped to make this
  // an entry of its own.
  no_pages.erase("id");
  no_pages["image_path"] = "";
  const std::string no_pages_id = save_entry(no_pages);
  Json gone_page = entry;
  gone_page.erase("id");
  gone_page["image_path"] = (get_app_dir() / "captures" / "gone.png").string();
  const std::string gone_page_id = save_entry(gone_page);

  GradeQueueManager& m = make_manager();
  // An empty string is the refusal. The three calls cover an unknown entry, an entry without a
  // page and an entry whose page file is gone.
  EXPECT_EQ(m.regrade_history_entry("20000101_000000_000000"), "");
  EXPECT_EQ(m.regrade_history_entry(no_pages_id), "");
  EXPECT_EQ(m.regrade_history_entry(gone_page_id), "");

  rubric.set_name("Essay (edited)");
  save_rubric(rubric);
  // The rubric was edited after the entry was saved, so the new name in the queued paper shows
  // that it was looked up by rubric_id when the regrade was asked for.
  const std::string id = m.regrade_history_entry(entry_id);
  ASSERT_FALSE(id.empty());
  Json queued = *item(id);
  EXPECT_EQ(queued["rubric"]["name"], "Essay (edited)");
  EXPECT_EQ(queued["image_paths"], Json::array({page.string()}));  // the older single-page form
  EXPECT_EQ(queued["handwritten_only"], true);
  EXPECT_EQ(queued["source_name"], "Essay 1");
  EXPECT_EQ(queued["class_id"], "c1");
  // Both ids name the existing entry, so the new grade replaces it, and regraded_count goes to 1
  // instead of a second entry appearing.
  EXPECT_EQ(queued["regrade_entry_id"], entry_id);
  EXPECT_EQ(queued["history_entry_id"], entry_id);

  m.start();
  ASSERT_TRUE(wait_status(id, STATUS_DONE));
  Json regraded = *stored_entry(entry_id);
  EXPECT_EQ(regraded["rubric_name"], "Essay (edited)");
  EXPECT_EQ(regraded["regraded_count"], 1);

  delete_rubric(rubric_id);
  // With the rubric deleted the regrade is refused: the name kept in the entry is not enough to
  // grade against.
  EXPECT_EQ(m.regrade_history_entry(entry_id), "");
}

TEST_F(QueueManagerTest, AutomaticBackupRunsOnceTheQueueHasDrained) {
  // Shared with the wrapped backup, which a worker may still be running when
  // this test ends; the manager is reached only while the test keeps it alive.
  struct BackupLog {
    std::mutex mutex;
    std::vector<std::map<QueueStatus, int>> counts_at_backup;
    GradeQueueManager* manager = nullptr;
  };
  auto log = std::make_shared<BackupLog>();
  struct ForgetManager {
    std::shared_ptr<BackupLog> log;
    // Takes the same lock the wrapped backup holds while it calls counts(), so the test cannot end
    // with that call half done, and a later backup finds null and skips it.
    ~ForgetManager() {
      std::lock_guard lock(log->mutex);
      log->manager = nullptr;
    }
  } forget{log};
  QueueServices s = fast_services();
  s.run_backup = [log](const std::string& dest, const BackupProgress&) {
    {
      std::lock_guard lock(log->mutex);
      if (log->manager) log->counts_at_backup.push_back(log->manager->counts());
    }
    return run_backup(dest);
  };
  const fs::path dest = app_.path() / "backup";
  set_config("auto_backup_enabled", true);
  set_config("backup_folder", dest.string());
  GradeQueueManager& m = make_manager(s);
  {
    // Set before start, so the first backup already finds the manager and its counts are recorded.
    std::lock_guard lock(log->mutex);
    log->manager = &m;
  }
  std::vector<std::string> ids;
  for (int i = 0; i < 10; ++i) ids.push_back(enqueue_paper(m, "S" + std::to_string(i)));
  m.start();
  for (const auto& id : ids) ASSERT_TRUE(wait_status(id, STATUS_DONE));
  ASSERT_TRUE(eventually([&] { return !config_.snapshot().document()["last_backup"].get<std::string>().empty(); }));
  {
    std::lock_guard lock(log->mutex);
    // At least one and not exactly one: the rule under test is when a backup runs, and each one
    // recorded must have found nothing pending or being graded.
    ASSERT_GE(log->counts_at_backup.size(), 1u);
    for (auto& c : log->counts_at_backup) {
      EXPECT_EQ(c[QueueStatus::pending], 0);
      EXPECT_EQ(c[QueueStatus::grading], 0);
    }
  }
  EXPECT_EQ(fs::exists(dest / BACKUP_FOLDER_NAME / "history"), true);
  // The saver writes it to config.json too, just after the change.
  EXPECT_TRUE(eventually([&] {
    return fs::exists(config_path()) &&
           read_json_file(config_path())["last_backup"] == config_.snapshot().document()["last_backup"];
  }));
}

TEST_F(QueueManagerTest, NoAutomaticBackupWithoutAFolderAndBackupNowReportsErrors) {
  std::atomic<int> backups{0};
  QueueServices s = fast_services();
  s.run_backup = [&](const std::string& dest, const BackupProgress&) {
    ++backups;
    return run_backup(dest);
  };
  set_config("auto_backup_enabled", true);
  set_config("backup_folder", "");
  GradeQueueManager& m = make_manager(s);
  m.start();
  const std::string id = enqueue_paper(m);
  ASSERT_TRUE(wait_status(id, STATUS_DONE));
  // Stops the manager before the counter is read, so the zero is not just a backup that had yet to
  // begin.
  m.stop();
  EXPECT_EQ(backups.load(), 0);
  // Written out instead of using EXPECT_THROW because the message is checked too. FAIL returns
  // from the test when nothing is thrown.
  try {
    m.run_backup_now();
    FAIL() << "expected BackupError";
  } catch (const BackupError& e) {
    EXPECT_STREQ(e.what(), "No backup folder is set. Choose one in Settings first.");
  }
  EXPECT_EQ(config_.snapshot().document()["last_backup"], default_config().document()["last_backup"]);
}

TEST_F(QueueManagerTest, BackupNowTellsItsProgressAndStillStampsTheTime) {
  QueueServices s = fast_services();
  // Passes the progress callback on; the wrappers in the other backup tests drop it.
  s.run_backup = [](const std::string& dest, const BackupProgress& progress) { return run_backup(dest, progress); };
  // These two files are all the backup is expected to copy, so the total is 2 and the reports run
  // from (0, 2), before the first copy, to (2, 2).
  spit(get_app_dir() / "history/h1.json", "{}");
  spit(get_app_dir() / "rubrics/r1.json", "{}");
  set_config("backup_folder", (app_.path() / "backup").string());
  GradeQueueManager& m = make_manager(s);
  std::vector<std::pair<int, int>> told;
  const Json summary = m.run_backup_now([&](int done, int total) { told.emplace_back(done, total); });
  ASSERT_FALSE(told.empty());
  EXPECT_EQ(told.front(), std::make_pair(0, 2));
  EXPECT_EQ(told.back(), std::make_pair(2, 2));
  EXPECT_EQ(summary["files_copied"], 2);
  EXPECT_EQ(config_.snapshot().document()["last_backup"], summary["timestamp"]);
}

TEST_F(QueueManagerTest, IdleWorkersSleepUntilThereIsWork) {
  // Every worker asks the configuration for the concurrency each time it
  // wakes, so the number of asks counts the wakes.
  std::atomic<int> asks{0};
  // Made directly and not through make_manager, because the configuration getter itself has to be
  // replaced to count the asks.
  manager_ = std::make_unique<GradeQueueManager>(
      [this, &asks] {
        ++asks;
        return config_.snapshot();
      },
      nullptr, fast_services());
  GradeQueueManager& m = *manager_;
  m.start();
  ASSERT_TRUE(eventually([&] { return asks.load() >= MAX_GRADING_CONCURRENCY; }));
  // Gives workers that are still on their way to sleep time to settle before the count is taken.
  // The longer sleep after it would then show any worker that wakes on a timer of up to about 1.5
  // seconds.
  std::this_thread::sleep_for(200ms);
  const int settled = asks.load();
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(asks.load(), settled) << "an idle worker woke without work";
  // Work still wakes them.
  const std::string id = enqueue_paper(m, "Anna");
  ASSERT_TRUE(wait_status(id, STATUS_DONE));
  // The getter refers to the local counter, so the manager has to go before the counter does.
  manager_.reset();
}

TEST_F(QueueManagerTest, PapersGradedTogetherShareQueueFileWritesAndTheFileEndsUpToDate) {
  auto writes = std::make_shared<std::atomic<int>>(0);
  QueueServices s = fast_services();
  s.save_capture_queue = [writes, real = s.save_capture_queue](const Json& items) {
    ++*writes;
    real(items);
  };
  set_config("grading_concurrency", 6);
  GradeQueueManager& m = make_manager(s);
  constexpr int PAPERS = 12;
  std::vector<std::string> ids;
  for (int i = 0; i < PAPERS; ++i) ids.push_back(enqueue_paper(m, "S" + std::to_string(i)));
  ASSERT_EQ(writes->load(), PAPERS) << "each paper is on disk as it is queued";
  m.start();
  for (const auto& id : ids) ASSERT_TRUE(wait_status(id, STATUS_DONE));
  // Start writes once; then each paper writes its entry's id before the entry
  // and, the last one out, the done papers: never a write of its own for
  // "grading" or for each paper done.
  ASSERT_TRUE(eventually([&] {
    const Json stored = read_json_file(get_app_dir() / "capture_queue.json");
    return std::all_of(stored.begin(), stored.end(), [](const Json& item) { return item["status"] == STATUS_DONE; });
  }));
  // For 12 papers the limit is 12 + 1 + 24 = 37 writes; one more write per paper, say for grading,
  // could take it to 49.
  EXPECT_LE(writes->load(), PAPERS + 1 + 2 * PAPERS);
  const Json stored = read_json_file(get_app_dir() / "capture_queue.json");
  // all_of is true for an empty array, so the size has to be checked separately to show that no
  // paper was lost.
  ASSERT_EQ(stored.size(), static_cast<std::size_t>(PAPERS));
  for (const auto& item : stored)
    EXPECT_EQ(stored_entry(item["history_entry_id"])->at("student_name"), item["student_name"]);
}

}  // namespace
}  // namespace penrova::testing
