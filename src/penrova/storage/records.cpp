/*
 * Reads rubric and answer key documents through free functions that take the JSON and return a
 * plain value, often with a default for a member that is absent or of the wrong type. The list
 * readers hand out JSON objects, which go in turn to the criterion_ and question_ readers. Nothing
 * here changes a document or keeps state, so calls can come in any order.
 */
#include "penrova/storage/records.h"

#include <cmath>
#include <limits>

#include "penrova/answer_key_import/question_types.h"
#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"

namespace penrova {
namespace {

// Copies the object elements in their order. A stored list of an object, the number 5 and another
// object gives two elements, so an index into the result need not be the index in the document.
Json object_items(const Json& doc, const char* key) {
  Json out = Json::array();
  const Json& list = json_member(doc, key);
  if (list.is_array())
    for (const auto& item : list)
      if (item.is_object()) out.push_back(item);
  return out;
}

/// A whole number written as an integer, an integral real or such text; else nullopt.
std::optional<long long> whole_number(const Json& v) {
  // Integers return at once; the 1e15 limit below applies to reals only.
  if (v.is_number_integer()) return v.get<long long>();
  double d = 0.0;
  if (v.is_number_float()) {
    d = v.get<double>();
  } else if (v.is_string()) {
    const std::string s = text::trim(v.get<std::string>());
    std::size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    // Empty text and a lone sign have no digits, and stoll would throw on them.
    if (i == s.size()) return std::nullopt;
    // Only digits may follow the sign, so "3.0" and "3a" give nullopt, where stoll alone would
    // read 3 and ignore the rest.
    for (std::size_t j = i; j < s.size(); ++j)
      if (s[j] < '0' || s[j] > '9') return std::nullopt;
    // The digit check doesn't bound the size: twenty nines exceed long long and make stoll throw
    // out_of_range.
    try {
      return std::stoll(s);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  // 3.0 passes and 2.5 fails. Up to 1e15 a double holds every whole number exactly, and the cast
  // cannot overflow.
  if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e15) return std::nullopt;
  return static_cast<long long>(d);
}

}  // namespace

// ---- rubric ----

std::string rubric_name(const Rubric& rubric) { return json_text_member(rubric, "name"); }
Json rubric_criteria(const Rubric& rubric) { return object_items(rubric, "criteria"); }
double rubric_min_grade_pct(const Rubric& rubric) { return json_number_member(rubric, "min_grade_pct", 0.0); }

bool rubric_per_page_scoring(const Rubric& rubric) {
  const Json& v = json_member(rubric, "per_page_scoring");
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number()) return v.get<double>() != 0.0;
  return false;
}

Json rubric_page_points_list(const Rubric& rubric) {
  const Json& v = json_member(rubric, "page_points");
  return v.is_array() ? v : Json::array();
}

std::optional<double> rubric_total_points_override(const Rubric& rubric) {
  const Json& v = json_member(rubric, "total_points_override");
  if (!json_is_numeric(v)) return std::nullopt;
  const double d = json_to_double(v, 0.0);
  // Zero means no override, the same as null, so a caller never gets 0 as a total.
  if (d == 0.0 || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::string rubric_exam_document_text(const Rubric& rubric) { return json_text_member(rubric, "exam_document_text"); }
std::string rubric_exam_document_filename(const Rubric& rubric) {
  return json_text_member(rubric, "exam_document_filename");
}

// ---- criterion ----

std::string criterion_name(const Json& criterion) { return json_text_member(criterion, "name"); }
double criterion_max_points(const Json& criterion) { return json_number_member(criterion, "max_points", 0.0); }
std::string criterion_description(const Json& criterion) { return json_text_member(criterion, "description"); }

int criterion_page(const Json& criterion) {
  const auto page = whole_number(json_member(criterion, "page"));
  // The empty test comes first because the others dereference page. 3000000000 fits long long but
  // not int, and gives 0, any page.
  if (!page || *page > std::numeric_limits<int>::max() || *page < std::numeric_limits<int>::min()) return 0;
  return static_cast<int>(*page);
}

// ---- answer key ----

std::string answer_key_name(const AnswerKey& key) { return json_text_member(key, "name"); }
Json answer_key_questions(const AnswerKey& key) { return object_items(key, "questions"); }
double answer_key_min_grade_pct(const AnswerKey& key) { return json_number_member(key, "min_grade_pct", 0.0); }
std::string answer_key_exam_document_text(const AnswerKey& key) { return json_text_member(key, "exam_document_text"); }
std::string answer_key_exam_document_filename(const AnswerKey& key) {
  return json_text_member(key, "exam_document_filename");
}
std::string answer_key_source_test_path(const AnswerKey& key) { return json_text_member(key, "source_test_path"); }

// ---- question ----

std::string question_number(const Json& question) { return json_text_member(question, "number"); }
std::string question_answer(const Json& question) { return json_text_member(question, "answer"); }

double question_max_points(const Json& question) {
  const double points = json_number_member(question, "max_points", 0.0);
  // A stored 0 counts as unset and becomes 1.0; a negative value is returned as it is.
  return points == 0.0 ? DEFAULT_QUESTION_POINTS : points;
}

std::string question_section(const Json& question) { return json_text_member(question, "section"); }

std::string question_type(const Json& question) {
  std::string type = json_text_member(question, "question_type");
  return type.empty() ? std::string(DEFAULT_QUESTION_TYPE) : type;
}

std::string question_match_strategy(const Json& question) {
  std::string strategy = json_text_member(question, "match_strategy");
  return strategy.empty() ? std::string(DEFAULT_MATCH_STRATEGY) : strategy;
}

std::string question_answer_text(const Json& question) { return json_text_member(question, "answer_text"); }
std::string question_work_shown(const Json& question) { return json_text_member(question, "work_shown"); }

std::string normalize_question_number(const std::string& number) {
  std::string out;
  // Punctuation and spaces vanish, so "1.2" and "12" both give "12"; text with no letters or
  // digits gives "".
  for (const char c : text::lower(number))
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
  return out;
}

}  // namespace penrova
