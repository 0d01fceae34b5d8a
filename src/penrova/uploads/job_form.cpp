/*
 * Fills the job dialog's menus and turns what was picked in them back into a job's settings. Menu
 * entries are plain text, so the prefixes and fixed entries that target_values() and
 * weight_values() put in are recognised again in settings_from_choices(), which looks the ids up
 * by label. Both sides must keep using the same constants.
 */
#include "penrova/uploads/job_form.h"

#include <algorithm>
#include <charconv>

#include "penrova/foundation/text.h"
#include "penrova/uploads/file_queue_texts.h"

namespace penrova {

namespace {

// rfind with position 0 tests the start only: "Rubric: Essay" gives "Essay", while a label holding
// the prefix further in gives nullopt.
std::optional<std::string> after_prefix(const std::string& label, const std::string& prefix) {
  if (label.rfind(prefix, 0) != 0) return std::nullopt;
  return label.substr(prefix.size());
}

}  // namespace

std::vector<std::string> JobDialogMenus::class_values() const {
  std::vector<std::string> values{WORK_IT_OUT_LABEL};
  for (const auto& label : classes.labels()) values.push_back(label);
  return values;
}

std::vector<std::string> JobDialogMenus::target_values() const {
  std::vector<std::string> values;
  for (const auto& label : rubrics.labels()) values.push_back(RUBRIC_PREFIX + label);
  for (const auto& label : answer_keys.labels()) values.push_back(ANSWER_KEY_PREFIX + label);
  if (values.empty()) values.emplace_back(NOTHING_TO_GRADE_AGAINST);
  return values;
}

std::string JobDialogMenus::class_preset(const std::optional<FileJobSettings>& editing) const {
  if (editing && editing->class_id)
    for (const auto& entry : classes.entries())
      if (entry.id == *editing->class_id) return entry.label;
  return WORK_IT_OUT_LABEL;
}

std::string JobDialogMenus::target_preset(const std::optional<FileJobSettings>& editing) const {
  // Built from the name stored with the job, without a lookup, so it can name a target that
  // target_values() does not list.
  if (editing) return (editing->answer_key_id ? ANSWER_KEY_PREFIX : RUBRIC_PREFIX) + editing->target_name;
  return target_values().front();
}

std::vector<std::string> weight_values(const std::vector<std::string>& categories) {
  std::vector<std::string> values{NO_CATEGORY};
  values.insert(values.end(), categories.begin(), categories.end());
  values.emplace_back(ADD_CATEGORY);
  return values;
}

int pages_from_entry(const std::string& entry) {
  const std::string t = text::trim(entry);
  int value = 0;
  const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  // The whole trimmed text must parse: "12 pages" and a number too large for int both give the
  // default, while "0" and "-3" parse and are raised to 1.
  if (ec != std::errc() || end != t.data() + t.size() || t.empty()) return FILE_JOB_PAGES_PER_STUDENT;
  return std::max(1, value);
}

FileJobSettings settings_from_choices(const JobDialogChoices& c, const JobDialogMenus& menus) {
  FileJobSettings s;
  s.class_id = menus.classes.id_for(c.class_label);
  s.class_label = c.class_label;
  // The two entries weight_values() adds around the categories are not categories themselves, so
  // both are stored as empty.
  s.weight_category = (c.weight_choice == NO_CATEGORY || c.weight_choice == ADD_CATEGORY) ? "" : c.weight_choice;
  s.split = c.split;
  s.pages_per_student = pages_from_entry(c.pages_text);
  s.corrections = c.corrections;
  s.handwritten_only = c.handwritten_only;
  s.skip_gradebook = c.skip_gradebook;
  if (auto name = after_prefix(c.target_label, RUBRIC_PREFIX)) {
    s.rubric_id = menus.rubrics.id_for(*name);
    s.target_name = *name;
  } else if (auto key = after_prefix(c.target_label, ANSWER_KEY_PREFIX)) {
    s.answer_key_id = menus.answer_keys.id_for(*key);
    s.target_name = *key;
  }
  return s;
}

}  // namespace penrova
