// What the gradebook's actions write: typed scores, curves, column and
// student removal, and a whole workbook of classes filed into a grade level.
// Each reads the records afresh through the stores and writes whole records.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "penrova/gradebook/gradebook.h"
#include "penrova/gradebook/roster_import.h"
#include "penrova/storage/class_record.h"

namespace penrova::gradebook {

/// The assignment an entry is filed under when matching a column: its
/// `assignment_name`, else its `rubric_name` (no default).
std::string column_name_of(const HistoryEntry& entry);

/// The ids of every entry of the class filed under `column_name`, older
/// duplicates and students no longer on the roster included, in list order.
std::vector<std::string> column_entry_ids(const std::string& class_id, const std::string& column_name,
                                          const EntryList& entries);

/// How many entries of the class carry exactly this student name.
int count_student_entries(const std::string& class_id, const std::string& student, const EntryList& entries);

enum class ScoreOutcome {
  unchanged,     // nothing stored (a cleared cell over a graded paper)
  saved,         // the shown entry updated, or a manual entry made
  deleted,       // a cleared manual entry removed
  not_a_number,  // refused: not a finite number
};

/// Stores what the teacher typed into the cell of (`student`, `column`).
/// `shown_entry_id` is the entry the cell shows, so the entry changed is
/// always the one the teacher sees. Empty text deletes only a manual entry.
ScoreOutcome save_manual_score(const ClassRecord& class_data, const AssignmentDef& column, const std::string& student,
                               const std::string& typed, const std::optional<std::string>& shown_entry_id);

/// Adds `amount` to the total of every entry in `entry_ids` that has one:
/// never below 0, and not above `max_points` when `cap` is on and the column
/// has max points. Returns how many entries were changed.
int apply_curve(const std::vector<std::string>& entry_ids, double amount, bool cap, double max_points);

/// Deletes the column: its entries from history, its definition (by `id`)
/// from the stored class. Returns how many entries were deleted.
int delete_column(const std::string& class_id, const AssignmentDef& column, const std::vector<std::string>& entry_ids);

/// Removes every roster entry equal to `student`; `in_hand` is used when the
/// stored class cannot be loaded.
void remove_student(const ClassRecord& in_hand, const std::string& student);

struct WorkbookImport {
  std::vector<std::string> created;
  std::vector<std::string> updated;
  std::vector<SkippedSheet> skipped;
};

/// Files a parsed workbook into the grade level: a class of the same name
/// (ignoring case and surrounding spaces) that existed before gets the names it
/// lacks; any other becomes a new class.
WorkbookImport import_workbook_classes(const std::string& grade_level_id, const WorkbookClasses& parsed);

/// The report the teacher reads after a workbook upload.
std::string workbook_import_report(const WorkbookImport& import);

}  // namespace penrova::gradebook
