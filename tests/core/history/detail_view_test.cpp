// What the History page shows of an entry, without widgets: the list row,
// the score line with its percentage and label, the earlier scores, the
// criteria lines and the export name.
#include <gtest/gtest.h>

#include "penrova/history/detail_view.h"
#include "penrova/storage/grade_scale.h"
#include "penrova/storage/history_reading.h"
#include "penrova/storage/stores.h"
#include "support/test_support.h"

namespace penrova {
namespace {

using namespace history_view;

HistoryEntry entry_from(const char* json) { return HistoryEntry(parse_json(json)); }

// Totals appear as stored: 10.0 keeps its decimal and a missing one shows as "?". An empty name
// gets a placeholder, while a missing rubric drops out together with its separator.
TEST(HistoryRowText, NameRubricAndTotalsAsStored) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {R"({"student_name":"Ana Li","rubric_name":"Essay","result":{"total_awarded":17,"total_possible":20}})",
       "Ana Li  \u00b7  Essay  \u00b7  17/20"},
      {R"({"student_name":"","rubric_name":"Essay","result":{"total_awarded":8.5,"total_possible":10.0}})",
       "(no name)  \u00b7  Essay  \u00b7  8.5/10.0"},
      {R"({"student_name":"Bo","result":{"total_possible":10}})", "Bo  \u00b7  ?/10"},
      {R"({"student_name":"Bo"})", "Bo  \u00b7  ?/?"},
  };
  for (const auto& [json, text] : cases) EXPECT_EQ(list_row_text(entry_from(json)), text) << json;
}

// The two entries differ only in their time, so the time is all that can tell their rows apart. It
// is cut to minutes, 09:05:13 becoming 09:05, and entries without a timestamp, as in the test
// above, get no time part.
TEST(HistoryRowText, TheTimeTellsPapersOfTheSameNameApart) {
  const HistoryEntry morning = entry_from(
      R"({"student_name":"Ana Li","rubric_name":"Essay","timestamp":"2026-12-21T09:05:13","result":{"total_awarded":17,"total_possible":20}})");
  const HistoryEntry later = entry_from(
      R"({"student_name":"Ana Li","rubric_name":"Essay","timestamp":"2026-12-21T13:40:00","result":{"total_awarded":17,"total_possible":20}})");
  EXPECT_EQ(list_row_text(morning), "Ana Li  \u00b7  Essay  \u00b7  17/20  \u00b7  2026-12-21 09:05");
  EXPECT_NE(list_row_text(morning), list_row_text(later));
  // This form takes a prepared row and the rubric text to show in it, so a shortened rubric name
  // leaves the student, totals and time whole.
  EXPECT_EQ(list_row_text(list_row(morning), "E\u2026"),
            "Ana Li  \u00b7  E\u2026  \u00b7  17/20  \u00b7  2026-12-21 09:05");
}

TEST(HistoryDetailView, ScoreLinePercentageAndLabelFromTheUnroundedValue) {
  const GradeScale letters = default_scale();
  // 89.96% rounds to 90.0 for display, but the label comes from 89.96: B, not A.
  const GradeScale edge(parse_json(R"([{"min_pct":90,"label":"A"},{"min_pct":0,"label":"B"}])"));
  struct Case {
    const char* result;
    GradeScale scale;
    std::string line;
  };
  // The percentage needs a numeric total above 0: with 0, a missing value or "many" the line stops
  // after the totals. The label also needs a scale, so an empty GradeScale gives 85.0% and no
  // letter. In the edge row 2249 / 2500 is 0.8996, shown as 90.0% but below the 90 that an A
  // needs.
  const std::vector<Case> cases = {
      {R"({"total_awarded":17,"total_possible":20})", letters, "Total: 17 / 20  (85.0%)  \u2014  B"},
      {R"({"total_awarded":2249,"total_possible":2500})", edge, "Total: 2249 / 2500  (90.0%)  \u2014  B"},
      {R"({"total_awarded":17,"total_possible":0})", letters, "Total: 17 / 0"},
      {R"({"total_awarded":17})", letters, "Total: 17 / ?"},
      {R"({"total_awarded":17,"total_possible":"many"})", letters, "Total: 17 / many"},
      {R"({"total_awarded":17,"total_possible":20})", GradeScale(), "Total: 17 / 20  (85.0%)"},
  };
  for (const Case& c : cases) {
    HistoryEntry entry = HistoryEntry::graded_paper();
    entry.set_result(GradingResult(parse_json(c.result)));
    EXPECT_EQ(history_detail(entry, c.scale).score_line, c.line) << c.result;
  }
}

