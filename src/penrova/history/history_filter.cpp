/*
 * Decides which papers a history filter lets through, and builds the menus, the count text and the
 * spreadsheet that go with it. Names are trimmed both when a menu is built and when a paper is
 * matched, so a chosen value finds its papers again. A wanted name has three states: nullopt for
 * no limit, "" for papers without a name, and other text for that name. Days stay year-month-day
 * text, whose alphabetical order is also date order, so ranges are compared as plain strings.
 */
#include "penrova/history/history_filter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <set>
#include <utility>

#include "penrova/foundation/clock.h"
#include "penrova/foundation/safe_name.h"
#include "penrova/foundation/text.h"
#include "penrova/reports/excel_export.h"

namespace penrova::history_view {

namespace {

// A menu's values: every distinct name, case-blind order, "" (none) apart.
std::vector<FilterChoice> choices(const std::vector<std::string>& names, const char* all, const char* none) {
  std::set<std::string> seen;
  bool any_empty = false;
  std::vector<std::string> distinct;
  for (const std::string& raw : names) {
    const std::string name = text::trim(raw);
    if (name.empty()) {
      // Papers without a name are only noted here; they get a single entry at the end of the menu.
      any_empty = true;
    } else if (seen.insert(name).second) {
      distinct.push_back(name);
    }
  }
  // Names that differ only in case, such as "7a" and "7A", both stay, in the order they were first
  // met.
  std::stable_sort(distinct.begin(), distinct.end(),
                   [](const std::string& a, const std::string& b) { return text::lower(a) < text::lower(b); });
  // The entry for everything comes first and carries nullopt, which same_name() takes as no limit.
  std::vector<FilterChoice> out{{all, std::nullopt}};
  for (std::string& name : distinct) out.push_back({name, name});
  if (any_empty) out.push_back({none, std::string()});
  return out;
}

bool same_name(const std::string& stored, const std::optional<std::string>& wanted) {
  // Only the stored name is trimmed, so `wanted` must already be trimmed, as the values from
  // choices() are.
  return !wanted || text::trim(stored) == *wanted;
}

}  // namespace

const char* date_preset_label(DatePreset preset) {
  switch (preset) {
    case DatePreset::all: return "All dates";
    case DatePreset::today: return "Today";
    case DatePreset::last_7_days: return "Last 7 days";
    case DatePreset::last_30_days: return "Last 30 days";
    case DatePreset::between: return "Between dates\u2026";
  }
  // Reached only by a value outside the enum; the switch itself names every preset it handles.
  return "All dates";
}

std::string date_field_refusal(const std::string& typed) {
  const std::string day = text::trim(typed);
  if (day.empty() || clock::is_iso_date(day)) return {};
  return "\u201c" + day +
         "\u201d is not a date. Write it as year-month-day, for example 2026-12-21, or leave the box "
         "empty for no limit.";
}

std::string add_days(const std::string& date, int days) {
  // This check has to come first: the fixed positions and the stoi calls below rely on the text
  // being a well-formed date.
  if (!clock::is_iso_date(date)) return {};
  namespace ch = std::chrono;
  const ch::year_month_day day{ch::year{std::stoi(date.substr(0, 4))},
                               ch::month{static_cast<unsigned>(std::stoi(date.substr(5, 2)))},
                               ch::day{static_cast<unsigned>(std::stoi(date.substr(8, 2)))}};
  // Going through a count of days takes care of month ends and leap years: 2026-03-01 with -6
  // gives 2026-02-23.
  const ch::year_month_day shifted{ch::sys_days{day} + ch::days{days}};
  char out[16];
  // Zero padding keeps the fixed width that string comparison of days depends on.
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", static_cast<int>(shifted.year()),
                static_cast<unsigned>(shifted.month()), static_cast<unsigned>(shifted.day()));
  return out;
}

DateRange typed_range(const std::string& from, const std::string& to) {
  DateRange range;
  // The pairs hold pointers, so writing through `day` fills `range` itself.
  for (auto [typed, day] : {std::pair{&from, &range.from}, std::pair{&to, &range.to}}) {
    const std::string trimmed = text::trim(*typed);
    // A box that can't be read as a date leaves its side empty, which means no limit on that side.
    if (date_field_refusal(trimmed).empty()) *day = trimmed;
  }
  return range;
}

DateRange preset_range(DatePreset preset, const std::string& today, const DateRange& picked) {
  switch (preset) {
    case DatePreset::all: return {};
    case DatePreset::today: return {today, today};
    // Today is one of the seven days, hence 6 back: on 2026-12-21 the range starts at 2026-12-15.
    // The 30-day preset goes 29 back for the same reason.
    case DatePreset::last_7_days: return {add_days(today, -6), today};
    case DatePreset::last_30_days: return {add_days(today, -29), today};
    case DatePreset::between:
      // Picked back to front still means the days between them.
      if (!picked.from.empty() && !picked.to.empty() && picked.to < picked.from) return {picked.to, picked.from};
      // A range with only one side filled in is passed on as it is, open at the other end.
      return picked;
  }
  return {};
}

