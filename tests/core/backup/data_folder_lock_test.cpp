// A backup never runs while a team sync holds the data folders.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

#include "penrova/backup/backup_runner.h"
#include "penrova/backup/data_folder_lock.h"

namespace penrova {
namespace {

TEST(DataFolderLock, ABackupWaitsForTheSyncHoldingTheFolders) {
  std::atomic<bool> copied{false};
  BackupRunner runner([&copied](const std::string&, const BackupProgress&) {
    copied = true;
    return Json{{"files_copied", 0}, {"timestamp", "2025-03-01T12:00:00"}};
  });
  std::unique_lock sync(data_folder_lock());
  auto backup = std::async(std::launch::async, [&runner] { return runner.run("/backups"); });
  EXPECT_EQ(backup.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  EXPECT_FALSE(copied);
  sync.unlock();
  EXPECT_EQ(backup.get()["files_copied"], 0);
  EXPECT_TRUE(copied);
  // And the lock is free again once the backup is over.
  EXPECT_TRUE(std::unique_lock(data_folder_lock(), std::try_to_lock).owns_lock());
}

}  // namespace
}  // namespace penrova
