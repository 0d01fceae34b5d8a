/*
 * Carries out the gradebook's edits against the stored records. Each edit loads a record by id,
 * changes it in memory and saves it whole, so the stores are the state these functions share.
 * Entries belong to a column by class id and assignment name rather than by a column id, which is
 * why callers gather entry ids first and hand them to the curve and delete steps. The workbook
 * import sorts sheets into new and existing classes, and its result feeds the report text.
 */
#include "penrova/gradebook/actions.h"

#include <algorithm>
#include <map>
#include <set>

#include "penrova/foundation/clock.h"
#include "penrova/foundation/numbers.h"
#include "penrova/foundation/text.h"
#include "penrova/storage/stores.h"

namespace penrova::gradebook {

std::string column_name_of(const HistoryEntry& entry) {
  std::string name = entry.assignment_name();
  return name.empty() ? entry.rubric_name() : name;
}

std::vector<std::string> column_entry_ids(const std::string& class_id, const std::string& column_name,
                                          const EntryList& entries) {
  std::vector<std::string> ids;
  for (const HistoryEntry* e : entries) {
    const auto id = e->class_id();
    // Entries without a class id match no class. The name test is exact, so case and spaces count.
    if (id && *id == class_id && column_name_of(*e) == column_name) ids.push_back(e->id());
  }
  return ids;
}

int count_student_entries(const std::string& class_id, const std::string& student, const EntryList& entries) {
  int n = 0;
  for (const HistoryEntry* e : entries) {
    const auto id = e->class_id();
    if (id && *id == class_id && e->student_name() == student) ++n;
  }
  return n;
}

ScoreOutcome save_manual_score(const ClassRecord& class_data, const AssignmentDef& column, const std::string& student,
                               const std::string& typed, const std::optional<std::string>& shown_entry_id) {
  const std::string text = text::trim(typed);
  std::optional<HistoryEntry> existing;
  // Loaded by the id the cell shows, not searched by student and column, so an older duplicate is
  // not changed by mistake.
  if (shown_entry_id && !shown_entry_id->empty()) existing = load_history_entry(*shown_entry_id);
  if (text.empty()) {
    // Clearing a cell removes a typed score, but the entry of a graded paper holds more than its
    // total and is kept.
    if (existing && existing->source() == "manual") {
      delete_history_entry(existing->id());
      return ScoreOutcome::deleted;
    }
    return ScoreOutcome::unchanged;
  }
  const TypedNumber number = read_typed_number(text);
  if (!number.value) return ScoreOutcome::not_a_number;
  if (existing) {
    GradingResult result = existing->result();
    Json possible = result.total_possible();
    // A total that reads as 0 gives no basis for a percentage, so the column's points stand in.
    // Typing 18 over a stored total of 0 in a 20-point column gives 18 of 20; a stored total of 25
    // stays, giving 18 of 25.
    if (json_to_double(possible, 0.0) == 0.0) possible = column.max_points;
    result.set_totals(*number.value, possible);
    existing->set_result(result);
    save_history_entry(*existing);
    return ScoreOutcome::saved;
  }
  HistoryEntry entry = HistoryEntry::manual_score(
      student, class_data.id(), class_data.name(), column.name, column.weight_category,
      column.date.empty() ? clock::iso_now() : column.date, *number.value, column.max_points);
  save_history_entry(entry);
  return ScoreOutcome::saved;
}

int apply_curve(const std::vector<std::string>& entry_ids, double amount, bool cap, double max_points) {
  int changed = 0;
  for (const std::string& id : entry_ids) {
    std::optional<HistoryEntry> entry = load_history_entry(id);
    if (!entry) continue;
    GradingResult result = entry->result();
    // An entry with no awarded total is skipped and not counted; treating it as 0 would turn an
    // ungraded paper into a score.
    if (result.total_awarded().is_null()) continue;
    double score = json_to_double(result.total_awarded(), 0.0) + amount;
    if (score < 0.0) score = 0.0;
    // With max_points 100 and the cap on, 95 plus 10 becomes 100; without the cap it stays 105. A
    // max_points of 0 means no limit is known, so capping to it would wipe out the scores.
    if (cap && max_points != 0.0 && score > max_points) score = max_points;
    result.set_totals(score, result.total_possible());
    entry->set_result(result);
    save_history_entry(*entry);
    ++changed;
  }
  return changed;
}

int delete_column(const std::string& class_id, const AssignmentDef& column, const std::vector<std::string>& entry_ids) {
  for (const std::string& id : entry_ids) delete_history_entry(id);
  // A column without an id has no stored definition to look up, so deleting its entries is the
  // whole job.
  if (column.id) {
    ClassRecord stored = load_class(class_id);
    if (stored.remove_assignment(*column.id)) save_class(stored);
  }
  return static_cast<int>(entry_ids.size());
}

void remove_student(const ClassRecord& in_hand, const std::string& student) {
  // The copy in hand is the fallback: a successful load replaces it with the stored record, and a
  // StoreError leaves it in place.
  ClassRecord record = in_hand;
  try {
    record = load_class(in_hand.id());
  } catch (const StoreError&) {
  }
  std::vector<std::string> roster = record.students();
  std::erase(roster, student);
  record.set_students(roster);
  save_class(record);
}

WorkbookImport import_workbook_classes(const std::string& grade_level_id, const WorkbookClasses& parsed) {
  std::map<std::string, std::string> existing;  // trimmed lower-case name -> id
  for (const ClassSummary& summary : list_classes()) {
    if (summary.grade_level_id != grade_level_id) continue;
    try {
      const ClassRecord record = load_class(summary.id);
      // emplace keeps the first id for a name, so among classes with the same name the one listed
      // first receives the students.
      existing.emplace(text::lower(text::trim(record.name())), summary.id);
    } catch (const StoreError&) {
    }
  }
  WorkbookImport report;
  report.skipped = parsed.skipped;
  for (const FoundClass& found : parsed.classes) {
    const std::string name = text::trim(found.sheet_name);
    auto it = existing.find(text::lower(name));
    if (it != existing.end()) {
      // Loaded again for each sheet, because two sheets such as "7A" and "7a" lead to the same
      // class and the second must see the names the first one added.
      ClassRecord record = load_class(it->second);
      std::vector<std::string> roster = record.students();
      for (const std::string& student : found.students)
        if (std::find(roster.begin(), roster.end(), student) == roster.end()) roster.push_back(student);
      record.set_students(roster);
      save_class(record);
      report.updated.push_back(name);
    } else {
      ClassRecord record = ClassRecord::new_class(name, grade_level_id, found.students);
      save_class(record);
      report.created.push_back(name);
    }
  }
  return report;
}

// Each non-empty list gives one paragraph, and a blank line separates them. The skipped sheets are
// listed with their reasons so the teacher can tell what was left out.
std::string workbook_import_report(const WorkbookImport& import) {
  std::vector<std::string> parts;
  if (!import.created.empty())
    parts.push_back("Created " + std::to_string(import.created.size()) +
                    " new class(es): " + text::join(import.created, ", ") + ".");
  if (!import.updated.empty())
    parts.push_back("Added new names to " + std::to_string(import.updated.size()) +
                    " existing class(es): " + text::join(import.updated, ", ") + ".");
  if (!import.skipped.empty()) {
    std::string block = "Skipped " + std::to_string(import.skipped.size()) +
                        " sheet(s) that didn't look like a single class's own roster:";
    for (const SkippedSheet& s : import.skipped) block += "\n  \u2022 \"" + s.sheet_name + "\" \u2014 " + s.reason;
    parts.push_back(block);
  }
  if (parts.empty()) return "Nothing to import.";
  return text::join(parts, "\n\n");
}

}  // namespace penrova::gradebook
