// Readers for the Rubric and AnswerKey records. The records stay JSON
// documents (members this version doesn't know survive a save); these free
// functions supply the defaults older files lack.
#pragma once

#include <optional>
#include <string>

#include "penrova/foundation/json_io.h"

namespace penrova {

using Rubric = Json;
using AnswerKey = Json;

inline constexpr double DEFAULT_CRITERION_POINTS = 10.0;  // a new editor row
inline constexpr double DEFAULT_QUESTION_POINTS = 1.0;
inline constexpr int MAX_RUBRIC_PAGES = 12;

// ---- rubric ----
std::string rubric_name(const Rubric& rubric);  // "" when absent
/// The criterion objects (non-objects skipped); empty when absent.
Json rubric_criteria(const Rubric& rubric);
double rubric_min_grade_pct(const Rubric& rubric);                         // 0 = no floor
bool rubric_per_page_scoring(const Rubric& rubric);                        // false when absent
Json rubric_page_points_list(const Rubric& rubric);                        // stored `page_points`, [] when absent
std::optional<double> rubric_total_points_override(const Rubric& rubric);  // set, numeric, non-zero
std::string rubric_exam_document_text(const Rubric& rubric);
std::string rubric_exam_document_filename(const Rubric& rubric);

// ---- criterion ----
std::string criterion_name(const Json& criterion);
/// Points as a real (absent, null or not a number: 0).
double criterion_max_points(const Json& criterion);
std::string criterion_description(const Json& criterion);
/// 0 = any page; an absent, null, zero or non-integer page also gives 0.
int criterion_page(const Json& criterion);

// ---- answer key ----
std::string answer_key_name(const AnswerKey& key);
/// The question objects (non-objects skipped); empty when absent.
Json answer_key_questions(const AnswerKey& key);
double answer_key_min_grade_pct(const AnswerKey& key);
std::string answer_key_exam_document_text(const AnswerKey& key);
std::string answer_key_exam_document_filename(const AnswerKey& key);
std::string answer_key_source_test_path(const AnswerKey& key);

// ---- question ----
std::string question_number(const Json& question);
std::string question_answer(const Json& question);
/// The stored `max_points`, or 1.0 when absent, zero or not a number.
double question_max_points(const Json& question);
std::string question_section(const Json& question);
std::string question_type(const Json& question);            // "short_answer" when absent or empty
std::string question_match_strategy(const Json& question);  // "idea" when absent or empty
std::string question_answer_text(const Json& question);
std::string question_work_shown(const Json& question);

/// Lower-cased, keeping only a-z and 0-9: "3b", " 3B " and "3-b" are one
/// question, "Q3b." folds to "q3b".
std::string normalize_question_number(const std::string& number);

}  // namespace penrova
