// The class and grade-level records, with the defaults older files lack and
// the writers the gradebook forms use.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "penrova/storage/json_record.h"

namespace penrova {

/// The grade level orphan classes are filed under (matched case-sensitively).
inline constexpr const char* DEFAULT_GRADE_LEVEL_NAME = "General";

inline constexpr double DEFAULT_PASS_THRESHOLD = 60.0;
inline constexpr double DEFAULT_WEIGHT_MULTIPLIER = 1.0;

/// How a class's calculated grade is shown.
enum class GradingMetric { percentage, points, letter, pass_fail };

/// The stored word: "percentage", "points", "letter" or "pass_fail".
std::string_view grading_metric_text(GradingMetric metric);
/// The metric a stored word names; an unknown or empty word gives percentage.
GradingMetric grading_metric_from_text(std::string_view text);

struct GradingMetricLabel {
  GradingMetric metric;
  std::string_view label;
};

/// The class settings form's labels, in the order it offers them.
inline constexpr std::array<GradingMetricLabel, 4> GRADING_METRIC_LABELS = {{
    {GradingMetric::percentage, "Percentage"},
    {GradingMetric::points, "Points (out of 100)"},
    {GradingMetric::letter, "Letter Grade"},
    {GradingMetric::pass_fail, "Pass / Fail"},
}};

std::string grading_metric_label(GradingMetric metric);
/// The metric a label stands for; an unknown label gives percentage.
GradingMetric grading_metric_from_label(std::string_view label);

struct CategoryWeight {
  std::string name;
  double weight_pct = 0.0;
  std::string weight_pct_text;  // the weight as stored (30.0, 25), for forms that show it back
};

/// An explicit assignment column with the reader defaults applied.
struct AssignmentDef {
  std::optional<std::string> id;
  std::string name;
  std::string weight_category;
  double max_points = 0.0;
  std::string max_points_text;  // as stored (100.0 prints as 100.0, 20 as 20); "" when absent
  std::string date;
  double weight_multiplier = DEFAULT_WEIGHT_MULTIPLIER;  // 1.0 also when stored as 0
};

/// What the class-settings form holds, as typed.
struct ClassSettingsInput {
  std::string name;
  /// The chosen grade level's id; nullopt keeps the stored one.
  std::optional<std::string> grade_level_id;
  std::vector<std::pair<std::string, std::string>> category_rows;  // (name, percent text)
  std::string roster_text;                                         // one name per line
  std::string teacher_name;
  std::string term_name;
  std::string grading_metric_label;
  std::string pass_threshold_text;
};

/// What the assignment form holds, as typed.
struct AssignmentInput {
  std::optional<std::string> id;  // the edited explicit definition; nullopt for a new column
  std::string name;
  std::string weight_category;  // empty for none
  std::string max_points_text;
  std::string multiplier_text;
  std::string date_text;
};

/// The stored `date` of an assignment: a valid YYYY-MM-DD typed by the teacher
/// followed by "T09:00:00", otherwise the moment of saving to the second.
std::string assignment_date_from_input(const std::string& typed);

class GradeLevel : public JsonRecord {
 public:
  GradeLevel() = default;
  explicit GradeLevel(Json doc) : JsonRecord(std::move(doc)) {}
  /// A new grade level holding only its trimmed name.
  static GradeLevel named(const std::string& name);

  std::string name() const;  // the `id` when absent
  void set_name(const std::string& name);
};

class ClassRecord : public JsonRecord {
 public:
  ClassRecord() = default;
  explicit ClassRecord(Json doc) : JsonRecord(std::move(doc)) {}

  /// A new class: `name` (trimmed), `grade_level_id`, empty categories and roster.
  static ClassRecord new_class(const std::string& name, const std::string& grade_level_id,
                               const std::vector<std::string>& students = {});
  /// A copy for "Duplicate class": a new record (no `id`) with the new name and
  /// copies of the grade level, categories, roster, teacher, term, metric and
  /// pass threshold; assignments are not copied.
  ClassRecord duplicate(const std::string& new_name) const;

  std::string name() const;  // the `id` when absent
  void set_name(const std::string& name);
  std::string grade_level_id() const;  // "" when absent or null
  void set_grade_level_id(const std::string& id);
  /// No grade level: `grade_level_id` absent, null or empty.
  bool is_orphan() const;
  /// Categories in display order; elements without a non-empty name skipped;
  /// `weight_pct` that is not a number reads 0.
  std::vector<CategoryWeight> weight_categories() const;
  /// Roster names in display order (non-text elements skipped).
  std::vector<std::string> students() const;
  void set_students(const std::vector<std::string>& students);
  /// Explicit assignment definitions with a non-empty name, in stored order.
  std::vector<AssignmentDef> assignments() const;
  std::string teacher_name() const;
  std::string term_name() const;
  GradingMetric grading_metric() const;  // percentage when absent, empty or unknown
  double pass_threshold() const;         // 60.0 when absent or not a number
  /// The threshold as stored (60 when absent or not a number), for the settings form.
  std::string pass_threshold_text() const;

  /// Replaces the eight settings fields from the form: blank name keeps the
  /// stored one ("Untitled Class" when none); blank category names dropped,
  /// unreadable percents 0.0; roster lines trimmed, blanks dropped; unreadable
  /// threshold 60.0; unknown metric label "percentage". Every other stored
  /// field, `assignments` above all, is kept.
  void apply_settings(const ClassSettingsInput& input);

  /// Updates the definition with the input's `id`, or appends a new one with a
  /// fresh id. Unreadable max points become 100.0; a multiplier that is not a
  /// positive number becomes 1.0; the date as assignment_date_from_input.
  /// Returns the definition's id; nullopt (record unchanged) when the edited
  /// definition is no longer stored.
  std::optional<std::string> apply_assignment_input(const AssignmentInput& input);

  /// Removes every definition whose `id` equals `id`; true when one was removed.
  bool remove_assignment(const std::string& id);
};

}  // namespace penrova
