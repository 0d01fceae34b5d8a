// The labels of the Capture & Grade page's menus and the record behind each.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "penrova/storage/stores.h"

namespace penrova {

inline constexpr const char* NO_CLASS_LABEL = "No class (quick grade)";
inline constexpr const char* NO_CATEGORIES_LABEL = "(no categories)";
inline constexpr const char* NO_RUBRICS_LABEL = "(no rubrics yet — create one in Rubrics tab)";
inline constexpr const char* NO_ANSWER_KEYS_LABEL = "(no answer keys yet — create one in Answer Keys tab)";
inline constexpr const char* NAME_PLACEHOLDER = "(type or pick a name)";
inline constexpr const char* NO_ROSTER_LABEL = "(no roster — pick a class, or just type a name)";

struct MenuEntry {
  std::string label;
  std::string id;
};

/// The labels as shown, one per record and in list order. Two records sharing
/// a label would otherwise be indistinguishable (and the lookup would keep only
/// one), so the second gets " (2)", the third " (3)" and so on; a number is
/// skipped when that text is already some other record's label.
std::vector<MenuEntry> unique_menu_labels(const std::vector<MenuEntry>& entries);

/// A menu's values and the id behind each label.
class MenuLookup {
 public:
  MenuLookup() = default;
  explicit MenuLookup(std::vector<MenuEntry> unique_entries) : entries_(std::move(unique_entries)) {}

  const std::vector<MenuEntry>& entries() const { return entries_; }
  std::vector<std::string> labels() const;
  /// The id behind `label`, or nothing (a placeholder, or a label no longer listed).
  std::optional<std::string> id_for(const std::string& label) const;
  bool empty() const { return entries_.empty(); }

 private:
  std::vector<MenuEntry> entries_;
};

/// "{grade level name} — {class name}" when the class's grade level has a
/// non-empty name, else the class name; de-duplicated.
MenuLookup class_menu(const std::vector<ClassSummary>& classes, const std::vector<RecordSummary>& grade_levels);

/// Rubric or answer-key names; de-duplicated.
MenuLookup record_menu(const std::vector<RecordSummary>& records);

/// The choice a refreshed menu keeps: `current` when still among `values`,
/// else the first value (empty when there are none).
std::string keep_choice(const std::vector<std::string>& values, const std::string& current);

/// The weight menu's values for a loaded class record: its categories' names in
/// stored order, or the single "(no categories)".
std::vector<std::string> weight_menu_values(const std::optional<ClassRecord>& record);

/// The student-name box's values: the names, or the single "no roster" hint.
std::vector<std::string> student_name_values(const std::vector<std::string>& names);

}  // namespace penrova
