/*
 * Checks how a graded paper is filed on disk: the folder and file names made from class, student,
 * assignment and date, the Word report for the student and its copy for the teacher. The fixture
 * turns a result into a history entry, passes it to save_student_work_copy, and the tests read
 * back what lies under a temporary app folder. A folder placed where a file should go makes that
 * write fail, which leads first to a plain text transcription and then to an exception. Several
 * tests save more than once, and their later steps depend on what the earlier ones left.
 */
#include "penrova/reports/student_work.h"

#include <gtest/gtest.h>

#include <cmath>

#include "docx_reader.h"
#include "penrova/foundation/clock.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/platform.h"
#include "penrova/foundation/text.h"
#include "penrova/storage/config.h"
#include "support/test_support.h"

namespace penrova {
namespace {

namespace fs = std::filesystem;

const std::string ANNA = "Anna \xE7\x8E\x8B\xE8\x8A\xB3 (Wang Fang)";  // Anna 王芳 (Wang Fang)
// The Chinese part of ANNA alone, for a name with no Latin letters to shorten it to.
const std::string WANG_FANG = "\xE7\x8E\x8B\xE8\x8A\xB3";

// Lists files relative to the root, sorted because directory order is unspecified. Folders are
// left out, so those the tests use to block a name don't count. A missing root gives an empty
// list.
std::vector<fs::path> files_under(const fs::path& root) {
  std::vector<fs::path> out;
  if (!fs::exists(root)) return out;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root));
  std::sort(out.begin(), out.end());
  return out;
}

TEST(StudentWorkNames, FolderParts) {
  struct Case {
    std::string id, class_name, expected;
  } classes[] = {
      {"", "", UNASSIGNED_CLASS_PART},
      {"3fa9c2d1", "9.2 Grade 8", "9.2 Grade 8_3fa9c2d1"},
      {"", "9.2", "9.2_"},
      {"3fa9c2d1", "", "unknown_3fa9c2d1"},
      {"../x", "A/B", "A_B_.._x"},
  };
  // The name comes first, then an underscore and the id. The underscore stays when the id is
  // empty, and an empty name becomes "unknown". A slash turns into an underscore, so "../x"
  // becomes ".._x" and remains a single folder name.
  for (const Case& c : classes) EXPECT_EQ(class_folder_part(c.id, c.class_name), c.expected) << c.class_name;

  EXPECT_EQ(student_folder_part(""), "unknown_student");
  EXPECT_EQ(student_folder_part("Ann: a/b"), "Ann_ a_b");
  // Names are cut at 80 characters.
  EXPECT_EQ(text::length(student_folder_part(std::string(100, 'x'))), 80u);
  EXPECT_EQ(assignment_folder_part(""), "assignment");
  // Each forbidden character is replaced by its own underscore, so two of them give two.
  EXPECT_EQ(assignment_folder_part("Quiz?*"), "Quiz__");
}

