/*
 * Prepares what the class-settings form shows and carries out what it asks for. Saving and
 * duplicating load a class by id, change or copy it and save it within one call; the other
 * functions work only on their arguments, so a merged roster or a copied setup is not stored until
 * the form is saved. save_class_settings doesn't call weight_refusal, so a caller that wants such
 * weights refused must ask before saving.
 */
#include "penrova/gradebook/class_settings.h"

#include <algorithm>

#include "penrova/foundation/text.h"
#include "penrova/gradebook/gradebook.h"

namespace penrova::gradebook {

GradeLevelMenu grade_level_menu(const std::vector<RecordSummary>& levels, const std::string& current_id) {
  std::vector<MenuEntry> entries;
  for (const RecordSummary& level : levels) entries.push_back({level.name, level.id});
  GradeLevelMenu menu;
  menu.lookup = MenuLookup(unique_menu_labels(entries));
  menu.labels = menu.lookup.labels();
  if (menu.labels.empty()) menu.labels.push_back(NO_GRADE_LEVELS_LABEL);
  // The placeholder pushed above guarantees a first label. It is not in the lookup, so it can't be
  // resolved to a level id.
  menu.selected = menu.labels.front();
  for (const MenuEntry& e : menu.lookup.entries())
    if (e.id == current_id) menu.selected = e.label;
  return menu;
}

std::optional<std::string> weight_refusal(const std::vector<std::pair<std::string, std::string>>& category_rows) {
  for (const auto& [name, percent] : category_rows) {
    if (text::trim(name).empty()) continue;
    // Only non-finite numbers are refused: "1e999" stops the save, while "abc" or a blank percent
    // passes this check.
    if (read_typed_number(percent).non_finite)
      return "The weight of \"" + text::trim(name) + "\" (" + text::trim(percent) +
             ") isn't a number that can be used. Type a percentage such as 30.";
  }
  return std::nullopt;
}

SavedSettings save_class_settings(const std::string& class_id, const ClassSettingsInput& input) {
  ClassRecord stored = load_class(class_id);
  // The level is read before apply_settings overwrites it; moved() compares this value with the
  // one read after the save.
  SavedSettings out{stored.grade_level_id(), {}};
  stored.apply_settings(input);
  save_class(stored);
  out.level_after = stored.grade_level_id();
  return out;
}

RosterMerge merge_roster(const std::string& box_text, const std::vector<std::string>& imported) {
  RosterMerge out;
  for (const std::string& line : text::split(box_text, "\n")) {
    std::string name = text::trim(line);
    if (!name.empty()) out.names.push_back(std::move(name));
  }
  for (const std::string& name : imported) {
    // The search includes names appended by this loop, so a name repeated in the import is added
    // once. Matching is exact, including case and spaces. A box with Ann and Ben plus an import of
    // Ben, Cy, Cy gives Ann, Ben, Cy with `added` 1.
    if (std::find(out.names.begin(), out.names.end(), name) != out.names.end()) continue;
    out.names.push_back(name);
    ++out.added;
  }
  return out;
}

std::string roster_added_text(std::size_t added) {
  return "Added " + std::to_string(added) + " name" + plural_s(added) + " \u2014 click Save to keep them.";
}

std::vector<ClassSummary> other_classes(const std::vector<ClassSummary>& classes, const std::string& class_id) {
  std::vector<ClassSummary> out;
  for (const ClassSummary& c : classes)
    if (c.id != class_id) out.push_back(c);
  return out;
}

std::string copy_setup_question(const std::vector<ClassSummary>& others) {
  std::vector<std::string> names;
  for (const ClassSummary& c : others) names.push_back(c.name);
  return "Copy the weight categories, grading metric, and pass threshold from which class?\n(type one of: " +
         text::join(names, ", ") + ")";
}

std::optional<ClassSummary> find_class_named(const std::vector<ClassSummary>& others, const std::string& answer) {
  const std::string wanted = text::lower(text::trim(answer));
  for (const ClassSummary& c : others)
    if (text::lower(text::trim(c.name)) == wanted) return c;
  return std::nullopt;
}

CopiedSetup copied_setup(const ClassRecord& source) {
  CopiedSetup out;
  for (const CategoryWeight& c : source.weight_categories()) out.category_rows.emplace_back(c.name, c.weight_pct_text);
  out.metric_label = grading_metric_label(source.grading_metric());
  out.pass_threshold_text = source.pass_threshold_text();
  return out;
}

std::string duplicate_class(const std::string& class_id, const std::string& new_name) {
  ClassRecord copy = load_class(class_id).duplicate(text::trim(new_name));
  return save_class(copy);
}

}  // namespace penrova::gradebook
