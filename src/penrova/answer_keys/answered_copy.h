// The answered-test export: an answer key's answers written into a copy of
// the teacher's own Word test, one green bold run after each question's
// start, so the test comes back in its own layout, fonts and numbering.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "penrova/docx/docx_edit.h"
#include "penrova/foundation/failure.h"
#include "penrova/storage/answer_key.h"

namespace penrova {

/// Why no answered copy was written; what() is shown to the teacher.
class AnswerKeyExportError : public Failure {
 public:
  explicit AnswerKeyExportError(const std::string& message) : Failure(FailureKind::failed, message) {}
};

inline constexpr docx::Rgb ANSWER_GREEN{22, 101, 52};  // #166534
inline constexpr std::string_view ANSWER_PREFIX = "  \u2713 ";
/// A question's start: its number (digits and at most one letter), after an
/// optional Q, followed by ".", ")", ":" or "-".
extern const char* const QUESTION_START;
/// Put after a question's number in `unplaced` when an earlier question has
/// the same number, so the teacher sees why it was not written.
inline constexpr std::string_view DUPLICATE_NUMBER_NOTE = " (number used twice)";

struct AnsweredCopyResult {
  int placed = 0;
  /// Numbers looked for and not found, in the key's order ("?" when a
  /// question has none), with duplicates marked by DUPLICATE_NUMBER_NOTE.
  std::vector<std::string> unplaced;
  int total = 0;
};

/// True exactly when the path, as text, ends in ".docx" in any letter case.
bool can_export_answered_copy(const std::filesystem::path& source_path);

/// Writes the answered copy of `source_path` to `out_path`. Throws
/// AnswerKeyExportError; the source is never written.
AnsweredCopyResult export_answered_test_docx(const std::filesystem::path& source_path, const AnswerKey& answer_key,
                                             const std::filesystem::path& out_path);

/// Writes the questions' answers into `document`'s question paragraphs: the
/// body paragraphs first, then every table's cells.
AnsweredCopyResult place_answers(docx::EditableDocument& document, const std::vector<Question>& questions);

/// What is written after a question: the answer, the chosen option's text in
/// brackets when it says more, and " — " and the working when there is any.
std::string answer_display_text(const Question& question);

}  // namespace penrova
