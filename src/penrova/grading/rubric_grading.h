// Grading an already-transcribed paper against a rubric, and the pieces every
// grading call shares: the exam-document section, per-page criteria, the
// corrections ladder and the grade floor.
#pragma once

#include <functional>
#include <string>

#include <vector>
#include "penrova/foundation/json_io.h"

#include "penrova/storage/answer_key.h"
#include "penrova/storage/rubric.h"

namespace penrova {

inline constexpr std::size_t EXAM_DOCUMENT_LIMIT = 12000;
inline constexpr int RUBRIC_GRADING_BUDGET = 16000;
inline constexpr int MAX_CORRECTIONS = 5;

/// Appended to `flags` when corrections were dropped to make room for the score.
extern const char* const CORRECTIONS_SKIPPED_NOTE;

/// The exam-document section spliced into grading prompts for a rubric or an
/// answer key; empty when the record carries no exam document text.
std::string exam_document_section(const std::string& exam_text);

/// The criteria of a per-page rubric spread over the pages of its page worth
/// ("{name} — Page {n}", each scaled to its share of the page's worth).
std::vector<Criterion> expand_per_page_criteria(const Rubric& rubric);

/// Criteria grouped under PAGE n / ANY PAGE headings, points in short form.
std::string per_page_criteria_block(const std::vector<Criterion>& criteria);

/// One line per criterion in rubric order, points in stored form.
std::string plain_criteria_block(const std::vector<Criterion>& criteria);

/// The two-step grading prompt for `transcription`.
std::string rubric_grading_prompt(const std::string& transcription, const Rubric& rubric,
                                  const std::string& student_name, bool corrections);

/// Rescales the result so that `floor_pct` percent becomes the bottom of the
/// scale (100 % stays 100 %) and notes it in `flags`; 0 or less leaves the
/// result unchanged. Raises GradingError when scores to rescale are not numbers.
void apply_grade_floor(Json& result, double floor_pct);

/// Appends ` {note}` to the result's `flags` and trims.
void append_flag_note(Json& result, const std::string& note);

/// The corrections ladder shared by rubric and answer-key grading: with
/// corrections off, one attempt without; with them on, one attempt with and,
/// only when that one ran out of budget, one without (on success noting it in
/// `flags`; on failure raising the first failure).
Json grade_with_corrections_ladder(const std::function<Json(bool corrections)>& attempt, bool corrections);

/// Grades a transcription against a rubric; the result has no `transcription`
/// member (the caller adds it). Raises the GradingError kinds.
Json grade_transcription(const std::string& transcription, const Rubric& rubric, const std::string& api_key,
                         const std::string& model, const std::string& student_name = "", bool corrections = true);

}  // namespace penrova
