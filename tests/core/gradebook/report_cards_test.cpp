// Student summary report cards, read back by python-docx and laid out by
// LibreOffice, with the clock fixed so "Printed:" is known.
#include "penrova/gradebook/report_cards.h"

#include <gtest/gtest.h>

#include <ctime>
#include <regex>

#include "penrova/foundation/clock.h"
#include "penrova/foundation/json_io.h"
#include "support/test_support.h"

namespace penrova::gradebook {
namespace {

namespace fs = std::filesystem;
using testing::run_command;
using testing::shell_quote;

// The data covers the branches of the layout: two weighted categories, one assignment with a 5x
// multiplier, and one with no category and a date that cannot be parsed. The number types matter
// too, because 100.0 prints as "100.0 points" and the integer 20 as "20 points".
ClassRecord report_class() {
  return ClassRecord(Json{
      {"id", "c1"},
      {"name", "9A English"},
      {"teacher_name", "Lee, Ana"},
      {"term_name", "Semester 1"},
      {"grading_metric", "points"},
      {"weight_categories",
       Json::array({{{"name", "Tests"}, {"weight_pct", 60.0}}, {{"name", "Homework"}, {"weight_pct", 40.0}}})},
      {"students", Json::array({"Ana Li", "Ben", "Cy"})},
      {"assignments", Json::array({{{"id", "t1"},
                                    {"name", "Test 1"},
                                    {"weight_category", "Tests"},
                                    {"max_points", 100.0},
                                    {"date", "2025-10-03T09:00:00"},
                                    {"weight_multiplier", 5.0}},
                                   {{"id", "h1"},
                                    {"name", "HW 1"},
                                    {"weight_category", "Homework"},
                                    {"max_points", 20},
                                    {"date", "2025-10-04T09:00:00"}},
                                   {{"id", "r1"}, {"name", "Reading"}, {"max_points", 10}, {"date", "not a date"}}})}});
}

// The third student on the roster has no entries, so the class export must also cope with an empty
// record. Two entries of the first student carry the same feedback, which the comment section
// prints once, under the first assignment.
std::vector<HistoryEntry> report_history() {
  auto e = [](const char* id, const char* student, const char* assignment, Json awarded, Json possible,
              const char* feedback) {
    return HistoryEntry(Json{{"id", id},
                             {"class_id", "c1"},
                             {"student_name", student},
                             {"assignment_name", assignment},
                             {"timestamp", "2025-10-05T10:00:00"},
                             {"result",
                              {{"total_awarded", std::move(awarded)},
                               {"total_possible", std::move(possible)},
                               {"overall_feedback", feedback}}}});
  };
  return {e("a1", "Ana Li", "Test 1", 80, 100, "Well argued"), e("a2", "Ana Li", "HW 1", 15, 20, "Well argued"),
          e("a3", "Ana Li", "Reading", 9, 10, "Lovely reading!"), e("b1", "Ben", "HW 1", 10, 20, "")};
}

ReportHeader header() {
  return ReportHeader{"Northfield School", "1 High Street\nNorthfield", "2025-2026", "Lee, Ana", "Semester 1"};
}

// Fixes the clock for each test and gives it a directory of its own. Tests write a document there,
// then read it back through dump() as a JSON list of blocks in document order.
class ReportCards : public ::testing::Test {
 protected:
  void SetUp() override {
    clock::set_clock_for_tests([] {
      std::tm tm{};
      // The tm fields count years from 1900 and months from zero, so month 2 is March. mktime
      // reads them as local time, and noon keeps the printed day the same even if daylight saving
      // shifts the hour.
      tm.tm_year = 2026 - 1900;
      tm.tm_mon = 2;
      tm.tm_mday = 7;
      tm.tm_hour = 12;
      return std::chrono::system_clock::from_time_t(std::mktime(&tm));
    });
  }
  // GoogleTest also runs this after a failed or skipped test, so the fixed time does not carry
  // over into tests that follow.
  void TearDown() override { clock::set_clock_for_tests(nullptr); }

  // Returns the document as the helper script sees it, or a null value if the python module is not
  // installed. Callers must test for null before indexing and skip the rest of their checks.
  Json dump(const fs::path& file) {
    const fs::path script = testing::test_data_dir().parent_path() / "core" / "gradebook" / "dump_docx.py";
    // Error output is merged into the captured text because the search below for the missing
    // module reads it there.
    const auto [status, output] =
        run_command(testing::system_python() + " " + shell_quote(script) + " " + shell_quote(file) + " 2>&1");
    if (status != 0 && output.find("No module named 'docx'") != std::string::npos) return nullptr;
    // A fatal assertion cannot be used here, since it returns without a value and this function
    // has to return one.
    EXPECT_EQ(status, 0) << output;
    return parse_json(output);
  }