std::string graded_day(const HistoryEntry& entry) {
  const std::string stamp = entry.timestamp();
  if (stamp.size() < 10) return {};
  // Takes the date as written in the stamp, without any time zone conversion; a stamp that doesn't
  // begin with a real date gives "".
  const std::string day = stamp.substr(0, 10);
  return clock::is_iso_date(day) ? day : std::string();
}

bool matches(const HistoryEntry& entry, const HistoryFilter& filter) {
  if (!same_name(entry.class_name(), filter.class_name)) return false;
  if (!same_name(entry.assignment_name(), filter.assignment)) return false;
  // Must stand before the day is read, so that papers without a readable day still show while no
  // dates are set.
  if (filter.dates.from.empty() && filter.dates.to.empty()) return true;
  // A paper whose day cannot be read is in no range of days.
  const std::string day = graded_day(entry);
  if (day.empty()) return false;
  // Both ends belong to the range, so the same day as `from` and `to` selects that one day.
  if (!filter.dates.from.empty() && day < filter.dates.from) return false;
  return filter.dates.to.empty() || day <= filter.dates.to;
}

std::vector<HistorySnapshot::EntryPtr> filter_entries(const HistorySnapshot& snapshot, const HistoryFilter& filter) {
  // Either way the result keeps the snapshot's order and shares its entries instead of copying the
  // papers.
  if (filter.shows_everything()) return snapshot.entries();
  std::vector<HistorySnapshot::EntryPtr> out;
  for (const HistorySnapshot::EntryPtr& entry : snapshot.entries())
    if (matches(*entry, filter)) out.push_back(entry);
  return out;
}

std::vector<FilterChoice> class_choices(const HistorySnapshot& snapshot) {
  std::vector<std::string> names;
  names.reserve(snapshot.size());
  // Repeats and blank names are passed along; choices() sorts them out.
  for (const HistorySnapshot::EntryPtr& entry : snapshot.entries()) names.push_back(entry->class_name());
  return choices(names, ALL_CLASSES_CHOICE, NO_CLASS_CHOICE);
}

// Offers only assignments found in the chosen class. With "" as the class, these are the
// assignments of papers that have no class.
std::vector<FilterChoice> assignment_choices(const HistorySnapshot& snapshot,
                                             const std::optional<std::string>& class_name) {
  std::vector<std::string> names;
  for (const HistorySnapshot::EntryPtr& entry : snapshot.entries())
    if (same_name(entry->class_name(), class_name)) names.push_back(entry->assignment_name());
  return choices(names, ALL_ASSIGNMENTS_CHOICE, NO_ASSIGNMENT_CHOICE);
}

std::string shown_count_text(std::size_t shown, std::size_t total, bool filtered) {
  if (filtered) return "Showing " + std::to_string(shown) + " of " + std::to_string(total) + " papers";
  return std::to_string(shown) + (shown == 1 ? " paper" : " papers");
}

std::string export_sheet_name(const HistoryFilter& filter, const std::string& today) {
  std::string name = "Results";
  // The pointer-like test and the empty test are both needed: neither "all" nor "none" adds a word
  // to the name.
  if (filter.class_name && !filter.class_name->empty()) name += " " + *filter.class_name;
  if (filter.assignment && !filter.assignment->empty()) name += " " + *filter.assignment;
  // For class 7A, assignment Essay and 2026-12-21 the cleaned text is "Results 7A Essay
  // 2026-12-21". The extension is added afterwards, so the cleaning can't alter it.
  return safe_filename_part(name + " " + today) + ".xlsx";
}

std::string export_sheet_title(const HistoryFilter& filter) {
  // The class takes precedence over the assignment when both are chosen, and the dates play no
  // part in the title.
  if (filter.class_name && !filter.class_name->empty()) return *filter.class_name;
  if (filter.assignment && !filter.assignment->empty()) return *filter.assignment;
  return DEFAULT_SHEET_TITLE;
}

std::size_t export_shown_xlsx(const std::vector<HistorySnapshot::EntryPtr>& shown, const HistoryFilter& filter,
                              const std::filesystem::path& out, const GradeScale& scale) {
  std::vector<HistoryEntry> entries;
  entries.reserve(shown.size());
  // The exporter is given a vector of entries rather than pointers, so each shown paper is copied,
  // in the order shown.
  for (const HistorySnapshot::EntryPtr& entry : shown) entries.push_back(*entry);
  export_results_xlsx(entries, out, scale, export_sheet_title(filter));
  // The count is returned only once the export has come back without throwing.
  return entries.size();
}

}  // namespace penrova::history_view
