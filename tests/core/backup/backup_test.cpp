/*
 * Runs real backups from a temporary application directory into a temporary destination and
 * compares the files on disk with the returned summary. The fixture fills the five folders that
 * are backed up and adds private files outside them. Each test changes one side, through links,
 * obstacles, deletions or new times, and runs the backup again. Copying is one-way and
 * incremental: a second run with nothing changed copies nothing, and files deleted from the
 * application stay in the backup.
 */
#include "penrova/backup/backup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <utility>
#include <vector>

#include "penrova/foundation/clock.h"
#include "penrova/queue/queue_manager.h"
#include "penrova/storage/config.h"
#include "support/test_support.h"

namespace penrova {
namespace {

namespace fs = std::filesystem;
using testing::slurp;
using testing::spit;

// An application directory holding a file in every folder (and a few nested
// ones), plus the things that must never leave the machine.
class Backup : public ::testing::Test {
 protected:
  // Six files lie in the five folders that are backed up, which is where the counts of 6 and 5 in
  // the tests come from. The second group holds the text "private", so a leaked file can be
  // recognized by its content.
  void SetUp() override {
    ensure_dirs();
    for (const char* f : {"rubrics/r1.json", "grade_levels/g1.json", "classes/c1.json", "history/h1.json",
                          "student_work/11.5/Anna/anna_essay.docx", "student_work/11.5/Bob/deep/er/b.txt"})
      write(f, std::string("content of ") + f);
    for (const char* f : {"answer_keys/k1.json", "captures/capture_1.jpg", "teacher_work/11.5/Essay/x.docx",
                          "config.json", "roster.json"})
      write(f, "private");
    dest_ = backup_root_.path() / "Cloud Drive";
  }

  // Dates the file 48 hours back, so that anything a test later writes into the backup is newer
  // than its source.
  void write(const std::string& rel, const std::string& bytes) {
    spit(app() / rel, bytes);
    // A past time with nanoseconds, so a copy that loses precision shows.
    fs::last_write_time(
        app() / rel, fs::file_time_type::clock::now() - std::chrono::hours(48) + std::chrono::nanoseconds(123456789));
  }

  fs::path app() const { return get_app_dir(); }
  fs::path base() const { return dest_ / BACKUP_FOLDER_NAME; }

  // Returns only the number of copied files. Tests that look at failures or the timestamp call
  // run_backup directly.
  int run() { return run_backup(dest_.string())["files_copied"].get<int>(); }

  // Lists regular files only, as paths relative to the backup folder with forward slashes, so the
  // sets compare alike on every platform.
  std::set<std::string> backed_up_files() const {
    std::set<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(base()))
      if (e.is_regular_file()) out.insert(e.path().lexically_relative(base()).generic_string());
    return out;
  }

