// The offline rubric reader on rubrics as teachers lay them out: tables with
// and without a points column, lists of lines, Chinese text and full-width
// digits, written by python-docx and by LibreOffice; and on files that hold
// no rubric or are no Word document at all.
#include <gtest/gtest.h>

#include "penrova/rubrics/rubric_import.h"
#include "support/test_support.h"

namespace penrova {
namespace {

namespace fs = std::filesystem;
using testing::docx_with_body;
using testing::run_command;
using testing::shell_quote;

// Leaves out the page, because the reader assigns none and expect_rubric checks for 0 directly.
struct Expected {
  std::string name;
  std::string description;
  double max_points;
};

void expect_rubric(const RubricDraft& draft, const std::string& title, const std::vector<Expected>& criteria,
                   bool needs_review) {
  EXPECT_EQ(draft.name, title);
  EXPECT_EQ(draft.needs_review, needs_review);
  // A wrong count returns from this helper before the loop can index past the shorter list. It
  // does not stop the calling test, so the remaining cases of a table still run.
  ASSERT_EQ(draft.criteria.size(), criteria.size());
  for (std::size_t i = 0; i < criteria.size(); ++i) {
    SCOPED_TRACE("criterion " + std::to_string(i));
    EXPECT_EQ(draft.criteria[i].name, criteria[i].name);
    EXPECT_EQ(draft.criteria[i].description, criteria[i].description);
    EXPECT_DOUBLE_EQ(draft.criteria[i].max_points, criteria[i].max_points);
    EXPECT_EQ(draft.criteria[i].page, 0);
  }
}

// The text goes into the XML unescaped, so an ampersand or a less-than sign in a test string would
// break the document. The preserve attribute keeps leading and trailing spaces, which the title
// test needs in order to prove trimming.
std::string p(const std::string& text) {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}
// Wraps the text of a cell in a paragraph, because a Word table cell must contain one even when it
// is blank.
std::string row(const std::vector<std::string>& cells) {
  std::string out = "<w:tr>";
  for (const std::string& c : cells) out += "<w:tc>" + p(c) + "</w:tc>";
  return out + "</w:tr>";
}
std::string table(const std::vector<std::vector<std::string>>& rows) {
  std::string out = "<w:tbl>";
  for (const auto& r : rows) out += row(r);
  return out + "</w:tbl>";
}

// Reads the document from memory, with no file involved. The stem stands in for the file name and
// becomes the title when the body offers none, hence "rubric file" in the cases that open with a
// table.
RubricDraft parse_body(const std::string& body, const std::string& stem = "rubric file") {
  return parse_rubric_document(docx::read_document_bytes(docx_with_body(body)), stem);
}

TEST(RubricImport, TablesAreReadByTheirHeaders) {
  struct Case {
    const char* name;
    std::string body;
    std::string title;
    std::vector<Expected> criteria;
    // One flag for the whole draft: a single criterion whose points were guessed or filled in with
    // the placeholder 10 is enough to set it.
    bool needs_review;
  };
  // Without a points column, "Thesis" has no digit and gets 10, while "Grammar (5)" gives 5, and
  // both need review. When the header has no name hint it is kept as a criterion: its points cell
  // says "Points", which holds no number, so it gets 10, yet that column still supplies 15 for the
  // next row. In the case of the one-row table, the same paragraph serves as both title and
  // criterion.
  const std::vector<Case> cases = {
      {"criterion, description and points columns",
       p("Essay") + table({{"Criterion", "Description", "Points"}, {"Thesis", "Clear claim", "10 pts"}}),
       "Essay",
       {{"Thesis", "Clear claim", 10}},
       false},
      {"no points column: placeholder, or a number guessed from the name",
       p("Essay") + table({{"Criterion", "Description"}, {"Thesis", "Clear claim"}, {"Grammar (5)", "Few errors"}}),
       "Essay",
       {{"Thesis", "Clear claim", 10}, {"Grammar (5)", "Few errors", 5}},
       true},
      {"a number guessed from the description",
       table({{"Component", "Expectation"}, {"Ideas", "Worth 7.5 if all parts are there"}}),
       "rubric file",
       {{"Ideas", "Worth 7.5 if all parts are there", 7.5}},
       true},
      {"a header without a name hint is read as a criterion too",
       table({{"Thesis", "Clear claim", "Points"}, {"Evidence", "Quotes", "15"}}),
       "rubric file",
       {{"Thesis", "Clear claim", 10}, {"Evidence", "Quotes", 15}},
       true},
      {"columns found anywhere in the header, rows without a name skipped",
       table({{"Max score", "Detail", "Category"}, {"20", "Full sentences", "Grammar"}, {"5", "x", ""}}),
       "rubric file",
       {{"Grammar", "Full sentences", 20}},
       false},
      {"a one-row table is skipped and the lines are read instead",
       table({{"Criterion", "Points"}}) + p("Ideas: original thinking"),
       "Ideas: original thinking",
       {{"Ideas", "original thinking", 10}},
       true},
      {"blank rows do not count, every table adds its criteria",
       table({{"Criterion", "Points"}, {"", ""}, {"A", "1"}}) + table({{"Name", "Weight"}, {"B", "2"}}),
       "rubric file",
       {{"A", "", 1}, {"B", "", 2}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expect_rubric(parse_body(c.body), c.title, c.criteria, c.needs_review);
  }
}

TEST(RubricImport, LinesAreReadWhenNoTableHelps) {
  struct Case {
    std::string line;
    std::vector<Expected> criteria;
    bool needs_review;
  };
  // In the first line the leading "2." is a list number and must not be taken for the points,
  // which are 10. A colon without points still makes a criterion, with the placeholder 10 and a
  // review. "Notes: " is 7 characters long, so 193 more reach 200 and the line is ignored, while
  // 192 more make 199 and it is read. A colon with nothing before it names no criterion.
  const std::vector<Case> cases = {
      {"2. Thesis clarity (10 points) - a clear, arguable thesis in the intro",
       {{"Thesis clarity", "a clear, arguable thesis in the intro", 10}},
       false},
      {"Organization \u2013 20 pts", {{"Organization", "", 20}}, false},
      {"\u2022 Voice: 4.5 POINTS \u2013 a confident tone", {{"Voice", "a confident tone", 4.5}}, false},
      {"Mechanics: spelling and punctuation", {{"Mechanics", "spelling and punctuation", 10}}, true},
      {"内容 (\uff12\uff10 points): 观点清楚", {{"内容", "观点清楚", 20}}, false},
      {"Notes: " + std::string(193, 'x'), {}, false},  // 200 characters: ignored
      {"Notes: " + std::string(192, 'x'), {{"Notes", std::string(192, 'x'), 10}}, true},
      {": no name before the colon", {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The opening paragraph has no colon and no points, so it supplies the title without adding a
    // criterion of its own.
    const std::string body = p("Rubric") + p(c.line);
    // An empty list stands for a failure: the reader throws when it finds no criteria and does not
    // return an empty draft.
    if (c.criteria.empty()) {
      EXPECT_THROW(parse_body(body), RubricImportError);
    } else {
      expect_rubric(parse_body(body), "Rubric", c.criteria, c.needs_review);
    }
  }
}

TEST(RubricImport, TitleIsAShortOpeningParagraphOrTheFileName) {
  // Appended to the bodies below because a document without criteria would throw before its title
  // could be checked.
  const std::string criterion = table({{"Criterion", "Points"}, {"A", "1"}});
  // The blank paragraph is passed over, 80 characters are already too long for a title, and the
  // third paragraph is used after trimming.
  EXPECT_EQ(parse_body(p("") + p(std::string(80, 'T')) + p("  Short title  ") + criterion).name, "Short title");
  // The first short paragraph wins even if it is only "1"; the reader does not look for a better
  // one further down.
  EXPECT_EQ(parse_body(p("1") + p("2") + p("3") + p("4") + p("5") + p("Sixth") + criterion).name, "1");
  EXPECT_EQ(parse_body(p(std::string(90, 'T')) + criterion, "Term 2 rubric").name, "Term 2 rubric");

  testing::TempDir dir;
  testing::spit(dir.path() / "Book report.docx", docx_with_body(criterion));
  // Reading from disk takes the fallback title from the file name without its extension.
  EXPECT_EQ(parse_rubric_docx(dir.path() / "Book report.docx").name, "Book report");
}

TEST(RubricImport, FailuresAreTheTeachersTwoMessages) {
  testing::TempDir dir;
  const std::string no_criteria =
      "Couldn't find any recognizable criteria in that document. Try formatting it as a table with columns like "
      "Criterion / Description / Points, or as lines like \"Thesis clarity (10 points): a clear, arguable thesis\".";
  // The lengths are given explicitly because the data contains zero bytes, and building a string
  // from a plain literal would stop at the first one. EncryptedPackage has 16 letters with a zero
  // after each, which makes 32 bytes.
  const std::string compound = std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + std::string(512, '\0') +
                               std::string("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
  struct Case {
    const char* name;
    std::string bytes;
    // Only the beginning is compared, so a message may go on with further advice without breaking
    // the test.
    std::string message_start;
  };
  const std::vector<Case> cases = {
      {"a heading and plain sentences", docx_with_body(p("My Rubric") + p("Write well.") + p("Be neat.")), no_criteria},
      {"pictures only", docx_with_body("<w:p><w:r><w:drawing/></w:r></w:p>"), no_criteria},
      {"not a Word file", "name,points\nThesis,10\n", "Couldn't open that Word file: it is not a .docx"},
      {"password-protected", compound, "Couldn't open that Word file: it is protected with a password"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.path() / "rubric.docx";
    // The cases share one path, and each write replaces the file of the case before it.
    testing::spit(path, c.bytes);
    try {
      parse_rubric_docx(path);
      // Without this line a parse that returns normally would pass unnoticed. An exception of
      // another type is not caught below and fails the test as well.
      ADD_FAILURE() << "no failure";
    } catch (const RubricImportError& e) {
      EXPECT_TRUE(std::string(e.what()).starts_with(c.message_start)) << e.what();
    }
  }
  // A file that does not exist is reported with the same error type as an unreadable one, so
  // callers need a single handler.
  EXPECT_THROW(parse_rubric_docx(dir.path() / "missing.docx"), RubricImportError);
}

TEST(RubricImport, FirstNumberReadsAnyDigits) {
  // The first number wins, so "worth 2.5 or 3" gives 2.5. A dot with no digit after it is not part
  // of the number, and full-width and Arabic-Indic digits count like ASCII ones. Text without
  // digits gives no value, not 0.
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"10 pts", 10},         {"worth 2.5 or 3", 2.5}, {"\uff11\uff12\u5206", 12}, {"v1.", 1},
      {"none", std::nullopt}, {"", std::nullopt},      {"\u0663\u0664", 34},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(first_number(text), expected) << text;
}

// Rubrics written by programs other than ours: python-docx and LibreOffice
// (from an HTML source kept with the tests).
TEST(RubricImport, ReadsRubricsWrittenByOtherPrograms) {
  // These conversions need outside tools, so a machine without them skips the test and shows the
  // reason instead of failing.
  if (const std::string missing = testing::missing_document_tools(); !missing.empty()) GTEST_SKIP() << missing;
  testing::TempDir dir;
  const fs::path data = testing::test_data_dir() / "word";
  const auto [made, made_output] = run_command(
      testing::system_python() + " " + shell_quote(data / "make_rubric_fixtures.py") + " " + shell_quote(dir.path()));
  // The cases below read files this script writes into the temporary folder. Stopping here shows
  // the script's own output and not a row of missing-file errors.
  ASSERT_EQ(made, 0) << made_output;
  // The input filter is named so that the HTML opens as a text document. The converter keeps the
  // base name, which is why the last case reads rubric_lo.docx from the temporary folder.
  const auto [converted, converted_output] = run_command(
      testing::soffice_command(dir.path()) + " --infilter='HTML (StarWriter)' --convert-to " +
      "'docx:MS Word 2007 XML'" + " --outdir " + shell_quote(dir.path()) + " " + shell_quote(data / "rubric_lo.html"));
  ASSERT_EQ(converted, 0) << converted_output;

  struct Case {
    const char* file;
    std::string title;
    std::vector<Expected> criteria;
    bool needs_review;
  };
  // The file without a points column repeats the in-memory case above: 10 is the placeholder, 5
  // comes from the name, and the draft needs review. The merged headers check that a spanning cell
  // does not shift the columns below it.
  const std::vector<Case> cases = {
      {"merged_header.docx",
       "Essay Rubric",
       {{"Thesis", "Clear claim", 10}, {"Evidence", "Two quotes, each explained", 15}},
       false},
      {"no_points_column.docx", "Book Report", {{"Thesis", "Clear claim", 10}, {"Grammar (5)", "Few errors", 5}}, true},
      {"colon_list.docx",
       "Persuasive Speech Rubric",
       {{"Thesis clarity", "a clear, arguable thesis in the intro", 10},
        {"Organization", "", 20},
        {"Mechanics", "spelling and punctuation", 10},
        {"Delivery", "eye contact and pace", 5}},
       true},
      {"chinese_full_width.docx",
       "议论文评分标准",
       {{"内容完整", "观点清楚，论据充分", 20}, {"语言表达", "", 15}, {"书写", "字迹工整", 10}},
       true},
      // LibreOffice writes the two-column "Criterion" header as one spanning cell.
      {"rubric_lo.docx",
       "Lab Report Rubric",
       {{"Hypothesis", "A testable prediction", 15},
        {"Method", "Steps another student could repeat", 20},
        {"数据分析", "图表清楚，单位正确", 12.5}},
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    expect_rubric(parse_rubric_docx(dir.path() / c.file), c.title, c.criteria, c.needs_review);
  }
}

}  // namespace
}  // namespace penrova
