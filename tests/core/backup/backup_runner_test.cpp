// The rules of the backups the queue starts: when an automatic one is due,
// one automatic backup at a time, and the time recorded afterwards.
#include <gtest/gtest.h>

#include "penrova/backup/backup_runner.h"

namespace penrova {
namespace {

TEST(BackupRunner, AnAutomaticBackupNeedsTheSwitchAndAFolder) {
  struct Case {
    Json config;
    std::optional<std::string> folder;
  };
  // Only the first case has both a switch that is the boolean true and a folder that is not empty.
  // The text "yes" and an absent switch both count as off.
  const Case cases[] = {
      {{{"auto_backup_enabled", true}, {"backup_folder", "/b"}}, "/b"},
      {{{"auto_backup_enabled", true}, {"backup_folder", ""}}, std::nullopt},
      {{{"auto_backup_enabled", false}, {"backup_folder", "/b"}}, std::nullopt},
      {{{"auto_backup_enabled", "yes"}, {"backup_folder", "/b"}}, std::nullopt},
      {{{"backup_folder", "/b"}}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BackupRunner::auto_backup_folder(AppConfig(c.config)), c.folder) << c.config.dump();
}

TEST(BackupRunner, OneAutomaticBackupAtATimeAndTheTimeIsRecorded) {
  std::vector<std::string> runs;
  // The copying is passed in as a function, so the test sees which folder the runner asks for
  // without touching a disk.
  BackupRunner runner([&](const std::string& folder, const BackupProgress&) {
    runs.push_back(folder);
    return Json{{"files_copied", 3}, {"timestamp", "2025-03-04T19:05:33"}};
  });
  ASSERT_TRUE(runner.begin_auto());
  // The first begin_auto() holds the single slot until end_auto(), so a second one is turned away,
  // not queued.
  EXPECT_FALSE(runner.begin_auto());
  // run() does not give up the slot itself. The caller pairs begin_auto() with end_auto().
  const Json summary = runner.run("/b");
  runner.end_auto();
  EXPECT_TRUE(runner.begin_auto());
  EXPECT_EQ(runs, std::vector<std::string>{"/b"});

  AppConfig config(Json{{"last_backup", ""}});
  BackupRunner::record(config, summary);
  EXPECT_EQ(config.document()["last_backup"], "2025-03-04T19:05:33");
  // A summary without a timestamp overwrites the earlier time with an empty string.
  BackupRunner::record(config, Json::object());
  EXPECT_EQ(config.document()["last_backup"], "");
}

}  // namespace
}  // namespace penrova
