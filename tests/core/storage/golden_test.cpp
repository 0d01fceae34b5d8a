// Records written by the stores are byte-identical to hand-written files in
// the stored form: two-space indent, \uXXXX for everything outside ASCII
// (surrogate pairs beyond the BMP), 85.0-style reals, no final line break.
#include <gtest/gtest.h>

#include "penrova/storage/config.h"
#include "penrova/storage/stores.h"
#include "support/test_support.h"

namespace penrova {
namespace {
namespace fs = std::filesystem;
using testing::slurp;

fs::path golden(const char* name) { return testing::test_data_dir() / "golden" / name; }

// The members go in by plain assignment because Json keeps insertion order and the comparison is
// by bytes, so moving an assignment can change the saved text. Both the save test and the reload
// test use this document.
Json golden_rubric() {
  Json rubric = Json::object();
  rubric["id"] = "0a1b2c3d";
  rubric["name"] = "作文评分 Essay";
  rubric["criteria"] = Json::array({
      {{"name", "内容 Content"}, {"max_points", 10.0}, {"description", "A clear \"thesis\" — café 😀"}, {"page", 0}},
      {{"name", "Grammar"}, {"max_points", 7.5}, {"description", ""}, {"page", 2}},
  });
  rubric["min_grade_pct"] = 0;
  rubric["per_page_scoring"] = true;
  rubric["page_points"] = Json::array({50.0, 50.0});
  rubric["total_points_override"] = nullptr;
  rubric["exam_document_text"] = "Line 1\nLine 2\ttab";
  rubric["exam_document_filename"] = "";
  // A member with a name of its own has to survive typing as a Rubric, saving and loading again;
  // the reload test compares the whole document, this one included.
  rubric["added_by_a_newer_version"] = Json::object();
  return rubric;
}

TEST(GoldenRecords, RubricIsWrittenExactlyInTheStoredForm) {
  testing::TempAppDir app;
  Rubric rubric = golden_rubric();
  save_rubric(rubric);
  EXPECT_EQ(slurp(get_app_dir() / "rubrics" / "0a1b2c3d.json"), slurp(golden("rubric.json")));
}

TEST(GoldenRecords, HistoryEntryIsWrittenExactlyInTheStoredForm) {
  testing::TempAppDir app;
  Json entry = Json::object();
  entry["gradebook_excluded"] = false;
  entry["student_name"] = "Anna 张伟";
  entry["rubric_name"] = "Essay";
  entry["image_paths"] = Json::array();
  entry["result"] = {{"total_awarded", 85.0},
                     {"total_possible", 100},
                     {"percentage", 66.67},
                     {"criteria_scores", Json::array()},
                     {"flags", Json::array()}};
  entry["timestamp"] = "2025-03-01T14:05:09";
  entry["class_id"] = nullptr;
  entry["class_name"] = "九年级 9.2";
  // The id is set before the save, so the store keeps it and uses it as the file name instead of
  // making one from the clock.
  entry["id"] = "20250301_140509_3fa9c2";
  HistoryEntry typed(entry);
  save_history_entry(typed);
  EXPECT_EQ(slurp(get_app_dir() / "history" / "20250301_140509_3fa9c2.json"), slurp(golden("history_entry.json")));
}

TEST(GoldenRecords, LoadAndSaveAgainChangesNoByte) {
  testing::TempAppDir app;
  // copy_file does not create parent folders, so the rubrics and history folders must exist first.
  ensure_dirs();
  fs::copy_file(golden("rubric.json"), get_app_dir() / "rubrics" / "0a1b2c3d.json");
  fs::copy_file(golden("history_entry.json"), get_app_dir() / "history" / "20250301_140509_3fa9c2.json");

  Rubric rubric = load_rubric("0a1b2c3d");
  // Checking the document before saving tells a loss while reading apart from a loss while
  // writing.
  EXPECT_EQ(rubric.document(), golden_rubric());
  save_rubric(rubric);
  EXPECT_EQ(slurp(get_app_dir() / "rubrics" / "0a1b2c3d.json"), slurp(golden("rubric.json")));

  auto entry = load_history_entry("20250301_140509_3fa9c2");
  ASSERT_TRUE(entry.has_value());
  save_history_entry(*entry);
  EXPECT_EQ(slurp(get_app_dir() / "history" / "20250301_140509_3fa9c2.json"), slurp(golden("history_entry.json")));
}

}  // namespace
}  // namespace penrova
