/*
 * Grades a transcribed exam against an answer key by putting both into one model prompt.
 * grade_against_answer_key wraps the prompt builder in a callback and hands it to grade_text_call,
 * and the builder gets the key's questions and point total from answer_key_block.
 */
#include "penrova/grading/answer_key_grading.h"

#include <string>
#include <vector>

#include "penrova/ai/model_client.h"
#include "penrova/ai/prompts.h"
#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"
#include "penrova/grading/grading_steps.h"
#include "penrova/grading/rubric_grading.h"
#include "penrova/storage/question_types.h"

namespace penrova {

// Writes one line per question and adds up the points in the same pass, so the total always
// matches the questions listed: 2 and 3 points give 5.
AnswerKeyBlock answer_key_block(const AnswerKey& key) {
  AnswerKeyBlock block;
  std::vector<std::string> lines;
  std::string last_section;
  for (const Question& question : key.questions()) {
    const double points = question.max_points();
    block.total += points;
    const std::string section = text::trim(question.section());
    // A heading is written only when the section changes, with an empty line before it. A question
    // without a section leaves last_section alone, so the sections "A", "", "A" produce one
    // heading.
    if (!section.empty() && section != last_section) {
      lines.emplace_back();
      lines.push_back(section);
      last_section = section;
    }
    const std::string number = question.has_number() ? question.number() : "?";
    // Every strategy other than exact is labelled as a meaning match.
    const std::string tag = question.match_strategy() == MatchStrategy::exact ? "EXACT MATCH" : "MEANING MATCH";
    lines.push_back("- Question " + number + " [" + tag + " \u2014 " + question_type_label(question.type()) +
                    "]: correct answer is \"" + question.answer() + "\" (" + format_short(points) + " pts)");
  }
  block.text = text::join(lines, "\n");
  return block;
}

std::string answer_key_grading_prompt(const std::string& transcription, const AnswerKey& key,
                                      const std::string& student_name, bool corrections) {
  const AnswerKeyBlock block = answer_key_block(key);
  const SharedPromptParts parts =
      shared_prompt_parts(student_name, key.exam_document_text(), corrections, prompts::ANSWER_KEY_CORRECTIONS_ASK,
                          prompts::ANSWER_KEY_CORRECTIONS_MEMBER);
  // Each key must match a placeholder in the template text, braces included, so the two have to be
  // changed together.
  return prompts::fill_template(prompts::ANSWER_KEY_GRADING_TEMPLATE,
                                {{"{student_line}", parts.student_line},
                                 {"{transcription}", transcription},
                                 {"{exam_document_section}", parts.exam_document_section},
                                 {"{key_block}", block.text},
                                 {"{total}", format_short(block.total)},
                                 {"{dont_overthink_hint}", DONT_OVERTHINK_HINT},
                                 {"{corrections_ask}", parts.corrections_ask},
                                 {"{corrections_member}", parts.corrections_member}}) +
         "\n";
}

GradingResult grade_against_answer_key(const std::string& transcription, const AnswerKey& key,
                                       const std::string& api_key, const std::string& model,
                                       const std::string& student_name, bool corrections) {
  // The callback takes the corrections choice as its argument, so grade_text_call decides which
  // prompt is built. It captures this function's parameters by reference and must not be kept
  // after the call returns.
  const TextGrading grading{[&](bool with_corrections) {
                              return answer_key_grading_prompt(transcription, key, student_name, with_corrections);
                            },
                            ANSWER_KEY_GRADING_BUDGET, key.min_grade_pct()};
  return grade_text_call(grading, transcription, api_key, model, corrections);
}

}  // namespace penrova
