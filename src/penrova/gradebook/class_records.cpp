#include "penrova/gradebook/class_records.h"

#include <cstdio>

#include "penrova/clock.h"
#include "penrova/numbers.h"
#include "penrova/text.h"

namespace penrova {
namespace {

const Json& member(const Json& doc, const char* key) {
  static const Json null_value;
  if (!doc.is_object()) return null_value;
  const auto it = doc.find(key);
  return it == doc.end() ? null_value : *it;
}

std::string text_member(const Json& doc, const char* key) {
  const Json& v = member(doc, key);
  return v.is_string() ? v.get<std::string>() : std::string();
}

double number_member(const Json& doc, const char* key, double fallback) {
  const Json& v = member(doc, key);
  return json_is_numeric(v) ? json_to_double(v, fallback) : fallback;
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

/// True for a real calendar date written exactly as YYYY-MM-DD.
bool is_iso_date(const std::string& s) {
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (s[i] < '0' || s[i] > '9') return false;
  const int year = std::stoi(s.substr(0, 4));
  const int month = std::stoi(s.substr(5, 2));
  const int day = std::stoi(s.substr(8, 2));
  if (year < 1 || month < 1 || month > 12 || day < 1) return false;
  static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const int last = DAYS[month - 1] + (month == 2 && is_leap(year) ? 1 : 0);
  return day <= last;
}

}  // namespace

std::string grading_metric_label(std::string_view metric) {
  for (const auto& row : GRADING_METRIC_LABELS)
    if (row.metric == metric) return std::string(row.label);
  return std::string(GRADING_METRIC_LABELS.front().label);
}

std::string grading_metric_from_label(std::string_view label) {
  for (const auto& row : GRADING_METRIC_LABELS)
    if (row.label == label) return std::string(row.metric);
  return std::string(DEFAULT_GRADING_METRIC);
}

// ---- grade level ----

std::string grade_level_name(const GradeLevel& level) {
  const Json& name = member(level, "name");
  return name.is_string() ? name.get<std::string>() : text_member(level, "id");
}

GradeLevel new_grade_level(const std::string& name) { return GradeLevel{{"name", text::trim(name)}}; }

// ---- class readers ----

std::string class_id(const ClassRecord& record) { return text_member(record, "id"); }

std::string class_name(const ClassRecord& record) {
  const Json& name = member(record, "name");
  return name.is_string() ? name.get<std::string>() : class_id(record);
}

std::string class_grade_level_id(const ClassRecord& record) { return text_member(record, "grade_level_id"); }

bool class_is_orphan(const ClassRecord& record) { return class_grade_level_id(record).empty(); }

std::vector<CategoryWeight> class_weight_categories(const ClassRecord& record) {
  std::vector<CategoryWeight> out;
  const Json& list = member(record, "weight_categories");
  if (!list.is_array()) return out;
  for (const auto& item : list) {
    std::string name = text_member(item, "name");
    if (text::trim(name).empty()) continue;
    out.push_back({std::move(name), number_member(item, "weight_pct", 0.0)});
  }
  return out;
}

std::vector<std::string> class_students(const ClassRecord& record) {
  std::vector<std::string> out;
  const Json& list = member(record, "students");
  if (list.is_array())
    for (const auto& item : list)
      if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

double assignment_multiplier(const Json& definition) {
  const double m = number_member(definition, "weight_multiplier", DEFAULT_WEIGHT_MULTIPLIER);
  return m == 0.0 ? DEFAULT_WEIGHT_MULTIPLIER : m;
}

std::vector<AssignmentDef> class_assignments(const ClassRecord& record) {
  std::vector<AssignmentDef> out;
  const Json& list = member(record, "assignments");
  if (!list.is_array()) return out;
  for (const auto& item : list) {
    std::string name = text_member(item, "name");
    if (name.empty()) continue;
    AssignmentDef def;
    if (const Json& id = member(item, "id"); id.is_string()) def.id = id.get<std::string>();
    def.name = std::move(name);
    def.weight_category = text_member(item, "weight_category");
    def.max_points = number_member(item, "max_points", 0.0);
    def.date = text_member(item, "date");
    def.weight_multiplier = assignment_multiplier(item);
    out.push_back(std::move(def));
  }
  return out;
}

std::string class_teacher_name(const ClassRecord& record) { return text_member(record, "teacher_name"); }
std::string class_term_name(const ClassRecord& record) { return text_member(record, "term_name"); }

std::string class_grading_metric(const ClassRecord& record) {
  std::string metric = text_member(record, "grading_metric");
  return metric.empty() ? std::string(DEFAULT_GRADING_METRIC) : metric;
}

double class_pass_threshold(const ClassRecord& record) {
  return number_member(record, "pass_threshold", DEFAULT_PASS_THRESHOLD);
}

std::string assignment_date_from_input(const std::string& typed) {
  const std::string date = text::trim(typed);
  if (is_iso_date(date)) return date + "T09:00:00";
  return clock::iso_now();
}

// ---- class builders ----

ClassRecord new_class_record(const std::string& name, const std::string& grade_level_id,
                             const std::vector<std::string>& students) {
  ClassRecord record = ClassRecord::object();
  record["name"] = text::trim(name);
  record["grade_level_id"] = grade_level_id;
  record["weight_categories"] = Json::array();
  record["students"] = students;
  return record;
}

ClassRecord duplicate_class_record(const ClassRecord& source, const std::string& new_name) {
  auto copy_or = [&](const char* key, Json fallback) {
    const Json& v = member(source, key);
    return v.is_null() ? fallback : v;
  };
  ClassRecord record = ClassRecord::object();
  record["name"] = text::trim(new_name);
  record["grade_level_id"] = copy_or("grade_level_id", nullptr);
  record["weight_categories"] = copy_or("weight_categories", Json::array());
  record["students"] = copy_or("students", Json::array());
  record["teacher_name"] = copy_or("teacher_name", "");
  record["term_name"] = copy_or("term_name", "");
  record["grading_metric"] = copy_or("grading_metric", DEFAULT_GRADING_METRIC);
  record["pass_threshold"] = copy_or("pass_threshold", DEFAULT_PASS_THRESHOLD);
  return record;
}

}  // namespace penrova
