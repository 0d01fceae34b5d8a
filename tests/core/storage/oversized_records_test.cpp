// Record files far larger than the program ever writes (planted, or damaged
// by another program) are left out of listings and refused on loading from
// their size alone, so no page waits while one is read.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "penrova/storage/history_index.h"
#include "penrova/storage/history_reading.h"
#include "penrova/storage/stores.h"
#include "support/history_docs.h"
#include "support/test_support.h"

namespace penrova {
namespace {
namespace fs = std::filesystem;
using testing::spit;

// A valid record of `name` padded to about `megabytes` MB.
std::string padded_record(const std::string& name, std::size_t megabytes) {
  // The pad alone sets the size: a four-letter name and the surrounding JSON add 27 bytes to the
  // whole megabytes. The name goes in unescaped, so it must hold no quote or backslash.
  return R"({"name": ")" + name + R"(", "pad": ")" + std::string(megabytes * 1024 * 1024, 'a') + "\"}";
}

TEST(OversizedRecords, AreSkippedByListingsAndRefusedNamingTheFile) {
  testing::TempAppDir app;
  // The files below are planted without going through a store's save, so the folders are set up
  // first.
  ensure_dirs();
  struct Kind {
    const char* folder;
    std::function<std::size_t()> listed;
    // The loaded record is thrown away because only whether the call throws, and with what
    // message, matters here.
    std::function<void(const std::string&)> load;
  };
  const Kind kinds[] = {
      {"rubrics", [] { return list_rubrics().size(); }, [](const std::string& id) { (void)load_rubric(id); }},
      {"answer_keys", [] { return list_answer_keys().size(); },
       [](const std::string& id) { (void)load_answer_key(id); }},
      {"classes", [] { return list_classes().size(); }, [](const std::string& id) { (void)load_class(id); }},
      {"grade_levels", [] { return list_grade_levels().size(); },
       [](const std::string& id) { (void)load_grade_level(id); }},
  };
  for (const Kind& kind : kinds) {
    SCOPED_TRACE(kind.folder);
    const fs::path dir = get_app_dir() / kind.folder;
    // 4 MB and 6 MB lie on either side of the 5.0 MB bound, and both files are valid JSON, so size
    // is the only thing that tells them apart.
    spit(dir / "aa000000.json", padded_record("Fits", 4));
    spit(dir / "bb000000.json", padded_record("Huge", 6));
    EXPECT_EQ(kind.listed(), 1u);
    EXPECT_NO_THROW(kind.load("aa000000"));
    // A plain EXPECT_THROW could not look at the message, so the exception is caught by hand and a
    // load that returns is reported as a failure.
    try {
      kind.load("bb000000");
      ADD_FAILURE() << "loaded";
    } catch (const StoreError& e) {
      const std::string message = e.what();
      EXPECT_NE(message.find((dir / "bb000000.json").string()), std::string::npos) << message;
      // The file is 6 MB plus 27 bytes, which still shows as 6.0 with one decimal.
      EXPECT_NE(message.find("is 6.0 MB, larger than the 5.0 MB such a file may be"), std::string::npos) << message;
    }
  }
}

TEST(OversizedRecords, HistoryEntriesBeyondTheirBoundAreLeftOutEverywhere) {
  testing::TempAppDir app;
  ensure_dirs();
  const fs::path dir = get_app_dir() / "history";
  // History entries have a higher bound than the other records: 19 MB still loads here. The
  // oversized entry carries the later time in its name.
  spit(dir / "20250101_120000_aaaaaa.json", padded_record("Fits", 19));
  spit(dir / "20250102_120000_bbbbbb.json", padded_record("Huge", 21));

  EXPECT_EQ(list_history().size(), 1u);
  EXPECT_TRUE(load_history_entry("20250101_120000_aaaaaa").has_value());
  // An oversized history entry gives an empty optional, whereas the record stores throw
  // StoreError.
  EXPECT_FALSE(load_history_entry("20250102_120000_bbbbbb").has_value());
  // ASSERT stops the test here if the list is empty, so the next line never indexes into nothing.
  ASSERT_EQ(newest_history_entries(5).size(), 1u);
  EXPECT_EQ(newest_history_entries(5)[0].id(), "20250101_120000_aaaaaa");
  // The index gathers its entries in refresh() and hands them out through snapshot(), so it is
  // checked apart from the direct listing.
  HistoryIndex index;
  index.refresh();
  ASSERT_EQ(index.snapshot()->size(), 1u);
  EXPECT_EQ((*index.snapshot())[0].id(), "20250101_120000_aaaaaa");
}

TEST(OversizedRecords, AreNeverWrittenSoNothingSavedGoesMissing) {
  testing::TempAppDir app;
  Rubric rubric(Json{{"name", "Essay"}});
  // The rubric takes on the identifier it was saved under, so the second save below aims at the
  // same file.
  const std::string id = save_rubric(rubric);
  const std::string before = testing::slurp(get_app_dir() / "rubrics" / (id + ".json"));
  // The exam text alone is 6 MB, so the document passes the 5.0 MB bound whatever else it holds.
  rubric.set_exam_document(std::string(6u * 1024 * 1024, 'a'), "exam.docx");
  try {
    save_rubric(rubric);
    ADD_FAILURE() << "saved";
  } catch (const StoreError& e) {
    EXPECT_EQ(std::string(e.what()),
              "The rubric is too large to save (6.0 MB; at most 5.0 MB), so the stored copy was left as it was.");
  }
  // Comparing the whole text shows that the refusal came before the stored file was touched, not
  // after a partial write.
  EXPECT_EQ(testing::slurp(get_app_dir() / "rubrics" / (id + ".json")), before);
  EXPECT_EQ(list_rubrics().size(), 1u);
}

}  // namespace
}  // namespace penrova