TEST(StudentWorkNames, ReportBaseName) {
  struct Case {
    std::string student, class_name, assignment, timestamp, expected;
  } cases[] = {
      {ANNA, "9.2 Grade 8", "Book Review Rubric", "2026-09-04T13:05:00",
       "Anna 9.2 Grade 8 Book Review Rubric 2026-09-04"},
      {WANG_FANG, "", "", "2026-09-04T13:05:00", WANG_FANG + " assignment 2026-09-04"},
      {"", "C|1", "A:B", "2026-09-04", "unknown_student C_1 A_B 2026-09-04"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(report_base_name(c.student, c.class_name, c.assignment, c.timestamp), c.expected) << c.expected;

  const std::string long_name = report_base_name(std::string(70, 'n'), "class", "essay", "2026-09-04T00:00:00");
  EXPECT_EQ(text::length(long_name), 80u);
  // The cut falls inside the assignment: 70 letters, 6 characters for " class" and 4 for " ess"
  // make 80. The date is lost entirely, which matters for reports from different days.
  EXPECT_EQ(long_name, std::string(70, 'n') + " class ess");

  // Without a timestamp the date is today's.
  clock::set_clock_for_tests([] {
    std::tm tm{};
    tm.tm_year = 2026 - 1900;
    tm.tm_mon = 2;
    tm.tm_mday = 7;
    tm.tm_hour = 12;
    return std::chrono::system_clock::from_time_t(std::mktime(&tm));
  });
  EXPECT_EQ(report_base_name("Bo", "", "Quiz", ""), "Bo Quiz 2026-03-07");
  // The clock is shared by the whole program, so the real one is put back for later tests.
  clock::set_clock_for_tests(nullptr);
}

// GoogleTest builds a new fixture for each test, so files saved by one test are not there for the
// next.
class SaveStudentWorkCopy : public ::testing::Test {
 protected:
  testing::TempAppDir app_;
  // The report name that file() should lead to: the short name, class, assignment and day. The
  // rubric's name plays no part in it.
  const std::string base_ = "Anna 9.2 Grade 8 Book Review 2026-09-04";
  // The folder carries the student's full name, unlike the report inside it, which is named with
  // "Anna" alone.
  fs::path student_dir() const { return get_app_dir() / "student_work" / "9.2 Grade 8_c1" / utf8_to_path(ANNA); }
  fs::path assignment_dir() const { return get_app_dir() / "teacher_work" / "9.2 Grade 8_c1" / "Book Review"; }

  /// Files the entry of a paper graded to `result`; `transcription` is its
  /// reading of the pages when the result carries none of its own.
  FiledCopy file(const std::optional<Json>& result, const std::string& transcription = "I goed home.") {
    // No result at all becomes a default GradingResult, so that case can be filed too.
    GradingResult graded = result ? GradingResult(*result) : GradingResult();
    // The given transcription fills a gap and does not overwrite one in the result.
    if (!graded.has_transcription()) graded.set_transcription(transcription);
    HistoryEntry entry;
    entry.set_class_id(std::string("c1"));
    entry.set_class_name("9.2 Grade 8");
    entry.set_student_name(ANNA);
    entry.set_pages({"/captures/p1.jpg", "/captures/p2.jpg"});
    entry.set_assignment_name("Book Review");
    entry.set_timestamp("2026-09-04T13:05:00");
    entry.set_result(graded);
    entry.set_rubric_name("Book Review Rubric");
    return save_student_work_copy(entry, GradeScale());
  }
  // For tests that need just the path; the reason for a failed report is dropped here.
  fs::path save(const std::optional<Json>& result, const std::string& transcription = "I goed home.") {
    return file(result, transcription).path;
  }
};

TEST_F(SaveStudentWorkCopy, FilesTheReportAndTheAssignmentCopy) {
  const Json result{
      {"total_awarded", 8}, {"total_possible", 10}, {"corrections", {{{"error", "goed"}, {"correction", "went"}}}}};
  const fs::path written = save(result);
  const fs::path report = student_dir() / utf8_to_path(base_ + ".docx");
  EXPECT_EQ(written, report);
  const fs::path copy = assignment_dir() / utf8_to_path(base_ + ".docx");
  ASSERT_TRUE(fs::exists(copy));
  // The teacher's file is a byte for byte copy, not a second rendering of the report.
  EXPECT_EQ(testing::slurp(copy), testing::slurp(report));
  // The copy also keeps the report's modification time. The small tolerance allows for rounding,
  // since the times are compared as fractional seconds.
  EXPECT_LT(std::fabs(platform::modification_time(copy) - platform::modification_time(report)), 5e-6);

  // The transcription passed in is used since the result has none of its own.
  const auto doc = testing::read_docx(report);
  std::vector<std::string> texts;
  for (const auto& p : doc.paragraphs()) texts.push_back(p.text());
  EXPECT_EQ(texts.front(), ANNA);
  EXPECT_NE(std::find(texts.begin(), texts.end(), "I went home."), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "Total: 8 / 10  (80.0%)"), texts.end());
}

TEST_F(SaveStudentWorkCopy, RegradingTheSameDayReplacesTheReport) {
  save(Json{{"total_awarded", 1}, {"total_possible", 10}, {"transcription", "the result's own words"}}, "ignored");
  // Same student, class, assignment and day give the same name, so this report takes the place of
  // the first, in both folder trees. Its empty transcription should leave out that section of the
  // report.
  save(Json{{"total_awarded", 9}, {"total_possible", 10}}, "");
  EXPECT_EQ(files_under(get_app_dir() / "student_work").size(), 1u);
  EXPECT_EQ(files_under(get_app_dir() / "teacher_work").size(), 1u);
  const auto texts = testing::read_docx(student_dir() / utf8_to_path(base_ + ".docx")).paragraphs();
  std::vector<std::string> lines;
  for (const auto& p : texts) lines.push_back(p.text());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Total: 9 / 10  (90.0%)"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "Transcription, with corrections"), lines.end());

  // The result's own transcription wins over the one passed in; no result at all still files a report.
  save(Json{{"transcription", "the result's own words"}}, "ignored");
  lines.clear();
  for (const auto& p : testing::read_docx(student_dir() / utf8_to_path(base_ + ".docx")).paragraphs())
    lines.push_back(p.text());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "the result's own words"), lines.end());
  EXPECT_EQ(save(std::nullopt), student_dir() / utf8_to_path(base_ + ".docx"));
}

