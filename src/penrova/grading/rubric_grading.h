// Grading an already-transcribed paper against a rubric, and the prompt
// pieces every grading call shares: the exam-document section and per-page
// criteria (the shared grading steps are in grading_steps.h).
#pragma once

#include <string>
#include <vector>

#include "penrova/grading/grading_steps.h"
#include "penrova/storage/grading_result.h"
#include "penrova/storage/rubric.h"

namespace penrova {

inline constexpr std::size_t EXAM_DOCUMENT_LIMIT = 12000;
inline constexpr int RUBRIC_GRADING_BUDGET = 16000;
inline constexpr int MAX_CORRECTIONS = 5;

/// The exam-document section spliced into grading prompts for a rubric or an
/// answer key; empty when the record carries no exam document text.
std::string exam_document_section(const std::string& exam_text);

/// The parts both text-grading prompts fill alike: the student's name line,
/// the exam-document section and, with corrections on, the ask and the
/// reply member the grading kind words for itself.
struct SharedPromptParts {
  std::string student_line;
  std::string exam_document_section;
  std::string corrections_ask;
  std::string corrections_member;
};
SharedPromptParts shared_prompt_parts(const std::string& student_name, const std::string& exam_text, bool corrections,
                                      const char* corrections_ask, const char* corrections_member);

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

/// Grades a transcription against a rubric; the result has no `transcription`
/// member (the caller adds it). Raises the GradingError kinds.
GradingResult grade_transcription(const std::string& transcription, const Rubric& rubric, const std::string& api_key,
                                  const std::string& model, const std::string& student_name = "",
                                  bool corrections = true);

}  // namespace penrova
