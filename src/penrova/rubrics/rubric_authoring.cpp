/*
 * Builds the prompts for two model calls, sends them and turns the JSON replies into draft
 * criteria. A suggestion request goes from the draft and the names to avoid into a prompt, through
 * the model and the JSON reader, and then through a filter that drops names already in use. The
 * import request takes the same path but fills a whole draft. They differ in strictness: a
 * suggestion entry that is not an object rejects the whole reply, while the import skips it and
 * fails if nothing usable remains.
 */
#include "penrova/rubrics/rubric_authoring.h"

#include <cmath>
#include <set>

#include "penrova/ai/model_client.h"
#include "penrova/ai/prompts.h"
#include "penrova/ai/reply_reader.h"
#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"
#include "penrova/grading/rubric_grading.h"

namespace penrova {
namespace {

// The form in which names are compared: " Grammar " and "grammar" both become "grammar".
std::string folded(const std::string& name) { return text::lower(text::trim(name)); }

std::string existing_block(const RubricDraft& rubric) {
  std::vector<std::string> lines;
  for (const DraftCriterion& criterion : rubric.criteria) {
    if (text::trim(criterion.name).empty()) continue;
    lines.push_back(prompts::fill_template(prompts::SUGGESTION_CRITERION_LINE,
                                           {{"{name}", criterion.name},
                                            {"{points}", format_json_number(Json(criterion.max_points))},
                                            {"{description}", criterion.description}}));
  }
  // When no criterion has a name, a fixed line fills the block, so the prompt still says something
  // about the existing criteria.
  return lines.empty() ? prompts::SUGGESTION_NO_CRITERIA_LINE : text::join(lines, "\n");
}

std::string avoid_block(const std::vector<std::string>& avoid) {
  std::vector<std::string> lines;
  for (const std::string& name : avoid)
    if (!text::trim(name).empty()) lines.push_back("- " + name);
  // Returning nothing at all keeps the heading from appearing above an empty list.
  if (lines.empty()) return {};
  return "\n" + std::string(prompts::SUGGESTION_AVOID_HEADING) + "\n" + text::join(lines, "\n") + "\n";
}

[[noreturn]] void unexpected_suggestions() {
  throw GradingError(
      "The model's suggestions weren't in the expected form (a JSON object with a list of criteria). Try again.");
}

// Takes `used` by value because the set grows while the reply is read: it arrives holding the
// folded names to avoid, and each accepted name joins it.
std::vector<DraftCriterion> read_suggestions(const Json& reply, std::set<std::string> used) {
  if (!reply.is_object()) unexpected_suggestions();
  const auto list = reply.find("criteria");
  // A missing or null list means no suggestions and is a normal result, whereas a list of another
  // type is an error.
  if (list == reply.end() || list->is_null()) return {};
  if (!list->is_array()) unexpected_suggestions();
  std::vector<DraftCriterion> out;
  for (const Json& entry : *list) {
    if (!entry.is_object()) unexpected_suggestions();
    std::string name = text::trim(reply_text_member(entry, "name"));
    // The insert both tests and records the name, so a repeat inside the same reply is dropped as
    // well. With "grammar" in the set, an entry called "Grammar" is skipped. The name is already
    // trimmed, so lower-casing it gives the same form as folded().
    if (name.empty() || !used.insert(text::lower(name)).second) continue;
    const auto points = entry.find("max_points");
    double max_points = points == entry.end() ? 0.0 : json_to_double(*points, 0.0);
    // Zero doubles as the mark for a missing value, so absent points, an explicit 0 and a
    // non-finite number all become 10.
    if (max_points == 0.0 || !std::isfinite(max_points)) max_points = SUGGESTION_DEFAULT_POINTS;
    out.push_back({std::move(name), text::trim(reply_text_member(entry, "description")), max_points, 0});
  }
  return out;
}

std::vector<DraftCriterion> suggest_once(const RubricDraft& rubric, const std::string& api_key,
                                         const std::string& model, const std::vector<std::string>& avoid, int count) {
  const std::string prompt = suggestion_prompt(rubric, avoid, count);
  const Json reply = parse_import_json(call_model(text_messages(prompt), api_key, model, SUGGESTION_BUDGET));
  // The prompt only asks the model to avoid these names; this set is what enforces it on the
  // reply.
  std::set<std::string> used;
  for (const std::string& name : avoid) used.insert(folded(name));
  for (const DraftCriterion& criterion : rubric.criteria) used.insert(folded(criterion.name));
  return read_suggestions(reply, std::move(used));
}

}  // namespace

Json parse_import_json(const std::string& reply) {
  try {
    return parse_json(strip_reply_fence(reply));
  } catch (const JsonSyntaxError& error) {
    // Turns the syntax error into a GradingError, the type callers already handle. Valid JSON of
    // the wrong shape still passes, so each caller checks the shape itself.
    throw GradingError("Couldn't parse the model's response as JSON (" + error.reason() + ").");
  }
}

std::string suggestion_prompt(const RubricDraft& rubric, const std::vector<std::string>& avoid, int count) {
  const std::string name = rubric.name.empty() ? "(untitled)" : rubric.name;
  const std::string exam = exam_document_section(rubric.exam_document_text);
  const std::string count_text = std::to_string(count);
  return prompts::fill_template(prompts::SUGGESTION_TEMPLATE, {{"{rubric_name}", name},
                                                               {"{existing_block}", existing_block(rubric)},
                                                               {"{exam_document_section}", exam},
                                                               {"{avoid_block}", avoid_block(avoid)},
                                                               {"{count}", count_text},
                                                               {"{dont_overthink_hint}", DONT_OVERTHINK_HINT}});
}

std::vector<DraftCriterion> suggest_rubric_criteria(const RubricDraft& rubric, const std::string& api_key,
                                                    const std::string& model, const std::vector<std::string>& avoid,
                                                    int count) {
  try {
    return suggest_once(rubric, api_key, model, avoid, count);
  } catch (const GradingError& error) {
    // Only a reply that ran out of budget is worth a second attempt, and only if that attempt can
    // ask for less. A request for 6 is repeated with 3; a request for 3 or fewer rethrows, since
    // the repeat would be no smaller.
    if (!budget_exhausted(error) || count <= SUGGESTION_RETRY_COUNT) throw;
  }
  // Stands outside the try block, so a second failure goes straight to the caller and there are at
  // most two attempts.
  return suggest_once(rubric, api_key, model, avoid, SUGGESTION_RETRY_COUNT);
}

RubricDraft parse_rubric_with_ai(const std::string& document_text, const std::string& api_key,
                                 const std::string& model) {
  // Checked first, so that no request is sent without a key.
  if (api_key.empty()) throw PermanentGradingError(missing_key_text());
  const std::string prompt =
      prompts::fill_template(prompts::RUBRIC_IMPORT_TEMPLATE,
                             {{"{dont_overthink_hint}", DONT_OVERTHINK_HINT}, {"{document_text}", document_text}});
  const Json reply = parse_import_json(call_model(text_messages(prompt), api_key, model, RUBRIC_IMPORT_BUDGET));

  // A reply that is not an object becomes null here, so the single array check below covers both a
  // wrong reply type and a missing list.
  const Json criteria = reply.is_object() ? reply.value("criteria", Json()) : Json();
  if (!criteria.is_array()) throw GradingError("The model's response didn't include a criteria list.");
  RubricDraft draft;
  for (const Json& entry : criteria) {
    if (!entry.is_object()) continue;
    std::string name = text::trim(reply_text_member(entry, "name"));
    if (name.empty()) continue;
    const auto points = entry.find("max_points");
    // Unlike in the suggestions, a numeric 0 is kept here; the default of 10 applies only when the
    // points are missing or not numeric.
    const double max_points =
        points != entry.end() && json_is_numeric(*points) ? json_to_double(*points) : SUGGESTION_DEFAULT_POINTS;
    draft.criteria.push_back({std::move(name), text::trim(reply_text_member(entry, "description")), max_points, 0});
  }
  if (draft.criteria.empty()) throw GradingError("The model didn't find any usable criteria in that document.");
  draft.name = text::trim(reply_text_member(reply, "name"));
  if (draft.name.empty()) draft.name = "Imported Rubric";
  // The reply must be an object by now, because only an object can have supplied the criteria
  // array. The flag needs a JSON true: the text "true" or the number 1 leaves it false.
  const auto review = reply.find("needs_review");
  draft.needs_review = review != reply.end() && review->is_boolean() && review->get<bool>();
  return draft;
}

}  // namespace penrova