  testing::TempDir dir_;
};

TEST_F(ReportCards, OneStudentInTheOrderAndFormattingOfTheReport) {
  const fs::path out = dir_.path() / "ana.docx";
  const auto history = report_history();
  export_student_summary_docx(header(), report_class(), entries_of(history), "Ana Li", GradeScale(), out);
  const Json body = dump(out);
  if (body.is_null()) GTEST_SKIP() << "python3-docx is not installed";
  std::vector<std::string> order;
  // Reduces each block to one string so that the whole order can be compared at once: a table
  // becomes its style and first cell, anything else its text.
  for (const Json& b : body)
    order.push_back(b["kind"] == "table"
                        ? "[" + b["style"].get<std::string>() + "] " + b["rows"][0][0].get<std::string>()
                        : b["text"].get<std::string>());
  // Tests: 80·5/100·5 = 80.0; Homework 75.0; overall (80·60 + 75·40)/100 = 78.0 → 78/100 points.
  const std::vector<std::string> expected = {
      "[Normal Table] Northfield School\n1 High Street\nNorthfield",
      "Student Summary",
      "Ana Li",
      "9A English",
      "",
      "9A English",
      "Teacher: Lee, Ana",
      "Semester 1",
      "[Normal Table] Calculated Grade:",
      "",
      "1 Tests (80.0%)",
      "[Light Grid Accent 1] Date",
      "",
      "2 Homework (75.0%)",
      "[Light Grid Accent 1] Date",
      "",
      "Uncategorized (not weighted)",
      "[Light Grid Accent 1] Date",
      "",
      "Comment",
      "Test 1: Well argued.",
      "Reading: Lovely reading!",
  };
  EXPECT_EQ(order, expected);
  // The checks below use fixed positions up to body[20], so the test has to stop here if the
  // number of blocks differs.
  ASSERT_EQ(order.size(), expected.size());

  const Json& letterhead = body[0];
  EXPECT_EQ(letterhead["rows"][0][1], "2025-2026\nPrinted: 7 Mar 2026");
  EXPECT_EQ(letterhead["sizes"][0], Json::array({12.0, 9.0, 9.0}));
  const Json& title = body[1];
  EXPECT_EQ(title["align"], "RIGHT (2)");
  EXPECT_EQ(title["runs"][0]["bold"], true);
  EXPECT_EQ(title["runs"][0]["size"], 20.0);
  EXPECT_EQ(title["runs"][0]["color"], "1F3A5F");
  EXPECT_EQ(body[2]["runs"][0]["size"], 13.0);
  EXPECT_EQ(body[2]["runs"][0]["bold"], true);
  EXPECT_EQ(body[3]["runs"][0]["bold"], false);
  EXPECT_EQ(body[5]["runs"][0]["bold"], true);
  // The overall of 78.0 is shown in the class's own metric, here points, while the category
  // headings above show percentages.
  EXPECT_EQ(body[8]["rows"][0][1], "78/100 points");
  EXPECT_EQ(body[8]["sizes"], Json::array({Json::array({10.0}), Json::array({10.0})}));

  const Json& tests = body[11];
  // The weight column shows the maximum points, followed by the multiplier when it is not 1. The
  // two later tables have no multiplier and therefore no suffix.
  const Json test_rows = Json::array({Json::array({"Date", "Assignment", "Weight", "Result"}),
                                      Json::array({"3 Oct 2025", "Test 1", "100.0 points (5x)", "80"})});
  EXPECT_EQ(tests["rows"], test_rows);
  EXPECT_EQ(tests["bold_rows"], Json::array({true, false}));
  EXPECT_EQ(body[10]["runs"][0]["bold"], true);
  EXPECT_EQ(body[10]["runs"][0]["size"], 11.0);
  EXPECT_EQ(body[14]["rows"][1], Json::array({"4 Oct 2025", "HW 1", "20 points", "15"}));
  // A date that cannot be parsed is printed as it was stored, so the row is kept.
  EXPECT_EQ(body[17]["rows"][1], Json::array({"not a date", "Reading", "10 points", "9"}));
  EXPECT_EQ(body[20]["space_after"], 4.0);
}

TEST_F(ReportCards, WholeClassOnePerPageAndTheLetterheadWithoutSchoolDetails) {
  const fs::path out = dir_.path() / "class.docx";
  const auto history = report_history();
  std::vector<std::pair<std::size_t, std::size_t>> seen;
  ReportHeader bare;
  // The callback runs before each student is written, with the number already done. For three
  // students it reports 0, 1 and 2, and there is no final call with 3.
  EXPECT_EQ(export_class_summaries_docx(bare, report_class(), entries_of(history), GradeScale(), out,
                                        [&](std::size_t done, std::size_t total) { seen.emplace_back(done, total); }),
            3u);
  EXPECT_EQ(seen, (std::vector<std::pair<std::size_t, std::size_t>>{{0, 3}, {1, 3}, {2, 3}}));
  // The text counts from one: with 11 done, the twelfth is being written.
  EXPECT_EQ(report_progress_text(11, 40), "Writing 12 of 40\u2026");
  const Json body = dump(out);
  if (body.is_null()) GTEST_SKIP() << "python3-docx is not installed";
  int breaks = 0, titles = 0;
  std::vector<std::string> students;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i]["kind"] == "table") {
      // The table with the calculated grade also has two columns, so a letterhead is recognised by
      // the title that directly follows it. The student's name is then the block after the title.
      if (body[i]["rows"][0].size() == 2 && i + 2 < body.size() && body[i + 1]["text"] == "Student Summary") {
        // No school name, address or year: the letterhead still says when it was printed.
        EXPECT_EQ(body[i]["rows"][0][1], "\nPrinted: 7 Mar 2026");
        students.push_back(body[i + 2]["text"]);
      }
      continue;
    }
    breaks += body[i]["page_breaks"].get<int>();
    if (body[i]["text"] == "Student Summary") ++titles;
  }
  EXPECT_EQ(titles, 3);
  // Breaks stand between students and not after the last one, where one would add a blank page:
  // three students, two breaks.
  EXPECT_EQ(breaks, 2);
  EXPECT_EQ(students, (std::vector<std::string>{"Ana Li", "Ben", "Cy"}));
}