TEST_F(SaveStudentWorkCopy, ACutNameFromAnotherDayGetsANumberInsteadOfReplacingTheReport) {
  // Ninety letters push the name past 80 characters. "Anna 9.2 Grade 8 " takes 17, so 63 letters
  // fit and the date is cut off, which gives the three days the same base name.
  const std::string long_assignment(90, 'a');
  std::vector<fs::path> filed;
  for (const char* day : {"2026-09-04T13:05:00", "2026-09-05T09:00:00", "2026-09-06T09:00:00"}) {
    HistoryEntry entry;
    entry.set_class_id(std::string("c1"));
    entry.set_class_name("9.2 Grade 8");
    entry.set_student_name(ANNA);
    entry.set_assignment_name(long_assignment);
    entry.set_timestamp(day);
    entry.set_result(GradingResult(Json{{"total_awarded", 5}, {"total_possible", 10}}));
    filed.push_back(save_student_work_copy(entry, GradeScale()).path);
  }
  const std::string base = path_to_utf8(filed[0].stem());
  EXPECT_EQ(base.find("2026"), std::string::npos) << "the date was cut away: " << base;
  // A cut name can't show which day it belongs to, so a paper from another day gets the next free
  // number and the earlier report stays.
  EXPECT_EQ(path_to_utf8(filed[1].filename()), base + " (2).docx");
  EXPECT_EQ(path_to_utf8(filed[2].filename()), base + " (3).docx");
  EXPECT_EQ(files_under(get_app_dir() / "student_work").size(), 3u) << "no report replaced another";

  EXPECT_EQ(filed_report_base(student_dir(), base_, "2026-09-04T13:05:00"), base_) << "a whole name is reused";
}

TEST_F(SaveStudentWorkCopy, FallsBackToTheTranscriptionWhenTheReportCannotBeWritten) {
  // A folder in place of the file makes writing the report fail without touching permissions, so
  // this also works for the superuser.
  fs::create_directories(student_dir() / utf8_to_path(base_ + ".docx"));  // the report's name is taken by a folder
  const fs::path written = save(Json{{"total_awarded", 1}}, "Dear diary, \xE2\x9C\x93");
  EXPECT_EQ(written, student_dir() / utf8_to_path(base_ + "_transcription.txt"));
  EXPECT_EQ(testing::slurp(written), "Dear diary, \xE2\x9C\x93");
  // The text file is the sole file under the app folder: no copy for the teacher and no
  // half-written report.
  EXPECT_EQ(files_under(get_app_dir()), std::vector<fs::path>{fs::relative(written, get_app_dir())});

  // Once the report can be written (the disk has room again), the stand-in goes: one copy of the paper on file.
  fs::remove(student_dir() / utf8_to_path(base_ + ".docx"));
  EXPECT_EQ(save(Json{{"total_awarded", 1}}, "Dear diary, \xE2\x9C\x93"),
            student_dir() / utf8_to_path(base_ + ".docx"));
  EXPECT_FALSE(fs::exists(written));
  EXPECT_EQ(files_under(get_app_dir() / "student_work").size(), 1u);
}

