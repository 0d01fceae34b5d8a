/*
 * Implements the rubric record and its criteria as typed views over a JSON document. Getters turn
 * absent or mistyped members into defaults, while setters write the member straight into the
 * document. The criteria come out as separate values, so an edited criterion reaches the rubric
 * only when the list goes back through set_criteria.
 */
#include "penrova/storage/rubric.h"

#include <cmath>
#include <limits>

#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"

namespace penrova {
namespace {

/// A whole number written as an integer, an integral real or such text; else nullopt.
std::optional<long long> whole_number(const Json& v) {
  if (v.is_number_integer()) return v.get<long long>();
  double d = 0.0;
  if (v.is_number_float()) {
    d = v.get<double>();
  } else if (v.is_string()) {
    // Text is trimmed and must then be digits after an optional sign: " 4 " gives 4, while "4.0"
    // and "p4" give nullopt.
    const std::string s = text::trim(v.get<std::string>());
    std::size_t i = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    if (i == s.size()) return std::nullopt;
    for (std::size_t j = i; j < s.size(); ++j)
      if (s[j] < '0' || s[j] > '9') return std::nullopt;
    // stoll throws when the digits are too many for long long; that also counts as no number.
    try {
      return std::stoll(s);
    } catch (const std::exception&) {
      return std::nullopt;
    }
  } else {
    return std::nullopt;
  }
  // A real must be whole: 4.0 gives 4, 4.5 gives nullopt. NaN and infinity are refused before the
  // cast, which is undefined for them.
  if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1e15) return std::nullopt;
  return static_cast<long long>(d);
}

}  // namespace

// ---- criterion ----

Criterion::Criterion(const std::string& name, Json max_points, const std::string& description, int page) {
  doc_["name"] = name;
  // Kept as the JSON passed in, so 10 is stored as 10 and not as 10.0.
  doc_["max_points"] = std::move(max_points);
  doc_["description"] = description;
  doc_["page"] = page;
}

std::string Criterion::name() const { return json_text_member(doc_, "name"); }
double Criterion::max_points() const { return json_number_member(doc_, "max_points", 0.0); }
const Json& Criterion::stored_max_points() const { return json_member(doc_, "max_points"); }
std::string Criterion::description() const { return json_text_member(doc_, "description"); }

int Criterion::page() const {
  const auto page = whole_number(json_member(doc_, "page"));
  // Tests page before reading it. A whole number outside int gives 0 like an unreadable one; a
  // negative one inside it is returned.
  if (!page || *page > std::numeric_limits<int>::max() || *page < std::numeric_limits<int>::min()) return 0;
  return static_cast<int>(*page);
}

// ---- rubric ----

std::string Rubric::name() const { return json_text_member(doc_, "name"); }
void Rubric::set_name(const std::string& name) { member("name") = name; }
std::vector<Criterion> Rubric::criteria() const { return object_items<Criterion>("criteria"); }
void Rubric::set_criteria(const std::vector<Criterion>& criteria) { set_items("criteria", criteria); }
double Rubric::min_grade_pct() const { return json_number_member(doc_, "min_grade_pct", 0.0); }
void Rubric::set_min_grade_pct(double pct) { member("min_grade_pct") = pct; }
void Rubric::set_per_page_scoring(bool on) { member("per_page_scoring") = on; }

void Rubric::set_page_points(const std::vector<double>& points) {
  Json list = Json::array();
  for (double p : points) list.push_back(p);
  member("page_points") = std::move(list);
}

void Rubric::set_total_points_override(std::optional<double> total) {
  // The member stays present as null when total is empty. A total of 0.0 is stored, but
  // total_points_override() reads it as nullopt.
  member("total_points_override") = total ? Json(*total) : Json(nullptr);
}

void Rubric::set_exam_document(const std::string& text, const std::string& filename) {
  member("exam_document_text") = text;
  member("exam_document_filename") = filename;
}

bool Rubric::per_page_scoring() const {
  const Json& v = json_member(doc_, "per_page_scoring");
  if (v.is_boolean()) return v.get<bool>();
  // A number works as a switch too: 1 gives true and 0 gives false, while text such as "true"
  // gives false.
  if (v.is_number()) return v.get<double>() != 0.0;
  return false;
}

Json Rubric::page_points_list() const {
  const Json& v = json_member(doc_, "page_points");
  return v.is_array() ? v : Json::array();
}

std::optional<double> Rubric::total_points_override() const {
  const Json& v = json_member(doc_, "total_points_override");
  if (!json_is_numeric(v)) return std::nullopt;
  const double d = json_to_double(v, 0.0);
  if (d == 0.0 || !std::isfinite(d)) return std::nullopt;
  return d;
}

std::string Rubric::exam_document_text() const { return json_text_member(doc_, "exam_document_text"); }
std::string Rubric::exam_document_filename() const { return json_text_member(doc_, "exam_document_filename"); }

}  // namespace penrova
