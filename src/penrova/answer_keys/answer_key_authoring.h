// Two model calls that fill the answer-key editor: reading an existing key
// out of a document's text, and working a blank test's answers out. Each asks
// for the full structure first; a reply cut off by the token budget is asked
// again for number, answer and points only, with the rest marked for review.
#pragma once

#include <string>

#include "penrova/answer_keys/answer_key_docx.h"
#include "penrova/foundation/json_io.h"

namespace penrova {

inline constexpr int ANSWER_KEY_IMPORT_BUDGET = 24000;
inline constexpr int ANSWER_KEY_IMPORT_PLAIN_BUDGET = 4000;
inline constexpr int ANSWER_KEY_GENERATION_BUDGET = 24000;
inline constexpr int ANSWER_KEY_GENERATION_PLAIN_BUDGET = 8000;

/// The import prompt over a document's text (tables as cells joined by " | ").
std::string answer_key_import_prompt(const std::string& document_text, bool plain);
/// The generation prompt over a blank test's text.
std::string answer_key_generation_prompt(const std::string& document_text, bool plain);

/// A key out of an import reply already parsed (the full or the plain form).
/// Raises GradingError when it holds no usable question.
AnswerKeyDraft read_imported_answer_key(const Json& reply, bool plain);
/// A key out of a generation reply already parsed. Raises GradingError.
AnswerKeyDraft read_generated_answer_key(const Json& reply, bool plain);

/// An answer key read by the model from a Word document's text: each
/// question with number, section, answer, max_points, question_type,
/// match_strategy and needs_review. Raises PermanentGradingError without a
/// key and GradingError when the reply holds no usable question.
AnswerKeyDraft parse_answer_key_with_ai(const std::string& document_text, const std::string& api_key,
                                        const std::string& model);

/// A blank test answered by the model: as an import, plus answer_text and
/// work_shown per question; the key is always generated and needs review.
AnswerKeyDraft generate_answer_key(const std::string& document_text, const std::string& api_key,
                                   const std::string& model);

}  // namespace penrova