TEST_F(SaveStudentWorkCopy, AFailedReportIsReportedAndAnEmptyTranscriptionWritesNothing) {
  fs::create_directories(student_dir() / utf8_to_path(base_ + ".docx"));  // the report's name is taken by a folder
  const FiledCopy with_text = file(Json{{"total_awarded", 1}}, "Dear diary");
  EXPECT_EQ(with_text.path, student_dir() / utf8_to_path(base_ + "_transcription.txt"));
  EXPECT_FALSE(with_text.report_failure.empty());
  // Removed so that the check further down proves the second call wrote no text file.
  fs::remove(with_text.path);

  // With no report and no text there is nothing to file. The call returns an empty path and the
  // reason, and does not throw.
  const FiledCopy empty = file(Json{{"total_awarded", 1}}, "");
  EXPECT_EQ(empty.path, fs::path());
  // Both calls hit the same blocked name, so the reason must not depend on the transcription.
  EXPECT_EQ(empty.report_failure, with_text.report_failure);
  EXPECT_FALSE(fs::exists(student_dir() / utf8_to_path(base_ + "_transcription.txt")));
  EXPECT_FALSE(fs::exists(get_app_dir() / "teacher_work"));

  // A report that was written reports nothing.
  fs::remove(student_dir() / utf8_to_path(base_ + ".docx"));
  EXPECT_TRUE(file(Json{{"total_awarded", 1}}).report_failure.empty());
}

TEST_F(SaveStudentWorkCopy, NeitherReportNorTranscriptionWrittenCarriesTheReportsReason) {
  // Both names are blocked. The default transcription is not empty, so the text file is attempted
  // after the report and fails as well.
  fs::create_directories(student_dir() / utf8_to_path(base_ + ".docx"));
  fs::create_directories(student_dir() / utf8_to_path(base_ + "_transcription.txt"));
  try {
    file(Json::object());
    FAIL() << "expected ReportNotFiled";
  } catch (const ReportNotFiled& e) {
    // The exception carries two reasons: report_failure() is about the report, and what() is about
    // the text file that was tried last.
    EXPECT_NE(e.report_failure().find(base_ + ".docx"), std::string::npos) << e.report_failure();
    EXPECT_NE(std::string(e.what()).find("_transcription.txt"), std::string::npos) << e.what();
  }
}

TEST_F(SaveStudentWorkCopy, RaisesWhenNothingCouldBeFiled) {
  fs::create_directories(student_dir() / utf8_to_path(base_ + ".docx"));
  fs::create_directories(student_dir() / utf8_to_path(base_ + "_transcription.txt"));
  // The same situation as in the test above, caught here as FileError, so a caller that handles
  // just that type also catches this failure.
  EXPECT_THROW(save(Json::object()), FileError);
  EXPECT_TRUE(files_under(get_app_dir()).empty());
}

TEST_F(SaveStudentWorkCopy, RaisesWhenTheStudentFolderCannotBeMade) {
  // A plain file where the student_work folder belongs stops the folders from being made. The
  // filesystem error reaches the caller as it is, before anything is created for the teacher.
  testing::spit(get_app_dir() / "student_work", "a file where the folder should be");
  EXPECT_THROW(save(Json::object()), std::filesystem::filesystem_error);
  EXPECT_FALSE(fs::exists(get_app_dir() / "teacher_work"));
}

TEST(StudentWorkFolders, UnassignedPaperAndFolderCreation) {
  testing::TempAppDir app;
  const fs::path folder = get_student_folder("", "", "");
  EXPECT_EQ(folder, get_app_dir() / "student_work" / UNASSIGNED_CLASS_PART / "unknown_student");
  EXPECT_TRUE(fs::is_directory(folder));
  const fs::path assignment = get_assignment_folder("c1", "9.2", "");
  EXPECT_EQ(assignment, get_app_dir() / "teacher_work" / "9.2_c1" / "assignment");
  EXPECT_TRUE(fs::is_directory(assignment));
}

}  // namespace
}  // namespace penrova
