// The job dialog's menus and what its choices come to: the class, target and
// weight menus' values, their presets for a job, and the settings they give.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "penrova/capture/menu_labels.h"
#include "penrova/storage/file_job.h"

namespace penrova {

/// What the dialog holds when "Add to queue" or "Save" is pressed.
struct JobDialogChoices {
  std::string class_label;
  std::string target_label;
  std::string weight_choice;
  FileJobSplit split = FileJobSplit::fixed;
  std::string pages_text;
  bool corrections = false;
  bool handwritten_only = true;
  bool skip_gradebook = false;
};

/// The menus the dialog is filled from (the grading form's, refreshed).
struct JobDialogMenus {
  MenuLookup classes;
  MenuLookup rubrics;
  MenuLookup answer_keys;

  /// "Work it out from each page", then the class labels.
  std::vector<std::string> class_values() const;
  /// "Rubric: {name}"… then "Answer key: {name}"…, or "(nothing to grade against yet)".
  std::vector<std::string> target_values() const;
  /// The label of the job's class; "Work it out from each page" when it is gone or none.
  std::string class_preset(const std::optional<FileJobSettings>& editing) const;
  std::string target_preset(const std::optional<FileJobSettings>& editing) const;
};

/// "(no category)", the categories, "+ Add a new category…".
std::vector<std::string> weight_values(const std::vector<std::string>& categories);

/// A whole number of at least 1; text that is not a number gives 2.
int pages_from_entry(const std::string& text);

/// The settings of the choices; neither id set when the target is not one of the menus'.
FileJobSettings settings_from_choices(const JobDialogChoices& choices, const JobDialogMenus& menus);

}  // namespace penrova
