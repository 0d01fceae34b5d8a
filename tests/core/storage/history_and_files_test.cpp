// History store, roster, queue files, capture names and export names.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>

#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/clock.h"
#include "penrova/foundation/paths.h"
#include "penrova/storage/config.h"
#include "penrova/storage/stores.h"
#include "support/history_docs.h"
#include "support/test_support.h"

namespace penrova {
namespace {
namespace fs = std::filesystem;
using testing::save_entry;
using testing::slurp;
using testing::spit;
using testing::stored_entry;
using testing::stored_history;
using namespace std::chrono_literals;

/// Freezes the clock for one test and restores the real one afterwards.
class FrozenClock {
 public:
  // The installed function holds its own share of the time point, so set() can move the clock
  // without installing a new function, and the pointer stays valid for as long as the clock keeps
  // that function.
  explicit FrozenClock(clock::TimePoint t) : now_(std::make_shared<clock::TimePoint>(t)) {
    clock::set_clock_for_tests([now = now_] { return *now; });
  }
  // As a destructor this also runs when a failed ASSERT leaves the test early, so the frozen time
  // does not reach the next test.
  ~FrozenClock() { clock::set_clock_for_tests(nullptr); }
  void set(clock::TimePoint t) { *now_ = t; }

 private:
  std::shared_ptr<clock::TimePoint> now_;
};

// A fixed moment in 2025; each test offsets it so capture stamps never repeat
// between tests of this executable.
clock::TimePoint base_time(int days) {
  return clock::TimePoint(std::chrono::sys_days(std::chrono::year{2025} / 3 / 1).time_since_epoch()) + 12h +
         std::chrono::days(days);
}

TEST(HistoryStore, IdsComeFromTheClockAndDifferWithinOneSecond) {
  testing::TempAppDir app;
  FrozenClock frozen(base_time(0));
  const std::string stamp = clock::compact_local(base_time(0));
  Json first = {{"student_name", "Anna"}};
  Json second = {{"student_name", "Ben"}};
  // Both saves happen at the same frozen moment, so the time part of the two ids is equal and the
  // six hex digits after it have to tell them apart.
  const std::string a = save_entry(first);
  const std::string b = save_entry(second);
  EXPECT_NE(a, b);
  for (const auto& id : {a, b}) {
    EXPECT_TRUE(std::regex_match(id, std::regex(stamp + "_[0-9a-f]{6}"))) << id;
  }
  // The save puts the new id into the caller's document, which is what lets a later save of the
  // same document find its file.
  EXPECT_EQ(first["id"], a);
}

TEST(HistoryStore, ListsNewestFirstWholeAndSkipsDamagedEntries) {
  testing::TempAppDir app;
  FrozenClock frozen(base_time(0));  // 1 March
  Json older = {{"student_name", "Older"}, {"result", {{"total_awarded", 8}}}};
  const std::string older_id = save_entry(older);
  frozen.set(base_time(1));  // 2 March
  Json newer = {{"student_name", "Newer"}};
  const std::string newer_id = save_entry(newer);
  // The two bad files carry names from 2099, so they would head the list if they were not skipped.
  // The second is valid JSON but an array, which is not an entry.
  spit(get_app_dir() / "history" / "20991231_000000_badbad.json", "{ not json");
  spit(get_app_dir() / "history" / "20991231_000000_arrays.json", "[]");
  spit(get_app_dir() / "history" / "20000101_000000_000000.json", R"({"id": "wrong", "student_name": "Oldest"})");

  const auto entries = stored_history();
  // Five files are in the folder and three are listed; a bad file does not stop the readable ones
  // from being returned.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0]["id"], newer_id);
  EXPECT_EQ(entries[1]["id"], older_id);
  EXPECT_EQ(entries[1]["result"]["total_awarded"], 8);
  EXPECT_EQ(entries[2]["id"], "20000101_000000_000000");  // the file name wins
  EXPECT_EQ(entries[2]["student_name"], "Oldest");
}

TEST(HistoryStore, ResaveOverwritesAndBadLoadsGiveNull) {
  testing::TempAppDir app;
  Json entry = {{"student_name", "Anna"}, {"result", {{"total_awarded", 5}}}};
  const std::string id = save_entry(entry);
  // The document already carries the id from its first save, so this save replaces that file
  // rather than adding a second one.
  entry["result"]["total_awarded"] = 9;
  EXPECT_EQ(save_entry(entry), id);
  EXPECT_EQ(stored_history().size(), 1u);
  EXPECT_EQ(stored_entry(id)->at("result")["total_awarded"], 9);

  spit(get_app_dir() / "history" / "damaged.json", "{");
  // This file exists and holds a valid object, so the empty result for "../victim" comes from
  // refusing the id and not from a missing or unreadable file.
  spit(get_app_dir() / "victim.json", "{}");
  for (const std::string bad : {"missing", "damaged", "../victim", "", ".."}) {
    EXPECT_EQ(stored_entry(bad), std::nullopt) << bad;
  }
  // Deleting treats the two kinds of unusable id differently: a path-like id throws, while an id
  // whose file is already gone is accepted quietly, as the last line shows.
  EXPECT_THROW(delete_history_entry("../victim"), StoreError);
  EXPECT_TRUE(fs::exists(get_app_dir() / "victim.json"));
  delete_history_entry(id);
  EXPECT_EQ(stored_entry(id), std::nullopt);
  EXPECT_NO_THROW(delete_history_entry(id));
}

// A grading worker's save and the History page's listing meet mid-write: the
// listing sees the old entry whole, and a crash before the rename keeps it.
std::vector<Json> g_listed_mid_write;

TEST(HistoryStore, ListingDuringASaveAndACrashedSaveKeepTheOldEntry) {
  testing::TempAppDir app;
  Json entry = {{"student_name", "Anna"}, {"result", {{"total_awarded", 5}}}};
  const std::string id = save_entry(entry);

  // The hook runs inside the save, before the new file has replaced the old one. It lists the
  // history at that point and then throws, which the save reports as a FileError. What it saw goes
  // into the variable above because the hook captures nothing.
  set_atomic_write_hook_for_tests([](const fs::path&) {
    g_listed_mid_write = stored_history();
    throw std::runtime_error("power cut");
  });
  entry["result"]["total_awarded"] = 9;
  entry["result"]["transcription"] = std::string(100000, 'x');
  EXPECT_THROW(save_entry(entry), FileError);
  // The hook applies to later atomic writes too, so it must be removed before another save.
  // EXPECT_THROW does not leave the test on failure, so this line is still reached.
  set_atomic_write_hook_for_tests(nullptr);

  ASSERT_EQ(g_listed_mid_write.size(), 1u);
  EXPECT_EQ(g_listed_mid_write[0]["result"]["total_awarded"], 5);
  const auto stored = stored_entry(id);
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ((*stored)["result"], Json({{"total_awarded", 5}}));
  // One directory entry means that the failed save left no temporary file beside the old one.
  EXPECT_EQ(std::distance(fs::directory_iterator(get_app_dir() / "history"), fs::directory_iterator()), 1);
}

TEST(Roster, WritingTrimsDropsEmptiesAndCaseInsensitiveDuplicates) {
  testing::TempAppDir app;
  EXPECT_TRUE(load_roster().empty());
  save_roster({"  Anna ", "", "Ben", "ANNA", "   ", "\xE5\xBC\xA0\xE4\xBC\x9F", "ben"});
  EXPECT_EQ(load_roster(), (std::vector<std::string>{"Anna", "Ben", "\xE5\xBC\xA0\xE4\xBC\x9F"}));
  EXPECT_EQ(slurp(get_app_dir() / "roster.json"), "[\n  \"Anna\",\n  \"Ben\",\n  \"\\u5f20\\u4f1f\"\n]");

  for (const char* content : {"{oops", R"({"students": ["x"]})"}) {
    spit(get_app_dir() / "roster.json", content);
    EXPECT_TRUE(load_roster().empty()) << content;
  }
  // In a proper list, items that are not text are skipped one by one; they do not empty the roster
  // as a wrong outer shape does.
  spit(get_app_dir() / "roster.json", R"(["Anna", 7, null, "Ben"])");
  EXPECT_EQ(load_roster(), (std::vector<std::string>{"Anna", "Ben"}));
}

TEST(QueueFiles, RoundTripAndDamagedContentCountsAsEmpty) {
  testing::TempAppDir app;
  struct QueueFile {
    const char* name;
    Json (*load)();
    void (*save)(const Json&);
  };
  // The file queue's typed list, seen as the documents it stores.
  Json (*load_jobs)() = [] {
    Json list = Json::array();
    for (const FileJob& job : load_file_queue()) list.push_back(job.document());
    return list;
  };
  void (*save_jobs)(const Json&) = [](const Json& list) {
    std::vector<FileJob> jobs;
    for (const auto& item : list) jobs.emplace_back(item);
    save_file_queue(jobs);
  };
  const QueueFile files[] = {{"capture_queue.json", load_capture_queue, save_capture_queue},
                             {"file_queue.json", load_jobs, save_jobs}};
  for (const auto& f : files) {
    SCOPED_TRACE(f.name);
    // No file has been written yet, and that reads as an empty list.
    EXPECT_EQ(f.load(), Json::array());
    const Json items = Json::array({{{"id", "a1b2c3d4"}, {"status", "pending"}}, {{"id", "b"}}});
    f.save(items);
    EXPECT_EQ(f.load(), items);
    // The contents are a cut-off list, an object and a text. The last two parse without error, so
    // it is the check for a list that turns them away.
    for (const char* content : {"[{\"id\":", R"({"id": "x"})", "\"text\""}) {
      spit(get_app_dir() / f.name, content);
      EXPECT_EQ(f.load(), Json::array()) << content;
    }
  }
}

TEST(CapturePath, UniqueWithinTheSameSecondWithoutCreatingFiles) {
  testing::TempAppDir app;
  FrozenClock frozen(base_time(10));
  const std::string stamp = clock::compact_local(base_time(10));
  const fs::path captures = get_app_dir() / "captures";
  // A file left by an earlier run holds the plain name already.
  spit(captures / ("capture_" + stamp + ".png"), "x");

  std::set<fs::path> seen;
  // None of the returned paths is created, so looking at the disk alone would give the same name
  // three times. The names already handed out in this run have to be remembered as well.
  for (int i = 0; i < 3; ++i) {
    const fs::path p = new_capture_path(".png");
    EXPECT_EQ(p.parent_path(), captures);
    const std::string name = path_to_utf8(p.filename());
    EXPECT_TRUE(name.starts_with("capture_" + stamp)) << name;
    EXPECT_TRUE(name.ends_with(".png")) << name;
    EXPECT_FALSE(fs::exists(p)) << name;
    EXPECT_TRUE(seen.insert(p).second) << name;
  }

  // In a new second nothing is taken, so the name is the plain stamp without an addition, and the
  // extension defaults to .jpg.
  frozen.set(base_time(11));
  EXPECT_EQ(new_capture_path().filename(), "capture_" + clock::compact_local(base_time(11)) + ".jpg");
}

TEST(ExportPath, NumbersFreeNamesAndKeepsThemInsideTheFolder) {
  testing::TempAppDir app;
  const fs::path folder = get_app_dir() / "out" / "nested";
  // The colon becomes an underscore, and the call creates both missing folder levels. It does not
  // create the export file, so the tests write empty files to take up names; numbering then starts
  // at (2).
  EXPECT_EQ(unique_export_path(folder, "Class 7: Results"), folder / "Class 7_ Results.xlsx");
  EXPECT_TRUE(fs::is_directory(folder));
  spit(folder / "Class 7_ Results.xlsx", "");
  EXPECT_EQ(unique_export_path(folder, "Class 7: Results"), folder / "Class 7_ Results (2).xlsx");
  spit(folder / "Class 7_ Results (2).xlsx", "");
  EXPECT_EQ(unique_export_path(folder, "Class 7: Results"), folder / "Class 7_ Results (3).xlsx");

  // Names that are blank or just dots become "unknown". Separators turn into underscores, which
  // keeps "../../evil" a single file name inside the folder. CON is a reserved device name on
  // Windows, so it gets an underscore.
  const struct {
    const char* base;
    const char* file;
  } cases[] = {
      {"   ", "unknown.xlsx"}, {"..", "unknown.xlsx"}, {"../../evil", ".._.._evil.xlsx"}, {"CON", "CON_.xlsx"}};
  for (const auto& c : cases) EXPECT_EQ(unique_export_path(folder, c.base), folder / c.file) << c.base;

  EXPECT_EQ(default_export_folder(), get_app_dir() / "exports");
  EXPECT_TRUE(fs::is_directory(get_app_dir() / "exports"));
}

}  // namespace
}  // namespace penrova
