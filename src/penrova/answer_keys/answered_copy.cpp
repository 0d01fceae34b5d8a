/*
 * Writes a key's answers into a copy of a Word test. The export checks the paths, opens the source
 * in memory, lets place_answers edit it and only then writes the new file, so a failure before
 * that point leaves no output. place_answers looks the questions up by normalized number while
 * walking the paragraphs once, and gives each number to the first paragraph that starts with it.
 * Numbered questions that found no place are reported in the result and don't fail the export.
 */
#include "penrova/answer_keys/answered_copy.h"

#include <map>
#include <set>
#include <system_error>

#include "penrova/foundation/atomic_file.h"
#include "penrova/foundation/paths.h"
#include "penrova/foundation/text.h"
#include "penrova/foundation/unicode_regex.h"

namespace penrova {

const char* const QUESTION_START = R"(^\s*(?:Q\.?\s*)?(?P<num>\d+(?:[a-z])?)\s*[\.\)\:\-]\s*)";

namespace {

namespace fs = std::filesystem;

const char* const NOT_WORD_MESSAGE =
    "An answered copy can only be made from a Word (.docx) test \u2014 a PDF or a photo has no editable text to "
    "write the answers into.";
const char* const SAME_FILE_MESSAGE =
    "The answered copy has to be saved under a different name than the test itself, so the test stays as it is. "
    "Choose another file name.";
const char* const NO_QUESTIONS_MESSAGE = "That answer key has no questions in it.";

const UnicodeRegex& question_start() {
  static const UnicodeRegex pattern(QUESTION_START, UnicodeRegex::Case::insensitive);
  return pattern;
}

// `equivalent` compares the files on disk, so it sees through links, but it can't match an output
// that doesn't exist yet. The second comparison covers that case by resolving the paths, since
// weakly_canonical accepts missing parts.
bool same_file(const fs::path& a, const fs::path& b) {
  std::error_code error;
  if (fs::equivalent(a, b, error)) return true;
  const fs::path ca = fs::weakly_canonical(a, error);
  if (error) return false;
  const fs::path cb = fs::weakly_canonical(b, error);
  return !error && ca == cb;
}

// The paragraphs in the order questions are looked for: the body's, then
// each table's cells, one visit per grid column a cell spans.
std::vector<const docx::Paragraph*> question_paragraphs(const docx::Document& document) {
  // These point into the document, and place_answers goes on using them while it appends runs, so
  // appending must not move the paragraphs.
  std::vector<const docx::Paragraph*> out;
  for (const docx::Block& block : document.body)
    if (const auto* paragraph = std::get_if<docx::Paragraph>(&block.content)) out.push_back(paragraph);
  for (const docx::Table* table : docx::body_tables(document))
    for (const docx::Row& row : table->rows)
      for (const docx::Cell* cell : row.grid_cells())
        for (const docx::Block& block : cell->blocks)
          if (const auto* paragraph = std::get_if<docx::Paragraph>(&block.content)) out.push_back(paragraph);
  return out;
}

std::string label_of(const Question& question) {
  const std::string number = text::trim(question.number());
  return number.empty() ? std::string("?") : number;
}

}  // namespace

bool can_export_answered_copy(const fs::path& source_path) {
  return text::ends_with_ci(path_to_utf8(source_path), ".docx");
}

std::string answer_display_text(const Question& question) {
  std::string display = text::trim(question.answer());
  const std::string option = text::trim(question.answer_text());
  // "B" with the option text "Paris" gives "B (Paris)", while "Paris" with "paris" stays "Paris".
  // Any working follows after the dash.
  if (!option.empty() && text::lower(option) != text::lower(display)) display += " (" + option + ")";
  const std::string work = text::trim(question.work_shown());
  if (!work.empty()) display += " \u2014 " + work;
  return display;
}

AnsweredCopyResult place_answers(docx::EditableDocument& document, const std::vector<Question>& questions) {
  AnsweredCopyResult result;
  result.total = static_cast<int>(questions.size());
  std::map<std::string, std::size_t> pending;  // normalized number -> question index
  std::set<std::size_t> duplicates;
  for (std::size_t i = 0; i < questions.size(); ++i) {
    const std::string key = normalize_question_number(questions[i].number());
    // Without a usable number there is nothing to match against a paragraph, so the question stays
    // out of the lookup.
    if (key.empty()) continue;
    // emplace keeps the entry already there, so the first question with a number owns it: for 1,
    // 2, 2 the third is recorded as the duplicate.
    if (!pending.emplace(key, i).second) duplicates.insert(i);
  }
  std::set<std::size_t> placed;
  const docx::RunOverride answer_format{true, false, ANSWER_GREEN};
  for (const docx::Paragraph* paragraph : question_paragraphs(document.document())) {
    if (pending.empty()) break;
    const auto match = question_start().search(paragraph->text);
    if (!match) continue;
    // Both sides go through normalize_question_number; changing it on one side alone would stop
    // the keys from matching.
    const auto found = pending.find(normalize_question_number(text::ascii_digits(match->group("num"))));
    if (found == pending.end()) continue;
    const std::string display = answer_display_text(questions[found->second]);
    // Nothing to write, so the number stays pending and is later reported as unplaced.
    if (display.empty()) continue;
    document.append_run(*paragraph, std::string(ANSWER_PREFIX) + display, answer_format);
    placed.insert(found->second);
    // Each number is written once. A later paragraph with the same number, or a second visit to a
    // cell spanning several columns, no longer finds it.
    pending.erase(found);
    ++result.placed;
  }
  // Walks the questions and not what is left in `pending`, because the map is sorted by text and
  // would put "10" before "2".
  for (std::size_t i = 0; i < questions.size(); ++i) {
    if (duplicates.contains(i)) {
      result.unplaced.push_back(label_of(questions[i]) + std::string(DUPLICATE_NUMBER_NOTE));
    } else if (!placed.contains(i) && !normalize_question_number(questions[i].number()).empty()) {
      result.unplaced.push_back(label_of(questions[i]));
    }
  }
  return result;
}

AnsweredCopyResult export_answered_test_docx(const fs::path& source_path, const AnswerKey& answer_key,
                                             const fs::path& out_path) {
  if (!can_export_answered_copy(source_path)) throw AnswerKeyExportError(NOT_WORD_MESSAGE);
  // Has to come before the write, which would otherwise replace the teacher's test.
  if (same_file(source_path, out_path)) throw AnswerKeyExportError(SAME_FILE_MESSAGE);
  std::optional<docx::EditableDocument> document;
  try {
    document.emplace(docx::EditableDocument::open(source_path));
  } catch (const docx::DocxReadError& e) {
    throw AnswerKeyExportError(std::string("Couldn't open that Word file: ") + e.what());
  }
  const std::vector<Question> questions = answer_key.questions();
  if (questions.empty()) throw AnswerKeyExportError(NO_QUESTIONS_MESSAGE);
  AnsweredCopyResult result = place_answers(*document, questions);
  try {
    // Serializing is inside the try as well, so its failures get the same message. The copy is
    // written even when no answer was placed; the caller learns that from the counts.
    write_file_atomic(out_path, document->to_bytes());
  } catch (const std::exception& e) {
    throw AnswerKeyExportError(std::string("Couldn't save the answered copy: ") + e.what());
  }
  return result;
}

}  // namespace penrova
