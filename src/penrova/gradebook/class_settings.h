// What the class-settings form reads and writes: the grade-level menu, the
// check of typed weights, Save, the roster merge of a spreadsheet import,
// the other classes a setup is copied from, and Duplicate.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "penrova/capture/menu_labels.h"
#include "penrova/storage/class_record.h"
#include "penrova/storage/stores.h"

namespace penrova::gradebook {

inline constexpr const char* NO_GRADE_LEVELS_LABEL = "(no grade levels yet)";

/// The grade levels by id in the store's order; a repeated name gets " (2)",
/// " (3)" …, so every level stays reachable and Save keeps the id it shows.
struct GradeLevelMenu {
  MenuLookup lookup;
  std::vector<std::string> labels;  // "(no grade levels yet)" alone when there are none
  std::string selected;             // the class's level, else the first label
};
GradeLevelMenu grade_level_menu(const std::vector<RecordSummary>& levels, const std::string& current_id);

/// A message naming the first category whose weight reads as a number that
/// is not finite (inf, nan, 1e999); nullopt when every row can be saved.
std::optional<std::string> weight_refusal(const std::vector<std::pair<std::string, std::string>>& category_rows);

struct SavedSettings {
  std::string level_before;
  std::string level_after;
  bool moved() const { return level_before != level_after; }
};
/// Replaces the eight settings fields of the stored class (every other field
/// as stored) and saves it. Raises StoreError and FileError.
SavedSettings save_class_settings(const std::string& class_id, const ClassSettingsInput& input);

/// The roster box after an import: its lines (trimmed, blanks dropped), then
/// each imported name not yet among them; `added` counts the names appended.
struct RosterMerge {
  std::vector<std::string> names;
  std::size_t added = 0;
};
RosterMerge merge_roster(const std::string& box_text, const std::vector<std::string>& imported);
/// "Added {n} names — click Save to keep them."
std::string roster_added_text(std::size_t added);

/// Every class but `class_id`, in every grade level, in the store's order.
std::vector<ClassSummary> other_classes(const std::vector<ClassSummary>& classes, const std::string& class_id);
/// The question's second line: "(type one of: {names})".
std::string copy_setup_question(const std::vector<ClassSummary>& others);
/// The first class whose trimmed, lower-cased name equals the trimmed, lower-cased answer.
std::optional<ClassSummary> find_class_named(const std::vector<ClassSummary>& others, const std::string& answer);

/// What "Copy setup" puts into the form.
struct CopiedSetup {
  std::vector<std::pair<std::string, std::string>> category_rows;  // (name, weight as stored)
  std::string metric_label;
  std::string pass_threshold_text;
};
CopiedSetup copied_setup(const ClassRecord& source);

/// Saves a copy of the stored class under the trimmed name, without
/// assignments or history, and returns its id.
std::string duplicate_class(const std::string& class_id, const std::string& new_name);

}  // namespace penrova::gradebook
