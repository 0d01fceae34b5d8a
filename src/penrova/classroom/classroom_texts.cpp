/*
 * Builds the Classroom page's menu and the short texts around points, attendance and messages.
 * class_menu produces the labels with their ids, and menu_selection picks from that result. The
 * point texts share signed_points, so the sign is written the same way everywhere, and both date
 * texts go through format_day_and_time with a different flag. Nothing here keeps state between
 * calls.
 */
#include "penrova/classroom/classroom_texts.h"

#include "penrova/foundation/text.h"
#include "penrova/reports/format_date.h"

namespace penrova::classroom {

ClassMenu class_menu(const std::vector<ClassSummary>& classes, const std::vector<RecordSummary>& grade_levels) {
  std::map<std::string, std::string> level_names;
  for (const RecordSummary& level : grade_levels) level_names[level.id] = level.name;
  ClassMenu menu;
  for (const ClassSummary& c : classes) {
    std::string label = c.name;
    if (c.grade_level_id) {
      auto it = level_names.find(*c.grade_level_id);
      if (it != level_names.end()) label = it->second + " \u2014 " + c.name;
    }
    menu.values.push_back(label);
    // Equal labels appear twice in values but share one key in ids, where the later class
    // overwrites the earlier.
    menu.ids[label] = c.id;
  }
  // The placeholder gets no entry in ids, so looking it up finds no class. It also guarantees the
  // first value that menu_selection needs.
  if (menu.values.empty()) menu.values.push_back(MENU_NO_CLASSES);
  return menu;
}

std::string menu_selection(const ClassMenu& menu, const std::string& previous) {
  for (const std::string& value : menu.values)
    if (value == previous) return previous;
  // front() requires a non-empty list, which class_menu ensures; a default-constructed ClassMenu
  // must not be passed here.
  return menu.values.front();
}

// Only the plus has to be added, since to_string already writes the minus: 3 gives "+3", -2 gives
// "-2" and 0 stays "0".
std::string signed_points(int points) { return points > 0 ? "+" + std::to_string(points) : std::to_string(points); }

std::string points_total_text(int total) { return signed_points(total) + " pts"; }

std::string running_total_text(int total) { return "Running total: " + signed_points(total) + " points"; }

std::string preset_button_text(const BehaviorPreset& preset) {
  return signed_points(preset.points) + "  " + preset.label;
}

std::string event_date_text(const std::string& stored) { return format_day_and_time(stored, true); }

std::string message_date_text(const std::string& stored) { return format_day_and_time(stored, false); }

std::string attendance_record_line(const std::string& student, const std::map<std::string, int>& counts) {
  std::vector<std::string> parts;
  // Going through the fixed status list sets the order and drops any status in counts that isn't
  // in it. With no non-zero counts, only the student's name and colon remain.
  for (const std::string& status : ATTENDANCE_STATUSES) {
    auto it = counts.find(status);
    if (it != counts.end() && it->second != 0) parts.push_back(status + " " + std::to_string(it->second));
  }
  return student + ":  " + text::join(parts, "  \u00b7  ");
}

std::string message_count_text(int n) { return std::to_string(n) + (n == 1 ? " message" : " messages"); }

std::string message_head(const FamilyMessage& message) {
  const std::string author = message.author();
  if (!author.empty()) return author;
  return message.from_family() ? "Family" : "Me";
}

std::string attendance_saved_text(const std::string& date) { return "Attendance saved for " + date + "."; }

}  // namespace penrova::classroom
