/*
 * Carries an answer key between its stored form and the text typed in the editor, and words the
 * notices and messages around that. Loading turns each question into a row of strings and sets its
 * answer text and working aside in a map keyed by normalized number. answered_questions is the way
 * back: it reads the rows, fills in defaults and joins the extras on again. Saving and the export
 * check both go through it, so they agree on which rows count. The functions keep no state between
 * calls.
 */
#include "penrova/answer_keys/key_editor_rules.h"

#include <algorithm>

#include "penrova/foundation/text.h"
#include "penrova/rubrics/editor_rules.h"

namespace penrova::key_editor {
namespace {

// The match is exact, so a different case or a stray space makes a type unknown. Loading and
// reading back both test with this, which keeps the two directions in step.
bool known_type(const std::string& type) {
  return std::find(QUESTION_TYPES.begin(), QUESTION_TYPES.end(), type) != QUESTION_TYPES.end();
}

// An identifier the menus do not list shows, and is read back as, the default.
QuestionRowValues row_of(const Question& question, bool flagged) {
  QuestionRowValues row;
  row.number = question.number();
  row.answer = question.answer();
  row.points = short_number(question.max_points());
  row.section = question.section();
  row.type = known_type(question.type()) ? question.type() : std::string(DEFAULT_QUESTION_TYPE);
  row.strategy = std::string(match_strategy_text(question.match_strategy()));
  row.flagged = flagged;
  return row;
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

KeyContents new_key_contents() {
  KeyContents contents;
  contents.rows.emplace_back().number = new_row_number(0);
  return contents;
}

KeyContents contents_from_answer_key(const AnswerKey& key) {
  KeyContents contents = shared_contents<KeyContents>(key);
  const std::vector<Question> questions = key.questions();
  // Rows of a loaded key never start flagged, whatever the question says; rows_from_questions is
  // the path that passes the review mark on.
  for (const Question& question : questions) contents.rows.push_back(row_of(question, false));
  // Keeps at least one row to type into. Unlike the row of a new key, this one has no number.
  if (contents.rows.empty()) contents.rows.emplace_back();
  contents.source_test_path = key.source_test_path();
  // Built from the same questions as the rows, so saving an untouched key finds each extra again
  // by its row's number.
  contents.extras = extras_from_questions(questions);
  return contents;
}

std::vector<QuestionRowValues> rows_from_questions(const std::vector<Question>& questions) {
  std::vector<QuestionRowValues> rows;
  for (const Question& question : questions) rows.push_back(row_of(question, question.needs_review()));
  return rows;
}

GeneratedExtras extras_from_questions(const std::vector<Question>& questions) {
  GeneratedExtras extras;
  for (const Question& question : questions) {
    GeneratedExtra extra{question.answer_text(), question.work_shown()};
    // A question with neither text gets no entry, and answered_questions then leaves both fields
    // of the rebuilt question unset.
    if (extra.answer_text.empty() && extra.work_shown.empty()) continue;
    // The map holds one extra per normalized number: when two questions with extras share a
    // number, the later one replaces the earlier.
    extras.insert_or_assign(normalize_question_number(question.number()), std::move(extra));
  }
  return extras;
}

// Counts rows and ignores the numbers typed in them: with 4 rows the next is "5", even if the last
// was renumbered "4b".
std::string new_row_number(std::size_t rows) { return std::to_string(rows + 1); }

bool holds_unsaved_content(const KeyContents& contents) {
  // The name is trimmed first, so blanks alone do not count, while an exam text of any length
  // does. A row with just a number or points holds nothing worth keeping, which is why an
  // untouched new key gives false.
  if (!text::trim(contents.name).empty() || !contents.exam_text.empty()) return true;
  return std::any_of(contents.rows.begin(), contents.rows.end(),
                     [](const QuestionRowValues& row) { return !text::trim(row.answer).empty(); });
}

std::vector<Question> answered_questions(const KeyContents& contents) {
  std::vector<Question> questions;
  for (const QuestionRowValues& row : contents.rows) {
    const std::string answer = text::trim(row.answer);
    // A blank answer drops the whole row, even when its number, points or section are filled in.
    if (answer.empty()) continue;
    Question question;
    const std::string number = text::trim(row.number);
    question.set_number(number);
    question.set_answer(answer);
    // Points that cannot be read as a number fall back to the default instead of stopping the
    // save.
    question.set_max_points(read_real(row.points).value_or(DEFAULT_QUESTION_POINTS));
    question.set_section(text::trim(row.section));
    question.set_type(known_type(row.type) ? row.type : std::string(DEFAULT_QUESTION_TYPE));
    question.set_match_strategy(match_strategy_from_text(row.strategy));
    // The normalized number serves for the lookup alone; the question stores the number as typed,
    // trimmed. Extras follow the number, not the row: a row changed from "3" to "7" takes the
    // extras of 7, or none if there are none.
    if (const auto extra = contents.extras.find(normalize_question_number(number)); extra != contents.extras.end()) {
      question.set_answer_text(extra->second.answer_text);
      question.set_work_shown(extra->second.work_shown);
    }
    questions.push_back(std::move(question));
  }
  return questions;
}

std::variant<AnswerKey, Notice> answer_key_to_save(const KeyContents& contents, const AnswerKey& base,
                                                   const std::string& id) {
  const std::string name = text::trim(contents.name);
  // The name is checked before the rows, so an empty editor is told about the name first.
  if (name.empty()) return Notice{NoticeKind::warning, "Missing name", "Give the answer key a name first."};
  std::vector<Question> questions = answered_questions(contents);
  if (questions.empty())
    return Notice{NoticeKind::warning, "No questions", "Add at least one question with a correct answer."};
  AnswerKey record = named_record(base, id, name);
  record.set_questions(questions);
  // Unreadable text counts as 0, and the clamp then bounds what was read: "-5" is saved as 0, and
  // a value above MAX_GRADE_FLOOR as MAX_GRADE_FLOOR.
  const double floor = read_real(contents.floor_text).value_or(0.0);
  record.set_min_grade_pct(std::clamp(floor, 0.0, MAX_GRADE_FLOOR));
  record.set_exam_document(contents.exam_text, contents.exam_filename);
  record.set_source_test_path(contents.source_test_path);
  return record;
}

bool can_export(const KeyContents& contents) { return can_export_answered_copy(contents.source_test_path); }

std::optional<Notice> export_refusal(const KeyContents& contents, bool source_exists) {
  // The order matters: without a usable source path, the "no longer at" notice below would have no
  // meaningful path to name.
  if (!can_export(contents))
    return Notice{NoticeKind::information, "Nothing to write into",
                  "An answered copy is made by writing the answers into your original test document, so it needs a "
                  "Word (.docx) test to start from \u2014 use \"Generate from blank test\" with a .docx file first."};
  if (!source_exists)
    return Notice{NoticeKind::error, "Original test not found",
                  "The test this key was generated from is no longer at:\n\n" + contents.source_test_path +
                      "\n\nIf it moved, re-run \"Generate from blank test\" on it."};
  // Uses the same reading of the rows as saving, but does not ask for a name.
  if (answered_questions(contents).empty())
    return Notice{NoticeKind::warning, "No answers", "There are no answers in the editor to write in."};
  return std::nullopt;
}

std::string answered_copy_name(const std::filesystem::path& source_test) {
  // stem() removes just the last extension: "Unit 3.v2.docx" becomes "Unit 3.v2 - ANSWER
  // KEY.docx".
  return source_test.stem().string() + " - ANSWER KEY.docx";
}

std::string saved_message(const std::string& name) { return "Answer key " + quoted(name) + " saved."; }

std::string import_message(std::size_t questions, const std::optional<std::string>& fallback_reason,
                           bool needs_review) {
  std::string message = "Imported " + std::to_string(questions) + " question(s). Review them below before saving.";
  // At most one note is added; a fallback reason takes the place of the review note even when
  // questions need review.
  if (fallback_reason)
    message += offline_reader_note(*fallback_reason);
  else if (needs_review)
    message +=
        "\n\nSome questions are marked \u26a0 below \u2014 a point value, question type, or matching strategy "
        "couldn't be confidently detected for those. Double-check them.";
  return message;
}

Notice no_api_key_notice(const std::string& service) {
  return Notice{NoticeKind::warning, "No API key",
                "Generating an answer key needs your " + service +
                    " API key \u2014 add it in Settings.\n\n(Importing a key from a document that already has the "
                    "answers works offline; working the answers out from a blank test doesn't.)"};
}

std::string generated_message(const std::vector<Question>& questions, const std::filesystem::path& source_test) {
  const auto flagged = std::count_if(questions.begin(), questions.end(),
                                     [](const Question& question) { return question.needs_review(); });
  std::string message = "Ostrel answered " + std::to_string(questions.size()) + " question(s) from " +
                        quoted(source_test.filename().string()) +
                        ".\n\nThese answers are Ostrel's own work, not yours \u2014 read every one before you save "
                        "this key and grade anyone against it.";
  if (flagged > 0)
    message += "\n\n" + std::to_string(flagged) +
               " of them are marked \u26a0 below \u2014 Ostrel was less confident about those specifically, so "
               "start there.";
  // Independent of the note on marked questions, so both can appear in one message.
  if (can_export_answered_copy(source_test))
    message +=
        "\n\nOnce they look right, \"Export answered test\" saves a copy of your own test document with these "
        "answers filled in.";
  return message;
}

std::string missing_numbers(const std::vector<std::string>& unplaced) {
  // Capping at the list's size keeps the end iterator below in range. Ten numbers are all listed
  // with no tail; thirteen give the first ten and ", and 3 more".
  const std::size_t listed = std::min(unplaced.size(), MISSING_LISTED);
  std::string out = text::join(std::vector<std::string>(unplaced.begin(), unplaced.begin() + listed), ", ");
  if (unplaced.size() > listed) out += ", and " + std::to_string(unplaced.size() - listed) + " more";
  return out;
}

std::string export_message(const AnsweredCopyResult& result, const std::filesystem::path& source_test) {
  std::string message = "Wrote " + std::to_string(result.placed) + " of " + std::to_string(result.total) +
                        " answer(s) into a copy of " + quoted(source_test.filename().string()) + ".";
  if (!result.unplaced.empty())
    message +=
        "\n\nCouldn't find where these questions are in the document, so they were left out and need adding by "
        "hand: " +
        missing_numbers(result.unplaced) + ".";
  return message;
}

}  // namespace penrova::key_editor
