// The answer-key editor's rules without its widgets: what the typed rows
// mean, the generated extras a key keeps by question number, what Save and
// the answered-test export build (or why they refuse), and the texts of the
// editor's messages.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "penrova/answer_keys/answered_copy.h"
#include "penrova/storage/answer_key.h"
#include "penrova/storage/question_types.h"

namespace penrova::key_editor {

inline constexpr const char* NEW_ROW_POINTS = "1";
inline constexpr const char* REVIEW_MARK = "\u26a0 check this one";
inline constexpr std::size_t MISSING_LISTED = 10;
inline constexpr const char* NO_KEYS_YET =
    "No answer keys yet \u2014 create one on the right, or import one from Word.";

/// One question row as typed.
struct QuestionRowValues {
  std::string number;
  std::string answer;
  std::string points = NEW_ROW_POINTS;
  std::string section;
  std::string type = std::string(DEFAULT_QUESTION_TYPE);
  std::string strategy = std::string(DEFAULT_MATCH_STRATEGY);
  bool flagged = false;  // shows the review mark
};

/// What a generated question says besides its answer; kept out of the rows.
struct GeneratedExtra {
  std::string answer_text;
  std::string work_shown;
  bool operator==(const GeneratedExtra&) const = default;
};
/// By normalized question number, so "3b" and "3B." keep their extras.
using GeneratedExtras = std::map<std::string, GeneratedExtra>;

/// Everything the editor holds.
struct KeyContents {
  std::string name;
  std::vector<QuestionRowValues> rows;
  std::string floor_text = "0";
  std::string exam_text;
  std::string exam_filename;
  std::string source_test_path;  // empty unless the key was generated
  GeneratedExtras extras;
};

enum class NoticeKind { information, warning, error };

/// A message box: its kind, title and text.
struct Notice {
  NoticeKind kind;
  std::string title;
  std::string text;
  bool operator==(const Notice&) const = default;
};

/// A new key: one row numbered 1 worth 1, floor 0, no document, no extras.
KeyContents new_key_contents();
/// What loading `key` puts into the editor; one empty row when it has no questions.
KeyContents contents_from_answer_key(const AnswerKey& key);
/// Rows for questions read or generated, each flagged by its own review mark.
std::vector<QuestionRowValues> rows_from_questions(const std::vector<Question>& questions);
/// The extras of the questions that carry an answer text or working.
GeneratedExtras extras_from_questions(const std::vector<Question>& questions);
/// The number a new row gets when the editor holds `rows` rows.
std::string new_row_number(std::size_t rows);

/// A name, an exam document or an answered row: something New would discard.
bool holds_unsaved_content(const KeyContents& contents);

/// The rows with an answer as questions, in screen order, each given the
/// extras of its normalized number.
std::vector<Question> answered_questions(const KeyContents& contents);

/// The record Save writes: `base` (the loaded key, or an empty one) with the
/// editor's fields replaced; `id` empty for a key not saved yet.
std::variant<AnswerKey, Notice> answer_key_to_save(const KeyContents& contents, const AnswerKey& base,
                                                   const std::string& id);

/// Whether the export button is enabled.
bool can_export(const KeyContents& contents);
/// Why an export stops before its file picker, or nothing. `source_exists`:
/// the test file is still where the key says.
std::optional<Notice> export_refusal(const KeyContents& contents, bool source_exists);
/// The name the export's save picker proposes.
std::string answered_copy_name(const std::filesystem::path& source_test);

std::string saved_message(const std::string& name);
std::string import_message(std::size_t questions, const std::optional<std::string>& fallback_reason, bool needs_review);
Notice no_api_key_notice(const std::string& service);
std::string generated_message(const std::vector<Question>& questions, const std::filesystem::path& source_test);
/// The first ten numbers joined by ", ", then ", and {k} more".
std::string missing_numbers(const std::vector<std::string>& unplaced);
std::string export_message(const AnsweredCopyResult& result, const std::filesystem::path& source_test);

}  // namespace penrova::key_editor
