// A grading process killed outright (SIGKILL) in the middle of its work
// leaves only whole files behind, and its unfinished papers are graded again
// at the next start.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <set>

#include "penrova/queue/queue_state.h"
#include "penrova/storage/stores.h"
#include "queue_fixture.h"

extern char** environ;

namespace penrova::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::size_t json_files_in(const fs::path& dir) {
  std::size_t n = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) n += e.path().extension() == ".json";
  return n;
}

class CrashSafetyTest : public QueueFixture {
 public:
  fs::path child_path() const { return fs::path(PENROVA_BINARY_DIR) / "tests" / "queue_crash_child"; }

  pid_t spawn_child(std::vector<std::string> extra) {
    std::vector<std::string> words = {child_path().string(), get_app_dir().string(), fake_.base_url()};
    for (auto& w : extra) words.push_back(std::move(w));
    std::vector<char*> args;
    for (auto& w : words) args.push_back(w.data());
    args.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ), 0);
    return pid;
  }
};

TEST_F(CrashSafetyTest, KilledWhileGradingLeavesWholeFilesAndUnfinishedPapersComeBackPending) {
  ASSERT_TRUE(fs::exists(child_path())) << "build the queue_crash_child target first";
  constexpr int PAPERS = 40;
  // Replies come quickly but not at once, so the child is busy writing the
  // queue file, history entries and reports at any moment.
  fake_.set_handler([](const RecordedRequest& r) {
    std::this_thread::sleep_for(15ms);
    return grading_answer(r);
  });

  const pid_t pid = spawn_child({std::to_string(PAPERS), "6"});
  const bool some_done = eventually([&] { return json_files_in(get_app_dir() / "history") >= 8; }, 60s);
  kill(pid, SIGKILL);
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  ASSERT_TRUE(some_done) << "the child graded too little before the kill";
  ASSERT_TRUE(WIFSIGNALED(wstatus));

  // Every stored file is whole; a temporary file left by the kill is never
  // mistaken for a record (it has its own name and is ignored by readers).
  Json queue = read_json_file(get_app_dir() / "capture_queue.json");
  ASSERT_TRUE(queue.is_array());
  ASSERT_EQ(queue.size(), static_cast<std::size_t>(PAPERS)) << "all papers were queued before the first grade";
  int unfinished = 0;
  for (const auto& item : queue) {
    const std::string status = item["status"];
    unfinished += status == STATUS_PENDING || status == STATUS_GRADING;
  }
  EXPECT_GT(unfinished, 0) << "killed too late to show anything";
  for (const auto& e : fs::directory_iterator(get_app_dir() / "history")) {
    if (e.path().extension() != ".json") continue;
    SCOPED_TRACE(e.path().string());
    EXPECT_NO_THROW(read_json_file(e.path()));
  }

  // Restart: every paper that was pending or grading is graded again.
  GradeQueueManager& m = make_manager();
  m.start();
  for (const auto& item : queue) {
    const std::string status = item["status"];
    if (status == STATUS_PENDING || status == STATUS_GRADING) {
      ASSERT_TRUE(wait_status(item["id"], STATUS_DONE)) << status_of(item["id"]);
    } else {
      EXPECT_EQ(*this->item(item["id"]), item);
    }
  }
  EXPECT_EQ(m.counts()[QueueStatus::done], PAPERS);
  std::set<std::string> graded;
  for (const auto& entry : stored_history()) graded.insert(entry["student_name"].get<std::string>());
  EXPECT_EQ(graded.size(), static_cast<std::size_t>(PAPERS));

  // Nothing graded twice, nothing filed without its paper: each paper (one
  // student name each) has exactly one entry, the one its item points at.
  std::map<std::string, int> entries_of;  // student name -> entries
  for (const auto& queued : queue) entries_of[queued["student_name"]] = 0;
  ASSERT_EQ(entries_of.size(), static_cast<std::size_t>(PAPERS));
  for (const auto& entry : stored_history()) {
    auto paper = entries_of.find(entry["student_name"]);
    ASSERT_NE(paper, entries_of.end()) << "an entry without its paper: " << entry.dump();
    ++paper->second;
  }
  for (const auto& [name, count] : entries_of) EXPECT_EQ(count, 1) << name;
  for (const auto& queued : queue) {
    const auto entry = stored_entry((*item(queued["id"]))["history_entry_id"]);
    ASSERT_TRUE(entry.has_value()) << queued["id"];
    EXPECT_EQ((*entry)["student_name"], queued["student_name"]);
  }
}

// Where a grading is cut short: just after its history entry was written,
// before the queue file could record the paper as done. The save throws the
// way a worker leaves when the process goes, and the queue file is kept as it
// stood at that moment.
struct CutShortAfterSave {
  std::mutex mutex;
  bool armed = false;
  bool hit = false;
  std::string queue_file;

