// A grading process killed outright (SIGKILL) in the middle of its work
// leaves only whole files behind, and its unfinished papers are graded again
// at the next start.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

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
}

TEST_F(CrashSafetyTest, ProcessExitsPromptlyWithWorkersInsideAModelCall) {
  ASSERT_TRUE(fs::exists(child_path())) << "build the queue_crash_child target first";
  fake_.set_handler([](const RecordedRequest&) { return FakeReply::hang(); });
  const auto started = std::chrono::steady_clock::now();
  const pid_t pid = spawn_child({"4", "3", "300"});
  int wstatus = 0;
  pid_t done = 0;
  const bool exited = eventually([&] { return (done = waitpid(pid, &wstatus, WNOHANG)) == pid; }, 20s);
  if (!exited) {
    kill(pid, SIGKILL);
    waitpid(pid, &wstatus, 0);
  }
  ASSERT_TRUE(exited) << "the process hung at exit";
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  ASSERT_TRUE(WIFEXITED(wstatus)) << "signal " << WTERMSIG(wstatus);
  EXPECT_EQ(WEXITSTATUS(wstatus), 0);
  EXPECT_GE(fake_.request_count(), 3u);  // three workers were inside a call
  Json queue = read_json_file(get_app_dir() / "capture_queue.json");
  EXPECT_EQ(queue.size(), 4u);
}

TEST_F(CrashSafetyTest, ManagerGoneWhileACallIsOutWritesNothingAfterwards) {
  fake_.set_handler([](const RecordedRequest&) { return FakeReply::hang(); });
  auto returned = std::make_shared<std::atomic<bool>>(false);
  QueueServices s = fast_services();
  auto real = s.grade_images;
  s.grade_images = [real, returned](const GradeImagesArgs& args) {
    struct Flag {
      std::shared_ptr<std::atomic<bool>> f;
      ~Flag() { *f = true; }
    } flag{returned};
    return real(args);
  };
  GradeQueueManager& m = make_manager(s);
  s.grade_images = nullptr;  // the manager's copy is now the only other holder of `returned`
  m.start();
  m.enqueue({.image_paths = {make_page()}, .rubric = test_rubric()});
  ASSERT_TRUE(eventually([&] { return fake_.request_count() >= 1; }));
  ASSERT_TRUE(
      eventually([&] { return read_json_file(get_app_dir() / "capture_queue.json")[0]["status"] == "grading"; }));
  const std::string before = slurp(get_app_dir() / "capture_queue.json");
  const auto t0 = std::chrono::steady_clock::now();
  const int detached_before = detached_queue_workers();
  manager_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s) << "the destructor waited for the model call";
  EXPECT_EQ(detached_queue_workers(), detached_before + 1);
  fake_.stop();  // the hung call now fails and the worker comes back
  ASSERT_TRUE(eventually([&] { return returned->load(); }));
  ASSERT_TRUE(eventually([&] { return detached_queue_workers() == detached_before; }));
  // The last worker to leave frees the shared state and with it the services
  // holding the other reference: then no worker is left to write anything.
  ASSERT_TRUE(eventually([&] { return returned.use_count() == 1; }));
  EXPECT_EQ(slurp(get_app_dir() / "capture_queue.json"), before);
  EXPECT_EQ(json_files_in(get_app_dir() / "history"), 0u);
}

}  // namespace
}  // namespace penrova::testing