  // Members are built before SetUp runs, so both temporary directories exist before the folders
  // are made and dest_ is set.
  testing::TempAppDir app_dir_;
  testing::TempDir backup_root_;
  fs::path dest_;
};

TEST_F(Backup, FirstRunCopiesTheFiveFoldersOnlyAndASecondRunNothing) {
  EXPECT_EQ(run(), 6);
  EXPECT_EQ(backed_up_files(),
            (std::set<std::string>{"rubrics/r1.json", "grade_levels/g1.json", "classes/c1.json", "history/h1.json",
                                   "student_work/11.5/Anna/anna_essay.docx", "student_work/11.5/Bob/deep/er/b.txt"}));
  EXPECT_EQ(slurp(base() / "student_work/11.5/Bob/deep/er/b.txt"), "content of student_work/11.5/Bob/deep/er/b.txt");
  // Nothing changed in between, so sizes and times match and every file is skipped.
  EXPECT_EQ(run(), 0);
}

TEST_F(Backup, KeepsModificationTimesAndPermissionBits) {
  // The two files get different bits, so a copy that applied one fixed mode to everything would
  // fail on at least one of them.
  fs::permissions(app() / "history/h1.json", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::permissions(app() / "rubrics/r1.json", fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  run();
  for (const char* f : {"history/h1.json", "rubrics/r1.json", "student_work/11.5/Anna/anna_essay.docx"}) {
    // The times must be equal to the last digit. The next run compares them to decide what
    // changed.
    EXPECT_EQ(fs::last_write_time(base() / f), fs::last_write_time(app() / f)) << f;
    EXPECT_EQ(fs::status(base() / f).permissions(), fs::status(app() / f).permissions()) << f;
  }
}

TEST_F(Backup, CopiesAgainOnlyWhatChanged) {
  run();
  // Touched but unchanged: copied once, then left alone again.
  fs::last_write_time(app() / "classes/c1.json", fs::file_time_type::clock::now());
  EXPECT_EQ(run(), 1);
  // The copy took over the new time, so source and backup match again.
  EXPECT_EQ(run(), 0);

  // A newer backup copy of the same size is trusted; one of another size is replaced.
  spit(base() / "history/h1.json", std::string(slurp(app() / "history/h1.json").size(), 'x'));
  // Its 17 bytes against the source's 26 force a new copy, although the backup is the newer one.
  // For history/h1.json the size is the same, so only the time counts and the x's stay.
  spit(base() / "rubrics/r1.json", "newer but shorter");
  EXPECT_EQ(run(), 1);
  EXPECT_EQ(slurp(base() / "rubrics/r1.json"), "content of rubrics/r1.json");
  EXPECT_EQ(slurp(base() / "history/h1.json"), std::string(slurp(app() / "history/h1.json").size(), 'x'));

  // Deleted from the application directory: stays in the backup.
  fs::remove(app() / "grade_levels/g1.json");
  // Removing a source file is no change to copy, and the backup is never pruned to match.
  EXPECT_EQ(run(), 0);
  EXPECT_TRUE(fs::exists(base() / "grade_levels/g1.json"));
}

TEST_F(Backup, AFileThatCannotBeCopiedIsSkippedAndTheRunGoesOn) {
  fs::create_directories(base() / "history/h1.json");  // a folder where the copy should go
  EXPECT_EQ(run(), 5);
  // The obstacle must survive: the run may not remove a folder to make room for a file.
  EXPECT_TRUE(fs::is_directory(base() / "history/h1.json"));
  // No half-finished copy is left behind under another name.
  const std::set<std::string> files = backed_up_files();
  // Six source files less the blocked one leave five, so a leftover temporary file would already
  // break this count.
  EXPECT_EQ(files.size(), 5u);
  for (const std::string& f : files) EXPECT_FALSE(f.ends_with(".tmp")) << f;
}

TEST_F(Backup, SymbolicLinksAreNeverFollowedOutOfTheDataFolders) {
  testing::TempDir elsewhere;
  spit(elsewhere.path() / "outside.txt", "private");
  // The links cover each way out: a file link deep inside a folder, one directly in a folder, a
  // link to a directory, and a backed-up folder that is itself a link.
  fs::create_symlink(app() / "config.json", app() / "student_work/11.5/Anna/key.docx");
  fs::create_symlink(app() / "answer_keys/k1.json", app() / "history/h2.json");
  fs::create_directory_symlink(elsewhere.path(), app() / "student_work/11.5/outside");
  fs::remove_all(app() / "classes");
  fs::create_directory_symlink(elsewhere.path(), app() / "classes");

  // classes/c1.json went away with its folder, which leaves five real files. None of the four
  // links adds to the count.
  EXPECT_EQ(run(), 5);
  EXPECT_EQ(backed_up_files(),
            (std::set<std::string>{"rubrics/r1.json", "grade_levels/g1.json", "history/h1.json",
                                   "student_work/11.5/Anna/anna_essay.docx", "student_work/11.5/Bob/deep/er/b.txt"}));
  for (const auto& e : fs::recursive_directory_iterator(base())) {
    EXPECT_FALSE(e.is_symlink()) << e.path();
    if (e.is_regular_file()) {
      // Every link target holds the text "private", so finding it in the backup would mean that a
      // link was followed under some other name.
      EXPECT_NE(slurp(e.path()), "private") << e.path();
    }
  }
}

TEST_F(Backup, ProgressCountsEveryFileDealtWithOfAllTheFiles) {
  std::vector<std::pair<int, int>> calls;
  auto record = [&](int done, int total) { calls.emplace_back(done, total); };
  // The first call comes before any file is handled and gives the total. After that there is one
  // call per file, which makes seven calls for six files.
  const std::vector<std::pair<int, int>> expected{{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}};
  EXPECT_EQ(run_backup(dest_.string(), record)["files_copied"], 6);
  EXPECT_EQ(calls, expected);
  // Files already up to date count as dealt with too.
  calls.clear();
  EXPECT_EQ(run_backup(dest_.string(), record)["files_copied"], 0);
  EXPECT_EQ(calls, expected);
}

// Root may read anything, so the failures here are ones no permission lifts:
// a folder where a copy should go, and a file where a folder should be.
TEST_F(Backup, FilesThatCannotBeCopiedAreListedAndTheRestCopied) {
  fs::create_directories(base() / "history/h1.json");
  fs::create_directories(base() / "student_work");
  // One plain file in place of the class folder blocks everything below it, so both students'
  // files fail. With history/h1.json that makes three failures and three copies.
  spit(base() / "student_work/11.5", "a file where the class folder goes");

  const BackupResult result = BackupResult::from_json(run_backup(dest_.string()));
  EXPECT_EQ(result.files_copied, 3);
  // Compared as a set, because the order in which the two student files are met is up to the
  // directory listing.
  EXPECT_EQ(std::set<std::string>(result.failed_files.begin(), result.failed_files.end()),
            (std::set<std::string>{"history/h1.json", "student_work/11.5/Anna/anna_essay.docx",
                                   "student_work/11.5/Bob/deep/er/b.txt"}));
  EXPECT_EQ(result.failed_files.front(), "history/h1.json");  // in the order of BACKED_UP_DIRS
  EXPECT_FALSE(result.timestamp.empty());
  for (const char* f : {"rubrics/r1.json", "grade_levels/g1.json", "classes/c1.json"})
    EXPECT_EQ(slurp(base() / f), std::string("content of ") + f);
  EXPECT_EQ(slurp(base() / "student_work/11.5"), "a file where the class folder goes");

  // Once the obstacles are gone, the next run copies what was missing.
  fs::remove_all(base() / "history/h1.json");
  // Both obstacles have to go before the second run. Failed files need no list of their own to be
  // tried again, as they are simply still missing from the backup.
  fs::remove(base() / "student_work/11.5");
  const BackupResult again = BackupResult::from_json(run_backup(dest_.string()));
  EXPECT_EQ(again.files_copied, 3);
  EXPECT_TRUE(again.failed_files.empty());
}

TEST_F(Backup, AFileDeletedWhileTheRunGoesOnIsNeitherCopiedNorMissing) {
  // Deleted after it was counted, before its turn came.
  const fs::path doomed = app() / "student_work/11.5/Bob/deep/er/b.txt";
  // The file is counted in the total of 6, then removed after the first file is done. The test
  // relies on student_work not being handled first.
  auto delete_early = [&](int done, int) {
    if (done == 1) fs::remove(doomed);
  };
  const BackupResult result = BackupResult::from_json(run_backup(dest_.string(), delete_early));
  EXPECT_EQ(result.files_copied, 5);
  // A file that is gone from the source is no failure to report, so 5 copied and 0 failed do not
  // add up to the 6 counted.
  EXPECT_TRUE(result.failed_files.empty());
  EXPECT_FALSE(fs::exists(base() / "student_work/11.5/Bob/deep/er/b.txt"));
}

TEST_F(Backup, BackupNowWithFailedFilesStillAdvancesTheLastBackup) {
  fs::create_directories(base() / "classes/c1.json");
  Json doc = default_config().document();
  doc["backup_folder"] = dest_.string();
  AppConfig config(doc);
  ASSERT_EQ(config.document()["last_backup"], "");
  // The manager gets a copy of the settings to read and a function that edits the local object.
  // Both lambdas refer to config, so it is declared first and outlives the manager.
  GradeQueueManager manager([&] { return config; }, [&](const std::function<void(AppConfig&)>& edit) { edit(config); });
  const BackupResult result = BackupResult::from_json(manager.run_backup_now());
  EXPECT_EQ(result.failed_files, std::vector<std::string>{"classes/c1.json"});
  EXPECT_EQ(result.files_copied, 5);
  // The time is recorded even though one file failed, and it is the very timestamp from the
  // result, not a second reading of the clock.
  EXPECT_EQ(config.document()["last_backup"], result.timestamp);
  EXPECT_FALSE(result.timestamp.empty());
}

TEST_F(Backup, AFolderThatIsMissingIsSkippedWithoutCreatingIt) {
  // "classes" cannot be a folder here (a file has its name), so it is not there to copy.
  fs::remove_all(app() / "classes");
  spit(app() / "classes", "not a folder");
  EXPECT_EQ(run(), 5);
  EXPECT_FALSE(fs::exists(base() / "classes"));
  EXPECT_TRUE(fs::exists(base() / "grade_levels/g1.json"));
}

TEST_F(Backup, ResultCarriesTheCountAndTheTimeTheRunEnded) {
  // A frozen clock makes the timestamp predictable.
  const auto fixed = std::chrono::system_clock::from_time_t(1760000000);
  clock::set_clock_for_tests([fixed] { return fixed; });
  const Json result = run_backup(dest_.string());
  // The clock is shared by the whole program, so it goes back to normal before the checks and
  // before other tests run.
  clock::set_clock_for_tests(nullptr);
  // Comparing the whole text also proves that a clean run writes no failed_files member. The
  // expected time goes through iso_local, so the test holds in any time zone.
  EXPECT_EQ(to_json_text(result), "{\n  \"files_copied\": 6,\n  \"timestamp\": \"" + clock::iso_local(fixed) + "\"\n}");
}

TEST_F(Backup, FailuresTheTeacherIsTold) {
  // Spaces, tabs and line breaks count as no folder at all, so they must not reach the file system
  // as a path.
  for (const char* blank : {"", "   ", "\t \n"}) {
    try {
      run_backup(blank);
      // Reached only when nothing was thrown. An exception of another type is not caught here and
      // fails the test by itself.
      ADD_FAILURE() << "no error for '" << blank << "'";
    } catch (const BackupError& e) {
      EXPECT_STREQ(e.what(), "No backup folder is set. Choose one in Settings first.");
    }
  }

  // A destination under a plain file cannot be created.
  spit(backup_root_.path() / "a file", "x");
  // Covers the destination being a plain file and the destination lying below one. Both must end
  // in the same kind of message.
  for (const fs::path& dest : {backup_root_.path() / "a file", backup_root_.path() / "a file" / "below"}) {
    try {
      run_backup(dest.string());
      ADD_FAILURE() << "no error for " << dest;
    } catch (const BackupError& e) {
      const std::string message = e.what();
      const std::string prefix = "Couldn't create the backup folder: ";
      // rfind with position 0 only matches at the start, so this is a "starts with" check. The
      // rest of the text comes from the system and differs between platforms, so only its presence
      // is checked.
      EXPECT_EQ(message.rfind(prefix, 0), 0u) << message;
      EXPECT_GT(message.size(), prefix.size()) << "the system's description is missing";
    }
  }
  EXPECT_EQ(slurp(backup_root_.path() / "a file"), "x");
}

}  // namespace
}  // namespace penrova
