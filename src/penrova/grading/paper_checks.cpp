#include "penrova/grading/paper_checks.h"

#include "penrova/grading/arithmetic_check.h"
#include "penrova/grading/grader_directed_text.h"

namespace penrova {

std::vector<std::string> graded_paper_notes(const GradingResult& result, const std::optional<Rubric>& rubric,
                                            const std::optional<AnswerKey>& key) {
  std::vector<std::string> notes;
  if (std::string flag = grader_directed_text_flag(find_grader_directed_text(result.transcription())); !flag.empty()) {
    notes.push_back(std::move(flag));
  }
  std::vector<std::string> arithmetic;
  if (rubric && !rubric->document().is_null()) {
    arithmetic = arithmetic_notes(result, expectation_of(*rubric));
  } else if (key && !key->document().is_null()) {
    arithmetic = arithmetic_notes(result, expectation_of(*key));
  }
  notes.insert(notes.end(), arithmetic.begin(), arithmetic.end());
  return notes;
}

}  // namespace penrova
