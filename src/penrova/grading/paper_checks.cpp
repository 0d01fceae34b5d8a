/*
 * Turns a graded result into a list of warning sentences, leaving the result itself untouched. One
 * pass reads the transcription, one looks at the totals on their own, and one compares the scoring
 * with the rubric or key; their notes are joined in that order. The totals pass can also be called
 * alone, since it needs neither record.
 */
#include "penrova/grading/paper_checks.h"

#include <utility>

#include "penrova/foundation/numbers.h"

#include "penrova/grading/arithmetic_check.h"
#include "penrova/grading/grader_directed_text.h"

namespace penrova {

namespace {

constexpr double TOTAL_TOLERANCE = 0.01;

}  // namespace

std::vector<std::string> score_bound_notes(const GradingResult& result) {
  std::vector<std::string> notes;
  const Json& awarded = result.total_awarded();
  const Json& possible = result.total_possible();
  // Absent totals are a reply of another kind, not a score that cannot be.
  for (const auto& [value, what] : {std::pair{&awarded, "total score"}, std::pair{&possible, "possible points"}})
    if (!value->is_null() && !json_is_numeric(*value))
      notes.push_back(std::string("The model's ") + what + " " + format_score(*value) + " is not a number.");
  // Both comparisons below need a numeric award. A null one ends here silently, a non-numeric one
  // with the note already added above.
  if (!json_is_numeric(awarded)) return notes;
  const double total = json_to_double(awarded);
  // The tolerance lets tiny excesses through: 10.005 out of 10 passes, 10.02 is noted.
  if (json_is_numeric(possible) && total > json_to_double(possible) + TOTAL_TOLERANCE)
    notes.push_back("The model's total of " + format_score(awarded) + " is more than the " + format_score(possible) +
                    " points possible.");
  if (total < -TOTAL_TOLERANCE) notes.push_back("The model's total of " + format_score(awarded) + " is below 0.");
  return notes;
}

std::vector<std::string> graded_paper_notes(const GradingResult& result, const std::optional<Rubric>& rubric,
                                            const std::optional<AnswerKey>& key) {
  std::vector<std::string> notes;
  if (std::string flag = grader_directed_text_flag(find_grader_directed_text(result.transcription())); !flag.empty()) {
    notes.push_back(std::move(flag));
  }
  const std::vector<std::string> bounds = score_bound_notes(result);
  notes.insert(notes.end(), bounds.begin(), bounds.end());
  std::vector<std::string> arithmetic;
  // A rubric with a document takes precedence over the key; with neither, the arithmetic list
  // stays empty.
  if (rubric && !rubric->document().is_null()) {
    arithmetic = arithmetic_notes(result, expectation_of(*rubric));
  } else if (key && !key->document().is_null()) {
    arithmetic = arithmetic_notes(result, expectation_of(*key));
  }
  notes.insert(notes.end(), arithmetic.begin(), arithmetic.end());
  return notes;
}

}  // namespace penrova
