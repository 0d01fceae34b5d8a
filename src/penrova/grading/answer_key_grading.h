// Marking an already-transcribed test question by question against an answer key.
#pragma once

#include <string>

#include "penrova/storage/answer_key.h"
#include "penrova/storage/grading_result.h"

namespace penrova {

inline constexpr int ANSWER_KEY_GRADING_BUDGET = 24000;

/// The question lines (with section labels) and the total they add up to.
struct AnswerKeyBlock {
  std::string text;
  double total = 0.0;
};
AnswerKeyBlock answer_key_block(const AnswerKey& key);

/// The answer-key grading prompt for `transcription`.
std::string answer_key_grading_prompt(const std::string& transcription, const AnswerKey& key,
                                      const std::string& student_name, bool corrections);

/// Grades a transcription against an answer key; the result has no
/// `transcription` member. Raises the GradingError kinds.
GradingResult grade_against_answer_key(const std::string& transcription, const AnswerKey& key,
                                       const std::string& api_key, const std::string& model,
                                       const std::string& student_name = "", bool corrections = true);

}  // namespace penrova
