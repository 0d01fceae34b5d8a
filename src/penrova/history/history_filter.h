// Which graded papers the History list shows: those of one class, one
// assignment and a range of days, or all of them. What the list shows is
// what "Export to Excel" writes, so the teacher gets the sheet they see.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "penrova/storage/grade_scale.h"
#include "penrova/storage/history_entry.h"
#include "penrova/storage/history_index.h"

namespace penrova::history_view {

/// Days as YYYY-MM-DD, both included; an empty end is open.
struct DateRange {
  std::string from = {};
  std::string to = {};
  bool operator==(const DateRange&) const = default;
};

/// The Dates menu, in its order.
enum class DatePreset { all, today, last_7_days, last_30_days, between };
inline constexpr DatePreset DATE_PRESETS[] = {DatePreset::all, DatePreset::today, DatePreset::last_7_days,
                                              DatePreset::last_30_days, DatePreset::between};
const char* date_preset_label(DatePreset preset);

/// The range a preset stands for on `today` (YYYY-MM-DD); `between` is the
/// range the teacher picked, kept as given.
DateRange preset_range(DatePreset preset, const std::string& today, const DateRange& picked = {});

/// The range typed into the From and To boxes, each trimmed; a day the box
/// refuses (date_field_refusal) sets no limit on its side.
DateRange typed_range(const std::string& from, const std::string& to);

/// Why a typed day bound cannot be used ("" when it can: a date written
/// YYYY-MM-DD, or nothing for an open end).
std::string date_field_refusal(const std::string& typed);
inline constexpr const char* DATE_REFUSED_TITLE = "Not a date";
inline constexpr const char* DATE_PLACEHOLDER = "YYYY-MM-DD";

/// `date` (YYYY-MM-DD) moved by `days`; "" for a date that is not one.
std::string add_days(const std::string& date, int days);

struct HistoryFilter {
  /// nullopt: any class; "": papers graded with no class.
  std::optional<std::string> class_name = std::nullopt;
  /// nullopt: any assignment; "": papers with no assignment name.
  std::optional<std::string> assignment = std::nullopt;
  DateRange dates = {};

  bool shows_everything() const { return !class_name && !assignment && dates.from.empty() && dates.to.empty(); }
};

/// The day a paper was graded, YYYY-MM-DD; "" when its time cannot be read.
std::string graded_day(const HistoryEntry& entry);

bool matches(const HistoryEntry& entry, const HistoryFilter& filter);

/// The entries of `snapshot` the filter lets through, in the snapshot's order.
std::vector<HistorySnapshot::EntryPtr> filter_entries(const HistorySnapshot& snapshot, const HistoryFilter& filter);

inline constexpr const char* ALL_CLASSES_CHOICE = "All classes";
inline constexpr const char* NO_CLASS_CHOICE = "(no class)";
inline constexpr const char* ALL_ASSIGNMENTS_CHOICE = "All assignments";
inline constexpr const char* NO_ASSIGNMENT_CHOICE = "(no assignment)";

/// One entry of a filter menu: what it shows and what it picks.
struct FilterChoice {
  std::string label;
  std::optional<std::string> value;  // nullopt: all
  bool operator==(const FilterChoice&) const = default;
};

/// "All classes", then every class name in the history (case-blind order),
/// then "(no class)" when some paper has none.
std::vector<FilterChoice> class_choices(const HistorySnapshot& snapshot);
/// The same for assignments, among the papers of `class_name` (any class
/// when nullopt), so the menu offers only what the class holds.
std::vector<FilterChoice> assignment_choices(const HistorySnapshot& snapshot,
                                             const std::optional<std::string>& class_name);

/// "Showing {n} of {total} papers" when filtered, "{n} paper(s)" otherwise.
std::string shown_count_text(std::size_t shown, std::size_t total, bool filtered);

inline constexpr const char* EXPORT_EXCEL_LABEL = "Export to Excel";
inline constexpr const char* EXPORT_EXCEL_TOOLTIP =
    "Writes the papers shown in this list \u2014 narrowed by the class, assignment and dates above \u2014 into an "
    "Excel results spreadsheet, one row per paper.";
inline constexpr const char* EXPORT_EXCEL_DIALOG_TITLE = "Export to Excel";
inline constexpr const char* EXCEL_FILTER = "Excel workbook (*.xlsx)";
inline constexpr const char* NOTHING_SHOWN_TITLE = "Nothing to export";
inline constexpr const char* NOTHING_SHOWN_TEXT =
    "No graded papers are shown for the class, assignment and dates chosen. Choose \u201cAll classes\u201d, "
    "\u201cAll assignments\u201d or \u201cAll dates\u201d to see more.";
inline constexpr const char* DATES_LABEL = "Dates";
inline constexpr const char* FROM_LABEL = "From";
inline constexpr const char* TO_LABEL = "to";

/// "Results {class} {assignment} {today}.xlsx" with the parts the filter
/// picks (safe for a file name).
std::string export_sheet_name(const HistoryFilter& filter, const std::string& today);
/// The sheet's title: the class, else the assignment, else "Results".
std::string export_sheet_title(const HistoryFilter& filter);

/// Writes the entries shown into a results workbook at `out` (through the
/// results-sheet writer) and returns how many rows it holds. Throws
/// ExcelExportError.
std::size_t export_shown_xlsx(const std::vector<HistorySnapshot::EntryPtr>& shown, const HistoryFilter& filter,
                              const std::filesystem::path& out, const GradeScale& scale);

}  // namespace penrova::history_view