TEST_F(ReportCards, ACancelledOrFailedExportLeavesNoFile) {
  const auto history = report_history();
  const fs::path out = dir_.path() / "cancelled.docx";
  // An unrelated local type shows that whatever the callback throws reaches the caller unchanged
  // and is not turned into a Failure.
  struct Stop {};
  EXPECT_THROW(export_class_summaries_docx(header(), report_class(), entries_of(history), GradeScale(), out,
                                           [](std::size_t done, std::size_t) {
                                             // Throwing at 1 and not at 0 stops the export after
                                             // one student has been handled, when there is partial
                                             // work to discard.
                                             if (done == 1) throw Stop{};
                                           }),
               Stop);
  EXPECT_FALSE(fs::exists(out));
  // The parent folder does not exist, and the export must report that as a Failure.
  const fs::path unwritable = dir_.path() / "no_such_folder" / "out.docx";
  EXPECT_THROW(
      export_student_summary_docx(header(), report_class(), entries_of(history), "Ben", GradeScale(), unwritable),
      Failure);
  EXPECT_FALSE(fs::exists(unwritable));
}

// Page objects of a PDF as LibreOffice writes them ("/Type/Page", not "/Pages").
int pdf_page_count(const std::string& pdf) {
  // The last class has to consume one character after "/Page", which rules out the page tree node
  // "/Pages". The search needs the page objects to stand as plain text in the file.
  static const std::regex page(R"(/Type\s*/Page[^s])");
  return static_cast<int>(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

TEST_F(ReportCards, LibreOfficeLaysOutOnePagePerStudent) {
  // LibreOffice is optional for this file, so its absence skips the test.
  if (run_command("command -v soffice").first != 0) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  const fs::path out = dir_.path() / "summaries.docx";
  const auto history = report_history();
  export_class_summaries_docx(header(), report_class(), entries_of(history), GradeScale(), out);
  const auto [status, output] = run_command(testing::soffice_command(dir_.path()) + " --convert-to pdf --outdir " +
                                            shell_quote(dir_.path()) + " " + shell_quote(out) + " 2>&1");
  ASSERT_EQ(status, 0) << output;
  // LibreOffice names the result after the input, so summaries.docx becomes summaries.pdf in the
  // output directory.
  const fs::path pdf = dir_.path() / "summaries.pdf";
  // The exit status alone does not show that a PDF was written, so the file is checked before it
  // is read.
  ASSERT_TRUE(fs::exists(pdf)) << output;
  EXPECT_EQ(pdf_page_count(testing::slurp(pdf)), 3);
  // Setting this variable to a path keeps a copy for viewing by eye; an existing file there is
  // overwritten.
  if (const char* keep = std::getenv("PENROVA_KEEP_REPORT_PDF"))
    fs::copy_file(pdf, keep, fs::copy_options::overwrite_existing);
}

}  // namespace
}  // namespace penrova::gradebook