// Earlier results are stored oldest first and shown in reverse. The list has four items, but the
// bare string is not a result, so it gets no line and the heading says 3 times.
TEST(HistoryDetailView, EarlierScoresMostRecentFirstWithTheirTimes) {
  const HistoryEntry entry = entry_from(R"({"student_name":"Ana","rubric_name":"Essay",
      "result":{"total_awarded":18,"total_possible":20},
      "previous_results":[{"result":{"total_awarded":12,"total_possible":20},"timestamp":"2025-10-01T09:00:00"},
                          "not a result",
                          {"result":{"total_awarded":14},"timestamp":""},
                          {"result":{"total_awarded":15,"total_possible":20},"timestamp":"2025-10-03T10:30:00"}]})");
  const HistoryDetail detail = history_detail(entry, default_scale());
  EXPECT_EQ(detail.header, "Ana \u2014 Essay");
  EXPECT_EQ(detail.earlier_heading, "Regraded 3 times \u2014 earlier scores");
  // Unlike the list row, these times keep their seconds. An empty timestamp takes its separator
  // with it, which leaves just "14 / ?".
  const std::vector<std::string> lines = {"15 / 20   \u00b7   2025-10-03 10:30:00", "14 / ?",
                                          "12 / 20   \u00b7   2025-10-01 09:00:00"};
  EXPECT_EQ(detail.earlier_lines, lines);

  // A single regrade takes the singular "time".
  EXPECT_EQ(earlier_scores_heading(1), "Regraded 1 time \u2014 earlier scores");
  // Without earlier results the heading is empty.
  EXPECT_TRUE(history_detail(entry_from(R"({"result":{}})"), default_scale()).earlier_heading.empty());
}

TEST(HistoryDetailView, CriteriaFeedbackFlagsAndTranscription) {
  const HistoryEntry entry = entry_from(R"({"image_path":"/p/one.jpg","result":{
      "criteria_scores":[{"name":"Grammar","points_awarded":8.5,"max_points":10,"feedback":"Watch tenses."},
                         {"name":"Ideas"}, 7],
      "overall_feedback":"Good work.","flags":"Page 2 blurry.","transcription":"I goed home."}})");
  const HistoryDetail detail = history_detail(entry, default_scale());
  // The bare 7 in the list is not an object and is skipped, so two of the three items remain.
  ASSERT_EQ(detail.criteria.size(), 2u);
  EXPECT_EQ(detail.criteria[0].name, "Grammar");
  EXPECT_EQ(detail.criteria[0].points, "8.5 / 10");
  EXPECT_EQ(detail.criteria[0].feedback, "Watch tenses.");
  // Missing points on a criterion read as 0, whereas a missing total is shown as "?".
  EXPECT_EQ(detail.criteria[1].points, "0 / 0");
  EXPECT_TRUE(detail.criteria[1].feedback.empty());
  EXPECT_EQ(detail.overall_feedback, "Good work.");
  EXPECT_EQ(detail.flags, "Page 2 blurry.");
  EXPECT_EQ(detail.transcription, "I goed home.");
  EXPECT_FALSE(detail.transcription_edited);
  // The mark is read from the entry itself, not from its result, and counts as false when absent,
  // as for the entry above.
  EXPECT_TRUE(
      history_detail(entry_from(R"({"transcription_edited_by_teacher":true})"), default_scale()).transcription_edited);
  // An older entry's lone page counts as a one-page list.
  EXPECT_EQ(detail.pages, std::vector<std::string>{"/p/one.jpg"});
}

