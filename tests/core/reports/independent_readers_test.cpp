// Generated reports read back by programs that share no code with our
// writer: python-docx for styles and run formatting, LibreOffice for a full
// layout to PDF.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <regex>

#include "penrova/foundation/json_io.h"
#include "penrova/reports/report_export.h"
#include "support/test_support.h"

namespace penrova {
namespace {

namespace fs = std::filesystem;

using testing::run_command;
using testing::shell_quote;
using testing::system_python;

// One graded paper whose text covers the matching rules: "readed" occurs twice in the first line
// and once in the second, "it were" only in the second, and "absent" nowhere. The criteria add up
// to the totals, 6 + 9 = 15 of 20.
Json sample_entry() {
  return Json{
      {"student_name", "Anna 王芳 (Wang Fang)"},
      {"rubric_name", "Book Review Rubric"},
      {"class_name", "9.2 Grade 8"},
      {"assignment_name", "Book Review"},
      {"timestamp", "2026-09-04T13:05:00"},
      {"result",
       {{"criteria_scores",
         Json::array(
             {{{"name", "Grammar"}, {"points_awarded", 6}, {"max_points", 10}, {"feedback", "Check verb tenses."}},
              {{"name", "Ideas"},
               {"points_awarded", 9},
               {"max_points", 10},
               {"feedback", "Clear opinion, good examples."}}})},
        {"total_awarded", 15},
        {"total_possible", 20},
        {"overall_feedback", "A thoughtful review. Revise your past tenses."},
        {"flags", "Handwriting unclear on line 3."},
        {"corrections", Json::array({{{"error", "readed"}, {"correction", "read"}},
                                     {{"error", "it were"}, {"correction", "it was"}},
                                     {{"error", "absent"}, {"correction", "never used"}}})},
        {"transcription",
         "Last week I readed a book, then readed a poem.\n\nI think it were very good, I readed it twice."}}}};
}

// The script is found relative to the test data folder, so it does not depend on the directory the
// tests are started from.
fs::path checker_script() { return testing::test_data_dir().parent_path() / "core" / "reports" / "check_docx.py"; }

// The expectations are written to a JSON file and handed to a Python script together with the
// report. The script does the comparing, and its exit status and printed output are all this test
// sees.
TEST(IndependentReaders, PythonDocxSeesHeadingsTableStylesAndCorrections) {
  testing::TempDir dir;
  const fs::path report = dir.path() / "report.docx";
  export_history_entry_docx(HistoryEntry(sample_entry()),
                            GradeScale(Json::array({{{"min_pct", 70}, {"label", "Pass"}}})), report);

  // Heading entries pair a level with its text. Two table styles are expected because the report
  // holds an information table and a criteria table. Struck texts are listed in reading order:
  // "readed" from the first line, then "it were" and "readed" from the second.
  const Json expected{
      {"headings", Json::array({Json::array({1, "Anna 王芳 (Wang Fang)"}),
                                Json::array({2, "Transcription, with corrections"}), Json::array({2, "Criteria"}),
                                Json::array({2, "Overall comment"}), Json::array({2, "Flags for teacher review"})})},
      {"table_styles", Json::array({"Light Grid Accent 1", "Light Grid Accent 1"})},
      {"struck_red", Json::array({"readed", "it were", "readed"})},
      // Only the first "readed" of a line is marked; the second line marks its own.
      {"corrected_lines",
       Json::array({"Last week I read a book, then readed a poem.", "I think it was very good, I read it twice."})},
      {"corrected_red", Json::array({"read", "it was", "read"})},
  };
  const fs::path expected_path = dir.path() / "expected.json";
  testing::spit(expected_path, expected.dump());

  // Importing the module on its own first keeps a missing python3-docx apart from a real mismatch
  // in the report.
  const auto [probe_status, probe] = run_command(system_python() + " -c 'import docx'");
  ASSERT_EQ(probe_status, 0) << "python3-docx is needed (scripts/penrova.sh installs it): " << probe;
  // The script takes the report first and the expectations second. Paths are quoted because they
  // pass through a shell.
  const auto [status, output] = run_command(system_python() + " " + shell_quote(checker_script()) + " " +
                                            shell_quote(report) + " " + shell_quote(expected_path));
  EXPECT_EQ(status, 0) << output;

  // The checker itself must notice a wrong expectation, or a pass means nothing.
  Json wrong = expected;
  // Dropping two of the three struck texts makes the expectation false for the same, unchanged
  // report.
  wrong["struck_red"] = Json::array({"readed"});
  // This overwrites the earlier expectations, so the run above must be finished by now.
  testing::spit(expected_path, wrong.dump());
  const auto [wrong_status, wrong_output] = run_command(system_python() + " " + shell_quote(checker_script()) + " " +
                                                        shell_quote(report) + " " + shell_quote(expected_path));
  EXPECT_EQ(wrong_status, 1) << wrong_output;
}

// Page objects of a PDF as LibreOffice writes them ("/Type/Page", not "/Pages").
int pdf_page_count(const std::string& pdf) {
  // The character after "/Page" must not be "s", which leaves out the page tree node "/Type
  // /Pages". The pattern is static so that it is compiled once.
  static const std::regex page(R"(/Type\s*/Page[^s])");
  // A default-constructed iterator marks the end, so the distance between the two is the number of
  // matches.
  return static_cast<int>(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

TEST(IndependentReaders, LibreOfficeLaysOutTheCorrectionsDocument) {
  // LibreOffice is optional here: without it the test is skipped, whereas a missing python-docx
  // fails the test above.
  if (run_command("command -v soffice").first != 0) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  testing::TempDir dir;
  const fs::path report = dir.path() / "corrections.docx";
  Json first = sample_entry();
  // The sample has no class id. It is set before the entry is copied, so that both entries belong
  // to class "c1" and are picked up by the export.
  first["class_id"] = "c1";
  Json second = first;
  second["student_name"] = "Bo";
  second["timestamp"] = "2026-09-05T09:00:00";
  // Only Bo is on the roster. Anna is not, yet her entry still counts, which is why the export
  // returns 2.
  const ClassRecord class_data(Json{{"id", "c1"}, {"students", {"Bo"}}});
  ASSERT_EQ(export_assignment_corrections_docx(class_data, {HistoryEntry(first), HistoryEntry(second)}, "Book Review",
                                               GradeScale(), report),
            2);

  // A profile of its own, so parallel runs and a desktop LibreOffice never share one.
  const std::string profile = "-env:UserInstallation=file://" + (dir.path() / "profile").string();
  // The conversion writes its result into the output folder under the report's base name, so
  // corrections.docx becomes corrections.pdf.
  const auto [status, output] =
      run_command("soffice " + shell_quote(profile) + " --headless --convert-to pdf --outdir " +
                  shell_quote(dir.path()) + " " + shell_quote(report));
  ASSERT_EQ(status, 0) << output;
  const fs::path pdf = dir.path() / "corrections.pdf";
  // Checked separately from the exit status, so a run that reports success without producing a
  // file still fails here, with the program's output shown.
  ASSERT_TRUE(fs::exists(pdf)) << output;
  const std::string bytes = testing::slurp(pdf);
  // PDF files begin with this marker, so other content under the right name is noticed before
  // pages are counted.
  EXPECT_EQ(bytes.substr(0, 5), "%PDF-");
  // Each student's report fits one page; the page break puts the second on its own.
  EXPECT_EQ(pdf_page_count(bytes), 2);
}

}  // namespace
}  // namespace penrova
