// The services built before the window, and the end of the close: the queue
// stops, and background jobs are waited for a bounded time, then let go and
// counted so the process entry ends without library teardown.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "penrova/queue/queue_manager.h"
#include "penrova/shell/app_services.h"
#include "penrova/storage/stores.h"
#include "support/test_support.h"

namespace penrova {
namespace {

using namespace std::chrono_literals;

TEST(AppServices, StartUpPreparesTheFoldersAndLoadsTheConfiguration) {
  testing::TempAppDir app_dir;
  AppConfig stored = default_config();
  stored.set_ui_scale(1.25);
  ensure_dirs();
  save_config(stored);
  AppServices services(ServiceOptions{.start_queue = false});
  EXPECT_TRUE(std::filesystem::is_directory(app_dir.path() / "app" / "captures"));
  EXPECT_EQ(services.config().read([](const AppConfig& c) { return c.ui_scale(); }), Json(1.25));
  EXPECT_FALSE(services.queue().running());
  // Given nothing, the pages get the real camera and the AI read.
  EXPECT_TRUE(services.capture_devices());
  EXPECT_TRUE(services.page_names());
}

TEST(AppServices, StartUpMakesTheDataFolderPrivate) {
  testing::TempAppDir app_dir;
  const std::filesystem::path app = app_dir.path() / "app";
  ASSERT_FALSE(std::filesystem::exists(app));
  {
    AppServices services(ServiceOptions{.start_queue = false});
    save_config(default_config());
  }
  namespace fs = std::filesystem;
  EXPECT_EQ(fs::status(app).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(app / "config.json").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// A member nested 80,000 levels deep (160 KB) once overflowed the stack while
// the file was read, at every start. Each file is refused as damaged instead.
TEST(AppServices, StartsWhenEveryStoredFileIsNestedBeyondReason) {
  testing::TempAppDir app_dir;
  const std::filesystem::path app = app_dir.path() / "app";
  const std::string deep = std::string(80000, '[') + std::string(80000, ']');
  const std::string config = R"({"ui_scale": 1.25, "x": )" + deep + "}";
  testing::spit(app / "config.json", config);
  testing::spit(app / "capture_queue.json", "[" + deep + "]");
  testing::spit(app / "file_queue.json", "[" + deep + "]");

  AppServices services(ServiceOptions{.start_queue = false});
  EXPECT_EQ(services.config().read([](const AppConfig& c) { return c.ui_scale(); }), default_config().ui_scale());
  EXPECT_EQ(testing::slurp(app / "config.json.bad"), config) << "kept aside as a damaged file";
  EXPECT_TRUE(services.queue().get_items().empty());
  EXPECT_TRUE(load_file_queue().empty());
}

TEST(AppServices, OneHistoryIndexIsSharedAndRefreshedAsAJob) {
  testing::TempAppDir app_dir;
  ensure_dirs();
  HistoryEntry entry = HistoryEntry::graded_paper();
  entry.set_student_name("Anna");
  const std::string id = save_history_entry(entry);
  AppServices services(ServiceOptions{.start_queue = false});
  HistoryIndex& index = services.history_index();
  EXPECT_EQ(&index, &services.history_index());
  EXPECT_TRUE(index.snapshot()->empty()) << "nothing is read before the first refresh";

  auto job = services.jobs().submit(
      [&index](JobContext& context) { return index.refresh([&context] { return context.cancelled(); }); });
  ASSERT_TRUE(job.wait(30s));
  auto outcome = job.take_outcome();
  ASSERT_TRUE(outcome && outcome->ok());
  EXPECT_TRUE(outcome->value());
  const auto snapshot = services.history_index().snapshot();
  ASSERT_EQ(snapshot->size(), 1u);
  ASSERT_NE(snapshot->find(id), nullptr);
  EXPECT_EQ(snapshot->find(id)->student_name(), "Anna");
}

TEST(AppServices, ShutDownStopsTheQueueAndWaitsForJobsThatComeBack) {
  testing::TempAppDir app_dir;
  AppServices services;
  ASSERT_TRUE(services.queue().running());
  auto job = services.jobs().submit([](JobContext& context) {
    while (!context.cancelled()) std::this_thread::sleep_for(1ms);
  });
  EXPECT_EQ(services.shut_down(10s), 0u);
  EXPECT_FALSE(services.queue().running());
  EXPECT_TRUE(job.finished());
  EXPECT_EQ(services.shut_down(10s), 0u);  // once only
}

TEST(AppServices, AJobStuckInACallIsLetGoAndKeepsTheExitGuardUp) {
  testing::TempAppDir app_dir;
  auto release = std::make_shared<std::atomic<bool>>(false);
  JobHandle<Done> stuck;
  {
    AppServices services(ServiceOptions{.start_queue = false});
    stuck = services.jobs().submit([release](JobContext&) {
      while (!*release) std::this_thread::sleep_for(1ms);  // a driver that ignores the cancel
    });
    // Until only this job is left: the start-up sweep of the work folders is a job too.
    while (services.jobs().running() != 1 || services.jobs().queued() != 0) std::this_thread::sleep_for(1ms);
    EXPECT_EQ(services.shut_down(20ms), 1u);
    EXPECT_TRUE(background_work_outstanding());
  }
  *release = true;
  EXPECT_TRUE(stuck.wait(10s));
  for (int i = 0; i < 2000 && abandoned_jobs() > 0; ++i) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(abandoned_jobs(), 0);
}

}  // namespace
}  // namespace penrova