// The page count is spelled out only from two pages up; none and one both give an empty line. A
// lone page gets the larger box, 360 against 160 for two.
TEST(HistoryDetailView, PagesLineAndThumbnailBox) {
  EXPECT_EQ(pages_line(0), "");
  EXPECT_EQ(pages_line(1), "");
  EXPECT_EQ(pages_line(3), "3 pages");
  EXPECT_EQ(thumbnail_box(1), 360);
  EXPECT_EQ(thumbnail_box(2), 160);
}

// Spaces become underscores, so "Ana Maria Li" gives "Ana_Maria_Li.docx". An empty name and a
// missing one both fall back to "report".
TEST(HistoryExport, FileNameFromTheStudentWithUnderscores) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {R"({"student_name":"Ana Maria Li"})", "Ana_Maria_Li.docx"},
      {R"({"student_name":"Bo"})", "Bo.docx"},
      {R"({"student_name":""})", "report.docx"},
      {R"({})", "report.docx"},
  };
  for (const auto& [json, name] : cases) EXPECT_EQ(export_file_name(entry_from(json)), name) << json;
  EXPECT_EQ(export_done_text("/tmp/Bo.docx"), "Report saved to /tmp/Bo.docx");
}

TEST(NewestHistoryEntries, ReadsOnlyTheNewestAndSkipsDamagedFiles) {
  // Declared before anything is saved, since the history folder used throughout this test lies
  // under its path.
  testing::TempAppDir app;
  for (const char* name : {"Ana", "Bo", "Cy", "Di"}) {
    HistoryEntry entry = HistoryEntry::graded_paper();
    entry.set_student_name(name);
    save_history_entry(entry);
  }
  // The full listing serves as the reference: the shorter readings below must match its start
  // entry for entry, whatever order it puts the four papers in.
  const std::vector<HistoryEntry> all = list_history();
  ASSERT_EQ(all.size(), 4u);
  // A damaged file newer than every entry is skipped, as the listing skips it.
  testing::spit(app.path() / "app" / "history" / "99991231_235959_ffffff.json", "{ not json");

  // The damaged file must not use up one of the two places, so both still hold real entries.
  const std::vector<HistoryEntry> newest = newest_history_entries(2);
  ASSERT_EQ(newest.size(), 2u);
  EXPECT_EQ(newest[0], all[0]);
  EXPECT_EQ(newest[1], all[1]);
  // Asking for more than exist returns what there is, without padding or an error.
  EXPECT_EQ(newest_history_entries(10), all);
  // More damaged files than rows asked for, all newer than the entries.
  for (int i = 0; i < 40; ++i)
    testing::spit(app.path() / "app" / "history" /
                      ("9999123" + std::to_string(i % 10) + "_2359" + std::to_string(10 + i) + "_ffffff.json"),
                  "[");
  // The loop above wrote 40 files with distinct names, from 99991230_235910 for i = 0 to
  // 99991239_235949 for i = 39. With the earlier one, 41 unreadable files come before the first
  // real entry. A reader that opened only as many files as the rows asked for, or a few more,
  // would return too little here.
  const std::vector<HistoryEntry> past_damage = newest_history_entries(3);
  // Stops the test if entries are missing, because the loop below indexes the first three.
  ASSERT_EQ(past_damage.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(past_damage[i], all[i]);
  // Zero is a valid request and gives an empty list, even with entries in the folder.
  EXPECT_TRUE(newest_history_entries(0).empty());
}

}  // namespace
}  // namespace penrova
