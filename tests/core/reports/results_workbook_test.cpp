// The results workbook as programs that share no code with our writer read
// it: openpyxl for cells, styles, panes and filter, LibreOffice for the values
// a teacher sees. Failed saves leave the older spreadsheet alone.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <system_error>

#include "penrova/foundation/atomic_file.h"
#include "penrova/reports/excel_export.h"
#include "penrova/storage/grade_scale.h"
#include "support/test_support.h"

namespace penrova {
namespace {

namespace fs = std::filesystem;

using testing::run_command;
using testing::shell_quote;
using testing::system_python;

// Builds one history entry from JSON, the way a stored entry would be read. Class, assignment,
// rubric, pages and time are fixed, so rows differ just in name, points and flags. The two image
// paths become the page count 2, and the timestamp loses its seconds in the sheet, 14:05:09
// turning into 14:05.
HistoryEntry paper(const std::string& student, Json awarded, Json possible, const std::string& flags) {
  return HistoryEntry(Json{{"student_name", student},
                           {"class_name", "9.2"},
                           {"assignment_name", "Book Review"},
                           {"rubric_name", "Review Rubric"},
                           {"image_paths", {"p1.jpg", "p2.jpg"}},
                           {"timestamp", "2025-10-13T14:05:09"},
                           {"result", {{"total_awarded", awarded}, {"total_possible", possible}, {"flags", flags}}}});
}

// In sheet order: 95.0 flagged, 85.0, then the paper without a percentage.
std::vector<HistoryEntry> three_papers() {
  // The papers are handed over in another order than the sheet shows, so the row checks also prove
  // the sorting. 17 of 20 is 85.0, 5 of 0 has no percentage, and 19 of 20 is 95.0. Bo's flags are
  // blanks alone, which must count as no flags.
  return {paper("Anna 王芳 (Wang Fang)", 17, 20, ""), paper("Bo", 5, 0, "   "),
          paper("=SUM(1,1)", 19, 20, "Name not on the roster.")};
}

// The reader script is found relative to the test data folder, one level up and then down into
// core/reports, so the tests don't depend on the working directory.
fs::path reader_script() { return testing::test_data_dir().parent_path() / "core" / "reports" / "read_xlsx.py"; }

// Runs the reader script on the workbook and parses the JSON it prints. A failure is recorded
// without stopping the caller and gives an empty object, which is why callers assert that "rows"
// is there before indexing into it.
Json read_with_openpyxl(const fs::path& workbook) {
  // Importing the module on its own first separates a missing package from a workbook that
  // openpyxl refuses to read.
  const auto [probe_status, probe] = run_command(system_python() + " -c 'import openpyxl'");
  EXPECT_EQ(probe_status, 0) << "python3-openpyxl is needed (scripts/penrova.sh installs it): " << probe;
  // Error output is folded into the same text so that a Python traceback shows up in the failure
  // message. When the script succeeds, its whole output has to be JSON.
  const auto [status, output] =
      run_command(system_python() + " " + shell_quote(reader_script()) + " " + shell_quote(workbook) + " 2>&1");
  EXPECT_EQ(status, 0) << output;
  return status == 0 ? Json::parse(output) : Json::object();
}

TEST(ResultsWorkbook, OpenpyxlReadsHeadersWidthsPanesAndFilter) {
  testing::TempDir dir;
  const fs::path out = dir.path() / "results.xlsx";
  // The export returns the path it was given. The last argument is the sheet's title, checked
  // below.
  EXPECT_EQ(export_results_xlsx(three_papers(), out, default_scale(), "9.2 Book Review"), out);
  const Json book = read_with_openpyxl(out);
  ASSERT_TRUE(book.contains("rows"));

  EXPECT_EQ(book["sheets"], Json::array({"9.2 Book Review"}));
  // A2 is the first cell that scrolls, so the header in row 1 stays in view.
  EXPECT_EQ(book["freeze_panes"], "A2");
  // The filter spans twelve columns, A to L, and four rows: the header plus three papers.
  EXPECT_EQ(book["auto_filter"], "A1:L4");
  ASSERT_EQ(book["rows"].size(), 4u);

  const Json& header = book["rows"][0];
  // This has to be an assertion that stops the test, since the loop below indexes the header by
  // column.
  ASSERT_EQ(header.size(), RESULTS_COLUMN_COUNT);
  for (std::size_t c = 0; c < RESULTS_COLUMN_COUNT; ++c) {
    EXPECT_EQ(header[c]["value"], HEADERS[c].header) << c;
    // Colours come back as alpha, red, green, blue, so the leading FF means opaque.
    EXPECT_EQ(header[c]["fill"], "FF1F3A5F") << c;
    EXPECT_EQ(header[c]["font_color"], "FFFFFFFF") << c;
    EXPECT_TRUE(header[c]["bold"].get<bool>()) << c;
    EXPECT_EQ(header[c]["vertical"], "center") << c;
  }

  // Widths are stored as Excel stores what it shows: the width plus the
  // cell padding of the default font (5 pixels of 7 per character).
  const char letters[] = "ABCDEFGHIJKL";
  for (std::size_t c = 0; c < RESULTS_COLUMN_COUNT; ++c) {
    // Widths are keyed by column letter. The letters string holds twelve, so a further results
    // column needs a further letter here.
    const Json& width = book["widths"][std::string(1, letters[c])];
    ASSERT_TRUE(width.is_number()) << letters[c];
    // A column declared 20 wide, for example, is read back as about 20.71, because 5/7 is roughly
    // 0.714.
    EXPECT_NEAR(width.get<double>(), HEADERS[c].width + 5.0 / 7.0, 0.01) << letters[c];
  }
}

TEST(ResultsWorkbook, OpenpyxlReadsValuesTypesAndRowStyles) {
  testing::TempDir dir;
  const fs::path out = dir.path() / "results.xlsx";
  // No title is passed here, so the sheet gets the name "Results".
  export_results_xlsx(three_papers(), out, default_scale());
  const Json book = read_with_openpyxl(out);
  ASSERT_TRUE(book.contains("rows"));
  EXPECT_EQ(book["sheets"], Json::array({"Results"}));
  ASSERT_EQ(book["rows"].size(), 4u);

  // Collects the plain values of one row so that a whole row can be compared at once. An empty
  // cell arrives as null.
  auto values = [&](std::size_t row) {
    Json list = Json::array();
    for (const Json& cell : book["rows"][row]) list.push_back(cell["value"]);
    return list;
  };
  // 19 of 20 gives 95.0 and an A on the default scale. The Chinese name column repeats the full
  // name when the name holds no Chinese characters.
  EXPECT_EQ(values(1), Json::array({"=SUM(1,1)", "9.2", "=SUM(1,1)", "Book Review", "Review Rubric", 19, 20, 95.0, "A",
                                    2, "2025-10-13 14:05", "Name not on the roster."}));
  // Here the Chinese part, 王芳, is taken out of the mixed name, while the student column keeps the
  // name whole.
  EXPECT_EQ(values(2), Json::array({"王芳", "9.2", "Anna 王芳 (Wang Fang)", "Book Review", "Review Rubric", 17, 20,
                                    85.0, "B", 2, "2025-10-13 14:05", nullptr}));
  // With 0 points possible there is nothing to divide by, so percentage and grade stay empty and
  // the paper sorts last. The blank flags leave an empty cell.
  EXPECT_EQ(values(3), Json::array({"Bo", "9.2", "Bo", "Book Review", "Review Rubric", 5, 0, nullptr, nullptr, 2,
                                    "2025-10-13 14:05", nullptr}));

  const Json& flagged = book["rows"][1];
  // A name that looks like a formula is stored as text, never evaluated.
  EXPECT_EQ(flagged[COL_STUDENT]["type"], "s");
  // The Chinese name column falls back to the same formula-like name, so it needs the same text
  // type.
  EXPECT_EQ(flagged[COL_CHINESE_NAME]["type"], "s");
  EXPECT_EQ(flagged[COL_SCORE]["type"], "n");
  // The flag colours the full width of the row, not just the cell that holds the text.
  for (std::size_t c = 0; c < RESULTS_COLUMN_COUNT; ++c) EXPECT_EQ(flagged[c]["fill"], "FFFFF3CD") << c;

  for (std::size_t row = 1; row <= 3; ++row) {
    const Json& cells = book["rows"][row];
    EXPECT_TRUE(cells[COL_NEEDS_A_LOOK]["wrap"].get<bool>()) << row;
    EXPECT_EQ(cells[COL_NEEDS_A_LOOK]["vertical"], "top") << row;
    // A paper without a percentage keeps the General format on its empty cell. The others use 0.0,
    // which shows 95 as 95.0.
    EXPECT_EQ(cells[COL_PERCENT]["format"], cells[COL_PERCENT]["value"].is_null() ? "General" : "0.0") << row;
    if (row > 1) {
      // Row 1 is the flagged paper, so the rows after it must have no fill.
      for (std::size_t c = 0; c < RESULTS_COLUMN_COUNT; ++c) EXPECT_TRUE(cells[c]["fill"].is_null()) << row << c;
    }
    EXPECT_FALSE(cells[COL_STUDENT]["bold"].get<bool>()) << row;
  }
}

TEST(ResultsWorkbook, NoEntriesGiveTheHeaderRowAndNoFilter) {
  testing::TempDir dir;
  const fs::path out = dir.path() / "empty.xlsx";
  // Excel allows no square brackets in a sheet name, so the title "[]" leaves nothing usable and
  // the sheet is called "Results" again.
  export_results_xlsx({}, out, GradeScale(), "[]");
  const Json book = read_with_openpyxl(out);
  ASSERT_TRUE(book.contains("rows"));
  EXPECT_EQ(book["sheets"], Json::array({"Results"}));
  EXPECT_EQ(book["rows"].size(), 1u);
  // With no rows below the header there is nothing to filter, yet the header stays frozen.
  EXPECT_TRUE(book["auto_filter"].is_null());
  EXPECT_EQ(book["freeze_panes"], "A2");
}

// Splits text into rows and fields without any quoting rules. That fits the conversion below,
// which is told to write no quote character; a tab inside a cell would count as a separator.
std::vector<std::vector<std::string>> tab_separated(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Takes the fields that end in a tab. What follows the last tab is added after the loop, so
    // "a\t\t" gives three fields, the last two empty. Rows with an empty last cell keep their full
    // length this way.
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
      fields.push_back(line.substr(start, tab - start));
    fields.push_back(line.substr(start));
    rows.push_back(fields);
  }
  return rows;
}

TEST(ResultsWorkbook, LibreOfficeShowsTheValuesAsTheTeacherSeesThem) {
  if (run_command("command -v soffice").first != 0) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
  testing::TempDir dir;
  const fs::path out = dir.path() / "results.xlsx";
  export_results_xlsx(three_papers(), out, default_scale());

  // Tab-separated, no quote character, UTF-8, values as shown.
  const auto [status, output] = run_command(testing::soffice_command(dir.path()) +
                                            " --convert-to 'csv:Text - txt - csv (StarCalc):9,,76' --outdir " +
                                            shell_quote(dir.path()) + " " + shell_quote(out) + " 2>&1");
  ASSERT_EQ(status, 0) << output;
  const fs::path csv = dir.path() / "results.csv";
  // The result is named after the workbook, with csv as its ending. Its presence is checked
  // besides the exit status, so that a missing file fails with LibreOffice's own output.
  ASSERT_TRUE(fs::exists(csv)) << output;
  const auto rows = tab_separated(testing::slurp(csv));
  ASSERT_EQ(rows.size(), 4u) << testing::slurp(csv);

  std::vector<std::string> headers;
  for (const ResultsColumn& column : HEADERS) headers.emplace_back(column.header);
  EXPECT_EQ(rows[0], headers);
  // The formula-like name is shown as typed, not as 2; percentages with one decimal.
  EXPECT_EQ(rows[1], (std::vector<std::string>{"=SUM(1,1)", "9.2", "=SUM(1,1)", "Book Review", "Review Rubric", "19",
                                               "20", "95.0", "A", "2", "2025-10-13 14:05", "Name not on the roster."}));
  // These are texts as displayed, so the number 85 must appear as "85.0" through its cell format.
  EXPECT_EQ(rows[2], (std::vector<std::string>{"王芳", "9.2", "Anna 王芳 (Wang Fang)", "Book Review", "Review Rubric",
                                               "17", "20", "85.0", "B", "2", "2025-10-13 14:05", ""}));
  EXPECT_EQ(rows[3], (std::vector<std::string>{"Bo", "9.2", "Bo", "Book Review", "Review Rubric", "5", "0", "", "", "2",
                                               "2025-10-13 14:05", ""}));
}

TEST(ResultsWorkbook, MarkupCharactersAndLongTextSurvive) {
  testing::TempDir dir;
  const fs::path out = dir.path() / "results.xlsx";
  // The control character sits in a string of its own because a hex escape takes in the hex digits
  // after it: "\x01a" would be read as one escape.
  const std::string control_a = "Ann\x01";
  const std::string long_flags(40000, 'x');
  export_results_xlsx({paper(control_a + "a & <Bo> \"'", 1, 2, long_flags)}, out, GradeScale());
  const Json book = read_with_openpyxl(out);
  ASSERT_EQ(book["rows"].size(), 2u);
  // XML 1.0 cannot hold the character 0x01, so it is dropped and "Ann" joins up with "a". The
  // markup characters must come back unchanged.
  EXPECT_EQ(book["rows"][1][COL_STUDENT]["value"], "Anna & <Bo> \"'");
  // Excel keeps at most 32767 characters in a cell.
  EXPECT_EQ(book["rows"][1][COL_NEEDS_A_LOOK]["value"], std::string(32767, 'x'));
}

TEST(ResultsWorkbook, ReplacesAnOlderSpreadsheet) {
  testing::TempDir dir;
  const fs::path out = dir.path() / "results.xlsx";
  testing::spit(out, "older spreadsheet");
  export_results_xlsx(three_papers(), out, default_scale());
  // A workbook is a zip archive, and those begin with the letters PK.
  EXPECT_EQ(testing::slurp(out).substr(0, 2), "PK");
  // One entry in the folder means the save left no temporary file beside the workbook.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Returns the message of a failed export. An exception of another type passes through and fails
// the test, and an export that succeeds is recorded as a failure with an empty text.
std::string export_failure(const fs::path& out) {
  try {
    export_results_xlsx(three_papers(), out, default_scale());
  } catch (const ExcelExportError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no error for " << out;
  return "";
}

TEST(ResultsWorkbook, AMissingFolderOrAFolderInTheWayIsReported) {
  testing::TempDir dir;
  const fs::path missing = dir.path() / "no such folder" / "results.xlsx";
  EXPECT_EQ(export_failure(missing), "Could not save the results spreadsheet " + missing.string() + ": the folder " +
                                         missing.parent_path().string() + " does not exist.");
  // The export reports the missing folder and does not create it.
  EXPECT_FALSE(fs::exists(missing.parent_path()));

  const fs::path folder = dir.path() / "results.xlsx";
  fs::create_directory(folder);
  EXPECT_EQ(export_failure(folder),
            "Could not save the results spreadsheet " + folder.string() + ": a folder of that name is in the way.");
  EXPECT_TRUE(fs::is_directory(folder));
}

// The hook below captures nothing, so it reads the error to throw from this variable, which each
// round sets first.
int g_failure_errno = 0;

TEST(ResultsWorkbook, AFailedSaveLeavesTheOlderSpreadsheetWhole) {
  struct Case {
    int error;
    std::string reason;
  };
  // Two system errors share the read-only wording. An error without a wording of its own, here
  // EIO, is reported with the text of the exception.
  const Case cases[] = {
      {ENOSPC, "the disk is full"},
      {EROFS, "the folder is read-only"},
      {EACCES, "the folder is read-only"},
      {EIO, "could not write the file: " + std::generic_category().message(EIO)},
  };
  testing::TempDir dir;
  const fs::path out = dir.path() / "results.xlsx";
  for (const Case& c : cases) {
    // The older file is written anew in each round, so one case cannot hide damage done by
    // another.
    testing::spit(out, "older spreadsheet");
    g_failure_errno = c.error;
    set_atomic_write_hook_for_tests([](const fs::path&) {
      throw std::system_error(g_failure_errno, std::generic_category(), "could not write the file");
    });
    const std::string message = export_failure(out);
    // The hook outlives the export, so it is cleared before other tests save files.
    set_atomic_write_hook_for_tests(nullptr);
    EXPECT_EQ(message, "Could not save the results spreadsheet " + out.string() + ": " + c.reason + ".");
    EXPECT_EQ(testing::slurp(out), "older spreadsheet") << c.reason;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1) << c.reason;
  }
}

TEST(ResultsWorkbook, AMissingTemporaryFolderIsReported) {
  testing::TempDir dir;
  const fs::path out = dir.path() / "results.xlsx";
  testing::spit(out, "older spreadsheet");
  const char* saved = std::getenv("TMPDIR");
  // The value is copied because setenv may invalidate the pointer that getenv returned. After that
  // the pointer serves just to tell an unset variable from an empty one.
  const std::string saved_value = saved ? saved : "";
  ::setenv("TMPDIR", (dir.path() / "gone").c_str(), 1);
  const std::string message = export_failure(out);
  if (saved) {
    ::setenv("TMPDIR", saved_value.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
  // Compares the start of the message alone: rfind from position 0 gives 0 when the text begins
  // that way. The detail inside the bracket is left open.
  EXPECT_EQ(
      message.rfind(
          "Could not save the results spreadsheet " + out.string() + ": there is no usable temporary folder (", 0),
      0u)
      << message;
  EXPECT_EQ(testing::slurp(out), "older spreadsheet");
}

TEST(ResultsWorkbook, AReadOnlyFolderIsReported) {
  if (::geteuid() == 0) GTEST_SKIP() << "the superuser may write into a read-only folder";
  testing::TempDir dir;
  const fs::path folder = dir.path() / "locked";
  fs::create_directory(folder);
  testing::spit(folder / "results.xlsx", "older spreadsheet");
  // Without the write permission the folder can be listed and entered, but no file can be created
  // or renamed in it.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
  const std::string message = export_failure(folder / "results.xlsx");
  // Permissions come back before the checks, so the temporary folder can be cleared away even when
  // a check fails.
  fs::permissions(folder, fs::perms::owner_all);
  EXPECT_EQ(message, "Could not save the results spreadsheet " + (folder / "results.xlsx").string() +
                         ": the folder is read-only.");
  EXPECT_EQ(testing::slurp(folder / "results.xlsx"), "older spreadsheet");
}

}  // namespace
}  // namespace penrova