  static QueueServices wrap(const std::shared_ptr<CutShortAfterSave>& cut, QueueServices s) {
    s.save_history_entry = [cut, real = s.save_history_entry](HistoryEntry& entry) {
      const std::string id = real(entry);
      std::lock_guard lock(cut->mutex);
      if (!cut->armed) return id;
      cut->armed = false;
      cut->hit = true;
      cut->queue_file = slurp(get_app_dir() / "capture_queue.json");
      throw QueueClosed{};
    };
    return s;
  }
  bool was_hit() {
    std::lock_guard lock(mutex);
    return hit;
  }
};

// Which grading of a paper the cut falls on.
enum class Cut { first_grading, regrade, regrade_from_text };

const std::string TEACHERS_TEXT = "I like cats.";

// Grades one paper (and, for a regrade, grades it once more from the queue
// list or from the teacher's text), cuts that grading short just after its
// entry was saved, restarts, and checks the paper was graded again into that
// same entry.
void cut_short_and_restart(CrashSafetyTest& t, Cut where) {
  const bool regrade = where != Cut::first_grading;
  std::atomic<int> graded{0};
  t.fake_.set_handler([&](const RecordedRequest& r) {
    const std::string prompt = r.prompt();
    const bool grading = prompt.rfind(DIRECT_PROMPT_START, 0) == 0 || prompt.find(TEACHERS_TEXT) != std::string::npos;
    if (grading) return FakeReply::completion(graded_reply(++graded));
    return grading_answer(r);
  });
  auto cut = std::make_shared<CutShortAfterSave>();
  auto arm = [&] {
    std::lock_guard lock(cut->mutex);
    cut->armed = true;
  };
  GradeQueueManager& first = t.make_manager(CutShortAfterSave::wrap(cut, t.fast_services()));
  first.start();
  if (!regrade) arm();
  std::string id = first.enqueue(
      {.image_paths = {t.make_page()}, .settings = {.target = {.rubric = test_rubric()}, .student_name = "Anna"}});
  if (regrade) {
    ASSERT_TRUE(t.wait_status(id, STATUS_DONE));
    arm();
    if (where == Cut::regrade) {
      ASSERT_TRUE(first.regrade(id));
    } else {
      // From History: the paper's item has long left the list.
      Rubric rubric(test_rubric(""));
      const std::string rubric_id = save_rubric(rubric);
      HistoryEntry entry = *load_history_entry((*t.item(id))["history_entry_id"]);
      entry.set_rubric_id(rubric_id);
      save_history_entry(entry);
      first.remove(id);
      id = first.regrade_history_entry_from_text(entry.id(), TEACHERS_TEXT);
      ASSERT_FALSE(id.empty());
    }
  }
  ASSERT_TRUE(eventually([&] { return cut->was_hit(); }));
  t.manager_.reset();
  spit(get_app_dir() / "capture_queue.json", cut->queue_file);

  // The queue file as the cut left it already names the entry just written.
  const Json left = read_json_file(get_app_dir() / "capture_queue.json");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0]["status"], STATUS_GRADING);
  const std::string entry_id = left[0]["history_entry_id"];
  ASSERT_TRUE(stored_entry(entry_id).has_value());
  ASSERT_EQ(stored_history().size(), 1u);

  // Restart: graded once more, into the same entry.
  t.fake_.clear();
  t.make_manager().start();
  ASSERT_TRUE(t.wait_status(id, STATUS_DONE));
  EXPECT_EQ((*t.item(id))["history_entry_id"], entry_id);
  const auto history = stored_history();
  ASSERT_EQ(history.size(), 1u);
  const Json& entry = history[0];
  EXPECT_EQ(entry["id"], entry_id);
  EXPECT_EQ(entry["result"]["total_awarded"], regrade ? 3 : 2);
  if (!regrade) {
    EXPECT_FALSE(entry.contains("previous_results")) << entry.dump(2);
  } else {
    // Only the grading before the regrade: the cut-short one does not count.
    ASSERT_EQ(entry["previous_results"].size(), 1u) << entry.dump(2);
    EXPECT_EQ(entry["previous_results"][0]["result"]["total_awarded"], 1);
    EXPECT_EQ(entry["regraded_count"], 1);
  }
  if (where == Cut::regrade_from_text) {
    // Taken up again, it is still the teacher's text that is graded, with no page.
    for (const auto& r : t.fake_.requests()) EXPECT_TRUE(r.image_urls().empty());
    EXPECT_EQ(entry["result"]["transcription"], TEACHERS_TEXT);
    EXPECT_EQ(entry["transcription_edited_by_teacher"], true);
  }
}

TEST_F(CrashSafetyTest, AFirstGradingCutShortAfterItsEntryWasSavedIsGradedAgainIntoThatEntry) {
  cut_short_and_restart(*this, Cut::first_grading);
}

TEST_F(CrashSafetyTest, ARegradeCutShortAfterItsEntryWasSavedKeepsOnlyTheRealEarlierResult) {
  cut_short_and_restart(*this, Cut::regrade);
}

TEST_F(CrashSafetyTest, ARegradeFromTheTeachersTextCutShortIsTakenUpAgainFromThatText) {
  cut_short_and_restart(*this, Cut::regrade_from_text);
}

}  // namespace
}  // namespace penrova::testing
