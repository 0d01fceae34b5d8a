// The offline answer-key reader: a Word document holding a test's answers
// turned into a key name and questions without the AI service, tables first
// and then numbered lines. It sees only the answers, so each question's type
// is guessed from its answer and every question is flagged for review.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "penrova/docx/docx_reader.h"
#include "penrova/foundation/failure.h"
#include "penrova/storage/answer_key.h"

namespace penrova {

/// Why a Word answer key could not be read; what() is shown to the teacher.
class AnswerKeyImportError : public Failure {
 public:
  explicit AnswerKeyImportError(const std::string& message) : Failure(FailureKind::failed, message) {}
};

struct AnswerKeyDraft {
  std::string name;
  std::vector<Question> questions;  // each flagged for review
  bool needs_review = false;        // always false here: the flags are per question
  bool generated = false;           // worked out by the model from a blank test
};

namespace answer_key_import {

/// Lower-case fragments that mark a header cell as the column of question
/// numbers, answers or points.
extern const std::vector<std::string> NUMBER_HEADER_HINTS;
extern const std::vector<std::string> ANSWER_HEADER_HINTS;
extern const std::vector<std::string> POINTS_HEADER_HINTS;

inline constexpr double DEFAULT_POINTS = 1.0;

/// A numbered answer line: "Q7. photosynthesis (2 pts)", "2) Paris".
extern const char* const LINE_PATTERN;
/// A grade-scale line such as "90-100: A" or "Below 60: F".
extern const char* const GRADE_SCALE_LINE_PATTERN;
/// Points in brackets at the end of an answer: "Paris (2 pts)", "B [1 point]".
extern const char* const POINTS_SUFFIX_PATTERN;

}  // namespace answer_key_import

/// Reads an answer key from a .docx file. Throws AnswerKeyImportError.
AnswerKeyDraft parse_answer_key_docx(const std::filesystem::path& path);

/// Reads an answer key from a document already read; `fallback_name` names
/// it when no short title opens the document. Throws AnswerKeyImportError.
AnswerKeyDraft parse_answer_key_document(const docx::Document& document, const std::string& fallback_name);

/// The type and strategy an answer alone suggests: a one- or two-letter word
/// (any script, dots at its ends ignored) is multiple choice, another single
/// word fill in the blank, anything longer a short answer judged by meaning.
void guess_question_type(Question& question);

}  // namespace penrova
