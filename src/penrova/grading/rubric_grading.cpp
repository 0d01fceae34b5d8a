/*
 * Builds the text prompt for grading a transcription against a rubric and hands it to the shared
 * grading call. The criteria take one of two routes: a per-page rubric has them spread over its
 * pages, scaled to each page's worth and grouped under headings, while any other rubric lists them
 * once in their stored form. The page rules, total, student line, exam text and corrections
 * wording are prepared separately, and a piece that does not apply becomes an empty string, so one
 * template serves every combination.
 */
#include "penrova/grading/rubric_grading.h"

#include <map>
#include <string>
#include <vector>

#include "penrova/ai/model_client.h"
#include "penrova/ai/prompts.h"
#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"
#include "penrova/grading/rubric_points.h"

namespace penrova {

namespace {

std::string short_number(double value) { return format_short(value); }

// A criterion's points as the rubric record holds them (10 stays 10, 10.0
// stays 10.0), so the prompt shows the teacher's own numbers.
std::string stored_points(const Criterion& criterion) {
  const Json& points = criterion.stored_max_points();
  // Anything that is neither a number nor a string, such as null, is shown as 0, so the line
  // always has a points value.
  if (points.is_number() || points.is_string()) return format_json_number(points);
  return "0";
}

std::string criterion_line(const std::string& name, const std::string& points, const std::string& description) {
  return prompts::fill_template(prompts::line_of(prompts::PER_PAGE_LINE_PATTERNS, 2),
                                {{"{name}", name}, {"{points}", points}, {"{description}", description}});
}

std::string per_page_rules(const Rubric& rubric) {
  std::vector<std::string> parts;
  for (const auto& [page, worth] : rubric_page_points(rubric)) {
    parts.push_back("Page " + std::to_string(page) + " = " + short_number(json_to_double(worth)) + " points");
  }
  std::string summary = text::join(parts, "  ");
  // Criteria tied to no page are bucketed under page 0, which rubric_page_points never reports, so
  // their sum is looked up separately. With an explicit page list it is left out, because
  // expand_per_page_criteria then shares those criteria out among the listed pages and their
  // points are already part of each page's worth.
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

}  // namespace

std::string exam_document_section(const std::string& exam_text) {
  // Trimming comes first, so text of nothing but whitespace counts as no document and surrounding
  // blanks do not use up the limit.
  std::string doc = text::trim(exam_text);
  if (doc.empty()) return {};
  std::string note;
  // The note is filled only when text was really cut; otherwise its placeholder is replaced by
  // nothing.
  if (text::length(doc) > EXAM_DOCUMENT_LIMIT) {
    doc = text::left(doc, EXAM_DOCUMENT_LIMIT);
    note = prompts::EXAM_DOCUMENT_TRUNCATED_NOTE;
  }
  return "\n" + prompts::fill_template(prompts::EXAM_DOCUMENT_TEMPLATE, {{"{text}", doc}, {"{note}", note}}) + "\n";
}

SharedPromptParts shared_prompt_parts(const std::string& student_name, const std::string& exam_text, bool corrections,
                                      const char* corrections_ask, const char* corrections_member) {
  SharedPromptParts parts;
  if (!student_name.empty())
    parts.student_line = "The student's name on the page appears to be: " + student_name + "\n";
  parts.exam_document_section = exam_document_section(exam_text);
  // With corrections off both strings stay empty, so the ask and the matching reply member leave
  // the prompt together. Filling only one would make the instructions and the reply format
  // disagree.
  if (corrections) {
    parts.corrections_ask = "\n" + std::string(corrections_ask) + "\n";
    parts.corrections_member = corrections_member;
  }
  return parts;
}

std::vector<Criterion> expand_per_page_criteria(const Rubric& rubric) {
  const std::vector<Criterion> criteria = rubric.criteria();
  // Without a page list there is no worth to scale to, so the criteria keep their own pages and
  // points.
  if (rubric.page_points_list().empty()) return criteria;
  const auto worth_by_page = rubric_page_points(rubric);
  std::vector<Criterion> expanded;
  for (const auto& [page, worth_json] : worth_by_page) {
    // These pointers refer to elements of the local criteria copy, which must stay unmodified
    // while they are in use.
    std::vector<const Criterion*> applicable;
    double points_sum = 0.0;
    for (const Criterion& criterion : criteria) {
      const int on_page = criterion.page();
      // A page 0 criterion applies everywhere, so it joins every listed page and is expanded once
      // for each of them.
      if (on_page != page && on_page != 0) continue;
      applicable.push_back(&criterion);
      points_sum += criterion.max_points();
    }
    if (applicable.empty()) continue;
    const double worth = json_to_double(worth_json);
    for (const Criterion* criterion : applicable) {
      // Each share is proportional to the criterion's own points. On a page worth 20 with criteria
      // of 2 and 3 points, the sum is 5 and the shares are 8 and 12. If the points do not sum to
      // more than 0, the division is avoided and the worth is split evenly, so two criteria get 10
      // each.
      const double share = points_sum > 0.0 ? worth * criterion->max_points() / points_sum
                                            : worth / static_cast<double>(applicable.size());
      expanded.emplace_back(criterion->name() + " \u2014 Page " + std::to_string(page), Json(round_places(share, 2)),
                            criterion->description(), page);
    }
  }
  // When no criterion applies to a listed page, the original criteria are returned so the prompt
  // still has something to grade by.
  return expanded.empty() ? criteria : expanded;
}

std::string per_page_criteria_block(const std::vector<Criterion>& criteria) {
  // The map orders groups by page number whatever the rubric order, while criteria inside a group
  // keep their order. It holds pointers into the caller's vector.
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
  // Page 0 would sort ahead of page 1, so the loop skips it and it is written last.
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
  // The total keeps its stored number form here, while per_page_rules prints the same quantity in
  // short form.
  const std::string total = format_json_number(rubric_total_points(rubric));
  const std::string rules = per_page ? per_page_rules(rubric) : std::string();
  const SharedPromptParts parts =
      shared_prompt_parts(student_name, rubric.exam_document_text(), corrections, prompts::RUBRIC_CORRECTIONS_ASK,
                          prompts::RUBRIC_CORRECTIONS_MEMBER);
  return prompts::fill_template(prompts::RUBRIC_GRADING_TEMPLATE,
                                {{"{student_line}", parts.student_line},
                                 {"{transcription}", transcription},
                                 {"{exam_document_section}", parts.exam_document_section},
                                 {"{criteria_block}", criteria_block},
                                 {"{total}", total},
                                 {"{per_page_rules}", rules},
                                 {"{dont_overthink_hint}", DONT_OVERTHINK_HINT},
                                 {"{corrections_ask}", parts.corrections_ask},
                                 {"{corrections_member}", parts.corrections_member}}) +
         "\n";
}

GradingResult grade_transcription(const std::string& transcription, const Rubric& rubric, const std::string& api_key,
                                  const std::string& model, const std::string& student_name, bool corrections) {
  // The prompt is passed as a function of the corrections switch rather than as finished text, so
  // it can be built for either setting. It captures the parameters by reference and must therefore
  // not outlive this call.
  const TextGrading grading{[&](bool with_corrections) {
                              return rubric_grading_prompt(transcription, rubric, student_name, with_corrections);
                            },
                            RUBRIC_GRADING_BUDGET, rubric.min_grade_pct()};
  return grade_text_call(grading, transcription, api_key, model, corrections);
}

}  // namespace penrova
