/*
 * Reads and edits a class record held as JSON: its settings, roster, weight categories and
 * assignments. Readers build plain structs from the document and fill gaps with defaults; writers
 * take text typed into forms, convert it and store the result in the same document. Typed numbers
 * and dates that cannot be read are replaced by defaults instead of being reported. Edits to
 * assignments find their target by id, so an id must stay with its entry across changes.
 */
#include "penrova/storage/class_record.h"

#include "penrova/foundation/clock.h"
#include "penrova/foundation/ids.h"
#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"

namespace penrova {
namespace {

// Both conversions search this one table. Its first row is also the fallback for a metric without
// a row, so percentage has to stay first.
constexpr std::array<std::pair<GradingMetric, std::string_view>, 4> METRIC_WORDS = {{
    {GradingMetric::percentage, "percentage"},
    {GradingMetric::points, "points"},
    {GradingMetric::letter, "letter"},
    {GradingMetric::pass_fail, "pass_fail"},
}};

/// The typed text as a number, or nullopt when it does not read as one.
std::optional<double> typed_number(const std::string& typed) {
  // Trimmed before the test, so " 85 " reads as 85. Returning nullopt rather than 0 lets callers
  // tell a typed zero from unreadable text and choose their own default.
  const Json text = text::trim(typed);
  if (!json_is_numeric(text)) return std::nullopt;
  return json_to_double(text, 0.0);
}

/// True for a real calendar date written exactly as YYYY-MM-DD.
bool is_iso_date(const std::string& s) {
  // The length is tested before any indexing, and the digits before std::stoi, which would
  // otherwise accept a sign or throw on letters. "2025-02-30" passes the shape test and is turned
  // down by the calendar check.
  if (s.size() != 10 || s[4] != '-' || s[7] != '-') return false;
  for (std::size_t i : {0u, 1u, 2u, 3u, 5u, 6u, 8u, 9u})
    if (s[i] < '0' || s[i] > '9') return false;
  const int year = std::stoi(s.substr(0, 4));
  const int month = std::stoi(s.substr(5, 2));
  const int day = std::stoi(s.substr(8, 2));
  return clock::is_calendar_date(year, month, day);
}

/// The stored `name`, or the record's `id` when the name is not text.
std::string name_or_id(const Json& doc) {
  const Json& name = json_member(doc, "name");
  return name.is_string() ? name.get<std::string>() : json_text_member(doc, "id");
}

double multiplier_of(const Json& definition) {
  const double m = json_number_member(definition, "weight_multiplier", DEFAULT_WEIGHT_MULTIPLIER);
  // A stored zero is treated as not set, so an assignment never reads with a multiplier of 0.
  return m == 0.0 ? DEFAULT_WEIGHT_MULTIPLIER : m;
}

}  // namespace

std::string_view grading_metric_text(GradingMetric metric) {
  for (const auto& [m, word] : METRIC_WORDS)
    if (m == metric) return word;
  return METRIC_WORDS.front().second;
}

GradingMetric grading_metric_from_text(std::string_view text) {
  for (const auto& [m, word] : METRIC_WORDS)
    if (word == text) return m;
  // Unknown, empty or differently capitalised words fall back to percentage.
  return GradingMetric::percentage;
}

std::string grading_metric_label(GradingMetric metric) {
  for (const auto& row : GRADING_METRIC_LABELS)
    if (row.metric == metric) return std::string(row.label);
  return std::string(GRADING_METRIC_LABELS.front().label);
}

GradingMetric grading_metric_from_label(std::string_view label) {
  for (const auto& row : GRADING_METRIC_LABELS)
    if (row.label == label) return row.metric;
  return GradingMetric::percentage;
}

std::string assignment_date_from_input(const std::string& typed) {
  const std::string date = text::trim(typed);
  // A bare date gets a fixed morning time: "2025-03-05" becomes "2025-03-05T09:00:00". Other text,
  // such as "5 March" or an empty field, gives the current time.
  if (is_iso_date(date)) return date + "T09:00:00";
  return clock::iso_now();
}

// ---- grade level ----

GradeLevel GradeLevel::named(const std::string& name) {
  GradeLevel level;
  level.set_name(text::trim(name));
  return level;
}

std::string GradeLevel::name() const { return name_or_id(doc_); }
void GradeLevel::set_name(const std::string& name) { member("name") = name; }

// ---- class readers ----

std::string ClassRecord::name() const { return name_or_id(doc_); }
void ClassRecord::set_name(const std::string& name) { member("name") = name; }
std::string ClassRecord::grade_level_id() const { return json_text_member(doc_, "grade_level_id"); }
void ClassRecord::set_grade_level_id(const std::string& id) { member("grade_level_id") = id; }
bool ClassRecord::is_orphan() const { return grade_level_id().empty(); }

std::vector<CategoryWeight> ClassRecord::weight_categories() const {
  std::vector<CategoryWeight> out;
  const Json& list = json_member(doc_, "weight_categories");
  if (!list.is_array()) return out;
  for (const auto& item : list) {
    std::string name = json_text_member(item, "name");
    // Trimming serves the blank test only; the name is passed on with its spaces as stored.
    if (text::trim(name).empty()) continue;
    const Json& pct = json_member(item, "weight_pct");
    const double weight = json_number_member(item, "weight_pct", 0.0);
    // The text form comes from the stored JSON number where there is one, otherwise from the
    // converted value, so the form has something to show either way.
    out.push_back({std::move(name), weight, pct.is_number() ? format_json_number(pct) : format_real(weight)});
  }
  return out;
}

std::vector<std::string> ClassRecord::students() const { return text_items("students"); }

void ClassRecord::set_students(const std::vector<std::string>& students) { member("students") = students; }

std::vector<AssignmentDef> ClassRecord::assignments() const {
  std::vector<AssignmentDef> out;
  const Json& list = json_member(doc_, "assignments");
  if (!list.is_array()) return out;
  for (const auto& item : list) {
    std::string name = json_text_member(item, "name");
    // Entries without a name are left out of the result but stay in the document, so positions
    // here need not match positions in the stored list.
    if (name.empty()) continue;
    AssignmentDef def;
    if (const Json& id = json_member(item, "id"); id.is_string()) def.id = id.get<std::string>();
    def.name = std::move(name);
    def.weight_category = json_text_member(item, "weight_category");
    def.max_points = json_number_member(item, "max_points", 0.0);
    // Keeps a stored 0 apart from a missing value: the first gets a text, the second leaves the
    // text empty although both read as 0.0.
    if (const Json& max = json_member(item, "max_points"); max.is_number())
      def.max_points_text = format_json_number(max);
    else if (def.max_points != 0.0)
      def.max_points_text = format_real(def.max_points);
    def.date = json_text_member(item, "date");
    def.weight_multiplier = multiplier_of(item);
    out.push_back(std::move(def));
  }
  return out;
}

std::string ClassRecord::teacher_name() const { return json_text_member(doc_, "teacher_name"); }
std::string ClassRecord::term_name() const { return json_text_member(doc_, "term_name"); }

GradingMetric ClassRecord::grading_metric() const {
  return grading_metric_from_text(json_text_member(doc_, "grading_metric"));
}

double ClassRecord::pass_threshold() const {
  return json_number_member(doc_, "pass_threshold", DEFAULT_PASS_THRESHOLD);
}

std::string ClassRecord::pass_threshold_text() const {
  const Json& stored = json_member(doc_, "pass_threshold");
  if (stored.is_number()) return format_json_number(stored);
  // Text that reads as a number is formatted from its value; anything else shows the default.
  return json_is_numeric(stored) ? format_real(pass_threshold()) : "60";
}

// ---- class builders ----

ClassRecord ClassRecord::new_class(const std::string& name, const std::string& grade_level_id,
                                   const std::vector<std::string>& students) {
  ClassRecord record;
  record.set_name(text::trim(name));
  record.set_grade_level_id(grade_level_id);
  // Written even though it is empty, so a new class holds a real list from the start.
  record.member("weight_categories") = Json::array();
  record.set_students(students);
  return record;
}

ClassRecord ClassRecord::duplicate(const std::string& new_name) const {
  // A null counts as absent and takes the fallback; other values are copied as stored, without a
  // type check.
  auto copy_or = [&](const char* key, Json fallback) {
    const Json& v = json_member(doc_, key);
    return v.is_null() ? fallback : v;
  };
  // Starts from an empty record and copies chosen members, so the assignments and the old id do
  // not carry over.
  ClassRecord record;
  record.set_name(text::trim(new_name));
  record.member("grade_level_id") = copy_or("grade_level_id", nullptr);
  record.member("weight_categories") = copy_or("weight_categories", Json::array());
  record.member("students") = copy_or("students", Json::array());
  record.member("teacher_name") = copy_or("teacher_name", "");
  record.member("term_name") = copy_or("term_name", "");
  record.member("grading_metric") = copy_or("grading_metric", grading_metric_text(GradingMetric::percentage));
  record.member("pass_threshold") = copy_or("pass_threshold", DEFAULT_PASS_THRESHOLD);
  return record;
}

// ---- writers used by the gradebook forms ----

void ClassRecord::apply_settings(const ClassSettingsInput& input) {
  std::string name = text::trim(input.name);
  if (name.empty()) {
    const Json& current = json_member(doc_, "name");
    // A blank name field keeps the current name; the placeholder is used when there is none to
    // keep.
    name = current.is_string() && !current.get<std::string>().empty() ? current.get<std::string>() : "Untitled Class";
  }
  set_name(name);
  // An unset optional leaves the grade level alone, whereas an empty string is written and makes
  // the class an orphan.
  if (input.grade_level_id) set_grade_level_id(*input.grade_level_id);

  Json categories = Json::array();
  for (const auto& [raw_name, percent] : input.category_rows) {
    const std::string category = text::trim(raw_name);
    if (category.empty()) continue;
    // The list is rebuilt from the form rows, so a category missing from them disappears. An
    // unreadable percentage is stored as 0.
    categories.push_back({{"name", category}, {"weight_pct", typed_number(percent).value_or(0.0)}});
  }
  member("weight_categories") = categories;

  std::vector<std::string> students;
  for (const auto& line : text::split(input.roster_text, "\n")) {
    std::string student = text::trim(line);
    if (!student.empty()) students.push_back(std::move(student));
  }
  set_students(students);
  member("teacher_name") = text::trim(input.teacher_name);
  member("term_name") = text::trim(input.term_name);
  // The form holds the display label, so it goes from label to metric to stored word.
  member("grading_metric") = grading_metric_text(grading_metric_from_label(input.grading_metric_label));
  member("pass_threshold") = typed_number(input.pass_threshold_text).value_or(DEFAULT_PASS_THRESHOLD);
}

std::optional<std::string> ClassRecord::apply_assignment_input(const AssignmentInput& input) {
  if (!doc_.is_object()) return std::nullopt;
  const double max_points = typed_number(input.max_points_text).value_or(100.0);
  double multiplier = typed_number(input.multiplier_text).value_or(DEFAULT_WEIGHT_MULTIPLIER);
  // Written as a negated comparison so that NaN is replaced too, along with zero and negatives: a
  // typed -2 becomes the default.
  if (!(multiplier > 0.0)) multiplier = DEFAULT_WEIGHT_MULTIPLIER;
  const std::string date = assignment_date_from_input(input.date_text);
  // Shared by editing and creating. It sets five members and leaves the others, the id among them,
  // as they are.
  auto fill = [&](Json& def) {
    def["name"] = input.name;
    def["weight_category"] = input.weight_category;
    def["max_points"] = max_points;
    def["date"] = date;
    def["weight_multiplier"] = multiplier;
  };

  Json& list = member("assignments");
  // A missing or malformed list becomes an empty array before the search, so the loop and
  // push_back can rely on its type.
  if (!list.is_array()) list = Json::array();
  if (input.id) {
    for (auto& def : list) {
      if (def.is_object() && json_member(def, "id") == *input.id) {
        fill(def);
        return *input.id;
      }
    }
    // An id that matches nothing is a failure, not a request to create; a new assignment is asked
    // for by leaving the id unset.
    return std::nullopt;
  }
  Json def = Json::object();
  def["id"] = new_record_id();
  fill(def);
  // push_back copies, so def still holds the id for the return value.
  list.push_back(def);
  return def["id"].get<std::string>();
}

bool ClassRecord::remove_assignment(const std::string& id) {
  const Json& stored = json_member(doc_, "assignments");
  if (!stored.is_array()) return false;
  Json kept = Json::array();
  bool removed = false;
  for (const auto& def : stored) {
    // Drops every entry with this id, while an edit stops at the first match. Entries that are not
    // objects are kept untouched.
    if (def.is_object() && json_member(def, "id") == id) {
      removed = true;
      continue;
    }
    kept.push_back(def);
  }
  // Stored after the loop, because the loop is still reading the old list. It is written back even
  // when nothing matched; the return value tells the two cases apart.
  member("assignments") = kept;
  return removed;
}

}  // namespace penrova
