// The values and order of the results sheet's rows, and the sheet's name.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "penrova/reports/excel_export.h"
#include "penrova/reports/format_date.h"
#include "penrova/storage/grade_scale.h"

namespace penrova {
namespace {

// Takes the document by value and moves it on, so callers can pass a temporary without a copy.
HistoryEntry entry_of(Json doc) { return HistoryEntry(std::move(doc)); }

// Totals are passed as JSON rather than numbers, so cases can also give null, text or values of
// the wrong type.
HistoryEntry scored(const std::string& student, Json awarded, Json possible) {
  return entry_of(Json{{"student_name", student},
                       {"result", {{"total_awarded", std::move(awarded)}, {"total_possible", std::move(possible)}}}});
}

// Runs the full row builder on a single entry, so cells are tested as the sheet would get them.
ResultsRow only_row(const HistoryEntry& entry, const GradeScale& scale = default_scale()) {
  const std::vector<ResultsRow> rows = build_rows({entry}, scale);
  // Not a fatal assertion, since those cannot be used in a function that returns a value. The next
  // line therefore has to handle an empty list itself, because front() on it would be undefined.
  EXPECT_EQ(rows.size(), 1u);
  return rows.empty() ? ResultsRow{} : rows.front();
}

// A scale given as the rows a configuration stores.
ResultsRow only_row(const HistoryEntry& entry, const Json& stored_rows) {
  return only_row(entry, GradeScale(stored_rows));
}

TEST(ResultsRows, EveryColumnOfAGradedPaper) {
  const HistoryEntry entry = entry_of(
      Json{{"student_name", "Anna 王芳 (Wang Fang)"},
           {"class_name", "9.2 Grade 8"},
           {"assignment_name", "Book Review"},
           {"rubric_name", "Book Review Rubric"},
           {"image_path", "a.jpg"},
           {"image_paths", {"a.jpg", "b.jpg", "c.jpg"}},
           {"timestamp", "2025-10-13T14:05:09"},
           {"result", {{"total_awarded", 17}, {"total_possible", 20}, {"flags", "  Name not on the roster.\n"}}}});
  // Values stand in column order. Only the Chinese part of the name goes into the first cell, 17
  // of 20 gives 85.0, and the three pages come from the list, which takes precedence over the
  // single image path.
  const ResultsRow expected{
      "王芳", "9.2 Grade 8",      "Anna 王芳 (Wang Fang)",  "Book Review", "Book Review Rubric", 17, 20, 85.0, "B",
      3,      "2025-10-13 14:05", "Name not on the roster."};
  EXPECT_EQ(only_row(entry), expected);
}

TEST(ResultsRows, AnEmptyEntryGivesEmptyCellsAndNoPages) {
  ResultsRow expected;
  // Pages is the one column that shows a number for an empty entry; the rest stay null, which
  // means an empty cell.
  expected[COL_PAGES] = 0;
  EXPECT_EQ(only_row(entry_of(Json::object())), expected);
}

// The percentage is awarded / possible * 100 rounded to one decimal, and the grade is looked up
// from it. Ties go to the even digit: 1 of 400 is 0.25 and gives 0.2, while 3 of 400 is 0.75 and
// gives 0.8. Whenever the percentage cell is empty, the grade cell is too.
TEST(ResultsRows, PercentAndGradeFromTheTotals) {
  struct Case {
    const char* what;
    Json awarded;
    Json possible;
    Json percent;  // null for an empty cell
    Json grade;
  };
  const Case cases[] = {
      {"17 of 20", 17, 20, 85.0, "B"},
      {"real totals", 8.5, 10.0, 85.0, "B"},
      {"out of 0", 17, 0, nullptr, nullptr},
      {"out of 0.0", 0, 0.0, nullptr, nullptr},
      {"no total possible", 17, nullptr, nullptr, nullptr},
      {"no total awarded", nullptr, 20, nullptr, nullptr},
      {"awarded is not a number", "seventeen", 20, nullptr, nullptr},
      {"possible is not a number", 17, "twenty", nullptr, nullptr},
      {"numeric text reads as a number", "17", "20", 85.0, "B"},
      {"exact tie rounds to even, down", 1, 400, 0.2, "F"},
      {"exact tie rounds to even, up", 3, 400, 0.8, "F"},
      // 0.35 is stored as 0.34999999999999997..., so it rounds down.
      {"rounding sees the binary value", 0.35, 100, 0.3, "F"},
      // The grade is looked up on the rounded percentage: 79.96 shows as 80.0.
      {"grade of the rounded percentage", 79.96, 100, 80.0, "B"},
      {"above full marks", 21, 20, 105.0, "A"},
      {"a zero score is no negative zero", 0, -5, 0.0, "F"},
  };
  for (const Case& c : cases) {
    const ResultsRow row = only_row(scored("Bo", c.awarded, c.possible));
    EXPECT_EQ(row[COL_PERCENT], c.percent) << c.what;
    // Empty cells hold null, and asking null for a double would throw.
    if (c.percent.is_number()) {
      // 0 divided by -5 is negative zero, which compares equal to 0.0, so the check above cannot
      // see the sign.
      EXPECT_FALSE(std::signbit(row[COL_PERCENT].get<double>())) << c.what;
    }
    EXPECT_EQ(row[COL_GRADE], c.grade) << c.what;
  }
}

TEST(ResultsRows, TotalsAreCopiedAsStored) {
  const ResultsRow numbers = only_row(scored("Bo", 8.5, 10));
  EXPECT_EQ(numbers[COL_SCORE], 8.5);
  // An integer total must stay an integer in the row and not turn into 10.0.
  EXPECT_TRUE(numbers[COL_OUT_OF].is_number_integer());
  const ResultsRow texts = only_row(scored("Bo", "17", "twenty"));
  // Text is kept as text even when it reads as a number, although the percentage would use it as
  // one.
  EXPECT_EQ(texts[COL_SCORE], "17");
  EXPECT_EQ(texts[COL_OUT_OF], "twenty");
  // A boolean or a list is no score, so it leaves the cell empty instead of being turned into
  // text.
  const ResultsRow others = only_row(scored("Bo", true, Json::array({20})));
  EXPECT_TRUE(others[COL_SCORE].is_null());
  EXPECT_TRUE(others[COL_OUT_OF].is_null());
}

TEST(ResultsRows, GradeNeedsAScaleThatGivesALabel) {
  const HistoryEntry entry = scored("Bo", 17, 20);
  EXPECT_TRUE(only_row(entry, Json::array())[COL_GRADE].is_null());
  EXPECT_TRUE(only_row(entry, Json())[COL_GRADE].is_null());
  // The row matches, since 85 is above 0, but its label is a number and not text, so there is no
  // grade.
  EXPECT_TRUE(only_row(entry, Json::array({{{"min_pct", 0}, {"label", 7}}}))[COL_GRADE].is_null());
  // 85.0 reaches both limits; the row with the higher one decides.
  EXPECT_EQ(only_row(entry, Json::array({{{"min_pct", 50}, {"label", "Pass"}},
                                         {{"min_pct", 0}, {"label", "Fail"}}}))[COL_GRADE],
            "Pass");
}

TEST(ResultsRows, NamePagesDateAndFlags) {
  struct Case {
    const char* what;
    Json doc;
    // Each case looks at one cell only, so its entry need not fill in the other fields.
    std::size_t column;
    Json value;
  };
  // The Chinese name runs from the first to the last Chinese character and keeps a space in
  // between. Trimming is for flags only, including the ideographic space U+3000, while the student
  // column keeps its outer spaces. A timestamp that is no valid date and time is shown unchanged
  // rather than lost.
  const Case cases[] = {
      {"name without Chinese copied whole", {{"student_name", "Anna Lee"}}, COL_CHINESE_NAME, "Anna Lee"},
      {"Chinese stretch of the name", {{"student_name", "Anna 王 小芳 Lee"}}, COL_CHINESE_NAME, "王 小芳"},
      {"empty name", {{"student_name", ""}}, COL_CHINESE_NAME, nullptr},
      {"student column unchanged", {{"student_name", " Anna 王芳 "}}, COL_STUDENT, " Anna 王芳 "},
      {"one page of the older form", {{"image_path", "a.jpg"}}, COL_PAGES, 1},
      {"an empty page list", {{"image_paths", Json::array()}}, COL_PAGES, 0},
      {"two pages", {{"image_paths", {"a.jpg", "b.jpg"}}}, COL_PAGES, 2},
      {"date-time to the minute", {{"timestamp", "2025-10-03T09:00:00"}}, COL_GRADED_ON, "2025-10-03 09:00"},
      {"date-time with fractions", {{"timestamp", "2025-10-13T14:05:09.123456"}}, COL_GRADED_ON, "2025-10-13 14:05"},
      {"date alone reads as midnight", {{"timestamp", "2025-10-13"}}, COL_GRADED_ON, "2025-10-13 00:00"},
      {"text that is no date-time", {{"timestamp", "last Tuesday"}}, COL_GRADED_ON, "last Tuesday"},
      {"impossible date kept as text", {{"timestamp", "2025-02-30T10:00:00"}}, COL_GRADED_ON, "2025-02-30T10:00:00"},
      {"no timestamp", Json::object(), COL_GRADED_ON, nullptr},
      {"flags of spaces only", {{"result", {{"flags", " \t \n"}}}}, COL_NEEDS_A_LOOK, nullptr},
      {"flags trimmed",
       {{"result", {{"flags", "\u3000Illegible answer 3. "}}}},
       COL_NEEDS_A_LOOK,
       "Illegible answer 3."},
      {"no result", {{"result", nullptr}}, COL_NEEDS_A_LOOK, nullptr},
      {"class", {{"class_name", "11-5"}}, COL_CLASS, "11-5"},
      {"rubric", {{"rubric_name", "Essay"}}, COL_GRADED_AGAINST, "Essay"},
      {"broken UTF-8 is mended", {{"assignment_name", "Quiz \xff"}}, COL_ASSIGNMENT, "Quiz \xef\xbf\xbd"},
      {"control characters dropped",
       {{"assignment_name",
         "Quiz\x01 \x1f"
         "1\tA\nB"}},
       COL_ASSIGNMENT,
       "Quiz 1\tA\nB"},
      {"nothing but control characters", {{"rubric_name", "\x02\x03"}}, COL_GRADED_AGAINST, nullptr},
  };
  for (const Case& c : cases) EXPECT_EQ(only_row(entry_of(c.doc))[c.column], c.value) << c.what;

  // A cell holds at most 32767 characters, counted as characters, not bytes.
  std::string long_flags;
  // 33000 characters of three bytes each exceed the limit whichever way it is counted, so the
  // expected length tells the two apart.
  for (int i = 0; i < 33000; ++i) long_flags += "王";
  const Json kept = only_row(entry_of(Json{{"result", {{"flags", long_flags}}}}))[COL_NEEDS_A_LOOK];
  // 32767 characters of three bytes are 98301 bytes, so the cut must fall between characters and
  // never inside one.
  EXPECT_EQ(kept, long_flags.substr(0, 32767 * std::string("王").size()));
}

std::vector<std::string> order_of(const std::vector<ResultsRow>& rows) {
  std::vector<std::string> students;
  // An empty student name is stored as null in the row; it is turned back into "" so that the
  // expected lists can name it.
  for (const ResultsRow& row : rows) students.push_back(row[COL_STUDENT].is_string() ? row[COL_STUDENT] : "");
  return students;
}

// 19 of 20 (95.0) leads and 1 of 20 (5.0) is the last with a percentage; rows without one follow.
// The four at 85.0 are ordered by the Chinese name column, where "Zoe" is copied whole. The two
// with 王芳 tie there and keep their input order, so the sort must be stable.
TEST(ResultsRows, HighestPercentFirstThenByChineseNameThenInputOrder) {
  const std::vector<HistoryEntry> entries = {
      scored("no percent 2 王", 5, 0),
      scored("Wang 王芳", 17, 20),
      scored("no percent 1 王", 5, nullptr),
      scored("Li 李明", 17, 20),
      scored("top", 19, 20),
      scored("Zoe", 17, 20),
      scored("no percent A", "x", 20),
      scored("Wang 王芳 again", 17, 20),
      scored("low", 1, 20),
  };
  // 李 (U+674E) comes before 王 (U+738B); ASCII names before both.
  const std::vector<std::string> expected = {
      "top", "Zoe",          "Li 李明",         "Wang 王芳",      "Wang 王芳 again",
      "low", "no percent A", "no percent 2 王", "no percent 1 王"};
  EXPECT_EQ(order_of(build_rows(entries, default_scale())), expected);
}

TEST(ResultsRows, NameOrderIsByCodePoint) {
  // Code point order puts upper case before lower case and 'é' after 'z'.
  const std::vector<HistoryEntry> entries = {scored("émile", 1, 2), scored("zed", 1, 2), scored("Zed", 1, 2),
                                             scored("", 1, 2)};
  EXPECT_EQ(order_of(build_rows(entries, GradeScale())), (std::vector<std::string>{"", "Zed", "zed", "émile"}));
}

TEST(ResultsRows, NoEntriesNoRows) { EXPECT_TRUE(build_rows({}, default_scale()).empty()); }

// The forbidden "/" is removed before the cut: the 40 characters shrink to 39 and are then cut to
// 31. Cutting first would leave only 30 and lose the final "o" of the expected title.
TEST(SheetTitle, ForbiddenCharactersRemovedThenCut) {
  const std::string forty = "Grade 8/2 Book Review results for term o";
  ASSERT_EQ(forty.size(), 40u);
  std::string chinese_35;
  for (int i = 0; i < 35; ++i) chinese_35 += "班";
  std::string chinese_31;
  // Length is counted in characters: 31 of these take 93 bytes.
  for (int i = 0; i < 31; ++i) chinese_31 += "班";
  struct Case {
    std::string given;
    std::string title;
  };
  // Apostrophes at either end are removed as well, and a title with nothing left falls back to
  // "Results".
  const Case cases[] = {
      {forty, "Grade 82 Book Review results fo"},
      {"Results", "Results"},
      {"9.2 Book Review", "9.2 Book Review"},
      {"", "Results"},
      {"[]:*?/\\", "Results"},
      {"a[b]c:d*e?f/g\\h", "abcdefgh"},
      {chinese_35, chinese_31},
      {"'Term 1'", "Term 1"},
      {"''", "Results"},
  };
  for (const Case& c : cases) EXPECT_EQ(sheet_title_for(c.given), c.title) << c.given;
  // This title is plain ASCII, so its size in bytes equals its number of characters.
  EXPECT_EQ(sheet_title_for(forty).size(), MAX_SHEET_TITLE);
}

// Seconds are cut off, not rounded, so 23:59:59 shows as 23:59. An offset such as +08:00 is
// dropped without converting the time. Missing minutes or a missing time read as zero, and text
// that does not parse, including hour 24, comes back unchanged.
TEST(FormatMinute, StoredDateTimesToTheMinute) {
  struct Case {
    std::string stored;
    std::string shown;
  };
  const Case cases[] = {
      {"2025-10-13T14:05:09", "2025-10-13 14:05"},
      {"2025-10-13 14:05", "2025-10-13 14:05"},
      {"2025-10-13T14", "2025-10-13 14:00"},
      {"2025-10-13T23:59:59+08:00", "2025-10-13 23:59"},
      {"2025-10-13", "2025-10-13 00:00"},
      {"", ""},
      {"2025-10-13T24:00:00", "2025-10-13T24:00:00"},
      {"13/10/2025 14:05", "13/10/2025 14:05"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_minute(c.stored), c.shown) << c.stored;
}

}  // namespace
}  // namespace penrova
