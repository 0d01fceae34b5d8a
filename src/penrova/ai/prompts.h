// The prompt texts sent to the model, kept word for word in one place, and the
// one way their {placeholders} are filled.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace penrova::prompts {

extern const char* const TRANSCRIPTION_TEMPLATE;
extern const char* const TRANSCRIBE_HANDWRITTEN_SCOPE;
extern const char* const TRANSCRIBE_ALL_SCOPE;
extern const char* const IDENTITY_TEMPLATE;

extern const char* const EXAM_DOCUMENT_TEMPLATE;
extern const char* const EXAM_DOCUMENT_TRUNCATED_NOTE;
/// Three lines: the heading of page n, the heading of page 0, a criterion line.
extern const char* const PER_PAGE_LINE_PATTERNS;
extern const char* const PER_PAGE_RULES_TEMPLATE;
extern const char* const RUBRIC_CORRECTIONS_ASK;
extern const char* const RUBRIC_CORRECTIONS_MEMBER;
extern const char* const RUBRIC_GRADING_TEMPLATE;

extern const char* const ANSWER_KEY_CORRECTIONS_ASK;
extern const char* const ANSWER_KEY_CORRECTIONS_MEMBER;
extern const char* const ANSWER_KEY_GRADING_TEMPLATE;

extern const char* const DIRECT_HANDWRITTEN_SCOPE;
extern const char* const DIRECT_ALL_SCOPE;
extern const char* const DIRECT_PAGE_LABEL_LINE;
extern const char* const DIRECT_SCORED_PER_PAGE;
extern const char* const DIRECT_SCORED_WHOLE;
extern const char* const DIRECT_CORRECTIONS_ASK;
extern const char* const DIRECT_CORRECTIONS_MEMBER;
extern const char* const DIRECT_GRADING_TEMPLATE;

extern const char* const SUGGESTION_CRITERION_LINE;
extern const char* const SUGGESTION_NO_CRITERIA_LINE;
extern const char* const SUGGESTION_AVOID_HEADING;
extern const char* const SUGGESTION_TEMPLATE;
extern const char* const RUBRIC_IMPORT_TEMPLATE;

/// Answer-key import and generation: the full form asks for every member,
/// the plain form (the retry after an exhausted budget) only number, answer
/// and points.
extern const char* const ANSWER_KEY_IMPORT_PLAIN_TEMPLATE;
extern const char* const ANSWER_KEY_IMPORT_TEMPLATE;
extern const char* const ANSWER_KEY_GENERATION_PLAIN_TEMPLATE;
extern const char* const ANSWER_KEY_GENERATION_TEMPLATE;

using Fills = std::vector<std::pair<std::string_view, std::string_view>>;

/// Replaces each {name} of `fills` in one left-to-right pass, so text filled
/// in (a student's transcription, a criterion name) is never scanned again
/// for placeholders.
std::string fill_template(std::string_view tmpl, const Fills& fills);

/// The `index`-th line (from 0) of a multi-line text.
std::string line_of(std::string_view text, std::size_t index);

}  // namespace penrova::prompts
