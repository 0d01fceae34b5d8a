// The checks every graded paper goes through before it is stored, so the
// teacher knows when not to take the score on trust: text in the paper
// addressed to the grader, and the model's arithmetic against the rubric or
// answer key. They only add notes to the flags; no score is changed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "penrova/storage/answer_key.h"
#include "penrova/storage/grading_result.h"
#include "penrova/storage/rubric.h"

namespace penrova {

/// The notes for `result`, graded against `rubric` or `key` (a null document
/// counts as absent), in the order: text addressed to the grader, a total
/// that cannot be (score_bound_notes), then the arithmetic. Empty when all is
/// well.
std::vector<std::string> graded_paper_notes(const GradingResult& result, const std::optional<Rubric>& rubric,
                                            const std::optional<AnswerKey>& key);

/// One note each for a total the model sent that cannot be a score, whatever
/// it was graded with: a total awarded or possible that is not a finite
/// number, a total above its possible points, a total below 0.
std::vector<std::string> score_bound_notes(const GradingResult& result);

}  // namespace penrova
