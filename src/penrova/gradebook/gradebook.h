// The gradebook of one class, computed from its record and the stored
// history: the assignment columns, the student x assignment grid with each
// student's category and overall percentages, and the text of a calculated
// grade. Pure functions of their arguments: nothing here reads the disk, so a
// change to a weight or a score shows the next time a view is computed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "penrova/storage/class_record.h"
#include "penrova/storage/grade_scale.h"
#include "penrova/storage/history_entry.h"

namespace penrova {
class HistorySnapshot;
}

namespace penrova::gradebook {

inline constexpr const char* DEFAULT_ASSIGNMENT_NAME = "Assignment";
inline constexpr const char* NO_STUDENT_NAME = "(no name)";

/// The history as the store lists it (newest file first), by reference.
using EntryList = std::vector<const HistoryEntry*>;
EntryList entries_of(const std::vector<HistoryEntry>& entries);
EntryList entries_of(const HistorySnapshot& snapshot);

/// An entry's assignment: its `assignment_name`, else its `rubric_name`, else "Assignment".
std::string assignment_name_of(const HistoryEntry& entry);

/// The entries of the class, in the given order and then stably sorted by
/// their timestamp text, ascending.
EntryList relevant_entries(const ClassRecord& class_data, const EntryList& entries);

/// Explicit definitions first (a later one of the same name takes the earlier
/// one's values in the earlier one's place), then one inferred definition per
/// assignment name known only from entries, from its earliest entry.
std::vector<AssignmentDef> merged_assignment_defs(const ClassRecord& class_data, const EntryList& entries);

struct Cell {
  double awarded = 0.0;
  double possible = 0.0;
  std::string entry_id;
};

/// Category name to percentage, in the class's category order.
using CategoryPercents = std::vector<std::pair<std::string, double>>;

struct StudentRow {
  std::string student;
  std::vector<std::optional<Cell>> scores;  // one per column, in column order
  std::optional<double> overall_pct;
  CategoryPercents category_pct;  // only categories with a counting score
};

struct Grid {
  std::vector<AssignmentDef> assignments;  // columns, stably sorted by date text
  std::vector<StudentRow> rows;            // one per roster name, in roster order
};

Grid build_gradebook(const ClassRecord& class_data, const EntryList& entries);

struct Overall {
  std::optional<double> overall_pct;
  CategoryPercents category_pct;
};

/// A student's percentages over `cells` (one per assignment, same order).
Overall compute_overall(const std::vector<std::optional<Cell>>& cells, const std::vector<AssignmentDef>& assignments,
                        const std::vector<CategoryWeight>& categories);

/// "None" for no grade; else the grade in the class's metric: "{n}/100 points",
/// "{label} ({pct}%)", "Pass ({pct}%)" / "Fail ({pct}%)" or "{pct}%".
std::string format_calculated_grade(std::optional<double> pct, const ClassRecord& class_data, const GradeScale& scale);

/// A typed number: trimmed text read as a real number. `non_finite` marks
/// text that reads as a number but is not a finite one (nan, inf, 1e999).
struct TypedNumber {
  std::optional<double> value;
  bool non_finite = false;
};
TypedNumber read_typed_number(std::string_view typed);

}  // namespace penrova::gradebook
