// A damaged queue or settings file is set aside, never wiped, and named to the
// teacher once with what could still be read of it.
#include <gtest/gtest.h>

#include <filesystem>

#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/paths.h"
#include "penrova/storage/config.h"
#include "penrova/storage/damaged_file.h"
#include "penrova/storage/damaged_file_report.h"
#include "penrova/storage/file_job.h"
#include "penrova/storage/open_upload.h"
#include "penrova/storage/stores.h"
#include "support/test_support.h"

namespace penrova {
namespace {
namespace fs = std::filesystem;
using testing::slurp;
using testing::spit;

size_t file_jobs() { return load_file_queue().size(); }
size_t capture_items() { return load_capture_queue().size(); }

TEST(DamagedQueueFiles, TruncatedFileIsKeptAsBadOwnerOnlyAndReportedOnceWithWhatItHeld) {
  testing::TempAppDir app;
  take_set_aside_notices();
  struct Case {
    const char* name;
    size_t (*load)();
    const char* first;   // truncated mid-entry
    const char* second;  // another damaged file later
    const char* held;    // what the report names
  };
  const Case cases[] = {
      {"capture_queue.json", capture_items,
       R"([{"id": "a1", "source_name": "Ann quiz.jpg", "created_at": "2026-01-01"}, {"id": "b2", "source_name": "Ben)",
       "{", "It still shows about 1 entry: Ann quiz.jpg."},
      {"file_queue.json", file_jobs,
       R"([{"id": "f1", "file_name": "unit3.pdf", "added_at": "x"}, {"id": "f2", "file_name": "unit4.pdf", "added_at": )",
       R"({"not": "a list"})", "It still shows about 2 entries: unit3.pdf, unit4.pdf."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = get_app_dir() / c.name;
    fs::path bad = file;
    bad += ".bad";
    spit(file, c.first);
    fs::permissions(file, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    EXPECT_EQ(c.load(), 0u);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(slurp(bad), c.first);
    EXPECT_EQ(fs::status(bad).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

    const auto notices = take_set_aside_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].file_name, c.name);
    EXPECT_EQ(notices[0].kept_as, bad);
    const std::string report = damaged_file_report(notices[0]);
    EXPECT_NE(report.find(c.name), std::string::npos) << report;
    EXPECT_NE(report.find(path_to_utf8(bad)), std::string::npos) << report;
    EXPECT_NE(report.find(c.held), std::string::npos) << report;

    // Read again: nothing more to set aside or tell.
    EXPECT_EQ(c.load(), 0u);
    EXPECT_TRUE(take_set_aside_notices().empty());

    // A second damaged file keeps the first one under a numbered name.
    spit(file, c.second);
    EXPECT_EQ(c.load(), 0u);
    fs::path older = bad;
    older += ".1";
    EXPECT_EQ(slurp(older), c.first);
    EXPECT_EQ(slurp(bad), c.second);
    EXPECT_EQ(take_set_aside_notices().size(), 1u);
  }
}

TEST(DamagedQueueFiles, SummaryOfBytesThatShowNothingIsEmpty) {
  EXPECT_EQ(damaged_list_summary(""), "");
  EXPECT_EQ(damaged_list_summary("\x01\x02garbage[[[["), "");
  EXPECT_EQ(damaged_list_summary(R"([{"detected_name_raw": "Zoë"})"), "It still shows some entries: Zoë.");
}

// A queue file read at every start is bounded like the other records: a huge
// one (planted, or grown by another program) is set aside unread and named,
// and the program never writes one the next start would refuse.
TEST(OversizedQueueFiles, AreSetAsideUnreadAndNamedAndNeverWritten) {
  testing::TempAppDir app;
  take_set_aside_notices();
  struct Case {
    const char* name;
    size_t (*load)();
    std::size_t bound_mb;
  };
  const Case cases[] = {
      {"capture_queue.json", capture_items, 64},
      {"file_queue.json", file_jobs, 5},
      {"capture_uploads.json", [] { return load_open_uploads().size(); }, 64},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path file = get_app_dir() / c.name;
    fs::path bad = file;
    bad += ".bad";
    // Valid JSON, one entry, just past the bound.
    const std::string huge = R"([{"id": "a1", "source_name": "Ann quiz.jpg", "file_name": "Ann quiz.jpg", "pad": ")" +
                             std::string(c.bound_mb * 1024 * 1024, 'a') + R"("}])";
    spit(file, huge);
    EXPECT_EQ(c.load(), 0u);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(fs::file_size(bad), huge.size()) << "kept whole";
    const auto notices = take_set_aside_notices();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].file_name, c.name);
    const std::string report = damaged_file_report(notices[0]);
    EXPECT_NE(report.find(c.name), std::string::npos) << report;
    EXPECT_NE(report.find(path_to_utf8(bad)), std::string::npos) << report;
    EXPECT_NE(report.find("Ann quiz.jpg"), std::string::npos) << report;
    fs::remove(bad);
  }

  // Within the bound a list reads as usual.
  const std::string fits =
      R"([{"id": "f1", "file_name": "unit3.pdf", "pad": ")" + std::string(4u << 20, 'a') + R"("}])";
  spit(get_app_dir() / "file_queue.json", fits);
  EXPECT_EQ(file_jobs(), 1u);
  EXPECT_TRUE(take_set_aside_notices().empty());

  // A save past the bound is refused and the stored list stays as it was.
  FileJob job(Json{{"id", "f2"}, {"file_name", "unit4.pdf"}, {"pad", std::string(6u << 20, 'a')}});
  EXPECT_THROW(save_file_queue({job}), FileError);
  EXPECT_EQ(slurp(get_app_dir() / "file_queue.json"), fits);
}

