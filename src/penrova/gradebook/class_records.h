// Readers and builders for ClassRecord and GradeLevel. Both stay JSON
// documents: every writer loads the stored record, changes only its own
// fields and saves the whole record back, so fields it doesn't know survive.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penrova/foundation/json_io.h"

namespace penrova {

using ClassRecord = Json;
using GradeLevel = Json;

/// The grade level orphan classes are filed under (matched case-sensitively).
inline constexpr const char* DEFAULT_GRADE_LEVEL_NAME = "General";

inline constexpr std::array<std::string_view, 4> GRADING_METRICS = {"percentage", "points", "letter", "pass_fail"};
inline constexpr std::string_view DEFAULT_GRADING_METRIC = "percentage";
inline constexpr double DEFAULT_PASS_THRESHOLD = 60.0;
inline constexpr double DEFAULT_WEIGHT_MULTIPLIER = 1.0;

struct GradingMetricLabel {
  std::string_view metric;
  std::string_view label;
};

/// The class settings form's labels, in the order it offers them.
inline constexpr std::array<GradingMetricLabel, 4> GRADING_METRIC_LABELS = {{
    {"percentage", "Percentage"},
    {"points", "Points (out of 100)"},
    {"letter", "Letter Grade"},
    {"pass_fail", "Pass / Fail"},
}};

/// The label of a metric; an unknown metric gives the label of "percentage".
std::string grading_metric_label(std::string_view metric);
/// The metric a label stands for; an unknown label gives "percentage".
std::string grading_metric_from_label(std::string_view label);

struct CategoryWeight {
  std::string name;
  double weight_pct = 0.0;
};

/// An explicit assignment column with the reader defaults applied.
struct AssignmentDef {
  std::optional<std::string> id;
  std::string name;
  std::string weight_category;
  double max_points = 0.0;
  std::string date;
  double weight_multiplier = DEFAULT_WEIGHT_MULTIPLIER;
};

// ---- grade level ----
std::string grade_level_name(const GradeLevel& level);  // the `id` when absent
/// A new grade level holding only its trimmed name.
GradeLevel new_grade_level(const std::string& name);

// ---- class readers ----
std::string class_id(const ClassRecord& record);
std::string class_name(const ClassRecord& record);            // the `id` when absent
std::string class_grade_level_id(const ClassRecord& record);  // "" when absent or null
/// No grade level: `grade_level_id` absent, null or empty.
bool class_is_orphan(const ClassRecord& record);
/// Categories in display order; elements without a non-empty name skipped;
/// `weight_pct` that is not a number reads 0.
std::vector<CategoryWeight> class_weight_categories(const ClassRecord& record);
/// Roster names in display order (non-text elements skipped).
std::vector<std::string> class_students(const ClassRecord& record);
/// Explicit assignment definitions with a non-empty name, in stored order.
std::vector<AssignmentDef> class_assignments(const ClassRecord& record);
std::string class_teacher_name(const ClassRecord& record);
std::string class_term_name(const ClassRecord& record);
std::string class_grading_metric(const ClassRecord& record);  // "percentage" when absent or empty
double class_pass_threshold(const ClassRecord& record);       // 60.0 when absent or not a number

/// The multiplier a definition counts with: 1.0 when absent, zero or not a number.
double assignment_multiplier(const Json& definition);

/// The stored `date` of an assignment: a valid YYYY-MM-DD typed by the teacher
/// followed by "T09:00:00", otherwise the moment of saving to the second.
std::string assignment_date_from_input(const std::string& typed);

// ---- class builders ----
/// A new class: `name` (trimmed), `grade_level_id`, empty categories and roster.
ClassRecord new_class_record(const std::string& name, const std::string& grade_level_id,
                             const std::vector<std::string>& students = {});

/// A copy for "Duplicate class": a new record (no `id`) with the new name and
/// copies of the grade level, categories, roster, teacher, term, metric and
/// pass threshold; assignments are not copied.
ClassRecord duplicate_class_record(const ClassRecord& source, const std::string& new_name);

// ---- writers used by the gradebook forms ----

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

/// Replaces the eight settings fields of the stored record from the form:
/// blank name keeps the stored one ("Untitled Class" when none); blank
/// category names dropped, unreadable percents 0.0; roster lines trimmed,
/// blanks dropped; unreadable threshold 60.0; unknown metric label
/// "percentage". Every other stored field, `assignments` above all, is kept.
void apply_class_settings(ClassRecord& stored, const ClassSettingsInput& input);

/// What the assignment form holds, as typed.
struct AssignmentInput {
  std::optional<std::string> id;  // the edited explicit definition; nullopt for a new column
  std::string name;
  std::string weight_category;  // empty for none
  std::string max_points_text;
  std::string multiplier_text;
  std::string date_text;
};

/// Updates the definition with the input's `id`, or appends a new one with a
/// fresh id. Unreadable max points become 100.0; a multiplier that is not a
/// positive number becomes 1.0; the date as assignment_date_from_input.
/// Returns the definition's id; nullopt (record unchanged) when the edited
/// definition is no longer stored.
std::optional<std::string> apply_assignment_input(ClassRecord& record, const AssignmentInput& input);

/// Removes every definition whose `id` equals `id`; true when one was removed.
bool remove_assignment_definition(ClassRecord& record, const std::string& id);

}  // namespace penrova
