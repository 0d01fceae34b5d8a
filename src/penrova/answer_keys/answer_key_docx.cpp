/*
 * Reads a Word answer key by fixed rules, without the model. parse_answer_key_document goes
 * through the tables first and turns to numbered paragraphs only when no table gave a question, so
 * the two sources are never mixed in one draft. Both readers hand number, answer and points to
 * make_question, which guesses the type and flags the question for review. If neither finds
 * anything, the caller gets an AnswerKeyImportError and not an empty draft.
 */
#include "penrova/answer_keys/answer_key_docx.h"

#include "penrova/docx/import_helpers.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"
#include "penrova/foundation/unicode_regex.h"
#include "penrova/storage/question_types.h"

namespace penrova {

namespace answer_key_import {

const std::vector<std::string> NUMBER_HEADER_HINTS = {"question", "quest", "#", "no", "num", "item"};
const std::vector<std::string> ANSWER_HEADER_HINTS = {"answer", "key", "correct", "solution"};
const std::vector<std::string> POINTS_HEADER_HINTS = {"point", "pts", "score", "weight"};

const char* const LINE_PATTERN = R"(^\s*(?:Q\.?\s*)?(?P<num>\d+)\s*[\.\)\:\-]\s*(?P<rest>.+?)\s*$)";
// Has to be tried before LINE_PATTERN, which would also accept "90-100: A", as question 90 with
// the answer "100: A".
const char* const GRADE_SCALE_LINE_PATTERN = R"(^\s*(?:below\s+)?\d+(?:\s*-\s*\d+)?\s*:\s*\S)";
// The answer group may be empty, so "(2 pts)" alone still matches and leaves the caller to drop
// it. Brackets without a number, as in "Paris (France)", don't match and stay part of the answer.
const char* const POINTS_SUFFIX_PATTERN =
    R"(^(?P<answer>.*?)\s*[\(\[]\s*(?P<points>\d+(?:\.\d+)?)\s*(?:points?|pts?)\s*[\)\]]\s*$)";

}  // namespace answer_key_import

namespace {

using namespace answer_key_import;

const char* const NO_QUESTIONS_MESSAGE =
    "Couldn't find any recognizable questions in that document. Try formatting it as a table with columns like "
    "Question / Answer / Points, or as lines like \"1. B\" or \"2) Paris (2 pts)\".";

constexpr std::size_t CHOICE_MAX_LENGTH = 2;

// Compiled on first use and then shared; the language makes the initialization of a function's
// static thread-safe. The other pattern getters work the same way.
const UnicodeRegex& line_pattern() {
  static const UnicodeRegex pattern(LINE_PATTERN, UnicodeRegex::Case::insensitive);
  return pattern;
}
const UnicodeRegex& grade_scale_line_pattern() {
  static const UnicodeRegex pattern(GRADE_SCALE_LINE_PATTERN, UnicodeRegex::Case::insensitive);
  return pattern;
}
const UnicodeRegex& points_suffix_pattern() {
  static const UnicodeRegex pattern(POINTS_SUFFIX_PATTERN, UnicodeRegex::Case::insensitive);
  return pattern;
}
const UnicodeRegex& letters_only() {
  static const UnicodeRegex pattern(R"(^\p{L}+$)");
  return pattern;
}

// A word made only of dots comes back empty, which letters_only then rejects because it needs at
// least one letter.
std::string strip_dots(std::string word) {
  while (!word.empty() && word.front() == '.') word.erase(0, 1);
  while (!word.empty() && word.back() == '.') word.pop_back();
  return word;
}

Question make_question(const std::string& number, const std::string& answer, double points) {
  Question question;
  question.set_number(number);
  question.set_answer(answer);
  question.set_max_points(points);
  question.set_section("");
  // Reads the answer back from the question, so it has to come after set_answer.
  guess_question_type(question);
  question.set_needs_review(true);
  return question;
}

std::vector<Question> read_table(const docx::TableRows& rows) {
  // The first row is read without a check, so `rows` must not be empty.
  const docx::TableColumns columns =
      docx::table_columns(rows.front(), NUMBER_HEADER_HINTS, ANSWER_HEADER_HINTS, POINTS_HEADER_HINTS);
  const std::size_t first_data = columns.first_data;
  std::vector<Question> questions;
  // Without an answer column the table gives nothing, which leaves the other tables, and in the
  // end the numbered lines, to be tried.
  if (!columns.text) return questions;

  for (std::size_t r = first_data; r < rows.size(); ++r) {
    const std::vector<std::string>& row = rows[r];
    const std::string answer = docx::cell_at(row, columns.text);
    // A row skipped here still counts towards the numbering: with first_data 1 and a blank answer
    // in row 2, an unnumbered row 3 becomes question 3, not 2.
    if (answer.empty()) continue;
    // An empty number cell takes the row's place among the data rows, so a
    // column of blanks still numbers 1, 2, 3 as the teacher sees them.
    std::string number = docx::cell_at(row, columns.key);
    if (number.empty()) number = std::to_string(r - first_data + 1);
    const double points = docx::first_number(docx::cell_at(row, columns.points)).value_or(DEFAULT_POINTS);
    questions.push_back(make_question(number, answer, points));
  }
  return questions;
}

std::vector<Question> read_lines(const std::vector<std::string>& paragraphs) {
  std::vector<Question> questions;
  for (const std::string& paragraph : paragraphs) {
    const std::string line = text::trim(paragraph);
    if (line.empty() || grade_scale_line_pattern().search(line)) continue;
    const auto match = line_pattern().search(line);
    if (!match) continue;
    const std::string rest = text::trim(match->group("rest"));
    std::string answer = rest;
    double points = DEFAULT_POINTS;
    // For "2) Paris (2 pts)" the rest is "Paris (2 pts)", which splits into the answer "Paris" and
    // 2 points. Without a suffix the whole rest is the answer, worth DEFAULT_POINTS.
    if (const auto suffix = points_suffix_pattern().search(rest)) {
      answer = text::trim(suffix->group("answer"));
      points = docx::number_value(suffix->group("points"));
    }
    // Catches a line such as "3. (2 pts)", where taking the points off leaves no answer.
    if (answer.empty()) continue;
    questions.push_back(make_question(text::ascii_digits(match->group("num")), answer, points));
  }
  return questions;
}

}  // namespace

void guess_question_type(Question& question) {
  const std::vector<std::string> words = text::split_whitespace(question.answer());
  // "B." has length 2 and strips to "B", so it is multiple choice. "12" is short enough but has no
  // letters, so it goes on to fill in the blank.
  if (words.size() == 1 && text::length(words.front()) <= CHOICE_MAX_LENGTH &&
      letters_only().search(strip_dots(words.front()))) {
    question.set_type("multiple_choice");
    question.set_match_strategy(MatchStrategy::exact);
  } else if (words.size() == 1) {
    question.set_type("fill_blank");
    question.set_match_strategy(MatchStrategy::exact);
  } else {
    // Two or more words end up here, and so does an answer with no words at all.
    question.set_type("short_answer");
    question.set_match_strategy(MatchStrategy::idea);
  }
}

AnswerKeyDraft parse_answer_key_document(const docx::Document& document, const std::string& fallback_name) {
  const std::vector<std::string> paragraphs = docx::body_paragraphs(document);
  AnswerKeyDraft draft;
  draft.name = docx::document_title(paragraphs, fallback_name);
  for (const docx::TableRows& rows : docx::import_tables(document)) {
    std::vector<Question> found = read_table(rows);
    draft.questions.insert(draft.questions.end(), found.begin(), found.end());
  }
  // A single question from any table is enough to keep the paragraphs from being read as answers.
  if (draft.questions.empty()) draft.questions = read_lines(paragraphs);
  if (draft.questions.empty()) throw AnswerKeyImportError(NO_QUESTIONS_MESSAGE);
  return draft;
}

AnswerKeyDraft parse_answer_key_docx(const std::filesystem::path& path) {
  // The file name without its extension is the fallback title, so "Unit 3.docx" gives "Unit 3".
  return parse_answer_key_document(docx::read_import_document<AnswerKeyImportError>(path), path_to_utf8(path.stem()));
}

}  // namespace penrova