TEST(OpenUploads, KeepEverythingAnInterruptedUploadNeedsAcrossASaveAndALoad) {
  testing::TempAppDir app;
  OpenUpload upload;
  upload.set_batch_id("b1");
  upload.set_sources({{"/work/exam.pdf", 1234, 987654321012345, 6, false}, {"/work/more.docx", 10, 5, -1, false}});
  PaperSettings paper{.target = {.rubric = Rubric(Json{{"id", "r1"}, {"name", "Essay"}})},
                      .class_id = "c7",
                      .assignment_name = "Unit 3",
                      .auto_detect = true,
                      .corrections = false};
  upload.set_paper(paper);
  upload.set_pages_per_student(2);
  upload.set_export_requested(true);
  upload.set_papers({{0, 0, 1, 2}, {1, 0, 3, 4}});
  save_open_uploads({upload});
  const std::vector<OpenUpload> loaded = load_open_uploads();
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0], upload);
  EXPECT_EQ(loaded[0].sources(), upload.sources());
  EXPECT_EQ(loaded[0].paper().target.rubric->name(), "Essay");
  EXPECT_EQ(loaded[0].paper().class_id, std::optional<std::string>("c7"));
  EXPECT_FALSE(loaded[0].paper().corrections);
  EXPECT_EQ(loaded[0].pages_per_student(), 2);
  EXPECT_TRUE(loaded[0].export_requested());
  EXPECT_FALSE(loaded[0].split_by_student());
  EXPECT_EQ(loaded[0].papers(), (std::vector<UploadedPaper>{{0, 0, 1, 2}, {1, 0, 3, 4}}));
}

TEST(DamagedConfig, IsCopiedAsideOwnerOnlyAndReportedAsTheSettingsFileOnce) {
  testing::TempAppDir app;
  take_set_aside_notices();
  const fs::path bad = get_app_dir() / "config.json.bad";
  spit(config_path(), "{\"api_key\": \"sk-1\", \"ui_sc");
  EXPECT_EQ(load_config().ui_scale(), default_config().ui_scale());
  EXPECT_EQ(slurp(bad), "{\"api_key\": \"sk-1\", \"ui_sc");
  EXPECT_EQ(fs::status(bad).permissions() & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);
  auto notices = take_set_aside_notices();
  ASSERT_EQ(notices.size(), 1u);
  const std::string report = damaged_file_report(notices[0]);
  EXPECT_NE(report.find("The settings file config.json was damaged"), std::string::npos) << report;
  EXPECT_NE(report.find(path_to_utf8(bad)), std::string::npos) << report;

  // The same damaged bytes at the next start: no second copy, no second box.
  load_config();
  EXPECT_TRUE(take_set_aside_notices().empty());
  EXPECT_FALSE(fs::exists(get_app_dir() / "config.json.bad.1"));
}

}  // namespace
}  // namespace penrova
