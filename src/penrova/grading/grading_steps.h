// The steps every grading call shares: the grade floor, the corrections
// ladder, and marking a transcription with one text call.
#pragma once

#include <functional>
#include <string>

#include "penrova/storage/grading_result.h"

namespace penrova {

/// Appended to `flags` when corrections were dropped to make room for the score.
extern const char* const CORRECTIONS_SKIPPED_NOTE;

/// Rescales the result so that `floor_pct` percent becomes the bottom of the
/// scale (100 % stays 100 %) and notes it in `flags`; 0 or less leaves the
/// result unchanged. Raises GradingError when scores to rescale are not
/// numbers, leaving the result as it was.
void apply_grade_floor(GradingResult& result, double floor_pct);

/// The corrections ladder shared by rubric and answer-key grading: with
/// corrections off, one attempt without; with them on, one attempt with and,
/// only when that one ran out of budget, one without (on success noting it in
/// `flags`; on failure raising the first failure).
GradingResult grade_with_corrections_ladder(const std::function<GradingResult(bool corrections)>& attempt,
                                            bool corrections);

/// One text grading: the prompt for a transcription (with or without the
/// corrections ask), the reply budget and the grade floor of its record.
struct TextGrading {
  std::function<std::string(bool corrections)> prompt;
  int budget = 0;
  double floor_pct = 0.0;
};

/// Marks a transcription with one text call per rung of the corrections
/// ladder, keeps only the corrections found in the transcription, then applies
/// the floor. The result has no `transcription` member (the caller adds it).
/// Raises the GradingError kinds.
GradingResult grade_text_call(const TextGrading& grading, const std::string& transcription, const std::string& api_key,
                              const std::string& model, bool corrections);

}  // namespace penrova
