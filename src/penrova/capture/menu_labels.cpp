/*
 * Turns class, grade-level and record lists into menu labels and finds the id behind a chosen
 * label. class_menu and record_menu compose the labels, pass them through unique_menu_labels and
 * wrap the result in a MenuLookup, whose id_for relies on that uniqueness. The remaining functions
 * work on plain strings: they keep a selection across a refresh or supply a placeholder when a
 * list is empty.
 */
#include "penrova/capture/menu_labels.h"

#include <map>
#include <set>

namespace penrova {

std::vector<MenuEntry> unique_menu_labels(const std::vector<MenuEntry>& entries) {
  // Every original label is collected first, so a generated number can't take text that a later
  // record has in its own right: "A", "A", "A (2)" becomes "A", "A (3)", "A (2)".
  std::set<std::string> plain;
  for (const MenuEntry& e : entries) plain.insert(e.label);
  std::set<std::string> used;
  std::map<std::string, int> seen;
  std::vector<MenuEntry> out;
  out.reserve(entries.size());
  for (const MenuEntry& e : entries) {
    const int n = ++seen[e.label];
    std::string label = e.label;
    if (n > 1 || used.count(label) > 0) {
      // Counting starts at this label's occurrence number, so a third "A" tries " (3)" at once; if
      // the second already had to take " (3)", the third moves on to " (4)".
      int k = std::max(n, 2);
      while (true) {
        label = e.label + " (" + std::to_string(k) + ")";
        if (used.count(label) == 0 && plain.count(label) == 0) break;
        ++k;
      }
    }
    used.insert(label);
    out.push_back({label, e.id});
  }
  return out;
}

std::vector<std::string> MenuLookup::labels() const {
  std::vector<std::string> out;
  out.reserve(entries_.size());
  for (const MenuEntry& e : entries_) out.push_back(e.label);
  return out;
}

std::optional<std::string> MenuLookup::id_for(const std::string& label) const {
  for (const MenuEntry& e : entries_) {
    if (e.label == label) return e.id;
  }
  return std::nullopt;
}

MenuLookup class_menu(const std::vector<ClassSummary>& classes, const std::vector<RecordSummary>& grade_levels) {
  std::map<std::string, std::string> level_names;
  for (const RecordSummary& level : grade_levels) level_names[level.id] = level.name;
  std::vector<MenuEntry> entries;
  for (const ClassSummary& c : classes) {
    std::string label = c.name;
    if (c.grade_level_id) {
      auto it = level_names.find(*c.grade_level_id);
      if (it != level_names.end() && !it->second.empty()) label = it->second + " — " + c.name;
    }
    entries.push_back({label, c.id});
  }
  return MenuLookup(unique_menu_labels(entries));
}

MenuLookup record_menu(const std::vector<RecordSummary>& records) {
  std::vector<MenuEntry> entries;
  for (const RecordSummary& r : records) entries.push_back({r.name, r.id});
  return MenuLookup(unique_menu_labels(entries));
}

std::string keep_choice(const std::vector<std::string>& values, const std::string& current) {
  for (const std::string& v : values) {
    if (v == current) return current;
  }
  return values.empty() ? std::string() : values.front();
}

std::vector<std::string> weight_menu_values(const std::optional<ClassRecord>& record) {
  std::vector<std::string> names;
  if (record)
    for (const CategoryWeight& category : record->weight_categories()) names.push_back(category.name);
  // A missing record and a record without categories end the same way, so the result is never
  // empty.
  if (names.empty()) names.emplace_back(NO_CATEGORIES_LABEL);
  return names;
}

std::vector<std::string> student_name_values(const std::vector<std::string>& names) {
  if (names.empty()) return {NO_ROSTER_LABEL};
  return names;
}

}  // namespace penrova
