/*
 * Reads, builds and edits class and grade-level records held as JSON. The readers accept records
 * with missing or mistyped members and return a fallback or leave the item out, so callers need
 * not check the JSON themselves. The builders return records without an id. The form writers
 * change the record they are given in memory and save nothing, so the caller must store it
 * afterwards. Typed numbers pass through one helper that reports unreadable text, and each field
 * then picks its own default.
 */
#include "penrova/gradebook/class_records.h"

#include <cstdio>

#include "penrova/foundation/clock.h"
#include "penrova/foundation/ids.h"
#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"

namespace penrova {
namespace {

/// The typed text as a number, or nullopt when it does not read as one.
std::optional<double> typed_number(const std::string& typed) {
  const Json text = text::trim(typed);
  if (!json_is_numeric(text)) return std::nullopt;
  return json_to_double(text, 0.0);
}

/// True for a real calendar date written exactly as YYYY-MM-DD.
bool is_iso_date(const std::string& s) {
  // The order matters: the length test keeps the indexes in range, the digit test keeps stoi from
  // throwing, and the calendar test then turns down dates such as 2023-02-30.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (s[i] < '0' || s[i] > '9') return false;
  const int year = std::stoi(s.substr(0, 4));
  const int month = std::stoi(s.substr(5, 2));
  const int day = std::stoi(s.substr(8, 2));
  return clock::is_calendar_date(year, month, day);
}

}  // namespace

std::string grading_metric_label(std::string_view metric) {
  for (const auto& row : GRADING_METRIC_LABELS)
    if (row.metric == metric) return std::string(row.label);
  // An unknown metric shows the first row's label, so the table must not be empty.
  return std::string(GRADING_METRIC_LABELS.front().label);
}

std::string grading_metric_from_label(std::string_view label) {
  for (const auto& row : GRADING_METRIC_LABELS)
    if (row.label == label) return std::string(row.metric);
  // An unknown label falls back to the default metric, so the stored value is one the table lists
  // or that default.
  return std::string(DEFAULT_GRADING_METRIC);
}

// ---- grade level ----

std::string grade_level_name(const GradeLevel& level) {
  const Json& name = json_member(level, "name");
  // The id stands in when the name is not a string; an empty string is still returned as the name.
  return name.is_string() ? name.get<std::string>() : json_text_member(level, "id");
}

GradeLevel new_grade_level(const std::string& name) { return GradeLevel{{"name", text::trim(name)}}; }

// ---- class readers ----

std::string class_id(const ClassRecord& record) { return json_text_member(record, "id"); }

std::string class_name(const ClassRecord& record) {
  const Json& name = json_member(record, "name");
  return name.is_string() ? name.get<std::string>() : class_id(record);
}

std::string class_grade_level_id(const ClassRecord& record) { return json_text_member(record, "grade_level_id"); }

bool class_is_orphan(const ClassRecord& record) { return class_grade_level_id(record).empty(); }

std::vector<CategoryWeight> class_weight_categories(const ClassRecord& record) {
  std::vector<CategoryWeight> out;
  const Json& list = json_member(record, "weight_categories");
  if (!list.is_array()) return out;
  for (const auto& item : list) {
    std::string name = json_text_member(item, "name");
    // Blank names are dropped, but a kept name is returned as stored, with any outer spaces.
    if (text::trim(name).empty()) continue;
    out.push_back({std::move(name), json_number_member(item, "weight_pct", 0.0)});
  }
  return out;
}

std::vector<std::string> class_students(const ClassRecord& record) {
  std::vector<std::string> out;
  const Json& list = json_member(record, "students");
  if (list.is_array())
    for (const auto& item : list)
      if (item.is_string()) out.push_back(item.get<std::string>());
  return out;
}

// A stored 0 counts as not set and gives the default, so an assignment does not silently drop out
// of the weighting. Other values, negative ones included, pass through.
double assignment_multiplier(const Json& definition) {
  const double m = json_number_member(definition, "weight_multiplier", DEFAULT_WEIGHT_MULTIPLIER);
  return m == 0.0 ? DEFAULT_WEIGHT_MULTIPLIER : m;
}

std::vector<AssignmentDef> class_assignments(const ClassRecord& record) {
  std::vector<AssignmentDef> out;
  const Json& list = json_member(record, "assignments");
  if (!list.is_array()) return out;
  for (const auto& item : list) {
    std::string name = json_text_member(item, "name");
    if (name.empty()) continue;
    AssignmentDef def;
    // The id stays unset unless it is a string. A definition without one is still listed, but
    // cannot be found by id for editing or removal.
    if (const Json& id = json_member(item, "id"); id.is_string()) def.id = id.get<std::string>();
    def.name = std::move(name);
    def.weight_category = json_text_member(item, "weight_category");
    def.max_points = json_number_member(item, "max_points", 0.0);
    def.date = json_text_member(item, "date");
    def.weight_multiplier = assignment_multiplier(item);
    out.push_back(std::move(def));
  }
  return out;
}

std::string class_teacher_name(const ClassRecord& record) { return json_text_member(record, "teacher_name"); }
std::string class_term_name(const ClassRecord& record) { return json_text_member(record, "term_name"); }

std::string class_grading_metric(const ClassRecord& record) {
  std::string metric = json_text_member(record, "grading_metric");
  return metric.empty() ? std::string(DEFAULT_GRADING_METRIC) : metric;
}

double class_pass_threshold(const ClassRecord& record) {
  return json_number_member(record, "pass_threshold", DEFAULT_PASS_THRESHOLD);
}

std::string assignment_date_from_input(const std::string& typed) {
  const std::string date = text::trim(typed);
  // Typing " 2024-03-05 " gives "2024-03-05T09:00:00"; blank text or any other form gives the
  // current time.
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
  // Returns a copy of the member, or the fallback when it is missing or null, so the new record
  // shares nothing with the source.
  auto copy_or = [&](const char* key, Json fallback) {
    const Json& v = json_member(source, key);
    return v.is_null() ? fallback : v;
  };
  // Starts from an empty object rather than a copy of the source, so the id and the assignments
  // are not carried over.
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

// ---- writers used by the gradebook forms ----

void apply_class_settings(ClassRecord& stored, const ClassSettingsInput& input) {
  // Members not written below, such as the id and the assignments, survive the edit. A value that
  // is not an object has nothing to keep and is replaced.
  if (!stored.is_object()) stored = ClassRecord::object();
  std::string name = text::trim(input.name);
  // A blank name keeps the current one, and "Untitled Class" is used when there is none, so the
  // class does not end up nameless.
  if (name.empty()) {
    const Json& current = json_member(stored, "name");
    name = current.is_string() && !current.get<std::string>().empty() ? current.get<std::string>() : "Untitled Class";
  }
  stored["name"] = name;
  // No grade level in the input means the class stays where it is.
  if (input.grade_level_id) stored["grade_level_id"] = *input.grade_level_id;

  // The list is rebuilt from the form, so a row the teacher removed disappears. The rows "Quizzes"
  // 30, a blank name with 10, and "Tests" with no percent store Quizzes at 30 and Tests at 0.
  Json categories = Json::array();
  for (const auto& [raw_name, percent] : input.category_rows) {
    const std::string category = text::trim(raw_name);
    if (category.empty()) continue;
    categories.push_back({{"name", category}, {"weight_pct", typed_number(percent).value_or(0.0)}});
  }
  stored["weight_categories"] = categories;

  Json students = Json::array();
  // One student per line: "Ann", an empty line and " Bob " give Ann and Bob. Trimming also removes
  // the carriage return of Windows line ends. Repeated names are kept.
  for (const auto& line : text::split(input.roster_text, "\n")) {
    const std::string student = text::trim(line);
    if (!student.empty()) students.push_back(student);
  }
  stored["students"] = students;
  stored["teacher_name"] = text::trim(input.teacher_name);
  stored["term_name"] = text::trim(input.term_name);
  stored["grading_metric"] = grading_metric_from_label(input.grading_metric_label);
  stored["pass_threshold"] = typed_number(input.pass_threshold_text).value_or(DEFAULT_PASS_THRESHOLD);
}

std::optional<std::string> apply_assignment_input(ClassRecord& record, const AssignmentInput& input) {
  if (!record.is_object()) return std::nullopt;
  const double max_points = typed_number(input.max_points_text).value_or(100.0);
  double multiplier = typed_number(input.multiplier_text).value_or(DEFAULT_WEIGHT_MULTIPLIER);
  // Written as a negated test so that NaN is caught along with zero and negative values.
  if (!(multiplier > 0.0)) multiplier = DEFAULT_WEIGHT_MULTIPLIER;
  const std::string date = assignment_date_from_input(input.date_text);
  // Sets just these five members, so an edited definition keeps its id and anything else stored in
  // it.
  auto fill = [&](Json& def) {
    def["name"] = input.name;
    def["weight_category"] = input.weight_category;
    def["max_points"] = max_points;
    def["date"] = date;
    def["weight_multiplier"] = multiplier;
  };

  // Must come before the reference below is taken, which needs an array to point at.
  if (!record.contains("assignments") || !record["assignments"].is_array()) record["assignments"] = Json::array();
  Json& list = record["assignments"];
  // An id means edit, never add: if no definition has it, the result is nullopt and no new one
  // appears.
  if (input.id) {
    for (auto& def : list) {
      if (def.is_object() && json_member(def, "id") == *input.id) {
        fill(def);
        return *input.id;
      }
    }
    return std::nullopt;
  }
  Json def = Json::object();
  def["id"] = new_record_id();
  fill(def);
  list.push_back(def);
  // Returns the new id so the caller can refer to the definition; push_back stored a copy, so def
  // is still intact here.
  return def["id"].get<std::string>();
}

bool remove_assignment_definition(ClassRecord& record, const std::string& id) {
  if (!record.is_object() || !record.contains("assignments") || !record["assignments"].is_array()) return false;
  Json kept = Json::array();
  bool removed = false;
  for (const auto& def : record["assignments"]) {
    // Each definition with this id is dropped, duplicates included. Items that are not objects are
    // kept, and the order of the rest does not change.
    if (def.is_object() && json_member(def, "id") == id) {
      removed = true;
      continue;
    }
    kept.push_back(def);
  }
  record["assignments"] = kept;
  return removed;
}

}  // namespace penrova
