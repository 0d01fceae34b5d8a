// The offline answer-key reader on keys as teachers lay them out: answer
// tables with and without number and points columns, numbered lines among a
// grade scale, Chinese answers and full-width digits, written by python-docx
// and by LibreOffice; and on files that hold no key or are no Word document.
#include <gtest/gtest.h>

#include "penrova/answer_keys/answer_key_docx.h"
#include "support/test_support.h"

namespace penrova {
namespace {

namespace fs = std::filesystem;
using testing::docx_with_body;
using testing::run_command;
using testing::shell_quote;

struct Expected {
  std::string number;
  std::string answer;
  double points;
  std::string type;
};

void expect_questions(const AnswerKeyDraft& draft, const std::vector<Expected>& questions) {
  EXPECT_FALSE(draft.needs_review);
  ASSERT_EQ(draft.questions.size(), questions.size());
  for (std::size_t i = 0; i < questions.size(); ++i) {
    SCOPED_TRACE("question " + std::to_string(i));
    const Question& q = draft.questions[i];
    EXPECT_EQ(q.number(), questions[i].number);
    EXPECT_EQ(q.answer(), questions[i].answer);
    EXPECT_DOUBLE_EQ(q.max_points(), questions[i].points);
    EXPECT_EQ(q.type(), questions[i].type);
    EXPECT_EQ(q.match_strategy(), questions[i].type == "short_answer" ? MatchStrategy::idea : MatchStrategy::exact);
    EXPECT_EQ(q.section(), "");
    EXPECT_TRUE(q.needs_review());
  }
}

std::string p(const std::string& text) {
  return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}
std::string table(const std::vector<std::vector<std::string>>& rows) {
  std::string out = "<w:tbl>";
  for (const auto& cells : rows) {
    out += "<w:tr>";
    for (const std::string& c : cells) out += "<w:tc>" + p(c) + "</w:tc>";
    out += "</w:tr>";
  }
  return out + "</w:tbl>";
}

AnswerKeyDraft parse_body(const std::string& body) {
  return parse_answer_key_document(docx::read_document_bytes(docx_with_body(body)), "key file");
}

TEST(AnswerKeyImport, TablesAreReadByTheirHeaders) {
  struct Case {
    const char* name;
    std::string body;
    std::vector<Expected> questions;
  };
  const std::vector<Case> cases = {
      {"header with all three columns",
       table({{"Question", "Answer", "Points"}, {"3", "B", "2 pts"}}),
       {{"3", "B", 2, "multiple_choice"}}},
      {"columns found anywhere, points default to 1",
       table({{"Points", "Key", "Item"}, {"", "Paris", "7"}, {"4", "42", "2"}}),
       {{"7", "Paris", 1, "fill_blank"}, {"2", "42", 4, "fill_blank"}}},
      {"no number hint: the header row is a question too",
       table({{"Vocabulary", "Answer"}, {"", "the cat sat"}}),
       {{"Vocabulary", "Answer", 1, "fill_blank"}, {"2", "the cat sat", 1, "short_answer"}}},
      {"no answer hint: column 1 holds the answers",
       table({{"Number", "Text"}, {"1", "C"}, {"", "dog"}}),
       {{"1", "C", 1, "multiple_choice"}, {"2", "dog", 1, "fill_blank"}}},
      {"skipped rows still count toward the number",
       table({{"#", "Answer"}, {"", ""}, {"", "x"}, {"", ""}, {"", "y"}}),
       {{"1", "x", 1, "multiple_choice"}, {"2", "y", 1, "multiple_choice"}}},
      {"rows with an empty answer are skipped but counted",
       table({{"#", "Answer"}, {"", "a"}, {"2", ""}, {"", "b"}}),
       {{"1", "a", 1, "multiple_choice"}, {"3", "b", 1, "multiple_choice"}}},
      {"a table of one row is no key; the lines are read instead",
       table({{"Question", "Answer"}}) + p("1. C"),
       {{"1", "C", 1, "multiple_choice"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_questions(parse_body(c.body), c.questions);
  }
}

TEST(AnswerKeyImport, TableWithoutAnAnswerColumnYieldsNothing) {
  // Column 1 is the points column, so there is no answer column to read.
  EXPECT_THROW(parse_body(table({{"Question", "Points"}, {"1", "2"}})), AnswerKeyImportError);
}

TEST(AnswerKeyImport, LinesAreNumberedAnswersWithOptionalPoints) {
  struct Case {
    std::string line;
    std::vector<Expected> questions;  // empty: the line is skipped
  };
  const std::vector<Case> cases = {
      {"Q7. photosynthesis (2 pts)", {{"7", "photosynthesis", 2, "fill_blank"}}},
      {"2) the cat sat on the mat", {{"2", "the cat sat on the mat", 1, "short_answer"}}},
      {"q.12 - Paris [1.5 points]", {{"12", "Paris", 1.5, "fill_blank"}}},
      {"Q3: Paris", {{"3", "Paris", 1, "fill_blank"}}},
      {"4. B.", {{"4", "B.", 1, "multiple_choice"}}},
      {"5) 42", {{"5", "42", 1, "fill_blank"}}},
      {"6. 光", {{"6", "光", 1, "multiple_choice"}}},
      {"7. ab", {{"7", "ab", 1, "multiple_choice"}}},
      {"8. abc", {{"8", "abc", 1, "fill_blank"}}},
      {"９. 北京 (３ pts)", {{"9", "北京", 3, "multiple_choice"}}},
      {"10. (2 pts)", {}},
      {"90-100: A", {}},
      {"Below 60: F", {}},
      {"3: Paris", {}},
      {"12 apples", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    if (c.questions.empty()) {
      EXPECT_THROW(parse_body(p("Title") + p(c.line)), AnswerKeyImportError);
    } else {
      expect_questions(parse_body(p("Title") + p(c.line)), c.questions);
    }
  }
}

TEST(AnswerKeyImport, TitleIsTheFirstShortParagraph) {
  EXPECT_EQ(parse_body(p(" ") + p("Unit 4 Key") + p("1. B")).name, "Unit 4 Key");
  EXPECT_EQ(parse_body(p(std::string(80, 'x')) + p("1. B")).name, "1. B");
  EXPECT_EQ(parse_body(table({{"Question", "Answer"}, {"1", "B"}})).name, "key file");
}

TEST(AnswerKeyImport, FailuresCarryTheTeachersMessage) {
  testing::TempDir dir;
  const fs::path empty = dir.path() / "notes.docx";
  testing::spit(empty, docx_with_body(p("Just a note.")));
  try {
    parse_answer_key_docx(empty);
    FAIL() << "no questions should fail";
  } catch (const AnswerKeyImportError& e) {
    EXPECT_STREQ(e.what(),
                 "Couldn't find any recognizable questions in that document. Try formatting it as a table with "
                 "columns like Question / Answer / Points, or as lines like \"1. B\" or \"2) Paris (2 pts)\".");
  }
  const fs::path broken = dir.path() / "broken.docx";
  testing::spit(broken, "not a zip at all");
  try {
    parse_answer_key_docx(broken);
    FAIL() << "a file that is no Word document should fail";
  } catch (const AnswerKeyImportError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("Couldn't open that Word file: ")) << e.what();
  }
}

// Keys written by programs other than ours: python-docx and LibreOffice
// (from an HTML source kept with the tests).
TEST(AnswerKeyImport, ReadsKeysWrittenByOtherPrograms) {
  if (const std::string missing = testing::missing_document_tools(); !missing.empty()) GTEST_SKIP() << missing;
  testing::TempDir dir;
  const fs::path data = testing::test_data_dir() / "word";
  const auto [made, made_output] = testing::make_answer_key_fixtures(dir.path());
  ASSERT_EQ(made, 0) << made_output;
  const auto [converted, converted_output] =
      run_command(testing::soffice_command(dir.path()) + " --infilter='HTML (StarWriter)' --convert-to " +
                  "'docx:MS Word 2007 XML'" + " --outdir " + shell_quote(dir.path()) + " " +
                  shell_quote(data / "answer_key_lo.html"));
  ASSERT_EQ(converted, 0) << converted_output;

  struct Case {
    const char* file;
    std::string title;
    std::vector<Expected> questions;
  };
  const std::vector<Case> cases = {
      {"points_table.docx",
       "Unit 3 Quiz Key",
       {{"1", "B", 2, "multiple_choice"},
        {"2", "photosynthesis", 3, "fill_blank"},
        {"4", "the cat sat on the mat", 1, "short_answer"}}},
      {"numbered_lines.docx",
       "Science Test Answers",
       {{"1", "B.", 1, "multiple_choice"},
        {"2", "photosynthesis", 2, "fill_blank"},
        {"3", "Paris", 1, "fill_blank"},
        {"4", "the cat sat on the mat", 3, "short_answer"},
        {"5", "光", 1, "multiple_choice"},
        {"6", "42", 1, "fill_blank"}}},
      {"answer_key_lo.docx",
       "语文测验答案",
       {{"１", "对", 2, "multiple_choice"},
        {"2", "长城", 1.5, "multiple_choice"},
        {"3", "春天来了，花开了", 1, "fill_blank"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const AnswerKeyDraft draft = parse_answer_key_docx(dir.path() / c.file);
    EXPECT_EQ(draft.name, c.title);
    expect_questions(draft, c.questions);
  }
}

}  // namespace
}  // namespace penrova
