// The model's numbers checked against the rubric or answer key it graded
// with. The score is used exactly as the model sent it; what does not add up
// only becomes a note in the flags, for the teacher to judge.
#pragma once

#include <string>
#include <vector>

#include "penrova/storage/answer_key.h"
#include "penrova/storage/grading_result.h"
#include "penrova/storage/rubric.h"

namespace penrova {

/// What a reply should have scored: one item per criterion (after per-page
/// expansion) or per question, what the paper is out of, and the grade floor
/// the result was rescaled with.
struct GradingExpectation {
  struct Item {
    std::string name;
    double max_points = 0.0;
  };
  std::vector<Item> items;
  double total = 0.0;
  double floor_pct = 0.0;
  bool answer_key = false;  // names questions and the answer key in the notes
};

GradingExpectation expectation_of(const Rubric& rubric);
GradingExpectation expectation_of(const AnswerKey& key);

/// One note per thing that does not add up: the total possible against the
/// rubric's total, the criterion scores against the total awarded (beyond
/// 0.01), a score above its maximum or below 0, a criterion the rubric lacks,
/// one it has that the reply left out. A result rescaled by a grade floor is
/// compared in the model's own numbers, recovered from the rescaled ones (the
/// rescaling rounds to 0.01, so the tolerances grow with it), so a floor never
/// raises a note of its own.
std::vector<std::string> arithmetic_notes(const GradingResult& result, const GradingExpectation& expected);

}  // namespace penrova
