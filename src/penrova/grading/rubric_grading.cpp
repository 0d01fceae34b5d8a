#include "penrova/grading/rubric_grading.h"

#include <exception>
#include <map>
#include <string>
#include <vector>

#include "penrova/ai/model_client.h"
#include "penrova/ai/prompts.h"
#include "penrova/ai/reply_reader.h"
#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"
#include "penrova/grading/corrections.h"
#include "penrova/grading/rubric_points.h"

namespace penrova {

const char* const CORRECTIONS_SKIPPED_NOTE =
    "Corrections couldn't be generated for this submission (Ostrel ran out of room thinking it through) \u2014 the "
    "score and feedback below are still complete.";

namespace {

std::string short_number(double value) { return format_short(value); }

// A criterion's points as the rubric record holds them (10 stays 10, 10.0
// stays 10.0), so the prompt shows the teacher's own numbers.
std::string stored_points(const Criterion& criterion) {
  const Json& points = criterion.stored_max_points();
  if (points.is_number() || points.is_string()) return format_json_number(points);
  return "0";
}

std::string criterion_line(const std::string& name, const std::string& points, const std::string& description) {
  return prompts::fill_template(prompts::line_of(prompts::PER_PAGE_LINE_PATTERNS, 2),
                                {{"{name}", name}, {"{points}", points}, {"{description}", description}});
}

std::string text_member(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

std::string per_page_rules(const Rubric& rubric) {
  std::vector<std::string> parts;
  for (const auto& [page, worth] : rubric_page_points(rubric)) {
    parts.push_back("Page " + std::to_string(page) + " = " + short_number(json_to_double(worth)) + " points");
  }
  std::string summary = text::join(parts, "  ");
  if (rubric.page_points_list().empty()) {
    const auto totals = page_point_totals(rubric);
    const auto any_page = totals.find(0);
    if (any_page != totals.end() && json_to_double(any_page->second) != 0.0) {
      summary += "   Any page = " + short_number(json_to_double(any_page->second)) + " points";
    }
  }
  const std::string total = short_number(json_to_double(rubric_total_points(rubric)));
  return "\n" + prompts::fill_template(prompts::PER_PAGE_RULES_TEMPLATE, {{"{summary}", summary}, {"{total}", total}}) +
         "\n";
}

// Rescales one awarded/possible pair in place; a missing or zero possible value
// leaves the pair as it is.
void rescale(Json& holder, const char* awarded_key, const char* possible_key, double floor_pct) {
  const auto awarded = holder.find(awarded_key);
  if (awarded == holder.end() || awarded->is_null()) return;
  const auto possible = holder.find(possible_key);
  if (possible == holder.end() || possible->is_null()) return;
  if (possible->is_number() && possible->get<double>() == 0.0) return;
  if (!awarded->is_number() || !possible->is_number()) {
    const auto shown = [](const Json& value) { return text::left(value.dump(), 80); };
    throw GradingError("The model's scores weren't numbers (" + std::string(awarded_key) + ": " + shown(*awarded) +
                       ", " + possible_key + ": " + shown(*possible) + "), so the grade floor couldn't be applied.");
  }
  const double a = awarded->get<double>();
  const double p = possible->get<double>();
  const double raw = 100.0 * a / p;
  const double scaled = floor_pct + (100.0 - floor_pct) * raw / 100.0;
  *awarded = round_places(scaled / 100.0 * p, 2);
}

}  // namespace

std::string exam_document_section(const std::string& exam_text) {
  std::string doc = text::trim(exam_text);
  if (doc.empty()) return {};
  std::string note;
  if (text::length(doc) > EXAM_DOCUMENT_LIMIT) {
    doc = text::left(doc, EXAM_DOCUMENT_LIMIT);
    note = prompts::EXAM_DOCUMENT_TRUNCATED_NOTE;
  }
  return "\n" + prompts::fill_template(prompts::EXAM_DOCUMENT_TEMPLATE, {{"{text}", doc}, {"{note}", note}}) + "\n";
}

std::vector<Criterion> expand_per_page_criteria(const Rubric& rubric) {
  const std::vector<Criterion> criteria = rubric.criteria();
  if (rubric.page_points_list().empty()) return criteria;
  const auto worth_by_page = rubric_page_points(rubric);
  std::vector<Criterion> expanded;
  for (const auto& [page, worth_json] : worth_by_page) {
    std::vector<const Criterion*> applicable;
    double points_sum = 0.0;
    for (const Criterion& criterion : criteria) {
      const int on_page = criterion.page();
      if (on_page != page && on_page != 0) continue;
      applicable.push_back(&criterion);
      points_sum += criterion.max_points();
    }
    if (applicable.empty()) continue;
    const double worth = json_to_double(worth_json);
    for (const Criterion* criterion : applicable) {
      const double share = points_sum > 0.0 ? worth * criterion->max_points() / points_sum
                                            : worth / static_cast<double>(applicable.size());
      expanded.emplace_back(criterion->name() + " \u2014 Page " + std::to_string(page), Json(round_places(share, 2)),
                            criterion->description(), page);
    }
  }
  return expanded.empty() ? criteria : expanded;
}

std::string per_page_criteria_block(const std::vector<Criterion>& criteria) {
  std::map<int, std::vector<const Criterion*>> by_page;
  for (const Criterion& criterion : criteria) by_page[criterion.page()].push_back(&criterion);
  std::vector<std::string> groups;
  const auto write_group = [&](int page, const std::vector<const Criterion*>& members) {
    double subtotal = 0.0;
    for (const Criterion* c : members) subtotal += c->max_points();
    const std::string page_text = std::to_string(page);
    const std::string subtotal_text = short_number(subtotal);
    std::string group = prompts::fill_template(prompts::line_of(prompts::PER_PAGE_LINE_PATTERNS, page == 0 ? 1 : 0),
                                               {{"{n}", page_text}, {"{subtotal}", subtotal_text}});
    for (const Criterion* c : members)
      group += "\n" + criterion_line(c->name(), short_number(c->max_points()), c->description());
    groups.push_back(std::move(group));
  };
  for (const auto& [page, members] : by_page) {
    if (page != 0) write_group(page, members);
  }
  if (const auto any = by_page.find(0); any != by_page.end()) write_group(0, any->second);
  return text::join(groups, "\n\n");
}

std::string plain_criteria_block(const std::vector<Criterion>& criteria) {
  std::vector<std::string> lines;
  for (const Criterion& criterion : criteria)
    lines.push_back(criterion_line(criterion.name(), stored_points(criterion), criterion.description()));
  return text::join(lines, "\n");
}

std::string rubric_grading_prompt(const std::string& transcription, const Rubric& rubric,
                                  const std::string& student_name, bool corrections) {
  const bool per_page = rubric.per_page_scoring();
  const std::string criteria_block =
      per_page ? per_page_criteria_block(expand_per_page_criteria(rubric)) : plain_criteria_block(rubric.criteria());
  const std::string total = format_json_number(rubric_total_points(rubric));
  const std::string rules = per_page ? per_page_rules(rubric) : std::string();
  const std::string student_line =
      student_name.empty() ? std::string() : "The student's name on the page appears to be: " + student_name + "\n";
  const std::string ask = corrections ? "\n" + std::string(prompts::RUBRIC_CORRECTIONS_ASK) + "\n" : std::string();
  const std::string member = corrections ? prompts::RUBRIC_CORRECTIONS_MEMBER : "";
  return prompts::fill_template(prompts::RUBRIC_GRADING_TEMPLATE,
                                {{"{student_line}", student_line},
                                 {"{transcription}", transcription},
                                 {"{exam_document_section}", exam_document_section(rubric.exam_document_text())},
                                 {"{criteria_block}", criteria_block},
                                 {"{total}", total},
                                 {"{per_page_rules}", rules},
                                 {"{dont_overthink_hint}", DONT_OVERTHINK_HINT},
                                 {"{corrections_ask}", ask},
                                 {"{corrections_member}", member}}) +
         "\n";
}

void append_flag_note(Json& result, const std::string& note) {
  result["flags"] = text::trim(text_member(result, "flags") + " " + note);
}

void apply_grade_floor(Json& result, double floor_pct) {
  if (!(floor_pct > 0.0)) return;
  // Check every pair before changing any, so a bad score leaves the reply whole.
  Json rescaled = result;
  rescale(rescaled, "total_awarded", "total_possible", floor_pct);
  if (auto scores = rescaled.find("criteria_scores"); scores != rescaled.end() && scores->is_array()) {
    for (Json& score : *scores) {
      if (score.is_object()) rescale(score, "points_awarded", "max_points", floor_pct);
    }
  }
  append_flag_note(rescaled, "Grade floor applied: this rubric is scored on a " + short_number(floor_pct) +
                                 "%\u2013100% scale, not the usual 0\u2013100%.");
  result = std::move(rescaled);
}

Json grade_with_corrections_ladder(const std::function<Json(bool corrections)>& attempt, bool corrections) {
  if (!corrections) return attempt(false);
  std::exception_ptr first_failure;
  try {
    return attempt(true);
  } catch (const GradingError& error) {
    if (!budget_exhausted(error)) throw;
    first_failure = std::current_exception();
  }
  // The corrections are the first thing to give up when the model runs out of
  // room: the score matters more, and the first failure is the telling one.
  Json result;
  try {
    result = attempt(false);
  } catch (const GradingError&) {
    std::rethrow_exception(first_failure);
  }
  append_flag_note(result, CORRECTIONS_SKIPPED_NOTE);
  return result;
}

Json grade_transcription(const std::string& transcription, const Rubric& rubric, const std::string& api_key,
                         const std::string& model, const std::string& student_name, bool corrections) {
  const auto attempt = [&](bool with_corrections) {
    const std::string prompt = rubric_grading_prompt(transcription, rubric, student_name, with_corrections);
    Json result = read_grading_reply(call_model(text_messages(prompt), api_key, model, RUBRIC_GRADING_BUDGET));
    result["corrections"] = clean_corrections(result.value("corrections", Json()), transcription);
    return result;
  };
  Json result = grade_with_corrections_ladder(attempt, corrections);
  apply_grade_floor(result, rubric.min_grade_pct());
  return result;
}

}  // namespace penrova
