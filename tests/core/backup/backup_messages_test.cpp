/*
 * Checks the record a backup leaves behind and the texts shown while it runs and when it ends. A
 * BackupResult is turned into JSON and read back, with missing or badly typed members falling back
 * to defaults instead of raising an error. The same record then decides the end message: an empty
 * failure list means a complete backup, and a filled one gives an incomplete backup that names the
 * first few files. Counts in the progress caption and of failed files are grouped by thousands.
 */
#include "penrova/backup/backup_messages.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace penrova {
namespace {

TEST(BackupResultRecord, ReadsWhatItWritesAndDefaultsWhatIsMissing) {
  const BackupResult full{7, "2025-10-13T09:00:00", {"history/a.json", "classes/b.json"}};
  const BackupResult back = BackupResult::from_json(full.to_json());
  EXPECT_EQ(back.files_copied, 7);
  EXPECT_EQ(back.timestamp, "2025-10-13T09:00:00");
  EXPECT_EQ(back.failed_files, full.failed_files);
  // A clean run's record has no list at all.
  EXPECT_FALSE((BackupResult{3, "t", {}}.to_json().contains("failed_files")));
  // The last record is an object with wrong types inside: the count "7" is text and reads as 0,
  // while the list keeps its one string and drops the number.
  for (const Json& odd : {Json(), Json::array(), Json::parse(R"({"files_copied": "7", "failed_files": [1, "x"]})")}) {
    const BackupResult r = BackupResult::from_json(odd);
    EXPECT_EQ(r.files_copied, 0) << odd;
    EXPECT_EQ(r.timestamp, "") << odd;
    // Only the object can yield a file name. Null and the array have no members to read.
    EXPECT_EQ(r.failed_files, (odd.is_object() ? std::vector<std::string>{"x"} : std::vector<std::string>{})) << odd;
  }
}

TEST(BackupResultRecord, TheStoredTimestampIsTakenAsTheRecordHoldsIt) {
  // stored_timestamp hands back the raw JSON value, so the number 5 below stays a number, unlike
  // from_json, which holds the timestamp as a string.
  EXPECT_EQ(BackupResult::stored_timestamp(BackupResult{1, "2025-10-13T09:00:00", {}}.to_json()),
            "2025-10-13T09:00:00");
  EXPECT_EQ(BackupResult::stored_timestamp(Json::parse(R"({"timestamp": 5})")), 5);
  // With no timestamp to find, the answer is an empty string rather than null.
  for (const Json& none : {Json(), Json::array(), Json::object()})
    EXPECT_EQ(BackupResult::stored_timestamp(none), "") << none;
}

TEST(BackupMessages, ProgressCaptionGroupsThousands) {
  // The total alone picks the noun: 0 of 0 says "files", and only a total of 1 says "file".
  const std::tuple<int, int, const char*> cases[] = {
      {120, 3400, "Copied 120 of 3,400 files"},
      {0, 0, "Copied 0 of 0 files"},
      {0, 1, "Copied 0 of 1 file"},
      {1, 1, "Copied 1 of 1 file"},
      {12345, 1234567, "Copied 12,345 of 1,234,567 files"},
  };
  for (const auto& [done, total, text] : cases) EXPECT_EQ(backup_progress_caption(done, total), text);
}

TEST(BackupMessages, EndMessageIsTheUsualOneOrNamesUpToFiveFailures) {
  const BackupEndMessage ok = backup_end_message(BackupResult{12, "t", {}});
  EXPECT_EQ(ok.title, "Backup complete");
  EXPECT_EQ(ok.text, "Copied 12 new/changed file(s).");
  EXPECT_TRUE(ok.complete);

  // A failure makes the run incomplete even when nothing was copied, and a single one is worded "1
  // file".
  const BackupEndMessage one = backup_end_message(BackupResult{0, "t", {"history/a.json"}});
  EXPECT_EQ(one.title, "Backup incomplete");
  EXPECT_EQ(one.text, "Backup finished, but 1 file could not be copied: history/a.json. Copied 0 new/changed file(s).");
  EXPECT_FALSE(one.complete);

  const BackupEndMessage three = backup_end_message(BackupResult{117, "t", {"a", "b", "c"}});
  EXPECT_EQ(three.text, "Backup finished, but 3 files could not be copied: a, b, c. Copied 117 new/changed file(s).");

  // Five failures are the most that are all named, so there is no "and more" tail yet.
  const BackupEndMessage five = backup_end_message(BackupResult{1, "t", {"a", "b", "c", "d", "e"}});
  EXPECT_EQ(five.text,
            "Backup finished, but 5 files could not be copied: a, b, c, d, e. Copied 1 new/changed file(s).");

  std::vector<std::string> many;
  // Of 1203 failures, f0 to f4 are named and 1203 - 5 = 1198 are counted, with a thousands
  // separator in both numbers.
  for (int i = 0; i < 1203; ++i) many.push_back("f" + std::to_string(i));
  const BackupEndMessage lots = backup_end_message(BackupResult{2, "t", many});
  EXPECT_EQ(lots.text,
            "Backup finished, but 1,203 files could not be copied: f0, f1, f2, f3, f4 and 1,198 more. "
            "Copied 2 new/changed file(s).");
}

}  // namespace
}  // namespace penrova
